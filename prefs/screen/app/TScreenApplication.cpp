/*
 * Turns the command line and the menu's commands into changes of the display. Resolutions and
 * rates from the command line are posted to the window as messages and run on its thread in the
 * order given, while the menu's defaults call the window's view directly on the application's
 * thread, under the window's lock. The two confirmation settings are shared atomics, changed here
 * and read by the view around a switch. The constructor has to create the menu and the window
 * first, because the later hooks use them without a null test.
 */
#include "TScreenApplication.h"

#include "ScreenCommands.h"
#include "ScreenSpaces.h"
#include "TScreenView.h"
#include "TScreenWindow.h"

#include "Alert.h"
#include "AppDefs.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "Screen.h"
#include "YMessenger.h"
#include "ground/FindDirectory.h"

#include "YMessage.h"
#include <cmath>
#include <cstdio>
#include <string>

using namespace screen;

TScreenApplication* gScreenApp = nullptr;

namespace screen {
// Atomic because the application's thread changes them while the window's thread may be reading
// them in the middle of a display change.
std::atomic<bool> gConfirmChanges{true};
std::atomic<bool> gConfirmHighResolution{true};
}   // namespace screen

namespace {

const YRect kDefaultFrame(82, 25, 393, 251);

// The typographic quotes of the warning (two bytes of the old Mac
// character set in the original text) as UTF-8.
const char kHighResolutionText[]
    = "WARNING: You risk damaging your display and even starting a fire if you select a resolution your display "
      "isn't designed to support. The \xe2\x80\x9c" "Confirm High Resolution\xe2\x80\x9d option helps you avoid "
      "damaging your display, by asking you to confirm that you want to select a high resolution before the "
      "resolution is changed.";

// Every failure on the way (no settings folder, no file, a short read) falls back to the default
// frame, so a first start without saved data needs no special case.
YRect StartFrame()
{
    YRect frame = kDefaultFrame;
    std::string folder;
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, false) != Y_OK)
        return frame;
    FILE* file = fopen((folder + "/Screen_data").c_str(), "rb");
    if (file == nullptr)
        return frame;
    float corner[2] = {0, 0};
    // The file starts with two raw floats, left then top, in the host's own byte order.
    size_t got = fread(corner, 1, sizeof(corner), file);
    fclose(file);
    // A short file holds no whole point: the default place stands.
    if (got != sizeof(corner))
        return frame;
    YPoint point(corner[0], corner[1]);
    // Only the top left corner is tested, and OffsetTo() keeps the size: a saved corner of (400,
    // 300) gives the frame (400, 300, 711, 526). A corner that is off the present screen, as after
    // a change to a smaller size, is ignored.
    if (YScreen(Y_MAIN_SCREEN_ID).Frame().Contains(point))
        frame.OffsetTo(point);
    return frame;
}

}   // namespace

TScreenApplication::TScreenApplication() : YApplication(kSignature)
{
    fMenu = new YPopUpMenu("Screen", false, false);
    fMenu->AddItem(new YMenuItem("About Screen", new YMessage(Y_ABOUT_REQUESTED)));
    fMenu->AddSeparatorItem();
    auto* confirm = new YMenuItem("Confirm Changes", new YMessage(kConfirmChangesItem));
    // The marks are set by hand and have to agree with the initial true of both settings.
    confirm->SetMarked(true);
    fMenu->AddItem(confirm);
    auto* high = new YMenuItem("Confirm High Resolution", new YMessage(kConfirmHighResolutionItem));
    high->SetMarked(true);
    fMenu->AddItem(high);
    fMenu->AddSeparatorItem();
    fMenu->AddItem(new YMenuItem("Default Resolution", new YMessage(kDefaultResolution), 'D'));
    fMenu->AddItem(new YMenuItem("Default Refresh Rate", new YMessage(kDefaultRefreshRate), 'R'));
    fMenu->AddItem(new YMenuItem("Default Position", new YMessage(kDefaultPosition), 'P'));
    fMenu->AddSeparatorItem();
    fMenu->AddItem(new YMenuItem("Quit Screen", new YMessage(Y_QUIT_REQUESTED), 'Q'));
    // Comes after the last AddItem() because it sets the target of the items already in the menu.
    fMenu->SetTargetForItems(this);

    fWindow = new TScreenWindow(StartFrame(), "Screen");
}

