// One file-system add-on, built once for each file system the machine
// mounts (FS_YFS, FS_EXT2, FS_DOS, FS_ISO9660).

#include "FileSystemAddOn.h"

namespace {

#if defined(FS_YFS)
const file_system_add_on kAddOn = {"yfs", "fuse2fs", false, true, ext2_volume};
#elif defined(FS_EXT2)
const file_system_add_on kAddOn = {"ext2", "fuse2fs", false, false, ext2_volume};
#elif defined(FS_DOS)
// Served by the mount server's own FAT server, which only reads.
const file_system_add_on kAddOn = {"dos", "fat", true, false, fat_volume};
#elif defined(FS_ISO9660)
const file_system_add_on kAddOn = {"iso9660", "fuseiso", true, false, iso9660_volume};
#else
#error "which file system?"
#endif

}   // namespace

extern "C" __attribute__((visibility("default"))) const file_system_add_on* file_system_add_on()
{
    return &kAddOn;
}
