#include "installer/LicenseWindow.h"

#include <cstdlib>

#include "Button.h"
#include "Font.h"
#include "ScrollView.h"
#include "TextRunArray.h"
#include "TextView.h"
#include "YMessage.h"
#include "installer/WindowUtils.h"

namespace installer {

LicenseWindow::LicenseWindow(const char* text, bool* cancelled, int32 length,
    const std::string* styles)
    :
    YWindow(YRect(0, 0, 600, 400), "license", Y_MODAL_WINDOW, Y_NOT_CLOSABLE),
    fCancelled(cancelled)
{
    Lock();
    *fCancelled = false;
    PlaceWindow(this, 0.5f, 0.5f);
    SetSizeLimits(300, 8192, 200, 8192);
    AddChild(new LicenseView(Bounds(), text, length, styles));
    Show();
    Unlock();
}

bool LicenseWindow::QuitRequested()
{
    bool cancel = false;
    if (YMessage* message = CurrentMessage()) {
        if (message->FindBool("cancelled", &cancel) == Y_OK)
            *fCancelled = true;
    }
    return true;
}

LicenseView::LicenseView(YRect frame, const char* text, int32 length, const std::string* styles)
    :
    YView(frame, "top", Y_FOLLOW_ALL, Y_WILL_DRAW | Y_FRAME_EVENTS),
    fText(text != nullptr ? std::string(text, (size_t)std::max(length, (int32)0)) : std::string()),
    fHasStyles(styles != nullptr),
    fStyles(styles != nullptr ? *styles : std::string())
{
    SetViewColor(230, 230, 230);
}

void LicenseView::AttachedToWindow()
{
    YView::AttachedToWindow();
    YRect b = Bounds();
    YRect frame = b.InsetByCopy(16, 16);
    frame.right -= 14;
    frame.bottom -= 40;
    YRect textRect = frame.OffsetToCopy(0, 0).InsetByCopy(3, 3);
    fTextView = new YTextView(frame, "licensetext", textRect, Y_FOLLOW_ALL, Y_WILL_DRAW);
    auto* scroller = new YScrollView("scroller", fTextView, Y_FOLLOW_ALL, Y_NAVIGABLE, false, true,
        Y_FANCY_BORDER);
    AddChild(scroller);
    scroller->MakeFocus(true);

    fTextView->SetText(fText.data(), (int32)fText.size());
    fTextView->SetWordWrap(true);
    fTextView->MakeEditable(false);
    fTextView->MakeSelectable(false);
    text_run_array* runs = fHasStyles
        ? YTextView::UnflattenRunArray(fStyles.data(), fStyles.size()) : nullptr;
    if (runs != nullptr) {
        fTextView->SetStylable(true);
        fTextView->SetRunArray(0, (int32)fText.size(), runs);
        YTextView::FreeRunArray(runs);
    } else {
        YFont font(yeb_fixed_font);
        font.SetSize(11);
        font.SetSpacing(2);
        fTextView->SetFontAndColor(&font, 0xFF);
    }
    // The view holds its own copies now.
    fText.clear();
    fStyles.clear();

    YRect r = b.InsetByCopy(16, 16);
    YMessage* agree = new YMessage(Y_QUIT_REQUESTED);
    auto* ok = new YButton(YRect(r.right - 80, r.bottom - 24, r.right, r.bottom), "ok", "Agree",
        agree, Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM, Y_WILL_DRAW | Y_NAVIGABLE);
    YMessage* disagree = new YMessage(Y_QUIT_REQUESTED);
    disagree->AddBool("cancelled", true);
    auto* cancel = new YButton(YRect(r.right - 176, r.bottom - 24, r.right - 96, r.bottom),
        "cancel", "Disagree", disagree, Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM,
        Y_WILL_DRAW | Y_NAVIGABLE);
    AddChild(cancel);
    AddChild(ok);
    ok->SetTarget(Window());
    cancel->SetTarget(Window());
    Window()->SetDefaultButton(ok);
}

void LicenseView::FrameResized(float width, float height)
{
    YView::FrameResized(width, height);
    if (fTextView != nullptr)
        fTextView->SetTextRect(fTextView->Bounds().InsetByCopy(3, 3));
}

}   // namespace installer
