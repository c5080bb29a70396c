#include "installer/InstallWindow.h"

#include <algorithm>
#include <memory>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Bitmap.h"
#include "BitmapStream.h"
#include "Control.h"
#include "Path.h"
#include "Volume.h"
#include "YApplication.h"
#include "YMessenger.h"
#include "ground/Kernel.h"
#include "ground/SystemRoot.h"
#include "installer/Alerts.h"
#include "installer/Archive.h"
#include "installer/Catalog.h"
#include "installer/FindChoiceWindow.h"
#include "installer/Install.h"
#include "installer/InstallContext.h"
#include "installer/InstallLooper.h"
#include "installer/InstallView.h"
#include "installer/LicenseWindow.h"
#include "installer/PreviewWindow.h"
#include "installer/PackageFile.h"
#include "installer/ReplaceDialog.h"
#include "installer/Settings.h"
#include "installer/SplashWindow.h"
#include "installer/StatusWindow.h"
#include "installer/WindowUtils.h"

namespace installer {

namespace {

// The list and its lock, made on first use (a function-local static is
// made once, whichever thread asks first).
struct WindowList {
    std::recursive_mutex lock;
    std::vector<InstallWindow*> windows;
    bool quitWithLast = false;
    // Windows made and not yet destroyed, listed or not.
    int32 alive = 0;
    std::condition_variable_any ended;
};

WindowList& List()
{
    // Never destroyed: a window's thread may still leave the list while
    // the program's statics go at its exit.
    static WindowList* list = new WindowList;
    return *list;
}

// The catalog's icon as a bitmap, or null.
YBitmap* SplashPicture(const PackageCatalog& catalog)
{
    if (!catalog.hasIcon || catalog.icon.empty())
        return nullptr;
    YBitmapStream stream;
    if (stream.WriteAt(0, catalog.icon.data(), catalog.icon.size()) != (ssize_t)catalog.icon.size())
        return nullptr;
    YBitmap* bitmap = nullptr;
    return stream.DetachBitmap(&bitmap) == Y_OK ? bitmap : nullptr;
}

}   // namespace

void LockInstallWindowList()
{
    List().lock.lock();
}

void UnlockInstallWindowList()
{
    List().lock.unlock();
}

int32 CountInstallWindows()
{
    std::lock_guard<std::recursive_mutex> guard(List().lock);
    return (int32)List().windows.size();
}

InstallWindow* InstallWindowAt(int32 index)
{
    std::lock_guard<std::recursive_mutex> guard(List().lock);
    if (index < 0 || index >= (int32)List().windows.size())
        return nullptr;
    return List().windows[(size_t)index];
}

bool WaitForInstallWindowsToEnd(bigtime_t timeout)
{
    std::unique_lock<std::recursive_mutex> guard(List().lock);
    return List().ended.wait_for(guard, std::chrono::microseconds(timeout),
        [] { return List().alive == 0; });
}

void SetQuitWithLastInstallWindow(bool quit)
{
    std::lock_guard<std::recursive_mutex> guard(List().lock);
    List().quitWithLast = quit;
}

void WaitForLooper(YLooper* looper)
{
    if (looper == nullptr)
        return;
    thread_id thread = looper->Thread();
    if (looper->LockingThread() == find_thread(nullptr)) {
        for (int32 locks = looper->CountLocks(); locks > 0; locks--)
            looper->Unlock();
    }
    if (thread >= 0) {
        status_t ignored;
        wait_for_thread(thread, &ignored);
    }
}

InstallWindow::InstallWindow(const char* title, PackageFile* package, bool standAlone)
    :
    YWindow(YRect(0, 0, 480, 310), title, Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE),
    fPackage(package),
    fStandAlone(standAlone)
{
    {
        std::lock_guard<std::recursive_mutex> guard(List().lock);
        List().windows.push_back(this);
        List().alive++;
    }
    Lock();
    enabledMask = 2;

    fCatalog = std::make_unique<PackageCatalog>();
    if (fPackage == nullptr || fPackage->ReadCatalog(fCatalog.get()) != Y_OK) {
        ShowAlert("Fatal error reading general package attributes.");
        QuitUnshown();
        return;
    }

    std::unique_ptr<YBitmap> picture(SplashPicture(*fCatalog));
    SplashWindow* splash = picture != nullptr ? new SplashWindow(picture.get()) : nullptr;

    if (!fCatalog->name.empty())
        SetTitle(fCatalog->name.c_str());
    fContext = std::make_unique<InstallContext>(fCatalog.get());
    fContext->replaceHandler = [](const std::string& message, int16 initial, bool* sameForAll) {
        int32 choice = initial;
        bool dontAsk = false;
        (new ReplaceDialog(&choice, &dontAsk, message.c_str()))->Go();
        if (dontAsk && choice != Y_CANCELED)
            *sameForAll = true;
        return choice;
    };
    fContext->choiceHandler = [](REntryList& found, const FindItem& item, entry_ref* choice) {
        bool accepted = false;
        (new FindChoiceWind(&found, &accepted, choice, &item))->Go();
        return accepted;
    };

    status_t status = fPackage->Open();
    ArchiveWalker walker;
    if (status == Y_OK)
        status = walker.SetPackage(fPackage.get());
    if (status == Y_OK)
        status = walker.Rewind();
    if (status != Y_OK) {
        fPackage->Close();
        ShowAlert("Error, catalog read expected to find toplevel folder. The package cannot be "
            "installed.");
        if (splash != nullptr && splash->Lock())
            WaitForLooper(splash);
        QuitUnshown();
        return;
    }
    BuildItemTable(&walker, true, 1);
    fPackage->Close();

    PlaceWindow(this, 0.4f, 0.4f);
    auto* view = new InstallView(Bounds(), "installview", Y_FOLLOW_ALL, Y_WILL_DRAW,
        &fCatalog->groups, fCatalog->hasInstallMessage ? fCatalog->installMessage.c_str() : "",
        fCatalog.get());
    view->SetViewColor(230, 230, 230);
    AddChild(view);

    if (splash != nullptr && splash->Lock())
        WaitForLooper(splash);

    if (!fCatalog->licence.empty()) {
        bool declined = false;
        auto* licence = new LicenseWindow(fCatalog->licence.data(), &declined,
            (int32)fCatalog->licence.size(),
            fCatalog->hasLicenceStyle ? &fCatalog->licenceStyle : nullptr);
        if (licence->Lock())
            WaitForLooper(licence);
        if (declined) {
            QuitUnshown();
            return;
        }
    }
    Show();
    Unlock();
}

void InstallWindow::QuitUnshown()
{
    // The window's own thread ends it, so whoever made it never holds a
    // pointer to a window deleted inside its constructor.
    Run();
    PostMessage(Y_QUIT_REQUESTED);
    Unlock();
}

InstallWindow::~InstallWindow()
{
    if (fLooper != nullptr && fLooper->Lock())
        fLooper->Quit();
    if (fStatusWindow != nullptr && fStatusWindow->Lock())
        fStatusWindow->Quit();
    std::lock_guard<std::recursive_mutex> guard(List().lock);
    auto& windows = List().windows;
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    List().alive--;
    List().ended.notify_all();
}

status_t InstallWindow::BuildItemTable(ArchiveWalker* walker, bool topLevel, int depth)
{
    ArchiveFolderItem* folder = walker->ReadFolder();
    if (folder == nullptr || depth > PackData::kMaxDepth)
        return Y_ERROR;
    if (!topLevel && folder->destination == -1)
        fInstallFolderGroups |= (uint32)folder->groups;
    status_t result = Y_OK;
    while (true) {
        int32 kind = walker->NextItemKind();
        if (kind == kItemEnd)
            break;
        if (kind == kItemFolder) {
            status_t status = BuildItemTable(walker, false, depth + 1);
            if (status < 0 && status != Y_ERROR)
                return status;
            if (status < 0)
                return result < 0 ? result : status;
            continue;
        }
        const ArchiveItem* item = kind == kItemFile ? (const ArchiveItem*)walker->ReadFile()
            : kind == kItemPatch ? (const ArchiveItem*)walker->ReadPatch()
            : kind == kItemScript ? (const ArchiveItem*)walker->ReadScript() : nullptr;
        if (item == nullptr)
            return Y_ERROR;
        if ((int32)fItems.size() < kMaxItems) {
            ItemEntry entry;
            entry.size = item->size;
            entry.groups = item->groups;
            entry.platform = item->platform;
            fItems.push_back(entry);
            if (item->destination == -1)
                fInstallFolderGroups |= (uint32)item->groups;
        } else {
            // Once per package, not once per entry: a package of 10,000
            // files would otherwise stop the user 1,808 times.
            if (!fTableFull)
                ShowAlert("Error, the package contains more entries than expected.");
            fTableFull = true;
            result = -1;
        }
    }
    return result;
}

bool InstallWindow::QuitRequested()
{
    if (fInstalling)
        return false;
    std::lock_guard<std::recursive_mutex> guard(List().lock);
    auto& windows = List().windows;
    if (windows.size() <= 1 && List().quitWithLast && yeb_app != nullptr)
        yeb_app->PostMessage(Y_QUIT_REQUESTED);
    // A window that agreed leaves the list at once, so that the
    // application, asking the listed windows to quit, never asks this one
    // a second time while it is ending.
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    return true;
}

void InstallWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kMsgInstall: {
            if (fInstalling)
                return;
            if (YView* button = FindView("installbutton"))
                static_cast<YControl*>(button)->SetEnabled(false);
            const char* logPath = gSettings != nullptr ? gSettings->settings.GetString("install/logpath", "") : "";
            message->RemoveName("logpath");
            message->AddString("logpath", logPath);
            fInstalling = true;
            BeginInstall(message);
            return;
        }
        case kMsgInstallDone: {
            fInstalling = false;
            if (YView* button = FindView("installbutton"))
                static_cast<YControl*>(button)->SetEnabled(true);
            bool close = false;
            if (message->FindBool("close", &close) == Y_OK && close)
                PostMessage(Y_QUIT_REQUESTED);
            return;
        }
        default:
            YWindow::MessageReceived(message);
            return;
    }
}

