#pragma once
// entry_ref names a file by (volume device, directory inode, leaf name); it
// stays valid when the directory is renamed or moved within its volume.
// YEntry is a location in the file tree that may or may not exist.
//
// Flattened entry_ref ('RREF'): int32 device, int64 directory inode, the name
// NUL-terminated; little-endian, 12 + strlen(name) + 1 bytes.

#include "Statable.h"

#include <string>

class YDirectory;
class YPath;

struct entry_ref {
    entry_ref();
    entry_ref(dev_t device, ino_t directory, const char* name);
    entry_ref(const entry_ref& other);
    entry_ref& operator=(const entry_ref& other);
    ~entry_ref();

    status_t set_name(const char* name);

    bool operator==(const entry_ref& other) const;
    bool operator!=(const entry_ref& other) const { return !(*this == other); }

    dev_t device;
    ino_t directory;
    char* name;
};

// Resolves a path (the system's or the host's) to the ref of its entry; the
// entry need not exist, its folder must.
status_t get_ref_for_path(const char* path, entry_ref* ref);

size_t flattened_ref_size(const entry_ref& ref);
// Writes the 'RREF' form; Y_BAD_VALUE when the buffer is too small or the ref
// has no name.
status_t flatten_ref(const entry_ref& ref, void* buffer, size_t size);
// Reads an 'RREF' form of exactly `size` bytes; malformed input gives
// Y_BAD_DATA (or Y_NAME_TOO_LONG), never an over-read.
status_t unflatten_ref(entry_ref* ref, const void* data, size_t size);

class YEntry : public YStatable {
public:
    YEntry();
    explicit YEntry(const char* path, bool traverse = false);
    YEntry(const YDirectory* dir, const char* path, bool traverse = false);
    explicit YEntry(const entry_ref* ref, bool traverse = false);
    YEntry(const YEntry& other);
    YEntry& operator=(const YEntry& other);
    ~YEntry() override;

    status_t InitCheck() const { return fStatus; }
    bool Exists() const;

    status_t SetTo(const char* path, bool traverse = false);
    status_t SetTo(const YDirectory* dir, const char* path, bool traverse = false);
    status_t SetTo(const entry_ref* ref, bool traverse = false);
    void Unset();

    status_t GetRef(entry_ref* ref) const;
    status_t GetPath(YPath* path) const;
    status_t GetParent(YEntry* parent) const;
    status_t GetParent(YDirectory* parent) const;
    status_t GetName(char* buffer) const;   // buffer of Y_FILE_NAME_LENGTH bytes
    const char* Name() const;

    // Renames within the folder; newName may also be a path (then as MoveTo).
    status_t Rename(const char* newName, bool clobber = false);
    // Moves into dir, under `path` (a name or a path relative to dir) or the
    // current name.
    status_t MoveTo(YDirectory* dir, const char* path = nullptr, bool clobber = false);
    status_t Remove();

    status_t GetStat(struct stat* st) const override;

    bool operator==(const YEntry& other) const;
    bool operator!=(const YEntry& other) const { return !(*this == other); }

    // The host path of the entry right now (after any renames of its folder).
    std::string HostPath() const;

protected:
    status_t set_stat(const struct stat& st, uint32 which) override;

private:
    status_t set_host_path(std::string hostPath, bool traverse);
    status_t relocate(const std::string& newHostPath, bool clobber);

    status_t fStatus;
    entry_ref fRef;
    mutable std::string fHostPath;   // cache; checked against fRef on use
};
