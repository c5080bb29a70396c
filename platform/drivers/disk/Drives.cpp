/*
 * Builds the list of simulated disk and CD drives from the machine description and the raw nodes'
 * device settings, and reads the host files that serve as their media. Each lookup builds the list
 * afresh, so a changed "medium" setting shows at the next call; the other functions work on the
 * Drive they are given. Partition tables and cue sheets are parsed straight from the host files,
 * and the check made before a drive is accepted runs the same parsers, so its messages come from
 * them. CD play state lives in device settings as text: a caller reads it, works out the head's
 * position and writes back any change.
 */
#include "Drives.h"

#include "ground/BootRecord.h"
#include "ground/DeviceDriver.h"
#include "ground/Kernel.h"
#include "ground/Machine.h"
#include "ground/SystemRoot.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each byte is widened to uint32 before its shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32 le32(const unsigned char* p)
{
    return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

uint64 le64(const unsigned char* p)
{
    return uint64(le32(p)) | uint64(le32(p + 4)) << 32;
}

// A short read counts as failure, so a structure cut off by the end of the file is never parsed
// half filled. pread leaves the descriptor's file position alone, so callers may read at offsets
// in any order.
bool read_at(int fd, uint64 offset, void* buffer, size_t size)
{
    return pread(fd, buffer, size, off_t(offset)) == ssize_t(size);
}

// The range printed includes its last block: first 100 and count 50 give "blocks 100-149". Callers
// pass the number of partitions kept so far as the index, which is the one this partition would
// have had.
std::string past_end(int32 index, uint64 first, uint64 count, uint64 sectors)
{
    return "partition " + std::to_string(index) + " (blocks " + std::to_string(first) + "-"
        + std::to_string(first + count - 1) + ") runs past the end of the image ("
        + std::to_string(sectors) + " blocks)";
}

// Reads the GPT header from the second 512-byte sector, then walks its entry array. A missing
// signature or implausible header gives an empty list without setting `problem`; an entry that
// cannot be read ends the walk and keeps what was found before it.
std::vector<Partition> read_gpt(int fd, uint64 size, std::string* problem)
{
    std::vector<Partition> partitions;
    unsigned char header[512];
    if (!read_at(fd, 512, header, sizeof(header)) || memcmp(header, "EFI PART", 8) != 0)
        return partitions;
    // Counted in sectors: a damaged map's numbers are any 64-bit values,
    // whose byte counts would wrap.
    const uint64 sectors = size / 512;
    // Header fields by byte offset: 72 is the first sector of the entry array, 80 the number of
    // entries, 84 the bytes per entry.
    const uint64 entriesSector = le64(header + 72);
    uint32 count = le32(header + 80);
    uint32 entrySize = le32(header + 84);
    // The lower limit of 128 keeps the reads at entry offsets 0 to 47 inside the buffer; the upper
    // limits bound the memory and the number of reads a damaged header can ask for. With
    // entriesSector below the sector count, the multiplication by 512 that follows cannot wrap.
    if (entrySize < 128 || entrySize > 4096 || count > 1024 || entriesSector >= sectors)
        return partitions;
    const uint64 entriesAt = entriesSector * 512;
    std::vector<unsigned char> entry(entrySize);
    for (uint32 i = 0; i < count; i++) {
        if (!read_at(fd, entriesAt + uint64(i) * entrySize, entry.data(), entrySize))
            break;
        // An entry's first 16 bytes are its type GUID; all zeros mark an unused slot. Such slots
        // may lie between used ones, so the walk goes on.
        bool unused = true;
        for (int b = 0; b < 16; b++)
            unused = unused && entry[size_t(b)] == 0;
        if (unused)
            continue;
        uint64 first = le64(entry.data() + 32);
        uint64 last = le64(entry.data() + 40);
        if (last < first)
            continue;
        // The last sector is inclusive, so it must be below the sector count. Only the first
        // offender is described, because `problem` is written just while it is empty.
        if (last >= sectors) {
            if (problem != nullptr && problem->empty())
                *problem = past_end(int32(partitions.size()), first, last - first + 1, sectors);
            continue;
        }
        // Indexes number the partitions kept, not the table's slots, so a skipped entry leaves no
        // gap. First 2048 and last 4095 give offset 1048576 and size 1048576, the +1 counting the
        // last sector.
        partitions.push_back({int32(partitions.size()), first * 512, (last - first + 1) * 512, 0xEE});
    }
    return partitions;
}

}   // namespace

