/*
 * Draws horizontal runs of pixels into a bitmap in a given drawing mode: pattern fills, glyphs
 * weighted by coverage, and rows taken from another bitmap. The constructor brings the mode's
 * colours into the target's own form, and SetPattern picks a fill strategy that FillSpan and
 * FillRows then follow. Frequent pairs of mode and colour space have loops of their own; the rest
 * go through templates that reach pixels through an access type. Copy-mode text looks up finished
 * pixels in per-thread tables, which also feed the 8-bit glyph forms that are composed first and
 * laid onto rows later. Spans include both end pixels.
 */
#include "Painter.h"

#include "Bitmap.h"
#include "PixelFormats.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <cstring>
#include <mutex>

namespace yeb::render {

using yeb::pixel::PackBGRA;
using yeb::pixel::UnpackBGRA;

namespace {

// The weights add up to 100 and the sum is left undivided, so white gives 25500. The result serves
// only to compare two colours.
int32 Brightness(rgb_color c)
{
    return c.red * 30 + c.green * 59 + c.blue * 11;
}

// Alpha is kept, so inverting twice gives back the same colour.
rgb_color Invert(rgb_color c)
{
    return rgb_color{uint8(255 - c.red), uint8(255 - c.green), uint8(255 - c.blue), c.alpha};
}

// Adding 127 rounds to nearest where plain division would cut off: from 0 to 10 by 100 is 1127 /
// 255 = 4, not 1000 / 255 = 3. An amount of 0 gives `from` exactly and 255 gives `to`. The amount
// must not pass 255, since 255 - amount is unsigned and would wrap.
uint8 Mix(uint8 from, uint8 to, uint32 amount)
{
    return uint8((from * (255 - amount) + to * amount + 127) / 255);
}

// The result has the alpha of `from`, so callers pass the colour whose alpha is to survive as the
// first argument.
rgb_color MixColor(rgb_color from, rgb_color to, uint32 amount)
{
    return rgb_color{Mix(from.red, to.red, amount), Mix(from.green, to.green, amount),
        Mix(from.blue, to.blue, amount), from.alpha};
}

// Maps a palette index straight to the index of its inverted colour. The table is shared by all
// threads, and call_once makes a second thread wait until it is complete. It is built from the
// palette at first use and not rebuilt afterwards.
const uint8* InvertTable8()
{
    static uint8 table[256];
    static std::once_flag once;
    std::call_once(once, [] {
        const color_map* map = system_colors();
        for (int i = 0; i < 256; i++)
            table[i] = index_for_color(Invert(map->color_list[i]));
    });
    return table;
}

// Pixel access for a colour space; the 32-bit and 8-bit ones are inlined.
struct Access32 {
    static rgb_color Get(const uint8* row, int32 x)
    {
        // Copying through memcpy makes no demand on the alignment of the row.
        uint32 v;
        std::memcpy(&v, row + x * 4, 4);
        return UnpackBGRA(v);
    }
    static void Put(uint8* row, int32 x, rgb_color c)
    {
        uint32 v = PackBGRA(c);
        std::memcpy(row + x * 4, &v, 4);
    }
};

struct Access8 {
    // Reading goes through the palette and writing through a colour look-up, so a pixel that is
    // read and put back need not keep its index if two entries share a colour.
    static rgb_color Get(const uint8* row, int32 x) { return system_colors()->color_list[row[x]]; }
    static void Put(uint8* row, int32 x, rgb_color c) { row[x] = index_for_color(c); }
};

// The space is known only at run time, so these are const members rather than static ones. The
// templates call all three access types in the same way.
struct AccessAny {
    color_space space;
    rgb_color Get(const uint8* row, int32 x) const { return yeb::pixel::Read(space, row, x); }
    void Put(uint8* row, int32 x, rgb_color c) const { yeb::pixel::Write(space, row, x, c); }
};

// The result of drawing colour `s` onto `d` in an arithmetic or alpha mode.
rgb_color Combine(const Mode& m, rgb_color s, rgb_color d, uint8 alpha)
{
    // Only the alpha mode uses `alpha`. The arithmetic modes keep the destination's alpha, while a
    // mode without a case gets the source colour whole.
    switch (m.mode) {
    // The operands are promoted to int, so the sum can pass 255 before it is clamped: 200 + 100
    // stores 255 instead of wrapping to 44.
    case Y_OP_ADD:
        return rgb_color{uint8(std::min(255, d.red + s.red)), uint8(std::min(255, d.green + s.green)),
            uint8(std::min(255, d.blue + s.blue)), d.alpha};
    case Y_OP_SUBTRACT:
        return rgb_color{uint8(std::max(0, d.red - s.red)), uint8(std::max(0, d.green - s.green)),
            uint8(std::max(0, d.blue - s.blue)), d.alpha};
    case Y_OP_BLEND:
        return rgb_color{uint8((d.red + s.red) / 2), uint8((d.green + s.green) / 2),
            uint8((d.blue + s.blue) / 2), d.alpha};
    // Whole colours are compared, not single channels. Pure red weighs 7650 and a green of 150
    // weighs 8850, so here the minimum is the red. On a tie the destination stays.
    case Y_OP_MIN:
        return Brightness(s) < Brightness(d) ? rgb_color{s.red, s.green, s.blue, d.alpha} : d;
    case Y_OP_MAX:
        return Brightness(s) > Brightness(d) ? rgb_color{s.red, s.green, s.blue, d.alpha} : d;
    case Y_OP_ALPHA: {
        rgb_color out = MixColor(d, s, alpha);
        // The mix has kept the destination's alpha; compositing replaces it with the combined
        // opacity. For 128 over 128 that is 128 + 128 * 127 / 255 = 191.
        if (m.alphaFunction == Y_ALPHA_COMPOSITE)
            out.alpha = uint8(alpha + d.alpha * (255 - alpha) / 255);
        return out;
    }
    default:
        return s;
    }
}

// Each byte is one pattern row of eight pixels, so 0xff tests for all high and 0 for all low.
bool IsSolid(const pattern& p, uint8 value)
{
    for (uint8 row : p.data) {
        if (row != value)
            return false;
    }
    return true;
}

// One pattern pixel in every mode; returns false when the pixel stays.
template <typename A>
inline bool PatternPixel(const A& access, const Mode& m, uint8* row, int32 x, bool isHigh,
    rgb_color* out)
{
    // When this returns false, `*out` has not been set and the caller must not store it.
    switch (m.mode) {
    case Y_OP_COPY:
        *out = isHigh ? m.high : m.low;
        return true;
    case Y_OP_OVER:
        if (!isHigh)
            return false;
        *out = m.high;
        return true;
    case Y_OP_ERASE:
        if (!isHigh)
            return false;
        *out = m.low;
        return true;
    case Y_OP_INVERT:
        if (!isHigh)
            return false;
        *out = Invert(access.Get(row, x));
        return true;
    // Select swaps the two colours and leaves every other pixel alone. It compares with the stored
    // forms because a pixel read back from the target may have lost precision against the
    // requested colour. Alpha is left out of the comparison, and if both stored forms are equal
    // the low colour is written.
    case Y_OP_SELECT: {
        if (!isHigh)
            return false;
        rgb_color d = access.Get(row, x);
        const rgb_color& h = m.storedHigh;
        const rgb_color& l = m.storedLow;
        if (d.red == h.red && d.green == h.green && d.blue == h.blue)
            *out = m.low;
        else if (d.red == l.red && d.green == l.green && d.blue == l.blue)
            *out = m.high;
        else
            return false;
        return true;
    }
    default: {
        rgb_color s = isHigh ? m.high : m.low;
        // A transparent low colour leaves the pixel as it is, so a pattern can be drawn with its
        // high pixels alone. The high colour is not tested.
        if (!isHigh && yeb::pixel::IsTransparent(s))
            return false;
        *out = Combine(m, s, access.Get(row, x), s.alpha);
        return true;
    }
    }
}

template <typename A>
void FillGeneric(const A& access, const Mode& m, uint8* row, int32 y, int32 x0, int32 x1,
    const pattern& p)
{
    // The pattern is anchored to the bitmap's origin, not to the span, so neighbouring fills with
    // the same pattern join without a seam.
    uint8 bits = p.data[y & 7];
    for (int32 x = x0; x <= x1; x++) {
        // The top bit is the leftmost pixel: x = 10 gives 10 & 7 = 2 and therefore bit 5.
        bool isHigh = (bits >> (7 - (x & 7))) & 1;
        rgb_color c;
        if (PatternPixel(access, m, row, x, isHigh, &c))
            access.Put(row, x, c);
    }
}

template <typename A>
void CoverGeneric(const A& access, const Mode& m, uint8* row, int32 x0, int32 x1,
    const uint8* coverage)
{
    for (int32 x = x0; x <= x1; x++) {
        // coverage[0] belongs to x0. Zero coverage leaves the pixel alone even in copy mode, so
        // the low colour does not fill the glyph's box.
        uint32 a = coverage[x - x0];
        if (a == 0)
            continue;
        switch (m.mode) {
        case Y_OP_COPY:
            // Text in copy mode is smoothed against the low colour.
            access.Put(row, x, a == 255 ? m.high : MixColor(m.low, m.high, a));
            break;
        case Y_OP_OVER:
            access.Put(row, x, a == 255 ? m.high : MixColor(access.Get(row, x), m.high, a));
            break;
        case Y_OP_ERASE:
            access.Put(row, x, a == 255 ? m.low : MixColor(access.Get(row, x), m.low, a));
            break;
        case Y_OP_ALPHA: {
            // Coverage scales the high colour's alpha: half coverage, 128, of an alpha of 128
            // gives 64. The mode's sourceAlpha setting plays no part for glyphs.
            uint32 alpha = a * m.high.alpha / 255;
            access.Put(row, x, Combine(m, m.high, access.Get(row, x), uint8(alpha)));
            break;
        }
        default: {
            // The other modes act on the pixels the glyph mostly covers.
            if (a < 128)
                break;
            rgb_color c;
            // A covered pixel counts as a high pattern pixel, which lets invert, select and the
            // arithmetic modes share their rules with pattern fills.
            if (PatternPixel(access, m, row, x, true, &c))
                access.Put(row, x, c);
            break;
        }
        }
    }
}

template <typename A>
void BlitGeneric(const A& access, const Mode& m, uint8* row, int32 x0, int32 x1,
    color_space space, const uint8* src, const int32* srcX, int32 srcStart)
{
    for (int32 x = x0; x <= x1; x++) {
        // With a column table, entry 0 belongs to x0 and srcStart is ignored. Without one the
        // source advances one pixel for each target pixel.
        int32 sx = srcX != nullptr ? srcX[x - x0] : srcStart + (x - x0);
        rgb_color s = yeb::pixel::Read(space, src, sx);
        // Copy stores a transparent source pixel like any other; in the other modes it leaves the
        // target as it is.
        bool transparent = yeb::pixel::IsTransparent(s);
        switch (m.mode) {
        case Y_OP_COPY:
            access.Put(row, x, s);
            break;
        case Y_OP_OVER:
            if (!transparent)
                access.Put(row, x, s);
            break;
        // Erase uses the source only as a shape: its opaque pixels become the low colour.
        case Y_OP_ERASE:
            if (!transparent)
                access.Put(row, x, m.low);
            break;
        case Y_OP_INVERT:
            if (!transparent)
                access.Put(row, x, Invert(access.Get(row, x)));
            break;
        case Y_OP_SELECT: {
            if (transparent)
                break;
            rgb_color c;
            // The source colour has no effect here. It only decides where the high and low colours
            // are swapped.
            if (PatternPixel(access, m, row, x, true, &c))
                access.Put(row, x, c);
            break;
        }
        case Y_OP_ALPHA: {
            if (transparent)
                break;
            // With constant alpha the high colour's alpha stands in for that of each source pixel.
            uint8 alpha = m.sourceAlpha == Y_CONSTANT_ALPHA ? m.high.alpha : s.alpha;
            access.Put(row, x, Combine(m, s, access.Get(row, x), alpha));
            break;
        }
        default:
            if (!transparent)
                access.Put(row, x, Combine(m, s, access.Get(row, x), s.alpha));
            break;
        }
    }
}

// The two spaces share every 32-bit path in this code, and words move between them without any
// change to the alpha byte.
bool Is32(color_space space)
{
    return space == Y_RGB32 || space == Y_RGBA32;
}

}   // namespace

// The target is asked for its colour space at once, so it must not be null. The pointer is kept
// for later calls, so the bitmap has to outlive the painter's drawing.
Painter::Painter(YBitmap* target, const Mode& mode)
    : fTarget(target),
      fSpace(target->ColorSpace()),
      fMode(mode),
      fHigh32(PackBGRA(mode.high)),
      fLow32(PackBGRA(mode.low)),
      fHigh8(0),
      fLow8(0)
{
    // The colours as the target keeps them; on 8 bits, their indices'
    // colours (every fill and string makes a painter). The indices are
    // looked up only for 8 bits: the table is large, and its look-up is a
    // good part of a small fill on other spaces.
    if (fSpace == Y_CMAP8) {
        fHigh8 = index_for_color(mode.high);
        fLow8 = index_for_color(mode.low);
        const rgb_color* list = system_colors()->color_list;
        // Select later compares pixels read through this same palette, so the stored colours must
        // be the entries' own colours and not the requested ones.
        fMode.storedHigh = list[fHigh8];
        fMode.storedLow = list[fLow8];
        return;
    }
    // Writing each colour to a scratch pixel and reading it back gives exactly what a drawn pixel
    // of that colour will read as. The buffer has room for one pixel of up to four bytes.
    uint8 pixel[4] = {};
    yeb::pixel::Write(fSpace, pixel, 0, mode.high);
    fMode.storedHigh = yeb::pixel::Read(fSpace, pixel, 0);
    yeb::pixel::Write(fSpace, pixel, 0, mode.low);
    fMode.storedLow = yeb::pixel::Read(fSpace, pixel, 0);
}

void Painter::SetPattern(const pattern& p)
{
    fPattern = p;
    // The choice below depends on both the pattern and the mode, so it is made afresh for each
    // pattern.
    bool allHigh = IsSolid(p, 0xff), allLow = !allHigh && IsSolid(p, 0);
    drawing_mode mode = fMode.mode;
    // Whatever matches none of the cases below, such as a mixed pattern or an arithmetic mode,
    // stays with the pixel loop.
    fFill = Fill::Generic;
    if (mode == Y_OP_COPY && (allHigh || allLow)) {
        fFill = Fill::Solid;
        fSolidHigh = allHigh;
    } else if ((mode == Y_OP_OVER || mode == Y_OP_ERASE) && allHigh) {
        fFill = Fill::Solid;
        // Over paints its high pixels in the high colour, whereas erase paints them in the low
        // one.
        fSolidHigh = mode == Y_OP_OVER;
    } else if ((mode == Y_OP_OVER || mode == Y_OP_ERASE || mode == Y_OP_INVERT
                   || mode == Y_OP_SELECT)
        && allLow) {
        fFill = Fill::Nothing;   // these modes leave low pattern pixels alone
    } else if (mode == Y_OP_INVERT && allHigh && (Is32(fSpace) || fSpace == Y_CMAP8)) {
        fFill = Fill::Invert;
    }
}

namespace {

// A run of one 32-bit value, 16 bytes a store.
void Fill32(uint32* d, int32 n, uint32 value)
{
#if defined(__SSE2__)
    // When all four bytes are equal, as in 0xffffffff, the run is a plain byte fill. The count
    // must not be negative, as it is converted to size_t here.
    if ((value & 0xff) * 0x01010101u == value) {
        std::memset(d, int(value & 0xff), size_t(n) * 4);
        return;
    }
    __m128i v = _mm_set1_epi32(int(value));
    int32 i = 0;
    // A run of 23 pixels takes one step of 16, one of 4 and three single stores. The stores are
    // unaligned because a span may start at any pixel.
    for (; i + 16 <= n; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 8), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 12), v);
    }
    for (; i + 4 <= n; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), v);
    for (; i < n; i++)
        d[i] = value;
