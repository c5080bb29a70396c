#pragma once
// InstallWindow: one package opened for installing. It reads the catalog
// and the archive's item table, shows the splash picture and the licence,
// holds the install view in which the user picks groups, volume and
// folder, checks the target volume and hands each install to its install
// looper, whose progress shows in the status window.
//
// Every open install window is in one process-wide list under one lock
// (never held while a window's own lock is taken), so the application can
// ask them all to quit, and can quit with the last one.
//
// The window owns the package file, the catalog, the install context and
// the item table; the looper uses them while an install runs, which is why
// the window refuses to quit meanwhile.

#include <memory>
#include <string>
#include <vector>

#include "Entry.h"
#include "Window.h"
#include "installer/Groups.h"

class YLooper;

namespace installer {

class InstallContext;
class InstallLooper;
class PackageCatalog;
class PackageFile;
class StatusWindow;

enum : uint32 {
    kMsgInstall = 'inst',
    kMsgInstallDone = 'Done',
};

class InstallWindow : public YWindow {
public:
    static constexpr int32 kMaxItems = 8192;

    // Takes the package file. Shows itself unless the catalog cannot be
    // read or the licence is declined (then it quits at once).
    InstallWindow(const char* title, PackageFile* package, bool standAlone);
    ~InstallWindow() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

    // Alerts and answers false when the volume cannot take the install.
    bool CheckVolume(dev_t device);

    PackageFile* Package() const { return fPackage.get(); }
    const std::vector<ItemEntry>& Items() const { return fItems; }

    // The selection, kept by the install view.
    uint32 selectedGroups = 0;
    int64 selectedBytes = 0;
    int32 selectedCount = 0;
    int32 enabledMask = 2;
    dev_t targetDevice = -1;
    bool hasCustomPath = false;
    std::string customPath;
    entry_ref pickedFolder;
    bool pickedFolderSet = false;

private:
    void BeginInstall(YMessage* message);
    void QuitUnshown();
    status_t BuildItemTable(class ArchiveWalker* walker, bool topLevel, int depth);

    std::unique_ptr<PackageFile> fPackage;
    std::unique_ptr<PackageCatalog> fCatalog;
    std::unique_ptr<InstallContext> fContext;
    std::vector<ItemEntry> fItems;
    InstallLooper* fLooper = nullptr;
    StatusWindow* fStatusWindow = nullptr;
    uint32 fInstallFolderGroups = 0;
    bool fInstalling = false;
    bool fTableFull = false;
    bool fStandAlone;
    bool fLogging = true;
};

// The process-wide list of install windows.
void LockInstallWindowList();
void UnlockInstallWindowList();
// Under the list lock: the number of open install windows and one of them.
int32 CountInstallWindows();
InstallWindow* InstallWindowAt(int32 index);
// Waits until every install window made so far has been destroyed (their
// threads end them after they agreed to quit); false after the time-out.
bool WaitForInstallWindowsToEnd(bigtime_t timeout);
// Whether closing the last install window quits the application.
void SetQuitWithLastInstallWindow(bool quit);

// Waits until the looper's thread has ended; the caller holds its lock,
// which is released first so that the looper can run and quit.
void WaitForLooper(YLooper* looper);

}   // namespace installer
