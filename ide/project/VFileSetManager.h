#pragma once
// File sets: named lists of files for the multi-file search, global ones kept
// in the settings store ("FileSet", type 'ferp') and project ones kept in the
// project file. VFileSetManager keeps both kinds and their flattened block;
// readers of stored blocks never read past them, and entries whose lengths
// do not fit their set are refused.

#include "VPtrList.h"
#include "VString.h"

#include "ground/Types.h"

#include <string>
#include <vector>

class VSourceFileList;

struct VFileSet {
    VString name;
    int32 fileCount = 0;
    std::vector<uint8> data;   // the entries: int16 length, flags, path and NUL

    struct Entry {
        uint8 flags;   // 0 source, 1 project header, 3 system header, 4 other file
        std::string path;
    };
    // The entries that are whole; a damaged one ends the list.
    std::vector<Entry> Entries() const;
};

struct FileSetBlock {
    std::vector<uint8> bytes;
};

enum : uint8 {
    kFileSetHeader = 1,
    kFileSetSystem = 2,
    kFileSetOther = 4,
};

class VFileSetManager {
public:
    VFileSetManager();   // loads the global sets
    ~VFileSetManager();

    void AddFileSet(const char* name, bool project, const VSourceFileList& files);
    void SaveGlobalSets();
    void LoadGlobalSets();
    static void RemoveGlobalRecord();
    static void Flatten(const VPtrList<VFileSet*>& sets, FileSetBlock* block);
    void FlattenProjectSets(FileSetBlock* block);
    // false when the block is damaged (the sets read before stay).
    static bool Unflatten(const uint8* block, size_t size, VPtrList<VFileSet*>* sets);
    void SetProjectSets(const FileSetBlock* block);
    VFileSet* FindFileSet(const char* name);
    // Removes and deletes the set; answers whether it was a project set.
    bool RemoveFileSet(const char* name);
    static void DeleteSets(VPtrList<VFileSet*>* sets);

    const VPtrList<VFileSet*>& GlobalSets() const { return fGlobalSets; }
    const VPtrList<VFileSet*>& ProjectSets() const { return fProjectSets; }

private:
    VPtrList<VFileSet*> fGlobalSets;
    VPtrList<VFileSet*> fProjectSets;
};
