/*
 * Keeps a bitmap stream in one growable byte array and converts between that array and a bitmap.
 * The constructor writes a bitmap into the array and DetachBitmap parses the same layout back, so
 * both must agree on the 32-byte header with the rows straight after it. ReadAt and WriteAt take
 * an explicit position and leave fPosition alone; Seek moves it.
 */
#include "BitmapStream.h"

#include "Bitmap.h"
#include "TranslationDefs.h"
#include "YByteOrder.h"
#include "ground/TypeCodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Streams larger than this are not taken (a header cannot make us allocate
// more than what was written anyway).
constexpr off_t kMaxStream = off_t(1) << 31;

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
    // Bounds are inclusive, so a bottom that is 9 below the top means 10 rows.
    uint32 height = static_cast<uint32>(bounds.IntegerHeight() + 1);
    fData.resize(32 + size_t(rowBytes) * height);
    TranslatorBitmap header = {Y_TRANSLATOR_BITMAP, bounds.left, bounds.top, bounds.right, bounds.bottom, rowBytes,
        static_cast<uint32>(bitmap->ColorSpace()), rowBytes * height};
    // All eight header fields are four bytes wide, so the floats can be swapped as uint32 together
    // with the integers.
    swap_data(Y_UINT32_TYPE, &header, sizeof header, Y_SWAP_HOST_TO_BENDIAN);
    memcpy(fData.data(), &header, sizeof header);
    memcpy(fData.data() + 32, bitmap->Bits(), size_t(rowBytes) * height);
}

YBitmapStream::~YBitmapStream() = default;

ssize_t YBitmapStream::ReadAt(off_t position, void* buffer, size_t size)
{
    if (position < 0)
        return Y_BAD_VALUE;
    if (position >= static_cast<off_t>(fData.size()))
        return 0;
    // A read across the end is cut short: 20 bytes asked for at position 90 of a 100-byte stream
    // give 10.
    size_t n = std::min(size, fData.size() - size_t(position));
    memcpy(buffer, fData.data() + position, n);
    return static_cast<ssize_t>(n);
}

ssize_t YBitmapStream::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (position < 0 || position + off_t(size) > kMaxStream)
        return Y_BAD_VALUE;
    // Writing past the end fills the gap with zeros: 4 bytes at position 40 of an empty stream
    // make it 44 bytes long.
    if (position + size > fData.size())
        fData.resize(size_t(position) + size);
    memcpy(fData.data() + position, buffer, size);
    return static_cast<ssize_t>(size);
}

off_t YBitmapStream::Seek(off_t position, uint32 seekMode)
{
    // Any other mode counts from the start. A position past the end is accepted.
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
    // Growth is zero-filled. fPosition stays put even when the stream shrinks below it, and reads
    // there then return 0.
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
    // The magic is compared as raw bytes, before the swap, because big-endian order stores its
    // letters in reading order.
    if (fData.size() < 32 || memcmp(fData.data(), "bits", 4) != 0)
        return Y_ILLEGAL_DATA;
    TranslatorBitmap header;
    memcpy(&header, fData.data(), sizeof header);
    swap_data(Y_UINT32_TYPE, &header, sizeof header, Y_SWAP_BENDIAN_TO_HOST);
    float left = header.left, top = header.top, right = header.right, bottom = header.bottom;
    uint32 rowBytes = header.rowBytes, space = header.colors, dataSize = header.dataSize;
    int32 pixelBytes = PixelBytes(space);
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)
        || right < left || bottom < top || right - left > 65535 || bottom - top > 65535 || pixelBytes == 0)
        return Y_ILLEGAL_DATA;
    // Left 10 and right 12 give a width of 3, so a four-byte space needs rowBytes of at least 12.
    // The products below are 64-bit because 65536 rows of 65536 bytes would wrap to 0 in 32 bits
    // and pass the size check.
    uint64 width = uint64(right - left) + 1;
    uint64 height = uint64(bottom - top) + 1;
    // The rows must be there, as long as the header says, and hold a row.
    if (rowBytes < width * pixelBytes || uint64(rowBytes) * height > dataSize
        || uint64(dataSize) > fData.size() - 32)
        return Y_ILLEGAL_DATA;
    color_space target = static_cast<color_space>(space);
    // The new bitmap starts at 0,0 whatever left and top the header gave.
    auto* result = new YBitmap(YRect(0, 0, float(width - 1), float(height - 1)), target);
    if (result->InitCheck() != Y_OK) {
        delete result;
        return Y_NO_MEMORY;
    }
    // The stream's row length may differ from the bitmap's, so rows are copied one by one, cut to
    // the shorter of the two.
    size_t copy = std::min<size_t>(rowBytes, static_cast<size_t>(result->BytesPerRow()));
    for (uint64 y = 0; y < height; y++)
        memcpy(result->RowAt(static_cast<int32>(y)), fData.data() + 32 + y * rowBytes, copy);
    *bitmap = result;
    return Y_OK;
}