#else
    std::fill_n(d, n, value);
#endif
}

}   // namespace

void Painter::FillSpan(int32 y, int32 x0, int32 x1)
{
    uint8* row = fTarget->RowAt(y);
    int32 n = x1 - x0 + 1;
    // For a span with x1 = x0 - 1 the count is 0 and nothing is written.
    switch (fFill) {
    case Fill::Nothing:
        return;
    case Fill::Solid:
        if (Is32(fSpace)) {
            Fill32(reinterpret_cast<uint32*>(row) + x0, n, fSolidHigh ? fHigh32 : fLow32);
        } else if (fSpace == Y_CMAP8) {
            std::memset(row + x0, fSolidHigh ? fHigh8 : fLow8, n);
        } else {
            rgb_color c = fSolidHigh ? fMode.high : fMode.low;
            for (int32 x = x0; x <= x1; x++)
                yeb::pixel::Write(fSpace, row, x, c);
        }
        return;
    case Fill::Invert:
        if (Is32(fSpace)) {
            uint32* d = reinterpret_cast<uint32*>(row) + x0;
            // Flips the three colour bytes and leaves the top byte, which matches what Invert does
            // to a colour.
            for (int32 i = 0; i < n; i++)
                d[i] ^= 0x00ffffff;
        } else {
            // SetPattern picks this strategy only for 32-bit and 8-bit targets, so the pixels here
            // are palette indices.
            const uint8* table = InvertTable8();
            for (int32 x = x0; x <= x1; x++)
                row[x] = table[row[x]];
        }
        return;
    case Fill::Generic:
        break;
    }
    // The space is tested once for the span, which leaves the pixel loop with an access type fixed
    // at compile time.
    if (Is32(fSpace))
        FillGeneric(Access32{}, fMode, row, y, x0, x1, fPattern);
    else if (fSpace == Y_CMAP8)
        FillGeneric(Access8{}, fMode, row, y, x0, x1, fPattern);
    else
        FillGeneric(AccessAny{fSpace}, fMode, row, y, x0, x1, fPattern);
}

