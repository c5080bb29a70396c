#pragma once
// The records that pass between the disk tools and the drive-setup add-ons
// (session, partition-map and file-system add-ons in the system add-ons
// folder's "drive_setup/session", "drive_setup/partition" and
// "drive_setup/fs"), the entry points those add-ons export, and the records
// of the disk device controls. Every record is little-endian; texts are
// NUL-terminated.

#include <ground/Types.h>

#include <cstddef>

// Disk device controls.
enum {
    DISK_GET_GEOMETRY = 7,
    DISK_GET_PARTITION_INFO = 9,
    DISK_SET_PARTITION = 10,
    DISK_GET_ICON = 13,
    DISK_RESCAN_BUS = 10000,
    // The identity of the medium in the drive (a uint64): another medium
    // answers another, whatever its size; the unreadable-medium error
    // without one.
    DISK_GET_MEDIUM_ID = 10001,
};

// What DISK_GET_ICON is given: the icon's size (32 or 16) and where its
// size x size 8-bit colour-mapped pixels go. In memory only (it holds a
// pointer), never in a file.
struct device_icon {
    int32 icon_size;
    void* icon_data;
};

// What DISK_GET_GEOMETRY fills.
struct device_geometry {
    uint32 bytes_per_sector;
    uint32 sectors_per_track;
    uint32 cylinders;
    uint32 heads;
    uint8 device_type;   // 5: a CD
    uint8 removable;
    uint8 read_only;
    uint8 write_once;
};
static_assert(sizeof(device_geometry) == 20);

// The byte range a partition node stands for (DISK_GET_PARTITION_INFO,
// DISK_SET_PARTITION).
struct virtual_device_info {
    uint64 offset;   // bytes from the start of the device
    uint64 size;
    uint32 block_size;
    int32 session;
    int32 partition;
    char raw_device[256];
} __attribute__((packed));
static_assert(sizeof(virtual_device_info) == 284);

// What a session add-on tells of one session of a CD.
struct SessionExtent {
    uint64 first_block;   // in device blocks
    uint64 block_count;
    uint8 is_data;        // 0: an audio track
    uint8 unused[3];
} __attribute__((packed));
static_assert(sizeof(SessionExtent) == 20);

// One partition as a map add-on lists it and a file-system add-on names it.
struct PartitionRecord {
    char entry_name[256];    // the map entry's own text
    char type_label[256];    // the partition's type as the map names it
    char fs_key[256];        // short file-system name ("unknown", "n/a", "audio")
    char fs_name[256];       // long file-system name
    char volume_name[256];
    char mount_path[256];    // empty when not mounted
    uint32 block_size;       // bytes a block of this partition
    uint64 first_block;      // in its own blocks, from the session's start
    uint64 block_count;
    uint8 excluded;          // listed, but no volume: never identified or mounted
    uint8 matched;           // used while matching mounted volumes
    uint8 unused[6];
} __attribute__((packed));
static_assert(sizeof(PartitionRecord) == 1564);
static_assert(offsetof(PartitionRecord, block_size) == 1536);
static_assert(offsetof(PartitionRecord, first_block) == 1540);
static_assert(offsetof(PartitionRecord, excluded) == 1556);

// The folders under the system add-ons folder.
inline constexpr const char* kDriveSetupSessionFolder = "drive_setup/session";
inline constexpr const char* kDriveSetupPartitionFolder = "drive_setup/partition";
inline constexpr const char* kDriveSetupFsFolder = "drive_setup/fs";

class YMessage;

// The entry points, by their plain symbol names.
extern "C" {
typedef int32 (*ds_get_nth_session_func)(int32 fd, int32 index, int32 blockSize, SessionExtent* session);
typedef bool (*ds_partition_id_func)(const uint8* block, int32 blockSize);
typedef const char* (*ds_partition_name_func)();
typedef int32 (*ds_get_nth_map_func)(int32 fd, const uint8* block, uint64 sessionOffset, int32 blockSize,
    int32 index, PartitionRecord* record);
typedef void (*ds_partition_flags_func)(uint8* flags);
typedef bool (*ds_fs_id_func)(PartitionRecord* record, int32 fd, uint64 sessionOffset, int32 blockSize);
// The add-on's own dialogs: each takes the request message (and owns it),
// and answers by posting it back to the window in its "window" field with
// "result" (bool: the disk was changed) and, while its window is open,
// "part_window" added.
typedef void (*ds_fs_initialize_func)(YMessage* request);
typedef void (*ds_partition_func)(YMessage* request);
// Rewrites the map entry of partition `index` after it was initialised
// (the device open read-write).
typedef status_t (*ds_update_map_func)(int32 fd, int32 index, const PartitionRecord* record);
}
