#pragma once
// The state of one installation beyond the package reader: the target
// volume and install folder, destination resolution, the entries moved aside
// so that a failed or cancelled install can put them back, and the install
// log. Folders are held as host paths; every folder an install writes to is
// kept inside the target volume.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Entry.h"
#include "EntryList.h"
#include "installer/Catalog.h"

namespace installer {

struct ArchiveItem;
struct ArchivePatchItem;

// The results of a search: a list of entry refs walked by a cursor.
class REntryList : public YEntryList {
public:
    REntryList();
    ~REntryList() override;

    status_t GetNextEntry(YEntry* entry, bool traverse = false) override;
    status_t GetNextRef(entry_ref* ref) override;
    int32 GetNextDirents(struct dirent* buffer, size_t size, int32 count = INT32_MAX) override;
    status_t Rewind() override;
    int32 CountEntries() override;

    void AddRef(const entry_ref& ref);
    void RemoveCurrent();
    void SetFromQuery(YEntryList* list);
    void Intersect(REntryList* other);
    const entry_ref& RefAt(int32 index) const { return fRefs[(size_t)index]; }

private:
    int32 fCursor = -1;
    std::vector<entry_ref> fRefs;
};

// A row of the install preview: a destination folder component, or a folder
// or file that the install makes.
struct PTreeItem {
    enum Kind { kPath, kFolder, kFile };
    PTreeItem(std::string l, Kind k, PTreeItem* p) : label(std::move(l)), kind(k), parent(p) {}
    PTreeItem* AddChild(const std::string& label, Kind kind);
    // The tree as indented lines ("name/" for folders), for a text preview.
    std::string Text(int depth = 0) const;

    std::string label;
    Kind kind;
    PTreeItem* parent;
    bool expanded = false;
    std::vector<std::unique_ptr<PTreeItem>> children;
};

// Adds (or finds) one row per component of the path below row; answers the
// last one, or null for a path without components.
PTreeItem* AddPathRows(const std::string& path, PTreeItem* row);

struct DeleteItem {
    std::string home;    // the folder the entry was moved from
    std::string moved;   // where it lies now, in the temporary folder
    std::string name;    // its name in the home folder
};

enum : int16 {
    kReplaceKeep = 0,
    kReplaceRename = 1,
    kReplaceReplace = 2,
};

class InstallContext {
public:
    explicit InstallContext(PackageCatalog* catalog);
    ~InstallContext();
    InstallContext(const InstallContext&) = delete;
    InstallContext& operator=(const InstallContext&) = delete;

    // Readies the context for one install into the folder (or the custom
    // path relative to the volume's root) on the volume of that device.
    bool Prepare(const char* installFolder, const char* customPath, int32 device,
        bool standAlone);
    // The folder an item with this destination installs to; empty when
    // there is none. With a patch item, also finds the file it patches.
    std::string GetDestination(int32 index, const std::string& parent, bool secondList,
        bool create, ArchivePatchItem* patch = nullptr);
    // Moves an existing entry into the temporary folder; false (after the
    // alert) when it could not be moved.
    bool BackupItem(const std::string& folder, const std::string& name);
    // Records an entry renamed aside (".old") and an entry this install
    // made, so that a failed or cancelled install undoes them.
    void NoteRenamed(const std::string& folder, const std::string& name,
        const std::string& newName);
    void NoteCreated(const std::string& path);
    // Puts back the entry that an item of this name moved aside in this
    // folder (the item itself could not be installed).
    void PutBack(const std::string& folder, const std::string& name);
    // Ends the install; with restore, the moved-aside entries go back.
    void Finish(bool restore);
    void SetInstallFolder(const std::string& folder);
    void ResetDestinations();
    status_t FindByQuery(FindItem* item, REntryList* result);
    PTreeItem* PreviewRow(int32 index, PTreeItem* parent, PTreeItem* root, bool secondList);

    // The install log, opened on first use (null when logging is off or
    // the file cannot be made).
    int LogFile();
    void Log(const std::string& text);
    // The folder's path as the log shows it: from the volume's root, "/"
    // first and last.
    std::string WritePath(const std::string& folder) const;
    std::string LogFilePath() const { return fLogPath; }
    // The install folder (host path): the top folder the install made, or
    // the chosen folder; empty before it is known.
    const std::string& InstallFolderPath() const { return fInstallFolder; }

    int64 RoundUp(int64 bytes) const { return bytes + BlockShortfall(bytes); }
    int64 BlockShortfall(int64 bytes) const
    {
        int64 rest = bytes % fBlockSize;
        return rest == 0 ? 0 : fBlockSize - rest;
    }

    // True when the host path lies inside the target volume (links and ".."
    // resolved).
    bool OnVolume(const std::string& path) const;

    PackageCatalog* catalog;
    bool createTopFolder;
    bool logging = false;
    std::string logFolder;
    bool deletePatchedOriginals = false;
    bool standAlone = false;
    bool stop = false;
    int16 replaceAnswer = kReplaceReplace;
    bool sameAnswerForAll = false;
    int32 device = -1;
    // Items refused or failed while the install went on ("Continue").
    int32 failedItems = 0;
    std::string volumeRoot;
    std::string volumeName;
    std::string tempFolder;
    std::vector<DeleteItem> movedAside;
    std::vector<std::string> created;

    // Stand-ins for the dialogs until the install windows exist. The
    // replace dialog answers kReplace* or Y_CANCELED (and may set the
    // same-answer flag); the choice among several found entries answers
    // false to cancel. The defaults take the remembered answer and the
    // first entry.
    std::function<int32(const std::string& message, int16 initial, bool* sameForAll)>
        replaceHandler;
    std::function<bool(REntryList& found, const FindItem& item, entry_ref* choice)>
        choiceHandler;

private:
    std::string InstallFolder(bool create);
    std::string ResolveEntry(DestItem* entry, bool create, bool secondList);
    std::string FindPatchTarget(DestItem* entry, const std::string& folder,
        ArchivePatchItem* patch);

    std::string fCustomPath;
    bool fHasCustomPath = false;
    std::string fInstallFolder;
    PTreeItem* fInstallRow = nullptr;
    int fLogFd = -1;
    int fTempLock = -1;   // held on the temporary folder while the install lives
    std::string fLogPath;
    std::string fVolumeReal;
    int32 fSubFolders = 0;
    int64 fBlockSize = 1024;
};

// Whether an item with this platform mask is installed here.
inline bool IsItemEnabled(int32 platform)
{
    return (platform & 0xFF & 2) != 0;
}

// Removes an entry and, for a folder, everything in it first.
status_t RemoveRecursive(const std::string& path);

}   // namespace installer
