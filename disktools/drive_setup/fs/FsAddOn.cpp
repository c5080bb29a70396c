// Partition ranges, libext2fs over the disk driver, and yfs volumes.

#include "FsAddOn.h"

#include <ground/FileCalls.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

// The two products use different units: the session offset counts blocks of blockSize, while the
// record counts blocks of its own block_size. With sessionOffset 10, blockSize 2048, first_block 4
// and block_size 512 the range starts at 20480 + 2048 = 22528.
DeviceRange partition_range(const PartitionRecord* record, int32 fd, uint64 sessionOffset, int32 blockSize)
{
    DeviceRange range;
    range.fd = fd;
    range.offset = sessionOffset * uint64(blockSize) + record->first_block * record->block_size;
    range.size = record->block_count * record->block_size;
    return range;
}

VolumeReader range_reader(const DeviceRange& range)
{
    // The lambda holds its own copy of the range, because callers pass a temporary. It copies the
    // descriptor number only, so fd must stay open for as long as the reader is used.
    return [range](uint64 offset, void* buffer, size_t size) {
        // Offsets count from the start of the range, not of the device. A read may end exactly at
        // range.size, and a short read counts as a failure.
        return offset + size <= range.size
            && sys_read_at(range.fd, off_t(range.offset + offset), buffer, size) == ssize_t(size);
    };
}

void name_partition(PartitionRecord* record, const char* key, const char* longName, const std::string& volume)
{
    // sizeof needs these fields to be arrays in the record. Text that is too long is cut and still
    // ends in a null byte.
    snprintf(record->fs_key, sizeof record->fs_key, "%s", key);
    snprintf(record->fs_name, sizeof record->fs_name, "%s", longName);
    snprintf(record->volume_name, sizeof record->volume_name, "%s", volume.c_str());
}

// ---- libext2fs over a device range

