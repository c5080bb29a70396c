#pragma once
// Typed reads over the package's records. Every record starts with a 7-byte
// head (tag, count, value type; big-endian); the value depends on the type.
// Every length read from the package is checked against what is left of the
// stream, so a damaged package is refused instead of over-read.

#include <string>

#include "YPositionIO.h"
#include "installer/Codec.h"

namespace installer {

struct AttrHeader {
    uint32 tag = 0;
    uint16 count = 0;
    uint8 type = 0;
};

enum : uint8 {
    kTypeEnd = 0,
    kTypeWords = 1,
    kTypeString = 2,
    kTypeData = 3,
    kTypeGroup = 4,
    kTypeBlob = 5,
};

// Flags of ReadDataBlock.
enum : uint32 {
    kKeepCodecOpen = 1,    // do not end the codec afterwards
    kCodecBegun = 2,       // the codec was already begun
};

// Progress hook of ReadDataBlock: a negative answer ends the read with it.
using DataHook = status_t (*)(int64 consumed, int64 produced, void* hookData);

class PackData {
public:
    PackData();
    PackData(const PackData&) = delete;
    PackData& operator=(const PackData&) = delete;
    virtual ~PackData();

    status_t SetCodec(PCodec* codec);
    PCodec* Codec() const { return fCodec; }
    void SetHookData(void* data) { fHookData = data; }

    status_t ReadAttrHeader(YPositionIO* stream, AttrHeader* header);
    status_t ReadInt32(YPositionIO* stream, int32* value);
    status_t ReadInt64(YPositionIO* stream, int64* value);
    // A string value: fails when its length + 1 exceeds maximum or the bytes
    // left in the stream.
    status_t ReadString(YPositionIO* stream, std::string* value, uint64 maximum = UINT64_MAX);
    // Keeps at most bufferSize - 1 bytes (NUL-terminated), skips the rest.
    status_t ReadStringInto(YPositionIO* stream, char* buffer, size_t bufferSize);
    status_t ReadBlock(YPositionIO* stream, void* buffer, size_t maximum, size_t* length = nullptr);
    status_t SkipBlock(YPositionIO* stream);
    status_t SkipDataBlock(YPositionIO* stream);
    status_t SkipAttrData(YPositionIO* stream, const AttrHeader& header);
    // Decodes one coded data block into output. A block of another codec
    // is skipped by its stored length.
    status_t ReadDataBlock(YDataIO* output, YPositionIO* stream, uint32 flags, DataHook hook);

    static constexpr size_t kBufferSize = 16384;
    // Nesting of groups that a skip follows before it gives up.
    static constexpr int kMaxDepth = 64;

protected:
    void* fHookData;

private:
    status_t ReadExact(YPositionIO* stream, void* buffer, size_t size);
    status_t SkipBytes(YPositionIO* stream, uint64 count);
    status_t SkipGroup(YPositionIO* stream, int depth);
    static uint64 Remaining(YPositionIO* stream);

    PCodec fDefaultCodec;
    PCodec* fCodec;
    unsigned char* fBuffer;
};

}   // namespace installer
