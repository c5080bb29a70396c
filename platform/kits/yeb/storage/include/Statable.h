#pragma once
// YStatable: the stat-based questions every entry and node answers (flavor,
// owner, permissions, size, times, volume). st_dev in the answers is the
// platform's device id of the volume, not Linux's.

#include "StorageDefs.h"

#include <ctime>

struct node_ref;
class YVolume;

class YStatable {
public:
    virtual ~YStatable();

    virtual status_t GetStat(struct stat* st) const = 0;

    bool IsFile() const;
    bool IsDirectory() const;
    bool IsSymLink() const;

    status_t GetNodeRef(node_ref* ref) const;

    status_t GetOwner(uid_t* owner) const;
    status_t SetOwner(uid_t owner);
    status_t GetGroup(gid_t* group) const;
    status_t SetGroup(gid_t group);
    status_t GetPermissions(mode_t* perms) const;
    status_t SetPermissions(mode_t perms);
    status_t GetSize(off_t* size) const;

    status_t GetModificationTime(time_t* mtime) const;
    status_t SetModificationTime(time_t mtime);
    status_t GetCreationTime(time_t* ctime) const;
    // Linux keeps no settable birth time: this answers Y_UNSUPPORTED.
    status_t SetCreationTime(time_t ctime);
    status_t GetAccessTime(time_t* atime) const;
    status_t SetAccessTime(time_t atime);

    status_t GetVolume(YVolume* volume) const;

protected:
    // Applies the fields of st selected by `which` (Y_STAT_*).
    virtual status_t set_stat(const struct stat& st, uint32 which) = 0;
};
