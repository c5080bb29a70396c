/*
 * Provides a small picture button that opens a help window beside itself and keeps that window in
 * step with its text. The two pictures are shared and have to be made through an attached view
 * before the first button is constructed. A click comes back to the button itself, which either
 * opens a window or brings the open one forward; text changes and closing go to the window as
 * messages. Help text travels as a bare address from button to window to text view, so its owner
 * must keep it alive for as long as any of them may read it.
 */
#include "installer/HelpButton.h"

#include <memory>

#include "Bitmap.h"
#include "YMessage.h"
#include "Picture.h"
#include "Resources.h"
#include "Screen.h"
#include "ScrollView.h"
#include "Button.h"
#include "installer/InterfaceBitmaps.h"

namespace installer {

namespace {

// The shared pictures; made once, never freed.
YPicture* gHelpOff = nullptr;
YPicture* gHelpOn = nullptr;

const char* const kNoText = "";

}   // namespace

void MakeHelpButtonPictures(YView* view)
{
    // A picture can be recorded only through a view that is in a window. Returning here leaves the
    // pictures unmade, so a later call with an attached view can still make them.
    if (gHelpOff != nullptr || view == nullptr || view->Window() == nullptr)
        return;
    std::unique_ptr<YBitmap> question;
    YResources resources;
    if (resources.SetToImage(nullptr) == Y_OK) {
        size_t size = 0;
        const void* data = resources.LoadResource('BMAP', "question", &size);
        question.reset(CreateBitmapFromData(YRect(0, 0, 15, 15), data, size, Y_RGB32));
    }
    rgb_color high = view->HighColor();

    view->BeginPicture(new YPicture);
    view->SetPenSize(1);
    view->SetHighColor(high);
    view->StrokeRect(YRect(0, 0, 17, 17));
    view->SetHighColor(128, 128, 128);
    view->FillRect(YRect(1, 1, 16, 16));
    if (question != nullptr) {
        view->SetDrawingMode(Y_OP_OVER);
        // The bitmap is 16 pixels wide and the target spans 2 to 15, which is 14, so it is scaled
        // to fit inside the frame.
        view->DrawBitmap(question.get(), YRect(2, 2, 15, 15));
        view->SetDrawingMode(Y_OP_COPY);
    }
    view->SetHighColor(high);
    gHelpOff = view->EndPicture();

    view->BeginPicture(new YPicture);
    view->DrawPicture(gHelpOff, YPoint(0, 0));
    view->InvertRect(YRect(0, 0, 16, 16));
    gHelpOn = view->EndPicture();

    view->SetHighColor(high);
    view->SetDrawingMode(Y_OP_COPY);
}

// Takes the shared pictures as they are at this moment; making them afterwards does not reach a
// button that already exists.
HelpButton::HelpButton(YRect frame, uint32 resizingMode, const char* windowTitle,
    const char* helpText)
    :
    YPictureButton(frame, "helpbutton", gHelpOff, gHelpOn, new YMessage(kMsgHelp),
        Y_ONE_STATE_BUTTON, resizingMode, Y_WILL_DRAW | Y_NAVIGABLE),
    fHelpText(helpText != nullptr ? helpText : kNoText),
    fWindowTitle(windowTitle != nullptr ? windowTitle : "")
{
}

HelpButton::~HelpButton()
{
    if (fHelpWindow.IsValid())
        fHelpWindow.SendMessage(Y_QUIT_REQUESTED);
}

void HelpButton::AttachedToWindow()
{
    YPictureButton::AttachedToWindow();
    // Has to follow the base call, which needs the window in place to settle the target; clicks
    // then arrive in MessageReceived below.
    SetTarget(this);
}

void HelpButton::MessageReceived(YMessage* message)
{
    if (message->what != kMsgHelp) {
        YPictureButton::MessageReceived(message);
        return;
    }
    // The messenger turns invalid once the user has closed the window, so a button has at most one
    // window and a later click opens a new one.
    if (fHelpWindow.IsValid()) {
        fHelpWindow.SendMessage(kMsgActivateHelp);
        return;
    }
    YPoint corner = ConvertToScreen(Bounds().RightBottom());
    auto* window = new HelpWindow(fWindowTitle, corner, fHelpText);
    fHelpWindow = YMessenger(window);
}

void HelpButton::SetHelpText(const char* text)
{
    fHelpText = text != nullptr ? text : kNoText;
    if (!fHelpWindow.IsValid())
        return;
    YMessage message(kMsgSetHelpText);
    message.AddPointer("helptext", fHelpText);
    fHelpWindow.SendMessage(&message);
}

void HelpButton::Show()
{
    // Hide and Show calls are counted by the view, so two hides would need two shows. This test
    // and the one in Hide keep the count at one at most, and callers may repeat either call
    // freely.
    if (IsHidden())
        YPictureButton::Show();
}

void HelpButton::Hide()
{
    if (IsHidden())
        return;
    YPictureButton::Hide();
    if (fHelpWindow.IsValid())
        fHelpWindow.SendMessage(Y_QUIT_REQUESTED);
}

HelpWindow::HelpWindow(const char* title, YPoint where, const char* helpText)
    :
    YWindow(YRect(0, 0, 240, 200), title, Y_TITLED_WINDOW, Y_NOT_ZOOMABLE | Y_NOT_MINIMIZABLE)
{
    Lock();
    MoveTo(where);
    YRect screen = YScreen(this).Frame();
    YRect frame = Frame();
    // With a screen ending at 1023 and a window reaching 1140, the move is 1023 - 4 - 1140 = -121,
    // which leaves the right edge at 1019, four pixels inside.
    if (frame.right > screen.right)
        MoveBy(screen.right - 4 - frame.right, 0);
    else if (frame.left < screen.left)
        MoveBy(screen.left + 4 - frame.left, 0);
    frame = Frame();
    if (frame.bottom > screen.bottom)
        MoveBy(0, screen.bottom - 4 - frame.bottom);
    AddChild(new HelpView(Bounds(), helpText));
    Show();
    Unlock();
}

void HelpWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kMsgActivateHelp:
            Activate();
            return;
        case kMsgSetHelpText: {
            const void* text = nullptr;
            if (message->FindPointer("helptext", const_cast<void**>(&text)) == Y_OK) {
                // The text view is found by the name that HelpTextView's constructor gives it, so
                // the two strings must agree.
                if (auto* view = dynamic_cast<YTextView*>(FindView("helptext")))
                    view->SetText(text != nullptr ? static_cast<const char*>(text) : "");
            }
            return;
        }
        default:
            YWindow::MessageReceived(message);
            return;
    }
}

