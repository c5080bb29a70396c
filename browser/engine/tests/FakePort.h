/*
 * Replaces the drawing and platform services under the layout code with ones whose results a test
 * can work out by hand. A FakePlatform installs itself as gPlatform for its lifetime, so regions
 * requested through it are RectRegions, lists of plain rectangles. A FakePort measures text by
 * fixed rules and appends a line to its call list for a drawing call. Tests then compare that
 * list, in order, with the text they expect. Create the platform before the code that asks
 * gPlatform for a region.
 */
#pragma once
// A drawing port of fixed metrics for exact layout tests: every character is
// 6 pixels wide (12 for characters of three or more bytes), ascent 10,
// descent 2, line height 14. It records the drawing calls as text.

#include <cstdint>
#include <string>
#include <vector>

#include "draw/DrawPort.h"
#include "draw/Region.h"
#include "glyph/LineBreak.h"
#include "platform/Platform.h"

namespace enginetest {

class FakePort : public DrawPort {
public:
    FakePort()
    {
        fFontAscent = 10;
        fFontDescent = 2;
    }

    // Counts characters, not bytes, stepping by the length that the lead byte gives. A string of a
    // one-byte, a two-byte and a three-byte character is 6 bytes long and 6 + 6 + 12 = 24 pixels
    // wide.
    int32_t TextWidth(const char* text, int32_t count) override
    {
        int32_t width = 0;
        for (int32_t i = 0; i < count;) {
            int32_t n = UTF8CharLength(uint8_t(text[i]));
            width += n >= 3 ? 12 : 6;
            i += n;
        }
        return width;
    }
    void SetForeColor(uint8_t r, uint8_t g, uint8_t b) override
    {
        // Packed as 0xRRGGBB, so 255, 128, 0 is logged as #FF8000.
        fFore = (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
    }
    void MoveTo(int32_t x, int32_t y) override { Log("move " + Point(x, y)); }
    void LineTo(int32_t x, int32_t y) override { Log("line " + Point(x, y) + Color()); }
    void DrawText(int32_t x, int32_t y, const char* text, int32_t count, bool) override
    {
        // Copies exactly count bytes, so the text needs no terminating null.
        Log("text " + Point(x, y) + " \"" + std::string(text, size_t(count)) + "\"");
    }
    void PaintRect(const OrdRect& r) override { Log("paint " + Rect(r) + Color()); }
    void FrameOval(const OrdRect& r) override { Log("oval " + Rect(r) + Color()); }
    void InvertRect(const OrdRect& r) override { Log("invert " + Rect(r)); }
    void InvertRgn(Region*) override { Log("invert region"); }

    std::vector<std::string> calls;
    uint32_t fFore = 0;

private:
    static std::string Point(int32_t x, int32_t y) { return std::to_string(x) + "," + std::to_string(y); }
    static std::string Rect(const OrdRect& r)
    {
        return Point(r.left, r.top) + "-" + Point(r.right, r.bottom);
    }
    std::string Color() const
    {
        char buffer[16];
        snprintf(buffer, sizeof(buffer), " #%06X", fFore);
        return buffer;
    }
    void Log(const std::string& call) { calls.push_back(call); }
};

// A region made of rectangles, enough for anchors' hit tests.
class RectRegion : public Region {
public:
    // Left and top edges are inside, right and bottom are not: 0,0-10,10 contains 9,9 but not
    // 10,10. Adjoining rectangles therefore never both claim a point.
    bool Contains(int32_t x, int32_t y) override
    {
        for (const OrdRect& r : fRects) {
            if (r.left <= x && x < r.right && r.top <= y && y < r.bottom)
                return true;
        }
        return false;
    }
    void MakeEmpty() override { fRects.clear(); }
    void Include(const OrdRect& r) override { fRects.push_back(r); }
    void OffsetBy(int32_t dx, int32_t dy) override
    {
        for (OrdRect& r : fRects)
            r.Offset(dx, dy);
    }
    void GetBounds(OrdRect* rect) override
    {
        // An empty region reports 0,0-0,0. The first rectangle is copied, not united, so this
        // starting value cannot affect the result.
        rect->Set(0, 0, 0, 0);
        for (size_t i = 0; i < fRects.size(); i++) {
            if (i == 0)
                *rect = fRects[i];
            else
                rect->Union(fRects[i]);
        }
    }

    std::vector<OrdRect> fRects;
};

class FakePlatform : public Platform {
public:
    // Saves the platform it replaces, so nested fakes must be destroyed in reverse order of
    // creation.
    FakePlatform() : fSaved(gPlatform) { gPlatform = this; }
    ~FakePlatform() override { gPlatform = fSaved; }
    Region* NewRegion() override { return new RectRegion; }

private:
    Platform* fSaved;
};

} // namespace enginetest
