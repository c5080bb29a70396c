// YVolume and the _kstatfs_-style calls.

#include "Volume.h"

#include "Directory.h"
#include "FsInfo.h"
#include "StoragePrivate.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace storage;

// Answers questions about mounted volumes by looking up a volume record and combining it with what
// statvfs and stat report for its root. Device numbers are the common key: paths, descriptors and
// list positions are first turned into one, then handed to fs_stat_dev. YVolume stores just a
// status and a device number and asks again on each query, so its answers follow the current mount
// state.
status_t fs_stat_dev(dev_t device, fs_info* info)
{
    if (info == nullptr)
        return Y_BAD_VALUE;
    VolumeInfo v;
    status_t status = volume_for_device(device, &v);
    if (status != Y_OK)
        return status;
    struct statvfs vfs;
    struct stat st;
    if (statvfs(v.root.c_str(), &vfs) != 0 || stat(v.root.c_str(), &st) != 0)
        return status_from_errno(errno);
    memset(info, 0, sizeof(*info));
    info->dev = v.device;
    info->root = st.st_ino;
    uint32 flags = 0;
    if (v.flags & kVolumeReadOnly) flags |= Y_FS_IS_READONLY;
    if (v.flags & kVolumeRemovable) flags |= Y_FS_IS_REMOVABLE;
    if (v.flags & kVolumePersistent) flags |= Y_FS_IS_PERSISTENT;
    if (v.flags & kVolumeAttributes) flags |= Y_FS_HAS_ATTR;
    if (v.flags & kVolumeMime) flags |= Y_FS_HAS_MIME;
    if (v.flags & kVolumeQueries) flags |= Y_FS_HAS_QUERY;
    info->flags = flags;
    // Block counts from statvfs are in f_frsize units, so Capacity and FreeBytes multiply by this
    // field, not by io_size: 1000 blocks of 4096 give 4096000 bytes.
    info->block_size = (off_t)vfs.f_frsize;
    info->io_size = (off_t)vfs.f_bsize;
    info->total_blocks = (off_t)vfs.f_blocks;
    // f_bavail leaves out blocks reserved for privileged users, so this can be lower than the file
    // system's raw free count.
    info->free_blocks = (off_t)vfs.f_bavail;
    info->total_nodes = (off_t)vfs.f_files;
    info->free_nodes = (off_t)vfs.f_favail;
    snprintf(info->device_name, sizeof(info->device_name), "%s", v.devicePath.c_str());
    snprintf(info->volume_name, sizeof(info->volume_name), "%s", v.name.c_str());
    snprintf(info->fsh_name, sizeof(info->fsh_name), "%s", v.fsName.c_str());
    return Y_OK;
}

dev_t next_dev(int32* cookie)
{
    if (cookie == nullptr || *cookie < 0)
        return Y_BAD_VALUE;
    std::vector<VolumeInfo> volumes = mounted_volumes();
    if ((size_t)*cookie >= volumes.size())
        return Y_BAD_VALUE;
    // The cookie is an index into a list fetched anew on each call. With two volumes, cookies 0
    // and 1 yield a device and advance; at 2 the check above fails and the cookie stays put.
    return volumes[(size_t)(*cookie)++].device;
}

dev_t dev_for_path(const char* path)
{
    if (path == nullptr)
        return Y_BAD_VALUE;
    std::string hp = host_path(path);
    struct stat st;
    if (stat(hp.c_str(), &st) != 0)
        return status_from_errno(errno);
    VolumeInfo v;
    status_t status = volume_for_host_path(hp, st.st_dev, &v);
    // Errors travel in the dev_t result, so callers cast it to int32 and test for a negative
    // value.
    return status == Y_OK ? v.device : status;
}

bool is_volume_store_path(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    // Tests the path itself, then each parent; the size check ends the climb at "/", which is not
    // tested.
    for (std::string at = host_path(path); at.size() > 1; at = parent_of(at)) {
        if (is_volume_store(at))
            return true;
    }
    return false;
}

