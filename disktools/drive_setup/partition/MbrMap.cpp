/*
 * Turns a session's first sector into partition entries and turns edited slots back into sector
 * bytes. ReadMap and the EditMap constructor both pass the sector through PrimariesSound first;
 * ReadMap then tests the entries against the device's size and walks the extended containers. In
 * EditMap, Add and Resize go through Check before they touch a slot, and Sector renders the result
 * into a buffer, so nothing here writes to the device. Starts and counts are in 512-byte sectors,
 * whatever the device's block size.
 */
#include "MbrMap.h"

#include <VolumeNames.h>
#include <ground/BootRecord.h>
#include <ground/FileCalls.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace mbr {

namespace {

// Stores the low byte first whatever the host's byte order: 0x00000800 (2048) becomes 00 08 00 00.
void put32(uint8* p, uint32 value)
{
    for (int i = 0; i < 4; i++)
        p[i] = uint8(value >> (8 * i));
}

// The start is copied as recorded and recordAt counts from the record's own sector. For a record
// further into the session, ReadMap adds that sector's position to both.
Entry entry_of(const BootRecordEntry& record, int slot)
{
    Entry entry;
    entry.active = record.status == 0x80;
    entry.type = record.type;
    entry.start = record.start;
    entry.count = record.count;
    entry.recordAt = uint64(kBootRecordEntriesAt + 16 * slot);
    return entry;
}

Entry entry_at(const uint8* sector, int slot)
{
    return entry_of(boot_record_entry(sector, slot), slot);
}

}   // namespace

bool IsExtended(uint8 type)
{
    return is_extended_partition(type);
}

bool HoldsGuidMap(const uint8* sector)
{
    if (!boot_record_signed(sector))
        return false;
    for (int slot = 0; slot < kSlots; slot++)
        if (boot_record_entry(sector, slot).type == 0xEE)
            return true;
    return false;
}

// Stops at the first contradiction and fills the list only on success. The list drops unused
// slots, so an index into it is not a slot number.
bool PrimariesSound(const uint8* sector, std::vector<Entry>* primaries)
{
    if (!boot_record_signed(sector))
        return false;
    std::vector<Entry> used;
    for (int slot = 0; slot < kSlots; slot++) {
        const BootRecordEntry record = boot_record_entry(sector, slot);
        // Tested before unused slots are skipped, so a bad flag in an empty slot also refuses the
        // sector.
        if (record.status != 0x00 && record.status != 0x80)
            return false;
        Entry entry = entry_of(record, slot);
        if (entry.type == 0 || entry.count == 0)
            continue;   // an unused slot
        if (entry.type == 0xEE || entry.start == 0)
            return false;
        used.push_back(entry);
    }
    // A FAT volume that fills the disk signs its boot sector the same way;
    // with no slot in use its boot parameters tell it from an empty map.
    if (used.empty() && fat_volume([sector](uint64 offset, void* buffer, size_t size) {
            // Only the first sector is at hand, so a read reaching beyond its 512 bytes fails.
            if (offset + size > 512)
                return false;
            memcpy(buffer, sector + offset, size);
            return true;
        }, nullptr))
        return false;
    // Ranges are half-open, so neighbours may touch: 2048 + 20480 ends at 22528, where the next
    // may start. A range 10000 to 40000 does clash with 2048 to 22528, as each starts before the
    // other ends.
    for (size_t i = 0; i < used.size(); i++)
        for (size_t j = i + 1; j < used.size(); j++)
            if (used[i].start < used[j].start + used[j].count && used[j].start < used[i].start + used[i].count)
                return false;
    if (primaries != nullptr)
        *primaries = used;
    return true;
}