void Painter::FillRows(int32 y0, int32 y1, int32 x0, int32 x1)
{
    if (fFill == Fill::Solid && (Is32(fSpace) || fSpace == Y_CMAP8)) {
        // A solid fill's rows without a call each: the common fill of an
        // offscreen bitmap (a list row's background) is a rectangle of it.
        const int32 n = x1 - x0 + 1;
        // Rows are reached by adding the stride to the first one, which must agree with what RowAt
        // would return for each y.
        const size_t stride = size_t(fTarget->BytesPerRow());
        uint8* row = fTarget->RowAt(y0);
        if (fSpace == Y_CMAP8) {
            const uint8 index = fSolidHigh ? fHigh8 : fLow8;
            for (int32 y = y0; y <= y1; y++, row += stride)
                std::memset(row + x0, index, size_t(n));
            return;
        }
        const uint32 word = fSolidHigh ? fHigh32 : fLow32;
        for (int32 y = y0; y <= y1; y++, row += stride)
            Fill32(reinterpret_cast<uint32*>(row) + x0, n, word);
        return;
    }
    // Handles patterns, inversion, empty fills and solid fills on other spaces, each through
    // FillSpan's own choice.
    for (int32 y = y0; y <= y1; y++)
        FillSpan(y, x0, x1);
}

