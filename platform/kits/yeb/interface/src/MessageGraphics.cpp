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

void WriteFloat(uint8* out, float v)
{
    uint32 bits;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; i++)
        out[i] = uint8(bits >> (8 * i));
}

float ReadFloat(const uint8* in)
{
    uint32 bits = in[0] | (in[1] << 8) | (in[2] << 16) | (uint32(in[3]) << 24);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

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
    uint8 flat[4] = {color.red, color.green, color.blue, color.alpha};
    return AddData(name, Y_RGB_COLOR_TYPE, flat, 4, true);
}

status_t YMessage::FindRect(const char* name, YRect* rect) const
{
    return FindRect(name, 0, rect);
}

status_t YMessage::FindRect(const char* name, int32 index, YRect* rect) const
{
    const void* data = nullptr;
    ssize_t size = 0;
    status_t status = FindData(name, Y_RECT_TYPE, index, &data, &size);
    if (status != Y_OK)
        return status;
    if (size != 16 || rect == nullptr)
        return Y_BAD_DATA;
    const uint8* p = static_cast<const uint8*>(data);
    rect->Set(ReadFloat(p), ReadFloat(p + 4), ReadFloat(p + 8), ReadFloat(p + 12));
    return Y_OK;
}

status_t YMessage::FindPoint(const char* name, YPoint* point) const
{
    return FindPoint(name, 0, point);
}

status_t YMessage::FindPoint(const char* name, int32 index, YPoint* point) const
{
    const void* data = nullptr;
    ssize_t size = 0;
    status_t status = FindData(name, Y_POINT_TYPE, index, &data, &size);
    if (status != Y_OK)
        return status;
    if (size != 8 || point == nullptr)
        return Y_BAD_DATA;
    const uint8* p = static_cast<const uint8*>(data);
    point->Set(ReadFloat(p), ReadFloat(p + 4));
    return Y_OK;
}

status_t YMessage::FindColor(const char* name, rgb_color* color) const
{
    return FindColor(name, 0, color);
}

status_t YMessage::FindColor(const char* name, int32 index, rgb_color* color) const
{
    const void* data = nullptr;
    ssize_t size = 0;
    status_t status = FindData(name, Y_RGB_COLOR_TYPE, index, &data, &size);
    if (status != Y_OK)
        return status;
    if (size != 4 || color == nullptr)
        return Y_BAD_DATA;
    const uint8* p = static_cast<const uint8*>(data);
    *color = rgb_color{p[0], p[1], p[2], p[3]};
    return Y_OK;
}

status_t YMessage::ReplaceRect(const char* name, const YRect& rect)
{
    return ReplaceRect(name, 0, rect);
}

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
