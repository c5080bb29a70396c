// Disks and CD drives ("/dev/disk/..."): raw nodes, partition nodes,
// virtual nodes, the bus rescan nodes, and CD audio play.

#include "Drives.h"

#include "ground/DeviceDriver.h"
#include "ground/Kernel.h"
#include "ground/SystemRoot.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/falloc.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Control receives these as plain numbers from the programs that open the nodes, so the values are
// part of the interface and can't be renumbered. DISK_EJECT and CD_EJECT lead to the same code.
enum {
    DISK_GET_GEOMETRY = 7,
    DISK_GET_PARTITION_INFO = 9,
    DISK_SET_PARTITION = 10,
    DISK_FORMAT = 11,
    DISK_EJECT = 12,
    DISK_GET_ICON = 13,
    DISK_RESCAN = 10000,
    DISK_GET_MEDIUM_ID = 10001,
    IDE_GET_DEVICE_TABLE = 10049,
    CD_EJECT = 10100,
    CD_READ_TOC = 10199,
    CD_PLAY = 10200,
    CD_STOP = 10202,
    CD_PAUSE = 10203,
    CD_RESUME = 10204,
    CD_POSITION = 10205,
    CD_SET_VOLUME = 10206,
    CD_GET_VOLUME = 10207,
};

const char* kDiskFolder = "/dev/disk";
const char* kIdeRescan = "/dev/disk/ide/rescan";
const char* kScsiRescan = "/dev/disk/scsi/rescan";
// Four 32-bit numbers and four single bytes make 20. The partition record below is two 64-bit
// numbers, three 32-bit ones and a 256-byte path: 16 + 12 + 256 = 284.
const size_t kGeometrySize = 20;
const size_t kPartitionInfoSize = 284;
const uint32 kLeadIn = 150;   // the 2-second offset of MSF addresses

// A byte range on a drive and the raw node it belongs to. Offset and size are in bytes, not
// blocks. Raw nodes use it too, with offset 0 and the size of the medium.
struct PartitionInfo {
    uint64 offset = 0;
    uint64 size = 0;
    uint32 blockSize = 512;
    int32 session = 0;
    int32 partition = 0;
    std::string raw;
};

// Copies in the machine's own byte order; memcpy because the caller's buffer need not be aligned
// for a 32-bit access.
void put32(unsigned char* p, uint32 v)
{
    memcpy(p, &v, 4);
}

void put64(unsigned char* p, uint64 v)
{
    memcpy(p, &v, 8);
}

