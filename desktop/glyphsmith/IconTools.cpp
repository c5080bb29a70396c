/*
 * Turns palette cells, colour indexes and menu codes into drawing state, then paints strokes,
 * shapes and flood fills through the view of an icon's working bitmap. Each painting function
 * first sets the colours, pen and mode it needs on that view, and once it has drawn it calls Sync
 * so that the bitmap's bytes can be read on return. What is set stays on the view for the next
 * call. Locking the bitmap is left to the caller.
 */
#include "IconTools.h"

#include "GlyphsmithDefs.h"

#include "View.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

int16 tool_for_cell(int16 cell)
{
    // The position in the table is the cell number, so cell 1 is the pencil and cell 10 the
    // eraser. A new order here changes what each palette cell does.
    static constexpr int16 kTools[18] = {
        kToolSelect, kToolPencil, kToolFill, kToolLine, kToolFilledRect, kToolFilledRoundRect,
        kToolFilledEllipse, kToolFilledArc, kToolFilledTriangle,
        kToolOvalSelect, kToolEraser, kToolEyedropper, kToolMagnifier, kToolRect, kToolRoundRect,
        kToolEllipse, kToolArc, kToolTriangle,
    };
    return cell >= 0 && cell < 18 ? kTools[cell] : int16(kToolPencil);
}

rgb_color icon_color(int16 index)
{
    // Tested before the lookup, so the transparent index gives the kit's transparent colour
    // whatever the colour table holds at that entry.
    if (index == Y_TRANSPARENT_8_BIT)
        return Y_TRANSPARENT_COLOR;
    return system_colors()->color_list[uint8(index)];
}

bool mode_for_code(int32 code, drawing_mode* mode)
{
    // The codes run in the order of the kit's modes, so a plain subtraction converts them:
    // kModeCopy + 1 gives mode 1. On false, *mode is left unset.
    if (code < int32(kModeCopy) || code > int32(kModeMax))
        return false;
    *mode = drawing_mode(code - int32(kModeCopy));   // copy, over, erase, ... max
    return true;
}

void draw_stroke(YView* working, YPoint from, YPoint to, bool eraser, int16 front)
{
    // Set on each stroke, since a shape or fill drawn earlier may have left another mode on the
    // same view.
    working->SetDrawingMode(Y_OP_COPY);
    working->SetHighColor(eraser ? Y_TRANSPARENT_COLOR : icon_color(front));
    working->SetPenSize(eraser ? 2 : 1);
    working->StrokeLine(from, to, Y_SOLID_HIGH);
    working->Sync();
}

