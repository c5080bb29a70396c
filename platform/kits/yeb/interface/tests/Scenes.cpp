/*
 * Paints fixed test pictures through whatever drawing context the caller passes. Each function
 * sets the colours it relies on, except that some two-colour patterns use the low colour already
 * in the context. Pen size and drawing mode are put back to 1 and copy where a scene changes them,
 * but colours and fonts stay changed. The last two functions work as a pair: the background goes
 * first, then the foreground in a drawing mode the caller has chosen.
 */
#include "Scenes.h"

#include <Bitmap.h>
#include <Polygon.h>
#include <Region.h>

void DrawLinesScene(YDrawingContext& c)
{
    c.SetHighColor(0, 0, 0);
    // Horizontal, vertical, shallow, steep, and both directions.
    c.StrokeLine(YPoint(2, 2), YPoint(20, 2));
    c.StrokeLine(YPoint(2, 4), YPoint(2, 20));
    c.StrokeLine(YPoint(5, 5), YPoint(25, 12));
    c.StrokeLine(YPoint(25, 14), YPoint(5, 30));
    c.StrokeLine(YPoint(30, 30), YPoint(30, 30));   // one pixel
    c.SetHighColor(200, 0, 0);
    c.MovePenTo(YPoint(34, 2));
    // Starts at the pen and leaves it at (60, 2), so the next call draws from there down to (60,
    // 20).
    c.StrokeLine(YPoint(60, 2), Y_MIXED_COLORS);
    c.StrokeLine(YPoint(60, 20));
    // Pen sizes.
    for (int i = 0; i < 4; i++) {
        // Pens of 2 to 5 pixels; the rows and columns lie 8 apart, so even the widest strokes stay
        // separate.
        c.SetPenSize(float(i + 2));
        c.SetHighColor(0, 0, 180);
        c.StrokeLine(YPoint(36, 24 + i * 8), YPoint(56, 24 + i * 8));
        c.StrokeLine(YPoint(62 + i * 8, 24), YPoint(62 + i * 8, 50));
        c.SetHighColor(0, 140, 0);
        c.StrokeLine(YPoint(4 + i * 6, 36), YPoint(14 + i * 6, 60));
    }
    // The line array is drawn with the current pen size, so it has to be 1 again first.
    c.SetPenSize(1);
    // A line array in several colours.
    c.BeginLineArray(4);
    c.AddLine(YPoint(40, 56), YPoint(90, 56), make_color(255, 0, 0));
    c.AddLine(YPoint(40, 58), YPoint(90, 62), make_color(0, 160, 0));
    c.AddLine(YPoint(90, 4), YPoint(90, 50), make_color(0, 0, 255));
    c.AddLine(YPoint(93, 4), YPoint(93, 4), make_color(255, 0, 255));
    c.EndLineArray();
}

void DrawShapesScene(YDrawingContext& c)
{
    c.SetHighColor(0, 0, 0);
    c.StrokeRect(YRect(2, 2, 21, 11));
    c.SetHighColor(30, 90, 200);
    c.FillRect(YRect(2, 14, 21, 23));
    c.SetHighColor(200, 40, 40);
    c.SetLowColor(255, 230, 120);
    c.FillRect(YRect(24, 2, 45, 23), Y_MIXED_COLORS);
    c.SetHighColor(0, 0, 0);
    c.SetPenSize(3);
    c.StrokeRect(YRect(50, 4, 70, 20));
    c.SetPenSize(1);
    c.StrokeRoundRect(YRect(2, 28, 31, 47), 6, 4);
    c.SetHighColor(0, 150, 80);
    c.FillRoundRect(YRect(34, 28, 63, 47), 8, 8);
    c.SetHighColor(120, 0, 120);
    c.SetPenSize(2);
    c.StrokeRoundRect(YRect(66, 26, 93, 47), 5, 5);
    c.SetPenSize(1);
    c.SetHighColor(0, 0, 0);
    c.StrokeRect(YRect(74, 2, 74, 2));   // a one-pixel rectangle
    c.FillRect(YRect(77, 2, 80, 2));
    // Inverts what is already there, so it must follow the shapes it crosses.
    c.InvertRect(YRect(10, 8, 40, 18));
    YRegion region;
    region.Set(YRect(2, 52, 30, 62));
    region.Exclude(YRect(8, 55, 14, 59));
    // This overlaps the first rectangle but not the hole, which stays open: 319 - 35 + 75 - 15 =
    // 344 pixels.
    region.Include(YRect(26, 50, 40, 54));
    c.SetHighColor(240, 120, 0);
    c.FillRegion(&region);
}

