/*
 * Builds the clickable areas of an image map from their attribute text and finds the link under a
 * point. AddArea makes a rectangle or a circle and adds nothing for other shapes. FindHREF and
 * FindTarget walk the same list from its first entry and stop at the first area that returns a
 * link, so overlapping areas resolve alike in both.
 */
#include "image/ImageMap.h"

#include <cstdio>

#include "parser/HTMLNames.h"

Area::Area(const char* coords, const char* href, const char* target) : fHREF(href), fTarget(target)
{
    long v[4] = {0, 0, 0, 0};
    if (coords) {
        // Commas and spaces are both accepted. For "1 2 3 4" the first call stops after the 1 and
        // the second reads all four; numbers left out stay 0.
        sscanf(coords, "%ld,%ld,%ld,%ld", &v[0], &v[1], &v[2], &v[3]);
        sscanf(coords, "%ld %ld %ld %ld", &v[0], &v[1], &v[2], &v[3]);
    }
    auto clamp = [](long value) { return int32_t(value < -1000000 ? -1000000 : value > 1000000 ? 1000000 : value); };
    fRect.Set(clamp(v[0]), clamp(v[1]), clamp(v[2]), clamp(v[3]));
}

Area::~Area() = default;

bool Area::Hit(int32_t x, int32_t y)
{
    return fRect.left <= x && x < fRect.right && fRect.top <= y && y < fRect.bottom;
}

const char* Area::GetHREF(int32_t x, int32_t y)
{
    return Hit(x, y) ? fHREF.mStr : nullptr;
}

const char* Area::GetTarget(int32_t x, int32_t y)
{
    return Hit(x, y) ? fTarget.mStr : nullptr;
}

bool AreaCircle::Hit(int32_t x, int32_t y)
{
    // Compares squares in 64 bits. With radius 10, an offset of (7, 7) hits since 98 < 100, while
    // (10, 0) lies on the edge and misses.
    int64_t dx = x - fRect.left, dy = y - fRect.top, r = fRect.right;
    return dx * dx + dy * dy < r * r;
}

const char* AreaCircle::GetHREF(int32_t x, int32_t y)
{
    return Hit(x, y) ? fHREF.mStr : nullptr;
}

const char* AreaCircle::GetTarget(int32_t x, int32_t y)
{
    return Hit(x, y) ? fTarget.mStr : nullptr;
}

ImageMap::~ImageMap() = default;

void ImageMap::AddArea(int32_t shape, const char* coords, const char* href, const char* target)
{
    if (shape == AV_RECT)
        fAreas.Add(new Area(coords, href, target));
    else if (shape == AV_CIRCLE)
        fAreas.Add(new AreaCircle(coords, href, target));
}

const char* ImageMap::FindHREF(int32_t x, int32_t y)
{
    for (CLinkable* a = fAreas.First(); a; a = a->Next()) {
        if (const char* href = static_cast<Area*>(a)->GetHREF(x, y))
            return href;
    }
    return nullptr;
}

const char* ImageMap::FindTarget(int32_t x, int32_t y)
{
    for (CLinkable* a = fAreas.First(); a; a = a->Next()) {
        if (static_cast<Area*>(a)->GetHREF(x, y))
            return static_cast<Area*>(a)->GetTarget(x, y);
    }
    return nullptr;
}
