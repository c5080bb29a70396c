// A read-only reader of FAT volumes; see FatReader.h.

#include "FatReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace fat {

namespace {

uint16 le16(const uint8* p)
{
    return uint16(p[0] | p[1] << 8);
}

uint32 le32(const uint8* p)
{
    return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

bool power_of_two(uint32 n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

void append_utf8(std::string* text, uint32 c)
{
    if (c < 0x80) {
        *text += char(c);
    } else if (c < 0x800) {
        *text += char(0xC0 | c >> 6);
        *text += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *text += char(0xE0 | c >> 12);
        *text += char(0x80 | (c >> 6 & 0x3F));
        *text += char(0x80 | (c & 0x3F));
    } else {
        *text += char(0xF0 | c >> 18);
        *text += char(0x80 | (c >> 12 & 0x3F));
        *text += char(0x80 | (c >> 6 & 0x3F));
        *text += char(0x80 | (c & 0x3F));
    }
}

// A long name's UTF-16 units as UTF-8; a lone surrogate is U+FFFD.
std::string utf16_to_utf8(const std::vector<uint16>& units)
{
    std::string text;
    for (size_t i = 0; i < units.size(); i++) {
        uint32 c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        append_utf8(&text, c);
    }
    return text;
}

// The upper half of code page 437, the OEM set of short names.
const uint16 kCp437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC,
    0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310,
    0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C,
    0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF,
    0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2,
    0x25A0, 0x00A0,
};

// The 8.3 name of a short entry, in the case its flags give (base and
// extension each in lower case when asked), or as stored.
std::string short_name(const uint8* e, bool flaggedCase = true)
{
    auto part = [&](int from, int size, bool lower) {
        int length = size;
        while (length > 0 && e[from + length - 1] == ' ')
            length--;
        std::string text;
        for (int i = 0; i < length; i++) {
            uint8 c = e[from + i];
            if (i == 0 && from == 0 && c == 0x05)
                c = 0xE5;   // a name that begins with 0xE5 keeps 0x05 there
            if (c >= 0x80)
                append_utf8(&text, kCp437[c - 0x80]);
            else if (c < 0x20 || c == '/')
                text += '_';
            else
                text += char(lower && c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        return text;
    };
    std::string name = part(0, 8, flaggedCase && (e[12] & 0x08) != 0);
    std::string extension = part(8, 3, flaggedCase && (e[12] & 0x10) != 0);
    if (!extension.empty())
        name += "." + extension;
    return name;
}

// The upper case of a character, as FAT compares names: the simple
// mappings of the Latin, Greek and Cyrillic letters and of the fullwidth
// forms; any other character is its own.
uint32 upper_case(uint32 c)
{
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    if (c == 0xFF)
        return 0x178;
    // Latin Extended-A: pairs of upper then lower, but for two runs where
    // the lower one comes second after an odd upper one.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c & ~1u;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) != 0 ? c : c - 1;
    if (c >= 0x1E00 && c <= 0x1EFF && !(c >= 0x1E96 && c <= 0x1E9F))
        return c & ~1u;
    // Greek.
    if (c == 0x3AC)
        return 0x386;
    if (c >= 0x3AD && c <= 0x3AF)
        return c - 0x25;
    if (c == 0x3C2)
        return 0x3A3;   // the final sigma
    if (c >= 0x3B1 && c <= 0x3CB)
        return c - 0x20;
    if (c == 0x3CC)
        return 0x38C;
    if (c == 0x3CD || c == 0x3CE)
        return c - 0x3F;
    // Cyrillic.
    if (c >= 0x430 && c <= 0x44F)
        return c - 0x20;
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
        return c & ~1u;
    if (c >= 0xFF41 && c <= 0xFF5A)
        return c - 0x20;
    return c;
}

// A UTF-8 name in upper case, for comparing names as FAT does. Bytes that
// are no UTF-8 stay as they are.
std::string folded(const std::string& name)
{
    std::string out;
    for (size_t i = 0; i < name.size();) {
        uint8 b = uint8(name[i]);
        int length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        uint32 c = length == 1 ? b : length == 2 ? b & 0x1Fu : length == 3 ? b & 0x0Fu : b & 0x07u;
        bool whole = length != 0 && i + size_t(length) <= name.size();
        for (int k = 1; whole && k < length; k++) {
            uint8 next = uint8(name[i + size_t(k)]);
            whole = (next & 0xC0) == 0x80;
            c = c << 6 | (next & 0x3F);
        }
        if (!whole) {
            out += char(b);
            i++;
            continue;
        }
        append_utf8(&out, upper_case(c));
        i += size_t(length);
    }
    return out;
}

uint8 short_checksum(const uint8* e)
{
    uint8 sum = 0;
    for (int i = 0; i < 11; i++)
        sum = uint8(((sum & 1) << 7) + (sum >> 1) + e[i]);
    return sum;
}

// Whether a long name may name a node: no slash, no NUL, not "." or "..".
bool fit_name(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

timespec seconds(time_t when, long nanoseconds = 0)
{
    timespec t;
    t.tv_sec = when;
    t.tv_nsec = nanoseconds;
    return t;
}

}   // namespace

bool fat_time(uint16 date, uint16 time, time_t* when)
{
    if (date == 0)
        return false;
    int day = date & 0x1F;
    int month = date >> 5 & 0x0F;
    if (day == 0 || month == 0 || month > 12)
        return false;
    struct tm t {};
    t.tm_year = 80 + (date >> 9);
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = time >> 11;
    t.tm_min = time >> 5 & 0x3F;
    t.tm_sec = (time & 0x1F) * 2;
    t.tm_isdst = -1;
    time_t made = mktime(&t);
    if (made == time_t(-1))
        return false;
    *when = made;
    return true;
}

bool Volume::Open(const VolumeReader& read)
{
    fRead = read;
    uint8 boot[512];
    if (!fRead(0, boot, sizeof boot) || boot[510] != 0x55 || boot[511] != 0xAA)
        return false;
    uint32 sectorSize = le16(boot + 11);
    uint32 perCluster = boot[13];
    uint32 reserved = le16(boot + 14);
    uint32 fats = boot[16];
    uint32 rootEntries = le16(boot + 17);
    uint32 sectors = le16(boot + 19) != 0 ? le16(boot + 19) : le32(boot + 32);
    uint32 fatSectors = le16(boot + 22);
    bool fat32 = fatSectors == 0;
    if (fat32)
        fatSectors = le32(boot + 36);
    if (sectorSize < 512 || sectorSize > 4096 || !power_of_two(sectorSize) || !power_of_two(perCluster)
        || reserved == 0 || fats == 0 || fatSectors == 0 || sectors == 0)
        return false;
    uint64 rootSectors = fat32 ? 0 : (uint64(rootEntries) * 32 + sectorSize - 1) / sectorSize;
    uint64 dataSector = reserved + uint64(fats) * fatSectors + rootSectors;
    if (dataSector >= sectors)
        return false;
    uint64 clusters = (sectors - dataSector) / perCluster;
    if (clusters == 0)
        return false;
    fBits = fat32 ? 32 : clusters < 4085 ? 12 : 16;
    // A FAT32 volume may keep one FAT active of its copies.
    uint32 activeFat = 0;
    if (fat32 && (le16(boot + 40) & 0x80) != 0)
        activeFat = le16(boot + 40) & 0x0F;
    if (activeFat >= fats)
        return false;
    fSectorSize = sectorSize;
    fClusterSize = sectorSize * perCluster;
    fFatOffset = (reserved + uint64(activeFat) * fatSectors) * sectorSize;
    fFatBytes = uint64(fatSectors) * sectorSize;
    // No more clusters than the FAT has entries for, nor than FAT32's 28 bits.
    uint64 entries = fFatBytes * 8 / (fBits);
    if (entries < 3)
        return false;
    if (clusters > entries - 2)
        clusters = entries - 2;
    if (clusters > 0x0FFFFFF5)
        clusters = 0x0FFFFFF5;
    fClusterCount = uint32(clusters);
    fRootOffset = (reserved + uint64(fats) * fatSectors) * sectorSize;
    fRootEntries = rootEntries;
    fDataOffset = dataSector * sectorSize;
    fRoot = Entry();
    fRoot.root = true;
    fRoot.attributes = kFolder;
    fRoot.firstCluster = fat32 ? le32(boot + 44) : 0;
    fFatBlocks.clear();
    fChains.clear();
    fFolders.clear();
    fFolderEntries = 0;
    fFree = -1;
    return true;
}

uint64 Volume::ClusterOffset(uint32 cluster) const
{
    return fDataOffset + uint64(cluster - 2) * fClusterSize;
}

bool Volume::ReadFat(uint64 offset, uint8* bytes, size_t size)
{
    for (size_t i = 0; i < size; i++) {
        uint64 at = offset + i;
        if (at >= fFatBytes)
            return false;
        uint64 block = at / kFatBlock;
        auto found = fFatBlocks.find(block);
        if (found == fFatBlocks.end()) {
            uint64 length = std::min<uint64>(kFatBlock, fFatBytes - block * kFatBlock);
            std::vector<uint8> data(length);
            if (!fRead(fFatOffset + block * kFatBlock, data.data(), length))
                return false;
            found = fFatBlocks.emplace(block, std::move(data)).first;
        }
        bytes[i] = found->second[at % kFatBlock];
    }
    return true;
}

bool Volume::Next(uint32 cluster, uint32* next)
{
    uint8 bytes[4];
    if (fBits == 12) {
        if (!ReadFat(uint64(cluster) * 3 / 2, bytes, 2))
            return false;
        uint16 pair = le16(bytes);
        *next = (cluster & 1) != 0 ? pair >> 4 : pair & 0x0FFF;
        if (*next >= 0xFF7)
            *next |= 0x0FFFF000;
    } else if (fBits == 16) {
        if (!ReadFat(uint64(cluster) * 2, bytes, 2))
            return false;
        *next = le16(bytes);
        if (*next >= 0xFFF7)
            *next |= 0x0FFF0000;
    } else {
        if (!ReadFat(uint64(cluster) * 4, bytes, 4))
            return false;
        *next = le32(bytes) & 0x0FFFFFFF;
    }
    return true;
}

int Volume::Chain(uint32 first, std::vector<uint32>** chain)
{
    auto found = fChains.find(first);
    if (found != fChains.end()) {
        *chain = &found->second;
        return 0;
    }
    std::vector<uint32> clusters;
    uint32 cluster = first;
    for (;;) {
        // Free, reserved, bad or outside the volume: a broken chain. One
        // longer than the volume's clusters loops.
        if (cluster < 2 || cluster - 2 >= fClusterCount || clusters.size() >= fClusterCount)
            return -EIO;
        clusters.push_back(cluster);
        uint32 next = 0;
        if (!Next(cluster, &next))
            return -EIO;
        if (next >= 0x0FFFFFF8)
            break;
        cluster = next;
    }
    if (fChains.size() >= 4096)
        fChains.clear();
    *chain = &fChains.emplace(first, std::move(clusters)).first->second;
    return 0;
}

int Volume::ReadFolder(const Entry& folder, std::vector<Entry>* entries)
{
    entries->clear();
    const std::vector<Entry>* cached = nullptr;
    if (int error = Folder(folder, &cached); error != 0)
        return error;
    *entries = *cached;
    return 0;
}

int Volume::Folder(const Entry& folder, const std::vector<Entry>** entries)
{
    if (!folder.IsFolder())
        return -ENOTDIR;
    uint32 key = folder.root && fBits != 32 ? 0 : folder.firstCluster;
    if (auto found = fFolders.find(key); found != fFolders.end()) {
        *entries = &found->second;
        return 0;
    }
    std::vector<Entry> read;
    if (int error = ReadEntries(folder, &read); error != 0)
        return error;
    if (fFolderEntries + read.size() > 65536) {
        fFolders.clear();
        fFolderEntries = 0;
    }
    fFolderEntries += read.size();
    *entries = &fFolders.emplace(key, std::move(read)).first->second;
    return 0;
}

int Volume::ReadEntries(const Entry& folder, std::vector<Entry>* entries)
{
    // The folder as spans of the image: the fixed root of FAT12/16, else
    // its clusters.
    std::vector<std::pair<uint64, uint64>> spans;
    if (folder.root && fBits != 32) {
        spans.emplace_back(fRootOffset, uint64(fRootEntries) * 32);
    } else {
        // A folder at cluster 0 other than the root is broken ("..", which
        // names the root so, is never followed).
        std::vector<uint32>* chain = nullptr;
        if (int error = Chain(folder.firstCluster, &chain); error != 0)
            return error;
        for (uint32 cluster : *chain)
            spans.emplace_back(ClusterOffset(cluster), fClusterSize);
    }
    std::vector<uint16> longName;
    int longNext = 0;      // the sequence number the next long entry must have
    uint8 longSum = 0;
    std::vector<uint8> data;
    // A folder holds at most 65536 entries; what a broken chain adds beyond
    // is not read.
    uint64 left = 65536 * 32;
    for (auto [offset, size] : spans) {
        if (left == 0)
            break;
        size = std::min(size, left);
        left -= size;
        data.resize(size);
        if (!fRead(offset, data.data(), size))
            return -EIO;
        for (uint64 at = 0; at + 32 <= size; at += 32) {
            const uint8* e = data.data() + at;
            if (e[0] == 0x00)
                return 0;   // the end of the folder
            if (e[0] == 0xE5) {
                longNext = 0;
                continue;
            }
            if ((e[11] & 0x3F) == kLongName) {
                int sequence = e[0] & 0x1F;
                if ((e[0] & 0x40) != 0) {
                    // The last part of a name comes first.
                    longName.assign(size_t(sequence) * 13, 0xFFFF);
                    longNext = sequence;
                    longSum = e[13];
                }
                if (sequence == 0 || sequence != longNext || e[13] != longSum) {
                    longNext = 0;
                    continue;
                }
                static const int kUnits[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
                for (int i = 0; i < 13; i++)
                    longName[size_t(sequence - 1) * 13 + i] = le16(e + kUnits[i]);
                longNext = sequence - 1;
                if (longNext == 0)
                    longNext = -1;   // whole: for the short entry next
                continue;
            }
            bool named = longNext == -1 && short_checksum(e) == longSum;
            longNext = 0;
            if ((e[11] & kLabel) != 0)
                continue;   // the volume's label, or no entry of ours
            if (e[0] == '.' && (memcmp(e, ".          ", 11) == 0 || memcmp(e, "..         ", 11) == 0))
                continue;
            Entry entry;
            if (named) {
                std::vector<uint16> units;
                for (uint16 u : longName) {
                    if (u == 0x0000)
                        break;
                    units.push_back(u);
                }
                entry.name = utf16_to_utf8(units);
            }
            if (!fit_name(entry.name))
                entry.name = short_name(e);
            if (!fit_name(entry.name))
                continue;
            entry.alias = short_name(e, false);
            entry.attributes = e[11];
            entry.firstCluster = uint32(le16(e + 26)) | (fBits == 32 ? uint32(le16(e + 20)) << 16 : 0);
            entry.size = (e[11] & kFolder) != 0 ? 0 : le32(e + 28);
            entry.createdHundredths = e[13];
            entry.createdTime = le16(e + 14);
            entry.createdDate = le16(e + 16);
            entry.accessedDate = le16(e + 18);
            entry.modifiedTime = le16(e + 22);
            entry.modifiedDate = le16(e + 24);
            entries->push_back(std::move(entry));
        }
    }
    return 0;
}

int Volume::Find(const std::string& path, Entry* entry)
{
    if (path.empty() || path[0] != '/')
        return -ENOENT;
    Entry at = fRoot;
    size_t start = 1;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? path.size() : slash + 1;
        if (name.empty())
            continue;
        if (!at.IsFolder())
            return -ENOTDIR;
        const std::vector<Entry>* entries = nullptr;
        if (int error = Folder(at, &entries); error != 0)
            return error;
        // The name as listed first, then as FAT finds names: whatever their
        // case, long names and 8.3 aliases alike.
        const Entry* found = nullptr;
        for (const Entry& e : *entries) {
            if (e.name == name) {
                found = &e;
                break;
            }
        }
        if (found == nullptr) {
            const std::string wanted = folded(name);
            for (const Entry& e : *entries) {
                if (folded(e.name) == wanted || folded(e.alias) == wanted) {
                    found = &e;
                    break;
                }
            }
        }
        if (found == nullptr)
            return -ENOENT;
        at = *found;
    }
    *entry = at;
    return 0;
}

long Volume::Read(const Entry& file, uint64 offset, void* buffer, size_t size)
{
    if (file.IsFolder())
        return -EISDIR;
    if (offset >= file.size || size == 0)
        return 0;
    size = size_t(std::min<uint64>(size, file.size - offset));
    std::vector<uint32>* chain = nullptr;
    if (int error = Chain(file.firstCluster, &chain); error != 0)
        return error;
    // A size the chain does not hold is broken, whatever part is read.
    if (uint64(chain->size()) * fClusterSize < file.size)
        return -EIO;
    size_t done = 0;
    while (done < size) {
        uint64 at = offset + done;
        uint32 cluster = (*chain)[at / fClusterSize];
        uint64 within = at % fClusterSize;
        size_t length = size_t(std::min<uint64>(size - done, fClusterSize - within));
        if (!fRead(ClusterOffset(cluster) + within, static_cast<uint8*>(buffer) + done, length))
            return -EIO;
        done += length;
    }
    return long(done);
}

long Volume::FreeClusters()
{
    if (fFree >= 0)
        return fFree;
    long free = 0;
    for (uint32 cluster = 2; cluster - 2 < fClusterCount; cluster++) {
        uint32 next = 0;
        if (!Next(cluster, &next))
            return -EIO;
        if (next == 0)
            free++;
    }
    fFree = free;
    return free;
}

void Volume::Stat(const Entry& entry, struct stat* st) const
{
    memset(st, 0, sizeof *st);
    st->st_uid = getuid();
    st->st_gid = getgid();
    st->st_blksize = fClusterSize;
    // The owner's, as on every volume of the machine; a file marked
    // read-only has no write bit (folders keep theirs, as their read-only
    // bit only marks them customized). Hidden files are shown as any other.
    if (entry.IsFolder()) {
        st->st_mode = S_IFDIR | 0700;
        st->st_nlink = 2;
    } else {
        st->st_mode = S_IFREG | ((entry.attributes & kReadOnly) != 0 ? 0400 : 0600);
        st->st_nlink = 1;
        st->st_size = entry.size;
        uint64 clusters = (uint64(entry.size) + fClusterSize - 1) / fClusterSize;
        st->st_blocks = blkcnt_t(clusters * fClusterSize / 512);
    }
    time_t modified = 0;
    if (!fat_time(entry.modifiedDate, entry.modifiedTime, &modified))
        fat_time(0x21, 0, &modified);   // none kept: the first day FAT knows
    st->st_mtim = seconds(modified);
    // FAT keeps no change time: the creation time stands there (where the
    // machine looks for it when a volume keeps no birth time), else the
    // modified one.
    time_t created = 0;
    if (entry.createdHundredths < 200 && fat_time(entry.createdDate, entry.createdTime, &created))
        st->st_ctim = seconds(created + entry.createdHundredths / 100, entry.createdHundredths % 100 * 10000000L);
    else
        st->st_ctim = st->st_mtim;
    time_t accessed = 0;
    st->st_atim = fat_time(entry.accessedDate, 0, &accessed) ? seconds(accessed) : st->st_mtim;
}

}   // namespace fat
