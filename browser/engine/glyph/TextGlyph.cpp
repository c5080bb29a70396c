#include "glyph/TextGlyph.h"

#include <algorithm>

#include "base/CBucket.h"
#include "draw/DrawPort.h"
#include "glyph/LineBreak.h"
#include "document/DocumentGlyph.h"
#include "table/CellGlyph.h"

TextGlyph::~TextGlyph() = default;

void TextGlyph::SetText(CBucket* buffer, int32_t offset, int32_t length, const Style& style)
{
    fBuffer = buffer;
    fOffset = offset;
    fLength = length;
    fStyle = style;
}

const char* TextGlyph::GetText() const
{
    if (!fBuffer || !fBuffer->GetData())
        return "";
    return static_cast<const char*>(fBuffer->GetData()) + fOffset;
}

void TextGlyph::Append(TextGlyph* following)
{
    if (following)
        fLength += following->fLength;
}

void TextGlyph::GetInfo(CString& info)
{
    Glyph::GetInfo(info);
    if (fLength > 0)
        info.Append(" ", 1);
    info.Append("\"", 1);
    info.Append(GetText(), fLength);
    info.Append("\"", 1);
}

int32_t TextGlyph::GetMaxWidth(DrawPort* port)
{
    port->SetStyle(fStyle);
    const char* text = GetText();
    int32_t widest = 0;
    for (int32_t start = 0; start < fLength;) {
        int32_t piece = PieceLength(text, fLength, start);
        int32_t measured = MeasuredPieceLength(text, fLength, start, piece);
        if (measured > 0)
            widest = std::max(widest, port->TextWidth(text + start, measured));
        start += piece;
    }
    return widest;
}

int16_t TextGlyph::GetAlign()
{
    return kAlignText;
}

void TextGlyph::Draw(DrawPort* port)
{
    uint32_t saved = port->GetBackColor();
    if (fHasCellColor && !fOverBackgroundImage)
        port->SetBackRGB(fCellColor);
    port->SetStyle(fStyle);
    port->DrawText(fLeft, fTop, GetText(), fLength, fOverBackgroundImage);
    if (DebugDrawOn())
        Glyph::Draw(port);
    port->SetBackRGB(saved);
}

namespace {

// Runs longer than this are measured only as far as a line needs: a run is
// up to a parser buffer long, and measuring all of what is left of it for
// each line it fills made a long word cost its length for every line.
constexpr int32_t kLongRun = 512;

// The length of at least `want` bytes that ends on a character boundary.
int32_t WholeCharacters(const char* text, int32_t length, int32_t want)
{
    int32_t n = std::min(want, length);
    while (n < length && !IsUTF8LeadByte(uint8_t(text[n])))
        n++;
    return n;
}

} // namespace

void TextGlyph::Layout(DrawPort* port)
{
    port->SetStyle(fStyle);
    fWidth = port->TextWidth(GetText(), fLength);
    fPartialWidth = false;
    int32_t ascent = port->GetFontAscent();
    fTop = -ascent;
    fHeight = ascent + port->GetFontDescent();
}

void TextGlyph::LayoutWithin(DrawPort* port, int32_t room)
{
    if (fLength <= kLongRun) {
        Layout(port);
        return;
    }
    port->SetStyle(fStyle);
    int32_t ascent = port->GetFontAscent();
    fTop = -ascent;
    fHeight = ascent + port->GetFontDescent();
    const char* text = GetText();
    // Widths only grow with the text: a prefix wider than the room is enough.
    for (int32_t want = kLongRun / 2;; want *= 2) {
        int32_t n = WholeCharacters(text, fLength, want);
        if (n >= fLength)
            break;
        int32_t width = port->TextWidth(text, n);
        if (width > room) {
            fWidth = width;
            fPartialWidth = true;
            return;
        }
        if (want > fLength / 2)
            break;
    }
    fWidth = port->TextWidth(text, fLength);
    fPartialWidth = false;
}

void TextGlyph::MeasureExactly(DrawPort* port)
{
    if (fPartialWidth)
        Layout(port);
}

bool TextGlyph::IsText()
{
    return true;
}

bool TextGlyph::CanBreakBefore()
{
    if (IsBreak())
        return true;
    const char* text = GetText();
    if (fLength > 0 && (text[0] == ' ' || text[0] == '\t' || text[0] == '\n' || text[0] == '\r'))
        return true;
    if (fOffset > 0) {
        char before = text[-1];
        return before == ' ' || before == '\t' || before == '\n' || before == '\r';
    }
    return false;
}