namespace {

struct Channel {
    DeviceRange range;
};

errcode_t device_close(io_channel channel);

// libext2fs hands an I/O manager nothing but a name, so the range travels as text.
// "verdan-device:5:1048576:4194304" gives fd 5, offset 1048576 and size 4194304. The format must
// match device_io_name, and a name lacking one of the three numbers is refused.
errcode_t device_open(const char* name, int flags, io_channel* out)
{
    DeviceRange range;
    int fd = -1;
    unsigned long long offset = 0, size = 0;
    if (name == nullptr || sscanf(name, "verdan-device:%d:%llu:%llu", &fd, &offset, &size) != 3)
        return EXT2_ET_BAD_DEVICE_NAME;
    range.fd = fd;
    range.offset = offset;
    range.size = size;
    io_channel channel = static_cast<io_channel>(calloc(1, sizeof(struct_io_channel)));
    Channel* data = new Channel {range};
    if (channel == nullptr)
        return EXT2_ET_NO_MEMORY;
    channel->magic = EXT2_ET_MAGIC_IO_CHANNEL;
    channel->manager = device_io_manager;
    channel->name = strdup(name);
    // A starting value until the library calls device_set_blksize. With it, block 1 is byte 1024,
    // where the ext2 superblock lies.
    channel->block_size = 1024;
    channel->refcount = 1;
    channel->private_data = data;
    (void)flags;
    *out = channel;
    return 0;
}

// Only the close that brings refcount to 0 frees the channel. The descriptor stays open, since it
// belongs to whoever made the range.
errcode_t device_close(io_channel channel)
{
    if (--channel->refcount > 0)
        return 0;
    delete static_cast<Channel*>(channel->private_data);
    free(channel->name);
    free(channel);
    return 0;
}

errcode_t device_set_blksize(io_channel channel, int size)
{
    channel->block_size = size;
    return 0;
}

// count > 0: that many blocks; count < 0: -count bytes.
size_t transfer_size(io_channel channel, int count)
{
    // With 4096-byte blocks a count of 2 gives 8192 bytes, and a count of -1024 gives 1024.
    return count < 0 ? size_t(-count) : size_t(count) * size_t(channel->block_size);
}

errcode_t device_read64(io_channel channel, unsigned long long block, int count, void* data)
{
    const DeviceRange& range = static_cast<Channel*>(channel->private_data)->range;
    size_t size = transfer_size(channel, count);
    uint64 at = block * uint64(channel->block_size);
    if (at + size > range.size) {
        // ext2fs reads past the end only where the range ends within a block.
        memset(data, 0, size);
        if (at >= range.size)
            return EXT2_ET_SHORT_READ;
        // Only the part inside the range is read, and the rest of the buffer keeps its zeros. In a
        // range of 10240 bytes with 4096-byte blocks, block 2 starts at 8192 and gets 2048 bytes
        // from the device. Block 3 starts at 12288 and fails above.
        size = size_t(range.size - at);
    }
    size_t done = 0;
    // The driver may return fewer bytes than asked, so the loop goes on from where it stopped.
    // Zero bytes or an error ends it.
    while (done < size) {
        ssize_t n = sys_read_at(range.fd, off_t(range.offset + at + done), static_cast<char*>(data) + done,
            size - done);
        if (n <= 0)
            return EXT2_ET_SHORT_READ;
        done += size_t(n);
    }
    return 0;
}

errcode_t device_write64(io_channel channel, unsigned long long block, int count, const void* data)
{
    const DeviceRange& range = static_cast<Channel*>(channel->private_data)->range;
    size_t size = transfer_size(channel, count);
    uint64 at = block * uint64(channel->block_size);
    // Unlike a read, a write is not shortened at the end of the range. It is refused before a byte
    // goes out, which keeps it off whatever follows the partition.
    if (at + size > range.size)
        return EXT2_ET_SHORT_WRITE;
    size_t done = 0;
    while (done < size) {
        ssize_t n = sys_write_at(range.fd, off_t(range.offset + at + done),
            static_cast<const char*>(data) + done, size - done);
        if (n <= 0)
            return EXT2_ET_SHORT_WRITE;
        done += size_t(n);
    }
    return 0;
}

// Forwards to the 64-bit call, so that the range check and the retry loop exist once.
errcode_t device_read(io_channel channel, unsigned long block, int count, void* data)
{
    return device_read64(channel, block, count, data);
}

errcode_t device_write(io_channel channel, unsigned long block, int count, const void* data)
{
    return device_write64(channel, block, count, data);
}

// The offset is in bytes from the start of the range, whatever the channel's block size. There is
// one write and no loop, so a short write is an error.
errcode_t device_write_byte(io_channel channel, unsigned long offset, int size, const void* data)
{
    const DeviceRange& range = static_cast<Channel*>(channel->private_data)->range;
    if (size < 0 || offset + uint64(size) > range.size)
        return EXT2_ET_SHORT_WRITE;
    ssize_t n = sys_write_at(range.fd, off_t(range.offset + offset), data, size_t(size));
    return n == size ? 0 : EXT2_ET_SHORT_WRITE;
}

// Nothing is buffered in this manager: each write has already gone to sys_write_at.
errcode_t device_flush(io_channel)
{
    return 0;
}

errcode_t device_set_option(io_channel, const char*, const char*)
{
    return EXT2_ET_INVALID_ARGUMENT;
}

// The entries are matched by position, so their order must follow struct_io_manager.
struct_io_manager sDeviceIoManager = {
    EXT2_ET_MAGIC_IO_MANAGER,
    "Verdan device I/O manager",
    device_open,
    device_close,
    device_set_blksize,
    device_read,
    device_write,
    device_flush,
    device_write_byte,
    device_set_option,
    nullptr,   // get_stats
    device_read64,
    device_write64,
    nullptr,   // discard
    nullptr,   // cache_readahead
    nullptr,   // zeroout
    {},
};

}   // namespace

