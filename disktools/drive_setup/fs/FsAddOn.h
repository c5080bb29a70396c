#pragma once
// What the drive-setup file-system add-ons share: the partition a record
// names as a byte range of the raw device, read through the disk driver,
// and (for yfs) libext2fs working on such a range.

#include <DriveSetup.h>
#include <VolumeNames.h>

#include <ext2fs/ext2fs.h>

#include <string>

// The byte range of a partition record on the device open as fd.
struct DeviceRange {
    int32 fd = -1;
    uint64 offset = 0;   // bytes from the device's start
    uint64 size = 0;
};

DeviceRange partition_range(const PartitionRecord* record, int32 fd, uint64 sessionOffset, int32 blockSize);
// A reader of the range for the label readers.
VolumeReader range_reader(const DeviceRange& range);
// Fills the record's file-system names and volume name.
void name_partition(PartitionRecord* record, const char* key, const char* longName, const std::string& volume);

// libext2fs's view of a device range: open with the name device_io_name
// gives (the range is kept until the channel closes).
extern io_manager device_io_manager;
std::string device_io_name(const DeviceRange& range);

// Whether the ext2 file system of the range is a yfs volume: it keeps the
// attribute store at its top.
bool holds_yfs_store(const DeviceRange& range);

// Makes a new yfs volume over the whole range: an ext2 file system with
// the label (cut to ext2's 16 bytes) and an empty attribute store.
// 0 or a libext2fs error.
errcode_t make_yfs(const DeviceRange& range, const char* label);