TScreenApplication::~TScreenApplication()
{
    // The pop-up belongs to no window, so it is freed here, and its items and their messages go
    // with it.
    delete fMenu;
}

void TScreenApplication::ReadyToRun()
{
    // The window is shown in every case: its thread carries out the
    // command line's changes.
    fWindow->Show();
    // Sent after the changes ArgvReceived() has queued, so the window meets it last.
    if (!fInteractive)
        YMessenger(fWindow).SendMessage(kQuitAfterChanges);
}

void TScreenApplication::ArgvReceived(int32 argc, char** argv)
{
    for (const CommandAction& action : ParseCommandLine(argc, argv)) {
        switch (action.kind) {
            case CommandAction::kResolution: {
                YMessage message(kSetSpace);
                message.AddInt32("Resolution", int32(action.space));
                YMessenger(fWindow).SendMessage(&message);
                break;
            }
            case CommandAction::kRefresh: {
                YMessage message(kRefreshMessage);
                message.AddFloat("Cmd Line Refresh Value", action.rate);
                YMessenger(fWindow).SendMessage(&message);
                break;
            }
            case CommandAction::kNoGui:
                fInteractive = false;
                break;
            case CommandAction::kForce:
                // In force at once, before the window takes any change of
                // the same command line.
                ToggleConfirmChanges();
                gConfirmHighResolution = false;
                fMenu->FindItem(kConfirmHighResolutionItem)->SetMarked(false);
                break;
            case CommandAction::kHelp:
                fInteractive = false;
                PrintUsage();
                break;
        }
    }
}

void TScreenApplication::PrintUsage()
{
    fputs(kUsageText, stdout);
    fflush(stdout);
}

void TScreenApplication::AboutRequested()
{
    (new YAlert("", "Screen: the display's resolution, colours, refresh rate and desktop colour.", "Big Deal"))->Go();
}

void TScreenApplication::ToggleConfirmChanges()
{
    gConfirmChanges = !gConfirmChanges;
    fMenu->FindItem(kConfirmChangesItem)->SetMarked(gConfirmChanges);
}

void TScreenApplication::ToggleConfirmHighResolution()
{
    if (gConfirmHighResolution) {
        auto* alert = new YAlert("", kHighResolutionText, "Enable Easy Poof!", "Cancel", nullptr,
            Y_WIDTH_FROM_WIDEST, Y_WARNING_ALERT);
        // Go() returns the index of the button: 0 turns the setting off, while "Cancel" leaves it
        // on. Turning it on again asks nothing.
        if (alert->Go() == 0)
            gConfirmHighResolution = false;
    } else {
        gConfirmHighResolution = true;
    }
    // Set from the setting itself, so the mark stays right after a cancelled alert too.
    fMenu->FindItem(kConfirmHighResolutionItem)->SetMarked(gConfirmHighResolution);
}

void TScreenApplication::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kDefaultResolution: {
            if (fWindow->Lock()) {
                TScreenView* view = fWindow->ScreenView();
                // Stays 0 when the screen's size is in no row of the table. As 0 differs from
                // kDefaultSpace, the switch is still attempted then.
                uint32 current = 0;
                int32 item = 0;
                view->GetCurrentSpace(&current, &item);
                view->SetScreenSpace(current, kDefaultSpace);
                fWindow->Unlock();
            }
            return;
        }
        case kDefaultRefreshRate: {
            if (fWindow->Lock()) {
                TScreenView* view = fWindow->ScreenView();
                // The present rate goes along as the one to return to if the change is not
                // confirmed.
                view->SetRefreshRate(view->Description().refresh, kDefaultRate);
                fWindow->Unlock();
            }
            return;
        }
        case kDefaultPosition:
            TScreenView::AdjustCRT(50, 50, 50, 50);
            return;
        case kConfirmChangesItem:
            ToggleConfirmChanges();
            return;
        case kConfirmHighResolutionItem:
            ToggleConfirmHighResolution();
            return;
        case kShowPopup: {
            YPoint where;
            if (message->FindPoint("Popup Position", &where) == Y_OK)
                fMenu->Go(where, true);
            break;
        }
    }
    YApplication::MessageReceived(message);
}