// `size` is the caller's figure for the image's length and sets the limit for each partition. An
// image that cannot be opened, is shorter than a sector or has no signed boot record gives an
// empty list and leaves `problem` untouched, so an unpartitioned image is no error.
std::vector<Partition> read_partitions(const std::string& image, uint64 size, std::string* problem)
{
    std::vector<Partition> partitions;
    int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return partitions;
    uint8 mbr[512];
    if (size < 512 || !read_at(fd, 0, mbr, sizeof(mbr)) || !boot_record_signed(mbr)) {
        close(fd);
        return partitions;
    }
    const uint64 sectors = size / 512;
    // Shared by primary and logical partitions, so both get the same bounds check and one running
    // index. Testing start first keeps `sectors - start` from going below zero, and comparing it
    // with count avoids a sum that could wrap: of 1000 sectors, start 900 with count 100 fits,
    // with 101 it is reported.
    auto add = [&](uint64 start, uint64 count, uint8 type) {
        if (count == 0)
            return;
        if (start >= sectors || count > sectors - start) {
            if (problem != nullptr && problem->empty())
                *problem = past_end(int32(partitions.size()), start, count, sectors);
            return;
        }
        partitions.push_back({int32(partitions.size()), start * 512, count * 512, type});
    };
    // Extended partitions are only collected in the slot loop and walked afterwards, so that the
    // primaries take the lower indexes even when an extended one sits in an earlier slot.
    std::vector<std::pair<uint64, uint64>> extended;
    for (int i = 0; i < kBootRecordSlots; i++) {
        const BootRecordEntry entry = boot_record_entry(mbr, i);
        if (entry.type == 0)
            continue;
        // A 0xEE slot marks a protective MBR: the GPT list replaces the whole result, including
        // primaries already added from earlier slots.
        if (entry.type == 0xEE) {
            std::vector<Partition> gpt = read_gpt(fd, size, problem);
            close(fd);
            return gpt;
        }
        if (is_extended_partition(entry.type))
            extended.emplace_back(entry.start, entry.count);
        else
            add(entry.start, entry.count, entry.type);
    }
    // Logical partitions: the partitions of a chain that breaks off are
    // kept up to the break.
    for (const auto& [base, length] : extended)
        walk_logical_partitions(base, length,
            [&](uint64 at, uint8* record) { return at < sectors && read_at(fd, at * 512, record, 512); },
            [&](uint64 at, const BootRecordEntry& entry) {
                // The entry's start is taken relative to `at`, the block of the record that holds
                // it, and is made absolute here before the bounds check.
                add(at + entry.start, entry.count, entry.type);
                return true;
            });
    close(fd);
    return partitions;
}

