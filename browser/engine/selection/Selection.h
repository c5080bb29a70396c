#pragma once
// The highlighted stretch of page text: made by dragging the mouse or by
// find in page, shown as a platform Region of one rectangle per line, and
// turned into offsets in the page text or a copy of the text.

#include <cstdint>

#include "base/CList.h"
#include "base/LBObject.h"
#include "base/OrdRect.h"

class DrawPort;
class Glyph;
class Region;
class TextGlyph;

class Selection : public LBObject {
public:
    Selection() = default;
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    virtual ~Selection();

    bool MouseDown(int32_t x, int32_t y, DrawPort* port, Glyph* page);
    void MouseMoved(int32_t x, int32_t y, DrawPort* port, Glyph* page);
    void MouseUp() { fDragging = false; }
    void SelectRange(int32_t offset, int32_t length, DrawPort* port, Glyph* page);
    void Clear(DrawPort* port);
    void Draw(DrawPort* port);
    bool GetRange(int32_t* start, int32_t* length);
    // A malloc block with the selected bytes (not NUL-terminated), or null.
    char* GetText(int32_t* length, Glyph* page);
    int32_t GetTop();
    Region* GetRegion() const { return fRegion; }

private:
    void BuildGlyphList(Glyph* page);
    void CollectGlyphs(Glyph* glyph);
    Glyph* FindGlyphAt(int32_t x, int32_t y);
    Region* BuildRegion(Glyph* start, Glyph* end, int32_t startX, int32_t endX);
    int32_t OffsetAtPoint(Glyph* glyph, int32_t x, int32_t* offset, DrawPort* port);
    void Update(const OrdRect& rect, DrawPort* port);
    int32_t IndexOf(Glyph* glyph) const;

    Region* fRegion = nullptr;
    TextGlyph* fStartGlyph = nullptr;
    TextGlyph* fEndGlyph = nullptr;
    int32_t fStartOffset = 0;
    int32_t fEndOffset = 0;
    int32_t fAnchorX = -1;
    int32_t fAnchorY = -1;
    bool fDragging = false;
    CList* fGlyphs = nullptr;
};
