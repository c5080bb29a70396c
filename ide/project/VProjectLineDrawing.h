#pragma once
// How the lines of a project window look: the columns of a line (check
// mark, name, code size, data size, pop-up box), the groups' disclosure
// triangles and the hit tests of a click on a line. The project list view
// calls these with the line's frame in its own coordinates; the lines
// themselves are the project model's.

#include "Rect.h"

#include "ground/Types.h"

#include <string>

class VProjectLine;
class YBitmap;
class YView;

// The column edges for a view width W: data column right edge D = W - 20,
// code column right edge E = D - 40, name column right edge N = E - 40.
struct ProjectColumns {
    float data = 0;
    float code = 0;
    float name = 0;
    static ProjectColumns ForWidth(float width);
    // The 10 x 10 pop-up box of a line whose top is `top`.
    YRect PopUpBox(float top) const { return YRect(data + 4, top + 1, data + 13, top + 10); }
};

// "n/a" below 0, the value / 1024 and "K" from 99999 on, else the value.
std::string ProjectSizeText(int32 size);

// The height of a project line: the larger of the fixed and bold fonts'.
float ProjectLineHeight();

enum class TriangleState { Closed, HalfTurned, Open };

void DrawProjectLine(VProjectLine* line, YRect frame, YRect update, YView* view, const ProjectColumns& columns);
// The group's triangle over its cell at the frame's top left corner.
void DrawGroupTriangle(YView* view, YRect frame, TriangleState state);

// Whether a click at `where` (view coordinates) on the line lies in its
// pop-up box, and in a group's triangle cell.
bool IsPopUpBoxClick(VProjectLine* line, YRect frame, YPoint where, const ProjectColumns& columns);
bool IsTriangleClick(VProjectLine* line, YRect frame, YPoint where);
