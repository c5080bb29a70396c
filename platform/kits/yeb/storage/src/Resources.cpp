// YResources: the resource block reader and writer, and ELF sections.

#include "Resources.h"

#include "File.h"
#include "StoragePrivate.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// The header is 40 bytes: magic at 0, version at 8, count at 12, index offset at 16, index size at
// 24, checksum of the index at 32 and a zero word at 36. The readers use these positions as plain
// numbers, so the layout has to change in build_header, read_live_range and load_block together.
constexpr char kMagic[8] = {'V', 'R', 'D', 'N', 'R', 'S', 'R', 'C'};
constexpr uint32 kVersion = 1;
constexpr size_t kHeaderSize = 40;
// Checked before the count is multiplied or used to reserve memory; the largest product with
// kRecordFixed is 26000000.
constexpr uint32 kMaxCount = 1000000;
// The fixed part of an index record: type, id, data offset, data length and name length, 26 bytes
// in all. The name follows directly, without a terminating zero.
constexpr size_t kRecordFixed = 4 + 4 + 8 + 8 + 2;

// The put functions write the low byte first whatever the host's byte order: 0x1234 becomes 34 12.
// get is their counterpart.
void put16(std::string* s, uint16 v)
{
    for (int i = 0; i < 2; i++)
        s->push_back((char)(v >> (8 * i)));
}

void put32(std::string* s, uint32 v)
{
    for (int i = 0; i < 4; i++)
        s->push_back((char)(v >> (8 * i)));
}

void put64(std::string* s, uint64 v)
{
    for (int i = 0; i < 8; i++)
        s->push_back((char)(v >> (8 * i)));
}

// Reads n bytes, low byte first, with n at most 8. It checks no bounds; callers make sure the
// bytes are there.
uint64 get(const uint8* p, int n)
{
    uint64 v = 0;
    for (int i = 0; i < n; i++)
        v |= (uint64)p[i] << (8 * i);
    return v;
}

// Data then index of the items, laid out to start at `base` in the block.
void build_image(const std::vector<const YResources::Item*>& items, uint64 base, std::string* image,
    uint64* indexOffset, uint64* indexSize, uint32* crc)
{
    image->clear();
    std::vector<uint64> offsets;
    for (const YResources::Item* item : items) {
        // Offsets count from the start of the block, not of the image. With base 40 and items of 3
        // and 5 bytes the data lies at 40 and 43, and the index starts at 48.
        offsets.push_back(base + image->size());
        image->append(item->data);
    }
    *indexOffset = base + image->size();
    std::string index;
    for (size_t i = 0; i < items.size(); i++) {
        put32(&index, items[i]->type);
        put32(&index, (uint32)items[i]->id);
        put64(&index, offsets[i]);
        put64(&index, items[i]->data.size());
        put16(&index, (uint16)items[i]->name.size());
        index.append(items[i]->name);
    }
    *indexSize = index.size();
    *crc = (uint32)crc32(0, (const Bytef*)index.data(), (uInt)index.size());
    // The index goes behind the data because it needs the offsets. The checksum covers the index
    // alone, which lets read_live_range check a set without reading its data.
    image->append(index);
}

std::string build_header(uint32 count, uint64 indexOffset, uint64 indexSize, uint32 crc)
{
    std::string h(kMagic, sizeof(kMagic));
    put32(&h, kVersion);
    put32(&h, count);
    put64(&h, indexOffset);
    put64(&h, indexSize);
    put32(&h, crc);
    // Fills the header up to kHeaderSize. The readers here ignore this word.
    put32(&h, 0);
    return h;
}

// Repeats until all bytes are written, as pwrite may write fewer than asked or be interrupted by a
// signal. After an error, part of the data may already be in the file.
status_t pwrite_all(int fd, const void* data, size_t size, off_t at)
{
    const char* p = (const char*)data;
    while (size > 0) {
        ssize_t n = pwrite(fd, p, size, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return status_from_errno(errno);
        }
        p += n;
        size -= (size_t)n;
        at += n;
    }
    return Y_OK;
}