void DrawCurvesScene(YDrawingContext& c)
{
    c.SetHighColor(0, 0, 0);
    c.StrokeEllipse(YRect(2, 2, 31, 21));
    c.SetHighColor(0, 100, 220);
    c.FillEllipse(YRect(34, 2, 53, 21));
    c.SetHighColor(0, 0, 0);
    c.StrokeEllipse(YPoint(70, 12), 10, 10);
    c.SetPenSize(3);
    c.SetHighColor(180, 0, 0);
    c.StrokeEllipse(YRect(2, 26, 41, 49));
    c.SetPenSize(1);
    c.SetHighColor(0, 120, 0);
    // Angles are a start and a span in degrees, counterclockwise from three o'clock: here the
    // upper right quarter.
    c.StrokeArc(YRect(46, 26, 75, 55), 0, 90);
    c.StrokeArc(YRect(46, 26, 75, 55), 180, 45);
    c.SetHighColor(200, 120, 0);
    c.FillArc(YRect(78, 26, 107, 55), 45, 270);
    c.SetHighColor(0, 0, 160);
    // A negative span runs clockwise, from 90 down to 0.
    c.FillArc(YPoint(95, 12), 10, 8, 90, -90);
    c.FillEllipse(YRect(2, 54, 4, 56));   // tiny
    c.StrokeEllipse(YRect(8, 54, 8, 56));
}

void DrawPolygonsScene(YDrawingContext& c)
{
    c.SetHighColor(0, 0, 0);
    c.StrokeTriangle(YPoint(4, 30), YPoint(20, 2), YPoint(36, 30));
    c.SetHighColor(220, 60, 60);
    c.FillTriangle(YPoint(40, 30), YPoint(56, 2), YPoint(72, 30));
    c.SetHighColor(0, 0, 0);
    c.StrokeTriangle(YPoint(40, 30), YPoint(56, 2), YPoint(72, 30));
    YPoint star[] = {YPoint(20, 34), YPoint(26, 60), YPoint(4, 44), YPoint(36, 44), YPoint(14, 60)};
    c.SetHighColor(30, 30, 200);
    // The edges cross each other, so the fill rule decides whether the middle is painted.
    c.FillPolygon(star, 5);
    YPolygon open(star, 5);
    // Both rectangles are the same size, so this only shifts the star 40 to the right.
    open.MapTo(YRect(4, 34, 36, 60), YRect(44, 34, 76, 60));
    c.SetHighColor(0, 120, 0);
    // Left open: no edge from the last point (54, 60) back to the first (60, 34).
    c.StrokePolygon(&open, false);
    YPoint box[] = {YPoint(80, 4), YPoint(100, 4), YPoint(100, 24), YPoint(80, 24)};
    c.SetHighColor(100, 100, 100);
    c.FillPolygon(box, 4, Y_MIXED_COLORS);
    c.SetHighColor(0, 0, 0);
    c.SetPenSize(2);
    YPoint zig[] = {YPoint(80, 30), YPoint(90, 50), YPoint(100, 30), YPoint(106, 58)};
    c.StrokePolygon(zig, 4, false);
    c.SetPenSize(1);
}

void DrawTextScene(YDrawingContext& c)
{
    c.SetHighColor(0, 0, 0);
    c.SetLowColor(255, 255, 255);
    c.SetFont(yeb_plain_font);
    c.DrawString("Plain: The quick brown fox", YPoint(4, 14));
    c.SetFont(yeb_bold_font);
    c.DrawString("Bold: jumps over", YPoint(4, 30));
    c.SetFont(yeb_fixed_font);
    c.SetHighColor(0, 0, 160);
    c.DrawString("Fixed: 0123456789", YPoint(4, 46));
    c.SetHighColor(160, 0, 0);
    c.SetDrawingMode(Y_OP_OVER);
    YFont font(yeb_plain_font);
    font.SetSize(14);
    font.SetShear(70);
    c.SetFont(&font);
    c.DrawString("Sheared ", YPoint(4, 64));
    c.DrawString("and on");   // continues at the pen
    // The same font object is used again, so the slant must be undone; 90 is upright.
    font.SetShear(90);
    font.SetRotation(30);
    font.SetSize(12);
    c.SetFont(&font);
    c.SetHighColor(0, 110, 0);
    c.DrawString("Rotated", YPoint(150, 60));
    c.SetDrawingMode(Y_OP_COPY);
}