// Appends to the list without clearing it. A refusal partway through can leave primaries already
// appended, so the list counts only when this returns true.
bool ReadMap(int32 fd, const uint8* sector, uint64 sessionOffset, int32 blockSize, std::vector<Entry>* out)
{
    if (blockSize < 512)
        return false;
    std::vector<Entry> primaries;
    if (!PrimariesSound(sector, &primaries))
        return false;
    off_t end = sys_lseek(fd, 0, SEEK_END);
    if (end <= 0)
        return false;
    // The session offset comes in device blocks: block 100 of 2048 bytes is sector 400.
    const uint64 base = sessionOffset * uint64(blockSize) / 512;
    // Taking the smaller value keeps the unsigned subtraction from wrapping; a session that begins
    // past the end gets 0 sectors, and then no entry fits.
    const uint64 sectors = uint64(end) / 512 - std::min<uint64>(base, uint64(end) / 512);
    // The start is tested first so that the subtraction cannot wrap. Comparing the count with what
    // remains also avoids a sum.
    auto fits = [&](const Entry& entry) { return entry.start < sectors && entry.count <= sectors - entry.start; };
    std::vector<Entry> logical;
    for (const Entry& entry : primaries) {
        if (!fits(entry))
            return false;
        // A container is not listed itself; only the logical partitions found inside it are.
        if (!IsExtended(entry.type)) {
            out->push_back(entry);
            continue;
        }
        // Any chain but a whole one within its container is refused.
        const LogicalChainEnd end = walk_logical_partitions(entry.start, entry.count,
            [&](uint64 at, uint8* record) {
                return sys_read_at(fd, off_t((base + at) * 512), record, 512) == 512;
            },
            [&](uint64 at, const BootRecordEntry& record) {
                // A logical partition's start counts from the boot record that describes it, here
                // at sector `at` of the session: a record at 52528 with start 7472 gives 60000.
                // The first entry of that record describes the partition, hence slot 0.
                Entry part = entry_of(record, 0);
                part.start = at + record.start;
                part.logical = true;
                part.recordAt += at * 512;
                // A logical partition stays inside its container.
                if (part.start < entry.start || part.start + part.count > entry.start + entry.count)
                    return false;
                logical.push_back(part);
                return true;
            });
        if (end != LogicalChainEnd::Last)
            return false;
    }
    // Held back until now because a primary in a later slot than the container must still come
    // before the logical ones.
    out->insert(out->end(), logical.begin(), logical.end());
    return true;
}

const char* TypeName(uint8 type)
{
    switch (type) {
    case 0x01: return "FAT12";
    case 0x04: return "FAT16 <32M";
    case 0x05: return "Extended";
    case 0x06: return "FAT16";
    case 0x07: return "HPFS/NTFS/exFAT";
    case 0x0B: return "W95 FAT32";
    case 0x0C: return "W95 FAT32 (LBA)";
    case 0x0E: return "W95 FAT16 (LBA)";
    case 0x0F: return "W95 Ext'd (LBA)";
    case 0x82: return "Linux swap";
    case 0x83: return "Linux";
    case 0x8E: return "Linux LVM";
    case 0xEB: return "Yeb_YFS";
    case 0xEF: return "EFI (FAT-12/16/32)";
    default: return nullptr;
    }
}

// The key must not be null. The 0 for an unknown key is also the mark of an unused slot, and Add
// and SetType refuse it as BadType.
uint8 TypeFor(const char* fsKey)
{
    if (strcmp(fsKey, "yfs") == 0)
        return 0xEB;
    if (strcmp(fsKey, "dos") == 0)
        return 0x0C;
    if (strcmp(fsKey, "ext2") == 0)
        return 0x83;
    return 0;
}

EditMap::EditMap(const uint8* sector, uint64 sectors)
    : fSectors(sectors)
{
    // Copied before the check, so the boot code survives even when the map is not accepted.
    memcpy(fSector, sector, sizeof(fSector));
    if (!PrimariesSound(sector, nullptr))
        return;
    // Read again by slot, since the list from PrimariesSound loses the positions and an edited map
    // must keep each partition in its slot.
    for (int slot = 0; slot < kSlots; slot++) {
        Entry entry = entry_at(sector, slot);
        if (entry.type == 0 || entry.count == 0)
            continue;
        fSlots[slot] = Slot {entry.type, entry.active, entry.start, entry.count};
    }
}

// `slot` is left out of the overlap test, so a partition may be resized over its own old range.
// Extended containers count as occupied space like any other slot.
Refusal EditMap::Check(int slot, uint64 start, uint64 count, int* other) const
{
    if (count == 0)
        return Refusal::ZeroSize;
    if (start == 0)
        return Refusal::OverBootRecord;
    // With 131072 sectors, start 131000 takes a count of 72 but not 73. Passing this also keeps
    // the sums in the overlap test below from wrapping.
    if (start >= fSectors || count > fSectors - start)
        return Refusal::PastEnd;
    // The entry's start and size fields are 32 bits wide each; the end may
    // lie past them.
    if (start > 0xFFFFFFFFull || count > 0xFFFFFFFFull)
        return Refusal::TooFar;
    for (int i = 0; i < kSlots; i++) {
        if (i == slot || fSlots[i].type == 0)
            continue;
        if (start < fSlots[i].start + fSlots[i].count && fSlots[i].start < start + count) {
            if (other != nullptr)
                *other = i;
            return Refusal::Overlap;
        }
    }
    return Refusal::None;
}

