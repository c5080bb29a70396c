// TWindow's colour messages: the colour scheme window with its control,
// "Default" and "Revert", live changes, the darkness check, and colours
// dropped on the window.

#include "TWindow.h"

#include "MenuCommands.h"
#include "MenuParts.h"
#include "MenuSettings.h"

#include "Alert.h"
#include "Button.h"
#include "Screen.h"
#include "YMessage.h"

#include <cstring>

using namespace menuprefs;

namespace {
const rgb_color kDefaultColor = {219, 219, 219, 0};

// Alpha is left out because it varies with the colour's source (UnpackColor() gives 0), and a
// difference in alpha alone must not enable Revert.
bool SameRGB(rgb_color a, rgb_color b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
}   // namespace

// On true the caller holds the other window's lock and must release it with
// fColorWindow->Unlock(). The pointer can outlive the window, so the messenger is asked first and
// the pointer is followed only once the lock is held.
bool TWindow::LockColorWindow()
{
    // A closed colour scheme window is gone: its lock cannot be taken.
    return fColorWindow != nullptr && fColorMessenger.IsValid() && fColorMessenger.LockTarget();
}

void TWindow::SetColorControl(rgb_color color)
{
    if (auto* control = dynamic_cast<YColorControl*>(fColorWindow->FindView("ColorControl")))
        control->SetValue(color);
}

void TWindow::SetColorRevert(bool enabled)
{
    if (auto* revert = dynamic_cast<YButton*>(fColorWindow->FindView("revert")))
        revert->SetEnabled(enabled);
}

// Puts the colour in fInfo and on the sample bar, then applies it system-wide. The bar gets a copy
// with alpha 255 while fInfo keeps the alpha it was given: {219, 219, 219, 0} is stored as it is
// and shown as {219, 219, 219, 255}. Repainting the bar is left to the callers.
void TWindow::TakeColor(rgb_color color)
{
    fInfo.background_color = color;
    rgb_color shown = color;
    shown.alpha = 255;
    fMenuBar->SetViewColor(shown);
    fMenuBar->SetLowColor(shown);
    set_menu_info(&fInfo);
}

void TWindow::OpenColorWindow()
{
    // A second request brings the open window forward and leaves fSavedColor alone, so its Revert
    // still goes back to the colour of the first opening.
    if (LockColorWindow()) {
        fColorWindow->Activate();
        fColorWindow->Unlock();
        return;
    }
    fColorWindow = nullptr;
    YPoint origin = ColorWindowOrigin(YScreen(Y_MAIN_SCREEN_ID).Frame(), Frame());
    auto* window = new YWindow(YRect(origin.x, origin.y, origin.x + 320, origin.y + 80), "Menu Color Scheme",
        Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE);
    window->Lock();
    auto* top = new YView(window->Bounds(), "topv", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    top->SetViewColor(216, 216, 216);
    window->AddChild(top);
    auto* control = new TMenuColorControl(YPoint(10, 10), Y_CELLS_32x8, 9, "ColorControl",
        new YMessage(kColorChanged), false, this);
    top->AddChild(control);
    control->SetTarget(this);
    control->SetValue(fInfo.background_color);
    fSavedColor = fInfo.background_color;
    YRect frame = control->Frame();
    auto* defaults = new YButton(YRect(frame.left, frame.bottom + 10, frame.left + 75, frame.bottom + 28), "default",
        "Default", new YMessage(kColorDefault));
    auto* revert = new YButton(YRect(frame.right - 75, frame.bottom + 10, frame.right, frame.bottom + 28), "revert",
        "Revert", new YMessage(kColorRevert));
    top->AddChild(defaults);
    top->AddChild(revert);
    // The buttons sit in the new window but must send to this one, where ColorMessage() handles
    // them.
    defaults->SetTarget(this);
    revert->SetTarget(this);
    revert->SetEnabled(false);
    // The first size was provisional. The buttons end at frame.bottom + 28, so 38 leaves the same
    // margin of 10 below them as at the right.
    window->ResizeTo(frame.right + 10, frame.bottom + 38);
    window->Show();
    fColorWindow = window;
    fColorMessenger = YMessenger(window);
    window->Unlock();
}

bool TWindow::ColorMessage(YMessage* message)
{
    const void* data = nullptr;
    ssize_t size = 0;
    // A dropped colour is posted again as kColorChanged so that it meets the same size and
    // darkness tests. The new message is given no "source" pointer, which tells it apart from a
    // change made in the control.
    if (message->WasDropped() && message->FindData("RGBColor", 'RGBC', &data, &size) == Y_OK) {
        YMessage change(kColorChanged);
        change.AddData("RGBColor", 'RGBC', data, size);
        PostMessage(&change);
        return true;
    }
    switch (message->what) {
        case kColorScheme:
            OpenColorWindow();
            return true;
        // Live changes skip the darkness test and leave the Revert buttons as they are; both are
        // dealt with under kColorChanged.
        case kLiveColor: {
            int32 packed = 0;
            if (message->FindInt32("color", &packed) != Y_OK)
                return true;
            TakeColor(UnpackColor(packed));
            fMenuBar->Invalidate();
            return true;
        }
        case kColorChanged: {
            void* source = nullptr;
            bool fromControl = message->FindPointer("source", &source) == Y_OK;
            rgb_color color;
            if (fromControl) {
                if (!LockColorWindow())
                    return true;
                auto* control = dynamic_cast<YColorControl*>(fColorWindow->FindView("ColorControl"));
                color = control != nullptr ? control->ValueAsColor() : fInfo.background_color;
                fColorWindow->Unlock();
            } else if (message->FindData("RGBColor", 'RGBC', &data, &size) == Y_OK && size == sizeof(rgb_color)) {
                memcpy(&color, data, sizeof(color));
            } else {
                return true;
            }
            if (TooDark(color)) {
                (new YAlert("", "That color is too dark for the menu background.", "Cancel Change", nullptr,
                     nullptr, Y_WIDTH_FROM_WIDEST, Y_STOP_ALERT))
                    ->Go();
                // Live changes may already have applied the dark colour, so a choice made in the
                // control is undone by returning to fSavedColor. A refused drop has changed
                // nothing.
                if (fromControl)
                    PostMessage(kColorRevert);
                return true;
            }
            TakeColor(color);
            UpdateRevertButton();
            fMenuBar->Invalidate();
            if (LockColorWindow()) {
                SetColorRevert(!SameRGB(color, fSavedColor));
                // The control already shows its own choice; a dropped colour still has to be put
                // into it.
                if (!fromControl)
                    SetColorControl(color);
                fColorWindow->Unlock();
            }
            return true;
        }
        case kColorRevert:
            TakeColor(fSavedColor);
            UpdateRevertButton();
            fMenuBar->Invalidate();
            if (LockColorWindow()) {
                SetColorControl(fSavedColor);
                SetColorRevert(false);
                fColorWindow->Unlock();
            }
            return true;
        case kColorDefault:
            TakeColor(kDefaultColor);
            UpdateRevertButton();
            fMenuBar->Invalidate();
            if (LockColorWindow()) {
                SetColorControl(kDefaultColor);
                SetColorRevert(!SameRGB(kDefaultColor, fSavedColor));
                fColorWindow->Unlock();
            }
            return true;
    }
    return false;
}
