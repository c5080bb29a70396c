#include "installer/PackData.h"

#include <cstdlib>
#include <cstring>

namespace installer {

namespace {

uint32 BigEndian32(const unsigned char* b)
{
    return (uint32)b[0] << 24 | (uint32)b[1] << 16 | (uint32)b[2] << 8 | b[3];
}

}   // namespace

PackData::PackData()
    :
    fHookData(nullptr),
    fCodec(&fDefaultCodec),
    fBuffer((unsigned char*)malloc(kBufferSize))
{
}

PackData::~PackData()
{
    free(fBuffer);
}

status_t PackData::SetCodec(PCodec* codec)
{
    fCodec = codec != nullptr ? codec : &fDefaultCodec;
    return Y_OK;
}

uint64 PackData::Remaining(YPositionIO* stream)
{
    off_t size = 0;
    off_t position = stream->Position();
    if (stream->GetSize(&size) != Y_OK || position < 0 || size < position)
        return 0;
    return (uint64)(size - position);
}

status_t PackData::ReadExact(YPositionIO* stream, void* buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = stream->Read((char*)buffer + done, size - done);
        if (n <= 0)
            return Y_ERROR;
        done += (size_t)n;
    }
    return Y_OK;
}

status_t PackData::SkipBytes(YPositionIO* stream, uint64 count)
{
    if (count > Remaining(stream))
        return Y_ERROR;
    return stream->Seek((off_t)count, Y_SEEK_CUR) < 0 ? Y_ERROR : Y_OK;
}

status_t PackData::ReadAttrHeader(YPositionIO* stream, AttrHeader* header)
{
    unsigned char b[7];
    if (ReadExact(stream, b, sizeof(b)) != Y_OK)
        return Y_ERROR;
    header->tag = BigEndian32(b);
    header->count = (uint16)(b[4] << 8 | b[5]);
    header->type = b[6];
    return Y_OK;
}

status_t PackData::ReadInt32(YPositionIO* stream, int32* value)
{
    unsigned char b[4];
    if (ReadExact(stream, b, sizeof(b)) != Y_OK)
        return Y_ERROR;
    *value = (int32)BigEndian32(b);
    return Y_OK;
}

status_t PackData::ReadInt64(YPositionIO* stream, int64* value)
{
    unsigned char b[8];
    if (ReadExact(stream, b, sizeof(b)) != Y_OK)
        return Y_ERROR;
    *value = (int64)((uint64)BigEndian32(b) << 32 | BigEndian32(b + 4));
    return Y_OK;
}

status_t PackData::ReadString(YPositionIO* stream, std::string* value, uint64 maximum)
{
    int32 length;
    if (ReadInt32(stream, &length) != Y_OK)
        return Y_ERROR;
    uint64 n = (uint32)length;
    if (n + 1 > maximum || n > Remaining(stream))
        return Y_ERROR;
    value->resize(n);
    if (n > 0 && ReadExact(stream, value->data(), n) != Y_OK)
        return Y_ERROR;
    return Y_OK;
}

status_t PackData::ReadStringInto(YPositionIO* stream, char* buffer, size_t bufferSize)
{
    int32 length;
    if (bufferSize == 0 || ReadInt32(stream, &length) != Y_OK)
        return Y_ERROR;
    uint64 n = (uint32)length;
    if (n > Remaining(stream))
        return Y_ERROR;
    size_t keep = n + 1 > bufferSize ? bufferSize - 1 : (size_t)n;
    if (ReadExact(stream, buffer, keep) != Y_OK)
        return Y_ERROR;
    buffer[keep] = '\0';
    return SkipBytes(stream, n - keep);
}

status_t PackData::ReadBlock(YPositionIO* stream, void* buffer, size_t maximum, size_t* length)
{
    int32 value;
    if (ReadInt32(stream, &value) != Y_OK)
        return Y_ERROR;
    uint64 n = (uint32)value;
    if (n > maximum || n > Remaining(stream))
        return Y_ERROR;
    if (ReadExact(stream, buffer, n) != Y_OK)
        return Y_ERROR;
    if (length != nullptr)
        *length = n;
    return Y_OK;
}

