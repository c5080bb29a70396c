// The "iso9660" drive-setup add-on: knows ISO 9660 file systems (CDs and
// their images) and names them.

#include "FsAddOn.h"

extern "C" __attribute__((visibility("default"))) bool ds_fs_id(PartitionRecord* record, int32 fd,
    uint64 sessionOffset, int32 blockSize)
{
    std::string label;
    if (!iso9660_volume(range_reader(partition_range(record, fd, sessionOffset, blockSize)), &label))
        return false;
    name_partition(record, "iso9660", "ISO 9660", label);
    return true;
}
