#pragma once
// Install groups, rows of the groups list and destinations of a catalog.

#include <memory>
#include <string>
#include <vector>

#include "installer/ListItem.h"
#include "installer/PackData.h"

namespace installer {

struct GroupItem {
    std::string name;
    std::string description;
    std::string help;   // empty: no help text
};

struct IndexItem : ListItem {
    int32 groupId = -1;   // -1: separator row
};

// One row of the install window's item table, for its size sums.
struct ItemEntry {
    int64 size = 0;       // the item's size (whole: packages may exceed 2 GiB)
    int32 groups = 0;     // the item's group mask
    int32 platform = 0;   // the item's platform mask
};

class GroupSet {
public:
    // Readers positioned inside the value of catalog tag 1 or 2; they return
    // at the closing record.
    status_t ReadGroups(PackData& reader, YPositionIO* stream);
    status_t ReadRows(PackData& reader, YPositionIO* stream);

    std::vector<GroupItem> groups;
    std::vector<int32> rowOfGroup;   // group id -> non-separator row index
    std::vector<IndexItem> rows;

    // The group mask has 32 bits: groups past the 32nd are not usable.
    static constexpr size_t kMaxGroups = 32;
};

struct DestItem {
    static constexpr int32 kPathCode = -1000;
    DestItem(std::string p, int32 c) : path(std::move(p)), code(c) {}
    virtual ~DestItem() = default;
    virtual bool IsFind() const { return false; }

    std::string path;   // a FindItem's display name
    int32 code;
    // The folder the destination resolved to (host path); empty until the
    // install engine resolves it, reset before every install.
    std::string resolved;
};

struct FindItem : DestItem {
    FindItem(std::string name, int64 size, const std::string& signature);
    bool IsFind() const override { return true; }

    int32 CountPredicates() const { return (int32)predicates.size(); }
    const char* PredicateAt(int32 index) const
    {
        return index >= 0 && index < CountPredicates() ? predicates[(size_t)index].c_str() : nullptr;
    }
    void AddPredicate(const char* text) { predicates.push_back(text != nullptr ? text : ""); }

    int64 size;
    bool notFound = false;
    std::vector<std::string> predicates;
    std::string found;   // host path of the entry the search selected
};

using DestList = std::vector<std::unique_ptr<DestItem>>;

status_t ReadFolderDestinations(PackData& reader, YPositionIO* stream, DestList* list);
status_t ReadDestinations(PackData& reader, YPositionIO* stream, DestList* list);

// Quotes text as one string of the query language.
std::string QuoteQueryString(const std::string& text);

}   // namespace installer
