#pragma once
// Integer rectangle, right and bottom exclusive. Fields are stored top, left,
// bottom, right; the constructor and Set take left, top, right, bottom.

#include <cstdint>

struct OrdRect {
    int32_t top, left, bottom, right;

    OrdRect() = default; // fields stay unset
    OrdRect(int32_t l, int32_t t, int32_t r, int32_t b) : top(t), left(l), bottom(b), right(r) {}

    void Set(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return Width() == 0 && Height() == 0; }
    void Offset(int32_t dx, int32_t dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void Inset(int32_t dx, int32_t dy)
    {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
    }
    // Touching edges count as intersecting.
    bool Intersects(const OrdRect& other) const
    {
        return right >= other.left && bottom >= other.top && other.right >= left && other.bottom >= top;
    }
    void Union(const OrdRect& other)
    {
        if (other.left < left)
            left = other.left;
        if (other.top < top)
            top = other.top;
        if (other.right > right)
            right = other.right;
        if (other.bottom > bottom)
            bottom = other.bottom;
    }
};