// Text in copy mode is smoothed against the low colour, so a pixel's result
// depends on its coverage alone: the results are kept per pair of colours
// (a few pairs a thread, the last used replaced), all 255 worked out when
// the pair is first drawn, so that the glyph loops look them up without a
// test. Full coverage is the high colour itself.
struct Painter::CoverTable {
    // Tells whether the values are palette indices or 32-bit words. It is part of the key, since
    // one pair of colours may be drawn on both kinds of bitmap.
    bool eight = false;
    // Stays false until the first Fill, so that a new table's zero colours are not taken for a
    // match.
    bool filled = false;
    rgb_color high{};
    rgb_color low{};
    // Indexed by coverage. Entry 0 is a placeholder: the drawing loops skip zero coverage, and
    // composed glyphs mask it out.
    uint32 value[256];

    // Alpha is compared as well because it ends up in the stored words: the low colour's for
    // partial coverage, the high colour's for full.
    bool Matches(bool e, rgb_color h, rgb_color l) const
    {
        return filled && eight == e && high.red == h.red && high.green == h.green
            && high.blue == h.blue && high.alpha == h.alpha && low.red == l.red
            && low.green == l.green && low.blue == l.blue && low.alpha == l.alpha;
    }

    void Fill(bool e, rgb_color h, rgb_color l, uint32 high32, uint32 low32, uint8 high8)
    {
        eight = e;
        high = h;
        low = l;
        const color_map* map = system_colors();
        value[0] = 0;
        for (uint32 a = 1; a < 255; a++) {
            rgb_color mixed = MixColor(low, high, a);
            if (eight) {
                // A mix that counts as transparent gets the transparent index directly. Any other
                // is looked up by its top five bits per channel: (255, 128, 0) gives 31 << 10 | 16
                // << 5 | 0 = 32256.
                value[a] = yeb::pixel::IsTransparent(mixed) ? Y_TRANSPARENT_8_BIT
                    : map->inversion_map[((mixed.red >> 3) << 10) | ((mixed.green >> 3) << 5)
                        | (mixed.blue >> 3)];
            } else {
                // Partial coverage keeps the alpha byte of the low colour, just as MixColor does.
                value[a] = (low32 & 0xff000000) | (uint32(mixed.red) << 16)
                    | (uint32(mixed.green) << 8) | mixed.blue;
            }
        }
        value[255] = eight ? high8 : high32;
        filled = true;
    }
};

