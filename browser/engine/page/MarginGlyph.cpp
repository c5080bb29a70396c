/*
 * Switches the page's left indent when layout reaches a change of level, and decides whether a
 * definition starts on a new line.
 */
#include "page/MarginGlyph.h"

#include <cstdio>

#include "draw/DrawPort.h"
#include "page/PageGlyph.h"

MarginGlyph::MarginGlyph()
{
    fBreakType = kHardAlign;
}

MarginGlyph::~MarginGlyph() = default;

void MarginGlyph::GetInfo(CString& info)
{
    Glyph::GetInfo(info);
    char buffer[32];
    int32_t n = snprintf(buffer, sizeof(buffer), " At %d", fLevel);
    info.Append(buffer, n);
}

void MarginGlyph::Draw(DrawPort* port)
{
    if (!DebugDrawOn())
        return;
    port->SetForeColor(255, 0, 0);
    port->MoveTo(fLeft - 4, fTop - 2);
    port->LineTo(fLeft - 4, fTop + 3);
    port->LineTo(fLeft, fTop);
    port->LineTo(fLeft - 4, fTop - 2);
    port->SetForeGray(0);
}

void MarginGlyph::Layout(DrawPort*)
{
    // SetIndent takes a total, not a step: level 2 gives 80 pixels.
    if (fOwnParent && fOwnParent->IsPage())
        static_cast<PageGlyph*>(fOwnParent)->SetIndent(fLevel * 40);
    // Drops the cached break decision, since the widths before this glyph may differ the next time
    // it is asked for.
    fComputed = false;
}

Glyph* MarginGlyph::GetParent()
{
    return fOwnParent;
}

void MarginGlyph::SetParent(Glyph* parent)
{
    fOwnParent = parent;
}

DDMarginGlyph::~DDMarginGlyph() = default;

BreakType DDMarginGlyph::GetBreakType()
{
    // Line filling may have made it start a line.
    if (fBreakType == kSoft)
        return kSoft;
    if (fComputed)
        return fComputedType;
    int32_t sum = 0;
    for (Glyph* g = PreviousGlyph(); g && !g->IsBreak(); g = g->PreviousGlyph())
        sum += g->GetWidth();
    fComputedType = kHardAlign;
    // A term of 1 to 39 pixels fits inside one 40-pixel level, so the definition stays beside it;
    // a 60-pixel term forces a new line.
    if (sum >= 1 && sum <= 39)
        fComputedType = kNoBreak;
    else if (PreviousGlyph() && PreviousGlyph()->IsBreak())
        fComputedType = kNoBreak;
    fComputed = true;
    return fComputedType;
}
