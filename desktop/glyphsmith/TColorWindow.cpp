/*
 * Shows the screen's 256 colours as a grid of 32 by 8 cells and lets a press choose the front or
 * the back colour from it. A press goes through MouseDown to one of the two setters, which other
 * code calls as well. A setter stores the index, repaints the marks and that colour's numbers if
 * the view is shown, and then has the pattern palette redrawn. Draw rebuilds the whole picture
 * from the same two indexes.
 */
#include "TColorWindow.h"

#include "PaletteGrid.h"
#include "TPatWindow.h"

#include "Font.h"
#include "InterfaceDefs.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <cstdio>

namespace {

constexpr float kWidth = 263, kHeight = 110;
constexpr rgb_color kBlack = {0, 0, 0, 255}, kWhite = {255, 255, 255, 255};

}   // namespace

TColorView::TColorView(YRect frame) : YView(frame, "", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW)
{
    SetFont(yeb_plain_font);
    SetFontSize(9);
}

void TColorView::AttachedToWindow()
{
    // Attaching resets both colours, so a colour set earlier is lost.
    fFrontColor = 0;
    fBackColor = 255;
    SetLowColor(ViewColor());
}

bool TColorView::Shown() const
{
    // While this is false the setters store the index but draw nothing.
    return Window() != nullptr || Parent() != nullptr;
}

YRect TColorView::Mark(int16 index) const
{
    // The mark lies on the grid lines round a swatch, not on the swatch. Index 37 is column 5, row
    // 1, so its mark is (43, 11, 51, 19) round the swatch (44, 12, 50, 18).
    int32 j = index % 32, r = index / 32;
    return YRect(float(8 * j + 3), float(8 * r + 3), float(8 * j + 11), float(8 * r + 11));
}

void TColorView::Draw(YRect updateRect)
{
    // The count has to cover the lines added below: 33 vertical and 9 horizontal.
    BeginLineArray(33 + 9);
    for (int32 i = 0; i < 33; i++)
        AddLine(YPoint(float(3 + 8 * i), 3), YPoint(float(3 + 8 * i), 67), kBlack);
    for (int32 i = 0; i < 9; i++)
        AddLine(YPoint(3, float(3 + 8 * i)), YPoint(259, float(3 + 8 * i)), kBlack);
    EndLineArray();
    const color_map* map = system_colors();
    for (int32 r = 0; r < 8; r++)
        for (int32 j = 0; j < 32; j++) {
            YRect swatch(float(8 * j + 4), float(8 * r + 4), float(8 * j + 10), float(8 * r + 10));
            if (!swatch.Intersects(updateRect))
                continue;
            SetHighColor(map->color_list[32 * r + j]);
            FillRect(swatch);
        }
    SetHighColor(kBlack);
    DrawString("Front:", YPoint(3, 80));
    // "888" stands in for any three-digit index or value, so the columns don't move with the
    // numbers. The strings measured here must agree with those used for DrawValues, or numbers and
    // labels drift apart.
    float x1 = StringWidth("Front: 888  ") + 3;
    DrawString("Red:", YPoint(x1, 80));
    DrawString("Green:", YPoint(x1, 93));
    DrawString("Blue:", YPoint(x1, 106));
    float x2 = StringWidth("Front: 888  Green: 888    ") + 3 + 24;
    DrawString("Back:", YPoint(x2, 80));
    float x3 = x2 + StringWidth("Back: 888  ");
    DrawString("Red:", YPoint(x3, 80));
    DrawString("Green:", YPoint(x3, 93));
    DrawString("Blue:", YPoint(x3, 106));
    StrokeMarks(-1);
    DrawValues(fFrontColor, StringWidth("Front: ") + 3);
    DrawValues(fBackColor, StringWidth("Front: 888  Green: 888    Back: ") + 3 + 24);
}

