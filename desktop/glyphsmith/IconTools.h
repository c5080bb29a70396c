#pragma once
// The drawing of Glyphsmith's tools into an icon's 1:1 working bitmap: pen
// strokes, shapes and the flood fill, through the kit's drawing calls in the
// front and back colours and the pattern of the palettes.

#include "GraphicsDefs.h"
#include "Point.h"

class YView;

// The tool a cell of the tool palette selects (an unknown cell: the pencil).
int16 tool_for_cell(int16 cell);
// The drawing colour of an icon colour index (the transparent colour for 255).
rgb_color icon_color(int16 index);
// The drawing mode a Pen menu Mode code selects; false for another code.
bool mode_for_code(int32 code, drawing_mode* mode);

struct ShapeParameters {
    float xRadius = 8;
    float yRadius = 8;
    float startAngle = 45;
    float arcAngle = 90;
};

struct PenColors {
    int16 front = 0;
    int16 back = 255;
    pattern fill = Y_SOLID_HIGH;
};

// The pencil's (one pixel, front colour) or the eraser's (two pixels,
// transparent) line between two pixels, in copy mode.
void draw_stroke(YView* working, YPoint from, YPoint to, bool eraser, int16 front);
// A line or shape tool from (x0, y0) to (x1, y1). The filled tools fill with
// the pattern; every shape is outlined in the front colour unless Command is
// held (then the line uses the pattern and the outline tools draw nothing).
void draw_shape(YView* working, YPoint start, YPoint end, int16 tool, int32 penSize, int32 modeCode,
    bool command, const PenColors& colors, const ShapeParameters& shape);
// The flood fill from a pixel: its four-way connected region of the same
// colour in `bits` (size x size bytes, the working bitmap's) is painted with
// the pattern in the mode; one-pixel strokes so that the mode and pattern
// apply as they do to every shape.
void fill_area(YView* working, const uint8* bits, int32 size, int32 x, int32 y, int32 modeCode,
    const PenColors& colors);
