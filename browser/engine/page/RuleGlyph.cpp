/*
 * Draws a horizontal rule and works out its size. SetAttribute stores what the tag asks for,
 * Layout turns the stored width into pixels from the enclosing page's current line, and Draw
 * paints the strip left inside the glyph's height.
 */
#include "page/RuleGlyph.h"

#include <algorithm>
#include <cstdio>

#include "draw/DrawPort.h"
#include "page/PageGlyph.h"
#include "parser/HTMLNames.h"

RuleGlyph::RuleGlyph() : fRuleAlign(AV_CENTER)
{
    fBreakType = kHardAlign;
    fHeight = 14;
}

RuleGlyph::~RuleGlyph() = default;

void RuleGlyph::GetInfo(CString& info)
{
    Glyph::GetInfo(info);
    char buffer[32];
    int32_t n = fPercentage ? snprintf(buffer, sizeof(buffer), " %d%%", fPercentage)
                            : snprintf(buffer, sizeof(buffer), " %d", fFixedWidth);
    info.Append(buffer, n);
}

int32_t RuleGlyph::GetMaxWidth(DrawPort*)
{
    return 8;
}

// The height carries 13 pixels on top of the size and Draw trims 12 of them, so size 4 gives a
// height of 17 and a strip 5 pixels high.
void RuleGlyph::SetAttribute(int32_t attribute, int32_t value, bool isPercent)
{
    switch (attribute) {
    case A_SIZE:
        // As image sizes: a rule is at most 100,000 pixels thick; a bad or
        // negative size keeps the default.
        if (value >= 0)
            fHeight = std::min(value, 100000) + 13;
        break;
    case A_ALIGN:
        if (value > 0)
            fRuleAlign = int16_t(value);
        break;
    case A_NOSHADE:
        fNoShade = true;
        break;
    case A_WIDTH:
        if (isPercent)
            fPercentage = int16_t(std::clamp(value, 0, 100));
        else
            fFixedWidth = std::max(0, value);
        break;
    default:
        break;
    }
}

void RuleGlyph::Layout(DrawPort*)
{
    Glyph* parent = GetParent();
    if (!parent || !parent->IsPage())
        return;
    int32_t line = static_cast<PageGlyph*>(parent)->GetLineWidth();
    // A nonzero percentage wins over a fixed width: 50 on a 400-pixel line gives 200. Zero counts
    // as unset.
    if (fPercentage) {
        fWidth = line * fPercentage / 100;
        return;
    }
    fWidth = line;
    if (fFixedWidth && fFixedWidth < fWidth)
        fWidth = fFixedWidth;
}

void RuleGlyph::Draw(DrawPort* port)
{
    OrdRect r;
    GetBounds(&r);
    r.top += 6;
    r.bottom -= 6;
    port->DrawRule(r, fNoShade);
}
