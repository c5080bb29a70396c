#include "manager/PellamApp.h"

#include <cstring>

#include "Alert.h"
#include "Entry.h"
#include "MimeType.h"
#include "Node.h"
#include "NodeInfo.h"
#include "YMessage.h"
#include "installer/Alerts.h"
#include "installer/InstallWindow.h"
#include "installer/InterfaceBitmaps.h"
#include "installer/PackageFile.h"
#include "installer/PackageRoster.h"
#include "installer/Settings.h"
#include "installer/WindowUtils.h"
#include "manager/DownloadManager.h"
#include "manager/PellamDefs.h"
#include "manager/PellamWindow.h"
#include "manager/UpdateWindow.h"
#include "manager/LogWindow.h"
#include "manager/RegisterWindow.h"
#include "manager/SetupWindow.h"

using namespace installer;

namespace pellam {

namespace {

std::string TypeOf(const entry_ref& ref)
{
    YNode node(&ref);
    YNodeInfo info(&node);
    char type[Y_MIME_TYPE_LENGTH] = "";
    if (info.InitCheck() != Y_OK || info.GetType(type) != Y_OK)
        return std::string();
    return type;
}

void RegisterPackageType()
{
    YMimeType type(kPackageType);
    YMessage extensions;
    bool hasPkg = false;
    if (type.GetFileExtensions(&extensions) == Y_OK) {
        const char* extension = nullptr;
        for (int32 i = 0; extensions.FindString("extensions", i, &extension) == Y_OK; i++) {
            if (strcmp(extension, "pkg") == 0)
                hasPkg = true;
        }
    }
    if (!hasPkg) {
        extensions.AddString("extensions", "pkg");
        type.SetFileExtensions(&extensions);
    }
    type.SetShortDescription("Pellam Package");
}

}   // namespace

PellamApp::PellamApp() : YApplication(kPellamSignature)
{
    UseWindowAlerts();
    LoadMainBitmaps();
    InitInterfaceBitmaps();
    SetQuitWithLastInstallWindow(false);
    fDownloads = new DownloadManager();
    fDownloads->Run();
    if (gSettings == nullptr)
        gSettings = new SettingsFile(false);
    fMainWindow = new PellamWindow();
    fMainMessenger = YMessenger(fMainWindow);
    SetupWindow::OpenIfNeeded();
    RegisterPackageType();
    fMainWindow->Show();
}

PellamApp::~PellamApp() = default;

void PellamApp::ForwardToManager(YMessage* message)
{
    if (fMainWindow != nullptr && fMainWindow->managerMessenger.IsValid())
        fMainWindow->managerMessenger.SendMessage(message);
}

void PellamApp::DispatchMessage(YMessage* message, YHandler* handler)
{
    if (message->what == kMsgRelay) {
        // Only Pellam's own threads may have a message relayed.
        if (message->IsSourceRemote())
            return;
        YMessenger target;
        if (message->FindMessenger("messenger", &target) == Y_OK && target.IsValid()) {
            YMessage copy(*message);
            target.SendMessage(&copy);
        }
        return;
    }
    YApplication::DispatchMessage(message, handler);
}

void PellamApp::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kMsgPackagesChanged:
        case kMsgPackageNew:
            ForwardToManager(message);
            return;
        case kMsgDownloads:
        case kMsgSettings:
            // The main window opens them or brings them forward.
            fMainMessenger.SendMessage(message);
            return;
        case kMsgUrl:
            if (fDownloads != nullptr)
                fDownloads->PostMessage(message);
            return;
        case kMsgReport: {
            // A new report always replaces the window on screen.
            if (fReportMessenger.IsValid())
                fReportMessenger.SendMessage(Y_QUIT_REQUESTED);
            fReportMessenger = UpdateWindow::Open(message->IsSourceRemote());
            return;
        }
        case kMsgRegister: {
            // The message carries a pointer: taken only from this team.
            void* package = nullptr;
            if (message->IsSourceRemote() || message->FindPointer("package", &package) != Y_OK
                || package == nullptr)
                return;
            YMessenger manager = fMainWindow != nullptr ? fMainWindow->managerMessenger : YMessenger();
            RegisterWindow::Open(static_cast<PackageItem*>(package), manager, true);
            return;
        }
        case kMsgShowLog: {
            YLooper* looper = nullptr;
            fLogMessenger.Target(&looper);
            if (auto* window = dynamic_cast<YWindow*>(looper); window != nullptr && window->Lock()) {
                window->Activate();
                window->Unlock();
                return;
            }
            auto* log = new LogWindow(YRect(0, 0, 300, 460));
            log->Lock();
            PlaceWindow(log, 0.6f, 0.6f);
            log->Unlock();
            fLogMessenger = YMessenger(log);
            log->Show();
            return;
        }
        default:
            YApplication::MessageReceived(message);
            return;
    }
}

