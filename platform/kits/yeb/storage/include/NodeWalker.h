#pragma once
// TNodeWalker: every entry below a folder, depth first, without following
// links into other folders. Each Get call answers Y_ENTRY_NOT_FOUND at the
// end of the walk.

#include "EntryList.h"

#include <string>
#include <vector>

struct entry_ref;

class TNodeWalker : public YEntryList {
public:
    explicit TNodeWalker(const char* path, bool includeTopDirectory = false);
    explicit TNodeWalker(const YEntry* entry, bool includeTopDirectory = false);
    explicit TNodeWalker(const entry_ref* ref, bool includeTopDirectory = false);
    ~TNodeWalker() override;

    status_t InitCheck() const { return fStatus; }

    status_t GetNextEntry(YEntry* entry, bool traverse = false) override;
    status_t GetNextRef(entry_ref* ref) override;
    int32 GetNextDirents(struct dirent* buffer, size_t size, int32 count = INT32_MAX) override;
    status_t Rewind() override;
    int32 CountEntries() override;

    // The host path of the next entry; the walk's core.
    status_t GetNextPath(std::string* hostPath);

private:
    void start(const std::string& hostPath, bool includeTop);
    void close_all();

    struct Level {
        std::string path;
        void* dir;   // DIR*
    };
    status_t fStatus;
    std::string fTop;
    bool fIncludeTop;
    bool fTopPending;
    std::vector<Level> fStack;
};