status_t PackData::SkipBlock(YPositionIO* stream)
{
    int32 length;
    if (ReadInt32(stream, &length) != Y_OK)
        return Y_ERROR;
    return SkipBytes(stream, (uint32)length);
}

status_t PackData::SkipDataBlock(YPositionIO* stream)
{
    int64 stored, decoded;
    int32 codec;
    if (ReadInt64(stream, &stored) != Y_OK || ReadInt64(stream, &decoded) != Y_OK
        || ReadInt32(stream, &codec) != Y_OK)
        return Y_ERROR;
    if (stored == -1)
        return stream->Seek(0, Y_SEEK_END) < 0 ? Y_ERROR : Y_OK;
    if (stored < 0)
        return Y_ERROR;
    return SkipBytes(stream, (uint64)stored);
}

status_t PackData::SkipGroup(YPositionIO* stream, int depth)
{
    if (depth > kMaxDepth)
        return Y_ERROR;
    while (true) {
        AttrHeader header;
        if (ReadAttrHeader(stream, &header) != Y_OK)
            return Y_ERROR;
        status_t status;
        if (header.type == kTypeGroup)
            status = SkipGroup(stream, depth + 1);
        else
            status = SkipAttrData(stream, header);
        if (status != Y_OK)
            return status;
        if (header.tag == 0)
            return Y_OK;
    }
}

status_t PackData::SkipAttrData(YPositionIO* stream, const AttrHeader& header)
{
    switch (header.type) {
        case kTypeEnd:
            return Y_OK;
        case kTypeWords:
            return SkipBytes(stream, (uint64)header.count * 4);
        case kTypeString:
        case kTypeBlob:
            return SkipBlock(stream);
        case kTypeData:
            return SkipDataBlock(stream);
        case kTypeGroup:
            return SkipGroup(stream, 1);
        default:
            return Y_ERROR;
    }
}

status_t PackData::ReadDataBlock(YDataIO* output, YPositionIO* stream, uint32 flags, DataHook hook)
{
    int64 stored, decoded;
    int32 codecType;
    if (ReadInt64(stream, &stored) != Y_OK || ReadInt64(stream, &decoded) != Y_OK
        || ReadInt32(stream, &codecType) != Y_OK)
        return Y_ERROR;
    uint64 remaining = Remaining(stream);
    if (stored == -1)
        stored = (int64)remaining;
    if (stored < 0 || (uint64)stored > remaining)
        return Y_ERROR;
    off_t end = stream->Position() + stored;
    // A block of another codec cannot be decoded here: step over it whole so
    // that the records after it are read from their start.
    if (codecType != fCodec->CodecType())
        return stream->Seek(end, Y_SEEK_SET) < 0 ? Y_ERROR : Y_OK;
    if (fBuffer == nullptr)
        return Y_NO_MEMORY;

    status_t result = Y_OK;
    if ((flags & kCodecBegun) == 0) {
        result = fCodec->BeginDecompress();
        if (result != Y_OK)
            return result < 0 ? result : Y_ERROR;
    }
    int64 left = stored;
    int64 produced = 0;
    bool last = false;
    while (left != 0 && !last) {
        size_t chunk = kBufferSize;
        if (left > (int64)kBufferSize) {
            last = false;
        } else {
            chunk = (size_t)left;
            last = true;
        }
        ssize_t n = stream->Read(fBuffer, chunk);
        if (n == 0)
            break;
        if (n < 0) {
            result = (status_t)n;
            break;
        }
        if ((size_t)n < chunk)
            last = true;
        left -= n;
        size_t length = (size_t)n;
        ssize_t out = fCodec->Decompress(output, &length, fBuffer, &last);
        if (out < 0) {
            result = (status_t)out;
            break;
        }
        produced += out;
        if (decoded >= 0 && produced >= decoded)
            last = true;
        if (hook != nullptr) {
            status_t status = hook((int64)length, out, fHookData);
            if (status < 0) {
                result = status;
                break;
            }
        }
    }
    if ((flags & kKeepCodecOpen) == 0)
        fCodec->EndDecompress();
    if (result == Y_OK && stream->Seek(end, Y_SEEK_SET) < 0)
        result = Y_ERROR;
    return result;
}

}   // namespace installer