void DrawClippedScene(YDrawingContext& c)
{
    YRegion clip;
    clip.Set(YRect(10, 10, 69, 49));
    clip.Exclude(YRect(25, 20, 54, 39));
    clip.Include(YRect(75, 5, 90, 60));
    // Set outside any pushed state, so this clipping is still in force when the function returns.
    c.ConstrainClippingRegion(&clip);
    c.SetHighColor(40, 80, 200);
    c.FillRect(YRect(0, 0, 99, 64));
    c.SetHighColor(255, 255, 0);
    c.SetPenSize(3);
    c.StrokeLine(YPoint(0, 0), YPoint(99, 64));
    c.SetPenSize(1);
    c.SetHighColor(255, 255, 255);
    c.SetFont(yeb_bold_font);
    c.SetDrawingMode(Y_OP_OVER);
    // The text runs across the hole at x 25 to 54 and is cut there.
    c.DrawString("Clipped text", YPoint(14, 34));
    c.SetDrawingMode(Y_OP_COPY);
    // A pushed state narrows the clipping further and pops back.
    c.PushState();
    YRegion inner(YRect(0, 0, 82, 64));
    c.ConstrainClippingRegion(&inner);
    c.SetHighColor(255, 0, 0);
    // Only x 75 to 82 shows: the outer clipping starts its strip at 75 and the inner one ends at
    // 82.
    c.FillEllipse(YRect(70, 20, 95, 45));
    c.PopState();
    c.SetHighColor(0, 0, 0);
    // Lies in the strip but beyond the inner limit of 82, so it shows only if the pop restored the
    // outer clipping.
    c.StrokeLine(YPoint(84, 0), YPoint(84, 64));
}

void DrawModeBackground(YDrawingContext& c)
{
    // The sixth and eighth bands equal the high and low colours of DrawModeForeground, giving
    // modes that compare colours something to match; change them together.
    const rgb_color bands[] = {make_color(255, 255, 255), make_color(0, 0, 0),
        make_color(255, 0, 0), make_color(0, 153, 153), make_color(102, 153, 255),
        make_color(200, 40, 40), make_color(255, 255, 0), make_color(40, 40, 200)};
    for (int i = 0; i < 8; i++) {
        c.SetHighColor(bands[i]);
        c.FillRect(YRect(i * 8, 0, i * 8 + 7, 47));
    }
}

void DrawModeForeground(YDrawingContext& c)
{
    // No drawing mode is set here. The alpha of 128 matters only in a mode that uses alpha.
    c.SetHighColor(200, 40, 40, 128);
    c.SetLowColor(40, 40, 200, 255);
    c.FillRect(YRect(2, 2, 61, 13));
    c.FillRect(YRect(2, 16, 61, 27), Y_MIXED_COLORS);
    c.StrokeLine(YPoint(2, 30), YPoint(61, 36));
    c.FillEllipse(YRect(20, 32, 44, 46));
    c.SetFont(yeb_bold_font);
    c.DrawString("Ag", YPoint(46, 46));
    // An 8-bit picture with a transparent middle, in the same mode.
    static YBitmap* sprite = [] {
        // Built on the first call and shared by later ones, so it must not be changed or deleted.
        YBitmap* b = new YBitmap(YRect(0, 0, 11, 7), Y_CMAP8);
        for (int y = 0; y < 8; y++) {
            for (int x = 0; x < 12; x++) {
                bool hole = x >= 4 && x <= 7 && y >= 2 && y <= 5;
                b->RowAt(y)[x] = hole ? Y_TRANSPARENT_8_BIT : uint8(x < 6 ? 0x2a : 0x20);
            }
        }
        return b;
    }();
    // Covers x 4 to 15, so its hole falls at x 8 to 11, on the black band.
    c.DrawBitmap(sprite, YPoint(4, 38));
}