status_t pread_all(int fd, void* data, size_t size, off_t at)
{
    char* p = (char*)data;
    while (size > 0) {
        ssize_t n = pread(fd, p, size, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return status_from_errno(errno);
        }
        // The file ended before the range did, for instance because it was shortened after its
        // size was taken. Without this test the loop would not end.
        if (n == 0)
            return Y_BAD_DATA;
        p += n;
        size -= (size_t)n;
        at += n;
    }
    return Y_OK;
}

// A lock of the whole file while one set is read or written, so two
// writers (two programs, or two objects of one) never lay their sets over
// each other and no reader sees a set half written. An open file
// description lock, apart from YNode::Lock's flock. A file system without
// locks is read and written as before.
class SetLock {
public:
    SetLock(int fd, short type) : fFd(fd)
    {
        // Zeroed on purpose: a start and length of 0 cover the whole file however it grows, and
        // this kind of lock requires the process id field to be 0.
        struct flock lock = {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        while (fcntl(fFd, F_OFD_SETLKW, &lock) != 0) {
            if (errno != EINTR) {
                // Marks the lock as not held, so the destructor has nothing to release.
                fFd = -1;
                return;
            }
        }
    }
    ~SetLock()
    {
        if (fFd < 0)
            return;
        struct flock lock = {};
        lock.l_type = F_UNLCK;
        lock.l_whence = SEEK_SET;
        fcntl(fFd, F_OFD_SETLK, &lock);
    }
    SetLock(const SetLock&) = delete;
    SetLock& operator=(const SetLock&) = delete;

private:
    int fFd;
};

// Where the set that the file holds now lies (its data and index); false
// when the file holds none (new, emptied or damaged). Read from the header
// and index alone, under the writer's lock.
bool read_live_range(int fd, uint64* start, uint64* end)
{
    off_t size = lseek(fd, 0, SEEK_END);
    uint8 header[kHeaderSize];
    if (size < (off_t)kHeaderSize || pread_all(fd, header, sizeof(header), 0) != Y_OK
        || memcmp(header, kMagic, sizeof(kMagic)) != 0 || get(header + 8, 4) != kVersion)
        return false;
    uint64 count = get(header + 12, 4);
    // The order of these tests matters: the index offset is known to lie within the file before it
    // is subtracted from the size, so the unsigned subtraction cannot wrap.
    uint64 indexOffset = get(header + 16, 8);
    uint64 indexSize = get(header + 24, 8);
    if (count > kMaxCount || indexOffset < kHeaderSize || indexOffset > (uint64)size
        || indexSize > (uint64)size - indexOffset || indexSize < count * kRecordFixed)
        return false;
    std::string index(indexSize, '\0');
    if (pread_all(fd, index.data(), index.size(), (off_t)indexOffset) != Y_OK
        || (uint32)crc32(0, (const Bytef*)index.data(), (uInt)indexSize) != (uint32)get(header + 32, 4))
        return false;
    const uint8* p = (const uint8*)index.data();
    // Starts from the index and widens over the data of each item. With data at 40 to 48 and an
    // index at 48 to 100 the range is 40 to 100. Empty items occupy no bytes and are passed over.
    uint64 liveStart = indexOffset, liveEnd = indexOffset + indexSize;
    for (uint64 i = 0, at = 0; i < count; i++) {
        // Here at never exceeds indexSize, since both advances are tested first, so the difference
        // cannot wrap.
        if (indexSize - at < kRecordFixed)
            return false;
        uint64 offset = get(p + at + 8, 8);
        uint64 length = get(p + at + 16, 8);
        uint64 nameLength = get(p + at + 24, 2);
        at += kRecordFixed;
        if (indexSize - at < nameLength || offset > (uint64)size || length > (uint64)size - offset)
            return false;
        at += nameLength;
        if (length > 0) {
            liveStart = std::min(liveStart, offset);
            liveEnd = std::max(liveEnd, offset + length);
        }
    }
    *start = liveStart;
    *end = liveEnd;
    return true;
}

// Finds the resource section of an ELF file; Y_ENTRY_NOT_FOUND when the file
// has none, Y_BAD_DATA for a damaged file.
status_t find_elf_section(int fd, uint64* offset, uint64* size)
{
    off_t fileSize = lseek(fd, 0, SEEK_END);
    Elf64_Ehdr eh;
    if (fileSize < (off_t)sizeof(eh) || pread_all(fd, &eh, sizeof(eh), 0) != Y_OK)
        return Y_BAD_DATA;
    // Continues with 64-bit little-endian files alone, as the structures below are read straight
    // from the file without conversion.
    if (memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64
        || eh.e_ident[EI_DATA] != ELFDATA2LSB)
        return Y_BAD_DATA;
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 || eh.e_shstrndx >= eh.e_shnum)
        return Y_BAD_DATA;
    // The section count is a 16-bit field, so the product is small, but the offset comes from the
    // file and may be huge; the last comparison catches a sum that wrapped.
    uint64 tableEnd = eh.e_shoff + (uint64)eh.e_shnum * sizeof(Elf64_Shdr);
    if (eh.e_shoff > (uint64)fileSize || tableEnd > (uint64)fileSize || tableEnd < eh.e_shoff)
        return Y_BAD_DATA;
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    if (pread_all(fd, sections.data(), sections.size() * sizeof(Elf64_Shdr), (off_t)eh.e_shoff) != Y_OK)
        return Y_BAD_DATA;
    const Elf64_Shdr& strtab = sections[eh.e_shstrndx];
    // The string table is limited to 16 MiB before memory is taken for it.
    if (strtab.sh_offset > (uint64)fileSize || strtab.sh_size > (uint64)fileSize - strtab.sh_offset
        || strtab.sh_size > (1 << 24))
        return Y_BAD_DATA;
    std::string names(strtab.sh_size, '\0');
    if (pread_all(fd, names.data(), names.size(), (off_t)strtab.sh_offset) != Y_OK)
        return Y_BAD_DATA;
    for (const Elf64_Shdr& s : sections) {
        if (s.sh_name >= names.size())
            continue;
        const char* name = names.c_str() + s.sh_name;
        // strnlen returning all the remaining bytes means that no zero was found among them.
        if (strnlen(name, names.size() - s.sh_name) == names.size() - s.sh_name)
            continue;   // not terminated inside the table
        // A SHT_NOBITS section takes up no bytes in the file, so its offset and size describe
        // nothing that could be read. The first other section with the name wins.
        if (strcmp(name, Y_RESOURCE_SECTION) != 0 || s.sh_type == SHT_NOBITS)
            continue;
        if (s.sh_offset > (uint64)fileSize || s.sh_size > (uint64)fileSize - s.sh_offset)
            return Y_BAD_DATA;
        *offset = s.sh_offset;
        *size = s.sh_size;
        return Y_OK;
    }
    return Y_ENTRY_NOT_FOUND;
}

} // namespace

