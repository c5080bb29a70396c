// The FAT server: FatReader's volume as a read-only FUSE file system.

#define FUSE_USE_VERSION 31

#include "FatServer.h"

#include "file_systems/FatReader.h"

#include <fuse.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

// Serves a FAT image as a read-only file system through libfuse. serve_fat opens the image, gives
// this shared volume a function that reads from it, mounts it and stays in the loop until the
// server ends. The callbacks look paths up in the volume and pass its error numbers straight back
// to fuse. An open file is represented by a heap copy of its entry, kept in the fuse handle from
// open through read to release. The volume must be opened before the loop starts.
fat::Volume gVolume;

// An open file answers from the entry kept in its handle; a handle of 0 means there is none, and
// the path is looked up.
int fat_getattr(const char* path, struct stat* st, fuse_file_info* info)
{
    if (info != nullptr && info->fh != 0) {
        gVolume.Stat(*reinterpret_cast<fat::Entry*>(info->fh), st);
        return 0;
    }
    fat::Entry entry;
    if (int error = gVolume.Find(path, &entry); error != 0)
        return error;
    gVolume.Stat(entry, st);
    return 0;
}

int fat_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    fat::Entry folder;
    if (int error = gVolume.Find(path, &folder); error != 0)
        return error;
    std::vector<fat::Entry> entries;
    if (int error = gVolume.ReadFolder(folder, &entries); error != 0)
        return error;
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags(0));
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags(0));
    for (const fat::Entry& entry : entries) {
        struct stat st;
        gVolume.Stat(entry, &st);
        // A nonzero result means the buffer takes no more. The offset 0 passed with each name
        // tells fuse that the listing is delivered whole, in one call.
        if (fill(buffer, entry.name.c_str(), &st, 0, fuse_fill_dir_flags(0)) != 0)
            break;
    }
    return 0;
}

int fat_open(const char* path, fuse_file_info* info)
{
    if ((info->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    // The unique_ptr frees the entry on the error returns below; only a successful open hands it
    // over.
    auto entry = std::make_unique<fat::Entry>();
    if (int error = gVolume.Find(path, entry.get()); error != 0)
        return error;
    if (entry->IsFolder())
        return -EISDIR;
    // From here the handle owns the entry, and fat_release deletes it.
    info->fh = reinterpret_cast<uint64_t>(entry.release());
    // The kernel may keep pages cached from an earlier open, which suits a volume that is only
    // read here.
    info->keep_cache = 1;
    return 0;
}

int fat_read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* info)
{
    if (offset < 0)
        return -EINVAL;
    return int(gVolume.Read(*reinterpret_cast<fat::Entry*>(info->fh), uint64(offset), buffer, size));
}

int fat_release(const char*, fuse_file_info* info)
{
    delete reinterpret_cast<fat::Entry*>(info->fh);
    info->fh = 0;
    return 0;
}

int fat_statfs(const char*, struct statvfs* st)
{
    memset(st, 0, sizeof *st);
    // A negative count is an error number and goes back to fuse as it is.
    long free = gVolume.FreeClusters();
    if (free < 0)
        return int(free);
    st->f_bsize = gVolume.ClusterSize();
    // Block counts are in units of f_frsize, so the cluster size here makes the cluster counts
    // below correct.
    st->f_frsize = gVolume.ClusterSize();
    st->f_blocks = gVolume.ClusterCount();
    st->f_bfree = fsblkcnt_t(free);
    st->f_bavail = fsblkcnt_t(free);
    st->f_namemax = 255;
    st->f_flag = ST_RDONLY;
    return 0;
}

}   // namespace

int serve_fat(const char* image, const char* folder)
{
    int fd = open(image, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "verdan_mount_server: cannot open %s: %s\n", image, strerror(errno));
        return 1;
    }
    // A read succeeds only when it is complete. If 4096 bytes are asked for and 1024 arrive, the
    // next turn asks for 3072 at offset + 1024. End of file counts as failure, and an interrupted
    // call is repeated. The descriptor must stay open as long as the volume is used.
    VolumeReader read = [fd](uint64 offset, void* buffer, size_t size) {
        size_t done = 0;
        while (done < size) {
            ssize_t n = pread(fd, static_cast<char*>(buffer) + done, size - done, off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    };
    if (!gVolume.Open(read)) {
        fprintf(stderr, "verdan_mount_server: %s holds no FAT volume\n", image);
        return 1;
    }

    static fuse_operations ops {};
    ops.getattr = fat_getattr;
    ops.readdir = fat_readdir;
    ops.open = fat_open;
    ops.read = fat_read;
    ops.release = fat_release;
    ops.statfs = fat_statfs;
    // Fuse parses this like a command line, so the first item is the program name and not an
    // option.
    std::vector<const char*> arguments = {"verdan_mount_server", "-o", "ro,noatime,fsname=verdan-fat"};
    fuse_args args = FUSE_ARGS_INIT(int(arguments.size()), const_cast<char**>(arguments.data()));
    fuse* server = fuse_new(&args, &ops, sizeof ops, nullptr);
    if (server == nullptr)
        return 1;
    if (fuse_mount(server, folder) != 0) {
        fuse_destroy(server);
        return 1;
    }
    // SIGINT ends the loop (and unmounts); SIGTERM and SIGHUP stay ignored
    // when the mount server has them so, since fuse only takes signals
    // nobody ignores.
    fuse_set_signal_handlers(fuse_get_session(server));
    // This loop handles one request at a time, so the callbacks use the shared volume without a
    // lock.
    int status = fuse_loop(server);
    fuse_remove_signal_handlers(fuse_get_session(server));
    fuse_unmount(server);
    fuse_destroy(server);
    close(fd);
    return status == 0 ? 0 : 1;
}
