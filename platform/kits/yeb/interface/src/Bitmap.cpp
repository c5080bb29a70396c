/*
 * Holds a rectangle of pixels in memory and gives it to callers as raw bytes, as single colors or
 * as converted rows. The constructors all pass through Init, which checks the geometry, picks area
 * or heap storage and records the outcome in fInitStatus; the pixel methods test that outcome
 * before touching fBits. Pixel access goes through the yeb::pixel helpers, so the color space
 * matters only there and in the row arithmetic. The lock is advisory: none of the pixel methods
 * takes it, so threads sharing a bitmap must call Lock and Unlock themselves.
 */
#include "Bitmap.h"

#include "PixelFormats.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

// The owner is kept beside the mutex because a std::recursive_mutex can't be asked who holds it;
// depth counts nested locks. Both are atomic since Unlock and IsLocked read them without holding
// the mutex.
struct YBitmap::LockState {
    std::recursive_mutex mutex;
    std::atomic<int32> depth{0};
    std::atomic<std::thread::id> owner{};
};

YBitmap::YBitmap(YRect bounds, color_space space, bool acceptsViews, bool needsContiguous)
{
    uint32 flags = (acceptsViews ? Y_BITMAP_ACCEPTS_VIEWS : 0)
        | (needsContiguous ? Y_BITMAP_IS_CONTIGUOUS : 0);
    Init(bounds, flags, space, Y_ANY_BYTES_PER_ROW);
}

YBitmap::YBitmap(YRect bounds, uint32 flags, color_space space, int32 bytesPerRow)
{
    Init(bounds, flags, space, bytesPerRow);
}

YBitmap::YBitmap(const YBitmap& source, uint32 flags)
{
    Init(source.Bounds(), flags, source.ColorSpace(), source.BytesPerRow());
    // Only pixels are carried over; the copy has its own storage, lock and flags, and no child
    // views. The smaller of the two lengths bounds the copy.
    if (IsValid() && source.IsValid())
        std::memcpy(fBits, source.fBits, std::min(fBitsLength, source.fBitsLength));
}

YBitmap::~YBitmap()
{
    // Views go first, while the bitmap they are attached to still has its pixels and lock.
    DeleteViews();
    // The release must match the allocation: fArea is set only when Init got an area. After a
    // failed Init fBits is null, which free accepts.
    if (fArea >= 0)
        delete_area(fArea);
    else
        std::free(fBits);
    delete fLock;
}

status_t YBitmap::Archive(YMessage* into, bool deep) const
{
    status_t status = YArchivable::Archive(into, deep);
    if (status == Y_OK)
        status = into->AddRect("_frame", fBounds);
    if (status == Y_OK)
        status = into->AddInt32("_cspace", int32(fSpace));
    // Child views are not archived here, so the flag that permits them is dropped.
    if (status == Y_OK)
        status = into->AddInt32("_bmflags", int32(fFlags & ~Y_BITMAP_ACCEPTS_VIEWS));
    if (status == Y_OK)
        status = into->AddInt32("_rowbytes", fBytesPerRow);
    // An invalid bitmap archives without "_data", and Instantiate then returns null for it.
    if (status == Y_OK && IsValid())
        status = into->AddData("_data", Y_RAW_TYPE, fBits, fBitsLength);
    return status;
}

YArchivable* YBitmap::Instantiate(YMessage* from)
{
    if (from == nullptr || !validate_instantiation(from, "YBitmap"))
        return nullptr;
    YRect frame;
    int32 space = 0, flags = 0, rowBytes = 0;
    const void* data = nullptr;
    ssize_t length = 0;
    if (from->FindRect("_frame", &frame) != Y_OK || from->FindInt32("_cspace", &space) != Y_OK
        || from->FindInt32("_rowbytes", &rowBytes) != Y_OK
        || from->FindData("_data", Y_RAW_TYPE, &data, &length) != Y_OK)
        return nullptr;
    // Flags are optional: if the field is absent they stay 0.
    from->FindInt32("_bmflags", &flags);
    // The pixels must fill the bitmap exactly: nothing is allocated beyond
    // what the archive's bytes can hold.
    if (!frame.IsValid() || rowBytes <= 0 || length % rowBytes != 0
        || double(length / rowBytes) != std::floor(frame.Height() + 0.5) + 1)
        return nullptr;
    // The row length is passed on explicitly because the archived bytes are laid out by it. With
    // frame (0, 0, 9, 9) and 40 bytes per row, the data must be 400 bytes: 400 / 40 = 10 rows = 9
    // + 1.
    auto* bitmap = new YBitmap(frame, uint32(flags) & ~Y_BITMAP_ACCEPTS_VIEWS, color_space(space), rowBytes);
    // Init can still refuse the space or row length, so the final length is compared before the
    // memcpy relies on it.
    if (!bitmap->IsValid() || bitmap->BitsLength() != length) {
        delete bitmap;
        return nullptr;
    }
    std::memcpy(bitmap->Bits(), data, size_t(length));
    return bitmap;
}

