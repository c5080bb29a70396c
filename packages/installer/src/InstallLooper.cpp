/*
 * Installs a package on its own looper thread when an 'Extr' message arrives. Extract walks the
 * same archive several times through one ArchiveWalker member: CollectPatches finds the files to
 * patch, an optional Preview builds a tree of rows, and InstallFolder writes the items. The passes
 * share fInstallFolderGroups and fPatches, so they must run in that order and test items in the
 * same way. Progress goes to the status messenger through a sink set on the package, and the
 * outcome goes to the window messenger. A successful install is then written to the package roster
 * and the log.
 */
#include "installer/InstallLooper.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "AppDefs.h"
#include "YApplication.h"
#include "installer/Alerts.h"
#include "installer/Install.h"
#include "installer/LogFile.h"
#include "installer/Settings.h"

namespace installer {

namespace {

// ctime_r ends its text with a newline, so the fallback is a bare newline and callers can rely on
// the line being closed either way. ctime_r needs at least 26 bytes of buffer.
std::string Now()
{
    time_t now = time(nullptr);
    char buffer[64];
    return ctime_r(&now, buffer) != nullptr ? std::string(buffer) : std::string("\n");
}

}   // namespace

// Sends the reader's and the items' progress to the status messenger in
// steps of a fiftieth of the total, and each next item's name.
class InstallLooper::StatusSink : public ProgressSink {
public:
    explicit StatusSink(InstallLooper* looper) : fLooper(looper) {}

    // Must be called before the bytes of an install are counted. A total under 50 makes bytes / 50
    // zero, which is raised to 1, and bytes left pending by the earlier passes are dropped so they
    // don't count towards this install.
    void Start(int64 step)
    {
        fStep = step < 1 ? 1 : step;
        fPending = 0;
    }

    status_t Progress(int64 bytes) override
    {
        // The whole pending amount is sent once it reaches the step, with nothing carried over.
        // With a step of 100, three calls of 40 bytes give 40, 80 and 120, and the third sends
        // 120.
        fPending += bytes;
        if (fPending >= fStep)
            Flush();
        return Y_OK;
    }

    void FileName(const char* name) override { FileName(name, nullptr); }

    // The mode field is added only when a mode is given, so a receiver has to cope with its
    // absence.
    void FileName(const char* name, const char* mode) override
    {
        YMessage message('CFln');
        message.AddString("filename", name);
        if (mode != nullptr)
            message.AddString("mode", mode);
        fLooper->Send(&message);
    }

