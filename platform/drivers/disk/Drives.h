#pragma once
// The disk and CD drives of the simulated machine.
//
// A drive is a "disk" or "cd" line of the machine description, named by its
// node folder ("/dev/disk/ide/0/master", "/dev/disk/scsi/020",
// "/dev/disk/floppy"): its raw node is "<folder>/raw". The medium is an image
// file (disk) or a cue sheet (cd), given by the description's image= or
// cue= and replaced at run time by the raw node's device setting "medium"
// ("none" when ejected). Faults are device settings of the raw node too:
// "bad_sectors" (ranges "a-b,c" in blocks of the drive) and "slow" (a
// delay in microseconds for every read).
//
// Every MBR (or GPT) partition of a disk's medium shows as
// "<folder>/0_<index>" (session 0, partitions counted from 0). A node made
// with control 10 ("virtual device") keeps its record as the device setting
// "virtual" and overrides a partition node of the same name.

#include "ground/Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct Partition {
    int32 index = 0;
    uint64 offset = 0;   // bytes from the start of the medium
    uint64 size = 0;     // bytes
    uint8 type = 0;      // the MBR type (0xEE for GPT partitions)
};

struct CdTrack {
    int number = 0;          // 1-99
    bool audio = false;
    uint32 start = 0;        // first block on the disc (LBA, 75 a second)
    uint32 length = 0;       // blocks
    std::string file;        // host path of the track's data
    uint64 fileOffset = 0;   // byte offset of the track's first block in the file
    uint32 sectorSize = 2048;   // bytes a block in the file (2048 or 2352)
    // Where the file's sound ends (a WAVE or AIFF file's sound chunk): a
    // last block that the file fills only in part plays silence after it.
    uint64 fileEnd = UINT64_MAX;
    bool bigEndian = false;     // audio samples big-endian (a MOTOROLA file)
};

struct Drive {
    std::string folder;      // system path of the node folder
    bool cd = false;
    bool floppy = false;
    bool removable = false;
    bool readOnly = false;
    std::string medium;      // host path of the image or cue sheet; empty: none
    uint32 blockSize = 512;
    // Fixed geometry from the description (0: worked out from the size).
    uint32 sectorsPerTrack = 0;
    uint32 heads = 0;
    uint32 cylinders = 0;

    std::string RawNode() const { return folder + "/raw"; }
};

std::vector<Drive> current_drives();
// The drive whose folder holds the node, if any.
bool find_drive(const std::string& node, Drive* drive);

// The size in bytes of the medium (0 for none or unreadable).
uint64 medium_size(const Drive& drive);
// What tells the medium from another put in since, of the same size or
// not: its image or cue sheet (path and file); 0 for none or unreadable.
uint64 medium_identity(const Drive& drive);
// Geometry whose product is exactly the medium's block count where one
// exists (heads at most 255, sectors at most 63).
void drive_geometry(const Drive& drive, uint64 size, uint32* sectorsPerTrack, uint32* heads, uint32* cylinders);

// The partitions of a disk image (MBR primaries in slot order, then logical
// ones; or GPT entries).
// A partition that runs past the end of the image is left out; the first
// such is described in `problem` when given.
std::vector<Partition> read_partitions(const std::string& image, uint64 size,
    std::string* problem = nullptr);

// Why a drive (a disk, or a cd when `cd`) cannot be at the node folder with
// the medium (a host path of an image or cue sheet; empty for none): a
// folder that is not one of the buses' positions, a medium that is missing,
// empty, unreadable, or with partitions past its end. Empty when it can.
std::string drive_problem(const std::string& folder, bool cd, const std::string& medium);

// A cue sheet's tracks; false when it cannot be read.
bool read_cue_sheet(const std::string& cue, std::vector<CdTrack>* tracks, std::string* error = nullptr);

// CD audio play, shared by every team through the raw node's settings
// ("play" and "volume"). The statuses are the SCSI-2 audio statuses.
enum {
    AUDIO_PLAYING = 0x11,
    AUDIO_PAUSED = 0x12,
    AUDIO_COMPLETED = 0x13,
    AUDIO_NO_STATUS = 0x15,
};

// An audio block holds 588 stereo frames of 16-bit samples at 44.1 kHz.
constexpr uint32 kCdFramesPerBlock = 588;
constexpr uint32 kCdBlockBytes = 2352;

struct PlayState {
    int status = AUDIO_NO_STATUS;
    uint32 start = 0;         // block where play began (or resumes from)
    uint32 end = 0;           // block where it stops
    bigtime_t startedAt = 0;  // system_time() when play began at `start`
    uint32 volume = 255;
};

PlayState read_play_state(const std::string& raw);
void write_play_state(const std::string& raw, const PlayState& state);
// Where the play head is now (75 blocks a second); a play that reached its
// end becomes completed.
uint32 play_position(PlayState* state);

// The icon the drive publishes (device control 13), by its kind: a floppy
// disk, a CD drive, a removable-cartridge drive or a hard disk; `size` 32
// (large) or 16 (mini) pixels square, 8-bit system palette indexes with
// 0xff transparent. False for another size.
bool drive_icon(const Drive& drive, int32 size, uint8* bits);

// Blocks listed in a "bad_sectors" setting that fall in [first, first+count).
bool range_has_bad_block(const std::string& badList, uint64 first, uint64 count);