void draw_shape(YView* working, YPoint start, YPoint end, int16 tool, int32 penSize, int32 modeCode,
    bool command, const PenColors& colors, const ShapeParameters& shape)
{
    working->SetHighColor(icon_color(colors.front));
    working->SetLowColor(icon_color(colors.back));
    working->SetPenSize(float(penSize));
    drawing_mode mode;
    // A code outside the range leaves the view's previous drawing mode in force.
    if (mode_for_code(modeCode, &mode))
        working->SetDrawingMode(mode);
    const pattern& fill = colors.fill;

    if (tool == kToolLine) {
        working->StrokeLine(start, end, command ? fill : Y_SOLID_HIGH);
        working->Sync();
        return;
    }
    // A drag may run in any direction, so the corners are sorted: from (9, 4) to (2, 12) gives the
    // rectangle (2, 4, 9, 12).
    YRect rect(std::min(start.x, end.x), std::min(start.y, end.y), std::max(start.x, end.x),
        std::max(start.y, end.y));
    // The base lies on the row of the press and the tip on the pointer's row, halfway along in
    // whole pixels. From (2, 10) to (9, 3) the corners are (2, 10), (9, 10) and (5, 3), as 7 / 2
    // gives 3.
    YPoint a(start.x, start.y), b(end.x, start.y),
        c(std::min(start.x, end.x) + float(int32(std::abs(end.x - start.x)) / 2), end.y);
    switch (tool) {
        case kToolFilledRect:
            working->FillRect(rect, fill);
            break;
        case kToolFilledRoundRect:
            working->FillRoundRect(rect, shape.xRadius, shape.yRadius, fill);
            break;
        case kToolFilledEllipse:
            working->FillEllipse(rect, fill);
            break;
        case kToolFilledArc:
            working->FillArc(rect, shape.startAngle, shape.arcAngle, fill);
            break;
        case kToolFilledTriangle:
            working->FillTriangle(a, b, c, fill);
            break;
        default:
            break;
    }
    // Stroked after the fill so that the outline lies on top of the pattern's edge.
    if (!command) {
        switch (tool) {
            case kToolFilledRect:
            case kToolRect:
                working->StrokeRect(rect, Y_SOLID_HIGH);
                break;
            case kToolFilledRoundRect:
            case kToolRoundRect:
                working->StrokeRoundRect(rect, shape.xRadius, shape.yRadius, Y_SOLID_HIGH);
                break;
            case kToolFilledEllipse:
            case kToolEllipse:
                working->StrokeEllipse(rect, Y_SOLID_HIGH);
                break;
            case kToolFilledArc:
            case kToolArc:
                working->StrokeArc(rect, shape.startAngle, shape.arcAngle, Y_SOLID_HIGH);
                break;
            case kToolFilledTriangle:
            case kToolTriangle:
                working->StrokeTriangle(a, b, c, Y_SOLID_HIGH);
                break;
            default:
                break;
        }
    }
    working->Sync();
}

void fill_area(YView* working, const uint8* bits, int32 size, int32 x, int32 y, int32 modeCode,
    const PenColors& colors)
{
    if (x < 0 || y < 0 || x >= size || y >= size)
        return;
    working->SetHighColor(icon_color(colors.front));
    working->SetLowColor(icon_color(colors.back));
    working->SetPenSize(1);
    drawing_mode mode;
    if (mode_for_code(modeCode, &mode))
        working->SetDrawingMode(mode);
    // The region is found on the colours before painting, so that a pixel
    // painted in the target colour is never taken for unvisited.
    const uint8 target = bits[y * size + x];
    std::vector<uint8> marked(size_t(size) * size, 0);
    struct Step {
        int16 x, y, direction;   // direction: the last neighbour tried, 1 up ... 4 right
    };
    std::vector<Step> stack;
    // Steps below the top are marked pixels and no pixel is marked twice, so the stack never
    // outgrows this: 1025 steps for a 32-pixel icon.
    stack.reserve(size_t(size) * size + 1);
    std::vector<YPoint> region;
    auto free = [&](int32 px, int32 py) {
        return px >= 0 && py >= 0 && px < size && py < size && !marked[size_t(py) * size + px];
    };
    static constexpr int16 kDx[5] = {0, 0, -1, 0, 1}, kDy[5] = {0, -1, 0, 1, 0};
    stack.push_back({int16(x), int16(y), 0});
    while (!stack.empty()) {
        Step& top = stack.back();
        if (top.direction == 0) {
            // The colour is tested on arrival, as `free` checks just the bounds and the marks. A
            // pixel of another colour is dropped unmarked.
            if (bits[top.y * size + top.x] != target || marked[size_t(top.y) * size + top.x]) {
                stack.pop_back();
                continue;
            }
            marked[size_t(top.y) * size + top.x] = 1;
            region.push_back(YPoint(top.x, top.y));
        }
        int16 next = 0;
        // Goes on after the last direction tried; with none left, the step is popped and the walk
        // returns to the pixel it came from.
        for (int16 d = int16(top.direction + 1); d <= 4 && next == 0; d++)
            if (free(top.x + kDx[d], top.y + kDy[d]))
                next = d;
        if (next == 0) {
            stack.pop_back();
            continue;
        }
        top.direction = next;
        stack.push_back({int16(top.x + kDx[next]), int16(top.y + kDy[next]), 0});
    }
    for (const YPoint& p : region)
        working->StrokeLine(p, p, colors.fill);
    working->Sync();
}