void YBitmap::Init(YRect bounds, uint32 flags, color_space space, int32 bytesPerRow)
{
    fLock = new LockState;
    fBounds = bounds;
    fSpace = space;
    fFlags = flags;
    if (!bounds.IsValid() || !bitmaps_support_space(space)) {
        fInitStatus = Y_BAD_VALUE;
        return;
    }
    // Both edges belong to the bounds: (0, 0, 9, 9) is 10 by 10 pixels.
    double w = std::floor(bounds.Width() + 0.5) + 1;
    double h = std::floor(bounds.Height() + 0.5) + 1;
    // Checked while still double, because converting an out-of-range double to int32 is undefined.
    if (w > 65536 || h > 65536) {
        fInitStatus = Y_BAD_VALUE;
        return;
    }
    fWidth = static_cast<int32>(w);
    fHeight = static_cast<int32>(h);
    int32 minRow = bytes_per_row_for(space, fWidth);
    // A caller may ask for longer rows, which adds padding, but not for rows too short to hold
    // fWidth pixels.
    if (bytesPerRow != Y_ANY_BYTES_PER_ROW && bytesPerRow < minRow) {
        fInitStatus = Y_BAD_VALUE;
        return;
    }
    fBytesPerRow = bytesPerRow == Y_ANY_BYTES_PER_ROW ? minRow : bytesPerRow;
    // Multiplied in 64 bits: 65536 rows of 262144 bytes make 17179869184, far past int32, in which
    // fBitsLength is kept.
    int64 length = int64(fBytesPerRow) * fHeight;
    if (length > 0x7fffffff) {
        fInitStatus = Y_NO_MEMORY;
        return;
    }
    fBitsLength = static_cast<int32>(length);
    if (flags & Y_BITMAP_IS_AREA) {
        // Fresh area pages are zero, as calloc's are. Without an area (none
        // left) the pixels live in private memory and the bitmap still works.
        void* address = nullptr;
        area_id area = create_area("bitmap", &address, Y_ANY_ADDRESS, std::max<size_t>(fBitsLength, 1), Y_NO_LOCK,
            Y_READ_AREA | Y_WRITE_AREA);
        if (area >= 0) {
            fArea = area;
            fBits = static_cast<uint8*>(address);
        }
    }
    // At least one byte is requested, so a null result means failure and not an empty request.
    if (fBits == nullptr)
        fBits = static_cast<uint8*>(std::calloc(1, std::max<size_t>(fBitsLength, 1)));
    if (fBits == nullptr) {
        fBitsLength = 0;
        fInitStatus = Y_NO_MEMORY;
        return;
    }
    // Written pixel by pixel so that white is encoded for the color space; row padding stays zero.
    if (flags & Y_BITMAP_CLEAR_TO_WHITE) {
        for (int32 y = 0; y < fHeight; y++) {
            for (int32 x = 0; x < fWidth; x++)
                yeb::pixel::Write(fSpace, RowAt(y), x, make_color(255, 255, 255));
        }
    }
    fInitStatus = Y_OK;
}

