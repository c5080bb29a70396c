#pragma once
// A horizontal rule (HR): as wide as the line, a fixed width or a
// percentage of it; 14 pixels of line height for a 2-pixel rule.

#include <cstdint>

#include "glyph/Glyph.h"

class RuleGlyph : public CompositeGlyph {
public:
    RuleGlyph();
    ~RuleGlyph() override;

    void GetInfo(CString& info) override;
    int32_t GetMaxWidth(DrawPort* port) override;
    void Draw(DrawPort* port) override;
    void Layout(DrawPort* port) override;
    void SetAttribute(int32_t attribute, int32_t value, bool isPercent) override;

    int16_t GetRuleAlign() const { return fRuleAlign; }

private:
    int16_t fRuleAlign;
    int32_t fFixedWidth = 0;
    int16_t fPercentage = 0;
    bool fNoShade = false;
};
