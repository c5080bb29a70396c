#pragma once
// The IDE's tool protocol: what passes between the IDE and a tool that it
// starts with "-tavik FROM,TO" (the tool writes to port FROM and reads the
// IDE's replies from port TO). Defined once here for the IDE, the compiler
// and linker tools and the disassembler. All bodies are in host byte order;
// no message from a tool exceeds kMaxToolMessage bytes.
//
// Only standard integer types here: the tools outside the system include it
// too.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tool_protocol {

enum Code : int32_t {
    kFileRequest = 1,       // tool -> IDE: FileRequest; answered with kFileReply
    kFileReply = 2,         // IDE -> tool: ToolReply
    kMessage = 3,           // tool -> IDE: ErrorRec, 317 + text length bytes
    kEnd = 4,               // tool -> IDE: EndRecord; the job ends
    kOutputArea = 5,        // tool -> IDE: OutputAreaRecord; answered with kOutputTaken
    kOutputTaken = 6,       // IDE -> tool: int32 1, the area may be deleted
    kResults = 7,           // tool -> IDE: ToolResults
    kCompileAreaRequest = 8,   // tool -> IDE: any body; answered with kCompileAreaReply
    kCompileAreaReply = 9,  // IDE -> tool: int32 area id or -1
    kOptionsRequest = 10,   // tool -> IDE: any body; answered with kOptionsReply
    kOptionsReply = 11,     // IDE -> tool: ToolOptions
};

constexpr size_t kMaxToolMessage = 2364;
constexpr int32_t kFileNotFound = int32_t(0x80006001);
constexpr const char* kOptionName = "-tavik";
constexpr int32_t kFromPortCapacity = 4;   // "From Compiler": tool -> IDE
constexpr int32_t kToPortCapacity = 1;     // "To Compiler": IDE -> tool
constexpr size_t kCompileAreaSize = 40960;
constexpr const char* kCompileAreaName = "compilearea";
constexpr size_t kFileCacheSize = 1048576;
constexpr const char* kFileCacheAreaName = "filecache";
constexpr const char* kToolOutputAreaName = "zqcc area";

struct FileRequest {
    char name[256];
    uint8_t systemInclude;
};
static_assert(sizeof(FileRequest) == 257);

struct ToolReply {
    int32_t status;
    char path[256];
    uint8_t alreadyGiven;
    uint8_t zero;
    int16_t two;
    int32_t cacheArea;     // -1: read the file at path
    int32_t cacheOffset;   // the file's block in that area
};
static_assert(sizeof(ToolReply) == 272);

// A message (error or warning) as the message window keeps it; packed: its
// 32-bit line lies at offset 262.
#pragma pack(push, 1)
struct ErrorRec {
    uint8_t reserved0[6];
    uint8_t pathLength;      // at most 255
    char path[255];
    int32_t line;            // from 1
    int32_t tokenOffset;
    int16_t tokenLength;
    char tokenText[32];
    int16_t tokenTextLength;   // 0 to 31
    int16_t tokenTextOffset;
    int16_t carried[2];
    uint8_t reserved1[2];
    uint8_t hasLocation;     // offsets 6 to 313 valid
    uint8_t warning;
    char text[2048];         // NUL-terminated
};
#pragma pack(pop)
static_assert(offsetof(ErrorRec, line) == 262);
static_assert(offsetof(ErrorRec, tokenText) == 272);
static_assert(offsetof(ErrorRec, tokenTextLength) == 304);
static_assert(offsetof(ErrorRec, hasLocation) == 314);
static_assert(offsetof(ErrorRec, text) == 316);
static_assert(sizeof(ErrorRec) == 2364);
constexpr size_t kErrorRecHeader = offsetof(ErrorRec, text);
constexpr size_t kErrorTextMax = 2047;

// Fills a record and returns how many of its bytes travel: the header, the
// text cut to kErrorTextMax bytes (ending at its first NUL) and the NUL.
inline size_t BuildErrorRec(ErrorRec* record, const char* text, size_t textLength, bool warning,
    const char* path = nullptr, int32_t line = 0)
{
    std::memset(record, 0, sizeof *record);
    record->warning = warning ? 1 : 0;
    if (path != nullptr) {
        size_t length = std::strlen(path);
        if (length > sizeof record->path)
            length = sizeof record->path;
        record->pathLength = uint8_t(length);
        std::memcpy(record->path, path, length);
        record->line = line;
        record->hasLocation = 1;
    }
    const void* nul = textLength == 0 ? nullptr : std::memchr(text, 0, textLength);
    if (nul != nullptr)
        textLength = size_t(static_cast<const char*>(nul) - text);
    if (textLength > kErrorTextMax) {
        // Cut between UTF-8 characters, so that the message window shows
        // no half of one (written out: this header takes no kit header).
        textLength = kErrorTextMax;
        while (textLength > 0 && (uint8_t(text[textLength]) & 0xc0) == 0x80)
            textLength--;
    }
    if (textLength > 0)
        std::memcpy(record->text, text, textLength);
    return kErrorRecHeader + textLength + 1;
}

struct EndRecord {
    int32_t status;
    uint8_t ok;
    uint8_t reserved[3];
};
static_assert(sizeof(EndRecord) == 8);

struct OutputAreaRecord {
    int32_t area;
    int32_t size;   // NUL included
};
static_assert(sizeof(OutputAreaRecord) == 8);

struct ToolResults {
    int32_t status;
    int32_t browseFlag;   // 0: the browse data lies in the compile area
    int32_t codeSize;
    int32_t dataSize;
};
static_assert(sizeof(ToolResults) == 16);

struct ToolOptions {
    int32_t zero0;
    uint8_t flags[7];
    uint8_t reserved0;
    int32_t zero12;
    int32_t zero16;
    uint8_t one20;
    uint8_t reserved1;
    int16_t one22;
};
static_assert(sizeof(ToolOptions) == 24);

inline ToolOptions FixedToolOptions()
{
    ToolOptions options{};
    options.one20 = 1;
    options.one22 = 1;
    return options;
}

// A file's block in the "filecache" area, at area base + offset.
struct CachedFileHeader {
    int32_t capacity;   // of the text part: the file's size + 24
    char name[256];
    uint8_t systemFlag;
    uint8_t reserved[3];
};
static_assert(sizeof(CachedFileHeader) == 264);

// The output area of a tool: its size for an output of size bytes.
constexpr size_t OutputAreaSize(size_t size)
{
    return size / 4096 * 4096 + 4096;
}

// Browse data: definitions of one source file, little-endian. A 76-byte
// header, then records until a kind of 0xFF: kind (1), 2 unused, language
// (int16, 1 compares names), offset (int32), 8 unused, name and mangled name
// as strings (int16 length L, then L bytes and a NUL when L > 0), then for
// kind 0 flags (int32) and 4 unused, kind 1 flags (int32), kind 6 nothing.
// Flags bit 1 marks a definition visible only in its own file.
constexpr uint32_t kBrowseMagic = 0x7EABBAE7;
constexpr int32_t kBrowseVersion = 2;
constexpr size_t kBrowseHeaderSize = 76;
constexpr uint8_t kBrowseEnd = 0xFF;
constexpr int32_t kBrowseFileLocal = 2;

}  // namespace tool_protocol
