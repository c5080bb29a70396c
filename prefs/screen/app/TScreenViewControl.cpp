// TScreenView's operations on the display: the space switch with its
// checks, warning, confirmation and restore, the refresh rate, the
// picture's position and size, the desktop colour, and the confirmation.

#include "TScreenView.h"

#include "ScreenCommands.h"
#include "ScreenSpaces.h"
#include "TConfirmWindow.h"
#include "TScreenApplication.h"
#include "TScreenWindow.h"

#include "Alert.h"
#include "Button.h"
#include "InterfaceDefs.h"
#include "ground/Kernel.h"

#include "YMessage.h"
#include <cmath>
#include <cstdio>

using namespace screen;

namespace {

const char kHighResolutionWarning[]
    = "WARNING: This is a very high resolution. You risk damaging your display and even starting a fire if you "
      "select a resolution your display isn't designed to support. Read the owner's guide that came with your "
      "display to make sure it supports this very high resolution.";

// The platform's calls change the workspace shown. A change the person did
// not confirm is undone where it was made, which is shown again first when
// they went to another workspace meanwhile: the one shown is left alone.
void ShowWorkspace(int32 workspace)
{
    if (current_workspace() != workspace)
        activate_workspace(workspace);
}

bool SpaceNamesMode(uint32 space, const display_mode& mode)
{
    int32 width, height;
    color_space colorSpace;
    return screen_space_mode(space, &width, &height, &colorSpace) && width == mode.virtual_width
        && height == mode.virtual_height && uint32(colorSpace) == mode.space;
}

}   // namespace

void TScreenView::GetCurrentSpace(uint32* space, int32* itemCode) const
{
    YScreen screen(Y_MAIN_SCREEN_ID);
    CurrentSpace(screen.Frame(), screen.ColorSpace(), space, itemCode);
}

bool TScreenView::IsSpaceSupported(uint32 space) const
{
    return (Description().spaces & space) != 0;
}

void TScreenView::SwitchSpace(uint32 space, status_t* status, const display_mode* mode)
{
    fOwner->ClearWorkspacesChanged();
    if (gScreenApp != nullptr)
        gScreenApp->HideCursor();
    fOwner->Hide();
    status_t result
        = mode != nullptr ? YScreen(Y_MAIN_SCREEN_ID).SetMode(mode, true) : set_screen_space(0, space, true);
    if (status != nullptr)
        *status = result;
    if (gScreenApp != nullptr)
        gScreenApp->ShowCursor();
    fOwner->KeepRelativePosition();
    fOwner->Show();
}

void TScreenView::ShowSwitchedSpace()
{
    Invalidate();
    if (find_thread(nullptr) == fOwner->Thread()) {
        fOwner->UpdateIfNeeded();
        return;
    }
    // The application's commands call in holding the window's lock, which
    // its thread needs to draw the update: until the confirmation is over
    // the window would show the previous space. The view is drawn here as
    // that update draws it, over its view colour, and the slider with it
    // (the fill covers it); the update still comes.
    PushState();
    SetHighColor(ViewColor());
    FillRect(Bounds());
    Draw(Bounds());
    DrawRefreshRate(0, true);
    PopState();
}

void TScreenView::SetScreenSpace(uint32 previous, uint32 space)
{
    if (space == previous)
        return;
    if (!IsSpaceSupported(space)) {
        printf("ERROR! Invalid resolution/color depth specified\n");
        fflush(stdout);
        return;
    }
    if (gConfirmHighResolution && (space & kHighResolutionSpaces) != 0) {
        auto* alert = new YAlert("", kHighResolutionWarning, "Poof!!", "Cancel", nullptr, Y_WIDTH_FROM_WIDEST,
            Y_WARNING_ALERT);
        if (alert->Go() != 0)
            return;
    }
    status_t status = Y_OK;
    int32 workspace = current_workspace();
    // A mode that no space names (another size, 15 or 24 bits) is given
    // back as it was, not as the space of its depth class or not at all.
    display_mode before = {};
    bool named = YScreen(Y_MAIN_SCREEN_ID).GetMode(&before) != Y_OK || SpaceNamesMode(previous, before);
    SwitchSpace(space, &status);
    ShowSwitchedSpace();
    if (status == Y_OK) {
        Flush();
        if (!ConfirmChange()) {
            ShowWorkspace(workspace);
            SwitchSpace(previous, nullptr, named ? nullptr : &before);
            Invalidate();
        }
        return;
    }
    (new YAlert("", SorryText(space).c_str(), "OK"))->Go();
}

void TScreenView::SetRefreshRate(float previous, float rate)
{
    if (rate == previous)
        return;
    int32 workspace = current_workspace();
    set_screen_refresh_rate(0, rate, true);
    DrawRefreshRate(0, true);
    fOwner->UpdateIfNeeded();
    Flush();
    if (!ConfirmChange()) {
        ShowWorkspace(workspace);
        set_screen_refresh_rate(0, previous, true);
        DrawRefreshRate(0, true);
        Flush();
    }
}

void TScreenView::AdjustCRT(uint8 hPosition, uint8 vPosition, uint8 hSize, uint8 vSize)
{
    adjust_crt(0, hPosition, vPosition, hSize, vSize, true);
}

void TScreenView::SetDesktopColor(rgb_color color)
{
    YScreen(Y_MAIN_SCREEN_ID).SetDesktopColor(color, true);
}

bool TScreenView::ConfirmChange()
{
    if (!gConfirmChanges)
        return true;
    YRect screenFrame = YScreen(Y_MAIN_SCREEN_ID).Frame();
    float width = TConfirmView::Width();
    float left = std::trunc((screenFrame.Width() - width) / 2);
    float top = std::trunc((screenFrame.Height() - 60) / 2);
    auto* window = new TConfirmWindow(YRect(left, top, left + width, top + 60), "Confirm");
    window->AddChild(new TConfirmView(YRect(0, 0, width, 60), "Confirm"));
    float buttonLeft = std::trunc((width - 75) / 2);
    auto* button = new YButton(YRect(buttonLeft, 33, buttonLeft + 75, 56), "Confirm", "OK", new YMessage(kConfirmed),
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
    window->AddChild(button);
    button->SetTarget(window);
    window->Show();
    // At least four and at most five seconds, unless "OK" is clicked.
    bigtime_t deadline = system_time() / 1000000 + 5;
    while (system_time() / 1000000 < deadline && !window->Confirmed())
        snooze(100000);
    bool confirmed = window->Confirmed();
    if (window->Lock())
        window->Quit();
    return confirmed;
}
