#pragma once
// The grid the workspaces are shown in, by the display server in a
// workspace window and by programs that map points to its cells: for n
// workspaces (1 to 32), rows is the largest divisor of n not above the
// square root of n, and columns n / rows; cells are numbered row by row
// from 0 at the top left. A window with Y_WORKSPACES_WINDOW_FLAGS among its
// flags has its content drawn by the display server as that grid (the
// current workspace marked, the windows of each as miniatures), and a click
// in a cell shows that workspace.

#include "Point.h"
#include "Rect.h"

#include <ground/Types.h>

inline constexpr uint32 Y_WORKSPACES_WINDOW_FLAGS = 0x00008080;

void workspace_grid(int32 count, int32* columns, int32* rows);
// The cell under `where` in a grid over `bounds` (a window's bounds): cell
// sizes are integer(right) / columns and integer(bottom) / rows; a point
// on the last row or column of pixels is in the last cell, never beyond.
int32 workspace_cell(int32 count, YRect bounds, YPoint where);
