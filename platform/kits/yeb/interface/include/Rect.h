#pragma once
// A rectangle of float coordinates. As the platform draws them, both edges
// belong to the rectangle: (0, 0, 9, 9) covers 10 by 10 pixels, and Width()
// is right - left (9 there). A rectangle whose right is left of its left or
// whose bottom is above its top is invalid (the default one is).

#include "Point.h"

#include <ground/Types.h>

class YRect {
public:
    float left = 0;
    float top = 0;
    float right = -1;
    float bottom = -1;

    constexpr YRect() = default;
    constexpr YRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    constexpr YRect(YPoint leftTop, YPoint rightBottom)
        : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y)
    {
    }

    void Set(float l, float t, float r, float b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }

    YPoint LeftTop() const { return YPoint(left, top); }
    YPoint RightBottom() const { return YPoint(right, bottom); }
    YPoint LeftBottom() const { return YPoint(left, bottom); }
    YPoint RightTop() const { return YPoint(right, top); }
    void SetLeftTop(YPoint p)
    {
        left = p.x;
        top = p.y;
    }
    void SetRightBottom(YPoint p)
    {
        right = p.x;
        bottom = p.y;
    }
    void SetLeftBottom(YPoint p)
    {
        left = p.x;
        bottom = p.y;
    }
    void SetRightTop(YPoint p)
    {
        right = p.x;
        top = p.y;
    }

    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    int32 IntegerWidth() const;
    int32 IntegerHeight() const;
    bool IsValid() const { return left <= right && top <= bottom; }

    // Insetting by a negative amount grows the rectangle.
    YRect& InsetBy(float dx, float dy);
    YRect& InsetBy(YPoint d) { return InsetBy(d.x, d.y); }
    YRect& OffsetBy(float dx, float dy);
    YRect& OffsetBy(YPoint d) { return OffsetBy(d.x, d.y); }
    YRect& OffsetTo(float x, float y);
    YRect& OffsetTo(YPoint p) { return OffsetTo(p.x, p.y); }
    YRect InsetByCopy(float dx, float dy) const;
    YRect OffsetByCopy(float dx, float dy) const;
    YRect OffsetToCopy(float x, float y) const;

    bool Contains(YPoint p) const;
    bool Contains(const YRect& other) const;
    bool Intersects(const YRect& other) const;

    // Intersection (invalid when the two do not meet) and bounding union.
    YRect operator&(const YRect& other) const;
    YRect operator|(const YRect& other) const;
    bool operator==(const YRect& other) const
    {
        return left == other.left && top == other.top && right == other.right
            && bottom == other.bottom;
    }
    bool operator!=(const YRect& other) const { return !(*this == other); }

    void PrintToStream() const;
};
