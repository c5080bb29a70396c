#pragma once
// Installed-package records: one file per installed package in the folder
// "home/config/settings/Glenvar/packages" below the root of the volume it
// was installed on. A record is a resource file of type
// "application/x-gvar-IPkg" holding the record message ('info' 1) and the
// upgrades the store offered ('updt' 1). Older records without 'info' are
// read from file attributes ("pkgname", "pkgvers", ...).

#include <string>

#include "Directory.h"
#include "Entry.h"
#include "VolumeRoster.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "installer/ListItem.h"

namespace installer {

extern const char* const kRecordMimeType;   // "application/x-gvar-IPkg"

// One installed-package record in memory.
class PackageItem : public ListItem {
public:
    PackageItem();
    PackageItem(const PackageItem& other) = default;
    PackageItem& operator=(const PackageItem& other) = default;
    ~PackageItem() override;

    // Fields the record's text or numbers, with the record's defaults.
    std::string String(const char* field) const;
    int32 Int32(const char* field) const;

    entry_ref ref;          // filled and read by the item's users
    entry_ref recordRef;    // the record file, set by reads and creation
    int32 tag = 0;          // kept for the item's users
    YMessage record;        // the record message
    // The record message as this item last read or wrote it: a write puts
    // over the record in its file only the fields that differ from it.
    YMessage readRecord;
    YMessage update;        // the upgrades offered by the store
    YMessenger windowMessenger;
    YMessenger listMessenger;
    // False until the user of the update message has rebuilt its upgrade
    // list from it; reading the update message clears it.
    bool upgradesCurrent = false;
};

// The parts of a record that reads and writes touch.
enum : int32 {
    kRecordInfo = 1,
    kRecordUpdate = 2,
    kRecordAll = -1,
};

// Walks, finds, reads, writes and creates records across the persistent
// volumes.
class PackageRoster {
public:
    PackageRoster();

    void Rewind();
    // The next record (of one volume, or of all for device -1) read into
    // item; negative at the end. Unreadable files are skipped.
    status_t GetNextPackage(PackageItem* item, int32 parts, int32 device = -1);

    status_t FindPackagesFolder(int32 device, YEntry* entry);
    bool HasPackagesFolder(int32 device);
    status_t CreatePackagesFolder(int32 device, YEntry* entry);

    // Searches of the record messages; the found record is copied into item.
    status_t FindPackage(PackageItem* item, const char* name, const char* version,
        const char* developer, int32 device = -1);
    status_t FindPackageBySid(PackageItem* item, const char* sid, const char* pid,
        int32 device = -1);
    status_t FindPreviousRelease(PackageItem* item, const char* name, const char* developer,
        int32 date, int32 device = -1);

    status_t ReadRecord(PackageItem* item, const YEntry* entry, int32 parts);
    // Writes the parts of the item's record. The record message goes over
    // the one in the file as it is now, changed only in the fields the item
    // changed since it read the record (another program may have rewritten
    // it meanwhile: an install from a shell while the manager shows it); the
    // item then holds what was written. Writes of one record take turns.
    status_t WriteRecord(PackageItem* item, int32 parts);
    // Makes (or reuses) the record file of the item's name and version on a
    // volume (-1: the boot volume) and writes all of it.
    status_t CreateRecord(PackageItem* item, int32 device = -1);

    // The record file's name: name, version and ".db". A "/" becomes "_",
    // so every record stays inside the packages folder, and a name too long
    // for the volume is cut (the ".db" kept).
    static std::string RecordFileName(const std::string& name, const std::string& version);
    // The packages folder's path relative to a volume's root.
    static std::string PackagesFolderPath();

private:
    status_t OpenFolder(int32 device);

    YVolumeRoster fVolumes;
    YDirectory fFolder;
    bool fStarting = true;
};

}   // namespace installer
