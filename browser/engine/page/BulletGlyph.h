#pragma once
// A list marker: a small shape for unordered lists, a number, letter or
// roman numeral for ordered ones. It sits on the line's baseline and draws
// into the indent to its left.

#include <cstdint>
#include <string>

#include "glyph/Glyph.h"

class BulletGlyph : public SpatialGlyph {
public:
    BulletGlyph();
    ~BulletGlyph() override;

    void GetInfo(CString& info) override;
    void GetBounds(OrdRect* bounds) override;
    int32_t GetWidth() override;
    void Draw(DrawPort* port) override;
    BreakType GetBreakType() override;
    bool Reserved38() override;

    void SetKind(int32_t kind, int32_t number);
    uint8_t Kind() const { return fKind; }
    uint8_t Number() const { return fNumber; }
    // The marker text of numbered kinds ("12.", "B.", "iv."); empty otherwise.
    std::string Label() const;

private:
    uint8_t fKind = 0;
    uint8_t fNumber = 0;
};

// Roman numerals the list way: 4 is IV, 9 is IX, 8 is IIX.
std::string RomanNumeral(int32_t number);
