/*
 * Runs the workspace switcher in one of two ways. Given a command-line argument, ArgvReceived
 * switches the workspace and ReadyToRun then only posts the quit; without one, ReadyToRun builds
 * the menu and opens the window at its kept or default place. The two share fHadArguments, so
 * ArgvReceived has to come before ReadyToRun.
 */
#include "TWSApp.h"

#include "TWSWindow.h"

#include "Alert.h"
#include "InterfaceDefs.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "Screen.h"
#include "YMessage.h"

#include <ground/FindDirectory.h>

#include <cstdio>
#include <cstdlib>

TWSApp* ws_app = nullptr;

TWSApp::TWSApp() : YApplication(kZuviredozuSignature)
{
    ws_app = this;
}

TWSApp::~TWSApp()
{
    delete fMenu;
    // Cleared only while it still points here, so that another application object's entry is left
    // alone.
    if (ws_app == this)
        ws_app = nullptr;
}

int32 TWSApp::ParseWorkspace(const char* argument)
{
    char* end = nullptr;
    // Base 0 reads 010 as 8 and 0x10 as 16, and parsing stops at the first character that does not
    // fit: 3x gives 3.
    long value = strtol(argument, &end, 0);
    if (end == argument)
        return 0;
    // Clamped because long can be wider than int32: 5000000000 becomes INT32_MAX instead of
    // wrapping to some valid workspace.
    return value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : int32(value);
}

void TWSApp::ArgvReceived(int32 argc, char** argv)
{
    if (argc > 1) {
        int32 workspace = ParseWorkspace(argv[1]);
        if (workspace >= 0 && workspace < count_workspaces())
            activate_workspace(workspace);
    }
    // Set even when the number was out of range: the program still ends without a window.
    fHadArguments = true;
}

void TWSApp::BuildMenu()
{
    // Nothing opens it; it is kept for the program's commands.
    fMenu = new YPopUpMenu("Workspace", false, false);
    fMenu->AddItem(new YMenuItem("About Zuviredozu...", new YMessage(Y_ABOUT_REQUESTED)));
    auto* counts = new YMenu("Zuviredozu");
    counts->SetRadioMode(true);
    int32 current = count_workspaces();
    for (int32 i = 1; i <= 32; i++) {
        char label[8];
        snprintf(label, sizeof label, "%2d", int(i));
        auto* message = new YMessage(kSetCount);
        message->AddInt32("count", i);
        auto* item = new YMenuItem(label, message);
        item->SetMarked(i == current);
        counts->AddItem(item);
    }
    fMenu->AddItem(counts);
    fMenu->AddSeparatorItem();
    fMenu->AddItem(new YMenuItem("Quit Zuviredozu", new YMessage(kQuit), 'Q'));
    fMenu->SetTargetForItems(this);
}

void TWSApp::ReadyToRun()
{
    if (fHadArguments) {
        PostMessage(Y_QUIT_REQUESTED);
        return;
    }
    BuildMenu();
    std::string folder;
    std::string path;
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, false) == Y_OK)
        path = folder + "/" + kFrameFileName;
    fWindow = new TWSWindow(placed_frame(path.empty() ? nullptr : path.c_str(), YScreen().Frame()));
    fWindow->Show();
}

void TWSApp::AboutRequested()
{
    (new YAlert("", "Zuviredozu\n\nShows the workspaces and switches between them.", "Big Deal"))->Go(nullptr);
}

void TWSApp::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kShowCount: {
            char text[64];
            snprintf(text, sizeof text, "Current number of workspaces: %d", int(count_workspaces()));
            (new YAlert("", text, "Thanks!"))->Go(nullptr);
            break;
        }
        case kSetCount:
            break;
        case kQuit:
            // The window is locked before Quit, and the pointer is cleared so that Window() does
            // not hand out a closed window.
            if (fWindow != nullptr && fWindow->Lock()) {
                fWindow->Quit();
                fWindow = nullptr;
            }
            PostMessage(Y_QUIT_REQUESTED);
            break;
        default:
            YApplication::MessageReceived(message);
    }
}
