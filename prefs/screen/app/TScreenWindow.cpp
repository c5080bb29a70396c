/*
 * Receives screen changes as messages and hands them to the screen view, which carries them out.
 * The slider works in fractions from 0 to 1, converted here to and from Hz over the display's
 * current range. A screen change comes back through ScreenChanged, which redraws the view, resets
 * the slider and moves the window. That move depends on the last screen frame and a workspace
 * flag, both kept up to date by the workspace hooks.
 */
#include "TScreenWindow.h"

#include "ScreenCommands.h"
#include "ScreenSpaces.h"
#include "TScreenView.h"
#include "TSliderView.h"

#include "AppDefs.h"
#include "Screen.h"
#include "YApplication.h"
#include "ground/FindDirectory.h"
#include "ground/SaveFile.h"

#include "YMessage.h"
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace screen;

namespace {
const YRect kSliderFrame(178, 106, 279, 136);
}   // namespace

TScreenWindow::TScreenWindow(YRect frame, const char* title)
    : YWindow(frame, title, Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
{
    fSlider = new TSliderView(kSliderFrame, "RefreshSliderView", new YMessage(kRefreshMessage), this);
    fScreenView = new TScreenView(Bounds(), "ScreenView", this);
    if (Lock()) {
        // The screen view first, the slider over it: it is drawn on top and
        // takes the mouse in its frame.
        AddChild(fScreenView);
        AddChild(fSlider);
        SetSliderFromScreen();
        Unlock();
    }
    AddShortcut('P', Y_COMMAND_KEY, new YMessage(kDefaultPosition));
    AddShortcut('D', Y_COMMAND_KEY, new YMessage(kDefaultResolution));
    AddShortcut('R', Y_COMMAND_KEY, new YMessage(kDefaultRefreshRate));
    // The starting state for KeepRelativePosition: no workspace change pending, and the present
    // screen as the one to measure from.
    fWorkspacesChanged = false;
    fLastScreenFrame = YScreen(this).Frame();
}

TScreenWindow::~TScreenWindow() = default;

// Inverse of the conversion in kRefreshMessage: with a range of 50 to 90 Hz, 60 Hz gives 0.25. The
// caller must hold the window's lock once the window runs.
void TScreenWindow::SetSliderFromScreen()
{
    screen_desc desc = fScreenView->Description();
    // A fixed rate leaves the slider inert; its value is then 0.
    float range = desc.max_refresh - desc.min_refresh;
    fSlider->SetValue(range > 0 ? (desc.refresh - desc.min_refresh) / range : 0);
}

void TScreenWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kDefaultResolution:
        case kDefaultRefreshRate:
        case kDefaultPosition:
            {
                // Posted unchanged to the application (which gets a copy).
                YMessage* detached = DetachCurrentMessage();
                yeb_app->PostMessage(detached);
                delete detached;
            }
            return;
        case kRefreshMessage: {
            screen_desc desc = fScreenView->Description();
            float value = 0;
            // "value" is a fraction of the range, so it cannot leave it; the command line's field
            // is in Hz and is checked, both ends included. If both are present, "value" wins.
            if (message->FindFloat("value", &value) == Y_OK) {
                float rate = desc.min_refresh + (desc.max_refresh - desc.min_refresh) * value;
                fScreenView->SetRefreshRate(desc.refresh, rate);
            } else if (message->FindFloat("Cmd Line Refresh Value", &value) == Y_OK) {
                if (value >= desc.min_refresh && value <= desc.max_refresh) {
                    fScreenView->SetRefreshRate(desc.refresh, value);
                } else {
                    printf("ERROR! Invalid refresh rate specified\n");
                    fflush(stdout);
                }
            }
            return;
        }
        case kSetSpace: {
            uint32 current = 0;
            int32 item = 0;
            fScreenView->GetCurrentSpace(&current, &item);
            int32 space = 0;
            if (message->FindInt32("Resolution", &space) == Y_OK)
                fScreenView->SetScreenSpace(current, uint32(space));
            return;
        }
        // Messages are handled in order, so changes posted before this one have been carried out
        // by now.
        case kQuitAfterChanges:
            yeb_app->PostMessage(Y_QUIT_REQUESTED);
            return;
    }
    // Nothing else goes on to the base class.
}

// Saves the left-top corner as two raw floats, 8 bytes in x, y order. A failure to find the folder
// or save the file does not hold up quitting.
bool TScreenWindow::QuitRequested()
{
    YPoint corner = Frame().LeftTop();
    std::string folder;
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, true) == Y_OK) {
        // Whole or not at all: a quit cut short keeps the old place.
        float values[2] = {corner.x, corner.y};
        save_file_whole(folder + "/Screen_data", std::string_view(reinterpret_cast<char*>(values), sizeof(values)),
            0777);
    }
    yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return true;
}

void TScreenWindow::WorkspacesChanged(uint32, uint32)
{
    // Stays set until ClearWorkspacesChanged is called; until then KeepRelativePosition leaves the
    // window where it is.
    fWorkspacesChanged = true;
}

void TScreenWindow::WorkspaceActivated(int32, bool active)
{
    // Takes the activated workspace's screen as the new reference without moving the window.
    if (active)
        fLastScreenFrame = YScreen(this).Frame();
}

void TScreenWindow::ScreenChanged(YRect, color_space)
{
    // The view shows the screen's mode and the colour area for its depth.
    fScreenView->Invalidate();
    SetSliderFromScreen();
    KeepRelativePosition();
}

void TScreenWindow::KeepRelativePosition()
{
    YRect now = YScreen(this).Frame();
    if (fWorkspacesChanged || now == fLastScreenFrame)
        return;
    // Needs the old frame, so the reference is updated afterwards. Going from 640x480 to 1024x768,
    // a window 311 wide at x = 82 moves to 82 / 328 * 712 = 178.
    MoveTo(RelativePosition(Frame(), fLastScreenFrame, now));
    fLastScreenFrame = now;
}