// Takes the lowest free slot. A full map is reported before the type or range is looked at, and
// `slot` is set only on success.
Refusal EditMap::Add(uint64 start, uint64 count, uint8 type, int* slot, int* other)
{
    int free = -1;
    for (int i = 0; i < kSlots && free < 0; i++)
        if (fSlots[i].type == 0)
            free = i;
    if (free < 0)
        return Refusal::NoFreeSlot;
    if (type == 0 || type == 0xEE)
        return Refusal::BadType;
    if (IsExtended(type))
        return Refusal::Extended;
    Refusal refusal = Check(free, start, count, other);
    if (refusal != Refusal::None)
        return refusal;
    fSlots[free] = Slot {type, false, start, count};
    if (slot != nullptr)
        *slot = free;
    return Refusal::None;
}

Refusal EditMap::Resize(int slot, uint64 start, uint64 count, int* other)
{
    if (slot < 0 || slot >= kSlots)
        return Refusal::NoSuchSlot;
    if (fSlots[slot].type == 0)
        return Refusal::EmptySlot;
    // Moving an extended container would lose its chain of logical ones.
    if (IsExtended(fSlots[slot].type))
        return Refusal::Extended;
    // The slot changes only after the whole new range has passed; its type and active flag stay.
    Refusal refusal = Check(slot, start, count, other);
    if (refusal != Refusal::None)
        return refusal;
    fSlots[slot].start = start;
    fSlots[slot].count = count;
    return Refusal::None;
}

Refusal EditMap::SetType(int slot, uint8 type)
{
    if (slot < 0 || slot >= kSlots)
        return Refusal::NoSuchSlot;
    if (fSlots[slot].type == 0)
        return Refusal::EmptySlot;
    if (type == 0 || type == 0xEE)
        return Refusal::BadType;
    // One extended type may replace another, but crossing between extended and ordinary would
    // orphan a chain or announce one that does not exist.
    if (IsExtended(type) != IsExtended(fSlots[slot].type))
        return Refusal::Extended;
    fSlots[slot].type = type;
    return Refusal::None;
}

// The other slots do not move up: deleting slot 1 leaves slot 2 in place, and the next Add fills
// slot 1. Deleting a container takes its logical partitions out of the map with it.
Refusal EditMap::Delete(int slot)
{
    if (slot < 0 || slot >= kSlots)
        return Refusal::NoSuchSlot;
    if (fSlots[slot].type == 0)
        return Refusal::EmptySlot;
    fSlots[slot] = Slot();
    return Refusal::None;
}

// `out` must hold 512 bytes. The stored copy is not changed, so this can be called again after
// further edits.
void EditMap::Sector(uint8* out) const
{
    memcpy(out, fSector, 512);
    for (int i = 0; i < kSlots; i++) {
        uint8* p = out + kBootRecordEntriesAt + 16 * i;
        // Clears the old entry first, so a deleted partition leaves 16 zero bytes.
        memset(p, 0, 16);
        const Slot& slot = fSlots[i];
        if (slot.type == 0)
            continue;
        p[0] = slot.active ? 0x80 : 0x00;
        // Addressed by block number only: the cylinder-head-sector fields
        // say "past what CHS can tell".
        p[1] = 0xFE, p[2] = 0xFF, p[3] = 0xFF;
        p[4] = slot.type;
        p[5] = 0xFE, p[6] = 0xFF, p[7] = 0xFF;
        // The casts lose nothing: Check limits edited values to 32 bits, and loaded ones came from
        // fields of that width.
        put32(p + 8, uint32(slot.start));
        put32(p + 12, uint32(slot.count));
    }
    out[510] = 0x55;
    out[511] = 0xAA;
}

// `other` matters only for Overlap and is a slot counted from 0, shown counted from 1: slot 0
// reads as partition 1.
std::string RefusalText(Refusal refusal, int other)
{
    switch (refusal) {
    case Refusal::None:
        return "";
    case Refusal::NoFreeSlot:
        return "All four primary partitions are in use.";
    case Refusal::NoSuchSlot:
        return "Select a partition first.";
    case Refusal::EmptySlot:
        return "That primary partition is not in use.";
    case Refusal::ZeroSize:
        return "A partition needs at least one sector.";
    case Refusal::OverBootRecord:
        return "A partition cannot start at sector 0, which holds the partition map.";
    case Refusal::PastEnd:
        return "The partition would end past the end of the device.";
    case Refusal::TooFar:
        return "A partition of this map must start within its first 4294967296 sectors and hold fewer than that.";
    case Refusal::Overlap:
        return "The partition would overlap partition " + std::to_string(other + 1) + ".";
    case Refusal::BadType:
        return "That partition type cannot be used.";
    case Refusal::Extended:
        return "Extended partitions cannot be made, moved or retyped here.";
    }
    return "";
}

}   // namespace mbr