// "0_2" -> session 0, partition 2.
bool parse_partition_name(const std::string& name, int32* session, int32* partition)
{
    int s, p;
    char extra;
    // The extra %c catches anything after the second number: "0_2x" converts three items and is
    // refused.
    if (sscanf(name.c_str(), "%d_%d%c", &s, &p, &extra) != 2 || s < 0 || p < 0)
        return false;
    // Building the name again refuses spellings that %d accepts, such as "00_2" or "0_+2", so one
    // partition has one name only. The results are stored only on success; otherwise the caller's
    // variables stay as they were.
    return name == std::to_string(s) + "_" + std::to_string(p) && ((*session = s), (*partition = p), true);
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string comes back.
std::string leaf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// Reads the node's "virtual" setting. Empty means an ordinary node, "pending" one that Open
// created but nobody has given a range yet; both give false. Anything else is the record
// DISK_SET_PARTITION wrote, whose order of fields must match the scan below.
bool virtual_info(const std::string& node, PartitionInfo* info)
{
    std::string record = device_setting(node, "virtual");
    if (record.empty() || record == "pending")
        return false;
    unsigned long long offset, size;
    unsigned blockSize;
    int session, partition;
    char raw[300] = {};
    // All six fields must convert, or the node counts as having no range. The width 299 leaves
    // room for the terminator in `raw`.
    if (sscanf(record.c_str(), "%llu,%llu,%u,%d,%d,%299s", &offset, &size, &blockSize, &session, &partition, raw) != 6)
        return false;
    *info = {offset, size, blockSize, session, partition, raw};
    return true;
}

// The partition record of a partition or virtual node; false for a raw
// node or one that is not (or no longer) there.
bool node_partition(const Drive& drive, const std::string& node, PartitionInfo* info)
{
    // The virtual record comes first, because a virtual node has the same form of name as a
    // partition and its own range must win over the partition table.
    if (virtual_info(node, info))
        return true;
    int32 session, partition;
    // Partitions of a table exist on disks only and always as session 0, so "1_2" is found only if
    // it is a virtual node.
    if (drive.cd || !parse_partition_name(leaf(node), &session, &partition) || session != 0)
        return false;
    uint64 size = medium_size(drive);
    for (const Partition& p : read_partitions(drive.medium, size)) {
        if (p.index == partition) {
            *info = {p.offset, p.size, 512, 0, partition, drive.RawNode()};
            return true;
        }
    }
    return false;
}

// Minutes, seconds and frames of a block count.
void to_msf(uint32 blocks, unsigned char* out)
{
    // 75 blocks make a second and 4500 a minute. Block 4500 with the lead-in added is 4650: minute
    // 1, second 62 % 60 = 2, frame 0. The bytes are plain binary numbers.
    out[0] = uint8(blocks / (75 * 60));
    out[1] = uint8((blocks / 75) % 60);
    out[2] = uint8(blocks % 75);
}

// An open node. It keeps the node's path, not the drive, and looks the drive up again for each
// operation, so a changed medium or partition range takes effect on handles already open. The data
// come from the medium's host file, opened on first use.
class DiskHandle : public DeviceHandle {
public:
    // Set once at open. Virtual also covers a node that still waits for its range; the two rescan
    // kinds belong to no drive and answer only control calls.
    enum Kind { Raw, PartitionNode, Virtual, IdeRescan, ScsiRescan };

    DiskHandle(int fd, Kind kind, const std::string& node, DeviceDriver* driver)
        : DeviceHandle(fd), fKind(kind), fNode(node), fDriver(driver)
    {
    }
    ~DiskHandle() override
    {
        // The image is this handle's own descriptor, apart from the one given to the base class.
        if (fImage >= 0)
            close(fImage);
    }

    bool IsStream() const override { return false; }

    off_t Size() const override
    {
        Drive drive;
        PartitionInfo info;
        // A node without a medium, or whose range no longer fits the medium, has size 0; there is
        // no way to report an error here.
        if (!Current(&drive, &info))
            return 0;
        return off_t(info.size);
    }

    ssize_t Read(off_t position, void* buffer, size_t size) override
    {
        return Transfer(position, buffer, size, false);
    }

    ssize_t Write(off_t position, const void* buffer, size_t size) override
    {
        return Transfer(position, const_cast<void*>(buffer), size, true);
    }

    status_t Control(uint32 op, void* buffer, size_t size) override;

private:
    // The drive and the byte range the node covers now (media may change
    // under an open descriptor).
    bool Current(Drive* drive, PartitionInfo* info) const
    {
        if (fKind == IdeRescan || fKind == ScsiRescan)
            return false;
        if (!find_drive(fNode, drive))
            return false;
        if (fKind == Raw) {
            *info = {0, medium_size(*drive), drive->blockSize, 0, 0, drive->RawNode()};
            return !drive->medium.empty();
        }
        if (drive->medium.empty() || !node_partition(*drive, fNode, info))
            return false;
        // A virtual node keeps the range it was given: on a medium put in
        // since, that range may lie past the end.
        const uint64 size = medium_size(*drive);
        // Written with a subtraction, because offset + size could wrap around in 64 bits. On a
        // medium of 1000 bytes, offset 900 and size 200 fail, as 200 is more than the 100 left;
        // the first comparison keeps the subtraction from going below zero.
        return info->offset <= size && info->size <= size - info->offset;
    }

    // The host file of the medium's data, the byte offset of block 0 and
    // the size of a block in the file (a raw CD sector holds 2048 bytes of
    // data after a 16-byte header).
    int ImageFor(const Drive& drive, bool write, uint64* base, uint32* sectorSize = nullptr)
    {
        // Held while the cached descriptor and the two fields that describe it are compared and
        // replaced together.
        std::lock_guard<std::mutex> locked(fLock);
        std::string file = drive.medium;
        *base = 0;
        if (sectorSize != nullptr)
            *sectorSize = drive.blockSize;
        if (drive.cd) {
            std::vector<CdTrack> tracks;
            if (!read_cue_sheet(drive.medium, &tracks))
                return -1;
            file.clear();
            // The first data track supplies the blocks. A disc with audio tracks alone has none
            // and ends in -1, which callers report as an unreadable device.
            for (const CdTrack& track : tracks) {
                if (!track.audio) {
                    file = track.file;
                    *base = track.fileOffset;
                    if (sectorSize != nullptr)
                        *sectorSize = track.sectorSize;
                    break;
                }
            }
            if (file.empty())
                return -1;
        }
        // A descriptor opened for writing serves reads too, but one opened for reading is replaced
        // at the first write. A change of medium shows as a different file name and also leads to
        // a new open.
        if (fImage >= 0 && file == fImageFile && (!write || fImageWritable))
            return fImage;
        if (fImage >= 0)
            close(fImage);
        // A failed open leaves -1 here, so the next call tries again.
        fImage = open(file.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        fImageFile = file;
        fImageWritable = write;
        return fImage;
    }

    ssize_t Transfer(off_t position, void* buffer, size_t size, bool write)
    {
        Drive drive;
        PartitionInfo info;
        // The order of the tests decides which error the caller sees: no medium first, then write
        // protection, then a bad position.
        if (!Current(&drive, &info))
            return Y_DEV_UNREADABLE;
        if (write && drive.readOnly)
            return Y_READ_ONLY_DEVICE;
        if (position < 0)
            return Y_BAD_VALUE;
        // At or past the end a read gives 0 bytes, as at the end of a file, while a write of at
        // least one byte reports a full device.
        if (uint64(position) >= info.size)
            return write && size > 0 ? Y_DEVICE_FULL : 0;
        // A request that crosses the end is shortened: with 1000 bytes in the node, 200 bytes from
        // position 900 become 100. The offset is added only afterwards, so a partition can't reach
        // into its neighbour.
        size = size_t(std::min<uint64>(size, info.size - uint64(position)));
        uint64 at = info.offset + uint64(position);
        std::string bad = device_setting(drive.RawNode(), "bad_sectors");
        // Counts every block the read touches, rounding the end up. With 512-byte blocks, 100
        // bytes from 1000 touch blocks 1 and 2: 1611 / 512 = 3, less 1, gives a count of 2. One
        // bad block fails the whole read.
        if (!write && range_has_bad_block(bad, at / drive.blockSize,
                (at + size + drive.blockSize - 1) / drive.blockSize - at / drive.blockSize))
            return Y_IO_ERROR;
        std::string slow = device_setting(drive.RawNode(), "slow");
        // A delay for each request whatever its length, for reads and writes alike. A read refused
        // for a bad block returns before it.
        if (!slow.empty())
            snooze(bigtime_t(atoll(slow.c_str())));
        uint64 base;
        uint32 sectorSize;
        int image = ImageFor(drive, write, &base, &sectorSize);
        if (image < 0)
            return Y_DEV_UNREADABLE;
        if (drive.cd && sectorSize == 2352) {
            // Raw sectors: the data of each block after its header.
            size_t done = 0;
            while (done < size) {
                // Byte 3000 of the node lies in block 1, 952 bytes in, and is read at base + 2352
                // + 16 + 952. At most 1096 bytes follow before the next sector's header, which is
                // why the read is cut into pieces.
                uint64 block = (at + done) / 2048;
                uint64 within = (at + done) % 2048;
                size_t count = size_t(std::min<uint64>(2048 - within, size - done));
                ssize_t got = pread(image, static_cast<char*>(buffer) + done, count,
                    off_t(base + block * 2352 + 16 + within));
                // If some bytes have arrived, their count is returned and the error is left for
                // the next call, which starts at the failing place. With nothing read it is the
                // error itself, or 0 at the end of the file.
                if (got <= 0)
                    return done > 0 ? ssize_t(done) : got < 0 ? status_t(status_from_errno(errno)) : 0;
                done += size_t(got);
            }
            return ssize_t(done);
        }
        // Here the data lie in the file without gaps, so one call does it. For a disk the base is
        // 0.
        ssize_t done = write ? pwrite(image, buffer, size, off_t(base + at)) : pread(image, buffer, size, off_t(base + at));
        return done < 0 ? status_t(status_from_errno(errno)) : done;
    }

    status_t Geometry(void* buffer, size_t size);
    status_t CdControl(const Drive& drive, uint32 op, void* buffer, size_t size);

    std::mutex fLock;
    Kind fKind;
    std::string fNode;
    DeviceDriver* fDriver;
    int fImage = -1;
    std::string fImageFile;
    bool fImageWritable = false;
};

status_t DiskHandle::Geometry(void* buffer, size_t size)
{
    // A size of 0 means the caller did not state the length, and then only the null test applies.
    // The other control calls follow the same rule.
    if (buffer == nullptr || (size != 0 && size < kGeometrySize))
        return Y_BAD_VALUE;
    Drive drive;
    PartitionInfo info;
    if (!find_drive(fNode, &drive))
        return Y_DEV_UNREADABLE;
    if (!Current(&drive, &info))
        return Y_DEV_UNREADABLE;
    uint64 bytes = info.size;
    // An audio disc holds no data blocks to read, yet it is a medium: its
    // size is the whole disc's, up to the lead-out.
    if (fKind == Raw && bytes == 0 && drive.cd) {
        // The end of the last track in blocks, times the block size. Partition nodes skip this, as
        // a CD's tracks have no partition nodes.
        std::vector<CdTrack> tracks;
        if (read_cue_sheet(drive.medium, &tracks) && !tracks.empty())
            bytes = uint64(tracks.back().start + tracks.back().length) * drive.blockSize;
    }
    if (fKind == Raw && bytes == 0)
        return Y_DEV_UNREADABLE;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    memset(out, 0, kGeometrySize);
    uint32 sectors, heads, cylinders;
    uint32 blockSize = fKind == Raw ? drive.blockSize : info.blockSize;
    Drive shape = drive;
    shape.blockSize = blockSize;
    // The drive's own sectors, heads and cylinders describe the whole medium, so they are cleared
    // before a smaller range is measured.
    if (fKind != Raw)
        shape.sectorsPerTrack = shape.heads = shape.cylinders = 0;
    drive_geometry(shape, bytes, &sectors, &heads, &cylinders);
    // The record has cylinders before heads, unlike the order in which drive_geometry returns
    // them. Describe reads the four numbers back in this order.
    put32(out, blockSize);
    put32(out + 4, sectors);
    put32(out + 8, cylinders);
    put32(out + 12, heads);
    // The device type, 5 for a CD drive and 0 for a disk; the IDE table in Control uses the same
    // numbers.
    out[16] = drive.cd ? 5 : 0;
    out[17] = drive.removable ? 1 : 0;
    out[18] = drive.readOnly ? 1 : 0;
    out[19] = 0;
    return Y_OK;
}

status_t DiskHandle::Control(uint32 op, void* buffer, size_t size)
{
    if (fKind == IdeRescan || fKind == ScsiRescan) {
        if (op == DISK_RESCAN) {
            // Counted in the node's settings, so that a test can tell how
            // often a program asked ("hwctl get NODE rescans").
            std::string count = device_setting(fNode, "rescans", "0");
            // A node never asked before counts from the default "0". The setting is text, hence
            // the conversion both ways.
            set_device_setting(fNode, "rescans", std::to_string(strtoll(count.c_str(), nullptr, 10) + 1));
            request_device_republish();
            // Run directly, so that the disk nodes match the present drives when the call returns.
            fDriver->Publish();
            return Y_OK;
        }
        if (op == IDE_GET_DEVICE_TABLE && fKind == IdeRescan) {
            if (buffer == nullptr || (size != 0 && size < 24))
                return Y_BAD_VALUE;
            // Six 32-bit numbers, 24 bytes, three for each of the two buses. Slots 1 and 2 are
            // master and slave of bus 0, slots 4 and 5 those of bus 1; 0x1F stays where no drive
            // is found.
            int32 table[6] = {0, 0x1F, 0x1F, 0, 0x1F, 0x1F};
            for (const Drive& drive : current_drives()) {
                const char* positions[4] = {"/dev/disk/ide/0/master", "/dev/disk/ide/0/slave",
                    "/dev/disk/ide/1/master", "/dev/disk/ide/1/slave"};
                const int slots[4] = {1, 2, 4, 5};
                for (int i = 0; i < 4; i++)
                    if (drive.folder == positions[i])
                        table[slots[i]] = drive.cd ? 5 : 0;
            }
            memcpy(buffer, table, sizeof(table));
            return Y_OK;
        }
        return Y_BAD_VALUE;
    }

    Drive drive;
    if (!find_drive(fNode, &drive))
        return Y_DEV_UNREADABLE;
    switch (op) {
    case DISK_GET_GEOMETRY:
        return Geometry(buffer, size);
    case DISK_GET_PARTITION_INFO: {
        PartitionInfo info;
        // A raw node has no partition record. Describe relies on this refusal to tell raw nodes
        // from the others.
        if (fKind == Raw || !Current(&drive, &info))
            return Y_BAD_VALUE;
        if (buffer == nullptr || (size != 0 && size < kPartitionInfoSize))
            return Y_BAD_VALUE;
        unsigned char* out = static_cast<unsigned char*>(buffer);
        memset(out, 0, kPartitionInfoSize);
        put64(out, info.offset);
        put64(out + 8, info.size);
        put32(out + 16, info.blockSize);
        put32(out + 20, uint32(info.session));
        put32(out + 24, uint32(info.partition));
        // Cut to 255 characters and a terminator, so it stays within the 256 bytes of the field.
        snprintf(reinterpret_cast<char*>(out + 28), 256, "%s", info.raw.c_str());
        return Y_OK;
    }
    case DISK_SET_PARTITION: {
        // Works on a partition's node too: node_partition looks at the virtual record first, so
        // the new range then replaces that of the table.
        if (fKind == Raw)
            return Y_BAD_VALUE;
        if (buffer == nullptr || (size != 0 && size < kPartitionInfoSize))
            return Y_BAD_VALUE;
        const unsigned char* in = static_cast<const unsigned char*>(buffer);
        PartitionInfo info;
        memcpy(&info.offset, in, 8);
        memcpy(&info.size, in + 8, 8);
        memcpy(&info.blockSize, in + 16, 4);
        memcpy(&info.session, in + 20, 4);
        memcpy(&info.partition, in + 24, 4);
        // One byte longer than the field and zeroed, so the path ends even if the caller filled
        // all 256 bytes.
        char raw[257] = {};
        memcpy(raw, in + 28, 256);
        info.raw = normalize_path(raw);
        // The record must name this drive's raw node and stay on its medium.
        if (info.raw != drive.RawNode() || info.blockSize == 0 || info.size == 0)
            return Y_BAD_VALUE;
        uint64 mediumSize = medium_size(drive);
        if (info.offset > mediumSize || info.size > mediumSize - info.offset)
            return Y_BAD_VALUE;
        char record[400];
        snprintf(record, sizeof(record), "%llu,%llu,%u,%d,%d,%s", (unsigned long long)info.offset,
            (unsigned long long)info.size, info.blockSize, info.session, info.partition, info.raw.c_str());
        // Kept as a setting of the node, not in the handle, so other handles open on the same node
        // use the new range from their next operation on.
        return set_device_setting(fNode, "virtual", record);
    }
    case DISK_FORMAT: {
        if (fKind != Raw)
            return Y_BAD_VALUE;
        PartitionInfo info;
        if (!Current(&drive, &info) || drive.cd)
            return Y_DEV_UNREADABLE;
        if (drive.readOnly)
            return Y_READ_ONLY_DEVICE;
        uint64 base;
        int image = ImageFor(drive, true, &base);
        if (image < 0)
            return Y_DEV_UNREADABLE;
        // Every block reads as zeros afterwards; holes keep the image small.
        if (fallocate(image, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, off_t(info.size)) != 0) {
            // For host file systems that cannot punch holes: zeros are written in pieces of 64 KB,
            // the last one shorter. 100000 bytes take one piece of 65536 and one of 34464.
            std::vector<char> zeros(65536, 0);
            for (uint64 at = 0; at < info.size; at += zeros.size()) {
                size_t count = size_t(std::min<uint64>(zeros.size(), info.size - at));
                if (pwrite(image, zeros.data(), count, off_t(at)) != ssize_t(count))
                    return Y_IO_ERROR;
            }
        }
        return Y_OK;
    }
    case DISK_GET_ICON: {
        // The record: the icon's size (int32) and where its pixels go.
        struct IconRequest {
            int32 size;
            void* bits;
        };
        if (buffer == nullptr || (size != 0 && size < sizeof(IconRequest)))
            return Y_BAD_VALUE;
        IconRequest request;
        // Copied out, as the caller's buffer need not be aligned for a structure with a pointer in
        // it.
        memcpy(&request, buffer, sizeof request);
        return drive_icon(drive, request.size, static_cast<uint8*>(request.bits)) ? Y_OK : Y_BAD_VALUE;
    }
    case DISK_GET_MEDIUM_ID: {
        if (buffer == nullptr || (size != 0 && size < sizeof(uint64)))
            return Y_BAD_VALUE;
        PartitionInfo info;
        // 0 stands for "no identity", and covers an empty drive as well as a node whose range does
        // not fit the medium now in the drive.
        const uint64 identity = Current(&drive, &info) ? medium_identity(drive) : 0;
        if (identity == 0)
            return Y_DEV_UNREADABLE;
        memcpy(buffer, &identity, sizeof identity);
        return Y_OK;
    }
    case DISK_EJECT:
    case CD_EJECT:
        if (fKind != Raw || !drive.removable)
            return Y_NOT_ALLOWED;
        if (drive.cd) {
            // The play is ended before the medium goes, so that no play state is left running for
            // a disc put in later.
            PlayState state = read_play_state(drive.RawNode());
            state.status = AUDIO_NO_STATUS;
            write_play_state(drive.RawNode(), state);
        }
        // Only the setting changes. Handles stay open, and their next operation finds the drive
        // empty.
        return set_device_setting(drive.RawNode(), "medium", "none");
    default:
        // The audio calls belong to the whole disc, so they are accepted on the raw node only.
        if (drive.cd && fKind == Raw)
            return CdControl(drive, op, buffer, size);
        return Y_BAD_VALUE;
    }
}

status_t DiskHandle::CdControl(const Drive& drive, uint32 op, void* buffer, size_t size)
{
    std::vector<CdTrack> tracks;
    if (drive.medium.empty() || !read_cue_sheet(drive.medium, &tracks))
        return Y_DEV_UNREADABLE;
    const CdTrack& last = tracks.back();
    // The first block after the last track.
    uint32 leadOut = last.start + last.length;
    std::string raw = drive.RawNode();
    unsigned char* out = static_cast<unsigned char*>(buffer);
    switch (op) {
    case CD_READ_TOC: {
        // Four bytes of header and eight for each track, with one more entry for the lead-out. 12
        // tracks need 4 + 8 * 13 = 108 bytes.
        size_t needed = 4 + 8 * (tracks.size() + 1);
        if (buffer == nullptr || (size != 0 && size < needed))
            return Y_BAD_VALUE;
        // Clears no more than 804 bytes, the room for 99 tracks and the lead-out, however large a
        // buffer is stated. Without a stated size only the part to be filled is touched.
        memset(out, 0, size != 0 ? std::min<size_t>(size, 804) : needed);
        // The length leaves out its own two bytes, 106 for the 12 tracks above, and is stored high
        // byte first, unlike the numbers put32 writes.
        uint16 length = uint16(needed - 2);
        out[0] = uint8(length >> 8);
        out[1] = uint8(length);
        out[2] = uint8(tracks.front().number);
        out[3] = uint8(last.number);
        size_t at = 4;
        for (const CdTrack& track : tracks) {
            out[at + 1] = track.audio ? 0x10 : 0x14;
            out[at + 2] = uint8(track.number);
            to_msf(track.start + kLeadIn, out + at + 5);
            at += 8;
        }
        out[at + 1] = 0x14;
        // 0xAA is the track number that marks the lead-out in a CD's table of contents.
        out[at + 2] = 0xAA;
        to_msf(leadOut + kLeadIn, out + at + 5);
        return Y_OK;
    }
    case CD_PLAY: {
        if (buffer == nullptr || (size != 0 && size < 4))
            return Y_BAD_VALUE;
        int startTrack = out[0];
        // An end track beyond the disc means "to the end": 99 on a disc of 12 tracks plays through
        // track 12.
        int endTrack = std::min<int>(out[2], last.number);
        const CdTrack* from = nullptr;
        const CdTrack* to = nullptr;
        for (const CdTrack& track : tracks) {
            if (track.number == startTrack)
                from = &track;
            if (track.number == endTrack)
                to = &track;
        }
        // Only the first track has to be audio. A data track further on is let through, and CdLine
        // gives silence for it.
        if (from == nullptr || to == nullptr || !from->audio || endTrack < startTrack)
            return Y_BAD_VALUE;
        PlayState state = read_play_state(raw);
        state.status = AUDIO_PLAYING;
        state.start = from->start;
        state.end = to->start + to->length;
        // Start block and start time together give the play head later, so no one has to move it
        // on. CdLine takes a change in either as a new play.
        state.startedAt = system_time();
        write_play_state(raw, state);
        return Y_OK;
    }
    case CD_STOP: {
        PlayState state = read_play_state(raw);
        // With this status CdLine cuts the sound at once, whereas after a pause or a completed
        // play it still delivers what was due.
        state.status = AUDIO_NO_STATUS;
        state.start = 0;
        write_play_state(raw, state);
        return Y_OK;
    }
    case CD_PAUSE: {
        PlayState state = read_play_state(raw);
        if (state.status != AUDIO_PLAYING)
            return state.status == AUDIO_PAUSED ? Y_OK : Y_NOT_ALLOWED;
        // The block reached becomes the new start, from which a resume goes on. play_position may
        // find that the play has already run past its end and change the status, so it is tested
        // again before the pause is set.
        state.start = play_position(&state);
        if (state.status == AUDIO_PLAYING)
            state.status = AUDIO_PAUSED;
        write_play_state(raw, state);
        return Y_OK;
    }
    case CD_RESUME: {
        PlayState state = read_play_state(raw);
        if (state.status != AUDIO_PAUSED)
            return state.status == AUDIO_PLAYING ? Y_OK : Y_NOT_ALLOWED;
        state.status = AUDIO_PLAYING;
        // Only the time is renewed: start holds the block of the pause, and end is still that of
        // the original play.
        state.startedAt = system_time();
        write_play_state(raw, state);
        return Y_OK;
    }
    case CD_POSITION: {
        if (buffer == nullptr || (size != 0 && size < 16))
            return Y_BAD_VALUE;
        PlayState state = read_play_state(raw);
        // May turn a play past its end into a completed one in this copy; the stored state is not
        // changed by asking.
        uint32 position = play_position(&state);
        memset(out, 0, 16);
        out[1] = uint8(state.status);
        out[3] = 12;
        out[4] = 1;
        if ((state.status == AUDIO_PLAYING || state.status == AUDIO_PAUSED || state.status == AUDIO_COMPLETED)
            && position < tracks.front().start) {
            // A head still before the first track (its pregap) is in no
            // track yet: track 0, as a drive's Q channel gives it there.
            out[5] = 0x10;
            to_msf(position + kLeadIn, out + 9);
        } else if (state.status == AUDIO_PLAYING || state.status == AUDIO_PAUSED
            || state.status == AUDIO_COMPLETED) {
            const CdTrack* current = &tracks.front();
            // The last track that starts at or before the head is the current one, so a head at
            // the very end of the disc still belongs to the last track.
            for (const CdTrack& track : tracks)
                if (track.start <= position)
                    current = &track;
            out[5] = current->audio ? 0x10 : 0x14;
            out[6] = uint8(current->number);
            out[7] = 1;
            // The first address counts from the start of the disc and includes the lead-in, the
            // second from the start of the track and does not. At block 5000 in a track starting
            // at 4500 they are 1:08:50 and 0:06:50.
            to_msf(position + kLeadIn, out + 9);
            to_msf(position - current->start, out + 13);
        }
        return Y_OK;
    }
    case CD_SET_VOLUME:
        if (buffer == nullptr || (size != 0 && size < 9))
            return Y_BAD_VALUE;
        // Without this bit the call asks for no change of volume and succeeds without doing
        // anything.
        if (out[0] & 0x02)
            return set_device_setting(raw, "volume", std::to_string(out[2]));
        return Y_OK;
    case CD_GET_VOLUME: {
        if (buffer == nullptr || (size != 0 && size < 9))
            return Y_BAD_VALUE;
        uint32 volume = read_play_state(raw).volume;
        memset(out, 0, 9);
        // The drive has one level, reported for both channels.
        out[0] = 0x0A;
        out[1] = 0;
        out[2] = uint8(volume);
        out[3] = 1;
        out[4] = uint8(volume);
        return Y_OK;
    }
    default:
        return Y_BAD_VALUE;
    }
}

class DiskDriver : public DeviceDriver {
public:
    const char* Name() const override { return "disk"; }
    std::vector<std::string> Paths() const override { return {kDiskFolder}; }

    void Publish() override
    {
        // Collects the nodes that should exist, publishes them, then removes published ones that
        // are not in the list. The rescan nodes are there even without any drive.
        std::vector<std::string> wanted = {kIdeRescan, kScsiRescan};
        for (const Drive& drive : current_drives()) {
            wanted.push_back(drive.RawNode());
            // Partition nodes come from the table on a hard disk's medium; CDs and floppies get
            // the raw node alone.
            if (!drive.cd && !drive.floppy && !drive.medium.empty()) {
                for (const Partition& p : read_partitions(drive.medium, medium_size(drive)))
                    wanted.push_back(drive.folder + "/0_" + std::to_string(p.index));
            }
        }
        for (const std::string& node : wanted)
            publish_device_node(node);
        for (const std::string& node : published_device_nodes(kDiskFolder)) {
            if (std::find(wanted.begin(), wanted.end(), node) != wanted.end())
                continue;
            // Virtual nodes stay while their drive is there.
            Drive drive;
            // The "pending" mark counts here too, so a node just created is not removed by a
            // rescan before it has its range.
            if (!device_setting(node, "virtual").empty() && find_drive(node, &drive))
                continue;
            unpublish_device_node(node);
        }
    }

    status_t Open(const std::string& path, int openMode, std::unique_ptr<DeviceHandle>* handle) override
    {
        DiskHandle::Kind kind;
        if (path == kIdeRescan)
            kind = DiskHandle::IdeRescan;
        else if (path == kScsiRescan)
            kind = DiskHandle::ScsiRescan;
        else {
            Drive drive;
            if (!find_drive(path, &drive))
                return Y_ENTRY_NOT_FOUND;
            std::string name = leaf(path);
            int32 session, partition;
            struct stat info;
            bool exists = lstat(map_system_path(path).c_str(), &info) == 0;
            if (name == "raw") {
                kind = DiskHandle::Raw;
            } else if (parse_partition_name(name, &session, &partition) && !drive.cd) {
                if (!exists) {
                    // A partition name that does not exist is created only on request; a plain
                    // open of it must fail.
                    if (!(openMode & O_CREAT))
                        return Y_ENTRY_NOT_FOUND;
                    // A new virtual node, configured by control 10.
                    status_t status = publish_device_node(path);
                    if (status != Y_OK)
                        return status;
                    set_device_setting(path, "virtual", "pending");
                }
                // A node marked "pending" a moment ago is not empty here, so it opens as Virtual
                // and can then take DISK_SET_PARTITION.
                kind = device_setting(path, "virtual").empty() ? DiskHandle::PartitionNode : DiskHandle::Virtual;
            } else {
                return Y_ENTRY_NOT_FOUND;
            }
            if (kind != DiskHandle::Virtual && !exists)
                return Y_ENTRY_NOT_FOUND;
            // Only a CD's raw node is refused at open. Other write-protected drives open for
            // writing and refuse each write in Transfer.
            if ((openMode & O_ACCMODE) != O_RDONLY && drive.readOnly && kind == DiskHandle::Raw && drive.cd)
                return Y_READ_ONLY_DEVICE;
        }
        // An empty memory file that gives the handle a descriptor of its own. The disk's data
        // never pass through it; Read and Write go to the image.
        int fd = memfd_create("disk node", MFD_CLOEXEC);
        if (fd < 0)
            return status_from_errno(errno);
        handle->reset(new DiskHandle(fd, kind, path, this));
        return Y_OK;
    }

    status_t Stat(const std::string& path, struct stat* info) override
    {
        status_t status = DeviceDriver::Stat(path, info);
        if (status != Y_OK)
            return status;
        Drive drive;
        // Only the raw node reports the size of the medium; other nodes keep what the base class
        // found.
        if (find_drive(path, &drive) && leaf(path) == "raw")
            info->st_size = off_t(medium_size(drive));
        return Y_OK;
    }

    status_t Unlink(const std::string& path) override
    {
        Drive drive;
        int32 session, partition;
        if (!find_drive(path, &drive) || !parse_partition_name(leaf(path), &session, &partition))
            return Y_NOT_ALLOWED;
        struct stat info;
        if (lstat(map_system_path(path).c_str(), &info) != 0)
            return Y_ENTRY_NOT_FOUND;
        // Cleared so that a node of this name published later is not opened as a virtual one. The
        // node of a partition in the table returns with the next Publish.
        set_device_setting(path, "virtual", "");
        unpublish_device_node(path);
        return Y_OK;
    }

    std::vector<std::pair<std::string, std::string>> Describe(const std::string& path) override;

    std::string CheckDevice(const std::string& path, const std::string& kind,
        const std::string& medium) override
    {
        if (kind != "disk" && kind != "cd")
            return path + ": the disk driver has no " + kind + " devices";
        return drive_problem(path, kind == "cd", medium);
    }
};

std::vector<std::pair<std::string, std::string>> DiskDriver::Describe(const std::string& path)
{
    std::vector<std::pair<std::string, std::string>> records;
    std::unique_ptr<DeviceHandle> handle;
    // Goes through Open and Control as a program would, so the description shows what programs
    // get. A rescan node opens but has no drive, and gives an empty list.
    if (Open(path, O_RDONLY, &handle) != Y_OK)
        return records;
    Drive drive;
    if (!find_drive(path, &drive))
        return records;
    records.emplace_back("kind", drive.cd ? "cd" : drive.floppy ? "floppy" : "disk");
    records.emplace_back("medium", drive.medium.empty() ? "none" : drive.medium);
    unsigned char geometry[kGeometrySize];
    if (handle->Control(DISK_GET_GEOMETRY, geometry, sizeof(geometry)) == Y_OK) {
        uint32 values[4];
        memcpy(values, geometry, sizeof(values));
        records.emplace_back("bytes_per_sector", std::to_string(values[0]));
        records.emplace_back("sectors_per_track", std::to_string(values[1]));
        records.emplace_back("cylinders", std::to_string(values[2]));
        records.emplace_back("heads", std::to_string(values[3]));
        records.emplace_back("device_type", std::to_string(geometry[16]));
        records.emplace_back("removable", std::to_string(geometry[17]));
        records.emplace_back("read_only", std::to_string(geometry[18]));
        records.emplace_back("write_once", std::to_string(geometry[19]));
    }
    unsigned char partition[kPartitionInfoSize];
    // Succeeds for partition and configured virtual nodes. A raw node is refused, and its size is
    // then asked from the handle.
    if (handle->Control(DISK_GET_PARTITION_INFO, partition, sizeof(partition)) == Y_OK) {
        uint64 offset, size;
        uint32 blockSize, session, index;
        memcpy(&offset, partition, 8);
        memcpy(&size, partition + 8, 8);
        memcpy(&blockSize, partition + 16, 4);
        memcpy(&session, partition + 20, 4);
        memcpy(&index, partition + 24, 4);
        records.emplace_back("offset", std::to_string(offset));
        records.emplace_back("size", std::to_string(size));
        records.emplace_back("block_size", std::to_string(blockSize));
        records.emplace_back("session", std::to_string(session));
        records.emplace_back("partition", std::to_string(index));
        records.emplace_back("raw", reinterpret_cast<char*>(partition + 28));
    } else {
        records.emplace_back("size", std::to_string(handle->Size()));
    }
    // Taken from the raw node, where Transfer looks them up, so a partition shows them as well.
    for (const auto& setting : device_settings(drive.RawNode()))
        if (setting.first == "bad_sectors" || setting.first == "slow")
            records.push_back(setting);
    return records;
}

}   // namespace

extern "C" DeviceDriver* verdan_device_driver()
{
    // One driver for the life of the process, built at the first call. Handles keep a pointer to
    // it, so the caller must not delete it.
    static DiskDriver driver;
    return &driver;
}