status_t YBitmap::SetBits(const void* data, int32 length, int32 offset, color_space space)
{
    if (!IsValid())
        return Y_NO_INIT;
    if (data == nullptr || length < 0 || offset < 0 || !bitmaps_support_space(space))
        return Y_BAD_VALUE;
    if (offset >= fBitsLength || length == 0)
        return Y_OK;
    // With equal spaces the bytes are copied as they are, padding included, so the data must use
    // this bitmap's row length. Input past the end is cut off.
    if (space == fSpace) {
        std::memcpy(fBits + offset, data, std::min(length, fBitsLength - offset));
        return Y_OK;
    }
    const uint8* src = static_cast<const uint8*>(data);
    int32 srcRow = bytes_per_row_for(space, fWidth);
    int32 bitsPerPixel = 0;
    bytes_per_pixel(fSpace, &bitsPerPixel);
    // The offset counts bytes in this bitmap, not in the source. With 40-byte rows at 32 bits per
    // pixel, offset 48 gives y = 1 and x = 8 * 8 / 32 = 2.
    int32 y = offset / fBytesPerRow;
    int32 x = static_cast<int32>(int64(offset % fBytesPerRow) * 8 / bitsPerPixel);
    // An offset that falls in a row's padding starts at the next row instead.
    if (x >= fWidth) {
        x = 0;
        y++;
    }
    int32 srcBits = 0;
    bytes_per_pixel(space, &srcBits);
    // Source rows hold pixels x .. width-1 of the first row, then full rows.
    int64 srcOffset = 0;
    for (; y < fHeight && srcOffset < length; y++) {
        int32 rowPixels = fWidth - x;
        // Whole source pixels left, so a short last row converts only what the data holds.
        int64 available = (int64(length) - srcOffset) * 8 / srcBits;
        int32 count = static_cast<int32>(std::min<int64>(rowPixels, available));
        // The first row may start mid-row; keep the source row's padding in step.
        int32 srcX = x;
        const uint8* rowStart = src + srcOffset - (int64(srcX) * srcBits / 8);
        yeb::pixel::ConvertRow(space, rowStart, srcX, fSpace, RowAt(y), x, count);
        // The first row advances by less than a full source row: with 40-byte rows at 32 bits and
        // x = 2, by 32 bytes.
        srcOffset += srcRow - (int64(srcX) * srcBits / 8);
        x = 0;
    }
    return Y_OK;
}

namespace {

// Moves the start of a copy on one axis off negative source and target
// coordinates, shortening it by as much.
void ClipStart(int32* size, int32* from, int32* to)
{
    // Size 10, from -3, to 2 becomes size 7, from 0, to 5. The second step only raises from, so
    // neither start is negative at the end.
    if (*from < 0) {
        *size += *from;
        *to -= *from;
        *from = 0;
    }
    if (*to < 0) {
        *size += *to;
        *from -= *to;
        *to = 0;
    }
}

}   // namespace

status_t YBitmap::ImportBits(const YBitmap* source, YPoint from, YPoint to, int32 width,
    int32 height)
{
    if (!IsValid() || source == nullptr || !source->IsValid())
        return Y_BAD_VALUE;
    int32 sx = static_cast<int32>(from.x), sy = static_cast<int32>(from.y);
    int32 dx = static_cast<int32>(to.x), dy = static_cast<int32>(to.y);
    // A negative width or height means the whole source, before clipping.
    if (width < 0)
        width = source->Width();
    if (height < 0)
        height = source->Height();
    ClipStart(&width, &sx, &dx);
    ClipStart(&height, &sy, &dy);
    // Runs after ClipStart, so the starts are not negative and each difference is the room left to
    // the right or below.
    width = std::min({width, source->Width() - sx, fWidth - dx});
    height = std::min({height, source->Height() - sy, fHeight - dy});
    for (int32 row = 0; row < height; row++) {
        yeb::pixel::ConvertRow(source->fSpace, source->RowAt(sy + row), sx, fSpace,
            RowAt(dy + row), dx, width);
    }
    return Y_OK;
}

rgb_color YBitmap::ColorAt(int32 x, int32 y) const
{
    if (!IsValid() || x < 0 || y < 0 || x >= fWidth || y >= fHeight)
        return make_color(0, 0, 0, 0);
    return yeb::pixel::Read(fSpace, RowAt(y), x);
}

void YBitmap::SetColorAt(int32 x, int32 y, rgb_color color)
{
    if (!IsValid() || x < 0 || y < 0 || x >= fWidth || y >= fHeight)
        return;
    yeb::pixel::Write(fSpace, RowAt(y), x, color);
}

bool YBitmap::Lock()
{
    fLock->mutex.lock();
    // Written only after the mutex is held, so just the holding thread changes owner and depth.
    fLock->owner = std::this_thread::get_id();
    fLock->depth++;
    return true;
}

void YBitmap::Unlock()
{
    // Unlocking a mutex the thread doesn't hold is undefined, so such calls are ignored.
    if (fLock->owner.load() != std::this_thread::get_id() || fLock->depth <= 0)
        return;
    // Owner is cleared at the outermost unlock, and before the mutex is released; later it could
    // wipe out the next holder's id.
    if (--fLock->depth == 0)
        fLock->owner = std::thread::id();
    fLock->mutex.unlock();
}

bool YBitmap::IsLocked() const
{
    // True only for the calling thread; a lock held by another thread reads as false.
    return fLock->depth > 0 && fLock->owner.load() == std::this_thread::get_id();
}