Painter::CoverTable* Painter::CopyCoverTable()
{
    // The painter's mode and space stay the same between calls, so one search is enough. The kept
    // pointer leads to a table of the calling thread and holds until that slot is filled for
    // another pair.
    if (fCoverTable != nullptr)
        return fCoverTable;
    constexpr int kTables = 8;
    thread_local CoverTable tables[kTables];
    thread_local int next = 0;
    bool eight = fSpace == Y_CMAP8;
    for (CoverTable& t : tables) {
        if (t.Matches(eight, fMode.high, fMode.low))
            return fCoverTable = &t;
    }
    CoverTable& t = tables[next];
    // Slots are refilled in turn, 0 to 7 and then 0 again. A hit does not move the position, so
    // how recently a table was used has no influence.
    next = (next + 1) % kTables;
    t.Fill(eight, fMode.high, fMode.low, fHigh32, fLow32, fHigh8);
    return fCoverTable = &t;
}

// The 32-bit and 8-bit glyph loops below share their shape but are kept
// apart: each is the innermost per-pixel loop of text on its kind of bitmap
// (the glyph cases of the render benchmark).
void Painter::CoverSpan(int32 y, int32 x0, int32 x1, const uint8* coverage)
{
    // This test must stay the same as the one in CoverRect. Each method hands the other the cases
    // it does not draw itself, and a difference between the two would make them call each other
    // without end.
    if (fMode.mode == Y_OP_COPY && (Is32(fSpace) || fSpace == Y_CMAP8)) {
        CoverRect(y, x0, x1, 1, coverage, 0);
        return;
    }
    uint8* row = fTarget->RowAt(y);
    if (Is32(fSpace) && fMode.mode == Y_OP_OVER) {
        // Glyphs: the common case of text over other pixels on 32 bits.
        uint32* d = reinterpret_cast<uint32*>(row);
        const uint32 hr = fMode.high.red, hg = fMode.high.green, hb = fMode.high.blue;
        for (int32 x = x0; x <= x1; x++) {
            uint32 a = coverage[x - x0];
            if (a == 0)
                continue;
            // Full coverage stores the complete high word with its alpha. Partial coverage below
            // keeps the alpha byte already in the target.
            if (a == 255) {
                d[x] = fHigh32;
                continue;
            }
            uint32 under = d[x];
            uint32 ub = under & 0xff, ug = (under >> 8) & 0xff, ur = (under >> 16) & 0xff;
            uint32 inv = 255 - a;
            // The same rounding as Mix, written out per channel: 200 under a high value of 0 at
            // coverage 51 gives (200 * 204 + 127) / 255 = 160.
            uint32 b = (ub * inv + hb * a + 127) / 255;
            uint32 g = (ug * inv + hg * a + 127) / 255;
            uint32 r = (ur * inv + hr * a + 127) / 255;
            d[x] = (under & 0xff000000) | (r << 16) | (g << 8) | b;
        }
        return;
    }
    if (fSpace == Y_CMAP8 && fMode.mode == Y_OP_OVER) {
        // The same on 8 bits: smooth against the palette colour underneath
        // and take the nearest index.
        const color_map* map = system_colors();
        const rgb_color high = fMode.high;
        for (int32 x = x0; x <= x1; x++) {
            uint32 a = coverage[x - x0];
            if (a == 0)
                continue;
            if (a == 255) {
                row[x] = fHigh8;
                continue;
            }
            rgb_color mixed = MixColor(map->color_list[row[x]], high, a);
            // Tested before the look-up, so that a transparent mix keeps its special index and
            // does not become an ordinary colour.
            if (yeb::pixel::IsTransparent(mixed)) {
                row[x] = Y_TRANSPARENT_8_BIT;
                continue;
            }
            row[x] = map->inversion_map[((mixed.red >> 3) << 10) | ((mixed.green >> 3) << 5)
                | (mixed.blue >> 3)];
        }
        return;
    }
    // Takes the modes without a loop above, and every mode on the other colour spaces.
    if (Is32(fSpace))
        CoverGeneric(Access32{}, fMode, row, x0, x1, coverage);
    else if (fSpace == Y_CMAP8)
        CoverGeneric(Access8{}, fMode, row, x0, x1, coverage);
    else
        CoverGeneric(AccessAny{fSpace}, fMode, row, x0, x1, coverage);
}

