/*
 * Turns launch arguments, file refs and messages into document windows for the application.
 * ArgvReceived and RefsReceived both hand their refs to OpenDocument, which either activates a
 * window already showing the file or makes a new one for a regular file. ReadyToRun adds an
 * untitled window when nothing is open, and MessageReceived quits once the last window has
 * reported its removal.
 */
#include "CQuillpadApp.h"

#include "CQuillpadWindow.h"
#include "FindReplace.h"

#include "Alert.h"
#include "Entry.h"
#include "Path.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

CQuillpadApp::CQuillpadApp() : YApplication(kQuillpadSignature) {}

void CQuillpadApp::ReadyToRun()
{
    // Documents opened before this call already have windows, and then no untitled one is added.
    if (count_quillpad_windows() > 0)
        return;
    char cwd[1024];
    entry_ref folder;
    if (getcwd(cwd, sizeof cwd) == nullptr || get_ref_for_path(cwd, &folder) != Y_OK)
        get_ref_for_path("/", &folder);
    (new CQuillpadWindow(&folder))->Show();
}

void CQuillpadApp::ArgvReceived(int32 argc, char** argv)
{
    // Without a "cwd" string in the current message no argument is opened, not even an absolute
    // path.
    if (CurrentMessage() == nullptr || !CurrentMessage()->HasData("cwd", Y_STRING_TYPE))
        return;
    for (int32 i = 1; i < argc; i++) {
        YEntry entry(ArgumentPath(argv[i]).c_str(), false);
        entry_ref ref;
        if (entry.GetRef(&ref) == Y_OK)
            OpenDocument(&ref);
    }
}

void CQuillpadApp::RefsReceived(YMessage* message)
{
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++)
        OpenDocument(&ref);
}

void CQuillpadApp::OpenDocument(const entry_ref* ref)
{
    for (int32 i = 0; i < count_quillpad_windows(); i++) {
        CQuillpadWindow* window = quillpad_window_at(i);
        // The window stays locked while it is asked and activated, since its own thread can change
        // the file it shows.
        if (window != nullptr && window->Lock()) {
            bool same = window->ShowsFile(ref);
            if (same) {
                window->SetTitle(ref->name);
                window->Activate(true);
            }
            window->Unlock();
            if (same)
                return;
        }
    }
    YEntry entry(ref, false);
    struct stat st;
    YEntry parent;
    entry_ref folder;
    if (entry.GetStat(&st) != Y_OK || !S_ISREG(st.st_mode) || entry.GetParent(&parent) != Y_OK
        || parent.GetRef(&folder) != Y_OK)
        return;   // a folder, a link or a missing file
    (new CQuillpadWindow(ref, &folder))->Show();
}

void CQuillpadApp::AboutRequested()
{
    (new YAlert("", "Quillpad\n", "OK"))->Go(nullptr);
}

void CQuillpadApp::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kWindowAdded:
            break;
        case kReplaceAllWindows:
            // Each window replaces in its own thread: a window that is
            // closing meanwhile is never touched from here.
            for (const YMessenger& window : quillpad_window_messengers())
                window.SendMessage(kReplaceSameCommand);
            break;
        case kWindowRemoved:
            // Counted anew when the message arrives: a window opened in the meantime keeps the
            // program running.
            if (count_quillpad_windows() == 0)
                PostMessage(Y_QUIT_REQUESTED);
            break;
        default:
            YApplication::MessageReceived(message);
    }
}
