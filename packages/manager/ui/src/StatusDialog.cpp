#include "manager/StatusDialog.h"

#include <cstdlib>
#include <cstring>

#include "Bitmap.h"
#include "Button.h"
#include "StatusBar.h"
#include "YMessage.h"
#include "ground/Kernel.h"
#include "installer/Alerts.h"
#include "installer/InterfaceBitmaps.h"
#include "installer/LabelView.h"
#include "installer/WindowUtils.h"

namespace pellam {

namespace {

constexpr bigtime_t kClosePause = 250000;
// Added to the bar so that it fills whatever its maximum.
constexpr float kFill = 2147483648.0f;

YStatusBar* Bar(YWindow* window)
{
    return dynamic_cast<YStatusBar*>(window->FindView("status"));
}

}   // namespace

StatusDialog::StatusDialog(const char* text)
    :
    YWindow(YRect(0, 0, 300, 120), "", Y_MODAL_WINDOW, Y_NOT_MOVABLE | Y_NOT_RESIZABLE)
{
    Lock();
    installer::PlaceWindow(this, 0.5f, 0.25f);
    AddChild(new StatusDialogView(Bounds(), text));
    Unlock();
}

StatusDialog::~StatusDialog() = default;

void StatusDialog::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kMsgStatusUpdate: {
            float amount = 0;
            message->FindFloat("amount", &amount);
            const char* text = nullptr;
            message->FindString("message", &text);
            if (YStatusBar* bar = Bar(this))
                bar->Update(amount, text);
            bool quit = false;
            if (message->FindBool("quit", &quit) == Y_OK && quit) {
                UpdateIfNeeded();
                snooze(kClosePause);
                PostMessage(Y_QUIT_REQUESTED);
            }
            return;
        }
        case kMsgStatusError: {
            const char* text = nullptr;
            if (message->FindString("message", &text) != Y_OK || text == nullptr)
                text = "Error checking for update";
            std::string shown = text;
            if (YStatusBar* bar = Bar(this))
                bar->Update(kFill, shown.c_str());
            UpdateIfNeeded();
            snooze(kClosePause);
            installer::ShowAlert(shown.c_str());
            PostMessage(Y_QUIT_REQUESTED);
            return;
        }
        case (uint32)Y_CANCELED:
            PostMessage(Y_QUIT_REQUESTED);
            return;
        default:
            YWindow::MessageReceived(message);
            return;
    }
}

StatusDialogView::StatusDialogView(YRect frame, const char* text)
    :
    YView(frame, "sdview", Y_FOLLOW_ALL, Y_WILL_DRAW),
    fText(text != nullptr ? strdup(text) : nullptr)
{
}

StatusDialogView::~StatusDialogView()
{
    free(fText);
}

void StatusDialogView::AttachedToWindow()
{
    YView::AttachedToWindow();
    SetViewColor(230, 230, 230);
    YRect b = Bounds();

    YRect textFrame = b.InsetByCopy(10, 8);
    textFrame.bottom = textFrame.top + 56;
    textFrame.left += 41;
    AddChild(new installer::LabelView(textFrame, fText != nullptr ? fText : ""));

    YRect cancelFrame = b.InsetByCopy(100, 8);
    cancelFrame.top = cancelFrame.bottom - 24;
    auto* cancel = new YButton(cancelFrame, "cancel", "Cancel", new YMessage((uint32)Y_CANCELED),
        Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM, Y_WILL_DRAW | Y_NAVIGABLE);
    AddChild(cancel);

    YRect barFrame = b.InsetByCopy(12, 12);
    barFrame.top = barFrame.bottom - 54;
    barFrame.bottom = barFrame.top + 20;
    auto* bar = new YStatusBar(barFrame, "status");
    bar->SetBarHeight(8);
    AddChild(bar);
}

void StatusDialogView::Draw(YRect update)
{
    YView::Draw(update);
    YRect icon = Bounds().InsetByCopy(10, 10);
    icon.right = icon.left + 31;
    icon.bottom = icon.top + 31;
    if (installer::gYellowIcon != nullptr) {
        SetLowColor(255, 255, 255);
        SetDrawingMode(Y_OP_OVER);
        DrawBitmap(installer::gYellowIcon, icon);
        SetDrawingMode(Y_OP_COPY);
        SetLowColor(ViewColor());
    }
}

}   // namespace pellam
