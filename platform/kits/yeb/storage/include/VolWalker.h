#pragma once
// TVolWalker: every entry of every mounted volume, volume after volume
// (only those that know attributes, and only writable ones, when asked).

#include "NodeWalker.h"

#include <memory>

class TVolWalker : public YEntryList {
public:
    explicit TVolWalker(bool knowsAttributes = true, bool writable = true,
        bool includeTopDirectory = false);
    ~TVolWalker() override;

    status_t GetNextEntry(YEntry* entry, bool traverse = false) override;
    status_t GetNextRef(entry_ref* ref) override;
    int32 GetNextDirents(struct dirent* buffer, size_t size, int32 count = INT32_MAX) override;
    status_t Rewind() override;
    int32 CountEntries() override;

    dev_t CurrentDevice() const { return fDevice; }

private:
    bool next_volume();

    bool fKnowsAttributes;
    bool fWritable;
    bool fIncludeTop;
    int32 fCookie;
    dev_t fDevice;
    std::unique_ptr<TNodeWalker> fWalker;
};
