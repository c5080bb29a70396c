/*
 * Keeps a cell's attributes for its table and shifts the cell's content once the row heights are
 * known.
 */
#include "table/CellGlyph.h"

#include <algorithm>
#include <cstdio>

#include "parser/HTMLNames.h"

CellGlyph::CellGlyph() : fVAlign(AV_MIDDLE) {}

CellGlyph::~CellGlyph() = default;

void CellGlyph::GetInfo(CString& info)
{
    PageGlyph::GetInfo(info);
    char buffer[64];
    int32_t n;
    if (fRowSpan != 1 || fColSpan != 1)
        n = snprintf(buffer, sizeof(buffer), " [%d:%d,%d:%d]", fColumn, fColSpan, fRow, fRowSpan);
    else
        n = snprintf(buffer, sizeof(buffer), " [%d,%d]", fColumn, fRow);
    info.Append(buffer, n);
}

bool CellGlyph::IsCell()
{
    return true;
}

void CellGlyph::SetAttribute(int32_t attribute, int32_t value, bool isPercent)
{
    switch (attribute) {
    // Spans beyond the table are cut at layout; these bounds only keep the
    // 16-bit fields from wrapping.
    case A_ROWSPAN:
        fRowSpan = int16_t(value < 0 ? 0 : value > kMaxSpan ? kMaxSpan : value);
        break;
    case A_COLSPAN:
        fColSpan = int16_t(value < 0 ? 0 : value > kMaxSpan ? kMaxSpan : value);
        break;
    case A_ALIGN:
        fAlign = int16_t(value == AV_MIDDLE ? AV_CENTER : value);
        break;
    case A_VALIGN:
        fVAlign = int16_t(value);
        break;
    case A_WIDTH:
        fSpecWidth = value;
        fSpecWidthIsPercent = isPercent;
        break;
    case A_HEIGHT:
        // A percentage height is stored as 0, so the cell then asks for no height of its own.
        fSpecHeight = isPercent ? 0 : std::clamp(value, 0, 100000);
        break;
    case A_BGCOLOR:
        fBackColor = value;
        break;
    default:
        break;
    }
}

// The shift starts from the height the previous call set, so calls for successive rows add up:
// content 20 high given 30 and then 50 moves by 5 and by 10, together (50 - 20) / 2. A height
// below the current one gives a negative shift, which a later, larger height takes back.
void CellGlyph::VAlign(int32_t height)
{
    int32_t dy = 0;
    if (fVAlign == AV_MIDDLE)
        dy = (height - GetHeight()) / 2;
    else if (fVAlign == AV_BOTTOM)
        dy = height - GetHeight();
    if (dy)
        OffsetChildren(0, dy);
    SetHeight(height);
}
