/*
 * Asks for the POP password in a small modal window and hands the answer to the thread that waits
 * for it. ask_pop_password keeps the typed text and the status word on its own stack, opens the
 * window and sleeps in steps of 20 ms until the word is no longer 0. The window writes the text
 * first and the word last, so the waiting thread finds a finished buffer. Once the word is set,
 * the window must not touch either pointer again, because the function may already have returned.
 */
#include "TPasswordWindow.h"

#include "TEncryptedTextControl.h"

#include "post/MailSettings.h"

#include "ground/Kernel.h"

#include "Button.h"
#include "Screen.h"
#include "YMessage.h"

#include <cstring>

namespace {

enum : uint32 {
    kField = 0x80,
    kOK = 0x81,
    kCancel = 0x82,
};

const YRect kViewFrame(0, 0, 200, 86);
const YRect kFieldFrame(8, 26, 192, 42);
const YRect kOKFrame(15, 54, 85, 74);
const YRect kCancelFrame(115, 54, 185, 74);
const rgb_color kGrey = {216, 216, 216, 255};
// The caller's buffer; a longer typed password is cut before it.
constexpr int32 kBufferSize = 256;

}   // namespace

TPasswordView::TPasswordView(YRect frame, int32 mode)
    : YView(frame, "", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW),
      fMode(mode)
{
    SetViewColor(kGrey);
    fField = new TEncryptedTextControl(kFieldFrame, "Password:", kBufferSize, "", nullptr, new YMessage(kField));
    AddChild(fField);
    auto* ok = new YButton(kOKFrame, "OK", "OK", new YMessage(kOK));
    auto* cancel = new YButton(kCancelFrame, "Cancel", "Cancel", new YMessage(kCancel));
    AddChild(ok);
    AddChild(cancel);
}

void TPasswordView::AttachedToWindow()
{
    YView::AttachedToWindow();
    fField->MakeFocus(true);
    if (auto* ok = dynamic_cast<YButton*>(FindView("OK")))
        Window()->SetDefaultButton(ok);
}

void TPasswordView::AllAttached()
{
    YView::AllAttached();
    // After the field's own attachment, which puts its divider at +7.
    fField->SetDivider(fField->StringWidth("Password:") + 6);
}

void TPasswordView::Draw(YRect)
{
    YRect bounds = Bounds();
    SetHighColor(255, 255, 255);
    StrokeLine(bounds.LeftTop(), bounds.RightTop());
    StrokeLine(bounds.LeftTop(), bounds.LeftBottom());
    SetHighColor(120, 120, 120);
    StrokeLine(bounds.LeftBottom(), bounds.RightBottom());
    StrokeLine(bounds.RightTop(), bounds.RightBottom());
    SetHighColor(0, 0, 0);
    SetLowColor(kGrey);
    // Mode 1 is the first request; any other value shows the text for a refused password.
    DrawString(fMode == 1 ? "Enter your POP password:" : "POP Password is incorrect, try again...", YPoint(4, 12));
}

TPasswordWindow::TPasswordWindow(YRect frame, std::atomic<int32>* status, char* buffer, int32 mode)
    : YWindow(frame, "", Y_MODAL_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE | Y_NOT_MINIMIZABLE),
      fBuffer(buffer),
      fStatus(status)
{
    fView = new TPasswordView(Bounds(), mode);
    Lock();
    AddChild(fView);
    AddCommonFilter(new PasswordKeyFilter(fView->Field()));
    Unlock();
    Show();
}

void TPasswordWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kOK:
        // Must come before the store below, which releases the waiting thread. At most 255 bytes
        // are copied, followed by the terminating NUL.
        snprintf(fBuffer, kBufferSize, "%s", fView->Field()->RealText());
        fStatus->store(1);
        PostMessage(Y_QUIT_REQUESTED);
        break;
    case kCancel:
        fStatus->store(2);
        PostMessage(Y_QUIT_REQUESTED);
        break;
    default:
        // Enter in the field also presses OK; nothing else is taken.
        break;
    }
}

bool ask_pop_password(int32 mode, char* password, size_t size)
{
    char typed[kBufferSize] = "";
    std::atomic<int32> status {0};
    YRect screen = YScreen().Frame();
    // Centred across the screen and a third of the way down: a screen frame of width 1023 and
    // height 767 puts the corner at 411.5, 227.
    YRect frame = kViewFrame.OffsetToCopy((screen.Width() - kViewFrame.Width()) / 2,
        (screen.Height() - kViewFrame.Height()) / 3);
    new TPasswordWindow(frame, &status, typed, mode);
    while (status.load() == 0)
        snooze(20000);
    // On Cancel the caller's password is left as it was.
    if (status.load() != 1)
        return false;
    // Stored in the account's field, cut at a character boundary.
    copy_mail_field(password, size, typed);
    return true;
}
