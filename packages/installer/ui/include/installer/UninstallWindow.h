#pragma once
// The uninstall window: the entries a package installed as a checkable
// tree (all checked at first); "Remove" deletes the checked ones, and any
// folder left empty, on a worker thread with a progress bar, then tells the
// target to drop the package's record ('PRmv') and closes. A cancelled
// removal leaves the window open.
//
// The worker reads the tree's labels, links and check marks only, while
// the window refuses to close and Remove is ignored. It removes links
// themselves (never what they point to) and never removes one of the
// system's own folders, even when it is left empty.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "View.h"
#include "Window.h"
#include "YMessenger.h"
#include "installer/TreeView.h"
#include "installer/VThread.h"

class YStatusBar;

namespace installer {

class PackageItem;

enum : uint32 {
    kMsgUninstallRemove = 'URmv',
    kMsgUninstallCancel = 'UCan',
    kMsgUninstallProgress = 'UPrg',
    kMsgUninstallDone = 'UDon',
    kMsgRemovePackage = 'PRmv',
    kMsgSelectAll = 'SelA',
};

class TFolderItem : public CTreeItem {
public:
    TFolderItem(const char* label, YBitmap* icon);
    ~TFolderItem() override;
    // Checking or unchecking a folder applies to everything below it.
    void Select(bool selected) override;
    void DrawLabel(TreeView* view) override;
};

class TFileItem : public CTreeItem {
public:
    TFileItem(const char* label, YBitmap* icon);
    void DrawLabel(TreeView* view) override;
};

class UninstallTree : public TreeView {
public:
    explicit UninstallTree(YRect frame);
    ~UninstallTree() override;

    void MessageReceived(YMessage* message) override;
    void MouseDown(YPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
};

// Fills the tree from a record's "installed" entries (paths from the
// volume's root, folders ending in "/"): the root's label becomes the host
// path of the folder the listing starts at ("installroot" when every entry
// lies below it, else the volume's root) and each row an entry's name, all
// checked. Answers the number of rows.
int32 FillUninstallTree(TreeView* tree, const YMessage& record, const std::string& volumeRoot);

// Removes below the item in its open folder as the uninstall does: checked
// rows, then folders left empty. cancelled is asked before each folder;
// progress hears of each finished folder. The start folder is the item's
// label.
void RemoveCheckedBelow(TreeItem* start, const std::function<bool()>& cancelled,
    const std::function<void()>& folderDone);

class UninstallThread : public VThread {
public:
    UninstallThread(YHandler* view, TreeItem* start);
    ~UninstallThread() override;

protected:
    int32 Execute() override;
    void Done(int32 result) override;

private:
    YHandler* fView;
    TreeItem* fStart;
};

class UninstallView : public YView {
public:
    // Takes the package item.
    UninstallView(YRect frame, PackageItem* package, YMessenger target);
    ~UninstallView() override;

    void AttachedToWindow() override;
    void Draw(YRect update) override;
    void MessageReceived(YMessage* message) override;

    bool Busy() const { return fWorker != nullptr; }
    UninstallTree* Tree() const { return fTree; }

private:
    std::unique_ptr<UninstallThread> fWorker;
    UninstallTree* fTree = nullptr;
    YStatusBar* fStatus = nullptr;
    std::unique_ptr<PackageItem> fPackage;
    YMessenger fTarget;
};

class UninstallWindow : public YWindow {
public:
    // Shows the files of the package's record (taken over), whose removal
    // is reported to target; shown at once.
    UninstallWindow(PackageItem* package, YMessenger target);
    bool QuitRequested() override;

    static constexpr float kWidth = 400;
    static constexpr float kHeight = 360;
};

}   // namespace installer
