#pragma once
// Partwright's message codes, names and the column layout of its device
// list, in one place.

#include <ground/Types.h>

inline constexpr const char* kPartwrightSignature = "application/x-vnd.Yeb-PTWR";
inline constexpr const char* kPartwrightSettings = "Partwright_prefs";
inline constexpr const char* kTaskBarSignature = "application/x-vnd.Yeb-DKRL";

enum : uint32 {
    M_LIST_INVOKED = 0x80,
    M_LIST_SELECTED = 0x81,
    M_ABOUT = 0x82,
    M_MOUNT = 0x83,
    M_UNMOUNT = 0x84,
    M_FORMAT = 0x85,
    M_INITIALIZE = 0x86,
    M_PARTITION = 0x87,
    M_EJECT = 0x88,
    M_SURFACE_TEST = 0x89,
    M_FORMAT_DONE = 0x8a,
    M_FS_INITIALIZE = 0x8b,
    M_PARTITION_EDIT = 0x8c,
    M_LIST_SCROLLED = 0x8d,
    M_LIST_POPUP = 0x8e,
    M_RESCAN_IDE = 0x8f,
    M_RESCAN_SCSI = 0x90,
    M_STOP_TEST = 0x91,
};

// Disk controls beyond the ones DriveSetup.h names.
enum : uint32 {
    DISK_FORMAT = 11,
    DISK_EJECT = 12,
};

namespace partwright {

// The list's content width, for horizontal scrolling; the window's scroll
// bar width; the right end of the drawn rows.
inline constexpr float kContentWidth = 701;
inline constexpr float kScrollBarSpace = 14;
inline constexpr float kRowRight = 701;

// The column headings: left, right, text offset, right-aligned.
struct Heading {
    const char* title;
    float left;
    float right;
    float offset;
    bool rightAligned;
};
inline constexpr Heading kHeadings[] = {
    {"Device", -1, 141, 35, false},
    {"Map Style", 141, 211, 4, false},
    {"Partition Type", 211, 316, 4, false},
    {"File System", 316, 396, 4, false},
    {"Volume Name", 396, 538, 4, false},
    {"Mounted At", 538, 638, 4, false},
    {"Size", 638, 716, 15, true},
};
inline constexpr float kHeaderRight = 715;

// Where a row's texts go: x and width limit.
struct Column {
    float x;
    float width;
};
inline constexpr Column kDeviceColumn = {34, 104};
inline constexpr Column kMapColumn = {142, 66};
inline constexpr Column kTypeColumn = {212, 101};
inline constexpr Column kFsColumn = {317, 76};
inline constexpr Column kVolumeColumn = {397, 138};
inline constexpr Column kMountColumn = {539, 96};
inline constexpr float kGridLines[] = {140, 210, 315, 395, 537, 638};

}   // namespace partwright
