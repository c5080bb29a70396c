/*
 * Asks for PAP's user name and password in a modal window and hands the answer back to the thread
 * that called Run. That thread shows the window and sleeps on fDone; the window thread releases it
 * on OK, Cancel, Escape, Enter in the password field or the end of the countdown. Run then locks
 * the window, stops the timer, reads the fields and quits the window, in that order, because the
 * fields go with it. A cancel is told apart by fCancelled, which is raised before the release.
 */
#include "PAPWindow.h"

#include "PPPWindow.h"

#include "Button.h"
#include "Font.h"
#include "TextControl.h"
#include "TextView.h"
#include "YMessage.h"
#include "YMessageFilter.h"

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

enum : uint32 { kCountdownTick = 'pTik' };

constexpr int32 kCountdown = 10;
constexpr uint8 kEscape = 27;
const rgb_color kGrey = {216, 216, 216, 255};

const YRect kFrame(200, 180, 440, 320);
const YRect kMessageFrame(10, 10, 230, 30);
const YRect kUserNameFrame(10, 50, 230, 70);
const YRect kPasswordFrame(10, 80, 230, 100);
const YRect kOKFrame(90, 110, 150, 130);
const YRect kCancelFrame(10, 110, 70, 130);

std::string countdown_text(int32 seconds)
{
    char text[64];
    snprintf(text, sizeof text, "Auto-login in %d seconds", (int)seconds);
    return text;
}

class KeyFilter : public YMessageFilter {
public:
    explicit KeyFilter(std::function<filter_result(YMessage*)> hook) : YMessageFilter(Y_KEY_DOWN), fHook(hook) {}
    filter_result Filter(YMessage* message, YHandler**) override { return fHook(message); }

private:
    std::function<filter_result(YMessage*)> fHook;
};

}   // namespace

PAPWindow::PAPWindow(int32 attempt, const char* userName, const char* password)
    : YWindow(kFrame, "Authenticate yourself", Y_MODAL_WINDOW, Y_NOT_RESIZABLE | Y_NOT_CLOSABLE | Y_NOT_ZOOMABLE),
      fDone(0, "pap window wait")
{
    auto* background = new YView(Bounds(), "", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    background->SetViewColor(kGrey);
    fMessage = ppp_text_line(kMessageFrame, "message");
    // Counts down only on a first attempt with both values known: attempt 1 with a name and
    // password logs in by itself, while attempt 2 waits for the user, so a refused password is not
    // sent again unasked.
    bool automatic = attempt <= 1 && userName[0] != '\0' && password[0] != '\0';
    if (attempt > 1)
        fMessage->SetText("Login incorrect. Try again:");
    else if (automatic)
        fMessage->SetText(countdown_text(kCountdown).c_str());
    else
        fMessage->SetText("Please login:");
    fUserName = new YTextControl(kUserNameFrame, "Username", "Username", userName, new YMessage(kUserName),
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
    fUserName->SetFont(yeb_plain_font);
    fPassword = new YTextControl(kPasswordFrame, "Password", "Password", "", new YMessage(kPassword),
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
    fPassword->SetFont(yeb_plain_font);
    fOKButton = new YButton(kOKFrame, "OK", "OK", new YMessage(kOK), Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_NAVIGABLE);
    fCancelButton = new YButton(kCancelFrame, "Cancel", "Cancel", new YMessage(kCancel),
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);

    Lock();
    AddChild(background);
    background->AddChild(fMessage);
    background->AddChild(fUserName);
    background->AddChild(fPassword);
    background->AddChild(fOKButton);
    background->AddChild(fCancelButton);
    // The field itself is created with empty text; the real password goes to fReal, which Run
    // reads back later.
    fReal.Set(fPassword->TextView(), password);
    SetDefaultButton(fOKButton);
    fUserName->MakeFocus(true);
    AddCommonFilter(new KeyFilter([this](YMessage* message) { return FilterKey(message); }));
    if (automatic)
        fTimer.Start(this, kCountdownTick, 1000);
    Unlock();
}

PAPWindow::~PAPWindow()
{
    fTimer.Cancel();
}

bool PAPWindow::Run(int32 attempt, char* userName, char* password)
{
    auto* window = new PAPWindow(attempt, userName, password);
    sem_id done = window->fDone.Id();
    window->Show();
    status_t waited;
    do {
        waited = acquire_sem(done);
    } while (waited == Y_INTERRUPTED);
    // Without the lock the fields cannot be read: the login counts as cancelled and both buffers
    // keep their contents.
    if (!window->Lock())
        return false;
    window->fTimer.Cancel();
    bool cancelled = window->fCancelled > 0;
    if (!cancelled) {
        // strncpy adds no terminator when the text has 255 characters or more, so byte 255 of each
        // 256-byte buffer is set by hand.
        strncpy(userName, window->fUserName->Text(), 255);
        userName[255] = '\0';
        std::string typed = window->fReal.Text();
        strncpy(password, typed.c_str(), 255);
        password[255] = '\0';
        std::fill(typed.begin(), typed.end(), '\0');
    }
    window->fDone.Delete();
    window->Quit();
    return !cancelled;
}

void PAPWindow::Release()
{
    fDone.Release();
}

// Sees a key before the focused view does. Escape cancels, Tab and Enter pass through, and other
// keys in the password field go to fReal first; when fReal.Key returns false the key is dropped
// here.
filter_result PAPWindow::FilterKey(YMessage* message)
{
    int8 byte = 0;
    if (message->FindInt8("byte", &byte) != Y_OK)
        return Y_DISPATCH_MESSAGE;
    // Notes where Enter was pressed, since the kPassword message that follows looks the same when
    // the field is merely left after a change.
    if (byte == '\n' || byte == '\r')
        fEnterInPassword = CurrentFocus() == fPassword->TextView();
    if (byte == '\t' || byte == '\n' || byte == '\r')
        return Y_DISPATCH_MESSAGE;
    if ((uint8)byte == kEscape) {
        fCancelled++;
        Release();
        return Y_DISPATCH_MESSAGE;
    }
    if (CurrentFocus() == fPassword->TextView() && !fReal.Key(fPassword->TextView(), message))
        return Y_SKIP_MESSAGE;
    return Y_DISPATCH_MESSAGE;
}

void PAPWindow::CountDown()
{
    fSeconds++;
    // The first tick shows 9, the ninth shows 1, and the tenth makes fSeconds 10, which is above 9
    // and releases Run without a cancel.
    if (fSeconds > kCountdown - 1) {
        Release();
        return;
    }
    fMessage->SetText(countdown_text(kCountdown - fSeconds).c_str());
    fTimer.Start(this, kCountdownTick, 1000);
}

void PAPWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kCancel:
        fCancelled++;
        Release();
        break;
    case kOK:
        Release();
        break;
    case kPassword:
        // Enter in the field logs in; leaving it after a change does not.
        if (fEnterInPassword)
            Release();
        fEnterInPassword = false;
        break;
    case kCountdownTick:
        if (fTimer.Take(message))
            CountDown();
        break;
    default:
        YWindow::MessageReceived(message);
    }
}
