#pragma once
// Runs one installation per 'Extr' message on its own looper: a first pass
// that finds the files to patch, the optional preview, the install pass,
// the log's header and trailer, the installed-package record, the event-log
// entry, and the rollback or clean-up. Progress goes to a status messenger
// ('Extr' totals, 'CFln' next item, 'Uprg' bytes, 'Done'); the window that
// asked gets 'Done' ("close" when the user chose to close).

#include <functional>
#include <memory>
#include <vector>

#include "YLooper.h"
#include "YMessenger.h"
#include "installer/Archive.h"
#include "installer/InstallContext.h"
#include "installer/PackageRoster.h"

namespace installer {

// Adds "installed" and "installroot" to a record from the context.
void NoteInstalledEntries(YMessage& record, const InstallContext& context);

class InstallLooper : public YLooper {
public:
    explicit InstallLooper(PackageFile* package);
    ~InstallLooper() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

    // One install as 'Extr' describes it ("groups", "bytes", "item count",
    // "destinations"); answers its status (Y_CANCELED when cancelled).
    status_t Extract(YMessage* message);

    // Counts what an install of these groups installs: items, bytes, and
    // the groups that have items in the install folder.
    static status_t CountSelection(PackageFile* package, uint32 groups, int32* items,
        int64* bytes, uint32* installFolderGroups);

    // Writes the installed-package record; with the context it also
    // lists the entries the install made ("installed", paths from the
    // volume's root, folders ending in "/") and the install folder
    // ("installroot"), from which the uninstall window builds its tree.
    std::unique_ptr<PackageItem> RecordPackage(PackageCatalog* catalog, int32 device,
        const InstallContext* context = nullptr);

    YMessenger statusMessenger;   // the status view's place
    YMessenger windowMessenger;   // receives 'Done'
    status_t lastStatus = Y_OK;
    bool closeRequested = false;

    // Stand-ins for the preview and patch information windows: false
    // cancels. The defaults go on (and keep patched originals).
    std::function<bool(PTreeItem* tree)> previewHandler;
    std::function<bool(std::vector<ArchivePatchItem>& patches, bool* deleteOriginals)>
        patchInfoHandler;

private:
    class StatusSink;

    status_t InstallFolder(const std::string& parent, InstallContext* context, uint32 groups,
        bool top, bool skip, int depth);
    void CollectPatches(const std::string& parent, InstallContext* context, uint32 groups,
        bool top, int depth);
    bool Preview(InstallContext* context, uint32 groups);
    void AddPreviewItems(PTreeItem* parentRow, PTreeItem* root, InstallContext* context,
        uint32 groups, bool top, int depth);
    void Send(YMessage* message);

    PackageFile* fPackage;
    std::unique_ptr<ArchiveWalker> fWalker;
    std::unique_ptr<StatusSink> fSink;
    uint32 fInstallFolderGroups = 0;
    int64 fBytes = 0;
    size_t fPatchCursor = 0;
    std::vector<ArchivePatchItem> fPatches;
    bool fWalkStopped = false;
};

}   // namespace installer