void Painter::CoverRect(int32 y, int32 x0, int32 x1, int32 rows, const uint8* coverage,
    int32 stride)
{
    // Text in copy mode, the usual case: the table is found once for the box.
    if (fMode.mode == Y_OP_COPY && (Is32(fSpace) || fSpace == Y_CMAP8)) {
        // Fetched before the loops, since finding it may mean searching the thread's tables or
        // filling one.
        const uint32* value = CopyCoverTable()->value;
        for (int32 r = 0; r < rows; r++, coverage += stride) {
            uint8* row = fTarget->RowAt(y + r);
            if (fSpace == Y_CMAP8) {
                for (int32 x = x0; x <= x1; x++) {
                    uint32 a = coverage[x - x0];
                    // The test protects the background: entry 0 would otherwise be written as a
                    // real pixel.
                    if (a != 0)
                        row[x] = uint8(value[a]);
                }
            } else {
                uint32* d = reinterpret_cast<uint32*>(row);
                for (int32 x = x0; x <= x1; x++) {
                    uint32 a = coverage[x - x0];
                    if (a != 0)
                        d[x] = value[a];
                }
            }
        }
        return;
    }
    // `stride` is the distance in bytes between coverage rows and may be larger than the span's
    // width.
    for (int32 r = 0; r < rows; r++, coverage += stride)
        CoverSpan(y + r, x0, x1, coverage);
}

// CoverBlended8 reads and writes kBlendWidth bytes per row however narrow the glyph is, so all of
// them must lie inside the row. The limit is the row's byte length, so padding after the last
// pixel may be touched. With 64 bytes a row and a width of 16, x = 48 passes and 49 does not.
bool Painter::Blends8(int32 x) const
{
    return fSpace == Y_CMAP8 && fMode.mode == Y_OP_COPY && x >= 0
        && x + kBlendWidth <= fTarget->BytesPerRow();
}

uint64 Painter::BlendKey() const
{
    return BlendKeyOf(fMode);
}

// Packs both colours with their alpha, high in the upper half and low in the lower. Opaque black
// on opaque white gives 0x000000ffffffffff. The drawing mode and colour space are not part of the
// key.
uint64 Painter::BlendKeyOf(const Mode& mode)
{
    auto word = [](rgb_color c) {
        return uint64(c.red) << 24 | uint64(c.green) << 16 | uint64(c.blue) << 8 | c.alpha;
    };
    return word(mode.high) << 32 | word(mode.low);
}

void Painter::BlendGlyph8(const uint8* coverage, int32 width, int32 height, uint8* out)
{
    const uint32* value = CopyCoverTable()->value;
    // Each output row is kBlendWidth indices followed by as many mask bytes, so `out` needs height
    // * 2 * kBlendWidth bytes. The coverage rows are packed with no gap between them.
    for (int32 r = 0; r < height; r++, coverage += width, out += 2 * kBlendWidth) {
        for (int32 x = 0; x < kBlendWidth; x++) {
            // Columns to the right of the glyph count as uncovered, which gives them a mask of 0.
            // A glyph wider than kBlendWidth would lose its remaining columns.
            uint32 a = x < width ? coverage[x] : 0;
            out[x] = uint8(value[a]);
            out[kBlendWidth + x] = a != 0 ? 0xff : 0;
        }
    }
}

void Painter::CoverBlended8(int32 y, int32 x, int32 rows, const uint8* blended)
{
    // Blends8 must have accepted x beforehand, because nothing is clipped here.
    for (int32 r = 0; r < rows; r++, blended += 2 * kBlendWidth) {
        uint8* d = fTarget->RowAt(y + r) + x;
#if defined(__SSE2__)
        __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        __m128i glyph = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blended));
        __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blended + kBlendWidth));
        // Takes the glyph's index where the mask is 0xff and the old pixel where it is 0.
        // Uncovered pixels are therefore written back with their own value.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
            _mm_or_si128(_mm_and_si128(mask, glyph), _mm_andnot_si128(mask, under)));
#else
        for (int32 i = 0; i < kBlendWidth; i++) {
            if (blended[kBlendWidth + i] != 0)
                d[i] = blended[i];
        }
#endif
    }
}

