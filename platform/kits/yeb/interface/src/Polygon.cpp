/*
 * Keeps a growing list of points, from which the bounding box and the mapping between rectangles
 * are worked out on demand.
 */
#include "Polygon.h"

#include <algorithm>
#include <cstdio>

YPolygon::YPolygon(const YPoint* points, int32 count)
{
    AddPoints(points, count);
}

void YPolygon::AddPoints(const YPoint* points, int32 count)
{
    if (points == nullptr || count <= 0)
        return;
    fPoints.insert(fPoints.end(), points, points + count);
}

YRect YPolygon::Frame() const
{
    // Without points there is no first one to start the box from.
    if (fPoints.empty())
        return YRect();
    YRect frame(fPoints[0], fPoints[0]);
    for (const YPoint& p : fPoints) {
        frame.left = std::min(frame.left, p.x);
        frame.top = std::min(frame.top, p.y);
        frame.right = std::max(frame.right, p.x);
        frame.bottom = std::max(frame.bottom, p.y);
    }
    return frame;
}

void YPolygon::MapTo(const YRect& source, const YRect& destination)
{
    // A source without width or height only shifts the points on that axis. From 0..10 to 100..120
    // the scale is 2, so x = 5 lands on 110.
    float sx = source.Width() != 0 ? destination.Width() / source.Width() : 1;
    float sy = source.Height() != 0 ? destination.Height() / source.Height() : 1;
    for (YPoint& p : fPoints) {
        p.x = destination.left + (p.x - source.left) * sx;
        p.y = destination.top + (p.y - source.top) * sy;
    }
}

void YPolygon::PrintToStream() const
{
    std::printf("YPolygon: %d points\n", CountPoints());
    for (const YPoint& p : fPoints)
        std::printf("  (%.1f, %.1f)\n", p.x, p.y);
}
