#pragma once
// YPath: an absolute path, normalised ("." and ".." and repeated slashes
// removed). The system's own paths (/boot/..., /etc/...) are kept as the host
// paths they map to in the system root, as find_directory answers them, so a
// path can be handed to any file call. Flattens as an entry_ref ('RREF').

#include "StorageDefs.h"

#include <string>

struct entry_ref;
class YDirectory;
class YEntry;

class YPath {
public:
    YPath();
    YPath(const char* dir, const char* leaf = nullptr, bool normalize = false);
    YPath(const YDirectory* dir, const char* leaf, bool normalize = false);
    explicit YPath(const entry_ref* ref);
    explicit YPath(const YEntry* entry);
    YPath(const YPath& other) = default;
    YPath& operator=(const YPath& other) = default;
    ~YPath();

    status_t InitCheck() const { return fStatus; }

    status_t SetTo(const char* path, const char* leaf = nullptr, bool normalize = false);
    status_t SetTo(const YDirectory* dir, const char* leaf, bool normalize = false);
    status_t SetTo(const entry_ref* ref);
    status_t SetTo(const YEntry* entry);
    void Unset();

    // Appends a relative path.
    status_t Append(const char* path, bool normalize = false);

    const char* Path() const;   // nullptr when not initialised
    const char* Leaf() const;
    status_t GetParent(YPath* parent) const;

    bool operator==(const YPath& other) const;
    bool operator==(const char* path) const;
    bool operator!=(const YPath& other) const { return !(*this == other); }
    bool operator!=(const char* path) const { return !(*this == path); }

    // Flattened as the entry_ref of the path's entry.
    bool IsFixedSize() const { return false; }
    type_code TypeCode() const { return 'RREF'; }
    ssize_t FlattenedSize() const;
    status_t Flatten(void* buffer, ssize_t size) const;
    status_t Unflatten(type_code code, const void* buffer, ssize_t size);

private:
    status_t fStatus;
    std::string fPath;
};