void TextGlyph::SetParent(Glyph* parent)
{
    fParent = parent;
    fHasCellColor = false;
    fOverBackgroundImage = false;
    for (Glyph* g = this; g; g = g->GetParent()) {
        if (g->IsDocument()) {
            if (static_cast<DocumentGlyph*>(g)->HasBackgroundImage()) {
                fOverBackgroundImage = true;
                return;
            }
        } else if (g->IsCell()) {
            int32_t color = static_cast<CellGlyph*>(g)->GetBackColor();
            if (color != -1) {
                fCellColor = uint32_t(color);
                fHasCellColor = true;
                return;
            }
        }
    }
}

int32_t TextGlyph::FindBreak(int32_t maxWidth, bool mayDefer, DrawPort* port)
{
    if (fStyle.bits & kStyleNoWrap)
        return fLength;
    port->SetStyle(fStyle);
    const char* text = GetText();
    int32_t sum = 0;
    int32_t start = 0;
    while (start < fLength) {
        // The next piece, looked for within a window that doubles: a piece
        // running on past the window whose start already overflows the
        // line ends the search as the whole piece would.
        int32_t piece = 0;
        bool overflows = false;
        for (int32_t window = 256;; window *= 2) {
            int32_t end = start + WholeCharacters(text + start, fLength - start, window);
            piece = PieceLength(text, end, start);
            // Within 8 bytes of the window's end the break rules may look
            // at characters beyond it: only a piece ending before is sure.
            if (end >= fLength || start + piece + 8 <= end)
                break;
            if (sum + port->TextWidth(text + start, end - start) >= maxWidth) {
                overflows = true;
                break;
            }
        }
        if (overflows)
            break;
        sum += port->TextWidth(text + start, piece);
        if (sum >= maxWidth)
            break;
        start += piece;
    }
    if (start >= fLength)
        return fLength;
    if (start > 0)
        return start;
    if (mayDefer)
        return 0;
    // The line is empty: break inside the word.
    int32_t first = std::min(UTF8CharLength(uint8_t(text[0])), fLength);
    sum = 0;
    int32_t at = 0;
    while (at < fLength) {
        int32_t n = std::min(UTF8CharLength(uint8_t(text[at])), fLength - at);
        sum += port->TextWidth(text + at, n);
        if (sum >= maxWidth)
            break;
        at += n;
    }
    return std::min(std::max(at, first), fLength);
}

TextGlyph* TextGlyph::Split(int32_t count, DrawPort* port)
{
    count = std::clamp(count, 0, fLength);
    TextGlyph* rest = new TextGlyph;
    rest->SetText(fBuffer, fOffset + count, fLength - count, fStyle);
    rest->SetBreakType(kSoft);
    rest->fSplitPart = true;
    if (fLength > kLongRun || fPartialWidth) {
        // A long run: its first part is measured, the rest when its own
        // line is filled.
        fLength = count;
        port->SetStyle(fStyle);
        fWidth = port->TextWidth(GetText(), fLength);
        fPartialWidth = false;
        rest->fTop = fTop;
        rest->fHeight = fHeight;
        rest->fPartialWidth = true;
        return rest;
    }
    fLength = count;
    rest->Layout(port);
    fWidth -= rest->GetWidth();
    return rest;
}

int32_t TextGlyph::OffsetAtX(int32_t x, DrawPort* port)
{
    port->SetStyle(fStyle);
    if (x < fLeft)
        return 0;
    if (x >= fLeft + fWidth)
        return fLength;
    int32_t distance = x - fLeft;
    const char* text = GetText();
    int32_t startWidth = 0;
    for (int32_t at = 0; at < fLength;) {
        int32_t end = std::min(at + UTF8CharLength(uint8_t(text[at])), fLength);
        int32_t endWidth = port->TextWidth(text, end);
        if (endWidth >= distance)
            return distance - startWidth <= endWidth - distance ? at : end;
        startWidth = endWidth;
        at = end;
    }
    return -1;
}

int32_t TextGlyph::XAtOffset(int32_t offset, DrawPort* port)
{
    port->SetStyle(fStyle);
    offset = std::clamp(offset, 0, fLength);
    return fLeft + port->TextWidth(GetText(), offset);
}

int32_t TextGlyph::LocalOffset(int32_t bufferPosition) const
{
    if (fOffset <= bufferPosition && bufferPosition < fOffset + fLength)
        return bufferPosition - fOffset;
    return -1;
}

void TextGlyph::SetVisited(bool visited)
{
    if (visited)
        fStyle.bits |= kStyleVisited;
    else
        fStyle.bits &= ~uint32_t(kStyleVisited);
}
