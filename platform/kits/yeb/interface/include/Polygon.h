#pragma once
// An ordered list of points, drawn as a closed or open outline or filled.

#include "Point.h"
#include "Rect.h"

#include <ground/Types.h>

#include <vector>

class YPolygon {
public:
    YPolygon() = default;
    YPolygon(const YPoint* points, int32 count);

    void AddPoints(const YPoint* points, int32 count);
    int32 CountPoints() const { return static_cast<int32>(fPoints.size()); }
    const YPoint* Points() const { return fPoints.data(); }
    // The smallest rectangle holding every point (invalid when empty).
    YRect Frame() const;
    // Maps every point from `source` onto `destination` proportionally.
    void MapTo(const YRect& source, const YRect& destination);
    void PrintToStream() const;

private:
    std::vector<YPoint> fPoints;
};
