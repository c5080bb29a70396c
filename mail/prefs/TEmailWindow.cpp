/*
 * Hosts the preferences view and handles what concerns the whole window: checking mail now, and
 * closing. CheckNow applies unsaved edits for the length of one check, while QuitRequested settles
 * them for good before it records the position and asks the application to quit.
 */
#include "TEmailWindow.h"

#include "EmailCommands.h"
#include "TEmailView.h"

#include "Alert.h"
#include "TextView.h"
#include "YApplication.h"
#include "YMessage.h"

#include <cstdio>
#include <unistd.h>


TEmailWindow::TEmailWindow(YRect frame, int positionFile)
    : YWindow(frame, "E-mail", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE),
      fPositionFile(positionFile)
{
    fView = new TEmailView(Bounds());
    Lock();
    AddChild(fView);
    AddCommonFilter(new PasswordKeyFilter(fView->PasswordField()));
    Unlock();
}

void TEmailWindow::CheckNow()
{
    bool changed = fView->Changed();
    mail_pop_account kept = {};
    char keptHost[64] = "";
    if (changed) {
        // Fetched before ApplySettings replaces them, so that the stored account and host can
        // return after the check.
        get_pop_account(&kept, 0);
        get_smtp_host(keptHost);
        fView->ApplySettings(false);
    }
    status_t result = check_for_mail(nullptr);
    if (changed) {
        set_pop_account(&kept, 0, false);
        set_smtp_host(keptHost, false);
    }
    if (result != Y_OK)
        OfferToStartPostwick();
    // Without a daemon the queue is left alone; after other results sending is still tried.
    if (result != Y_MAIL_NO_DAEMON) {
        status_t sent = send_queued_mail();
        if (sent != Y_OK) {
            char text[64];
            snprintf(text, sizeof text, "Error sending mail (0x%x).", (unsigned)sent);
            (new YAlert("", text, "OK"))->Go();
        }
    }
}

void TEmailWindow::MessageReceived(YMessage* message)
{
    if (message->what == kCheckNowMessage) {
        CheckNow();
        return;
    }
    YWindow::MessageReceived(message);
}

bool TEmailWindow::QuitRequested()
{
    if (fView->Changed()) {
        int32 answer = (new YAlert("", "Save changes before quitting?", "Cancel", "Quit", "Save"))->Go();
        // A negative answer counts as "Cancel". "Quit" (1) falls through and drops the edits.
        if (answer == 0 || answer < 0)
            return false;
        if (answer == 2)
            fView->ApplySettings(true);
    }
    if (fPositionFile >= 0) {
        // Left, then top: TEmailApp reads the two floats back in this order.
        float where[2] = {Frame().left, Frame().top};
        (void)!pwrite(fPositionFile, where, sizeof where, 0);
    }
    yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return true;
}
