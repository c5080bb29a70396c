/*
 * Builds a window of fixed size with a background box, Defaults and Revert buttons, and a place
 * kept in a file of the user's settings directory. Button presses arrive as messages, which
 * MessageReceived hands to virtual methods that a derived window can override. The constructor
 * makes the box and the buttons, so AddContent can be called right after it; loading the place and
 * showing the window are left to the derived class. QuitRequested ties the end together: it
 * applies, saves the place and asks the application to quit.
 */
#include "TPreferenceWindow.h"

#include "AppDefs.h"
#include "Box.h"
#include "Button.h"
#include "Font.h"
#include "Screen.h"
#include "YApplication.h"
#include "YMessage.h"
#include "ground/FindDirectory.h"
#include "ground/SaveFile.h"

#include <algorithm>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {
enum : uint32 { kApply = 'aply', kRevert = 'rvrt', kDefaults = 'dflt', kChanged = 'cntl' };
}   // namespace

TPreferenceWindow::TPreferenceWindow(YRect frame, const char* title, const char* settingsFile)
    : YWindow(frame, title, Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
{
    // A name longer than 255 characters is cut, and the array still ends in a zero.
    snprintf(fSettingsFile, sizeof(fSettingsFile), "%s", settingsFile);
    // Virtual calls in this constructor reach this class's own versions, not a derived window's.
    // InitPreferences has to come first, because it clears the pointers that BuildButtons fills.
    InitPreferences();
    BuildButtons();
}

TPreferenceWindow::~TPreferenceWindow() = default;

void TPreferenceWindow::InitPreferences()
{
    fSaveOnQuit = true;
    fQuitOnApply = false;
    fBackground = nullptr;
    fDefaultsButton = fRevertButton = nullptr;
}

void TPreferenceWindow::BuildButtons()
{
    // The box is one pixel larger than the window on each side, which puts its border out of
    // sight.
    YRect bounds = Bounds().InsetByCopy(-1, -1);
    fBackground = new YBox(bounds, "bg", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW, Y_PLAIN_BORDER);
    YFont font(yeb_plain_font);
    font.SetSize(10);
    fBackground->SetFont(&font);
    AddChild(fBackground);
    // Both buttons take the width of the wider label plus 25, so they match. They stand on either
    // side of the middle: a box width of 359 ends Defaults at 174 and starts Revert at 184.
    float w = std::max(font.StringWidth("Revert"), font.StringWidth("Defaults"));
    float width = bounds.Width(), height = bounds.Height();
    float top = height - 35, bottom = height - 15;
    float revertLeft = std::trunc(width / 2 + 5);
    float defaultsRight = std::trunc(width / 2 - 5);
    fDefaultsButton = new YButton(YRect(defaultsRight - w - 25, top, defaultsRight, bottom), "defaults", "Defaults",
        new YMessage(kDefaults), Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM, Y_WILL_DRAW | Y_NAVIGABLE);
    fRevertButton = new YButton(YRect(revertLeft, top, revertLeft + w + 25, bottom), "revert", "Revert",
        new YMessage(kRevert), Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM, Y_WILL_DRAW | Y_NAVIGABLE);
    fBackground->AddChild(fDefaultsButton);
    fBackground->AddChild(fRevertButton);
    SetRevertEnabled(false);
}

void TPreferenceWindow::AddContent(YView* view)
{
    if (Lock()) {
        fBackground->AddChild(view);
        // The content's own left-top corner does not count: TMouseView is made at (10, 10) and
        // still ends up at (15, 10).
        view->MoveTo(15, 10);
        // The content reaches down to the buttons: they go back on top so
        // that they show and take their clicks.
        for (YButton* button : {fDefaultsButton, fRevertButton}) {
            fBackground->RemoveChild(button);
            fBackground->AddChild(button);
        }
        Unlock();
    }
}

void TPreferenceWindow::LoadPosition()
{
    std::string folder;
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, false) != Y_OK)
        return;
    int fd = open((folder + "/" + fSettingsFile).c_str(), O_RDWR);
    if (fd < 0)
        return;
    // The file of the base class is just two raw floats, left and then top. A derived class with
    // another layout must override both LoadPosition and SavePosition.
    float corner[2] = {0, 0};
    ssize_t got = pread(fd, corner, sizeof(corner), 0);
    close(fd);
    if (got == ssize_t(sizeof(corner)) && YScreen(Y_MAIN_SCREEN_ID).Frame().Contains(YPoint(corner[0], corner[1])))
        MoveTo(corner[0], corner[1]);
}

void TPreferenceWindow::SavePosition()
{
    std::string folder;
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, true) != Y_OK)
        return;
    // Whole or not at all: a quit cut short keeps the old place.
    float corner[2] = {Frame().left, Frame().top};
    // The length is passed explicitly because the bytes of a float can be zero, which would end a
    // C string early.
    save_file_whole(folder + "/" + fSettingsFile, std::string_view(reinterpret_cast<char*>(corner), sizeof(corner)),
        0600);
}

void TPreferenceWindow::Apply()
{
    // fQuitOnApply starts false, so Apply does nothing unless a derived window sets it or
    // overrides the method.
    if (fQuitOnApply)
        PostMessage(Y_QUIT_REQUESTED);
}

void TPreferenceWindow::Defaults() { SetRevertEnabled(true); }
void TPreferenceWindow::Revert() { SetRevertEnabled(false); }

void TPreferenceWindow::SetRevertEnabled(bool enabled)
{
    // The pointer is null between InitPreferences and the making of the button.
    if (fRevertButton != nullptr)
        fRevertButton->SetEnabled(enabled);
}

void TPreferenceWindow::FrameResized(float, float) {}

void TPreferenceWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kApply:
            Apply();
            return;
        case kRevert:
            Revert();
            return;
        case kDefaults:
            Defaults();
            return;
        case kChanged:
            SetRevertEnabled(true);
            return;
    }
    YWindow::MessageReceived(message);
}

bool TPreferenceWindow::QuitRequested()
{
    // Apply runs before the save so that values it changes can still reach the file, as when an
    // override of SavePosition writes settings too.
    if (fSaveOnQuit)
        Apply();
    SavePosition();
    // The application gets a quit request of its own, so the program ends along with this window.
    yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return true;
}
