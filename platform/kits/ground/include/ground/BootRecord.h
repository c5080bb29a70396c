#pragma once
// The master boot record's partition map, read one way by the disk driver
// (its partition nodes) and by the "mbr" partition add-on: the four primary
// entries of the first sector and the chain of extended boot records inside
// an extended partition, each record a signed 512-byte sector whose first
// entry is a logical partition and whose second links to the next record.

#include "ground/Types.h"

inline constexpr int kBootRecordEntriesAt = 446;
inline constexpr int kBootRecordSlots = 4;
// A chain longer than this loops.
inline constexpr int kMaxLogicalPartitions = 128;

struct BootRecordEntry {
    uint8 status = 0;   // 0x80: the active (boot) partition; 0x00 otherwise
    uint8 type = 0;     // 0: an unused slot
    uint32 start = 0;   // in sectors (a logical one's from its own record)
    uint32 count = 0;
};

// Whether the sector ends in the boot record's signature, 55 AA.
inline bool boot_record_signed(const uint8* sector)
{
    return sector[510] == 0x55 && sector[511] == 0xAA;
}

inline BootRecordEntry boot_record_entry(const uint8* sector, int slot)
{
    const uint8* p = sector + kBootRecordEntriesAt + 16 * slot;
    auto le32 = [](const uint8* q) {
        return uint32(q[0]) | uint32(q[1]) << 8 | uint32(q[2]) << 16 | uint32(q[3]) << 24;
    };
    return BootRecordEntry {p[0], p[4], le32(p + 8), le32(p + 12)};
}

inline bool is_extended_partition(uint8 type)
{
    return type == 0x05 || type == 0x0F || type == 0x85;
}

// How a walk of the chain ended: at its last record, at a record that
// could not be read or is not signed, at a link that does not lead further
// into the extended partition, past kMaxLogicalPartitions records, or
// because the caller refused a partition.
enum class LogicalChainEnd { Last, Unreadable, BadLink, Endless, Refused };

// Walks the chain of the extended partition that starts at sector `base`
// and is `length` sectors long. `read(sector, buffer)` reads one 512-byte
// sector (false when it cannot); `logical(at, entry)` is called for each
// logical partition with the sector of the record that holds it (the
// entry's start counts from there), and returns false to stop the walk.
template <typename Read, typename Logical>
LogicalChainEnd walk_logical_partitions(uint64 base, uint64 length, Read read, Logical logical)
{
    uint64 next = 0;
    for (int step = 0; step < kMaxLogicalPartitions; step++) {
        const uint64 at = base + next;
        uint8 record[512];
        if (!read(at, record) || !boot_record_signed(record))
            return LogicalChainEnd::Unreadable;
        const BootRecordEntry inner = boot_record_entry(record, 0);
        const BootRecordEntry link = boot_record_entry(record, 1);
        if (inner.type != 0 && inner.count != 0 && !is_extended_partition(inner.type) && !logical(at, inner))
            return LogicalChainEnd::Refused;
        if (link.type == 0 || !is_extended_partition(link.type))
            return LogicalChainEnd::Last;
        if (link.start <= next || link.start >= length)
            return LogicalChainEnd::BadLink;
        next = link.start;
    }
    return LogicalChainEnd::Endless;
}
