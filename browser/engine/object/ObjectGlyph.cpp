/*
 * Sizes, names and paints the box shown for an embedded object. The attribute setters fill the
 * fields, and the size methods add spacing and border on both sides of the content;
 * GetContentBounds takes the same amounts off again, so drawing and hit testing agree with layout.
 * Border and spacing fields start at -1, meaning not given, and count as 0 in the measurements.
 */
#include "object/ObjectGlyph.h"

#include <algorithm>
#include <cstring>

#include "draw/DrawPort.h"
#include "parser/HTMLNames.h"

ObjectGlyph::~ObjectGlyph() = default;

void ObjectGlyph::GetInfo(CString& info)
{
    Glyph::GetInfo(info);
    if (info.Length())
        info.Append(" ", 1);
    CString name;
    GetDisplayName(name);
    info += name;
}

int32_t ObjectGlyph::GetWidth()
{
    // With a width of 100, spacing 5 and border 1 the glyph takes 100 + 2 * (5 + 1) = 112 pixels.
    return fWidth + 2 * (std::max<int16_t>(fHSpace, 0) + GetBorder());
}

int32_t ObjectGlyph::GetHeight()
{
    return fHeight + 2 * (std::max<int16_t>(fVSpace, 0) + GetBorder());
}

int16_t ObjectGlyph::GetAlign()
{
    return fAlignment;
}

bool ObjectGlyph::IsFloating()
{
    return fAlignment == AV_LEFT || fAlignment == AV_RIGHT;
}

void ObjectGlyph::SetAttribute(int32_t attribute, int32_t value, bool relative)
{
    switch (attribute) {
    case A_ALIGN:
        fAlignment = int16_t(value);
        break;
    case A_BORDER:
        // Here -1 gives a 1-pixel border, other values below 1 give none, and 1000 is the ceiling,
        // which also keeps the cast to 16 bits exact.
        fBorder = int16_t(value == -1 ? 1 : value <= 0 ? 0 : std::min(value, 1000));
        break;
    case A_HEIGHT:
        fHeight = std::clamp(value, 0, 100000);
        break;
    case A_WIDTH:
        fWidth = std::clamp(value, 0, 100000);
        break;
    case A_HSPACE:
        fHSpace = int16_t(value <= 0 ? 0 : std::min(value, 1000));
        break;
    case A_VSPACE:
        fVSpace = int16_t(value <= 0 ? 0 : std::min(value, 1000));
        break;
    default:
        SpatialGlyph::SetAttribute(attribute, value, relative);
        break;
    }
}

void ObjectGlyph::SetAttributeStr(int32_t attribute, const char* text)
{
    switch (attribute) {
    case A_CLASSID:
        fClassId = text;
        break;
    case A_CODE:
        fCode = text;
        break;
    case A_CODEBASE:
        fCodeBase = text;
        break;
    case A_DATA:
        fData = text;
        break;
    case A_NAME:
        fName = text;
        break;
    default:
        SpatialGlyph::SetAttributeStr(attribute, text);
        break;
    }
}

void ObjectGlyph::GetContentBounds(OrdRect* rect)
{
    GetBounds(rect);
    int32_t dx = std::max<int16_t>(fHSpace, 0) + GetBorder();
    int32_t dy = std::max<int16_t>(fVSpace, 0) + GetBorder();
    rect->Inset(dx, dy);
}

bool ObjectGlyph::Contains(int32_t x, int32_t y)
{
    // The point is recorded even when the test fails, so fClickX and fClickY hold the last point
    // asked about.
    fClickX = int16_t(x);
    fClickY = int16_t(y);
    OrdRect r;
    GetContentBounds(&r);
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

void ObjectGlyph::GetDisplayName(CString& name)
{
    if (fName.Length()) {
        name = fName;
    } else if (fCode.Length()) {
        name = fCode;
    } else if (fCodeBase.Length()) {
        // Just the last path part is shown: applets/clock gives clock, and a path ending in a
        // slash gives an empty name.
        const char* slash = strrchr(fCodeBase.mStr, '/');
        name = slash ? slash + 1 : fCodeBase.mStr;
    } else {
        name = "";
    }
}

void ObjectGlyph::DrawBorder(DrawPort* port)
{
    int32_t border = GetBorder();
    if (border <= 0)
        return;
    OrdRect r;
    GetContentBounds(&r);
    // Grown back by the border, the rectangle takes in the strip between content and spacing.
    r.Inset(-border, -border);
    port->SetForeGray(0);
    port->SetPenSize(border, border);
    port->FrameRect(r);
    port->SetPenSize(1, 1);
}

void ObjectGlyph::Hilite(bool, DrawPort* port)
{
    DrawBorder(port);
}

void ObjectGlyph::Layout(DrawPort*) {}

void ObjectGlyph::Draw(DrawPort* port)
{
    DrawBorder(port);
    OrdRect r;
    GetContentBounds(&r);
    port->SetDrawRect(r);
    Style style;
    style.bits = 2;
    port->SetStyle(style);
    CString name;
    GetDisplayName(name);
    if (!name.Length())
        return;
    int32_t width = r.Width();
    int32_t n = name.Length();
    // Drops bytes from the end until the name fits; if not even one does, nothing is drawn after
    // the border.
    while (n > 0 && port->TextWidth(name.mStr, n) > width)
        n--;
    if (n == 0)
        return;
    int32_t x = r.left + std::max(0, (width - port->TextWidth(name.mStr, n)) / 2);
    // About a third of the spare height goes above the name: height 60, ascent 10 and descent 3
    // give (3 + 60 - 10) / 3 = 17.
    int32_t y = r.top + std::max(0, (port->GetFontDescent() + r.Height() - port->GetFontAscent()) / 3);
    port->DrawText(x, y, name.mStr, n, false);
}

JavaGlyph::~JavaGlyph() = default;

void JavaGlyph::Draw(DrawPort* port)
{
    ObjectGlyph::Draw(port);
}

void JavaGlyph::Layout(DrawPort* port)
{
    ObjectGlyph::Layout(port);
}
