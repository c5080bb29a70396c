#pragma once
// Applies colours to spans of target pixels in a drawing mode: the inner
// loops of the renderer, with fast paths for solid fills, copy blits and
// glyph coverage. Internal to the interface kit.

#include "DrawingContext.h"
#include "GraphicsDefs.h"

#include <ground/Types.h>

class YBitmap;

namespace yeb::render {

struct Span {
    int32 y;
    int32 x0;
    int32 x1;   // inclusive
};

struct Mode {
    drawing_mode mode = Y_OP_COPY;
    rgb_color high{0, 0, 0, 255};
    rgb_color low{255, 255, 255, 255};
    source_alpha sourceAlpha = Y_PIXEL_ALPHA;
    alpha_function alphaFunction = Y_ALPHA_OVERLAY;
    // The high and low colours as the target stores them (select mode
    // compares pixels with these); filled in by the painter.
    rgb_color storedHigh{0, 0, 0, 255};
    rgb_color storedLow{255, 255, 255, 255};
};

class Painter {
public:
    Painter(YBitmap* target, const Mode& mode);
    YBitmap* Target() const { return fTarget; }

    // Pattern fill of one span (the pattern aligned to device pixels).
    // SetPattern first, once for all the spans of a shape.
    void SetPattern(const pattern& p);
    void FillSpan(int32 y, int32 x0, int32 x1);
    // The same span on every row from y0 to y1.
    void FillRows(int32 y0, int32 y1, int32 x0, int32 x1);
    // Glyph coverage: `coverage[i]` is for pixel x0 + i.
    void CoverSpan(int32 y, int32 x0, int32 x1, const uint8* coverage);
    // The same for `rows` rows from y down, row r's coverage at
    // coverage + r * stride (a glyph's box within one clipping rectangle).
    void CoverRect(int32 y, int32 x0, int32 x1, int32 rows, const uint8* coverage, int32 stride);
    // Text in copy mode onto 8 bits, 16 pixels a row at once. A glyph up to
    // 16 wide is blended once for the painter's pair of colours
    // (BlendGlyph8: `height` rows of 16 indices then 16 mask bytes, covered
    // pixels 0xff), then drawn a row a step (CoverBlended8: `rows` rows of
    // that, the glyph's left column at x). Blends8 says whether a glyph at
    // x can be drawn so (the mode and space fit, and its 16 bytes stay in
    // the row); BlendKey names the pair a blend is for.
    static constexpr int32 kBlendWidth = 16;
    bool Blends8(int32 x) const;
    uint64 BlendKey() const;
    static uint64 BlendKeyOf(const Mode& mode);
    void BlendGlyph8(const uint8* coverage, int32 width, int32 height, uint8* out);
    void CoverBlended8(int32 y, int32 x, int32 rows, const uint8* blended);
    // A string's glyphs composed the same way, any width: BlendInto8 lays a
    // glyph's covered pixels into rows of `width` indices then `width` mask
    // bytes at `out` (a later glyph over an earlier one, as drawing them in
    // turn would); CoverRun8 draws `rows` such rows with their first pixel
    // at (x, y), `width` a multiple of 16.
    void BlendInto8(const uint8* coverage, int32 glyphWidth, int32 glyphHeight, uint8* out,
        int32 width);
    // (CoverRun8 needs no colours: a target is enough.)
    static void CoverRun8(YBitmap* target, int32 y, int32 x, int32 rows, int32 width,
        const uint8* run);
    // A glyph's blend (BlendGlyph8) laid into such rows at `out`, 16 bytes
    // of each row at once (they must stay in the row).
    static void LayBlended8(const uint8* blended, int32 rows, uint8* out, int32 width);
    // Pixels of a source row: `src` holds pixels in `space`; pixel x0 + i
    // takes source pixel srcX[i] (or srcStart + i when srcX is null).
    void BlitSpan(int32 y, int32 x0, int32 x1, color_space space, const uint8* src,
        const int32* srcX, int32 srcStart);
    // BlitSpan for `rows` rows from y down, source row r at src + r * srcStride.
    void BlitRows(int32 y, int32 rows, int32 x0, int32 x1, color_space space, const uint8* src,
        size_t srcStride, int32 srcStart);

private:
    struct CoverTable;
    CoverTable* CopyCoverTable();

    YBitmap* fTarget;
    color_space fSpace;
    Mode fMode;
    uint32 fHigh32;
    uint32 fLow32;
    uint8 fHigh8;
    uint8 fLow8;
    pattern fPattern;
    enum class Fill { Generic, Solid, Nothing, Invert } fFill = Fill::Generic;
    bool fSolidHigh = true;
    CoverTable* fCoverTable = nullptr;   // text in copy mode, found on first use
};

// Normalises spans (sorted by row, then x; overlapping and touching spans
// joined) so that no pixel is drawn twice.
void Normalize(std::vector<Span>& spans);

}   // namespace yeb::render