// Makes a complete block that starts at offset 0, as load_block expects it: the header, then an
// image laid out from byte 40 on.
std::string build_resource_block(const std::vector<YResources::Item>& items)
{
    std::vector<const YResources::Item*> ptrs;
    for (const YResources::Item& item : items)
        ptrs.push_back(&item);
    std::string image;
    uint64 indexOffset, indexSize;
    uint32 crc;
    build_image(ptrs, kHeaderSize, &image, &indexOffset, &indexSize, &crc);
    return build_header((uint32)items.size(), indexOffset, indexSize, crc) + image;
}

YResources::YResources()
    : fStatus(Y_NO_INIT), fFile(nullptr), fReadOnly(true), fDirty(false)
{
}

// The outcome of SetTo stays in fStatus. The file is borrowed, not owned, and must outlive this
// object or its next Unset, since pending changes are written through it.
YResources::YResources(YFile* file, bool clobber) : YResources()
{
    SetTo(file, clobber);
}

YResources::~YResources()
{
    // The result of this Sync reaches nobody. A caller who has to know whether the changes were
    // stored calls Sync first.
    if (fDirty && !fReadOnly)
        Sync();
}

// Pending changes are written before the object lets go of its file. If that fails they are lost
// with the items, so call Sync beforehand where it matters.
void YResources::Unset()
{
    if (fDirty && !fReadOnly && fStatus == Y_OK)
        Sync();
    fStatus = Y_NO_INIT;
    fFile = nullptr;
    fReadOnly = true;
    fDirty = false;
    fItems.clear();
}

