#include "TScrollBarWindow.h"

#include "ScrollBarSamples.h"
#include "TScrollBarView.h"

#include "AppDefs.h"
#include "InterfaceDefs.h"
#include "Button.h"
#include "YApplication.h"
#include "YMessage.h"
#include "ground/FindDirectory.h"
#include "ground/SaveFile.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace scrollbar;

namespace {
constexpr uint32 kDefaults = 128;
}   // namespace

TScrollBarWindow::TScrollBarWindow(YRect frame, const char* title)
    : YWindow(frame, title, Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
{
    fDefaultsButton = new YButton(YRect(191, 194, 266, 217), "", "Defaults", new YMessage(kDefaults),
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
    fView = new TScrollBarView(Bounds(), "ScrollBarView");
    if (Lock()) {
        // The view covers the window and draws nothing in the button's
        // place; the button goes over it so that it shows and takes clicks.
        AddChild(fView);
        AddChild(fDefaultsButton);
        Unlock();
    }
}

void TScrollBarWindow::DispatchMessage(YMessage* message, YHandler* handler)
{
    // Tab goes to the view first, which moves through its four groups; only
    // when it leaves them does the window move the focus on.
    const char* bytes = nullptr;
    if (message->what == Y_KEY_DOWN && CurrentFocus() == fView && message->FindString("bytes", &bytes) == Y_OK
        && bytes[0] == Y_TAB && bytes[1] == '\0') {
        fView->KeyDown(bytes, 1);
        if (fView->FocusGroup() != 0)
            return;
    }
    YWindow::DispatchMessage(message, handler);
}

void TScrollBarWindow::MessageReceived(YMessage* message)
{
    if (message->what == kDefaults) {
        fView->SetSettings(kFactorySettings.proportional, kFactorySettings.double_arrows,
            int16(kFactorySettings.knob), int16(kFactorySettings.min_knob_size), 0);
        return;
    }
    YWindow::MessageReceived(message);
}

bool TScrollBarWindow::QuitRequested()
{
    YPoint corner = Frame().LeftTop();
    std::string folder;
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, true) == Y_OK) {
        // Whole or not at all: a quit cut short keeps the old place.
        float values[2] = {corner.x, corner.y};
        save_file_whole(folder + "/ScrollBar_data", std::string_view(reinterpret_cast<char*>(values), sizeof(values)),
            0777);
    }
    yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return true;
}