// Loads the machine description at every call. Devices that are not disks or CDs, or whose
// normalized name lies outside /dev/disk/, are passed over; a drive whose medium cannot be
// resolved stays in the list with an empty medium.
std::vector<Drive> current_drives()
{
    MachineDescription machine;
    load_machine_description(&machine);
    std::vector<Drive> drives;
    for (const MachineDevice& device : machine.devices) {
        if (device.kind != "disk" && device.kind != "cd")
            continue;
        Drive drive;
        drive.folder = normalize_path(device.name);
        if (drive.folder.compare(0, 10, "/dev/disk/") != 0)
            continue;
        drive.cd = device.kind == "cd";
        drive.floppy = drive.folder.find("/floppy") != std::string::npos;
        // The drive's kind only supplies the default: an explicit removable or read_only value in
        // the description wins. The same holds for read_only below, where only a CD defaults to 1.
        drive.removable = device.GetNumber("removable", drive.cd || drive.floppy ? 1 : 0) != 0;
        drive.readOnly = device.GetNumber("read_only", drive.cd ? 1 : 0) != 0;
        // A CD always has 2048-byte blocks, whatever the description says. For a disk, 0 or
        // anything above 65536 falls back to 512, which also keeps drive_geometry from dividing by
        // zero.
        drive.blockSize = drive.cd ? 2048 : uint32(device.GetNumber("block_size", 512));
        if (drive.blockSize == 0 || drive.blockSize > 65536)
            drive.blockSize = 512;
        drive.sectorsPerTrack = uint32(device.GetNumber("sectors", 0));
        drive.heads = uint32(device.GetNumber("heads", 0));
        drive.cylinders = uint32(device.GetNumber("cylinders", 0));
        std::string medium = device.Get(drive.cd ? "cue" : "image");
        // The run-time setting overrides the description: "none" empties the drive, an empty
        // setting means no override, and any other value is the path of the medium now in it.
        std::string now = device_setting(drive.RawNode(), "medium");
        if (now == "none")
            medium.clear();
        else if (!now.empty())
            medium = now;
        // The links on the way lead where the system means them; a medium
        // reached through a volume's link out of the root is none.
        if (!medium.empty() && map_path_in_root(medium, LeafLink::Followed, &drive.medium) != Y_OK)
            drive.medium.clear();
        drives.push_back(drive);
    }
    return drives;
}

// Matches only a node directly inside the drive's folder: for /dev/disk/ide/0/master, the node
// ".../master/raw" matches, while the folder itself and anything a level deeper do not. The test
// for '/' right after the folder keeps a longer name with the same beginning from matching.
// `drive` is written only on success.
bool find_drive(const std::string& node, Drive* drive)
{
    for (const Drive& candidate : current_drives()) {
        if (node.size() > candidate.folder.size() && node.compare(0, candidate.folder.size(), candidate.folder) == 0
            && node[candidate.folder.size()] == '/' && node.find('/', candidate.folder.size() + 1) == std::string::npos) {
            *drive = candidate;
            return true;
        }
    }
    return false;
}

