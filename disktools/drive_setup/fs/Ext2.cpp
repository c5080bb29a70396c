// The "ext2" drive-setup add-on: knows ext2 file systems that are no yfs
// volume, and names them.

#include "FsAddOn.h"

extern "C" __attribute__((visibility("default"))) bool ds_fs_id(PartitionRecord* record, int32 fd,
    uint64 sessionOffset, int32 blockSize)
{
    DeviceRange range = partition_range(record, fd, sessionOffset, blockSize);
    std::string label;
    if (!ext2_volume(range_reader(range), &label) || holds_yfs_store(range))
        return false;
    name_partition(record, "ext2", "ext2", label);
    return true;
}
