// The "dos" drive-setup add-on: knows FAT file systems and names them.

#include "FsAddOn.h"

extern "C" __attribute__((visibility("default"))) bool ds_fs_id(PartitionRecord* record, int32 fd,
    uint64 sessionOffset, int32 blockSize)
{
    std::string label;
    if (!fat_volume(range_reader(partition_range(record, fd, sessionOffset, blockSize)), &label))
        return false;
    name_partition(record, "dos", "FAT", label);
    return true;
}