// Checks run from the cheapest to the most costly: position, kind, existence, then content. An
// empty medium passes once the position is right, since a drive may be empty.
std::string drive_problem(const std::string& folder, bool cd, const std::string& medium)
{
    // The buses' own positions: two IDE buses with a master and a slave
    // each, SCSI bus, target and unit one digit each, and the floppy drive.
    static const std::regex kPositions(
        "/dev/disk/(ide/[01]/(master|slave)|scsi/[0-9][0-9][0-9]|floppy)");
    if (!std::regex_match(folder, kPositions))
        return folder + ": not a drive position (/dev/disk/ide/0|1/master|slave, "
            "/dev/disk/scsi/BTL or /dev/disk/floppy)";
    if (cd && folder == "/dev/disk/floppy")
        return folder + ": the floppy drive takes a disk image";
    if (medium.empty())
        return std::string();
    struct stat info;
    if (stat(medium.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return medium + ": no such file";
    if (cd) {
        std::vector<CdTrack> tracks;
        std::string error;
        if (!read_cue_sheet(medium, &tracks, &error))
            return error;
        // A track comes out with length 0 when the next track's index 1 is not after its own, or
        // when it begins at or past the end of its file.
        for (const CdTrack& track : tracks)
            if (track.length == 0)
                return medium + ": track " + std::to_string(track.number) + " holds no blocks";
        return std::string();
    }
    if (info.st_size == 0)
        return medium + ": the image is empty";
    std::string problem;
    // The partitions themselves are dropped; the call is made for the message it leaves about the
    // first one that does not fit.
    read_partitions(medium, uint64(info.st_size), &problem);
    return problem.empty() ? problem : medium + ": " + problem;
}

// For a disk this is the host file's size. For a CD it is the first data track at 2048 bytes a
// block, even where the file stores 2352: 300 blocks give 614400. A disc with audio tracks only
// gives 0, the same as no medium.
uint64 medium_size(const Drive& drive)
{
    if (drive.medium.empty())
        return 0;
    if (drive.cd) {
        std::vector<CdTrack> tracks;
        if (!read_cue_sheet(drive.medium, &tracks) || tracks.empty())
            return 0;
        // The data blocks a reader sees: the first data track.
        for (const CdTrack& track : tracks)
            if (!track.audio)
                return uint64(track.length) * 2048;
        return 0;
    }
    struct stat info;
    if (stat(drive.medium.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    return uint64(info.st_size);
}

// Hashes the path together with the host file's device and inode. A file renamed over the old one
// normally changes the result, while contents rewritten in place do not. For a CD only the cue
// sheet itself counts, not the files it names.
uint64 medium_identity(const Drive& drive)
{
    struct stat info;
    if (drive.medium.empty() || stat(drive.medium.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    uint64 hash = 1469598103934665603ULL;
    auto mix = [&hash](const void* bytes, size_t size) {
        for (size_t i = 0; i < size; i++)
            hash = (hash ^ static_cast<const unsigned char*>(bytes)[i]) * 1099511628211ULL;
    };
    mix(drive.medium.data(), drive.medium.size());
    // Copied into fixed 64-bit variables so that the hash covers eight bytes of each, whatever the
    // width of the host's types.
    const uint64 device = uint64(info.st_dev);
    const uint64 inode = uint64(info.st_ino);
    mix(&device, sizeof device);
    mix(&inode, sizeof inode);
    // 0 is kept to mean no medium, so a hash that happens to be 0 is returned as 1.
    return hash != 0 ? hash : 1;
}

// Tries the description's geometry, then the floppy formats, then a search. The fixed geometry
// counts only when all three values are set, and it is returned without comparing it with the
// size.
void drive_geometry(const Drive& drive, uint64 size, uint32* sectorsPerTrack, uint32* heads, uint32* cylinders)
{
    uint64 blocks = size / drive.blockSize;
    if (drive.sectorsPerTrack != 0 && drive.heads != 0 && drive.cylinders != 0) {
        *sectorsPerTrack = drive.sectorsPerTrack;
        *heads = drive.heads;
        *cylinders = drive.cylinders;
        return;
    }
    // The standard floppy formats.
    const struct {
        uint64 blocks;
        uint32 sectors;
    } floppies[] = {{720, 9}, {1440, 9}, {2400, 15}, {2880, 18}, {5760, 36}};
    // The table counts 512-byte blocks, so another block size goes to the search. A match fixes
    // two heads: 2880 blocks with 18 sectors give 80 cylinders.
    if (drive.floppy && drive.blockSize == 512) {
        for (const auto& format : floppies) {
            if (blocks == format.blocks) {
                *sectorsPerTrack = format.sectors;
                *heads = 2;
                *cylinders = uint32(blocks / format.sectors / 2);
                return;
            }
        }
    }
    // The largest sectors and heads whose product divides the block count,
    // so that the product of the three is the whole medium.
    for (uint32 s = 63; s >= 1; s--) {
        if (blocks % s != 0)
            continue;
        // Sectors are settled before heads. For 1048576 blocks the largest divisor up to 63 is 32,
        // then 128 heads divide the remaining 32768, leaving 256 cylinders. The fallback after the
        // loops is reached only when the block count exceeds 32 bits, since otherwise one sector
        // and one head would have fitted.
        for (uint32 h = 255; h >= 1; h--) {
            if ((blocks / s) % h != 0)
                continue;
            uint64 c = blocks / s / h;
            if (c <= 0xFFFFFFFFu) {
                *sectorsPerTrack = s;
                *heads = h;
                *cylinders = uint32(c);
                return;
            }
        }
    }
    *sectorsPerTrack = 1;
    *heads = 1;
    *cylinders = uint32(std::min<uint64>(blocks, 0xFFFFFFFFu));
}

namespace {

// "mm:ss:ff" to blocks; false when malformed.
bool parse_msf(const std::string& text, uint32* blocks)
{
    unsigned m, s, f;
    char extra;
    // The trailing %c catches leftovers: exactly three conversions mean that nothing follows the
    // frames. 75 frames make a second, so "00:02:10" is 160 blocks.
    if (sscanf(text.c_str(), "%u:%u:%u%c", &m, &s, &f, &extra) != 3 || s > 59 || f > 74 || m > 99)
        return false;
    *blocks = (m * 60 + s) * 75 + f;
    return true;
}

// The sample data of a WAVE file of a cue sheet: CD audio (16-bit PCM,
// stereo, 44.1 kHz); false for anything else.
bool wave_data(const std::string& file, uint64* offset, uint64* size)
{
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    unsigned char head[12];
    bool found = false, cdAudio = false;
    if (fstat(fd, &info) == 0 && read_at(fd, 0, head, 12) && memcmp(head, "RIFF", 4) == 0
        && memcmp(head + 8, "WAVE", 4) == 0) {
        const uint64 fileSize = uint64(info.st_size);
        uint64 at = 12;
        // The limit of 64 chunks bounds the walk through a damaged file. Because `at + 8` is
        // within the file, the subtraction that clamps the data length below cannot wrap.
        for (int chunks = 0; chunks < 64 && at + 8 <= fileSize && !found; chunks++) {
            unsigned char chunk[8];
            if (!read_at(fd, at, chunk, 8))
                break;
            const uint64 length = le32(chunk + 4);
            if (memcmp(chunk, "fmt ", 4) == 0 && length >= 16) {
                unsigned char format[16];
                // Format bytes 0-1 are the coding (1 is plain PCM), 2-3 the channels, 4-7 the
                // sample rate and 14-15 the bits per sample.
                if (read_at(fd, at + 8, format, 16))
                    cdAudio = (format[0] | format[1] << 8) == 1 && (format[2] | format[3] << 8) == 2
                        && le32(format + 4) == 44100 && (format[14] | format[15] << 8) == 16;
            } else if (memcmp(chunk, "data", 4) == 0) {
                *offset = at + 8;
                *size = std::min(length, fileSize - (at + 8));
                found = true;
            }
            // Chunks are padded to an even length that the length field leaves out: a chunk of 5
            // bytes moves on by 8 + 5 + 1 = 14.
            at += 8 + length + (length & 1);
        }
    }
    close(fd);
    return found && cdAudio;
}

uint32 be32(const unsigned char* p)
{
    return uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | p[3];
}

// The sample data of an AIFF file of a cue sheet: CD audio (16-bit,
// stereo, 44.1 kHz, big-endian samples); false for anything else.
bool aiff_data(const std::string& file, uint64* offset, uint64* size)
{
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    unsigned char head[12];
    bool found = false, cdAudio = false;
    if (fstat(fd, &info) == 0 && read_at(fd, 0, head, 12) && memcmp(head, "FORM", 4) == 0
        && memcmp(head + 8, "AIFF", 4) == 0) {
        const uint64 fileSize = uint64(info.st_size);
        uint64 at = 12;
        for (int chunks = 0; chunks < 64 && at + 8 <= fileSize && !found; chunks++) {
            unsigned char chunk[8];
            if (!read_at(fd, at, chunk, 8))
                break;
            const uint64 length = be32(chunk + 4);
            if (memcmp(chunk, "COMM", 4) == 0 && length >= 18) {
                unsigned char common[18];
                if (read_at(fd, at + 8, common, 18)) {
                    // The rate is an 80-bit extended float: 44100 is
                    // exponent 0x400E and mantissa 0xAC44 followed by zeros.
                    static const unsigned char k44100[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
                    cdAudio = (common[0] << 8 | common[1]) == 2 && (common[6] << 8 | common[7]) == 16
                        && memcmp(common + 8, k44100, 10) == 0;
                }
            } else if (memcmp(chunk, "SSND", 4) == 0 && length >= 8) {
                unsigned char sound[8];
                if (!read_at(fd, at + 8, sound, 8))
                    break;
                // The sound chunk opens with eight bytes of its own, the first four being an
                // offset to the first sample. The samples therefore begin at 8 (chunk header) + 8
                // + skip, and an offset that leads past the chunk or the file refuses it.
                const uint64 skip = be32(sound);
                const uint64 end = std::min(at + 8 + length, fileSize);
                if (at + 16 + skip > end)
                    break;
                *offset = at + 16 + skip;
                *size = end - *offset;
                found = true;
            }
            at += 8 + length + (length & 1);
        }
    }
    close(fd);
    return found && cdAudio;
}

}   // namespace

// Goes through the sheet line by line, laying the files end to end on the disc. Keywords it does
// not know, such as REM or TITLE, are ignored. On failure `tracks` may hold part of the sheet, so
// callers must not use it.
bool read_cue_sheet(const std::string& cue, std::vector<CdTrack>* tracks, std::string* error)
{
    tracks->clear();
    std::ifstream in(cue);
    if (!in) {
        if (error)
            *error = "cannot open " + cue;
        return false;
    }
    // Relative file names are resolved against the cue sheet's folder. With no slash in the path,
    // rfind gives npos, npos + 1 is 0, and the folder is empty.
    std::string folder = cue.substr(0, cue.rfind('/') + 1);
    std::string file;
    uint32 fileSectorSize = 2048;
    uint32 fileStart = 0;     // disc block where the current file begins
    uint64 fileBlocks = 0;    // its length in its tracks' blocks
    uint32 pregaps = 0;       // PREGAP blocks (not in any file) so far
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        if (error)
            *error = cue + ":" + std::to_string(number) + ": " + why;
        return false;
    };
    // Must run before `file` and `fileBlocks` change to the next file, since it closes the last
    // track with the old values and moves `fileStart` past the old file. The comparison of names
    // leaves earlier tracks alone when the file had no track of its own.
    auto close_file = [&]() {
        // The last track of a file runs to the file's end.
        if (!tracks->empty() && tracks->back().file == file && tracks->back().length == 0) {
            uint64 end = fileStart + fileBlocks;
            CdTrack& last = tracks->back();
            last.length = end > last.start ? uint32(end - last.start) : 0;
        }
        fileStart += uint32(fileBlocks);
    };
    bool sizeKnown = false;
    uint64 fileBase = 0;          // where a WAVE file's samples begin
    uint64 fileEnd = UINT64_MAX;  // and where they end
    bool fileBigEndian = false;
    while (std::getline(in, line)) {
        number++;
        if (number > 10000)
            return fail("too long");
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "FILE") {
            std::string rest;
            std::getline(words, rest);
            size_t open = rest.find('"');
            size_t close = rest.rfind('"');
            std::string name;
            if (open != std::string::npos && close > open)
                name = rest.substr(open + 1, close - open - 1);
            else {
                std::istringstream again(rest);
                again >> name;
            }
            if (name.empty())
                return fail("FILE without a name");
            // The type follows the name: BINARY (raw sectors, audio
            // little-endian; also when no type is given), MOTOROLA (audio
            // big-endian), WAVE or AIFF. Compressed audio (MP3) and other
            // types are refused: their bytes are no CD audio.
            const bool quoted = open != std::string::npos && close > open;
            std::string type;
            std::istringstream typeWords(quoted ? rest.substr(close + 1) : rest);
            if (!quoted) {
                std::string skipped;
                typeWords >> skipped;   // the name
            }
            typeWords >> type;
            // Type names are accepted in either case. A carriage return at the line's end does no
            // harm, as stream extraction treats it as white space.
            std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(toupper(c)); });
            if (!file.empty())
                close_file();
            file = name[0] == '/' ? name : folder + name;
            sizeKnown = false;
            fileBlocks = 0;
            fileBase = 0;
            fileEnd = UINT64_MAX;
            if (!type.empty() && type != "BINARY" && type != "MOTOROLA" && type != "WAVE" && type != "AIFF")
                return fail("the type " + type + " of " + file + " is not CD audio");
            fileBigEndian = type == "MOTOROLA" || type == "AIFF";
            if (type == "WAVE" || type == "AIFF") {
                uint64 dataSize = 0;
                if (type == "WAVE" ? !wave_data(file, &fileBase, &dataSize) : !aiff_data(file, &fileBase, &dataSize))
                    return fail(file + " is not CD audio (16-bit stereo PCM at 44.1 kHz)");
                // A part block at the end is a whole block on the disc.
                fileBlocks = (dataSize + 2351) / 2352;
                fileEnd = fileBase + dataSize;
                // Marks the length as settled, so that the first TRACK does not measure the whole
                // file and count its header and other chunks as sound.
                sizeKnown = true;
            }
        } else if (keyword == "TRACK") {
            int track;
            std::string mode;
            if (!(words >> track >> mode) || track < 1 || track > 99)
                return fail("bad TRACK");
            if (file.empty())
                return fail("TRACK before FILE");
            CdTrack entry;
            entry.number = track;
            entry.audio = mode == "AUDIO";
            if (entry.audio || mode == "MODE1/2352" || mode == "MODE2/2352")
                entry.sectorSize = 2352;
            else if (mode == "MODE1/2048")
                entry.sectorSize = 2048;
            else
                return fail("unknown track mode " + mode);
            // The first track may have any number from 1 to 99; from there on each must be one
            // higher than the last.
            if (!tracks->empty() && track != tracks->back().number + 1)
                return fail("tracks out of order");
            entry.file = file;
            entry.bigEndian = fileBigEndian;
            fileSectorSize = entry.sectorSize;
            // A raw file is measured at its first TRACK rather than at FILE, because the block
            // size comes from the track's mode. Data tracks drop a part block at the end. Audio
            // counts it: 2352 * 10 + 400 bytes are 11 blocks, with `fileEnd` marking where the
            // sound stops.
            if (!sizeKnown) {
                struct stat info;
                if (stat(file.c_str(), &info) != 0)
                    return fail("cannot read " + file);
                fileBlocks = uint64(info.st_size) / fileSectorSize;
                // Raw audio that ends in a part block has it on the disc.
                if (entry.audio && uint64(info.st_size) % fileSectorSize != 0) {
                    fileBlocks++;
                    fileEnd = uint64(info.st_size);
                }
                sizeKnown = true;
            }
            entry.fileEnd = fileEnd;
            // The previous track of this file ends where this one's
            // index 1 begins: set when the index comes.
            entry.start = 0xFFFFFFFF;
            tracks->push_back(entry);
        } else if (keyword == "PREGAP") {
            std::string msf;
            uint32 blocks;
            if (!(words >> msf) || !parse_msf(msf, &blocks))
                return fail("bad PREGAP");
            // Shifts the file's place on the disc but not the offset within it, since these blocks
            // are in no file.
            pregaps += blocks;
            fileStart += blocks;
        } else if (keyword == "INDEX") {
            int index;
            std::string msf;
            uint32 blocks;
            if (!(words >> index >> msf) || !parse_msf(msf, &blocks))
                return fail("bad INDEX");
            if (tracks->empty())
                return fail("INDEX before TRACK");
            // Other indexes, such as 00 for a gap stored in the file, are checked for form but
            // move nothing; a track starts at index 1.
            if (index != 1)
                continue;
            CdTrack& current = tracks->back();
            current.start = fileStart + blocks;
            current.fileOffset = fileBase + uint64(blocks) * fileSectorSize;
            // Within one file a track ends where the next begins: starts at 0 and 75 make the
            // first 75 blocks long. A previous track in another file already got its length from
            // close_file.
            if (tracks->size() >= 2) {
                CdTrack& previous = (*tracks)[tracks->size() - 2];
                if (previous.file == current.file)
                    previous.length = current.start > previous.start ? current.start - previous.start : 0;
            }
        }
    }
    if (!file.empty())
        close_file();
    if (tracks->empty())
        return fail("no tracks");
    for (const CdTrack& track : *tracks)
        if (track.start == 0xFFFFFFFF)
            return fail("track without INDEX 01");
    (void)pregaps;
    return true;
}

// The play setting is "status,start,end,startedAt" and is taken only if all four numbers parse;
// otherwise the defaults stand, with no audio status. The volume is a setting of its own, clamped
// to 0-255, so "300" reads as 255 and text that is no number as 0.
PlayState read_play_state(const std::string& raw)
{
    PlayState state;
    std::string text = device_setting(raw, "play");
    long long started = 0;
    unsigned status = 0, start = 0, end = 0;
    if (sscanf(text.c_str(), "%u,%u,%u,%lld", &status, &start, &end, &started) == 4) {
        state.status = int(status);
        state.start = start;
        state.end = end;
        state.startedAt = started;
    }
    std::string volume = device_setting(raw, "volume");
    if (!volume.empty())
        state.volume = uint32(std::min(255, std::max(0, atoi(volume.c_str()))));
    return state;
}

// Writes only the play setting; a volume changed in `state` is not stored by this call.
void write_play_state(const std::string& raw, const PlayState& state)
{
    char text[96];
    snprintf(text, sizeof(text), "%u,%u,%u,%lld", unsigned(state.status), state.start, state.end,
        (long long)state.startedAt);
    set_device_setting(raw, "play", text);
}

// Unless playing, `start` is itself the position. Otherwise the elapsed microseconds are turned
// into blocks: 2000000 add 150. Reaching `end` changes only the caller's state, so the caller must
// pass it to write_play_state for others to see the completion.
uint32 play_position(PlayState* state)
{
    if (state->status != AUDIO_PLAYING)
        return state->start;
    bigtime_t elapsed = system_time() - state->startedAt;
    // Multiplying before dividing keeps fractions of a second, and a start time later than now
    // counts as no time elapsed.
    uint64 position = state->start + uint64(elapsed < 0 ? 0 : elapsed) * 75 / 1000000;
    if (position >= state->end) {
        state->status = AUDIO_COMPLETED;
        state->start = state->end;
        return state->end;
    }
    return uint32(position);
}

// Listed ranges include both ends, while the request stops before first + count. With "10-20,35",
// a request for 4 blocks from 20 hits, and one for 14 from 21 ends at 34 and does not.
bool range_has_bad_block(const std::string& badList, uint64 first, uint64 count)
{
    if (badList.empty() || count == 0)
        return false;
    std::istringstream in(badList);
    std::string item;
    while (std::getline(in, item, ',')) {
        unsigned long long from = 0, to = 0;
        // The range form is tried first, because a lone-number pattern would also accept "10-20"
        // and read just the 10. Items that fit neither form are skipped.
        if (sscanf(item.c_str(), "%llu-%llu", &from, &to) == 2) {
        } else if (sscanf(item.c_str(), "%llu", &from) == 1) {
            to = from;
        } else {
            continue;
        }
        if (to >= first && from < first + count)
            return true;
    }
    return false;
}
