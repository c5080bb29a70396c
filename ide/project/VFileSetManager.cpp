/*
 * Turns named file lists into byte blocks and back. AddFileSet packs the paths into a set's
 * entries, Flatten joins sets into one block of 80-byte headers and entry data, and Unflatten
 * checks such a block while rebuilding the sets, leaving the entries themselves to
 * VFileSet::Entries. Adding or removing a global set writes the global sets to the settings store
 * at once, while project sets stay in memory until a caller takes them with FlattenProjectSets.
 * The manager owns the sets in both lists and deletes them.
 */
#include "VFileSetManager.h"

#include "PrefsRecords.h"
#include "VSettingsStore.h"
#include "VSourceFile.h"

#include <cstring>

namespace {

constexpr uint32 kFileSetType = kWindowPrefsType;   // 'ferp' as a value
constexpr size_t kHeaderSize = 80;

// Layout: count at byte 0, version at 4, size at 8, name from 12. At most 63 bytes of name are
// copied into the cleared header, so a NUL follows it.
void PutHeader(uint8* at, int32 count, int32 size, const char* name)
{
    std::memset(at, 0, kHeaderSize);
    const int32 version = 1;
    std::memcpy(at, &count, 4);
    std::memcpy(at + 4, &version, 4);
    std::memcpy(at + 8, &size, 4);
    if (name != nullptr)
        std::strncpy(reinterpret_cast<char*>(at + 12), name, 63);
}

}  // namespace

std::vector<VFileSet::Entry> VFileSet::Entries() const
{
    std::vector<Entry> entries;
    size_t at = 0;
    while (at + 3 <= data.size() && int32(entries.size()) < fileCount) {
        int16 length;
        std::memcpy(&length, data.data() + at, 2);
        // The smallest entry is 4 bytes: two of length, one of flags and the NUL of an empty path.
        // Testing for less than 4 first also keeps a negative length out of the unsigned casts.
        if (length < 4 || size_t(length) > data.size() - at)
            break;
        const char* path = reinterpret_cast<const char*>(data.data() + at + 3);
        const size_t pathLength = strnlen(path, size_t(length) - 3);
        if (pathLength == size_t(length) - 3)
            break;   // no NUL inside the entry
        entries.push_back({data[at + 2], std::string(path, pathLength)});
        at += size_t(length);
    }
    return entries;
}

VFileSetManager::VFileSetManager()
{
    LoadGlobalSets();
}

VFileSetManager::~VFileSetManager()
{
    DeleteSets(&fProjectSets);
    DeleteSets(&fGlobalSets);
}

void VFileSetManager::AddFileSet(const char* name, bool project, const VSourceFileList& files)
{
    VFileSet* set = new VFileSet;
    char cut[64];
    std::strncpy(cut, name, 63);
    cut[63] = '\0';
    set->name.SetTo(cut);
    set->data.reserve(std::max<size_t>(size_t(files.CountItems()) * 50, 5140));
    for (int32 i = 0; i < files.CountItems(); i++) {
        VSourceFile* file = files.ItemAt(i);
        char path[256];
        // A path that does not fit an entry is left out whole, never cut.
        if (file->GetPath(path) == 0)
            continue;
        uint8 flags = 0;
        if (file->HeaderKind() == 1 || file->HeaderKind() == 2)
            flags = file->IsSystem() ? 3 : 1;
        // A file without an owner gets this flag alone, replacing a header flag set just above.
        if (file->Owner() == nullptr)
            flags = kFileSetOther;
        // An entry for "a.c" takes 3 + 1 + 3 = 7 bytes, and its length counts itself. With the
        // path buffer of 256 bytes it can't exceed 259, which fits int16.
        const size_t length = std::strlen(path) + 1 + 3;
        const int16 entryLength = int16(length);
        const size_t at = set->data.size();
        set->data.resize(at + length);
        std::memcpy(set->data.data() + at, &entryLength, 2);
        set->data[at + 2] = flags;
        std::memcpy(set->data.data() + at + 3, path, length - 3);
        set->fileCount++;
    }
    if (project) {
        fProjectSets.AddItem(set);
    } else {
        fGlobalSets.AddItem(set);
        SaveGlobalSets();
    }
}