// Checks the whole index first, then copies in a second pass. It can fail after some items were
// added, so the callers clear fItems on an error.
status_t YResources::load_block(const std::string& block)
{
    fItems.clear();
    const uint8* p = (const uint8*)block.data();
    size_t size = block.size();
    if (size < kHeaderSize || memcmp(p, kMagic, sizeof(kMagic)) != 0)
        return Y_BAD_DATA;
    if (get(p + 8, 4) != kVersion)
        return Y_BAD_DATA;
    uint64 count = get(p + 12, 4);
    uint64 indexOffset = get(p + 16, 8);
    uint64 indexSize = get(p + 24, 8);
    uint32 crc = (uint32)get(p + 32, 4);
    if (count > kMaxCount || indexOffset < kHeaderSize || indexOffset > size
        || indexSize > size - indexOffset || indexSize < count * kRecordFixed)
        return Y_BAD_DATA;
    const uint8* index = p + indexOffset;
    if ((uint32)crc32(0, (const Bytef*)index, (uInt)indexSize) != crc)
        return Y_BAD_DATA;
    size_t at = 0;
    // Our writer gives every resource bytes of its own. Records whose ranges
    // overlap or repeat are refused before anything is copied: copying each
    // would turn a small file into gigabytes.
    std::vector<std::pair<uint64, uint64>> ranges;
    ranges.reserve(count);
    for (uint64 i = 0, scan = 0; i < count; i++) {
        if (indexSize - scan < kRecordFixed)
            return Y_BAD_DATA;
        uint64 offset = get(index + scan + 8, 8);
        uint64 length = get(index + scan + 16, 8);
        uint16 nameLength = (uint16)get(index + scan + 24, 2);
        scan += kRecordFixed;
        if (indexSize - scan < nameLength)
            return Y_BAD_DATA;
        scan += nameLength;
        if (offset < kHeaderSize || offset > size || length > size - offset)
            return Y_BAD_DATA;
        if (length > 0)
            ranges.emplace_back(offset, offset + length);
    }
    // Once sorted by start, comparing neighbours is enough to find an overlap. 40 to 43 and 43 to
    // 48 pass, as the end is exclusive; 40 to 44 and 43 to 48 are refused.
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); i++) {
        if (ranges[i].first < ranges[i - 1].second)
            return Y_BAD_DATA;
    }
    for (uint64 i = 0; i < count; i++) {
        if (indexSize - at < kRecordFixed)
            return Y_BAD_DATA;
        auto item = std::make_unique<Item>();
        item->type = (type_code)get(index + at, 4);
        // Through uint32 the id gets its sign back: ff ff ff ff reads as -1.
        item->id = (int32)(uint32)get(index + at + 4, 4);
        uint64 offset = get(index + at + 8, 8);
        uint64 length = get(index + at + 16, 8);
        uint16 nameLength = (uint16)get(index + at + 24, 2);
        at += kRecordFixed;
        if (nameLength >= Y_FILE_NAME_LENGTH || indexSize - at < nameLength)
            return Y_BAD_DATA;
        item->name.assign((const char*)index + at, nameLength);
        // Names are handed out as C strings by GetResourceInfo, where an embedded zero would cut
        // them short.
        if (item->name.find('\0') != std::string::npos)
            return Y_BAD_DATA;
        at += nameLength;
        if (offset < kHeaderSize || offset > size || length > size - offset)
            return Y_BAD_DATA;
        item->data.assign((const char*)p + offset, length);
        fItems.push_back(std::move(item));
    }
    // The records must fill the index exactly; bytes left over mean that count and size disagree.
    if (at != indexSize)
        return Y_BAD_DATA;
    return Y_OK;
}