// Adds one glyph to a run that may hold several. `out` points at the glyph's first column in the
// index half, and `width` is that of the whole run, so the mask lies `width` bytes further on.
// Only covered pixels are written: where glyphs overlap the later one wins. The mask is not
// cleared here, so it must be zero before the first glyph.
void Painter::BlendInto8(const uint8* coverage, int32 glyphWidth, int32 glyphHeight, uint8* out,
    int32 width)
{
    const uint32* value = CopyCoverTable()->value;
    for (int32 r = 0; r < glyphHeight; r++, coverage += glyphWidth, out += 2 * width) {
        for (int32 x = 0; x < glyphWidth; x++) {
            uint32 a = coverage[x];
            if (a != 0) {
                out[x] = uint8(value[a]);
                out[width + x] = 0xff;
            }
        }
    }
}

// Does the work of BlendInto8 for a glyph already prepared by BlendGlyph8. Each row handles
// kBlendWidth bytes in both halves, even for a narrower glyph, so the run needs that much room
// from the glyph's column on.
void Painter::LayBlended8(const uint8* blended, int32 rows, uint8* out, int32 width)
{
    for (int32 r = 0; r < rows; r++, blended += 2 * kBlendWidth, out += 2 * width) {
#if defined(__SSE2__)
        __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
        __m128i covered = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + width));
        __m128i glyph = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blended));
        __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blended + kBlendWidth));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
            _mm_or_si128(_mm_and_si128(mask, glyph), _mm_andnot_si128(mask, under)));
        // The mask is merged by OR, so pixels covered by earlier glyphs stay covered where this
        // one has gaps.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + width), _mm_or_si128(mask, covered));
#else
        for (int32 i = 0; i < kBlendWidth; i++) {
            if (blended[kBlendWidth + i] != 0) {
                out[i] = blended[i];
                out[width + i] = 0xff;
            }
        }
#endif
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// A composed run's rows with byte-masked stores, 64 pixels a step: the
// covered pixels (mask bytes 0xff) are written, the others left, and
// nothing past the first `last` pixels of a row is read or written.
__attribute__((target("avx512f,avx512bw,bmi2"))) void CoverRun8Avx512(uint8* row,
    size_t stride, int32 rows, int32 width, int32 last, const uint8* run)
{
    // May be called only after HasAvx512Bw has returned true, since the function is compiled for
    // instructions that other processors lack.
    for (int32 r = 0; r < rows; r++, run += 2 * width, row += stride) {
        for (int32 i = 0; i < last; i += 64) {
            // Sets one bit for each pixel left in this step: with `last` at 100 the first step has
            // 64 bits set and the second 36. Bytes whose bit is clear are not accessed, which
            // keeps the final step inside the row.
            const __mmask64 inside = _bzhi_u64(~uint64(0), uint32(std::min(64, last - i)));
            const __m512i mask = _mm512_maskz_loadu_epi8(inside, run + width + i);
            const __m512i glyph = _mm512_maskz_loadu_epi8(inside, run + i);
            // The top bit of each mask byte becomes one bit of the store mask, so 0xff selects a
            // pixel and 0 leaves it.
            _mm512_mask_storeu_epi8(row + i, _mm512_movepi8_mask(mask) & inside, glyph);
        }
    }
}

// Asks for all three features the function above is compiled with. The answer is kept after the
// first call.
bool HasAvx512Bw()
{
    static const bool has = __builtin_cpu_supports("avx512f")
        && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi2");
    return has;
}

}   // namespace
#endif

void Painter::CoverRun8(YBitmap* target, int32 y, int32 x, int32 rows, int32 width,
    const uint8* run)
{
    // Whole steps of 16 while they stay in the row, the rest a byte at a time.
    int32 room = target->BytesPerRow() - x;
    // A width of 40 with 30 bytes of room gives `last` = 30 and `whole` = 16: one wide step, then
    // 14 single pixels. If x is at or past the end of the row, both loops are empty.
    int32 whole = std::min(width, room) / kBlendWidth * kBlendWidth;
    int32 last = std::min(width, room);
#if defined(__x86_64__) && defined(__GNUC__)
    if (rows > 0 && last > 0 && HasAvx512Bw()) {
        CoverRun8Avx512(target->RowAt(y) + x, size_t(target->BytesPerRow()), rows, width, last,
            run);
        return;
    }
#endif
    // The run advances by its full width even when the right side is cut off, because its mask
    // half starts at `width` and not at `last`.
    for (int32 r = 0; r < rows; r++, run += 2 * width) {
        uint8* d = target->RowAt(y + r) + x;
        int32 i = 0;
#if defined(__SSE2__)
        for (; i < whole; i += kBlendWidth) {
            __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            __m128i glyph = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + i));
            __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + width + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                _mm_or_si128(_mm_and_si128(mask, glyph), _mm_andnot_si128(mask, under)));
        }
#endif
        for (; i < last; i++) {
            if (run[width + i] != 0)
                d[i] = run[i];
        }
    }
}

