#pragma once
// An image in memory in one of the platform's colour spaces. Rows are padded
// to a multiple of 4 bytes unless the caller asks for a longer row. A bitmap
// made to accept views takes child views that draw into it (the view side is
// built on top of YDrawingContext, which renders into any bitmap).

#include "GraphicsDefs.h"
#include "YArchivable.h"
#include "Rect.h"

#include <ground/Status.h>
#include <ground/Types.h>

class YDrawingContext;
class YView;

namespace yeb::display {
class BitmapHost;
}

enum {
    Y_BITMAP_CLEAR_TO_WHITE = 0x00000001,
    Y_BITMAP_ACCEPTS_VIEWS = 0x00000002,
    Y_BITMAP_IS_AREA = 0x00000004,
    Y_BITMAP_IS_LOCKED = 0x00000008 | Y_BITMAP_IS_AREA,
    Y_BITMAP_IS_CONTIGUOUS = 0x00000010 | Y_BITMAP_IS_LOCKED,
    Y_BITMAP_IS_OFFSCREEN = 0x00000020,
    Y_BITMAP_WILL_OVERLAY = 0x00000040 | Y_BITMAP_IS_OFFSCREEN,
    Y_BITMAP_RESERVE_OVERLAY_CHANNEL = 0x00000080,
};

enum : int32 { Y_ANY_BYTES_PER_ROW = -1 };

class YBitmap : public YArchivable {
public:
    YBitmap(YRect bounds, color_space space, bool acceptsViews = false,
        bool needsContiguous = false);
    YBitmap(YRect bounds, uint32 flags, color_space space,
        int32 bytesPerRow = Y_ANY_BYTES_PER_ROW);
    YBitmap(const YBitmap& source, uint32 flags);
    YBitmap(const YBitmap&) = delete;
    YBitmap& operator=(const YBitmap&) = delete;
    virtual ~YBitmap();

    // The archive holds the bounds ("_frame"), colour space ("_cspace"),
    // flags ("_bmflags"), row length ("_rowbytes") and pixels ("_data");
    // child views are not archived. Instantiate answers nullptr for an
    // archive whose pixels do not fill the bitmap it describes.
    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);

    // Y_OK, Y_BAD_VALUE for an unknown colour space or invalid bounds,
    // Y_NO_MEMORY when the pixels could not be allocated.
    status_t InitCheck() const { return fInitStatus; }
    bool IsValid() const { return fInitStatus == Y_OK; }

    // The bitmap's frame; (0, 0) at its top-left pixel as the caller chose.
    YRect Bounds() const { return fBounds; }
    int32 Width() const { return fWidth; }     // in pixels
    int32 Height() const { return fHeight; }   // in pixels
    color_space ColorSpace() const { return fSpace; }
    uint32 Flags() const { return fFlags; }
    bool AcceptsViews() const { return (fFlags & Y_BITMAP_ACCEPTS_VIEWS) != 0; }

    void* Bits() { return fBits; }
    const void* Bits() const { return fBits; }
    int32 BitsLength() const { return fBitsLength; }
    int32 BytesPerRow() const { return fBytesPerRow; }
    uint8* RowAt(int32 y) { return fBits + int64(y) * fBytesPerRow; }
    const uint8* RowAt(int32 y) const { return fBits + int64(y) * fBytesPerRow; }
    // The shared area holding the pixels of a bitmap made with
    // Y_BITMAP_IS_AREA (its bits start the area), or -1 for pixels in
    // private memory. The display server reads such a bitmap in place.
    area_id Area() const { return fArea; }

    // Copies `length` bytes of pixels in `space` into the bitmap, starting
    // at byte `offset` of its data. Data in the bitmap's own space is copied
    // byte for byte; data in another space is read as rows of the bitmap's
    // width (each padded to a multiple of 4 bytes) and converted pixel by
    // pixel. Data beyond the end of the bitmap is ignored.
    status_t SetBits(const void* data, int32 length, int32 offset, color_space space);
    // Copies `source` (another bitmap) into this one, converting the colour
    // space; pixels outside either bitmap are left alone.
    status_t ImportBits(const YBitmap* source, YPoint from = Y_ORIGIN, YPoint to = Y_ORIGIN,
        int32 width = -1, int32 height = -1);

    rgb_color ColorAt(int32 x, int32 y) const;   // (0, 0) is the top-left pixel
    void SetColorAt(int32 x, int32 y, rgb_color color);

    // The lock that serialises drawing by the bitmap's child views.
    bool Lock();
    void Unlock();
    bool IsLocked() const;

    // Child views, for a bitmap that accepts views (a bitmap that does not
    // takes none). They draw straight into the bits when their drawing calls
    // run: there is no screen and no update cycle, so Invalidate does
    // nothing, the owner calls Draw, and Sync and Flush return at once.
    // Lock the bitmap around drawing from several threads. The bitmap
    // deletes the views it still holds.
    void AddChild(YView* view);
    bool RemoveChild(YView* view);
    int32 CountChildren() const;
    YView* ChildAt(int32 index) const;
    YView* FindView(const char* name) const;
    YView* FindView(YPoint point) const;

private:
    void Init(YRect bounds, uint32 flags, color_space space, int32 bytesPerRow);
    void DeleteViews();

    YRect fBounds;
    int32 fWidth = 0;
    int32 fHeight = 0;
    color_space fSpace = Y_NO_COLOR_SPACE;
    uint32 fFlags = 0;
    uint8* fBits = nullptr;
    int32 fBitsLength = 0;
    int32 fBytesPerRow = 0;
    area_id fArea = -1;
    status_t fInitStatus = Y_NO_INIT;
    struct LockState;
    LockState* fLock = nullptr;
    yeb::display::BitmapHost* fHost = nullptr;   // made with the first child
};