// The data is copied, so the caller may free the buffer afterwards. There is no file behind the
// set, hence it is read-only. An empty buffer ends as Y_BAD_DATA, being shorter than a header.
status_t YResources::SetToData(const void* data, size_t size)
{
    Unset();
    if (data == nullptr && size > 0)
        return fStatus = Y_BAD_VALUE;
    std::string block((const char*)data, size);
    fStatus = load_block(block);
    if (fStatus != Y_OK)
        fItems.clear();
    fReadOnly = true;
    return fStatus;
}

status_t YResources::SetTo(YFile* file, bool clobber)
{
    // Runs before the lock is taken, because it may write the previous set to its own file and
    // takes a lock of its own there.
    Unset();
    if (file == nullptr || file->InitCheck() != Y_OK)
        return fStatus = Y_BAD_VALUE;
    int fd = file->FD();
    SetLock lock(fd, F_RDLCK);
    off_t size = lseek(fd, 0, SEEK_END);
    if (size < 0)
        return fStatus = status_from_errno(errno);
    char magic[8] = {};
    // An executable is recognised by its first four bytes before clobber is looked at. Its
    // resources are loaded read-only even when the file is writable and clobber is set.
    bool isElf = size >= 4 && pread(fd, magic, 4, 0) == 4 && memcmp(magic, ELFMAG, SELFMAG) == 0;
    if (isElf) {
        uint64 offset = 0, length = 0;
        status_t status = find_elf_section(fd, &offset, &length);
        if (status == Y_ENTRY_NOT_FOUND) {
            fFile = file;
            fReadOnly = true;
            return fStatus = Y_OK;   // an executable without resources
        }
        if (status != Y_OK)
            return fStatus = status;
        std::string block(length, '\0');
        status = pread_all(fd, block.data(), block.size(), (off_t)offset);
        if (status == Y_OK)
            status = load_block(block);
        if (status != Y_OK) {
            fItems.clear();
            return fStatus = status;
        }
        fFile = file;
        fReadOnly = true;
        return fStatus = Y_OK;
    }
    fFile = file;
    fReadOnly = !file->IsWritable();
    if (clobber) {
        if (fReadOnly) {
            fFile = nullptr;
            return fStatus = Y_NOT_ALLOWED;
        }
        // The old content is neither read nor removed yet. Marking the set dirty makes the next
        // Sync write it even if nothing is added, so clobbering with no resources stores an empty
        // set.
        fDirty = true;
        return fStatus = Y_OK;
    }
    // A new, empty file counts as an empty set and can be filled if it is writable.
    if (size == 0)
        return fStatus = Y_OK;
    // Refused before memory of that size is taken. Exactly 2 GiB still passes.
    if (size > (off_t)1 << 31) {
        fFile = nullptr;
        return fStatus = Y_BAD_DATA;
    }
    std::string block((size_t)size, '\0');
    status_t status = pread_all(fd, block.data(), block.size(), 0);
    if (status == Y_OK)
        status = load_block(block);
    if (status != Y_OK) {
        fItems.clear();
        fFile = nullptr;
        return fStatus = status;
    }
    return fStatus = Y_OK;
}

