/*
 * Shows 24 fill patterns in two rows of twelve and lets the mouse choose one. The chosen index is
 * the state the rest hangs on: Draw frames that cell, and MouseDown moves the frame on the screen
 * while the button is held and stores the index at release. The colours come from the colour view
 * at each drawing, if one has been set.
 */
#include "TPatWindow.h"

#include "PaletteGrid.h"
#include "TColorWindow.h"

#include <ground/Kernel.h>

namespace {

constexpr float kWidth = 247, kHeight = 47;
constexpr rgb_color kBlack = {0, 0, 0, 255}, kWhite = {255, 255, 255, 255};

// The position in this table is the pattern's index, counted row by row: 0 to 11 on top, 12 to 23
// below.
const pattern kPatterns[24] = {
    {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}}, {{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}},
    {{0xdd, 0x77, 0xdd, 0x77, 0xdd, 0x77, 0xdd, 0x77}}, {{0xff, 0xdd, 0xff, 0x77, 0xff, 0xdd, 0xff, 0x77}},
    {{0xff, 0xdf, 0xff, 0xff, 0xff, 0xfd, 0xff, 0xff}}, {{0xff, 0xdf, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
    {{0xff, 0xaa, 0xff, 0xaa, 0xff, 0xaa, 0xff, 0xaa}}, {{0x7f, 0xef, 0xfd, 0xdf, 0xfe, 0xf7, 0xbf, 0xfb}},
    {{0xee, 0xdd, 0xbb, 0x77, 0xee, 0xdd, 0xbb, 0x77}}, {{0xff, 0x22, 0xff, 0x88, 0xff, 0x22, 0xff, 0x88}},
    {{0x7f, 0xbf, 0xdf, 0xff, 0xfd, 0xfb, 0xf7, 0xff}}, {{0x77, 0xbb, 0xdd, 0xff, 0x77, 0xee, 0xdd, 0xff}},
    {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}, {{0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa}},
    {{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}}, {{0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00, 0x88}},
    {{0x00, 0x20, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}}, {{0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {{0x00, 0x55, 0x00, 0x55, 0x00, 0x55, 0x00, 0x55}}, {{0x80, 0x10, 0x02, 0x20, 0x01, 0x08, 0x40, 0x04}},
    {{0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88}}, {{0x00, 0xdd, 0x00, 0x77, 0x00, 0xbd, 0x00, 0xed}},
    {{0x80, 0x40, 0x20, 0x00, 0x02, 0x04, 0x08, 0x00}}, {{0x88, 0x44, 0x22, 0x00, 0x88, 0x11, 0x22, 0x00}},
};

}   // namespace

TPatView::TPatView(YRect frame) : YView(frame, "", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW) {}

// Attaching the view puts the selection back to the first pattern.
void TPatView::AttachedToWindow()
{
    fPatternIndex = 0;
}

// An index outside 0 to 23 gives pattern 0, so the reference is valid for any argument.
const pattern& TPatView::PatternAt(int16 index)
{
    return kPatterns[index >= 0 && index < 24 ? index : 0];
}

// Index 13 is column 1, row 1 and gives (24, 24)-(42, 42), just inside the grid lines at 23 and
// 43.
YRect TPatView::Frame(int16 index) const
{
    int32 j = index % 12, r = index / 12;
    return YRect(float(20 * j + 4), float(20 * r + 4), float(20 * j + 22), float(20 * r + 22));
}

void TPatView::Draw(YRect updateRect)
{
    BeginLineArray(13 + 3);
    for (int32 i = 0; i < 13; i++)
        AddLine(YPoint(float(3 + 20 * i), 3), YPoint(float(3 + 20 * i), 43), kBlack);
    for (int32 i = 0; i < 3; i++)
        AddLine(YPoint(3, float(3 + 20 * i)), YPoint(243, float(3 + 20 * i)), kBlack);
    EndLineArray();
    const color_map* map = system_colors();
    // Without a colour view the patterns use colour indices 0 and 255.
    SetHighColor(map->color_list[fColors != nullptr ? uint8(fColors->FrontColor()) : 0]);
    SetLowColor(map->color_list[fColors != nullptr ? uint8(fColors->BackColor()) : 255]);
    for (int16 i = 0; i < 24; i++) {
        int32 j = i % 12, r = i / 12;
        YRect box(float(20 * j + 6), float(20 * r + 6), float(20 * j + 20), float(20 * r + 20));
        if (box.Intersects(updateRect))
            FillRect(box, kPatterns[i]);
    }
    // The pattern colours are still set here; the selection frame needs plain black.
    SetHighColor(kBlack);
    SetLowColor(kWhite);
    StrokeRect(Frame(fPatternIndex));
    Sync();
}

// Stores the index without drawing; MouseDown has already moved the frame by then.
void TPatView::SetPattern(int16 index)
{
    fPatternIndex = index;
}

void TPatView::MouseDown(YPoint where)
{
    const int16 atPress = fPatternIndex;
    int16 last = atPress;
    YPoint point = where;
    // Starting at 1 runs the body at least once, so a very short click still counts.
    uint32 down = 1;
    while (down != 0) {
        int32 cell = palette_cell(point, 20, 12, 2);
        // Off the cells the choice falls back to the one held at the press, so releasing there
        // changes nothing.
        int16 index = cell >= 0 ? int16(cell) : atPress;
        if (index != last) {
            // The frame runs between the grid line and the pattern box, so painting it white
            // erases it without touching either.
            SetHighColor(kWhite);
            StrokeRect(Frame(last));
            SetHighColor(kBlack);
            StrokeRect(Frame(index));
            Flush();
            last = index;
        }
        snooze(50000);
        GetMouse(&point, &down, true);
    }
    SetPattern(last);
}

TPatWindow::TPatWindow(YPoint leftTop)
    : YWindow(YRect(leftTop.x, leftTop.y, leftTop.x + kWidth, leftTop.y + kHeight), "Patterns",
          Y_FLOATING_WINDOW_LOOK, Y_FLOATING_APP_WINDOW_FEEL,
          kPaletteFlags)
{
    fView = new TPatView(Bounds());
    AddChild(fView);
}
