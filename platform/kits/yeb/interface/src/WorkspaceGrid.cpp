/*
 * Lays out a workspace count as a full grid, at least as wide as tall, and maps a point to its
 * row-major cell.
 */
#include "WorkspaceGrid.h"

#include <algorithm>

void workspace_grid(int32 count, int32* columns, int32* rows)
{
    count = std::clamp<int32>(count, 1, 32);
    int32 best = 1;
    // The largest divisor up to the square root wins: 12 gives 3 rows of 4, 7 a single row.
    for (int32 r = 1; r * r <= count; r++)
        if (count % r == 0)
            best = r;
    *rows = best;
    *columns = count / best;
}

int32 workspace_cell(int32 count, YRect bounds, YPoint where)
{
    int32 columns, rows;
    workspace_grid(count, &columns, &rows);
    // At least 1, because the point is divided by it below.
    int32 cellHeight = std::max<int32>(1, int32(bounds.bottom) / rows);
    int32 cellWidth = std::max<int32>(1, int32(bounds.right) / columns);
    int32 row = std::clamp<int32>(int32(where.y) / cellHeight, 0, rows - 1);
    int32 column = std::clamp<int32>(int32(where.x) / cellWidth, 0, columns - 1);
    return row * columns + column;
}