void PellamApp::RefsReceived(YMessage* message)
{
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++) {
        YEntry entry(&ref);
        if (!entry.IsFile())
            continue;
        std::string type = TypeOf(ref);
        if (type == kRecordType) {
            YMessage reply;
            YMessage manage(kMsgManager);
            fMainMessenger.SendMessage(&manage, &reply);
            ForwardToManager(message);
            return;
        }
        if (type == kDownloadType) {
            YMessage download('NwDl');
            download.AddRef("refs", &ref);
            if (fDownloads != nullptr)
                fDownloads->PostMessage(&download);
            return;
        }
        if (type == kPartialType) {
            if (fDownloads != nullptr)
                fDownloads->PostMessage(message);
            return;
        }
        // A package file: the window that shows it already comes forward.
        bool shown = false;
        LockInstallWindowList();
        for (int32 w = 0; InstallWindow* window = InstallWindowAt(w); w++) {
            PackageFile* package = window->Package();
            if (package != nullptr && YEntry(package->Path().c_str()) == entry) {
                window->Activate();
                shown = true;
                break;
            }
        }
        UnlockInstallWindowList();
        if (shown)
            continue;
        auto* package = new PackageFile(&ref);
        if (!package->IsValid()) {
            delete package;
            continue;
        }
        if (type.compare(0, strlen(kTypeFamily), kTypeFamily) != 0) {
            YNode node(&ref);
            YNodeInfo info(&node);
            info.SetType(kPackageType);
        }
        new InstallWindow("Installer", package, false);
    }
}

// A relative path is taken from the folder the start was made in: a later
// start that finds Pellam running hands its command line here.
void PellamApp::ArgvReceived(int32 argc, char** argv)
{
    YMessage refs(Y_REFS_RECEIVED);
    int32 count = 0;
    for (int32 i = 1; i < argc; i++) {
        const std::string path = ArgumentPath(argv[i]);
        entry_ref ref;
        if (get_ref_for_path(path.c_str(), &ref) == Y_OK && YEntry(&ref).Exists()) {
            refs.AddRef("refs", &ref);
            count++;
        }
    }
    if (count > 0)
        PostMessage(&refs);
}

bool PellamApp::QuitRequested()
{
    while (true) {
        LockInstallWindowList();
        InstallWindow* window = InstallWindowAt(0);
        UnlockInstallWindowList();
        if (window == nullptr)
            break;
        if (!window->Lock())
            continue;
        if (!window->QuitRequested()) {
            window->Unlock();
            ShowAlert("Please finish any installations before quitting.");
            return false;
        }
        window->Quit();
    }
    WaitForInstallWindowsToEnd(30000000);
    if (fMainWindow != nullptr && fMainWindow->managerMessenger.IsValid()) {
        YLooper* looper = nullptr;
        fMainWindow->managerMessenger.Target(&looper);
        if (looper != nullptr && looper->Lock()) {
            if (!looper->QuitRequested()) {
                looper->Unlock();
                return false;
            }
            looper->Quit();
        }
    }
    if (fMainWindow != nullptr && fMainWindow->Lock()) {
        fMainWindow->Quit();
        fMainWindow = nullptr;
    }
    if (fDownloads != nullptr && fDownloads->Lock()) {
        fDownloads->Quit();
        fDownloads = nullptr;
    }
    return YApplication::QuitRequested();
}

void PellamApp::AboutRequested()
{
    auto* alert = new YAlert("", "Pellam v1.5\n\nInstaller, updater and store client of the "
        "Glenvar package tools.\n\nThis software uses the zlib data compression library.",
        "Continue", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT);
    alert->Go();
}

}   // namespace pellam