// A null address means the running program itself; otherwise dladdr names the program or library
// that contains the address.
status_t YResources::SetToImage(const void* address)
{
    std::string path = "/proc/self/exe";
    if (address != nullptr) {
        Dl_info info;
        if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
            return fStatus = Y_BAD_VALUE;
        path = info.dli_fname;
    }
    auto file = std::make_unique<YFile>(path.c_str(), Y_READ_ONLY);
    if (file->InitCheck() != Y_OK)
        return fStatus = file->InitCheck();
    status_t status = SetTo(file.get(), false);
    // Keep the data, drop the descriptor: image resources never write back.
    fFile = nullptr;
    // The file object dies at the end of this method, so fFile had to be cleared. Loading still
    // works, since SetTo copied the items into memory.
    fReadOnly = true;
    return status;
}

// The first match in file order is returned. AddResource keeps type and id unique among the items
// it adds, but a name may occur more than once.
YResources::Item* YResources::find(type_code type, int32 id)
{
    for (auto& item : fItems)
        if (item->type == type && item->id == id)
            return item.get();
    return nullptr;
}

YResources::Item* YResources::find(type_code type, const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (auto& item : fItems)
        if (item->type == type && item->name == name)
            return item.get();
    return nullptr;
}

// The pointer refers to the item's own bytes and stays owned by this object. It is valid until
// that item is changed or removed or the object is reset. Adding other resources does not move it,
// because the vector holds pointers to the items and not the items themselves.
const void* YResources::LoadResource(type_code type, int32 id, size_t* size)
{
    Item* item = fStatus == Y_OK ? find(type, id) : nullptr;
    if (item == nullptr)
        return nullptr;
    if (size != nullptr)
        *size = item->data.size();
    return item->data.data();
}

const void* YResources::LoadResource(type_code type, const char* name, size_t* size)
{
    Item* item = fStatus == Y_OK ? find(type, name) : nullptr;
    if (item == nullptr)
        return nullptr;
    if (size != nullptr)
        *size = item->data.size();
    return item->data.data();
}

status_t YResources::PreloadResourceType(type_code)
{
    return fStatus;   // everything is in memory already
}

status_t YResources::AddResource(type_code type, int32 id, const void* data, size_t size,
    const char* name)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (fReadOnly)
        return Y_NOT_ALLOWED;
    if (data == nullptr && size > 0)
        return Y_BAD_VALUE;
    if (name != nullptr && strnlen(name, Y_FILE_NAME_LENGTH) >= Y_FILE_NAME_LENGTH)
        return Y_NAME_TOO_LONG;
    // An existing resource with this type and id is replaced in place, name included: passing no
    // name clears the old one. Pointers to its former data must not be used afterwards. The file
    // changes at the next Sync.
    Item* item = find(type, id);
    if (item == nullptr) {
        fItems.push_back(std::make_unique<Item>());
        item = fItems.back().get();
        item->type = type;
        item->id = id;
    }
    item->name = name != nullptr ? name : "";
    item->data.assign((const char*)data, size);
    fDirty = true;
    return Y_OK;
}

bool YResources::HasResource(type_code type, int32 id)
{
    return fStatus == Y_OK && find(type, id) != nullptr;
}

bool YResources::HasResource(type_code type, const char* name)
{
    return fStatus == Y_OK && find(type, name) != nullptr;
}

status_t YResources::RemoveResource(type_code type, int32 id)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (fReadOnly)
        return Y_NOT_ALLOWED;
    for (size_t i = 0; i < fItems.size(); i++) {
        if (fItems[i]->type == type && fItems[i]->id == id) {
            fItems.erase(fItems.begin() + (long)i);
            fDirty = true;
            return Y_OK;
        }
    }
    return Y_ENTRY_NOT_FOUND;
}

status_t YResources::RemoveResource(const void* resource)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (fReadOnly)
        return Y_NOT_ALLOWED;
    for (size_t i = 0; i < fItems.size(); i++) {
        // Matches the address and not the content, so the pointer has to be the one LoadResource
        // returns for the item now.
        if (resource != nullptr && fItems[i]->data.data() == resource) {
            fItems.erase(fItems.begin() + (long)i);
            fDirty = true;
            return Y_OK;
        }
    }
    return Y_BAD_VALUE;
}

