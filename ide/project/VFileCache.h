#pragma once
// VFileCache: the shared "filecache" area in which the IDE places the text of
// every file a tool asks for during one build, so that tools of all compile
// slots read one copy, and an open editor's text is compiled as it stands.
// Space is managed by PoolAlloc; when full, the least recently used files
// no job holds are evicted. Every operation holds the lock "filecache".

#include "PoolAlloc.h"
#include "VFileGetter.h"

#include "ground/Types.h"

#include <mutex>
#include <string>
#include <vector>

struct AreaFileRec {
    int32 offset;
    int32 references;
    char name[256];
    uint8 systemFlag;
};

class VFileCache {
public:
    VFileCache(size_t size, VFileGetter* source);
    ~VFileCache();

    // 0 with the file's block, -1 when it cannot be had, the file-not-found
    // status when the source does not know the file.
    status_t GetFile(area_id* area, int32* offset, const char* name, bool systemFlag);
    void ReleaseFile(area_id area, int32 offset);

    area_id Area() const { return fArea; }
    const uint8* Base() const { return fBase; }
    bool CheckPool();
    int32 CountFiles();

private:
    AreaFileRec* Find(const char* name, bool systemFlag, int32* index);
    void* AllocateEvicting(size_t size);

    area_id fArea;
    size_t fAreaSize;
    uint8* fBase;
    VFileGetter* fSource;
    PoolAlloc fPool;
    std::vector<AreaFileRec*> fNames;   // sorted by name, then flag
    std::vector<int32> fLRU;            // offsets, least recently used first
    std::mutex fLock;
};