// The first usable selector wins, in the order device, position, fd, path. A position that has run
// out ends the call with an error instead of falling through to fd or path.
status_t _kstatfs_(dev_t device, int32* position, int fd, const char* path, fs_info* info)
{
    if (info == nullptr)
        return Y_BAD_VALUE;
    if ((int32)device >= 0)
        return fs_stat_dev(device, info);
    if (position != nullptr) {
        dev_t next = next_dev(position);
        if ((int32)next < 0)
            return Y_BAD_VALUE;
        return fs_stat_dev(next, info);
    }
    if (fd >= 0) {
        char buf[Y_PATH_NAME_LENGTH * 4];
        std::string proc = "/proc/self/fd/" + std::to_string(fd);
        ssize_t n = readlink(proc.c_str(), buf, sizeof(buf) - 1);
        if (n <= 0)
            return Y_FILE_ERROR;
        // readlink does not terminate its result; the byte held back from the size above leaves
        // room for this.
        buf[n] = '\0';
        dev_t d = dev_for_path(buf);
        return (int32)d < 0 ? (status_t)d : fs_stat_dev(d, info);
    }
    if (path != nullptr) {
        dev_t d = dev_for_path(path);
        return (int32)d < 0 ? (status_t)d : fs_stat_dev(d, info);
    }
    return Y_BAD_VALUE;
}

YVolume::YVolume() : fStatus(Y_NO_INIT), fDevice(-1) {}

YVolume::YVolume(dev_t device) : fStatus(Y_NO_INIT), fDevice(-1)
{
    SetTo(device);
}

YVolume::~YVolume() = default;

status_t YVolume::SetTo(dev_t device)
{
    VolumeInfo v;
    fStatus = volume_for_device(device, &v);
    // fDevice holds a real device only while fStatus is Y_OK, so a failed SetTo also drops the
    // previous volume.
    fDevice = fStatus == Y_OK ? device : -1;
    return fStatus;
}

void YVolume::Unset()
{
    fStatus = Y_NO_INIT;
    fDevice = -1;
}

// Any failure yields 0, so the predicates built on this answer false for an unset or vanished
// volume too.
uint32 YVolume::flags() const
{
    fs_info info;
    if (fStatus != Y_OK || fs_stat_dev(fDevice, &info) != Y_OK)
        return 0;
    return info.flags;
}

status_t YVolume::GetRootDirectory(YDirectory* dir) const
{
    if (dir == nullptr)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    VolumeInfo v;
    status_t status = volume_for_device(fDevice, &v);
    if (status != Y_OK)
        return status;
    return dir->SetTo(v.root.c_str());
}

// The result is either a byte count or a status code, so check for an error before using it as a
// size.
off_t YVolume::Capacity() const
{
    fs_info info;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    status_t status = fs_stat_dev(fDevice, &info);
    return status != Y_OK ? status : info.total_blocks * info.block_size;
}

off_t YVolume::FreeBytes() const
{
    fs_info info;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    status_t status = fs_stat_dev(fDevice, &info);
    return status != Y_OK ? status : info.free_blocks * info.block_size;
}

status_t YVolume::GetName(char* name) const
{
    if (name == nullptr)
        return Y_BAD_VALUE;
    fs_info info;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    status_t status = fs_stat_dev(fDevice, &info);
    // The caller's buffer must hold Y_FILE_NAME_LENGTH bytes; on error it is left untouched.
    if (status == Y_OK)
        snprintf(name, Y_FILE_NAME_LENGTH, "%s", info.volume_name);
    return status;
}

bool YVolume::IsRemovable() const { return (flags() & Y_FS_IS_REMOVABLE) != 0; }
bool YVolume::IsReadOnly() const { return (flags() & Y_FS_IS_READONLY) != 0; }
bool YVolume::IsPersistent() const { return (flags() & Y_FS_IS_PERSISTENT) != 0; }
bool YVolume::IsShared() const { return (flags() & Y_FS_IS_SHARED) != 0; }
bool YVolume::KnowsMime() const { return (flags() & Y_FS_HAS_MIME) != 0; }
bool YVolume::KnowsAttr() const { return (flags() & Y_FS_HAS_ATTR) != 0; }
bool YVolume::KnowsQuery() const { return (flags() & Y_FS_HAS_QUERY) != 0; }
