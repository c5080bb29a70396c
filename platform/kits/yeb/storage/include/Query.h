#pragma once
// YQuery: the entries of one volume whose attributes match a predicate.
// Fetch runs it once; with a target set, the query stays live and sends
// Y_QUERY_UPDATE messages ("opcode" Y_ENTRY_CREATED or Y_ENTRY_REMOVED,
// "device", "directory", "node", and "name" for new entries) as matching
// entries come and go.
//
// The predicate language:
//   expression := or
//   or         := and { "||" and }
//   and        := unary { "&&" unary }
//   unary      := "!" unary | "(" or ")" | comparison
//   comparison := attribute op value
//   op         := "==" | "=" | "!=" | "<" | "<=" | ">" | ">="
//   value      := "quoted" | 'quoted' | bare word | number
// Attributes are names such as VERDAN:APP_SIG or MAIL:flags, plus the
// built-in name, size (bytes) and last_modified (seconds since 1970).
// Numbers compare with numeric attributes, text with string ones; text may
// hold the wildcards *, ? and [...] (a backslash makes the next character
// plain), and "attribute == *" matches every node that has the attribute.
// Unbalanced parentheses, an unknown operator or a missing value make
// SetPredicate and Fetch answer Y_BAD_VALUE.
//
// Every attribute can be queried; fs_create_index records the indexes a
// program asks for (and lists them), the store keeps all values searchable.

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