HelpView::HelpView(YRect frame, const char* helpText)
    :
    YView(frame, "helpview", Y_FOLLOW_ALL, Y_WILL_DRAW | Y_FULL_UPDATE_ON_RESIZE | Y_FRAME_EVENTS),
    fHelpText(helpText)
{
    SetViewColor(230, 230, 230);
}

void HelpView::AttachedToWindow()
{
    YView::AttachedToWindow();
    Window()->SetSizeLimits(180, 8192, 88, 8192);
    YRect frame = Bounds();
    frame.right -= 14;
    frame.bottom -= 44;
    YRect textRect = frame.OffsetToCopy(0, 0).InsetByCopy(4, 4);
    auto* text = new HelpTextView(frame, textRect, fHelpText);
    auto* scroller = new YScrollView("helpscroller", text, Y_FOLLOW_ALL, Y_NAVIGABLE, false, true,
        Y_NO_BORDER);
    AddChild(scroller);
    text->MakeFocus(true);

    YRect inset = Bounds().InsetByCopy(14, 10);
    YRect buttonFrame(inset.right - 90, inset.bottom - 22, inset.right, inset.bottom);
    auto* done = new YButton(buttonFrame, "done", "Done", new YMessage(Y_QUIT_REQUESTED),
        Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM, Y_WILL_DRAW | Y_NAVIGABLE);
    AddChild(done);
    Window()->SetDefaultButton(done);
}

void HelpView::Draw(YRect update)
{
    YView::Draw(update);
    YRect bounds = Bounds();
    // In a view 200 high the line is at 158, between the text, which ends at 156, and the button,
    // which starts at 168. It moves with the bottom edge, hence the full update on resize.
    StrokeEtchedLine(this, 0, bounds.right, bounds.bottom - 42);
}

HelpTextView::HelpTextView(YRect frame, YRect textRect, const char* helpText)
    :
    YTextView(frame, "helptext", textRect, Y_FOLLOW_ALL, Y_WILL_DRAW | Y_FRAME_EVENTS),
    fHelpText(helpText)
{
}

void HelpTextView::AttachedToWindow()
{
    YTextView::AttachedToWindow();
    SetFontAndColor(yeb_plain_font);
    if (fHelpText != nullptr)
        SetText(fHelpText);
    SetWordWrap(true);
    MakeEditable(false);
    MakeSelectable(false);
}

void HelpTextView::FrameResized(float width, float height)
{
    YTextView::FrameResized(width, height);
    // The wrapping width comes from the text rectangle, which does not follow the view by itself.
    // This call depends on the frame events flag set in the constructor.
    SetTextRect(Bounds().InsetByCopy(4, 4));
}

}   // namespace installer
