/*
 * Keeps file texts in one shared memory area, each as a CachedFileHeader followed by the text. Two
 * lists describe the same blocks: fNames finds a record by name and flag, fLRU gives the order of
 * eviction by block offset, so a block must enter and leave both together. GetFile adds a
 * reference that the caller gives back through ReleaseFile; a block with references is never
 * evicted. The private helpers take no lock and rely on their caller holding fLock.
 */
#include "VFileCache.h"

#include "ToolProtocol.h"

#include "ground/Kernel.h"

#include <algorithm>
#include <cstring>

using tool_protocol::CachedFileHeader;

// The size is rounded down to a multiple of 4096, so 10000 becomes 8192. If the area can't be
// made, fArea stays -1 and GetFile fails from then on.
VFileCache::VFileCache(size_t size, VFileGetter* source)
    : fArea(-1), fAreaSize(size / 4096 * 4096), fBase(nullptr), fSource(source)
{
    void* address = nullptr;
    fArea = create_area(tool_protocol::kFileCacheAreaName, &address, Y_ANY_ADDRESS, fAreaSize, Y_NO_LOCK,
        Y_READ_AREA | Y_WRITE_AREA);
    if (fArea < 0) {
        fArea = -1;
        return;
    }
    fBase = static_cast<uint8*>(address);
    fPool.AddRegion(fBase, fAreaSize);
}

VFileCache::~VFileCache()
{
    for (AreaFileRec* record : fNames)
        delete record;
    if (fArea >= 0)
        delete_area(fArea);
}

// On a miss, index is where the name has to be inserted to keep fNames sorted.
AreaFileRec* VFileCache::Find(const char* name, bool systemFlag, int32* index)
{
    auto less = [](const AreaFileRec* a, const std::pair<const char*, bool>& key) {
        const int r = std::strcmp(a->name, key.first);
        return r < 0 || (r == 0 && a->systemFlag < uint8(key.second));
    };
    auto at = std::lower_bound(fNames.begin(), fNames.end(), std::make_pair(name, systemFlag), less);
    *index = int32(at - fNames.begin());
    if (at != fNames.end() && std::strcmp((*at)->name, name) == 0 && (*at)->systemFlag == uint8(systemFlag))
        return *at;
    return nullptr;
}

void* VFileCache::AllocateEvicting(size_t size)
{
    void* block = fPool.Allocate(size);
    if (block != nullptr || size >= fAreaSize)
        return block;
    // When an entry goes, the next one slides into position i, so i advances only past blocks that
    // are kept. Freeing goes on until the pool can serve the request, and the result is null if
    // the list runs out first.
    for (size_t i = 0; i < fLRU.size() && block == nullptr;) {
        const int32 offset = fLRU[i];
        const CachedFileHeader* header = reinterpret_cast<const CachedFileHeader*>(fBase + offset);
        int32 index;
        AreaFileRec* record = Find(header->name, header->systemFlag != 0, &index);
        if (record == nullptr || record->references > 0) {
            i++;
            continue;
        }
        fPool.Free(fBase + offset);
        fLRU.erase(fLRU.begin() + ptrdiff_t(i));
        fNames.erase(fNames.begin() + index);
        delete record;
        block = fPool.Allocate(size);
    }
    return block;
}

status_t VFileCache::GetFile(area_id* area, int32* offset, const char* name, bool systemFlag)
{
    std::lock_guard lock(fLock);
    *area = -1;
    if (fArea < 0)
        return Y_ERROR;
    int32 index;
    if (AreaFileRec* record = Find(name, systemFlag, &index)) {
        auto at = std::find(fLRU.begin(), fLRU.end(), record->offset);
        if (at != fLRU.end())
            fLRU.erase(at);
        fLRU.push_back(record->offset);
        record->references++;
        *area = fArea;
        *offset = record->offset;
        return Y_OK;
    }
    const int64 size = fSource->GetFileSize(name, systemFlag);
    if (size < 1)
        return tool_protocol::kFileNotFound;
    const int64 capacity = size + 24;
    // A file too large for the whole area is refused here, before other files are evicted for it.
    if (uint64(capacity) + sizeof(CachedFileHeader) >= fAreaSize)
        return Y_ERROR;
    uint8* block = static_cast<uint8*>(AllocateEvicting(size_t(capacity) + sizeof(CachedFileHeader)));
    if (block == nullptr)
        return Y_ERROR;
    int64 textCapacity = capacity;
    if (fSource->GetFileText(reinterpret_cast<char*>(block + sizeof(CachedFileHeader)), &textCapacity, name,
            systemFlag) != Y_OK) {
        fPool.Free(block);
        return Y_ERROR;
    }
    CachedFileHeader header{};
    header.capacity = int32(capacity);
    std::strncpy(header.name, name, sizeof header.name - 1);
    header.systemFlag = systemFlag ? 1 : 0;
    std::memcpy(block, &header, sizeof header);
    AreaFileRec* record = new AreaFileRec{int32(block - fBase), 1, {}, header.systemFlag};
    std::strncpy(record->name, name, sizeof record->name - 1);
    // AllocateEvicting may have removed records, so the index from the first lookup can be out of
    // date and must be found again.
    Find(name, systemFlag, &index);
    fNames.insert(fNames.begin() + index, record);
    fLRU.push_back(record->offset);
    *area = fArea;
    *offset = record->offset;
    return Y_OK;
}

void VFileCache::ReleaseFile(area_id, int32 offset)
{
    std::lock_guard lock(fLock);
    for (AreaFileRec* record : fNames) {
        if (record->offset == offset) {
            // The block stays cached at zero references, ready for another GetFile, until its
            // space is needed.
            if (record->references > 0)
                record->references--;
            return;
        }
    }
}

bool VFileCache::CheckPool()
{
    std::lock_guard lock(fLock);
    return fPool.Check();
}

int32 VFileCache::CountFiles()
{
    std::lock_guard lock(fLock);
    return int32(fNames.size());
}