io_manager device_io_manager = &sDeviceIoManager;

std::string device_io_name(const DeviceRange& range)
{
    return "verdan-device:" + std::to_string(range.fd) + ":" + std::to_string((unsigned long long)range.offset)
        + ":" + std::to_string((unsigned long long)range.size);
}

bool holds_yfs_store(const DeviceRange& range)
{
    ext2_filsys fs = nullptr;
    std::string name = device_io_name(range);
    // Flags of 0 open the file system read-only, and the zeros for superblock and block size let
    // the library find them. A range that does not open as ext2 counts as holding no store.
    if (ext2fs_open2(name.c_str(), nullptr, 0, 0, 0, device_io_manager, &fs) != 0)
        return false;
    ext2_ino_t ino = 0;
    // Only the name in the root directory decides; the entry's type and contents are not looked
    // at.
    bool found = ext2fs_lookup(fs, EXT2_ROOT_INO, kYfsStoreName, int(strlen(kYfsStoreName)), nullptr, &ino) == 0;
    ext2fs_close_free(&fs);
    return found;
}

namespace {

// Finds a free inode, enters its name in the root directory, marks it used and then writes it.
// ext2fs_new_inode only picks a number, so the marking is a step of its own.
errcode_t add_store_file(ext2_filsys fs)
{
    ext2_ino_t ino = 0;
    errcode_t error = ext2fs_new_inode(fs, EXT2_ROOT_INO, LINUX_S_IFREG | 0600, nullptr, &ino);
    if (error != 0)
        return error;
    error = ext2fs_link(fs, EXT2_ROOT_INO, kYfsStoreName, ino, EXT2_FT_REG_FILE);
    // The root directory has no room for the name: it grows and the link is tried once more.
    if (error == EXT2_ET_DIR_NO_SPACE) {
        error = ext2fs_expand_dir(fs, EXT2_ROOT_INO);
        if (error == 0)
            error = ext2fs_link(fs, EXT2_ROOT_INO, kYfsStoreName, ino, EXT2_FT_REG_FILE);
    }
    if (error != 0)
        return error;
    ext2fs_inode_alloc_stats2(fs, ino, +1, 0);
    // Zeroed, the inode has size 0 and no blocks, which makes an empty file. The link count of 1
    // stands for the one directory entry made above.
    struct ext2_inode inode {};
    inode.i_mode = LINUX_S_IFREG | 0600;
    inode.i_links_count = 1;
    inode.i_atime = inode.i_ctime = inode.i_mtime = uint32(fs->now ? fs->now : time(nullptr));
    return ext2fs_write_new_inode(fs, ino, &inode);
}

}   // namespace

