#pragma once
// What the three palette windows share: their window kind, and the grid of
// cells a press is looked up in (cells `size` pixels square from (3, 3)).

#include "InterfaceDefs.h"
#include "Point.h"

inline constexpr uint32 kPaletteFlags
    = Y_NOT_CLOSABLE | Y_NOT_ZOOMABLE | Y_NOT_RESIZABLE | Y_AVOID_FOCUS | Y_WILL_ACCEPT_FIRST_CLICK;

// The cell under the point, row by row, or -1 outside the grid.
inline int32 palette_cell(YPoint point, int32 size, int32 columns, int32 rows)
{
    int32 col = (int32(point.x) - 3) / size, row = (int32(point.y) - 3) / size;
    if (point.x <= 3 || point.y <= 3 || col < 0 || col >= columns || row < 0 || row >= rows)
        return -1;
    return row * columns + col;
}
