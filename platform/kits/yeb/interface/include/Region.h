#pragma once
// A set of pixels made of non-overlapping rectangles, used for clipping and
// update areas. Coordinates are whole pixels, both edges included; float
// rectangles are rounded to the nearest pixel centre on the way in.

#include "Rect.h"

#include <ground/Types.h>

#include <vector>

struct clipping_rect {
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};

class YRegion {
public:
    YRegion() = default;
    explicit YRegion(const YRect& rect);
    explicit YRegion(const clipping_rect& rect);

    void Set(const YRect& rect);
    void Set(const clipping_rect& rect);
    void MakeEmpty()
    {
        fRects.clear();
        fTallest = 0;
    }

    void Include(const YRect& rect);
    void Include(const clipping_rect& rect);
    void Include(const YRegion* region);
    void Exclude(const YRect& rect);
    void Exclude(const clipping_rect& rect);
    void Exclude(const YRegion* region);
    void IntersectWith(const YRegion* region);
    void OffsetBy(int32 dx, int32 dy);

    bool Contains(YPoint point) const;
    bool Contains(int32 x, int32 y) const;
    bool Intersects(const YRect& rect) const;
    bool Intersects(const clipping_rect& rect) const;
    bool IsEmpty() const { return fRects.empty(); }

    // The bounding rectangle (invalid when empty).
    YRect Frame() const;
    clipping_rect FrameInt() const;
    int32 CountRects() const { return static_cast<int32>(fRects.size()); }
    YRect RectAt(int32 index) const;
    clipping_rect RectAtInt(int32 index) const;
    const std::vector<clipping_rect>& Rects() const { return fRects; }

    // Pixel-wise equality, whatever rectangles make up the two regions.
    bool operator==(const YRegion& other) const;
    bool operator!=(const YRegion& other) const { return !(*this == other); }

    void PrintToStream() const;

private:
    // Also sets fTallest to the exact greatest height.
    void Normalize();

    // Disjoint, sorted by top then left.
    std::vector<clipping_rect> fRects;
    // At least the greatest height (bottom - top) among them: what a
    // rectangle meets starts at most that far above it, so an include
    // looks at those rectangles alone, and a region built a line at a time
    // (a selection down a long page) grows without going through them all.
    int32 fTallest = 0;
};

clipping_rect to_clipping_rect(const YRect& rect);
YRect to_rect(const clipping_rect& rect);
