#include "TBestWindow.h"

#include "MinesCommands.h"
#include "MinesSettings.h"
#include "TBestView.h"

#include "Button.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <mutex>

using namespace mines;

namespace {

// The open window, or none, reached only through its messenger: the game
// window's thread redraws it while the window may be closing in its own
// thread, and a message to a window that has gone is only dropped.
std::mutex gOpenLock;
YMessenger gOpen;   // guarded by gOpenLock

YMessenger OpenWindow()
{
    std::lock_guard<std::mutex> lock(gOpenLock);
    return gOpen;
}

void SetOpenWindow(YMessenger messenger)
{
    std::lock_guard<std::mutex> lock(gOpenLock);
    gOpen = messenger;
}

enum : uint32 { kRedraw = 'rdrw', kActivate = 'actv' };

}   // namespace

TBestView* TBestWindow::MakeContents(YRect bounds)
{
    auto* reset = new YButton(kBestResetFrame, "button", "Reset", new YMessage(kBestReset),
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
    auto* ok = new YButton(kBestOKFrame, "button", "OK", new YMessage(kBestOK), Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_NAVIGABLE);
    // The table fills the window under the buttons.
    auto* view = new TBestView(bounds.OffsetToCopy(0, 0), "BestView");
    view->AddChild(reset);
    view->AddChild(ok);
    return view;
}

TBestWindow::TBestWindow(YRect frame)
    : YWindow(frame, "Best Times", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
{
    fView = MakeContents(Bounds());
    AddChild(fView);
    SetDefaultButton(dynamic_cast<YButton*>(fView->ChildAt(1)));
}

TBestWindow::~TBestWindow() = default;

void TBestWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kBestReset:
            // reset_records redraws the open window, this one.
            reset_records();
            return;
        case kBestOK:
            SetOpenWindow(YMessenger());
            Quit();
            return;
        case kRedraw:
            fView->Invalidate();
            return;
        case kActivate:
            Activate();
            return;
        default:
            YWindow::MessageReceived(message);
    }
}

bool TBestWindow::QuitRequested()
{
    SetOpenWindow(YMessenger());
    return true;
}

void TBestWindow::Open(YRect game, YRect screen)
{
    YMessenger open = OpenWindow();
    if (open.IsValid() && open.SendMessage(kActivate) == Y_OK)
        return;
    auto* window = new TBestWindow(CentredFrame(game, kBestWidth, kBestHeight, screen));
    SetOpenWindow(YMessenger(window, window));
    window->Show();
}

void TBestWindow::RedrawOpen()
{
    YMessenger open = OpenWindow();
    if (open.IsValid())
        open.SendMessage(kRedraw);
}