    // Sends what is pending, even if it is less than a step. Extract calls it after the last item,
    // since the remainder would otherwise never be reported and the reported bytes would fall
    // short.
    void Flush()
    {
        if (fPending <= 0)
            return;
        YMessage message('Uprg');
        message.AddInt64("bytes", fPending);
        fPending = 0;
        fLooper->Send(&message);
    }

private:
    // Not owned: the looper owns this sink and so outlives it.
    InstallLooper* fLooper;
    int64 fStep = 1;
    int64 fPending = 0;
};

InstallLooper::InstallLooper(PackageFile* package)
    :
    YLooper("install looper", 10, 100),
    fPackage(package),
    fSink(std::make_unique<StatusSink>(this))
{
}

// The package outlives this looper and may have been given another sink since. Only our own sink
// is taken off, because it is destroyed with the looper and the package would be left with a
// dangling pointer.
InstallLooper::~InstallLooper()
{
    if (fPackage != nullptr && fPackage->Sink() == fSink.get())
        fPackage->SetProgressSink(nullptr);
}

// Quitting goes ahead even when the status window can't be told; the alert is the only
// consequence.
bool InstallLooper::QuitRequested()
{
    // The status window lives as long as its looper.
    if (statusMessenger.IsValid() && statusMessenger.SendMessage(Y_QUIT_REQUESTED) != Y_OK)
        ShowAlert("Error closing status window!");
    return true;
}

void InstallLooper::MessageReceived(YMessage* message)
{
    if (message->what == 'Extr') {
        Extract(message);
        return;
    }
    YLooper::MessageReceived(message);
}

// Without a valid status messenger the message is dropped, so an install can run with no status
// window.
void InstallLooper::Send(YMessage* message)
{
    if (statusMessenger.IsValid())
        statusMessenger.SendMessage(message);
}

// Adds up the selected items without installing them, and gathers the groups of everything bound
// for destination -1 outside the second list. Those groups are collected whether or not the item
// itself is selected. The package is opened and closed here, so the caller must not have it open.
// After an error the totals may be zero or partial.
status_t InstallLooper::CountSelection(PackageFile* package, uint32 groups, int32* items,
    int64* bytes, uint32* installFolderGroups)
{
    *items = 0;
    *bytes = 0;
    *installFolderGroups = 0;
    if (package->Open() != Y_OK)
        return Y_ERROR;
    ArchiveWalker walker;
    status_t status = walker.SetPackage(package);
    if (status == Y_OK)
        status = walker.Rewind();
    ArchiveFolderItem* root = status == Y_OK ? walker.ReadFolder() : nullptr;
    if (root == nullptr) {
        package->Close();
        return Y_ERROR;
    }
    if (root->destination == -1 && !root->secondList)
        *installFolderGroups |= (uint32)root->groups;
    // The walk is a loop with a counter in place of recursion. The root has been read already, so
    // it counts as 1; a root with one subfolder goes 1, 2, 1, 0, and the root's own end stops the
    // loop.
    int depth = 1;
    while (depth > 0) {
        int32 kind = walker.NextItemKind();
        const ArchiveItem* item = nullptr;
        switch (kind) {
            case kItemEnd:
                depth--;
                continue;
            case kItemFolder: {
                ArchiveFolderItem* folder = walker.ReadFolder();
                // A failed read is tested first, so depth grows only for a folder that was really
                // read. Nesting beyond kMaxDepth is treated as an error, which bounds the walk on
                // a malformed archive.
                if (folder == nullptr || ++depth > PackData::kMaxDepth) {
                    package->Close();
                    return Y_ERROR;
                }
                if (folder->destination == -1 && !folder->secondList)
                    *installFolderGroups |= (uint32)folder->groups;
                continue;
            }
            case kItemFile:
                item = walker.ReadFile();
                break;
            case kItemPatch:
                item = walker.ReadPatch();
                break;
            case kItemScript:
                item = walker.ReadScript();
                break;
        }
        // Reached with null both when a read fails and when the kind matches no case above, so an
        // unknown kind ends the count as an error.
        if (item == nullptr) {
            package->Close();
            return Y_ERROR;
        }
        if (item->destination == -1 && !item->secondList)
            *installFolderGroups |= (uint32)item->groups;
        // Files, patches and scripts count here; folders never get this far and add nothing to
        // either total.
        if (MeetsGroups(item->groups, groups) && IsItemEnabled(item->platform)) {
            (*items)++;
            *bytes += item->size;
        }
    }
    status = walker.EndedCleanly() ? Y_OK : Y_ERROR;
    package->Close();
    return status;
}

// Runs a whole install for one message. The message supplies the group mask, the totals and a
// pointer to the InstallContext, which is used until the end and not deleted here, so it must stay
// alive throughout. The result is returned and also kept in lastStatus.
status_t InstallLooper::Extract(YMessage* message)
{
    // A cancel request left over from an earlier run would otherwise stop this one after its first
    // entry.
    fPackage->cancel = false;
    fWalker = std::make_unique<ArchiveWalker>();
    int32 groupMask = 0;
    message->FindInt32("groups", &groupMask);
    uint32 groups = (uint32)groupMask;
    int64 bytes = 0;
    // The total may come as a 64-bit or a 32-bit field; with neither, it stays 0.
    if (message->FindInt64("bytes", &bytes) != Y_OK) {
        int32 small = 0;
        message->FindInt32("bytes", &small);
        bytes = small;
    }
    int32 itemCount = 0;
    message->FindInt32("item count", &itemCount);
    void* pointer = nullptr;
    message->FindPointer("destinations", &pointer);
    InstallContext* context = static_cast<InstallContext*>(pointer);
    closeRequested = false;
    if (context == nullptr) {
        lastStatus = Y_BAD_VALUE;
        return lastStatus;
    }
    PackageCatalog* catalog = context->catalog;
    int32 ignoredItems = 0;
    int64 ignoredBytes = 0;
    // InstallFolder, CollectPatches and AddPreviewItems all test the top folder against this mask,
    // so it has to be settled before the first of them runs. It stays 0 when the catalog asks for
    // no top folder.
    fInstallFolderGroups = 0;
    if (catalog->createTopFolder)
        CountSelection(fPackage, groups, &ignoredItems, &ignoredBytes, &fInstallFolderGroups);
    fPatches.clear();
    fWalkStopped = false;
    fPackage->SetProgressSink(fSink.get());

    // First pass: the files to patch.
    bool cancelled = false;
    if (fPackage->Open() == Y_OK) {
        if (fWalker->SetPackage(fPackage) == Y_OK && fWalker->Rewind() == Y_OK)
            CollectPatches(std::string(), context, groups, true, 1);
        fPackage->Close();
    }
    if (context->stop) {
        cancelled = true;
    } else if (!fPatches.empty()) {
        bool any = false;
        for (ArchivePatchItem& patch : fPatches) {
            struct stat st;
            if (patch.target.empty() || stat(patch.target.c_str(), &st) != 0) {
                // The entry stays in the list with an empty target, because InstallFolder matches
                // patches to entries by position. Only the totals shrink: 10 items of 5000 bytes
                // with one missing patch of 800 become 9 items of 4200.
                patch.target.clear();
                itemCount--;
                bytes -= patch.size;
            } else {
                any = true;
            }
        }
        // One file found is enough to go on. The handler may refuse the install or change whether
        // the originals are deleted; without a handler the context's setting stands.
        if (any) {
            bool deleteOriginals = context->deletePatchedOriginals;
            bool accepted = patchInfoHandler ? patchInfoHandler(fPatches, &deleteOriginals) : true;
            context->deletePatchedOriginals = deleteOriginals;
            if (!accepted)
                cancelled = true;
        } else {
            ShowAlert("Cannot install because files to be patched were not found.");
            cancelled = true;
        }
    }
    // Stays false when there are no settings or the field is missing, so the preview has to be
    // switched on.
    bool preview = false;
    if (gSettings != nullptr)
        gSettings->settings.FindBool("install/preview", &preview);
    if (!cancelled && preview && !Preview(context, groups))
        cancelled = true;
    // Nothing has been installed yet and the status window has not been sent 'Extr', so only the
    // window messenger is told, with no "close" field.
    if (cancelled) {
        lastStatus = Y_CANCELED;
        YMessage done('Done');
        if (windowMessenger.IsValid())
            windowMessenger.SendMessage(&done);
        context->Finish(false);
        fPatches.clear();
        fWalker.reset();
        lastStatus = Y_CANCELED;
        return lastStatus;
    }

    // Sent before any progress, with the totals already reduced by the patches that were not
    // found, so the status window measures against what will really be installed.
    YMessage start('Extr');
    start.AddInt32("item count", itemCount);
    start.AddInt64("bytes", bytes);
    Send(&start);
    fSink->Start(bytes / 50);
    // RecordPackage compares this with the recorded install size.
    fBytes = bytes;
    // Set back to the first entry, since InstallFolder uses up fPatches in archive order.
    fPatchCursor = 0;

    if (context->logging)
        context->Log("Installation: " + catalog->name + "\nStarted: " + Now() + "\n\n");

    status_t status = Y_ERROR;
    if (fPackage->Open() == Y_OK) {
        if (fWalker->SetPackage(fPackage) == Y_OK && fWalker->Rewind() == Y_OK) {
            status = InstallFolder(std::string(), context, groups, true, false, 1);
            // A walk can return without an error and still not have reached the archive's proper
            // end; that counts as a failure too.
            if (status >= 0 && !fWalker->EndedCleanly())
                status = Y_ERROR;
            if (status != Y_CANCELED && fWalker->Failed())
                ShowAlert("The package's archive is damaged; nothing was installed.");
        } else {
            ShowAlert("The package's archive cannot be read.");
        }
        fPackage->Close();
    } else {
        ShowAlert("Could not find specified package file.");
    }
    fSink->Flush();
    // Positive values from the items mean "carry on" to the loops; callers see plain Y_OK.
    if (status > 0)
        status = Y_OK;

    std::unique_ptr<PackageItem> record;
    // A record that can't be written does not fail the install: the status stays as it is and only
    // the log entry is left out.
    if (status >= 0) {
        record = RecordPackage(catalog, context->device, context);
        if (record) {
            YMessage entry(kLogInstalled);
            entry.AddString("pkgname", record->String("package"));
            entry.AddString("strings", "Version: " + record->String("version"));
            entry.AddString("strings", "Installation successful");
            installer::LogFile log;
            log.AddEntry(&entry);
        }
    }
    if (context->logging)
        context->Log("\n\n" + std::string(status == Y_CANCELED ? "Cancelled: " : "Completed: ")
            + Now() + "\n");
    // Whatever ended the install, what it moved aside goes back.
    context->Finish(status < 0);

    if (status >= 0) {
        YMessage done('Done');
        Send(&done);
        closeRequested = RunAlert("Installation is finished. Would you like to continue "
            "performing installations or close the installer?", nullptr, "Continue", "Close") == 1;
    } else if (status == Y_CANCELED && !catalog->name.empty()) {
        // Of the unsuccessful endings, only a cancelled install of a named package gets a log
        // entry; other errors are not logged here.
        YMessage entry(kLogInstalled);
        entry.AddString("pkgname", catalog->name);
        entry.AddString("strings", "Installation aborted!");
        installer::LogFile log;
        log.AddEntry(&entry);
    }
    fWalker.reset();
    fPatches.clear();
    YMessage done('Done');
    Send(&done);
    // Set before the window messenger is told, so whoever reacts to 'Done' finds the result in
    // place.
    lastStatus = status;
    YMessage windowDone('Done');
    windowDone.AddBool("close", closeRequested);
    if (windowMessenger.IsValid())
        windowMessenger.SendMessage(&windowDone);
    lastStatus = status;
    return status;
}

// Installs the folder the walker stands at, then its entries, calling itself for subfolders.
// Entries that are not selected are still read, because the walker only moves on by reading. The
// first negative status stops the loop and is passed up through all levels, leaving the rest of
// the archive unread.
status_t InstallLooper::InstallFolder(const std::string& parent, InstallContext* context,
    uint32 groups, bool top, bool skip, int depth)
{
    if (depth > PackData::kMaxDepth)
        return Y_ERROR;
    ArchiveFolderItem* read = fWalker->ReadFolder();
    if (read == nullptr)
        return Y_ERROR;
    // Copied because the modification time is needed after the loop, by which time the same walker
    // has read everything inside the folder.
    ArchiveFolderItem item = *read;
    item.topLevel = top;
    std::string output;
    // A folder that is not selected leaves output empty and passes on its parent's skip value
    // unchanged. A selected folder that yields no path turns skipping on for everything below it.
    bool childSkip = skip;
    bool madeHere = false;
    if (MeetsGroups(item.groups, groups) && IsItemEnabled(item.platform)
        && (!top || MeetsGroups((int32)fInstallFolderGroups, groups))) {
        // Comparing the length of the created list before and after shows whether this call made
        // something: 3 growing to 4 means it did. A folder that already existed keeps its own
        // time.
        size_t before = context->created.size();
        status_t status = InstallFolderItem(item, fPackage, parent, context, groups, skip,
            &output);
        if (status < 0)
            return status;
        if (output.empty())
            childSkip = true;
        madeHere = context->created.size() > before;
    }

    status_t status = Y_OK;
    while (status >= 0) {
        int32 kind = fWalker->NextItemKind();
        if (kind == kItemEnd)
            break;
        if (kind == kItemFolder) {
            status = InstallFolder(output, context, groups, false, childSkip, depth + 1);
        } else if (kind == kItemFile) {
            ArchiveFileItem* file = fWalker->ReadFile();
            if (file == nullptr)
                return Y_ERROR;
            if (MeetsGroups(file->groups, groups) && IsItemEnabled(file->platform))
                status = InstallFileItem(*file, fPackage, output, context, groups, childSkip);
        } else if (kind == kItemPatch) {
            ArchivePatchItem* patch = fWalker->ReadPatch();
            if (patch == nullptr)
                return Y_ERROR;
            if (MeetsGroups(patch->groups, groups) && IsItemEnabled(patch->platform)
                && fPatchCursor < fPatches.size()) {
                // The cursor moves for each patch that passes the groups and platform test, found
                // or not. CollectPatches adds an entry under the same test and in the same order;
                // changing one without the other would pair patches with the wrong files. The
                // bounds check covers a first pass that stopped early.
                ArchivePatchItem& entry = fPatches[fPatchCursor++];
                // A patch whose file was not found was taken out of the totals.
                if (!entry.target.empty())
                    status = InstallPatchItem(entry, fPackage, output, context, groups, childSkip);
            }
        } else if (kind == kItemScript) {
            ArchiveScriptItem* script = fWalker->ReadScript();
            if (script == nullptr)
                return Y_ERROR;
            if (MeetsGroups(script->groups, groups) && IsItemEnabled(script->platform))
                status = InstallScriptItem(*script, fPackage, output, context, groups, childSkip);
        }
        // Checked after each entry, and only when the entry went well, so a real error is not
        // reported as a cancel.
        if (fPackage->cancel && status >= 0)
            status = Y_CANCELED;
    }
    if (status < 0)
        return status;
    // The loop also ends on kItemEnd from a walker that has failed; that must not pass for a
    // complete folder.
    if (fWalker->Failed())
        return Y_ERROR;
    if (madeHere && !output.empty()) {
        // The folder's own time, now that nothing more is written into it.
        struct timespec times[2];
        times[0].tv_sec = 0;
        // Leaves the access time alone; tv_sec is ignored with this value. The call's result is
        // not checked, so a time that can't be set does not fail the install.
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = item.modificationTime;
        times[1].tv_nsec = 0;
        utimensat(AT_FDCWD, output.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    return Y_OK;
}

// Walks the archive without writing and lists each selected patch with the file it applies to. It
// returns no status; fWalkStopped is raised instead, and every level of the recursion checks it
// and unwinds.
void InstallLooper::CollectPatches(const std::string& parent, InstallContext* context,
    uint32 groups, bool top, int depth)
{
    if (depth > PackData::kMaxDepth || fWalkStopped)
        return;
    ArchiveFolderItem* read = fWalker->ReadFolder();
    if (read == nullptr) {
        fWalkStopped = true;
        return;
    }
    ArchiveFolderItem item = *read;
    std::string childParent;
    if (MeetsGroups(item.groups, groups) && IsItemEnabled(item.platform)
        && (!top || MeetsGroups((int32)fInstallFolderGroups, groups))) {
        std::string folder = context->GetDestination(item.destination, parent, item.secondList,
            false);
        if (context->stop) {
            fWalkStopped = true;
            return;
        }
        if (!folder.empty()) {
            // Without a top folder the contents go straight into the destination, so that is the
            // parent for the children.
            if (top && !context->createTopFolder) {
                childParent = folder;
            } else if (item.HasSafeName()) {
                // Only a directory that already exists can hold files to patch. For "/a" and "b"
                // the path "/a/b" is tried; if it isn't a directory, childParent stays empty and
                // the walk goes on below it.
                struct stat st;
                std::string path = folder + "/" + item.name;
                if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                    childParent = path;
            }
        }
    }
    while (!fWalkStopped) {
        int32 kind = fWalker->NextItemKind();
        if (kind == kItemEnd)
            return;
        if (kind == kItemFolder) {
            CollectPatches(childParent, context, groups, false, depth + 1);
        } else if (kind == kItemPatch) {
            ArchivePatchItem* patch = fWalker->ReadPatch();
            if (patch == nullptr) {
                fWalkStopped = true;
                return;
            }
            if (MeetsGroups(patch->groups, groups) && IsItemEnabled(patch->platform)) {
                ArchivePatchItem copy = *patch;
                // Cleared before the lookup, which is handed the copy, so only a target set by
                // this lookup can count as found. The returned destination is not needed.
                copy.mime.clear();
                copy.target.clear();
                context->GetDestination(copy.destination, childParent, copy.secondList, false,
                    &copy);
                // Added even with an empty target, which Extract then takes out of the totals.
                fPatches.push_back(copy);
                if (context->stop) {
                    fWalkStopped = true;
                    return;
                }
            }
        } else if (kind == kItemFile) {
            // Read only to bring the walker to the next entry.
            if (fWalker->ReadFile() == nullptr)
                fWalkStopped = true;
        } else if (kind == kItemScript) {
            if (fWalker->ReadScript() == nullptr)
                fWalkStopped = true;
        }
    }
}

// Builds the tree in a pass of its own and lets the handler decide; false cancels the install.
// With no handler the answer is yes. If the package can't be opened, the handler gets a root
// without rows.
bool InstallLooper::Preview(InstallContext* context, uint32 groups)
{
    // Lives on the stack, so the handler must be finished with it when it returns.
    PTreeItem root("", PTreeItem::kPath, nullptr);
    if (fPackage->Open() == Y_OK) {
        // This replaces the walker used for the patches; Extract sets the package and rewinds
        // again before installing.
        fWalker = std::make_unique<ArchiveWalker>();
        if (fWalker->SetPackage(fPackage) == Y_OK && fWalker->Rewind() == Y_OK)
            AddPreviewItems(nullptr, &root, context, groups, true, 1);
        fPackage->Close();
    }
    return previewHandler ? previewHandler(&root) : true;
}

// Follows the same folder tests as InstallFolder so that the rows match the selection. Patches and
// scripts are read past and get no row.
void InstallLooper::AddPreviewItems(PTreeItem* parentRow, PTreeItem* root,
    InstallContext* context, uint32 groups, bool top, int depth)
{
    if (depth > PackData::kMaxDepth)
        return;
    ArchiveFolderItem* read = fWalker->ReadFolder();
    if (read == nullptr)
        return;
    ArchiveFolderItem item = *read;
    // Stays null for a folder that is not selected or has no destination row. Its entries are
    // still walked, with null as their parent row.
    PTreeItem* row = nullptr;
    if (MeetsGroups(item.groups, groups) && IsItemEnabled(item.platform)
        && (!top || MeetsGroups((int32)fInstallFolderGroups, groups))) {
        PTreeItem* destination = context->PreviewRow(item.destination, parentRow, root,
            item.secondList);
        if (destination != nullptr) {
            if (top && !context->createTopFolder) {
                row = destination;
            } else {
                row = destination->AddChild(item.name, PTreeItem::kFolder);
            }
            if (top)
                row->expanded = true;
        }
    }
    for (;;) {
        int32 kind = fWalker->NextItemKind();
        if (kind == kItemEnd)
            return;
        if (kind == kItemFolder) {
            AddPreviewItems(row, root, context, groups, false, depth + 1);
        } else if (kind == kItemFile) {
            ArchiveFileItem* file = fWalker->ReadFile();
            if (file == nullptr)
                return;
            if (MeetsGroups(file->groups, groups) && IsItemEnabled(file->platform)) {
                PTreeItem* destination = context->PreviewRow(file->destination, row, root,
                    file->secondList);
                if (destination != nullptr)
                    destination->AddChild(file->name, PTreeItem::kFile);
            }
        } else if (kind == kItemPatch) {
            if (fWalker->ReadPatch() == nullptr)
                return;
        } else if (kind == kItemScript) {
            if (fWalker->ReadScript() == nullptr)
                return;
        }
    }
}

// Merges the paths this install created into the record's list, leaving out what no longer exists,
// and stores the install folder relative to the volume.
void NoteInstalledEntries(YMessage& record, const InstallContext& context)
{
    // Paths from the volume's root, "/" first; folders end in "/".
    auto fromRoot = [&context](const std::string& path) -> std::string {
        const std::string& root = context.volumeRoot;
        // With the root "/Vol", "/Vol/apps/x" becomes "/apps/x" and "/Vol" itself becomes "/". A
        // path that does not begin with the root gives an empty string, which the callers take as
        // "not on this volume".
        if (root.empty() || path.compare(0, root.size(), root) != 0)
            return std::string();
        std::string rest = path.substr(root.size());
        if (rest.empty() || rest[0] != '/')
            rest = "/" + rest;
        return rest;
    };
    std::vector<std::string> entries;
    const char* previous = nullptr;
    // A second install of the same package keeps what the first made and
    // is still there.
    for (int32 i = 0; record.FindString("installed", i, &previous) == Y_OK; i++) {
        // lstat looks at the entry itself, so a symbolic link whose target is gone still counts as
        // present.
        struct stat st;
        std::string host = context.volumeRoot + previous;
        if (previous[0] == '/' && lstat(host.c_str(), &st) == 0)
            entries.push_back(previous);
    }
    for (const std::string& path : context.created) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            continue;
        std::string entry = fromRoot(path);
        if (entry.empty())
            continue;
        // Because of lstat, a link to a directory gets no trailing slash.
        if (S_ISDIR(st.st_mode))
            entry += "/";
        if (std::find(entries.begin(), entries.end(), entry) == entries.end())
            entries.push_back(entry);
    }
    // Removed only now, after the old entries have been read and copied, since adding to the field
    // appends to what it holds.
    record.RemoveName("installed");
    for (const std::string& entry : entries)
        record.AddString("installed", entry.c_str());
    std::string root = fromRoot(context.InstallFolderPath());
    record.RemoveName("installroot");
    // An install folder outside the volume's root, or an unknown one, is recorded as "/".
    record.AddString("installroot", root.empty() ? "/" : root.c_str());
}

// Updates the package's roster record if one is found, otherwise creates it. Returns null when the
// catalog has no name or the record can't be stored; the caller then skips its log entry.
std::unique_ptr<PackageItem> InstallLooper::RecordPackage(PackageCatalog* catalog, int32 device,
    const InstallContext* context)
{
    if (catalog->name.empty())
        return nullptr;
    auto item = std::make_unique<PackageItem>();
    PackageRoster roster;
    auto identification = [&](const char* key) {
        auto it = catalog->identification.find(key);
        return it != catalog->identification.end() ? it->second : std::string();
    };
    std::string sid = identification("sid");
    std::string pid = identification("pid");
    bool found = false;
    // The lookups go from the most to the least exact: both identifiers, then name, version and
    // developer, then an earlier release. One identifier alone is not enough for the first. A
    // match means the existing record is rewritten, so an upgrade does not get a second one.
    if (!sid.empty() && !pid.empty())
        found = roster.FindPackageBySid(item.get(), sid.c_str(), pid.c_str(), device) == Y_OK;
    if (!found) {
        found = roster.FindPackage(item.get(), catalog->name.c_str(), catalog->version.c_str(),
            catalog->developer.c_str(), device) == Y_OK;
    }
    if (!found) {
        found = roster.FindPreviousRelease(item.get(), catalog->name.c_str(),
            catalog->developer.c_str(), catalog->releaseDate, device) == Y_OK;
    }
    YMessage& record = item->record;
    // A message field can hold several values, so the old one is removed first; otherwise a found
    // record would collect one more with each install.
    auto setString = [&](const char* field, const std::string& value) {
        record.RemoveName(field);
        record.AddString(field, value);
    };
    auto setInt32 = [&](const char* field, int32 value) {
        record.RemoveName(field);
        record.AddInt32(field, value);
    };
    setString("package", catalog->name);
    setString("version", catalog->version);
    setString("developer", catalog->developer);
    setString("description", catalog->description);
    setString("platforms", "");
    setString("languages", "");
    setInt32("mediatype", 0);
    setInt32("softtype", catalog->hasSoftType ? catalog->softType : 255);
    setInt32("releasedate", catalog->releaseDate);
    setInt32("installdate", (int32)time(nullptr));
    int32 previous = 0;
    if (record.FindInt32("installsize", &previous) != Y_OK)
        previous = 0;
    if (fBytes > previous) {
        record.RemoveName("installsize");
        record.AddInt64("installsize", fBytes);
    }
    setString("sid", sid);
    setString("pid", pid);
    setString("vid", identification("vid"));
    record.RemoveName("upservice");
    record.AddBool("upservice", catalog->updateService);
    // Has to follow the lookup, because it builds on the "installed" list of the record that was
    // found.
    if (context != nullptr)
        NoteInstalledEntries(record, *context);

    status_t status = found ? roster.WriteRecord(item.get(), kRecordInfo)
                            : roster.CreateRecord(item.get(), device);
    if (status != Y_OK)
        return nullptr;
    // Announced only after the record is stored, so the reference sent to the application points
    // to a written record.
    YMessage posted('PDis');
    posted.AddRef("refs", &item->recordRef);
    if (yeb_app_messenger.IsValid())
        yeb_app_messenger.SendMessage(&posted);
    return item;
}

}   // namespace installer
