/*
 * Gives each drawing slot a default: setters record what they need, measuring slots return stored
 * or fixed numbers, and the painting primitives do nothing. The composite shapes do real work,
 * reducing bevels, rings and triangles to grey levels plus MoveTo, LineTo and FrameOval, so a port
 * that overrides those primitives gets the shapes with them. These shapes and EraseBackground
 * leave the foreground black, so a caller must set its own colour again afterwards.
 */
#include "draw/DrawPort.h"

#include "draw/Region.h"
#include "image/Pixels.h"

DrawPort::~DrawPort() = default;

void DrawPort::SetColors(uint32_t text, uint32_t background, uint32_t link, uint32_t visited, uint32_t active)
{
    fTextColor = text;
    fDefaultTextColor = text;
    fBackgroundColor = background;
    fLinkColor = link;
    fVisitedColor = visited;
    fActiveColor = active;
}

void DrawPort::EraseBackground(const OrdRect& rect)
{
    SetForeRGB(fBackgroundColor);
    PaintRect(rect);
    SetForeGray(0);
}

void DrawPort::DrawRule(const OrdRect& rect, bool noShade)
{
    // The solid form paints in whatever foreground is current, while the bevel picks its own
    // greys.
    if (noShade)
        PaintRect(rect);
    else
        DrawBevel(rect);
}

void DrawPort::BeginDrawing(const OrdRect* update)
{
    // With null, the rectangle of the previous pass stays in place and GetUpdateRect goes on
    // returning it.
    if (update)
        fUpdate = *update;
}

void DrawPort::EndDrawing() {}
void DrawPort::SetForeColor(uint8_t, uint8_t, uint8_t) {}
void DrawPort::SetBackColor(uint8_t, uint8_t, uint8_t) {}

uint32_t DrawPort::GetBackColor()
{
    // This is the page background from SetColors; SetBackColor does not affect it in this class.
    return fBackgroundColor;
}

void DrawPort::SetStyle(const Style&) {}

int32_t DrawPort::TextWidth(const char*, int32_t)
{
    return 0;
}

void DrawPort::DrawText(int32_t, int32_t, const char*, int32_t, bool) {}
void DrawPort::Reserved1() {}
void DrawPort::Reserved2() {}

int32_t DrawPort::GetFontAscent()
{
    return fFontAscent;
}

int32_t DrawPort::GetFontDescent()
{
    return fFontDescent;
}

int32_t DrawPort::GetLineHeight()
{
    return 14;
}

void DrawPort::MoveTo(int32_t, int32_t) {}
void DrawPort::LineTo(int32_t, int32_t) {}

void DrawPort::SetPenSize(int32_t width, int32_t)
{
    fPenSize = width;
}

void DrawPort::DrawPixels(Pixels*, const OrdRect&, const OrdRect&) {}
void DrawPort::InvertRgn(Region*) {}
void DrawPort::EraseRect(const OrdRect&) {}
void DrawPort::FrameRect(const OrdRect&) {}
void DrawPort::PaintRect(const OrdRect&) {}
void DrawPort::InvertRect(const OrdRect&) {}
void DrawPort::EraseOval(const OrdRect&) {}
void DrawPort::FrameOval(const OrdRect&) {}
void DrawPort::PaintOval(const OrdRect&) {}
void DrawPort::InvertOval(const OrdRect&) {}
void DrawPort::EraseRoundRect(const OrdRect&, int32_t, int32_t) {}
void DrawPort::FrameRoundRect(const OrdRect&, int32_t, int32_t) {}
void DrawPort::PaintRoundRect(const OrdRect&, int32_t, int32_t) {}
void DrawPort::InvertRoundRect(const OrdRect&, int32_t, int32_t) {}
void DrawPort::SetTransparent() {}

Pixels* DrawPort::ConvertPixels(Pixels* pixels)
{
    return pixels;
}

void DrawPort::SetDrawRect(const OrdRect&) {}

void DrawPort::SetForeRGB(uint32_t rgb)
{
    // Each cast keeps the low byte: 0xFF8000 shifted by 8 is 0xFF80, which leaves 0x80, so the
    // call gets 255, 128, 0.
    SetForeColor(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
}

void DrawPort::SetBackRGB(uint32_t rgb)
{
    SetBackColor(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
}

void DrawPort::SetLinkColor(bool active)
{
    SetForeRGB(active ? fActiveColor : fLinkColor);
}

void DrawPort::DrawFrameLines(const OrdRect& rect, uint8_t first, uint8_t second)
{
    // One pen path goes round the frame from the bottom left, and the second shade carries on from
    // the top right, so changing the colour must not move the pen. Right and bottom lie just
    // outside the rectangle: a box from 0 to 10 is drawn between 0 and 9.
    SetForeGray(first);
    MoveTo(rect.left, rect.bottom - 1);
    LineTo(rect.left, rect.top);
    LineTo(rect.right - 1, rect.top);
    SetForeGray(second);
    LineTo(rect.right - 1, rect.bottom - 1);
    LineTo(rect.left, rect.bottom - 1);
    SetForeGray(0);
}

void DrawPort::DrawBevel(const OrdRect& rect)
{
    // On pure white a level of 240 would hardly show against 255, so a closer pair with a darker
    // light shade is used. Dark on the top and left makes the box look sunken; DrawRaisedBevel
    // swaps the two.
    if (fBackgroundColor == 0xFFFFFF)
        DrawFrameLines(rect, 176, 232);
    else
        DrawFrameLines(rect, 128, 240);
}

void DrawPort::DrawRaisedBevel(const OrdRect& rect)
{
    if (fBackgroundColor == 0xFFFFFF)
        DrawFrameLines(rect, 232, 176);
    else
        DrawFrameLines(rect, 240, 128);
}

void DrawPort::DrawRing(const OrdRect& rect)
{
    // Two ovals one pixel apart give the engraved look, and the dark one goes last so that it wins
    // where they cross. For a rectangle from 10 to 20, the light oval spans 9 to 20 and the dark
    // one 10 to 21.
    OrdRect r = rect;
    r.right++;
    r.bottom++;
    r.Offset(-1, -1);
    SetForeGray(240);
    FrameOval(r);
    r.Offset(1, 1);
    SetForeGray(128);
    FrameOval(r);
    SetForeGray(0);
}

void DrawPort::DrawTriangle(const OrdRect& rect)
{
    // Traces a closed outline with its flat side on top and its tip at the bottom. The middle is
    // cut to a whole number, so edges 10 and 21 put the tip at 15.
    auto triangle = [this](const OrdRect& r) {
        int32_t middle = (r.left + r.right) / 2;
        MoveTo(r.left, r.top);
        LineTo(r.right, r.top);
        LineTo(middle, r.bottom);
        LineTo(r.left, r.top);
    };
    OrdRect r = rect;
    r.Offset(-1, -1);
    SetForeGray(240);
    triangle(r);
    r.Offset(1, 1);
    SetForeGray(128);
    triangle(r);
    SetForeGray(0);
}
