/*
 * Keeps a set of pixels as a list of integer rectangles that do not overlap, with all edges
 * inclusive. Float rectangles are turned into pixels first and then take the integer path.
 * Include() adds only uncovered pieces, Exclude() cuts pieces away and IntersectWith() collects
 * the pairwise overlaps. The list stays sorted by top and then left, and fTallest stays an upper
 * bound on bottom minus top; Include() needs both to search only part of the list, so whatever
 * changes fRects must keep them true.
 */
#include "Region.h"

#include "PixelCoordinates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using yeb::pixel::PixelOf;

namespace {

bool Valid(const clipping_rect& r)
{
    return r.left <= r.right && r.top <= r.bottom;
}

bool Meet(const clipping_rect& a, const clipping_rect& b)
{
    // Edges are inclusive, so sharing a single row or column of pixels already counts as meeting.
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Appends the parts of `a` outside `b` (up to four rectangles).
void Subtract(const clipping_rect& a, const clipping_rect& b, std::vector<clipping_rect>& out)
{
    if (!Meet(a, b)) {
        out.push_back(a);
        return;
    }
    // The strips above and below take the full width of a, and the side pieces only the rows
    // shared with b, so the pieces never overlap. Cutting {3, 3, 5, 5} out of {0, 0, 9, 9} gives
    // {0, 0, 9, 2}, {0, 6, 9, 9}, {0, 3, 2, 5} and {6, 3, 9, 5}.
    if (a.top < b.top)
        out.push_back({a.left, a.top, a.right, b.top - 1});
    if (a.bottom > b.bottom)
        out.push_back({a.left, b.bottom + 1, a.right, a.bottom});
    int32 top = std::max(a.top, b.top);
    int32 bottom = std::min(a.bottom, b.bottom);
    if (a.left < b.left)
        out.push_back({a.left, top, b.left - 1, bottom});
    if (a.right > b.right)
        out.push_back({b.right + 1, top, a.right, bottom});
}

}   // namespace

clipping_rect to_clipping_rect(const YRect& rect)
{
    return {PixelOf(rect.left), PixelOf(rect.top), PixelOf(rect.right), PixelOf(rect.bottom)};
}

YRect to_rect(const clipping_rect& rect)
{
    return YRect(rect.left, rect.top, rect.right, rect.bottom);
}

YRegion::YRegion(const YRect& rect)
{
    Set(rect);
}

YRegion::YRegion(const clipping_rect& rect)
{
    Set(rect);
}

void YRegion::Set(const YRect& rect)
{
    Set(to_clipping_rect(rect));
}

void YRegion::Set(const clipping_rect& rect)
{
    MakeEmpty();
    // An invalid rectangle leaves the region empty rather than storing crossed edges.
    if (Valid(rect)) {
        fRects.push_back(rect);
        fTallest = rect.bottom - rect.top;
    }
}

void YRegion::Include(const YRect& rect)
{
    Include(to_clipping_rect(rect));
}

void YRegion::Include(const clipping_rect& rect)
{
    if (!Valid(rect))
        return;
    // Add only the parts of the rectangle that are not covered yet. Those
    // that cover some start between the tallest height above it and its
    // bottom.
    const int64 highest = int64(rect.top) - fTallest;
    // With fTallest 10 and rect.top 50, a rectangle whose top is below 40 ends at row 49 at the
    // latest and cannot meet the new one. The binary search relies on fRects being sorted by top.
    auto from = std::partition_point(
        fRects.begin(), fRects.end(), [&](const clipping_rect& r) { return r.top < highest; });
    auto to = std::partition_point(from, fRects.end(), [&](const clipping_rect& r) { return r.top <= rect.bottom; });
    std::vector<clipping_rect> parts{rect};
    std::vector<clipping_rect> next;
    for (auto r = from; r != to; ++r) {
        if (!Meet(*r, rect))
            continue;
        // Each stored rectangle that meets the new one is cut out of all the pieces left so far;
        // once no piece remains, the area was covered already and the region stays as it is.
        next.clear();
        for (const clipping_rect& part : parts)
            Subtract(part, *r, next);
        parts.swap(next);
        if (parts.empty())
            return;
    }
    // Keep the order without sorting everything again.
    auto byRow = [](const clipping_rect& a, const clipping_rect& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    };
    std::sort(parts.begin(), parts.end(), byRow);
    size_t middle = fRects.size();
    fRects.insert(fRects.end(), parts.begin(), parts.end());
    // Both halves are sorted, so a merge is needed only if the first new piece belongs before the
    // last old rectangle.
    if (middle > 0 && byRow(fRects[middle], fRects[middle - 1]))
        std::inplace_merge(fRects.begin(), fRects.begin() + middle, fRects.end(), byRow);
    // The height of the whole rectangle bounds that of each piece, so the limit holds without
    // measuring them.
    fTallest = std::max(fTallest, rect.bottom - rect.top);
    // Longer lists skip the joining, which would otherwise sort and scan everything for each added
    // rectangle. They stay sorted and free of overlaps but may hold neighbours that could be
    // joined.
    if (fRects.size() <= 256)
        Normalize();
}

void YRegion::Include(const YRegion* region)
{
    if (region == nullptr || region == this)
        return;
    for (const clipping_rect& r : region->fRects)
        Include(r);
}

void YRegion::Exclude(const YRect& rect)
{
    Exclude(to_clipping_rect(rect));
}

void YRegion::Exclude(const clipping_rect& rect)
{
    if (!Valid(rect))
        return;
    bool touches = false;
    for (const clipping_rect& r : fRects)
        touches = touches || Meet(r, rect);
    // Without any contact the list is left alone, which saves rebuilding and normalizing it.
    if (!touches)
        return;
    std::vector<clipping_rect> out;
    out.reserve(fRects.size() + 4);
    for (const clipping_rect& r : fRects)
        Subtract(r, rect, out);
    fRects.swap(out);
    Normalize();
}

void YRegion::Exclude(const YRegion* region)
{
    if (region == nullptr)
        return;
    if (region == this) {
        MakeEmpty();
        return;
    }
    for (const clipping_rect& r : region->fRects)
        Exclude(r);
}

void YRegion::IntersectWith(const YRegion* region)
{
    if (region == nullptr) {
        // A null region counts as empty here, so the intersection is empty too; Include() and
        // Exclude() ignore null instead.
        MakeEmpty();
        return;
    }
    if (region == this)
        return;
    std::vector<clipping_rect> out;
    for (const clipping_rect& a : fRects) {
        for (const clipping_rect& b : region->fRects) {
            if (Meet(a, b)) {
                // Neither list overlaps itself, so the pairwise overlaps do not overlap each other
                // either.
                out.push_back({std::max(a.left, b.left), std::max(a.top, b.top),
                    std::min(a.right, b.right), std::min(a.bottom, b.bottom)});
            }
        }
    }
    fRects.swap(out);
    Normalize();
}

void YRegion::OffsetBy(int32 dx, int32 dy)
{
    // Moving everything by the same amount changes neither order nor heights, so no Normalize() is
    // needed.
    for (clipping_rect& r : fRects) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

bool YRegion::Contains(YPoint point) const
{
    return Contains(PixelOf(point.x), PixelOf(point.y));
}

bool YRegion::Contains(int32 x, int32 y) const
{
    for (const clipping_rect& r : fRects) {
        if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom)
            return true;
    }
    return false;
}

bool YRegion::Intersects(const YRect& rect) const
{
    return Intersects(to_clipping_rect(rect));
}

bool YRegion::Intersects(const clipping_rect& rect) const
{
    if (!Valid(rect))
        return false;
    for (const clipping_rect& r : fRects) {
        if (Meet(r, rect))
            return true;
    }
    return false;
}

clipping_rect YRegion::FrameInt() const
{
    // The empty frame has right and bottom one less than left and top, which Valid() rejects.
    if (fRects.empty())
        return {0, 0, -1, -1};
    clipping_rect frame = fRects.front();
    for (const clipping_rect& r : fRects) {
        frame.left = std::min(frame.left, r.left);
        frame.top = std::min(frame.top, r.top);
        frame.right = std::max(frame.right, r.right);
        frame.bottom = std::max(frame.bottom, r.bottom);
    }
    return frame;
}

YRect YRegion::Frame() const
{
    if (fRects.empty())
        return YRect();
    return to_rect(FrameInt());
}

YRect YRegion::RectAt(int32 index) const
{
    if (index < 0 || index >= CountRects())
        return YRect();
    return to_rect(fRects[index]);
}

clipping_rect YRegion::RectAtInt(int32 index) const
{
    if (index < 0 || index >= CountRects())
        return {0, 0, -1, -1};
    return fRects[index];
}

bool YRegion::operator==(const YRegion& other) const
{
    // The same area can be split into different rectangles, so the lists are not compared. Two
    // regions are equal if removing either one from the other leaves nothing.
    YRegion a = *this;
    a.Exclude(&other);
    if (!a.IsEmpty())
        return false;
    YRegion b = other;
    b.Exclude(this);
    return b.IsEmpty();
}

void YRegion::PrintToStream() const
{
    YRect frame = Frame();
    std::printf("YRegion: %d rects, frame (%.0f, %.0f, %.0f, %.0f)\n", CountRects(), frame.left,
        frame.top, frame.right, frame.bottom);
    for (const clipping_rect& r : fRects)
        std::printf("  (%d, %d, %d, %d)\n", r.left, r.top, r.right, r.bottom);
}

// Sorts the rectangles and joins neighbours of the same height that touch
// side by side, then neighbours of the same width that touch vertically,
// which keeps the list short for the common shapes (rectangles with holes,
// unions of overlapping rectangles).
void YRegion::Normalize()
{
    auto byRow = [](const clipping_rect& a, const clipping_rect& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    };
    std::sort(fRects.begin(), fRects.end(), byRow);
    std::vector<clipping_rect> merged;
    merged.reserve(fRects.size());
    for (const clipping_rect& r : fRects) {
        if (!merged.empty()) {
            clipping_rect& last = merged.back();
            // Edges are inclusive, so columns 0 to 4 and 5 to 9 touch: 4 + 1 equals 5.
            if (last.top == r.top && last.bottom == r.bottom && last.right + 1 == r.left) {
                last.right = r.right;
                continue;
            }
        }
        merged.push_back(r);
    }
    // Vertical joins: a rectangle directly below another with equal columns
    // (quadratic, so only for the short lists most regions are).
    for (size_t i = 0; i < merged.size() && merged.size() <= 256; i++) {
        for (size_t j = i + 1; j < merged.size(); j++) {
            clipping_rect& a = merged[i];
            const clipping_rect& b = merged[j];
            // The list is sorted by top, so nothing further down can touch a either.
            if (b.top > a.bottom + 1)
                break;
            if (b.top == a.bottom + 1 && b.left == a.left && b.right == a.right) {
                a.bottom = b.bottom;
                merged.erase(merged.begin() + j);
                // The taller rectangle may now touch one that was passed over before, so the scan
                // starts again right after i.
                j = i;
            }
        }
    }
    std::sort(merged.begin(), merged.end(), byRow);
    fRects.swap(merged);
    // Joins make taller rectangles, cuts shorter ones: the bound anew.
    fTallest = 0;
    for (const clipping_rect& r : fRects)
        fTallest = std::max(fTallest, r.bottom - r.top);
}