void Painter::BlitSpan(int32 y, int32 x0, int32 x1, color_space space, const uint8* src,
    const int32* srcX, int32 srcStart)
{
    uint8* row = fTarget->RowAt(y);
    int32 n = x1 - x0 + 1;
    // Only an unscaled copy can go to the converter, which takes a start column and a count but no
    // column table.
    if (fMode.mode == Y_OP_COPY && srcX == nullptr) {
        // Copy blits: rows of the same layout are copied, the usual
        // conversions are done by the row converter.
        yeb::pixel::ConvertRow(space, src, srcStart, fSpace, row, x0, n);
        return;
    }
    // Same layout, scaled copy or over: pixels are moved as they are, so
    // that an index or a pixel word never changes on the way.
    if ((fMode.mode == Y_OP_COPY || fMode.mode == Y_OP_OVER)
        && ((space == Y_CMAP8 && fSpace == Y_CMAP8) || (Is32(space) && Is32(fSpace)))) {
        // Copy arrives here only with a column table, as the unscaled case has already returned.
        // Over arrives with or without one.
        bool over = fMode.mode == Y_OP_OVER;
        if (fSpace == Y_CMAP8) {
            for (int32 x = x0; x <= x1; x++) {
                uint8 index = src[srcX != nullptr ? srcX[x - x0] : srcStart + (x - x0)];
                if (!over || index != Y_TRANSPARENT_8_BIT)
                    row[x] = index;
            }
            return;
        }
        uint32* d = reinterpret_cast<uint32*>(row);
        for (int32 x = x0; x <= x1; x++) {
            uint32 word;
            std::memcpy(&word, src + 4 * (srcX != nullptr ? srcX[x - x0] : srcStart + (x - x0)), 4);
            // The whole word is compared, alpha byte included, so a pixel with the same colour but
            // another alpha is still drawn.
            if (!over || word != Y_TRANSPARENT_MAGIC_RGBA32)
                d[x] = word;
        }
        return;
    }
    if (fMode.mode == Y_OP_OVER && Is32(fSpace) && space == Y_CMAP8) {
        const rgb_color* list = system_colors()->color_list;
        uint32* d = reinterpret_cast<uint32*>(row);
        for (int32 x = x0; x <= x1; x++) {
            uint8 index = src[srcX != nullptr ? srcX[x - x0] : srcStart + (x - x0)];
            // Transparency is decided on the index, before the palette turns it into a colour.
            if (index != Y_TRANSPARENT_8_BIT)
                d[x] = PackBGRA(list[index]);
        }
        return;
    }
    // What remains are the other modes, and scaled copies or over between different layouts.
    if (Is32(fSpace))
        BlitGeneric(Access32{}, fMode, row, x0, x1, space, src, srcX, srcStart);
    else if (fSpace == Y_CMAP8)
        BlitGeneric(Access8{}, fMode, row, x0, x1, space, src, srcX, srcStart);
    else
        BlitGeneric(AccessAny{fSpace}, fMode, row, x0, x1, space, src, srcX, srcStart);
}

void Painter::BlitRows(int32 y, int32 rows, int32 x0, int32 x1, color_space space,
    const uint8* src, size_t srcStride, int32 srcStart)
{
    if (fMode.mode == Y_OP_COPY) {
        // Converted a rectangle at once: the converter sets up once.
        yeb::pixel::ConvertRows(space, src, srcStride, srcStart, fSpace, fTarget->RowAt(y),
            size_t(fTarget->BytesPerRow()), x0, x1 - x0 + 1, rows);
        return;
    }
    // The row offset is computed in size_t, so a large source does not overflow 32 bits. The null
    // column table marks the rows as unscaled.
    for (int32 r = 0; r < rows; r++)
        BlitSpan(y + r, x0, x1, space, src + size_t(r) * srcStride, nullptr, srcStart);
}

// Leaves the spans sorted by row and column, with no pixel in two of them. Otherwise a mode that
// reads the target would act twice on a shared pixel, and an inverted one would turn back.
void Normalize(std::vector<Span>& spans)
{
    if (spans.size() < 2)
        return;
    // Most shapes come out in order already.
    bool ordered = true;
    for (size_t i = 1; i < spans.size() && ordered; i++) {
        const Span& a = spans[i - 1];
        const Span& b = spans[i];
        // Spans that merely touch count as unordered, so that they get joined: after one ending at
        // 4, the next must start at 6 or later to pass.
        ordered = a.y < b.y || (a.y == b.y && a.x1 + 1 < b.x0);
    }
    if (ordered)
        return;
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return a.y != b.y ? a.y < b.y : a.x0 < b.x0;
    });
    size_t out = 0;
    // Merges in place. `out` is the last finished span and stays behind `i`, so no unread span is
    // overwritten. 0-4, 3-6 and 5-9 on one row become 0-9, while 11-12 stays separate.
    for (size_t i = 1; i < spans.size(); i++) {
        Span& last = spans[out];
        const Span& s = spans[i];
        if (s.y == last.y && s.x0 <= last.x1 + 1) {
            // The maximum is needed because a span may lie wholly inside the previous one: 3-6
            // after 0-9 must leave the end at 9.
            last.x1 = std::max(last.x1, s.x1);
            continue;
        }
        spans[++out] = s;
    }
    spans.resize(out + 1);
}

}   // namespace yeb::render
