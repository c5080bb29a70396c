// The "mbr" partition-map add-on: the four primary entries of a master boot
// record and the logical partitions chained inside an extended one, listed
// in the order the disk driver numbers its partition nodes (primaries in
// slot order, then the logical ones). A map that contradicts itself (a
// bad boot flag, an entry over the boot record, entries that overlap or
// pass the end of the device, a looping chain) is not taken for one.

#include <DriveSetup.h>
#include <ground/FileCalls.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const int kSlots = 4;
const int kEntriesAt = 446;
const int kMaxLogical = 128;

struct Entry {
    uint8 type = 0;
    bool active = false;
    uint64 start = 0;   // sectors from the start of the session
    uint64 count = 0;
    bool logical = false;
};

uint32 le32(const uint8* p)
{
    return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

bool is_extended(uint8 type)
{
    return type == 0x05 || type == 0x0F || type == 0x85;
}

bool has_signature(const uint8* block)
{
    return block[510] == 0x55 && block[511] == 0xAA;
}

Entry entry_at(const uint8* block, int slot)
{
    const uint8* p = block + kEntriesAt + 16 * slot;
    Entry entry;
    entry.active = p[0] == 0x80;
    entry.type = p[4];
    entry.start = le32(p + 8);
    entry.count = le32(p + 12);
    return entry;
}

// What the boot record alone tells: a signature, boot flags of 0 or 0x80,
// used entries that neither cover sector 0 nor overlap, and no protective
// entry of a GUID table.
bool primaries_sound(const uint8* block, std::vector<Entry>* primaries)
{
    if (!has_signature(block))
        return false;
    std::vector<Entry> used;
    for (int slot = 0; slot < kSlots; slot++) {
        const uint8* p = block + kEntriesAt + 16 * slot;
        if (p[0] != 0x00 && p[0] != 0x80)
            return false;
        Entry entry = entry_at(block, slot);
        if (entry.type == 0 || entry.count == 0)
            continue;   // an unused slot
        if (entry.type == 0xEE || entry.start == 0)
            return false;
        used.push_back(entry);
    }
    for (size_t i = 0; i < used.size(); i++)
        for (size_t j = i + 1; j < used.size(); j++)
            if (used[i].start < used[j].start + used[j].count && used[j].start < used[i].start + used[i].count)
                return false;
    if (primaries != nullptr)
        *primaries = used;
    return true;
}

// Every partition of the map in the driver's order, checked against the
// session's size; false when the map is not sound.
bool read_map(int32 fd, const uint8* block, uint64 sessionOffset, int32 blockSize, std::vector<Entry>* out)
{
    if (blockSize < 512)
        return false;
    std::vector<Entry> primaries;
    if (!primaries_sound(block, &primaries))
        return false;
    off_t end = sys_lseek(fd, 0, SEEK_END);
    if (end <= 0)
        return false;
    const uint64 base = sessionOffset * uint64(blockSize) / 512;
    const uint64 sectors = uint64(end) / 512 - std::min<uint64>(base, uint64(end) / 512);
    auto fits = [&](const Entry& entry) { return entry.start < sectors && entry.count <= sectors - entry.start; };
    std::vector<Entry> logical;
    for (const Entry& entry : primaries) {
        if (!fits(entry))
            return false;
        if (is_extended(entry.type)) {
            uint64 next = 0;
            for (int step = 0;; step++) {
                if (step == kMaxLogical)
                    return false;   // a chain that never ends
                uint64 at = entry.start + next;
                uint8 ebr[512];
                if (sys_read_at(fd, off_t((base + at) * 512), ebr, sizeof(ebr)) != ssize_t(sizeof(ebr))
                    || !has_signature(ebr))
                    return false;
                Entry inner = entry_at(ebr, 0);
                Entry link = entry_at(ebr, 1);
                if (inner.type != 0 && inner.count != 0 && !is_extended(inner.type)) {
                    Entry part = inner;
                    part.start = at + inner.start;
                    part.logical = true;
                    // A logical partition stays inside its container.
                    if (part.start < entry.start
                        || part.start + part.count > entry.start + entry.count)
                        return false;
                    logical.push_back(part);
                }
                if (link.type == 0 || !is_extended(link.type))
                    break;
                if (link.start <= next || link.start >= entry.count)
                    return false;
                next = link.start;
            }
        } else {
            out->push_back(entry);
        }
    }
    out->insert(out->end(), logical.begin(), logical.end());
    return true;
}

const char* type_name(uint8 type)
{
    switch (type) {
    case 0x01: return "FAT12";
    case 0x04: return "FAT16 <32M";
    case 0x06: return "FAT16";
    case 0x07: return "HPFS/NTFS/exFAT";
    case 0x0B: return "W95 FAT32";
    case 0x0C: return "W95 FAT32 (LBA)";
    case 0x0E: return "W95 FAT16 (LBA)";
    case 0x82: return "Linux swap";
    case 0x83: return "Linux";
    case 0x8E: return "Linux LVM";
    case 0xEB: return "Verdan";
    case 0xEF: return "EFI (FAT-12/16/32)";
    default: return nullptr;
    }
}

}   // namespace

extern "C" {

bool ds_partition_id(const uint8* block, int32 blockSize)
{
    return block != nullptr && blockSize >= 512 && primaries_sound(block, nullptr);
}

const char* ds_partition_name()
{
    return "mbr";
}

int32 ds_get_nth_map(int32 fd, const uint8* block, uint64 sessionOffset, int32 blockSize, int32 index,
    PartitionRecord* record)
{
    std::vector<Entry> entries;
    if (record == nullptr || index < 0 || !read_map(fd, block, sessionOffset, blockSize, &entries)
        || size_t(index) >= entries.size())
        return -1;
    const Entry& entry = entries[size_t(index)];
    memset(record, 0, sizeof(*record));
    snprintf(record->entry_name, sizeof(record->entry_name), "%s partition %d (type 0x%02x)",
        entry.logical ? "logical" : "primary",
        index, entry.type);
    const char* name = type_name(entry.type);
    if (name != nullptr)
        snprintf(record->type_label, sizeof(record->type_label), "%s", name);
    else
        snprintf(record->type_label, sizeof(record->type_label), "Type 0x%02x", entry.type);
    record->block_size = 512;
    record->first_block = entry.start;
    record->block_count = entry.count;
    record->excluded = 0;
    // The type byte and boot flag, for the map's editor.
    record->unused[0] = entry.type;
    record->unused[1] = entry.active ? 0x80 : 0;
    return 0;
}

void ds_partition_flags(uint8* flags)
{
    // Editable: primary partitions can be added, removed, resized and retyped.
    flags[0] = 1;
    flags[1] = 0;
}

}   // extern "C"
