#include "BitmapStream.h"

#include "Bitmap.h"
#include "TranslationDefs.h"
#include "YByteOrder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Streams larger than this are not taken (a header cannot make us allocate
// more than what was written anyway).
constexpr off_t kMaxStream = off_t(1) << 31;

uint32 BigUInt(const uint8* p)
{
    return (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | p[3];
}

float BigFloat(const uint8* p)
{
    uint32 bits = BigUInt(p);
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

void PutBig(uint8* p, uint32 value)
{
    p[0] = uint8(value >> 24);
    p[1] = uint8(value >> 16);
    p[2] = uint8(value >> 8);
    p[3] = uint8(value);
}

void PutBigFloat(uint8* p, float value)
{
    uint32 bits;
    memcpy(&bits, &value, 4);
    PutBig(p, bits);
}

// Bytes a pixel of the spaces the stream carries, or 0.
int32 PixelBytes(uint32 space)
{
    switch (space) {
        case Y_RGB32:
        case Y_RGBA32:
        case 0x1008:
        case 0x3008:
            return 4;
        case Y_CMAP8:
        case Y_GRAY8:
            return 1;
        default:
            return 0;
    }
}

}   // namespace

YBitmapStream::YBitmapStream(YBitmap* bitmap)
{
    if (bitmap == nullptr)
        return;
    YRect bounds = bitmap->Bounds();
    uint32 rowBytes = static_cast<uint32>(bitmap->BytesPerRow());
    uint32 height = static_cast<uint32>(bounds.IntegerHeight() + 1);
    fData.resize(32 + size_t(rowBytes) * height);
    uint8* header = fData.data();
    memcpy(header, "bits", 4);
    PutBigFloat(header + 4, bounds.left);
    PutBigFloat(header + 8, bounds.top);
    PutBigFloat(header + 12, bounds.right);
    PutBigFloat(header + 16, bounds.bottom);
    PutBig(header + 20, rowBytes);
    PutBig(header + 24, static_cast<uint32>(bitmap->ColorSpace()));
    PutBig(header + 28, rowBytes * height);
    memcpy(fData.data() + 32, bitmap->Bits(), size_t(rowBytes) * height);
}

YBitmapStream::~YBitmapStream() = default;

ssize_t YBitmapStream::ReadAt(off_t position, void* buffer, size_t size)
{
    if (position < 0)
        return Y_BAD_VALUE;
    if (position >= static_cast<off_t>(fData.size()))
        return 0;
    size_t n = std::min(size, fData.size() - size_t(position));
    memcpy(buffer, fData.data() + position, n);
    return static_cast<ssize_t>(n);
}

ssize_t YBitmapStream::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (position < 0 || position + off_t(size) > kMaxStream)
        return Y_BAD_VALUE;
    if (position + size > fData.size())
        fData.resize(size_t(position) + size);
    memcpy(fData.data() + position, buffer, size);
    return static_cast<ssize_t>(size);
}

off_t YBitmapStream::Seek(off_t position, uint32 seekMode)
{
    off_t base = seekMode == Y_SEEK_CUR ? fPosition : seekMode == Y_SEEK_END ? off_t(fData.size()) : 0;
    if (base + position < 0)
        return Y_BAD_VALUE;
    fPosition = base + position;
    return fPosition;
}

status_t YBitmapStream::SetSize(off_t size)
{
    if (size < 0 || size > kMaxStream)
        return Y_BAD_VALUE;
    fData.resize(size_t(size));
    return Y_OK;
}

status_t YBitmapStream::GetSize(off_t* size) const
{
    if (size == nullptr)
        return Y_BAD_VALUE;
    *size = static_cast<off_t>(fData.size());
    return Y_OK;
}

status_t YBitmapStream::DetachBitmap(YBitmap** bitmap)
{
    if (bitmap == nullptr)
        return Y_BAD_VALUE;
    *bitmap = nullptr;
    if (fData.size() < 32 || memcmp(fData.data(), "bits", 4) != 0)
        return Y_ILLEGAL_DATA;
    const uint8* header = fData.data();
    float left = BigFloat(header + 4), top = BigFloat(header + 8);
    float right = BigFloat(header + 12), bottom = BigFloat(header + 16);
    uint32 rowBytes = BigUInt(header + 20);
    uint32 space = BigUInt(header + 24);
    uint32 dataSize = BigUInt(header + 28);
    int32 pixelBytes = PixelBytes(space);
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)
        || right < left || bottom < top || right - left > 65535 || bottom - top > 65535 || pixelBytes == 0)
        return Y_ILLEGAL_DATA;
    uint64 width = uint64(right - left) + 1;
    uint64 height = uint64(bottom - top) + 1;
    // The rows must be there, as long as the header says, and hold a row.
    if (rowBytes < width * pixelBytes || uint64(rowBytes) * height > dataSize
        || uint64(dataSize) > fData.size() - 32)
        return Y_ILLEGAL_DATA;
    color_space target = static_cast<color_space>(space);
    auto* result = new YBitmap(YRect(0, 0, float(width - 1), float(height - 1)), target);
    if (result->InitCheck() != Y_OK) {
        delete result;
        return Y_NO_MEMORY;
    }
    size_t copy = std::min<size_t>(rowBytes, static_cast<size_t>(result->BytesPerRow()));
    for (uint64 y = 0; y < height; y++)
        memcpy(result->RowAt(static_cast<int32>(y)), fData.data() + 32 + y * rowBytes, copy);
    *bitmap = result;
    return Y_OK;
}
