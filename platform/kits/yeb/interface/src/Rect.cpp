/*
 * Implements the arithmetic of points and rectangles whose four edges are floats and all belong to
 * the rectangle. InsetBy(), OffsetBy() and OffsetTo() change the object and return it for
 * chaining, while the Copy variants run the same code on a copy.
 */
#include "Rect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

void YPoint::ConstrainTo(const YRect& rect)
{
    // The upper limit is applied first, so left wins if the rectangle has left greater than right.
    x = std::max(rect.left, std::min(x, rect.right));
    y = std::max(rect.top, std::min(y, rect.bottom));
}

void YPoint::PrintToStream() const
{
    std::printf("YPoint(x:%.1f, y:%.1f)\n", x, y);
}

int32 YRect::IntegerWidth() const
{
    // Fractions round up: a width of 10.2 gives 11.
    return static_cast<int32>(std::ceil(Width()));
}

int32 YRect::IntegerHeight() const
{
    return static_cast<int32>(std::ceil(Height()));
}

YRect& YRect::InsetBy(float dx, float dy)
{
    left += dx;
    right -= dx;
    top += dy;
    bottom -= dy;
    return *this;
}

YRect& YRect::OffsetBy(float dx, float dy)
{
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
    return *this;
}

YRect& YRect::OffsetTo(float x, float y)
{
    // The far edges come first because Width() and Height() still need the old left and top.
    right = x + Width();
    bottom = y + Height();
    left = x;
    top = y;
    return *this;
}

YRect YRect::InsetByCopy(float dx, float dy) const
{
    YRect copy = *this;
    return copy.InsetBy(dx, dy);
}

YRect YRect::OffsetByCopy(float dx, float dy) const
{
    YRect copy = *this;
    return copy.OffsetBy(dx, dy);
}

YRect YRect::OffsetToCopy(float x, float y) const
{
    YRect copy = *this;
    return copy.OffsetTo(x, y);
}

bool YRect::Contains(YPoint p) const
{
    return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
}

bool YRect::Contains(const YRect& other) const
{
    // An invalid rectangle is not contained anywhere, even if its edges lie inside.
    return other.IsValid() && other.left >= left && other.right <= right && other.top >= top
        && other.bottom <= bottom;
}

bool YRect::Intersects(const YRect& other) const
{
    return IsValid() && other.IsValid() && other.left <= right && other.right >= left
        && other.top <= bottom && other.bottom >= top;
}

YRect YRect::operator&(const YRect& other) const
{
    // Rectangles that do not meet yield crossed edges, such as left 20 with right 10, so callers
    // must test the result with IsValid().
    return YRect(std::max(left, other.left), std::max(top, other.top),
        std::min(right, other.right), std::min(bottom, other.bottom));
}

YRect YRect::operator|(const YRect& other) const
{
    return YRect(std::min(left, other.left), std::min(top, other.top),
        std::max(right, other.right), std::max(bottom, other.bottom));
}

void YRect::PrintToStream() const
{
    std::printf("YRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)\n", left, top, right, bottom);
}
