/*
 * Defines the byte layout of recorded drawing calls, with a writer that appends one record to a
 * buffer and a reader that takes the arguments back out. A Writer lives as long as its record: its
 * constructor puts down the header with an empty length and its destructor fills that in. The
 * Reader is given the arguments without the header, and remembers any read past the end in a flag,
 * so a caller can read several values and test Ok once. Both sides must handle the fields in the
 * same order, since nothing in the data names them.
 */
#pragma once
// The stored form of pictures: one record per call, a 16-bit call code, a
// 32-bit length and the arguments, all little-endian. Internal.

#include "Bitmap.h"
#include "DrawingContext.h"
#include "Font.h"
#include "GraphicsDefs.h"
#include "Picture.h"
#include "Point.h"
#include "Rect.h"
#include "Region.h"

#include <cstring>
#include <string>
#include <vector>

namespace yeb::picture {

// These numbers are stored in pictures, so an existing one must not change; inserting a name in
// the middle would renumber those after it. State calls run from 1 to 12 and drawing calls start
// at 20, which leaves 13 to 19 free.
enum Call : uint16 {
    kSetHighColor = 1,
    kSetLowColor,
    kSetPenSize,
    kMovePenTo,
    kSetDrawingMode,
    kSetBlendingMode,
    kSetOrigin,
    kSetScale,
    kSetFont,
    kConstrainClipping,
    kPushState,
    kPopState,
    kStrokeLine = 20,
    kLineArray,
    kStrokeRect,
    kFillRect,
    kStrokeRoundRect,
    kFillRoundRect,
    kStrokeEllipse,
    kFillEllipse,
    kStrokeArc,
    kFillArc,
    kStrokeTriangle,
    kFillTriangle,
    kStrokePolygon,
    kFillPolygon,
    kFillRegion,
    kInvertRect,
    kDrawBitmap,
    kDrawString,
    kDrawPicture,
};

// One record under construction. End its scope before starting another on the same buffer, because
// the length covers everything appended until the destructor runs.
class Writer {
public:
    Writer(std::vector<uint8>& out, Call call) : fOut(out), fStart(out.size())
    {
        U16(call);
        U32(0);   // length, patched in the destructor
    }
    ~Writer()
    {
        // The 6 header bytes are not counted. A pen size record holds one float: 10 bytes from
        // fStart, so 10 - 6 = 4 is stored.
        uint32 length = static_cast<uint32>(fOut.size() - fStart - 6);
        for (int i = 0; i < 4; i++)
            fOut[fStart + 2 + i] = uint8(length >> (8 * i));
    }
    void U8(uint8 v) { fOut.push_back(v); }
    void U16(uint16 v)
    {
        U8(uint8(v));
        U8(uint8(v >> 8));
    }
    void U32(uint32 v)
    {
        for (int i = 0; i < 4; i++)
            U8(uint8(v >> (8 * i)));
    }
    void F(float v)
    {
        uint32 bits;
        // Copies the float's bit pattern, so the value comes back exactly, with no rounding.
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void Point(YPoint p)
    {
        F(p.x);
        F(p.y);
    }
    void Rect(const YRect& r)
    {
        F(r.left);
        F(r.top);
        F(r.right);
        F(r.bottom);
    }
    void Color(rgb_color c)
    {
        U8(c.red);
        U8(c.green);
        U8(c.blue);
        U8(c.alpha);
    }
    void Pattern(const pattern& p)
    {
        for (uint8 b : p.data)
            U8(b);
    }
    void Bytes(const void* data, size_t size)
    {
        U32(static_cast<uint32>(size));
        const uint8* p = static_cast<const uint8*>(data);
        fOut.insert(fOut.end(), p, p + size);
    }
    void Region(const YRegion& region)
    {
        // The count must match the rectangles written below, since the reader relies on it to know
        // where the region ends.
        U32(static_cast<uint32>(region.CountRects()));
        for (const clipping_rect& r : region.Rects()) {
            U32(uint32(r.left));
            U32(uint32(r.top));
            U32(uint32(r.right));
            U32(uint32(r.bottom));
        }
    }

private:
    std::vector<uint8>& fOut;
    // An offset and not a pointer, because appending may move the vector's storage.
    size_t fStart;
};

// Works on borrowed bytes, which must outlive the reader and any pointer got from Bytes.
class Reader {
public:
    Reader(const uint8* data, size_t size) : fData(data), fSize(size) {}
    bool Ok() const { return fOk; }
    bool AtEnd() const { return fAt >= fSize; }
    // Cannot wrap, because fAt moves only after a check that the bytes are there.
    size_t Left() const { return fSize - fAt; }
    uint8 U8()
    {
        // Past the end, reads give 0 and clear fOk, which is never set again. Values read from a
        // short record are therefore defined, but mean nothing until Ok has been checked.
        if (fAt + 1 > fSize) {
            fOk = false;
            return 0;
        }
        return fData[fAt++];
    }
    uint16 U16()
    {
        uint16 v = U8();
        return uint16(v | (U8() << 8));
    }
    uint32 U32()
    {
        uint32 v = 0;
        for (int i = 0; i < 4; i++)
            v |= uint32(U8()) << (8 * i);
        return v;
    }
    float F()
    {
        uint32 bits = U32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    YPoint Point()
    {
        // Read into a local first, because the order in which function arguments are evaluated is
        // not fixed and x and y could be swapped.
        float x = F();
        return YPoint(x, F());
    }
    YRect Rect()
    {
        float l = F(), t = F(), r = F();
        return YRect(l, t, r, F());
    }
    rgb_color Color()
    {
        rgb_color c;
        c.red = U8();
        c.green = U8();
        c.blue = U8();
        c.alpha = U8();
        return c;
    }
    pattern Pattern()
    {
        pattern p;
        for (uint8& b : p.data)
            b = U8();
        return p;
    }
    // Points into the data; null when the length runs past the end.
    const uint8* Bytes(size_t* size)
    {
        uint32 n = U32();
        if (!fOk || n > Left()) {
            fOk = false;
            *size = 0;
            return nullptr;
        }
        const uint8* p = fData + fAt;
        fAt += n;
        *size = n;
        return p;
    }
    bool Region(YRegion* region)
    {
        uint32 count = U32();
        // A rectangle takes 16 bytes, so 40 bytes left allow at most 2. Dividing avoids the
        // overflow that multiplying a damaged count could cause, and the region is left untouched
        // on refusal.
        if (!fOk || count > Left() / 16) {
            fOk = false;
            return false;
        }
        region->MakeEmpty();
        for (uint32 i = 0; i < count; i++) {
            clipping_rect r;
            r.left = int32(U32());
            r.top = int32(U32());
            r.right = int32(U32());
            r.bottom = int32(U32());
            region->Include(r);
        }
        return fOk;
    }

private:
    const uint8* fData;
    size_t fSize;
    size_t fAt = 0;
    bool fOk = true;
};

}   // namespace yeb::picture