status_t YResources::WriteResource(type_code type, int32 id, const void* data, off_t offset,
    size_t size)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (fReadOnly)
        return Y_NOT_ALLOWED;
    Item* item = find(type, id);
    if (item == nullptr)
        return Y_ENTRY_NOT_FOUND;
    if (offset < 0 || (data == nullptr && size > 0) || (uint64)offset + size > ((uint64)1 << 31))
        return Y_BAD_VALUE;
    // Writing past the end extends the resource, and a gap is filled with zeros: 2 bytes written
    // at offset 6 of a 4-byte resource make it 8 bytes long, with bytes 4 and 5 zero.
    if (item->data.size() < (size_t)offset + size)
        item->data.resize((size_t)offset + size, '\0');
    if (size > 0)
        memcpy(&item->data[(size_t)offset], data, size);
    // Just the copy in memory has changed; Sync stores it.
    fDirty = true;
    return Y_OK;
}

// Copies what there is and does not say how much: 5 bytes asked for at offset 8 of a 10-byte
// resource give 2, and an offset at or past the end gives none, both with Y_OK. Callers take the
// size from GetResourceInfo first.
status_t YResources::ReadResource(type_code type, int32 id, void* data, off_t offset, size_t size)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    Item* item = find(type, id);
    if (item == nullptr)
        return Y_ENTRY_NOT_FOUND;
    if (offset < 0 || (data == nullptr && size > 0))
        return Y_BAD_VALUE;
    if ((uint64)offset >= item->data.size())
        return Y_OK;
    size_t n = std::min(size, item->data.size() - (size_t)offset);
    memcpy(data, item->data.data() + offset, n);
    return Y_OK;
}

// Walks all resources in the order they are held. Removing one moves the later ones down, so a
// loop that removes must not advance its index. Each output may be null.
bool YResources::GetResourceInfo(int32 byIndex, type_code* type, int32* id, const char** name,
    size_t* size)
{
    if (fStatus != Y_OK || byIndex < 0 || (size_t)byIndex >= fItems.size())
        return false;
    const Item& item = *fItems[(size_t)byIndex];
    if (type) *type = item.type;
    if (id) *id = item.id;
    if (name) *name = item.name.c_str();
    if (size) *size = item.data.size();
    return true;
}

bool YResources::GetResourceInfo(type_code type, int32 byIndex, int32* id, const char** name,
    size_t* size)
{
    if (fStatus != Y_OK || byIndex < 0)
        return false;
    // Counts items of this type alone. With types A, B, A, index 1 of type A is the third item.
    int32 n = 0;
    for (auto& item : fItems) {
        if (item->type != type)
            continue;
        if (n++ == byIndex) {
            if (id) *id = item->id;
            if (name) *name = item->name.c_str();
            if (size) *size = item->data.size();
            return true;
        }
    }
    return false;
}

bool YResources::GetResourceInfo(type_code type, int32 id, const char** name, size_t* size)
{
    Item* item = fStatus == Y_OK ? find(type, id) : nullptr;
    if (item == nullptr)
        return false;
    if (name) *name = item->name.c_str();
    if (size) *size = item->data.size();
    return true;
}

bool YResources::GetResourceInfo(type_code type, const char* name, int32* id, size_t* size)
{
    Item* item = fStatus == Y_OK ? find(type, name) : nullptr;
    if (item == nullptr)
        return false;
    if (id) *id = item->id;
    if (size) *size = item->data.size();
    return true;
}

