#pragma once
// The text style every text-bearing glyph carries, the break types that say
// what kind of line break comes before a glyph, and the alignment codes
// (attribute value numbers of the tag tables).

#include <cstdint>

enum StyleBits : uint32_t {
    kStyleSizeMask = 0x0F,
    kStyleFixed = 0x10,
    kStyleBold = 0x20,
    kStyleItalic = 0x40,
    kStyleUnderline = 0x80,
    kStyleStrike = 0x100,
    kStyleBuilder9 = 0x200,
    kStyleBuilder10 = 0x400,
    kStyleNoWrap = 0x800,
    kStyleLink = 0x1000,
    kStyleVisited = 0x2000,
    kStyleColor = 0x4000,
};

struct Style {
    // Bits 0-3 size (0 stands for 3), then the flag bits below.
    uint32_t bits = 0;
    // The explicit colour 0xRRGGBB when kStyleColor is set, else 0.
    uint32_t color = 0;

    int32_t Size() const
    {
        int32_t size = int32_t(bits & kStyleSizeMask);
        return size == 0 ? 3 : size;
    }
    bool operator==(const Style& other) const = default;
};

typedef int16_t BreakType;

enum : int16_t {
    kNoBreak = 0,
    kPREBreak = 1,
    kSoft = 2,
    kHard = 3,
    kParagraph = 4,
    kHardLeft = 5,
    kHardRight = 6,
    kHardAll = 7,
    kHardAlign = 8,
};

// Alignment codes are the attribute value numbers: AV_ABSBOTTOM (1),
// AV_ABSMIDDLE (2), AV_BASELINE (5), AV_BOTTOM (6), AV_CENTER (7), AV_LEFT
// (16), AV_MIDDLE (17), AV_RIGHT (29), AV_TEXTTOP (33), AV_TOP (34); 0 is
// plain text.
enum : int16_t {
    kAlignText = 0,
};

const char* BreakTypeName(int32_t type);
