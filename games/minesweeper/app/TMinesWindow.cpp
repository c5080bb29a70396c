/*
 * Hosts the field view and links it to the application. Menu commands arriving here, including
 * those from the shortcuts, are posted on to the application, and closing the window saves the
 * settings before asking the application to quit. Activation changes drive the automatic pause.
 */
#include "TMinesWindow.h"

#include "MinesCommands.h"
#include "MinesSettings.h"
#include "TMinesFieldView.h"

#include "YApplication.h"
#include "YMessage.h"

using namespace mines;

namespace {
// In microseconds: the view's Pulse, and with it the game clock, runs about ten times a second.
const bigtime_t kPulseRate = 100000;
const uint32 kShortcuts[] = {kNewGame, kPause, kBeginner, kIntermediate, kExpert, kBestTimes};
}   // namespace

TMinesWindow::TMinesWindow(YRect frame, MinesSettings* settings)
    : YWindow(frame, "Minesweeper", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE), fSettings(settings)
{
    fView = new TMinesFieldView(Bounds());
    fView->SetResizingMode(Y_FOLLOW_ALL_SIDES);
    AddChild(fView);
    SetPulseRate(kPulseRate);
    for (uint32 what : kShortcuts) {
        // The keys come from kMenu, so a command without an entry there gets no shortcut.
        for (const MenuEntry& entry : kMenu)
            if (entry.what == what)
                AddShortcut(uint32(entry.shortcut), Y_COMMAND_KEY, new YMessage(what));
    }
}

TMinesWindow::~TMinesWindow() = default;

void TMinesWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kNewGame:
        case kPause:
        case kBeginner:
        case kIntermediate:
        case kExpert:
        case kBestTimes:
            yeb_app->PostMessage(message);
            return;
        default:
            YWindow::MessageReceived(message);
    }
}

bool TMinesWindow::QuitRequested()
{
    if (fSettings != nullptr)
        fSettings->Save(Frame().LeftTop());
    yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return true;
}

void TMinesWindow::WindowActivated(bool active)
{
    // Only a pause begun here is lifted on return; a game already paused when the window loses
    // focus leaves fAutoPaused false and stays paused.
    if (active && fAutoPaused) {
        fAutoPaused = false;
        fView->TogglePause();
    } else if (!active && fView->GameState() != TMinesView::kPaused) {
        fAutoPaused = true;
        fView->TogglePause();
    }
    Flush();
}