// Writes the set so that an interruption leaves a whole one: the new data and index go where the
// old set is not, and rewriting the header is what switches over. The lock is held through both
// rounds, so no cooperating writer comes in between.
status_t YResources::Sync()
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (fReadOnly || fFile == nullptr)
        return Y_NOT_ALLOWED;
    if (!fDirty)
        return Y_OK;
    int fd = fFile->FD();
    std::vector<const Item*> items;
    for (auto& item : fItems)
        items.push_back(item.get());
    SetLock lock(fd, F_WRLCK);
    for (;;) {
        // The live set is the one the file holds now: another writer may
        // have replaced the one this object read.
        uint64 liveStart = 0, liveEnd = 0;
        // Without a valid set there is nothing to preserve, and the new one goes to the front.
        if (!read_live_range(fd, &liveStart, &liveEnd))
            liveEnd = 0;
        // Lay the new set out where it does not touch the live one.
        std::string image;
        uint64 indexOffset, indexSize;
        uint32 crc;
        build_image(items, kHeaderSize, &image, &indexOffset, &indexSize, &crc);
        uint64 base = kHeaderSize;
        if (liveEnd > 0 && kHeaderSize + image.size() > liveStart) {
            base = liveEnd;
            // Moving the base changes the offsets in the index but not the size of the image, as
            // offsets have a fixed width. The size test made with the first layout therefore still
            // holds.
            build_image(items, base, &image, &indexOffset, &indexSize, &crc);
        }
        status_t status = pwrite_all(fd, image.data(), image.size(), (off_t)base);
        // The image has to be on disk before the header points to it. In the other order a crash
        // could leave a header that refers to bytes not yet written.
        if (status == Y_OK && fsync(fd) != 0)
            status = status_from_errno(errno);
        if (status != Y_OK)
            return status;
        std::string header = build_header((uint32)items.size(), indexOffset, indexSize, crc);
        status = pwrite_all(fd, header.data(), header.size(), 0);
        if (status == Y_OK && fsync(fd) != 0)
            status = status_from_errno(errno);
        if (status != Y_OK)
            return status;
        uint64 end = base + image.size();
        // Cuts off what lies behind the new set, which may include the old one. This waits until
        // the new header is on disk, since until then the old set is the valid one.
        if (ftruncate(fd, (off_t)end) != 0)
            return status_from_errno(errno);
        fDirty = false;
        // The old set before this one is dead now: when the new set fits
        // there and most of the file is dead, write it once more at the front.
        if (!(base > kHeaderSize && kHeaderSize + image.size() <= base && base > 2 * image.size()))
            return Y_OK;
        // Example: a live set at 40 to 1040 and a new image of 300 bytes. It is first written at
        // 1040; as 340 fits below 1040 and 1040 exceeds 600, a second round puts it at 40 and cuts
        // the file to 340. That round has the base 40 and so ends the loop. Dirty again, the
        // object will retry if the round fails.
        fDirty = true;
    }
}

// Writes a copy of the set to another file and leaves this object's own file and its dirty flag
// alone. It does not ask for a writable set, so resources read from an executable can be stored as
// a plain resource file this way.
status_t YResources::WriteTo(YFile* file)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (file == nullptr || file->InitCheck() != Y_OK || !file->IsWritable())
        return Y_BAD_VALUE;
    // The items are copied because build_resource_block takes them by value in one vector, while
    // this object holds pointers.
    std::vector<Item> items;
    for (auto& item : fItems)
        items.push_back(*item);
    std::string block = build_resource_block(items);
    int fd = file->FD();
    SetLock lock(fd, F_WRLCK);
    if (ftruncate(fd, 0) != 0)
        return status_from_errno(errno);
    status_t status = pwrite_all(fd, block.data(), block.size(), 0);
    if (status == Y_OK && fsync(fd) != 0)
        status = status_from_errno(errno);
    return status;
}

// Reads the other file into a temporary object and adds its items one by one. Where type and id
// are the same, the other file's resource wins. A failure part of the way leaves the items already
// merged, and nothing reaches this object's file before Sync.
status_t YResources::MergeFrom(YFile* file)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    YResources other;
    status_t status = other.SetTo(file, false);
    if (status != Y_OK)
        return status;
    for (auto& item : other.fItems) {
        status = AddResource(item->type, item->id, item->data.data(), item->data.size(),
            item->name.c_str());
        if (status != Y_OK)
            return status;
    }
    return Y_OK;
}
