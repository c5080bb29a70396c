#pragma once
// YDirectory: an open folder. Reads its entries in turn (or in batches of
// dirents), counts them, and creates files, folders and links in it.

#include "EntryList.h"
#include "Node.h"

#include <string>

class YFile;
class YSymLink;

class YDirectory : public YNode, public YEntryList {
public:
    YDirectory();
    explicit YDirectory(const entry_ref* ref);
    explicit YDirectory(const node_ref* ref);
    explicit YDirectory(const YEntry* entry);
    explicit YDirectory(const char* path);
    YDirectory(const YDirectory* dir, const char* path);
    YDirectory(const YDirectory& other);
    YDirectory& operator=(const YDirectory& other);
    ~YDirectory() override;

    status_t SetTo(const entry_ref* ref);
    status_t SetTo(const node_ref* ref);
    status_t SetTo(const YEntry* entry);
    status_t SetTo(const char* path);
    status_t SetTo(const YDirectory* dir, const char* path);
    void Unset();

    status_t GetEntry(YEntry* entry) const;
    // True for the root folder of a volume.
    bool IsRootDirectory() const;

    status_t FindEntry(const char* path, YEntry* entry, bool traverse = false) const;
    bool Contains(const char* path, int32 nodeFlags = Y_ANY_NODE) const;
    bool Contains(const YEntry* entry, int32 nodeFlags = Y_ANY_NODE) const;
    status_t GetStatFor(const char* path, struct stat* st) const;

    status_t GetNextEntry(YEntry* entry, bool traverse = false) override;
    status_t GetNextRef(entry_ref* ref) override;
    int32 GetNextDirents(struct dirent* buffer, size_t size, int32 count = INT32_MAX) override;
    status_t Rewind() override;
    int32 CountEntries() override;

    // Creates a file (exclusive when failIfExists), a folder or a link at
    // path (relative to this folder or absolute); the object, when given, is
    // set to the new node.
    status_t CreateFile(const char* path, YFile* file, bool failIfExists = false);
    status_t CreateDirectory(const char* path, YDirectory* dir);
    status_t CreateSymLink(const char* path, const char* linkToPath, YSymLink* link);

    // The folder's current host path (follows renames of the open folder).
    std::string HostPath() const;

private:
    std::string resolve(const char* path) const;
    status_t open_listing();

    void* fListing;   // DIR* over a duplicate of the node's descriptor
};

// Makes a folder and any missing parents (mode for the new ones).
status_t create_directory(const char* path, mode_t mode);
