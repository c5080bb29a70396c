// YMessage's entry points for the interface kit's types: 'RECT' (four
// floats left, top, right, bottom), 'BPNT' (two floats x, y) and 'RGBC'
// (bytes red, green, blue, alpha), all little-endian.

#include <YMessage.h>

#include "GraphicsDefs.h"
#include "Point.h"
#include "Rect.h"

#include <ground/TypeCodes.h>

#include <cstring>

namespace {

// The float's bits are taken out with memcpy and written lowest byte first by shifting, so the
// result does not depend on the host's byte order. 1.0f has the bits 0x3F800000 and becomes the
// bytes 00 00 80 3F.
void WriteFloat(uint8* out, float v)
{
    uint32 bits;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; i++)
        out[i] = uint8(bits >> (8 * i));
}

float ReadFloat(const uint8* in)
{
    // The first three bytes fit in an int after their shifts, but the top byte shifted by 24 could
    // reach the sign bit, so it is widened to uint32 first. This undoes WriteFloat exactly.
    uint32 bits = in[0] | (in[1] << 8) | (in[2] << 16) | (uint32(in[3]) << 24);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// Fields are written one at a time, so the format stays free of YRect's layout in memory. FindRect
// reads the same offsets 0, 4, 8 and 12; change both together.
void FlatRect(const YRect& r, uint8 out[16])
{
    WriteFloat(out, r.left);
    WriteFloat(out + 4, r.top);
    WriteFloat(out + 8, r.right);
    WriteFloat(out + 12, r.bottom);
}

void FlatPoint(const YPoint& p, uint8 out[8])
{
    WriteFloat(out, p.x);
    WriteFloat(out + 4, p.y);
}

// The bytes of a fixed-size entry. FindData's error when there is no such
// entry; Y_BAD_DATA when it is not `size` bytes long or there is nowhere to
// put the value.
status_t FindFlat(const YMessage& message, const char* name, type_code type, int32 index,
    ssize_t size, const void* out, const uint8** flat)
{
    const void* data = nullptr;
    ssize_t found = 0;
    status_t status = message.FindData(name, type, index, &data, &found);
    if (status != Y_OK)
        return status;
    // The size test keeps the callers from reading past a short entry, as they take their 4, 8 or
    // 16 bytes without another check.
    if (found != size || out == nullptr)
        return Y_BAD_DATA;
    *flat = static_cast<const uint8*>(data);
    return Y_OK;
}

}   // namespace

status_t YMessage::AddRect(const char* name, const YRect& rect)
{
    uint8 flat[16];
    FlatRect(rect, flat);
    return AddData(name, Y_RECT_TYPE, flat, 16, true);
}

status_t YMessage::AddPoint(const char* name, const YPoint& point)
{
    uint8 flat[8];
    FlatPoint(point, flat);
    return AddData(name, Y_POINT_TYPE, flat, 8, true);
}

status_t YMessage::AddColor(const char* name, const rgb_color& color)
{
    // A channel is a single byte, so no byte order comes into it; FindColor relies on this
    // sequence of four.
    uint8 flat[4] = {color.red, color.green, color.blue, color.alpha};
    return AddData(name, Y_RGB_COLOR_TYPE, flat, 4, true);
}

status_t YMessage::FindRect(const char* name, YRect* rect) const
{
    return FindRect(name, 0, rect);
}

status_t YMessage::FindRect(const char* name, int32 index, YRect* rect) const
{
    const uint8* p = nullptr;
    // `rect` is passed only to be tested for null, so it can be used freely after Y_OK. On an
    // error it keeps its old value.
    status_t status = FindFlat(*this, name, Y_RECT_TYPE, index, 16, rect, &p);
    if (status != Y_OK)
        return status;
    rect->Set(ReadFloat(p), ReadFloat(p + 4), ReadFloat(p + 8), ReadFloat(p + 12));
    return Y_OK;
}

status_t YMessage::FindPoint(const char* name, YPoint* point) const
{
    return FindPoint(name, 0, point);
}

status_t YMessage::FindPoint(const char* name, int32 index, YPoint* point) const
{
    const uint8* p = nullptr;
    status_t status = FindFlat(*this, name, Y_POINT_TYPE, index, 8, point, &p);
    if (status != Y_OK)
        return status;
    point->Set(ReadFloat(p), ReadFloat(p + 4));
    return Y_OK;
}

status_t YMessage::FindColor(const char* name, rgb_color* color) const
{
    return FindColor(name, 0, color);
}

status_t YMessage::FindColor(const char* name, int32 index, rgb_color* color) const
{
    const uint8* p = nullptr;
    status_t status = FindFlat(*this, name, Y_RGB_COLOR_TYPE, index, 4, color, &p);
    if (status != Y_OK)
        return status;
    *color = rgb_color{p[0], p[1], p[2], p[3]};
    return Y_OK;
}

status_t YMessage::ReplaceRect(const char* name, const YRect& rect)
{
    return ReplaceRect(name, 0, rect);
}

// The new value is flattened just as AddRect does it, so a replaced entry still passes the 16-byte
// test in FindRect.
status_t YMessage::ReplaceRect(const char* name, int32 index, const YRect& rect)
{
    uint8 flat[16];
    FlatRect(rect, flat);
    return ReplaceData(name, Y_RECT_TYPE, index, flat, 16);
}

status_t YMessage::ReplacePoint(const char* name, const YPoint& point)
{
    return ReplacePoint(name, 0, point);
}

status_t YMessage::ReplacePoint(const char* name, int32 index, const YPoint& point)
{
    uint8 flat[8];
    FlatPoint(point, flat);
    return ReplaceData(name, Y_POINT_TYPE, index, flat, 8);
}

YPoint YMessage::DropPoint(YPoint* offset) const
{
    // The zeros are what the caller gets for values that GetDropPoint leaves unset. The offset is
    // fetched in either case and dropped when `offset` is null.
    float x = 0, y = 0, dx = 0, dy = 0;
    GetDropPoint(&x, &y, &dx, &dy);
    if (offset != nullptr)
        *offset = YPoint(dx, dy);
    return YPoint(x, y);
}
