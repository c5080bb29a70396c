#pragma once
// TQueryWalker: the entries matching a predicate on every volume that knows
// queries, volume after volume.

#include "EntryList.h"

#include <memory>
#include <string>

class YQuery;

class TQueryWalker : public YEntryList {
public:
    explicit TQueryWalker(const char* predicate);
    ~TQueryWalker() override;

    status_t InitCheck() const { return fStatus; }

    status_t GetNextEntry(YEntry* entry, bool traverse = false) override;
    status_t GetNextRef(entry_ref* ref) override;
    int32 GetNextDirents(struct dirent* buffer, size_t size, int32 count = INT32_MAX) override;
    status_t Rewind() override;
    int32 CountEntries() override;

private:
    bool next_volume();

    status_t fStatus;
    std::string fPredicate;
    int32 fCookie;
    std::unique_ptr<YQuery> fQuery;
};
