#pragma once
// Constants shared by the storage kit: name limits, open modes, node flavors,
// attribute records and the well-known attribute names.

#include <ground/Status.h>
#include <ground/TypeCodes.h>
#include <ground/Types.h>
#include <sys/stat.h>
#include <sys/types.h>

#define Y_ATTR_NAME_LENGTH 256
#define Y_MIME_TYPE_LENGTH 240
#define Y_MAX_SYMLINKS 16

// Open modes of YFile and YNode. The access part is one of the first three;
// the rest are flags. Y_OPEN_NO_TRAVERSE opens a leaf symbolic link itself.
enum : uint32 {
    Y_READ_ONLY = 0x0000,
    Y_WRITE_ONLY = 0x0001,
    Y_READ_WRITE = 0x0002,
    Y_OPEN_ACCESS_MASK = 0x0003,
    Y_FAIL_IF_EXISTS = 0x0100,
    Y_CREATE_FILE = 0x0200,
    Y_ERASE_FILE = 0x0400,
    Y_OPEN_AT_END = 0x0800,
    Y_OPEN_NO_TRAVERSE = 0x2000,
};

enum node_flavor : uint32 {
    Y_FILE_NODE = 0x01,
    Y_SYMLINK_NODE = 0x02,
    Y_DIRECTORY_NODE = 0x04,
    Y_ANY_NODE = 0x07,
};

// Which stat fields YStatable::SetStat-style calls change.
enum : uint32 {
    Y_STAT_MODE = 0x0001,
    Y_STAT_UID = 0x0002,
    Y_STAT_GID = 0x0004,
    Y_STAT_SIZE = 0x0008,
    Y_STAT_ACCESS_TIME = 0x0010,
    Y_STAT_MODIFICATION_TIME = 0x0020,
    Y_STAT_CREATION_TIME = 0x0040,
};

struct attr_info {
    uint32 type;
    off_t size;
};

// One attribute of a YNode::WriteAttrs call.
struct attr_value {
    const char* name;
    type_code type;
    const void* data;
    size_t size;
};

// Attributes the platform itself reads and writes.
#define Y_MIME_TYPE_ATTR "VERDAN:TYPE"
#define Y_APP_SIGNATURE_ATTR "VERDAN:APP_SIG"
#define Y_APP_FLAGS_ATTR "VERDAN:APP_FLAGS"
#define Y_APP_VERSION_ATTR "VERDAN:APP_VERSION"
#define Y_SUPPORTED_TYPES_ATTR "VERDAN:FILE_TYPES"
#define Y_PREFERRED_APP_ATTR "VERDAN:PREF_APP"
#define Y_LARGE_ICON_ATTR "VERDAN:L:STD_ICON"
#define Y_MINI_ICON_ATTR "VERDAN:M:STD_ICON"

// Type codes of the platform's icon attributes.
enum : type_code {
    Y_LARGE_ICON_TYPE = 'ICON',
    Y_MINI_ICON_TYPE = 'MICN',
};
