// The "mbr" partition-map add-on: recognises and lists a master boot
// record's partitions (MbrMap), edits its primary partitions in a dialog
// of its own (MbrDialog) and sets a partition's type byte after it was
// initialised.

#include "MbrDialog.h"
#include "MbrMap.h"

#include "YMessage.h"

#include <DriveSetup.h>
#include <ground/FileCalls.h>

#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {

bool ds_partition_id(const uint8* block, int32 blockSize)
{
    return block != nullptr && blockSize >= 512 && mbr::PrimariesSound(block, nullptr);
}

const char* ds_partition_name()
{
    return "mbr";
}

int32 ds_get_nth_map(int32 fd, const uint8* block, uint64 sessionOffset, int32 blockSize, int32 index,
    PartitionRecord* record)
{
    std::vector<mbr::Entry> entries;
    if (record == nullptr || index < 0 || !mbr::ReadMap(fd, block, sessionOffset, blockSize, &entries)
        || size_t(index) >= entries.size())
        return -1;
    const mbr::Entry& entry = entries[size_t(index)];
    memset(record, 0, sizeof(*record));
    snprintf(record->entry_name, sizeof(record->entry_name), "%s partition %d (type 0x%02x)",
        entry.logical ? "logical" : "primary", index, entry.type);
    const char* name = mbr::TypeName(entry.type);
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

void ds_partition(YMessage* request)
{
    if (request == nullptr)
        return;
    (new MbrDialog(request))->Show();
}

// Sets the type byte of partition `index` (the driver's numbering) to the
// type of the file system the record names; other bytes stay.
status_t ds_update_map(int32 fd, int32 index, const PartitionRecord* record)
{
    if (record == nullptr || index < 0)
        return Y_BAD_VALUE;
    const uint8 type = mbr::TypeFor(record->fs_key);
    if (type == 0)
        return Y_BAD_VALUE;
    uint8 sector[512];
    if (sys_read_at(fd, 0, sector, sizeof(sector)) != ssize_t(sizeof(sector)))
        return Y_IO_ERROR;
    std::vector<mbr::Entry> entries;
    if (!mbr::ReadMap(fd, sector, 0, 512, &entries) || size_t(index) >= entries.size())
        return Y_BAD_VALUE;
    const uint64 at = entries[size_t(index)].recordAt + 4;
    if (sys_write_at(fd, off_t(at), &type, 1) != 1)
        return Y_IO_ERROR;
    return Y_OK;
}

}   // extern "C"