void TColorView::StrokeMarks(int16 oldIndex)
{
    // Black turns the old mark back into grid lines. This comes first because neighbouring cells
    // share a line, and the new marks must end up on top.
    if (oldIndex >= 0) {
        SetHighColor(kBlack);
        StrokeRect(Mark(oldIndex));
    }
    SetHighColor(kWhite);
    StrokeRect(Mark(fFrontColor));
    SetHighColor(kBlack);
    SetLowColor(kWhite);
    // Black and white mixed, drawn over the front mark, so that both can be seen when the two
    // colours are the same.
    StrokeRect(Mark(fBackColor), Y_MIXED_COLORS);
    SetLowColor(ViewColor());
}

void TColorView::DrawValues(int16 index, float x)
{
    float w = StringWidth("888");
    char text[16];
    SetLowColor(ViewColor());
    // Cleared first, as a shorter number would leave digits of a longer one standing. The box
    // starts at 68, just below the grid's last line at 67.
    FillRect(YRect(x, 68, x + w, 106), Y_SOLID_LOW);
    SetHighColor(kBlack);
    snprintf(text, sizeof text, "%d", int(index));
    DrawString(text, YPoint(x, 80));
    float x2 = x + w + StringWidth("  Green: ");
    FillRect(YRect(x2, 68, x2 + w, 106), Y_SOLID_LOW);
    rgb_color c = system_colors()->color_list[uint8(index)];
    const float rows[3] = {80, 93, 106};
    const uint8 values[3] = {c.red, c.green, c.blue};
    for (int i = 0; i < 3; i++) {
        snprintf(text, sizeof text, "%d", int(values[i]));
        DrawString(text, YPoint(x2, rows[i]));
    }
}

void TColorView::RedrawPatterns()
{
    if (fPatterns == nullptr)
        return;
    // Without a window there is no looper to lock, so the view is drawn directly.
    if (fPatterns->Window() == nullptr) {
        fPatterns->Draw(fPatterns->Bounds());
        return;
    }
    // The pattern view belongs to another window, whose lock is needed to draw in it from this
    // thread.
    if (fPatterns->LockLooper()) {
        fPatterns->Draw(fPatterns->Bounds());
        fPatterns->Flush();
        fPatterns->UnlockLooper();
    }
}

void TColorView::SetFrontColor(int16 index)
{
    int16 old = fFrontColor;
    fFrontColor = index;
    if (Shown()) {
        StrokeMarks(old);
        DrawValues(fFrontColor, StringWidth("Front: ") + 3);
        Flush();
    }
    RedrawPatterns();
}

void TColorView::SetBackColor(int16 index)
{
    int16 old = fBackColor;
    fBackColor = index;
    if (Shown()) {
        StrokeMarks(old);
        DrawValues(fBackColor, StringWidth("Front: 888  Green: 888    Back: ") + 3 + 24);
        Flush();
    }
    RedrawPatterns();
}

void TColorView::MouseDown(YPoint where)
{
    int32 buttons = 0, mods = 0;
    if (Window() != nullptr && Window()->CurrentMessage() != nullptr) {
        Window()->CurrentMessage()->FindInt32("buttons", &buttons);
        Window()->CurrentMessage()->FindInt32("modifiers", &mods);
    }
    bool back = (buttons & (Y_SECONDARY_MOUSE_BUTTON | Y_TERTIARY_MOUSE_BUTTON)) != 0 || (mods & Y_COMMAND_KEY) != 0;
    // Dragging off the grid brings back the colour held at the press.
    const int16 atPress = back ? fBackColor : fFrontColor;
    int16 last = atPress;
    YPoint point = where;
    // Starts as pressed so that a click already released still selects its cell once.
    uint32 down = 1;
    while (down != 0) {
        int32 cell = palette_cell(point, 8, 32, 8);
        int16 index = cell >= 0 ? int16(cell) : atPress;
        if (index != last) {
            back ? SetBackColor(index) : SetFrontColor(index);
            last = index;
        }
        snooze(50000);
        GetMouse(&point, &down, true);
    }
}

TColorWindow::TColorWindow(YPoint leftTop)
    : YWindow(YRect(leftTop.x, leftTop.y, leftTop.x + kWidth, leftTop.y + kHeight), "Colors",
          Y_FLOATING_WINDOW_LOOK, Y_FLOATING_APP_WINDOW_FEEL,
          kPaletteFlags)
{
    fView = new TColorView(Bounds());
    AddChild(fView);
}