bool InstallWindow::CheckVolume(dev_t device)
{
    YVolume volume(device);
    char name[Y_FILE_NAME_LENGTH] = "";
    if (volume.InitCheck() != Y_OK) {
        ShowAlert("Please choose a volume to install on.");
        return false;
    }
    volume.GetName(name);
    if (volume.IsReadOnly()) {
        ShowFormattedAlert("Cannot install on the volume \"%s\" because it is locked or read-only.",
            name);
        return false;
    }
    if (selectedBytes > volume.FreeBytes()) {
        ShowFormattedAlert("Cannot install on the volume \"%s\" because there is not enough free "
            "space.", name);
        return false;
    }
    if (!volume.KnowsMime() || !volume.KnowsAttr() || !volume.KnowsQuery()) {
        ShowFormattedAlert("Cannot install on the volume \"%s\" because it does not support the "
            "reuqired filesystem features\nTry installing to a Verdan volume.", name);
        return false;
    }
    return true;
}

void InstallWindow::BeginInstall(YMessage* message)
{
    if (!CheckVolume(targetDevice)) {
        PostMessage(kMsgInstallDone);
        return;
    }
    if (fLooper == nullptr) {
        YRect frame(0, 0, 260, 90);
        fStatusWindow = new StatusWindow(frame, "Install");
        fStatusWindow->SetPackage(fPackage.get());
        fLooper = new InstallLooper(fPackage.get());
        fLooper->statusMessenger = fStatusWindow->ViewMessenger();
        fLooper->windowMessenger = YMessenger(this);
        fLooper->previewHandler = [](PTreeItem* root) {
            bool cancelled = true;
            auto* tree = new FileTree(YRect(0, 0, 100, 100));
            FillFileTree(tree, *root);
            (new PreviewWind(tree, &cancelled))->Go();
            return !cancelled;
        };
        fLooper->patchInfoHandler = [](std::vector<ArchivePatchItem>& patches,
                                        bool* deleteOriginals) {
            bool accepted = false;
            (new PatchInfoWind(patches, &accepted, deleteOriginals))->Go();
            return accepted;
        };
        fLooper->Run();
    }
    std::string folder;
    if (pickedFolderSet) {
        YPath path;
        YEntry entry(&pickedFolder);
        if (entry.GetPath(&path) == Y_OK && path.Path() != nullptr)
            folder = path.Path();
    }
    bool prepared = fContext->Prepare(pickedFolderSet ? folder.c_str() : nullptr,
        pickedFolderSet ? nullptr : (hasCustomPath ? customPath.c_str() : nullptr),
        (int32)targetDevice, fStandAlone);
    if (!prepared) {
        ShowAlert("Sorry installation cannot begin.");
        PostMessage(kMsgInstallDone);
        return;
    }
    fLogging = true;
    if (gSettings != nullptr)
        gSettings->settings.FindBool("install/log", &fLogging);
    fContext->logging = fLogging;
    if (fLogging) {
        const char* logPath = message->GetString("logpath", "");
        // A system path ("/boot/home/...") names a folder in the root; one
        // whose links lead out of it is none (no log is written).
        std::string resolved;
        fContext->logFolder
            = map_path_in_root(logPath, LeafLink::Followed, &resolved) == Y_OK ? resolved : "";
    }
    YMessage extract('Extr');
    extract.AddPointer("archive item", nullptr);
    extract.AddInt32("groups", (int32)selectedGroups);
    extract.AddInt64("bytes", selectedBytes);
    extract.AddInt32("item count", selectedCount);
    extract.AddPointer("destinations", fContext.get());
    fLooper->PostMessage(&extract);
}

}   // namespace installer
