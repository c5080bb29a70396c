// Resource files: the "OXRF" container of instrument and song files. Every
// number is big-endian; entries are chained by absolute offsets. Reading is
// bounded by the file: an offset, a count or a length that points outside it
// ends the walk instead of reading past the data.
#include "EngineInternal.h"

#include <fcntl.h>
#include <mutex>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace eng {

namespace {

// Stores and finds blocks of data by type and id in container files or in images in memory.
// Opening for reading indexes the chain of entries and puts the file at the front of gFiles, a
// list guarded by gFilesLock; lookups across files search from the front, so a newer or promoted
// file hides the same resource in an older one. ReadAt is the bounded read beneath the index and
// the lookups. AddResource writes through the descriptor and leaves the index alone, so lookups
// find its entries after a reopen for reading.
constexpr uint32 kValid = 0x464C4154;  // 'FLAT'
constexpr uint32 kMagic = 0x4F585246;  // 'OXRF'
constexpr uint32 kEntryMinimum = 17;  // next, type, id, name length, data length

// Guards gFiles and gFileCount. It is not recursive, so code that runs with it held, such as
// GetFileResource and ReadData, must not take it again.
std::mutex gFilesLock;
ResourceFile* gFiles[kMaxOpenFiles];
int gFileCount = 0;

bool ReadAt(ResourceFile* file, uint64 offset, void* to, size_t length)
{
    // The length is compared with what is left after the offset, so no sum can wrap. With a file
    // of 100 bytes and an offset of 90, a length of 10 passes and 11 fails.
    if (offset > file->fileSize || length > file->fileSize - offset)
        return false;
    if (file->image != nullptr) {
        memcpy(to, file->image + offset, length);
        return true;
    }
    size_t done = 0;
    // pread may deliver less than asked, so the loop goes on from where it stopped. A return of 0
    // means the file has become shorter than fileSize, and the read fails as a whole.
    while (done < length) {
        ssize_t n = pread(file->fd, (uint8*)to + done, length - done, off_t(offset + done));
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Walks the chain and builds the index; false when the header is not ours.
bool BuildIndex(ResourceFile* file)
{
    uint8 header[12];
    if (!ReadAt(file, 0, header, 12) || ReadBE32(header) != kMagic)
        return false;
    uint32 count = ReadBE32(header + 8);
    // An entry takes at least 17 bytes, so the file bounds the count.
    uint64 most = (file->fileSize - 12) / kEntryMinimum;
    if (count > most)
        count = uint32(most);
    // The extra 24 bytes keep the request above zero for a container without entries. Lookups take
    // a null index to mean that none was built.
    file->index = (ResourceIndexEntry*)EngNewPtr(long(count) * long(sizeof(ResourceIndexEntry)) + 24);
    if (file->index == nullptr)
        return false;
    uint64 offset = 12;
    uint32 n = 0;
    while (n < count) {
        uint8 entry[13];
        if (!ReadAt(file, offset, entry, 13))
            break;
        uint32 next = ReadBE32(entry);
        uint32 nameLength = entry[12];
        uint8 lengthBytes[4];
        // The data length follows the name, so its place is known only after the name length is
        // read. For an entry at 12 with a name of 5 bytes, the length is at 30 and the data starts
        // at 34.
        if (!ReadAt(file, offset + 13 + nameLength, lengthBytes, 4))
            break;
        uint32 length = ReadBE32(lengthBytes);
        uint64 dataOffset = offset + 17 + nameLength;
        if (dataOffset + length > file->fileSize)
            break;
        ResourceIndexEntry& e = file->index[n++];
        e.type = ReadBE32(entry + 4);
        e.id = int32(ReadBE32(entry + 8));
        e.length = length;
        // This points at the name's length byte, not at its text; GetIndexedResource reads the
        // byte first and the text after it.
        e.nameOffset = uint32(offset + 12);
        e.dataOffset = uint32(dataOffset);
        // The chain runs forward only: a next offset that points back (or
        // into this entry) would loop.
        if (next == 0xFFFFFFFF || next <= offset || next >= file->fileSize)
            break;
        offset = next;
    }
    // The number of entries accepted, which is below the header's count when the walk ended early.
    // What was indexed up to that point stays usable.
    file->indexCount = n;
    return true;
}

bool AddToList(ResourceFile* file)
{
    std::lock_guard<std::mutex> lock(gFilesLock);
    if (gFileCount >= kMaxOpenFiles)
        return false;
    // Shifting the list back by one keeps it in order of age, newest first. The check for a full
    // list above leaves room for the last pointer.
    memmove(gFiles + 1, gFiles, sizeof(gFiles[0]) * size_t(gFileCount));
    gFiles[0] = file;
    gFileCount++;
    return true;
}

void RemoveFromList(ResourceFile* file)
{
    std::lock_guard<std::mutex> lock(gFilesLock);
    for (int i = 0; i < gFileCount; i++) {
        if (gFiles[i] == file) {
            memmove(gFiles + i, gFiles + i + 1, sizeof(gFiles[0]) * size_t(gFileCount - i - 1));
            gFileCount--;
            return;
        }
    }
}

// Hands out the data of one entry. With *owned false the pointer leads into the image and dies
// with CloseResourceFile; with *owned true it is a separate block that the caller disposes of. On
// null, *owned has not been set.
void* ReadData(ResourceFile* file, const ResourceIndexEntry& e, uint32* length, bool* owned)
{
    *length = e.length;
    if (file->image != nullptr && !file->copyOut) {
        *owned = false;
        return (void*)(file->image + e.dataOffset);
    }
    void* data = EngNewPtr(long(e.length));
    if (data == nullptr)
        return nullptr;
    if (!ReadAt(file, e.dataOffset, data, e.length)) {
        EngDisposePtr(data);
        return nullptr;
    }
    *owned = true;
    return data;
}

}  // namespace

// Opens a container for reading, or for appending, in which case it is created if need be. A file
// opened for writing gets no index, so lookups pass it over.
ResourceFile* OpenResourceFile(const char* path, bool forWriting)
{
    if (path == nullptr)
        return nullptr;
    int fd = open(path, forWriting ? O_RDWR : O_RDONLY);
    if (fd < 0 && forWriting) {
        // O_EXCL lets this succeed only if no file of that name exists, so one that is there but
        // refuses writing is not replaced.
        fd = open(path, O_RDWR | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            uint8 header[12];
            WriteBE32(header, kMagic);
            WriteBE32(header + 4, 1);
            WriteBE32(header + 8, 0);
            if (write(fd, header, 12) != 12) {
                close(fd);
                return nullptr;
            }
        }
    }
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return nullptr;
    }
    // The fields image, copyOut, index, indexCount and position are not assigned in this function,
    // so the block has to come zeroed: ReadAt tests image, and AddResource takes a position of 0
    // as unknown.
    ResourceFile* file = (ResourceFile*)EngNewPtr(sizeof(ResourceFile));
    if (file == nullptr) {
        close(fd);
        return nullptr;
    }
    CopyPath(file->path, sizeof(file->path), path);
    file->validity = kValid;
    file->fd = fd;
    file->fileSize = uint64(st.st_size);
    if (!AddToList(file)) {
        close(fd);
        EngDisposePtr(file);
        return nullptr;
    }
    // A file read that is not ours (empty, cut inside its header, another
    // kind) is no resource file: an instrument file like that gave a
    // synthesizer without instruments that played silence.
    if (!forWriting && !BuildIndex(file)) {
        CloseResourceFile(file);
        return nullptr;
    }
    return file;
}

// Opens a container held in memory. On success the file takes over the image, which
// CloseResourceFile disposes of with EngDisposePtr; on null the image is still the caller's. With
// copyOut, lookups return separate copies that outlive the file.
ResourceFile* OpenResourceImage(void* image, size_t size, bool copyOut)
{
    ResourceFile* file = (ResourceFile*)EngNewPtr(sizeof(ResourceFile));
    if (file == nullptr)
        return nullptr;
    file->validity = kValid;
    // No descriptor: AddResource refuses such a file and closing has nothing to close.
    file->fd = -1;
    file->image = (const uint8*)image;
    file->imageSize = size;
    file->fileSize = size;
    file->copyOut = copyOut;
    if (!AddToList(file)) {
        EngDisposePtr(file);
        return nullptr;
    }
    BuildIndex(file);
    return file;
}

void CloseResourceFile(ResourceFile* file)
{
    if (file == nullptr || file->validity != kValid)
        return;
    // Leaving the list comes before any memory is freed. It waits for the lock, so a GetResource
    // search in progress ends first and later ones no longer meet this file.
    RemoveFromList(file);
    EngDisposePtr(file->index);
    if (file->image != nullptr)
        EngDisposePtr((void*)file->image);
    if (file->fd >= 0)
        close(file->fd);
    file->validity = 0;
    EngDisposePtr(file);
}

void PromoteResourceFile(ResourceFile* file)
{
    std::lock_guard<std::mutex> lock(gFilesLock);
    for (int i = 0; i < gFileCount; i++) {
        if (gFiles[i] == file) {
            // The files ahead of this one move back a place and keep their order: A, B, C becomes
            // C, A, B when C is promoted.
            memmove(gFiles + 1, gFiles, sizeof(gFiles[0]) * size_t(i));
            gFiles[0] = file;
            return;
        }
    }
}

int CountOpenResourceFiles()
{
    std::lock_guard<std::mutex> lock(gFilesLock);
    return gFileCount;
}

// Searches one file and takes no lock, which lets GetResource call it with the lock held. If a
// type and id occur twice, the first entry in the chain wins. Null stands for a missing resource
// and for a failed read alike.
void* GetFileResource(ResourceFile* file, uint32 type, int32 id, uint32* length, bool* owned)
{
    if (file == nullptr || file->validity != kValid || file->index == nullptr)
        return nullptr;
    for (uint32 i = 0; i < file->indexCount; i++) {
        const ResourceIndexEntry& e = file->index[i];
        if (e.type == type && e.id == id)
            return ReadData(file, e, length, owned);
    }
    return nullptr;
}

void* GetResource(uint32 type, int32 id, uint32* length, bool* owned)
{
    std::lock_guard<std::mutex> lock(gFilesLock);
    for (int i = 0; i < gFileCount; i++) {
        void* data = GetFileResource(gFiles[i], type, id, length, owned);
        if (data != nullptr)
            return data;
    }
    return nullptr;
}

// Finds the entry number index, from 0, among those of one type. Counting starts anew in each
// file: with two entries in the first file and five in the second, index 1 comes from the first
// and index 3 is the second file's fourth. The name buffer must hold 256 bytes, 255 of text and
// the final zero.
void* GetIndexedResource(uint32 type, int32 index, int32* id, char* name, uint32* length, bool* owned)
{
    std::lock_guard<std::mutex> lock(gFilesLock);
    for (int f = 0; f < gFileCount; f++) {
        ResourceFile* file = gFiles[f];
        if (file->index == nullptr)
            continue;
        int32 seen = 0;
        for (uint32 i = 0; i < file->indexCount; i++) {
            const ResourceIndexEntry& e = file->index[i];
            if (e.type != type)
                continue;
            if (seen++ != index)
                continue;
            if (id != nullptr)
                *id = e.id;
            if (name != nullptr) {
                uint8 n = 0;
                name[0] = 0;
                if (ReadAt(file, e.nameOffset, &n, 1) && ReadAt(file, e.nameOffset + 1, name, n))
                    name[n] = 0;
            }
            return ReadData(file, e, length, owned);
        }
    }
    return nullptr;
}

// Appends an entry in three steps: the entry and its data at the end of the file, the link from
// the last entry, then the count in the header. A failure before the link leaves the old chain as
// it was.
bool AddResource(ResourceFile* file, uint32 type, int32 id, const char* name, const void* data, uint32 length)
{
    if (file == nullptr || file->fd < 0)
        return false;
    uint8 header[12];
    if (pread(file->fd, header, 12, 0) != 12 || ReadBE32(header) != kMagic)
        return false;
    uint32 count = ReadBE32(header + 8);
    struct stat st;
    if (fstat(file->fd, &st) != 0)
        return false;
    uint64 end = uint64(st.st_size);
    // Find the last entry of the chain and point it at the new one.
    uint64 offset = 12, last = 0;
    // A writer remembers its last entry; others walk the chain to it.
    bool known = count > 0 && file->position >= 12;
    if (known)
        last = file->position;
    // Ends with last at the final entry that can be reached. The count bounds the walk, and a link
    // that does not lead forward ends it, as in BuildIndex.
    for (uint32 i = 0; i < count && !known; i++) {
        uint8 next[4];
        if (pread(file->fd, next, 4, off_t(offset)) != 4)
            return false;
        last = offset;
        uint32 n = ReadBE32(next);
        if (n == 0xFFFFFFFF || n <= offset)
            break;
        offset = n;
    }
    // Links are 32 bits wide and 0xFFFFFFFF marks the end of the chain, so an entry must start
    // below that.
    if (end > 0xFFFFFFF0ull)
        return false;
    size_t nameLength = name != nullptr ? strnlen(name, 255) : 0;
    uint8 entry[13 + 255 + 4];
    WriteBE32(entry, 0xFFFFFFFF);
    WriteBE32(entry + 4, type);
    WriteBE32(entry + 8, uint32(id));
    entry[12] = uint8(nameLength);
    if (nameLength > 0)
        memcpy(entry + 13, name, nameLength);
    WriteBE32(entry + 13 + nameLength, length);
    size_t entryLength = 17 + nameLength;
    if (pwrite(file->fd, entry, entryLength, off_t(end)) != ssize_t(entryLength))
        return false;
    if (length > 0 && pwrite(file->fd, data, length, off_t(end + entryLength)) != ssize_t(length))
        return false;
    // The first entry needs no link, since readers start at offset 12, where a newly created file
    // ends.
    if (count > 0) {
        uint8 next[4];
        WriteBE32(next, uint32(end));
        if (pwrite(file->fd, next, 4, off_t(last)) != 4)
            return false;
    }
    // The count goes last because readers stop after that many entries; until it is written the
    // new one is not seen.
    WriteBE32(header + 8, count + 1);
    if (pwrite(file->fd, header, 12, 0) != 12)
        return false;
    file->position = size_t(end);
    file->fileSize = end + entryLength + length;
    return true;
}

}  // namespace eng
