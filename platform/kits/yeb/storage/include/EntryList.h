#pragma once
// YEntryList: what folders and queries share, a list of entries read in turn.
// Each Get call answers Y_ENTRY_NOT_FOUND (or 0 dirents) at the end.

#include "StorageDefs.h"

#include <dirent.h>

struct entry_ref;
class YEntry;

class YEntryList {
public:
    virtual ~YEntryList();

    virtual status_t GetNextEntry(YEntry* entry, bool traverse = false) = 0;
    virtual status_t GetNextRef(entry_ref* ref) = 0;
    // Fills buffer with up to count Linux dirent records (d_ino, d_reclen,
    // d_name set); answers how many, 0 at the end, or an error.
    virtual int32 GetNextDirents(struct dirent* buffer, size_t size, int32 count = INT32_MAX) = 0;
    virtual status_t Rewind() = 0;
    virtual int32 CountEntries() = 0;
};