// The range's fd must be open for writing. The old start of the range is overwritten first, so an
// error does not mean that the earlier contents are still there.
errcode_t make_yfs(const DeviceRange& range, const char* label)
{
    // Signatures of earlier file systems (a FAT boot sector, an ISO 9660
    // descriptor) go, so that nothing else is found there.
    std::vector<char> zeros(65536, 0);
    // A range shorter than 65536 bytes is wiped only as far as it goes.
    uint64 wipe = std::min<uint64>(zeros.size(), range.size);
    if (sys_write_at(range.fd, off_t(range.offset), zeros.data(), size_t(wipe)) != ssize_t(wipe))
        return EXT2_ET_SHORT_WRITE;

    // From 512 MiB up blocks are 4096 bytes, so exactly 512 MiB makes 131072 of them. A range of
    // 100 MiB gets 1024-byte blocks, 102400 in all.
    uint32 blockSize = range.size >= (uint64(512) << 20) ? 4096 : 1024;
    struct ext2_super_block param {};
    // ext2 stores the size as a shift of 1024: 1024 << 2 is 4096 and 1024 << 0 is 1024.
    param.s_log_block_size = blockSize == 4096 ? 2 : 0;
    ext2fs_blocks_count_set(&param, range.size / blockSize);
    if (ext2fs_blocks_count(&param) < 64)
        return EXT2_ET_TOOSMALL;
    // The inode size and feature fields below count only in the dynamic revision.
    param.s_rev_level = EXT2_DYNAMIC_REV;
    param.s_inode_size = 256;
    param.s_feature_compat = EXT2_FEATURE_COMPAT_EXT_ATTR;
    param.s_feature_incompat = EXT2_FEATURE_INCOMPAT_FILETYPE;
    param.s_feature_ro_compat = EXT2_FEATURE_RO_COMPAT_SPARSE_SUPER | EXT2_FEATURE_RO_COMPAT_LARGE_FILE;
    ext2_filsys fs = nullptr;
    std::string name = device_io_name(range);
    errcode_t error = ext2fs_initialize(name.c_str(), EXT2_FLAG_RW, &param, device_io_manager, &fs);
    if (error != 0)
        return error;
    snprintf(reinterpret_cast<char*>(fs->super->s_volume_name), sizeof fs->super->s_volume_name, "%.16s",
        label != nullptr ? label : "");
    int random = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (random >= 0) {
        if (read(random, fs->super->s_uuid, sizeof fs->super->s_uuid) != ssize_t(sizeof fs->super->s_uuid))
            memset(fs->super->s_uuid, 0x5a, sizeof fs->super->s_uuid);
        if (read(random, fs->super->s_hash_seed, sizeof fs->super->s_hash_seed) <= 0)
            memset(fs->super->s_hash_seed, 0x3c, sizeof fs->super->s_hash_seed);
        close(random);
    }
    fs->super->s_max_mnt_count = -1;
    // This places the bitmaps and inode tables, whose locations the loop below needs. Locals with
    // initialisers must stay above the first goto, since C++ forbids jumping past them to the
    // label.
    if ((error = ext2fs_allocate_tables(fs)) != 0)
        goto failed;
    // Old disk contents left in the tables could otherwise be taken for inodes.
    for (dgrp_t group = 0; group < fs->group_desc_count; group++) {
        error = ext2fs_zero_blocks2(fs, ext2fs_inode_table_loc(fs, group), int(fs->inode_blocks_per_group),
            nullptr, nullptr);
        if (error != 0)
            goto failed;
    }
    // With no name and itself as parent, this makes the root directory, which must exist before
    // anything is linked into it.
    if ((error = ext2fs_mkdir(fs, EXT2_ROOT_INO, EXT2_ROOT_INO, nullptr)) != 0)
        goto failed;
    if ((error = ext2fs_mkdir(fs, EXT2_ROOT_INO, 0, "lost+found")) != 0)
        goto failed;
    // The inodes below the first ordinary one are the file system's own.
    for (ext2_ino_t ino = EXT2_ROOT_INO + 1; ino < EXT2_FIRST_INODE(fs->super); ino++)
        ext2fs_inode_alloc_stats2(fs, ino, +1, 0);
    // The loop above starts after the root inode, which ext2fs_mkdir has marked. The bad-blocks
    // inode lies below it and is marked here.
    ext2fs_mark_inode_bitmap2(fs->inode_map, EXT2_BAD_INO);
    ext2fs_inode_alloc_stats2(fs, EXT2_BAD_INO, +1, 0);
    if ((error = ext2fs_update_bb_inode(fs, nullptr)) != 0)
        goto failed;
    if ((error = add_store_file(fs)) != 0)
        goto failed;
    // The dirty marks make the close write out the superblock and both bitmaps. Its result is
    // returned because that writing can still fail.
    ext2fs_mark_super_dirty(fs);
    ext2fs_mark_ib_dirty(fs);
    ext2fs_mark_bb_dirty(fs);
    return ext2fs_close_free(&fs);

failed:
    // Frees the handle without flushing it, unlike ext2fs_close_free.
    ext2fs_free(fs);
    return error;
}
