/*
 * Separates virtual slots, which a concrete surface overrides, from non-virtual helpers that end
 * in those slots, so overriding a slot also changes the helpers built on it. Page colours travel
 * as packed 0xRRGGBB values and are split into bytes just before they reach SetForeColor or
 * SetBackColor. A pass runs from BeginDrawing, which stores the update rectangle, to EndDrawing.
 * SetColors has to come before any painting that depends on the page background, such as
 * EraseBackground and the bevels.
 */
#pragma once
// The engine's drawing surface. Glyphs draw and measure only through this
// class; the platform draws on a view, the text export into a grid of
// characters, tests into a record of calls. The base keeps the page colours,
// the font's ascent and descent and the update rectangle, and implements the
// framed shapes (bevels, rings, triangles) on the primitive slots.

#include <cstdint>

#include "base/LBObject.h"
#include "base/OrdRect.h"
#include "glyph/Style.h"

class Pixels;
class Region;

class DrawPort : public LBObject {
public:
    DrawPort() = default;
    // Copying a port through its base would also slice off the derived surface, so ports are
    // passed by pointer or reference.
    DrawPort(const DrawPort&) = delete;
    DrawPort& operator=(const DrawPort&) = delete;
    virtual ~DrawPort();

    virtual void SetColors(uint32_t text, uint32_t background, uint32_t link, uint32_t visited, uint32_t active);
    virtual void EraseBackground(const OrdRect& rect);
    virtual void DrawRule(const OrdRect& rect, bool noShade);
    // An override must accept null: DocumentGlyph::Layout passes it for a pass that only measures.
    virtual void BeginDrawing(const OrdRect* update);
    virtual void EndDrawing();
    virtual void SetForeColor(uint8_t red, uint8_t green, uint8_t blue);
    virtual void SetBackColor(uint8_t red, uint8_t green, uint8_t blue);
    virtual uint32_t GetBackColor();
    virtual void SetStyle(const Style& style);
    // The base answers 0, so layout needs an override to get real widths.
    virtual int32_t TextWidth(const char* text, int32_t count);
    virtual void DrawText(int32_t x, int32_t y, const char* text, int32_t count, bool overBackgroundImage);
    // Reserved1 and Reserved2 hold two places in the virtual table; removing them would shift the
    // slots declared after them.
    virtual void Reserved1();
    virtual void Reserved2();
    virtual int32_t GetFontAscent();
    virtual int32_t GetFontDescent();
    // The base answers 14 whatever ascent and descent are stored, so changing those alone does not
    // alter it.
    virtual int32_t GetLineHeight();
    virtual void MoveTo(int32_t x, int32_t y);
    virtual void LineTo(int32_t x, int32_t y);
    virtual void SetPenSize(int32_t width, int32_t height);
    virtual void DrawPixels(Pixels* pixels, const OrdRect& source, const OrdRect& destination);
    // Region::SetHilite uses this both to show and to remove a highlight, so inverting twice has
    // to restore the pixels.
    virtual void InvertRgn(Region* region);
    virtual void EraseRect(const OrdRect& rect);
    virtual void FrameRect(const OrdRect& rect);
    virtual void PaintRect(const OrdRect& rect);
    virtual void InvertRect(const OrdRect& rect);
    virtual void EraseOval(const OrdRect& rect);
    virtual void FrameOval(const OrdRect& rect);
    virtual void PaintOval(const OrdRect& rect);
    virtual void InvertOval(const OrdRect& rect);
    virtual void EraseRoundRect(const OrdRect& rect, int32_t xRadius, int32_t yRadius);
    virtual void FrameRoundRect(const OrdRect& rect, int32_t xRadius, int32_t yRadius);
    virtual void PaintRoundRect(const OrdRect& rect, int32_t xRadius, int32_t yRadius);
    virtual void InvertRoundRect(const OrdRect& rect, int32_t xRadius, int32_t yRadius);
    virtual void SetTransparent();
    // May return its own argument, as the base does, so a caller must compare the pointers before
    // treating the result as a second object.
    virtual Pixels* ConvertPixels(Pixels* pixels);
    virtual void SetDrawRect(const OrdRect& rect);

    void SetForeGray(uint8_t level) { SetForeColor(level, level, level); }
    void SetForeRGB(uint32_t rgb);
    void SetBackRGB(uint32_t rgb);
    void SetLinkColor(bool active);
    // A reference to the live member, so its contents change with the next BeginDrawing that
    // passes a rectangle.
    const OrdRect& GetUpdateRect() const { return fUpdate; }
    void DrawBevel(const OrdRect& rect);
    void DrawRaisedBevel(const OrdRect& rect);
    void DrawRing(const OrdRect& rect);
    void DrawTriangle(const OrdRect& rect);

    uint32_t TextColor() const { return fTextColor; }
    uint32_t BackgroundColor() const { return fBackgroundColor; }
    uint32_t LinkColor() const { return fLinkColor; }
    uint32_t VisitedColor() const { return fVisitedColor; }
    uint32_t ActiveColor() const { return fActiveColor; }
    uint32_t DefaultTextColor() const { return fDefaultTextColor; }
    uint32_t DefaultBackgroundColor() const { return fDefaultBackgroundColor; }

protected:
    // The first level shades the left and top edges, the second the right and bottom.
    void DrawFrameLines(const OrdRect& rect, uint8_t first, uint8_t second);

    OrdRect fUpdate{0, 0, 0, 0};
    // Nothing in the base writes these two, so a derived port has to store them or override the
    // getters; otherwise both read as 0.
    int32_t fFontAscent = 0;
    int32_t fFontDescent = 0;
    uint32_t fTextColor = 0x000000;
    // DrawBevel and DrawRaisedBevel compare this with white to choose their greys.
    uint32_t fBackgroundColor = 0xC0C0C0;
    uint32_t fLinkColor = 0x0000FF;
    uint32_t fVisitedColor = 0x52188C;
    uint32_t fActiveColor = 0xFF0000;
    uint32_t fDefaultTextColor = 0x000000;
    uint32_t fDefaultBackgroundColor = 0xC0C0C0;
    uint32_t fWhite = 0xFFFFFF;
    int32_t fPenSize = 1;
};
