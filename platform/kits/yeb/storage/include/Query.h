#pragma once
// YQuery: the entries of one volume whose attributes match a predicate (see
// the query language in the kit's documentation: comparisons of attributes,
// name, size and last_modified with numbers and strings, wildcards, &&, ||,
// !). Fetch runs it once; with a target set, the query stays live and sends
// Y_QUERY_UPDATE messages ("opcode" Y_ENTRY_CREATED or Y_ENTRY_REMOVED,
// "device", "directory", "node", "name") as matching entries come and go.

#include "EntryList.h"
#include "Entry.h"

#include <memory>
#include <string>
#include <vector>

class YMessenger;
class YVolume;

class YQuery : public YEntryList {
public:
    YQuery();
    ~YQuery() override;

    status_t Clear();
    status_t SetPredicate(const char* expression);
    status_t SetVolume(const YVolume* volume);
    status_t SetTarget(const YMessenger& target);
    bool IsLive() const;

    size_t PredicateLength() const;
    status_t GetPredicate(char* buffer, size_t length) const;
    dev_t TargetDevice() const { return fDevice; }

    // Y_BAD_VALUE for a malformed predicate, Y_NO_INIT without predicate or
    // volume, Y_UNSUPPORTED on a volume without queries, Y_NOT_ALLOWED when
    // already fetched.
    status_t Fetch();

    status_t GetNextEntry(YEntry* entry, bool traverse = false) override;
    status_t GetNextRef(entry_ref* ref) override;
    int32 GetNextDirents(struct dirent* buffer, size_t size, int32 count = INT32_MAX) override;
    status_t Rewind() override;
    int32 CountEntries() override;

    struct Live;

private:
    std::string fPredicate;
    bool fHasPredicate;
    dev_t fDevice;
    bool fFetched;
    std::vector<entry_ref> fResults;
    std::vector<ino_t> fNodes;
    size_t fCursor;
    std::unique_ptr<YMessenger> fTarget;
    std::unique_ptr<Live> fLive;
};