void VFileSetManager::Flatten(const VPtrList<VFileSet*>& sets, FileSetBlock* block)
{
    // One set with 7 bytes of entries gives 80 + 80 + 7 = 167. The leading header records this
    // total, the header of a set only its own data size.
    size_t total = kHeaderSize;
    for (int32 i = 0; i < sets.CountItems(); i++)
        total += kHeaderSize + sets.ItemAt(i)->data.size();
    block->bytes.assign(total, 0);
    PutHeader(block->bytes.data(), sets.CountItems(), int32(total), nullptr);
    size_t at = kHeaderSize;
    for (int32 i = 0; i < sets.CountItems(); i++) {
        const VFileSet* set = sets.ItemAt(i);
        PutHeader(block->bytes.data() + at, set->fileCount, int32(set->data.size()), set->name.String());
        at += kHeaderSize;
        if (!set->data.empty())
            std::memcpy(block->bytes.data() + at, set->data.data(), set->data.size());
        at += set->data.size();
    }
}

void VFileSetManager::FlattenProjectSets(FileSetBlock* block)
{
    Flatten(fProjectSets, block);
}

bool VFileSetManager::Unflatten(const uint8* block, size_t size, VPtrList<VFileSet*>* sets)
{
    if (block == nullptr || size < kHeaderSize)
        return false;
    int32 count;
    std::memcpy(&count, block, 4);
    size_t at = kHeaderSize;
    for (int32 i = 0; i < count; i++) {
        // at never passes size, because each set was checked against the remaining bytes, so this
        // subtraction can't wrap.
        if (size - at < kHeaderSize)
            return false;
        int32 files, dataSize;
        std::memcpy(&files, block + at, 4);
        std::memcpy(&dataSize, block + at + 8, 4);
        if (dataSize < 0 || files < 0 || size_t(dataSize) > size - at - kHeaderSize)
            return false;
        char name[64];
        std::memcpy(name, block + at + 12, 63);
        name[63] = '\0';
        VFileSet* set = new VFileSet;
        set->name.SetTo(name);
        set->fileCount = files;
        set->data.assign(block + at + kHeaderSize, block + at + kHeaderSize + dataSize);
        sets->AddItem(set);
        at += kHeaderSize + size_t(dataSize);
    }
    return true;
}

void VFileSetManager::SaveGlobalSets()
{
    FileSetBlock block;
    Flatten(fGlobalSets, &block);
    VSettingsStore::WriteData("FileSet", kFileSetType, block.bytes.data(), int32(block.bytes.size()));
}

void VFileSetManager::LoadGlobalSets()
{
    int32 size = 0;
    // The stored size is bounded to 16 MiB before it decides how much memory to allocate.
    if (!VSettingsStore::HasData("FileSet", kFileSetType, &size) || size <= 0 || size > (16 << 20))
        return;
    std::vector<uint8> bytes(static_cast<size_t>(size));
    if (VSettingsStore::ReadData("FileSet", kFileSetType, bytes.data(), &size) != Y_OK)
        return;
    Unflatten(bytes.data(), bytes.size(), &fGlobalSets);
}

void VFileSetManager::RemoveGlobalRecord()
{
    VSettingsStore::RemoveData("FileSet", kFileSetType);
}

void VFileSetManager::SetProjectSets(const FileSetBlock* block)
{
    // Unflatten appends, so the old sets must go first; a null block just leaves the project
    // without sets.
    DeleteSets(&fProjectSets);
    if (block != nullptr)
        Unflatten(block->bytes.data(), block->bytes.size(), &fProjectSets);
}

VFileSet* VFileSetManager::FindFileSet(const char* name)
{
    // Global sets are looked at first, so one hides a project set of the same name, also from
    // RemoveFileSet.
    for (const VPtrList<VFileSet*>* list : {&fGlobalSets, &fProjectSets}) {
        for (int32 i = 0; i < list->CountItems(); i++) {
            if (list->ItemAt(i)->name == name)
                return list->ItemAt(i);
        }
    }
    return nullptr;
}

bool VFileSetManager::RemoveFileSet(const char* name)
{
    VFileSet* set = FindFileSet(name);
    // False stands for a name not found as well as for a removed global set.
    if (set == nullptr)
        return false;
    const bool project = fProjectSets.HasItem(set);
    if (project) {
        fProjectSets.RemoveItem(set);
    } else {
        fGlobalSets.RemoveItem(set);
        SaveGlobalSets();
    }
    delete set;
    return project;
}

void VFileSetManager::DeleteSets(VPtrList<VFileSet*>* sets)
{
    for (int32 i = 0; i < sets->CountItems(); i++)
        delete sets->ItemAt(i);
    sets->MakeEmpty();
}
