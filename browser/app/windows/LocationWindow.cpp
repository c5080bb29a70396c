#include "LocationWindow.h"

#include <mutex>

#include <TextView.h>
#include <YMessage.h>

#include "LumbraCommands.h"
#include "LumbraGlobals.h"
#include "url/URLParser.h"

namespace {

enum : uint32 {
    kMsgActivateLocation = 'lAct',
};

std::mutex sLock;
LocationWindow* sWindow = nullptr;   // guarded by sLock
YRect sFrame(100, 300, 380, 380);    // guarded by sLock

} // namespace

LocationPanel::LocationPanel(YRect frame)
    : TextPanel(frame, "LocationPanel", "LOCATIONBUTTON", "Open", kMsgLocationOpen)
{
}

void LocationPanel::Draw(YRect)
{
    YRect r = fTextView->Frame();
    r.InsetBy(-1, -1);
    SetHighColor(128, 128, 128);
    StrokeLine(r.LeftBottom(), r.LeftTop());
    StrokeLine(r.RightTop());
    SetHighColor(240, 240, 240);
    StrokeLine(r.LeftBottom(), r.RightBottom());
    SetHighColor(0, 0, 0);
}

void LocationPanel::MessageReceived(YMessage* message)
{
    if (message->what == kMsgLocationOpen) {
        DoOpen();
        return;
    }
    TextPanel::MessageReceived(message);
}

void LocationPanel::DoOpen()
{
    CString url(TakeText().c_str());
    if (!ValidateURL(url))
        return;
    OpenURL(url, 0);
    if (Window()->QuitRequested())
        Window()->Quit();
}

LocationWindow::LocationWindow()
    : LBWindow(sFrame, "Open Location", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
{
    AddChild(new LocationPanel(Bounds()));
}

LocationWindow::~LocationWindow()
{
    std::lock_guard<std::mutex> hold(sLock);
    sFrame = Frame();
    if (sWindow == this)
        sWindow = nullptr;
}

void LocationWindow::MessageReceived(YMessage* message)
{
    if (message->what == kMsgActivateLocation) {
        if (IsHidden())
            Show();
        Activate(true);
        return;
    }
    LBWindow::MessageReceived(message);
}

void LocationWindow::ShowWindow()
{
    std::lock_guard<std::mutex> hold(sLock);
    if (!sWindow) {
        sWindow = new LocationWindow;
        sWindow->Show();
        return;
    }
    sWindow->PostMessage(kMsgActivateLocation);
}
