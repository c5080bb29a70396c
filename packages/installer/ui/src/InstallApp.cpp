/*
 * Runs the installer program: it turns a path from the command line or files sent to it into
 * install windows, and ends those windows when it quits. The launch path is held until ReadyToRun,
 * which posts it as a refs message, so both ways of opening a package meet in RefsReceived.
 */
#include "installer/InstallApp.h"

#include "Alert.h"
#include "AppDefs.h"
#include "Entry.h"
#include "Path.h"
#include "installer/InstallWindow.h"
#include "installer/InterfaceBitmaps.h"
#include "installer/PackageFile.h"
#include "installer/Settings.h"
#include "installer/Alerts.h"
#include "installer/WindowUtils.h"

namespace installer {

const char* const kInstallAppSignature = "application/x-gvar-Inst";

InstallApp::InstallApp(const char* name)
    :
    YApplication(kInstallAppSignature),
    fName(name != nullptr ? name : "Installer")
{
    if (gSettings == nullptr)
        gSettings = new SettingsFile(false);
    UseWindowAlerts();
    InitInterfaceBitmaps();
    SetQuitWithLastInstallWindow(true);
}

InstallApp::~InstallApp() = default;

void InstallApp::ArgvReceived(int32 argc, char** argv)
{
    if (!IsLaunching() || argc < 2)
        return;
    fPath = argv[1];
    fHasPath = true;
}

void InstallApp::ReadyToRun()
{
    if (!fHasPath)
        return;
    entry_ref ref;
    if (get_ref_for_path(fPath.c_str(), &ref) != Y_OK || !YEntry(&ref).Exists()) {
        ShowFormattedAlert("Could not find the package file \"%s\".", fPath.c_str());
        fFailed = true;
        PostMessage(Y_QUIT_REQUESTED);
        return;
    }
    YMessage refs(Y_REFS_RECEIVED);
    refs.AddRef("refs", &ref);
    PostMessage(&refs);
}

void InstallApp::RefsReceived(YMessage* message)
{
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++) {
        auto* package = new PackageFile(&ref);
        if (!package->IsValid()) {
            delete package;
            fFailed = true;
            // A bad file ends the program only if no install window is open, so it does not
            // disturb one already at work.
            if (CountInstallWindows() == 0)
                PostMessage(Y_QUIT_REQUESTED);
            continue;
        }
        fCurrent = new InstallWindow(fName.c_str(), package, true);
    }
}

bool InstallApp::QuitRequested()
{
    while (true) {
        // The list is locked just long enough to read its first entry, and never while waiting for
        // the window's own lock.
        LockInstallWindowList();
        InstallWindow* window = InstallWindowAt(0);
        UnlockInstallWindowList();
        if (window == nullptr) {
            // Windows that agreed on their own are still ending on their
            // threads; the program leaves once they are gone.
            WaitForInstallWindowsToEnd(30000000);
            return true;
        }
        // Fails if the window has ended in the meantime; the list is then read again.
        if (!window->Lock())
            continue;
        if (!window->QuitRequested()) {
            window->Unlock();
            // One refusal stops the quit, but windows ended in earlier rounds stay closed.
            return false;
        }
        window->Quit();
    }
}

void InstallApp::AboutRequested()
{
    std::string text = "\n" + fName + "\n\n\nPackage installer of the Glenvar package tools.\n\n"
        "This software uses the zlib data compression library.";
    auto* alert = new YAlert("", text.c_str(), "Continue", nullptr, nullptr, Y_WIDTH_AS_USUAL,
        Y_INFO_ALERT);
    alert->Go();
}

}   // namespace installer
