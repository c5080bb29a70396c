/*
 * Turns messages from the mouse views into changes to the shared gMouseSettings, and keeps the
 * settings record and the window's corner together in one file. The constructor puts the views on
 * the background that TPreferenceWindow has built, moves the window to its stored place and only
 * then shows it. Messages not handled here go on to the base class, whose Defaults and Revert
 * buttons come back through the overrides below. gMouseSettings is used without a check, so it
 * must be set before a message arrives.
 */
#include "TMouseWindow.h"

#include "MouseSettings.h"
#include "MouseViews.h"

#include "CheckBox.h"
#include "Screen.h"
#include "Slider.h"
#include "YMessage.h"
#include "ground/FindDirectory.h"
#include "ground/SaveFile.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace mouseprefs;

TMouseWindow::TMouseWindow(YRect frame, const char* title, const char* settingsFile)
    : TPreferenceWindow(frame, title, settingsFile)
{
    YRect bounds = Bounds();
    if (Lock()) {
        fView = new TMouseView(YRect(10, 10, bounds.Width() - 10, bounds.Height() - 10), "MouseView");
        fView->SetViewColor(216, 216, 216);
        Unlock();
    }
    AddContent(fView);
    LoadPosition();
    SetPulseRate(100000);
    Show();
}

TMouseWindow::~TMouseWindow() = default;

void TMouseWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case 1:
        case 2:
        case 3:
            gMouseSettings->SetType(int32(message->what));
            // The setting has already changed by now, so a picture that is not found only misses
            // its redraw.
            if (auto* type = dynamic_cast<TMouseType*>(FindView("mouse type")))
                type->SetType(int32(message->what));
            SetRevertEnabled(true);
            return;
        case 8:
        case 9: {
            auto* slider = dynamic_cast<YSlider*>(FindView(message->what == 8 ? "click" : "mouse"));
            if (slider == nullptr)
                return;
            // The click slider runs backwards: a value of 750000 sets a click time of 250000. The
            // speed slider's value is used as it is.
            if (message->what == 8)
                gMouseSettings->SetClickSpeed(1000000 - slider->Value());
            else
                gMouseSettings->SetSpeed(slider->Value());
            SetRevertEnabled(true);
            return;
        }
        case 'ffm ': {
            auto* box = dynamic_cast<YCheckBox*>(FindView("FFM"));
            if (box != nullptr)
                gMouseSettings->SetFocusFollowsMouse(box->Value() != 0);
            SetRevertEnabled(true);
            return;
        }
    }
    TPreferenceWindow::MessageReceived(message);
}

void TMouseWindow::LoadPosition()
{
    std::string folder;
    int fd = -1;
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, false) == Y_OK)
        fd = open((folder + "/" + fSettingsFile).c_str(), O_RDWR);
    // With no file to open the window is centred by half its size: an 800 by 600 screen has a
    // Width() of 799, which puts the left edge at 221.
    if (fd < 0) {
        YRect screen = YScreen(Y_MAIN_SCREEN_ID).Frame();
        MoveTo(std::trunc(screen.Width() / 2 - 178), std::trunc(screen.Height() / 2 - 105));
        return;
    }
    // A short file leaves the point at (0, 0).
    float corner[2] = {0, 0};
    // The corner lies behind the settings record, at byte 36 of 44. This offset must agree with
    // what SettingsFileBytes writes in SavePosition.
    ssize_t got = pread(fd, corner, sizeof(corner), 36);
    close(fd);
    if (got != ssize_t(sizeof(corner)))
        corner[0] = corner[1] = 0;
    // A corner that is off the main screen, perhaps after a change to a lower resolution, is
    // ignored.
    if (YScreen(Y_MAIN_SCREEN_ID).Frame().Contains(YPoint(corner[0], corner[1])))
        MoveTo(corner[0], corner[1]);
}

void TMouseWindow::SavePosition()
{
    std::string folder;
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, true) != Y_OK)
        return;
    // Whole or not at all: a quit cut short keeps the old settings.
    save_file_whole(folder + "/" + fSettingsFile,
        SettingsFileBytes(gMouseSettings->Record(), Frame().left, Frame().top), 0600);
}

void TMouseWindow::Defaults()
{
    // The base call only switches the Revert button; the settings and the views have to be changed
    // separately, here and in Revert.
    TPreferenceWindow::Defaults();
    gMouseSettings->Defaults();
    fView->ShowDefaults();
}

void TMouseWindow::Revert()
{
    TPreferenceWindow::Revert();
    gMouseSettings->Revert();
    fView->ShowStartValues();
}
