/*
 * Keeps one find window for the whole application and sends its text to a page view as a kMsgFind
 * message. Open() runs on the browser window's thread and talks to the find window by posted
 * messages, while sLock guards the shared pointer and frame. DoFind() locks the target window just
 * long enough to pick the view that searches.
 */
#include "FindWindow.h"

#include <mutex>

#include <TextView.h>
#include <YApplication.h>
#include <YMessage.h>

#include "HTMLView.h"
#include "HTMLWindow.h"
#include "LumbraCommands.h"
#include "URLView.h"

namespace {

enum : uint32 {
    kMsgSetFindTarget = 'fTgt',
    kMsgActivateFind = 'fAct',
};

std::mutex sLock;
FindWindow* sWindow = nullptr;   // guarded by sLock
YRect sFrame(100, 300, 380, 380); // guarded by sLock

} // namespace

FindPanel::FindPanel(YRect frame)
    : TextPanel(frame, "FindPanel", "FINDBUTTON", "Find", kMsgFind)
{
}

void FindPanel::Draw(YRect)
{
    TextBevel(this, fTextView->Frame());
}

void FindPanel::MessageReceived(YMessage* message)
{
    if (message->what == kMsgFind) {
        DoFind();
        return;
    }
    TextPanel::MessageReceived(message);
}

void FindPanel::DoFind()
{
    std::string text = TakeText();
    if (text.empty())
        return;
    YMessenger target = fTarget;
    if (!target.IsValid()) {
        // Falls back to the first browser window in the application's list for this search;
        // fTarget itself stays as it was.
        target = YMessenger();
        for (int32 i = 0; YWindow* window = yeb_app->WindowAt(i); i++)
            if (window != Window() && dynamic_cast<HTMLWindow*>(window)) {
                target = YMessenger(window);
                break;
            }
    }
    // Waits two seconds at most, so a busy browser window cannot hang this one. With no browser
    // window left the messenger is invalid, and the lock fails here too.
    if (target.LockTargetWithTimeout(2000000) != Y_OK)
        return;
    YLooper* looper = nullptr;
    target.Target(&looper);
    auto* window = dynamic_cast<YWindow*>(looper);
    // The page (or frame) that has the focus; while the location field or a
    // form field has it, the window's page.
    HTMLView* focus = window ? dynamic_cast<HTMLView*>(window->CurrentFocus()) : nullptr;
    if (!focus)
        if (auto* browser = dynamic_cast<HTMLWindow*>(window))
            focus = browser->PageView();
    if (focus) {
        YMessage message(kMsgFind);
        message.AddString("findthis", text.c_str());
        // Posted while the window is still locked, so the view cannot be removed between being
        // chosen and being addressed.
        window->PostMessage(&message, focus);
    }
    looper->Unlock();
}

// Reads sFrame without taking sLock: Open() already holds it, and a std::mutex must not be locked
// twice by one thread.
FindWindow::FindWindow()
    : LBWindow(sFrame, "Find", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
{
    fPanel = new FindPanel(Bounds());
    AddChild(fPanel);
}

FindWindow::~FindWindow()
{
    std::lock_guard<std::mutex> hold(sLock);
    sFrame = Frame();
    if (sWindow == this)
        sWindow = nullptr;
}

bool FindWindow::IsFindWindow(const YWindow* window)
{
    return dynamic_cast<const FindWindow*>(window) != nullptr;
}

void FindWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kMsgSetFindTarget: {
        YMessenger target;
        if (message->FindMessenger("target", &target) == Y_OK)
            fPanel->SetTarget(target);
        return;
    }
    case kMsgActivateFind:
        Activate(true);
        return;
    case kMsgFindAgain:
        fPanel->DoFind();
        return;
    default:
        LBWindow::MessageReceived(message);
    }
}

void FindWindow::Open(HTMLWindow* window, bool again)
{
    // Held to the end: the destructor needs the same lock, so the window cannot vanish between the
    // test and the posts.
    std::lock_guard<std::mutex> hold(sLock);
    bool existed = sWindow != nullptr;
    if (!existed)
        sWindow = new FindWindow;
    YMessage target(kMsgSetFindTarget);
    target.AddMessenger("target", YMessenger(window));
    // Posted before the command below, so "Find Again" already searches the new target. A new
    // window is just shown, whatever `again` says.
    sWindow->PostMessage(&target);
    if (!existed)
        sWindow->Show();
    else
        sWindow->PostMessage(again ? kMsgFindAgain : kMsgActivateFind);
}
