#pragma once
// Changes of indentation in the flow (lists, quotations, definitions): one
// level is 40 pixels. A DD's margin keeps a short term on its own line.

#include <cstdint>

#include "glyph/Glyph.h"

class MarginGlyph : public SpatialGlyph {
public:
    MarginGlyph();
    ~MarginGlyph() override;

    void GetInfo(CString& info) override;
    void Draw(DrawPort* port) override;
    void Layout(DrawPort* port) override;
    Glyph* GetParent() override;
    void SetParent(Glyph* parent) override;

    void SetLevel(int16_t level) { fLevel = level; }
    int16_t Level() const { return fLevel; }

protected:
    int16_t fLevel = 0;
    Glyph* fOwnParent = nullptr;
    bool fComputed = false;
};

class DDMarginGlyph : public MarginGlyph {
public:
    DDMarginGlyph() = default;
    ~DDMarginGlyph() override;

    BreakType GetBreakType() override;

private:
    BreakType fComputedType = kHardAlign;
};
