#pragma once
// Volume information in the platform's _kstatfs_ style: one record per
// mounted volume, walked with next_dev.

#include "StorageDefs.h"

enum : uint32 {
    Y_FS_IS_READONLY = 0x00000001,
    Y_FS_IS_REMOVABLE = 0x00000002,
    Y_FS_IS_PERSISTENT = 0x00000004,
    Y_FS_IS_SHARED = 0x00000008,
    Y_FS_HAS_MIME = 0x00010000,
    Y_FS_HAS_ATTR = 0x00020000,
    Y_FS_HAS_QUERY = 0x00040000,
};

struct fs_info {
    dev_t dev;
    ino_t root;
    uint32 flags;
    off_t block_size;
    off_t io_size;
    off_t total_blocks;
    off_t free_blocks;
    off_t total_nodes;
    off_t free_nodes;
    char device_name[128];
    char volume_name[Y_FILE_NAME_LENGTH];
    char fsh_name[Y_OS_NAME_LENGTH];
};

status_t fs_stat_dev(dev_t device, fs_info* info);
// Walks the mounted volumes: start with *cookie = 0; answers a device id, or
// Y_BAD_VALUE after the last one.
dev_t next_dev(int32* cookie);
dev_t dev_for_path(const char* path);
// Whether a path (the system's or the host's) is a volume's own attribute
// store, the folder of its large values, or lies inside them: what the
// kit's listings leave out and its lookups never find. For a program that
// reads folders or opens files by itself, to leave them out alike.
bool is_volume_store_path(const char* path);
// The platform's one-call form: the volume `device` when it is not negative,
// else the next volume of the walk at *position (start at 0; Y_BAD_VALUE
// after the last), else the volume of the descriptor fd, else of path.
status_t _kstatfs_(dev_t device, int32* position, int fd, const char* path, fs_info* info);

// The icon a device publishes, by its device path ("/dev/disk/floppy/raw",
// a partition's node): `size` 32 for the large icon or 16 for the mini
// one, written to `icon` as size x size pixels of the system palette
// (8-bit colour-mapped, 0xff transparent). Y_BAD_VALUE for another size or
// a device that has no icon; the open's error for a missing device.
status_t get_device_icon(const char* device, void* icon, int32 size);

// Mounting, for the simulated drivers: a folder becomes a volume with the
// given Y_FS_* flags. Mount watchers get 'NDMN' mounted/unmounted notices.
status_t fs_mount_volume(const char* folder, const char* name, uint32 flags, dev_t* device);
status_t fs_unmount_volume(dev_t device);

// Mounting a partition: `fileSystem` names an add-on of the system's
// "kernel/file_systems" folder ("yfs", "dos", "iso9660", "ext2"); `where`
// is an empty folder at the top of the machine ("/disk", "/a:b"); `device`
// a disk node ("/dev/disk/scsi/020/0_1", or a raw node for a disk without
// a map). The volume is served by the file system's FUSE server in the
// machine's own mount namespace, and watchers get the 'NDMN' mounted
// notice. Y_MOUNT_READ_ONLY mounts read-only; read-only media and file
// systems always are. The parameters are not used. Answers Y_OK or an
// error (errno is set to it too).
enum : uint32 {
    Y_MOUNT_READ_ONLY = 0x00000001,
};
status_t mount(const char* fileSystem, const char* where, const char* device, uint32 flags,
    void* parameters, int32 length);
// Unmounts the volume mounted at the folder `where`; Y_BUSY while its files
// are in use. The folder stays.
status_t unmount(const char* where);
