// The engine as a view: layout with word wrap through the width cache,
// points and offsets, drawing (lines, selection fill and outline, caret,
// the offscreen line), the keyboard, the mouse, activation, the clipboard,
// drag and drop and scrolling.

#include "STEngine.h"

#include "STWidthCache.h"
#include "PrefsRecords.h"
#include "VLineStore.h"
#include "VTextClipboard.h"

#include "AppDefs.h"
#include "Bitmap.h"
#include "Cursor.h"
#include "InterfaceDefs.h"
#include "ScrollBar.h"
#include "Window.h"
#include "YApplication.h"
#include "YMessage.h"

#include <ground/Kernel.h>
#include <ground/TypeCodes.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The line-break set: tab, line feed, space, & * + - / < = > \ ^ | (and
// NUL, which CanBreakAfter also answers for), built when compiling.
constexpr std::array<bool, 256> kLineBreaks = [] {
    std::array<bool, 256> set{};
    for (const char* c = "\t\n &*+-/<=>\\^|"; *c != '\0'; ++c)
        set[uint8(*c)] = true;
    // The loop above stops at the string's terminator, so NUL has to be added on its own.
    set[0] = true;
    return set;
}();

// Serves both as the window's pulse rate outside a drag and as the age the caret's last change
// must exceed before Pulse inverts it again.
constexpr bigtime_t kCaretInterval = 500000;
// The pause between two polls of the mouse in MouseDown and WaitForDrag.
constexpr bigtime_t kTrackInterval = 30000;

// Line feed is left out on purpose: blanks may hang past the right edge of a wrapped line, while a
// line feed ends the line and is tested separately.
bool IsBlank(uint8 c)
{
    return c == ' ' || c == '\t';
}

rgb_color ToColor(PrefsColor c)
{
    return make_color(c.red, c.green, c.blue, c.alpha);
}

} // namespace

// ---- The line-break set ----

void STEngine::InitLineBreakTable()
{
    // The set is made when compiling; nothing is left to build at start-up.
}

// The table has one entry for each uint8 value, so the index needs no check. Bytes of multi-byte
// UTF-8 characters are not in the set, so a word scan does not stop inside one.
bool STEngine::CanBreakAfter(uint8 byte)
{
    return kLineBreaks[byte];
}

// ---- Measuring ----

float STEngine::StyledWidth(int32 from, int32 length, float* ascent, float* descent)
{
    // Goes through the range run by run, adding up the widths and keeping the largest ascent and
    // descent. A zero length leaves all three results at 0.
    float width = 0, a = 0, d = 0;
    STWidthCache* cache = STWidthCache::Shared();
    int32 offset = from;
    int32 left = length;
    while (left > 0) {
        STStyle style = fStyles.nullStyle;
        float runAscent = 0, runDescent = 0;
        int32 n = GetStyleRun(offset, left, &style, &runAscent, &runDescent);
        // Without a run for this offset the null style stands in for everything that is left.
        // Setting n to left also makes this the last round of the loop.
        if (n <= 0) {
            style = fStyles.nullStyle;
            runAscent = std::ceil(style.font.ascent);
            // Leading is counted as part of the descent, here as in FindLineBreak, so a line's
            // ascent and descent together give its full height.
            runDescent = std::ceil(style.font.descent) + std::ceil(style.font.leading);
            n = left;
        }
        width += cache->StringWidth(fText, offset, n, style.font);
        a = std::max(a, runAscent);
        d = std::max(d, runDescent);
        offset += n;
        left -= n;
    }
    if (ascent != nullptr)
        *ascent = a;
    if (descent != nullptr)
        *descent = d;
    return width;
}

// The distance from x to the next tab stop, with x counted from the start of the line. With a tab
// width of 28, x = 30 gives 28 - (30 - 28) = 26, and x = 56, already on a stop, gives a whole 28.
float STEngine::ActualTabWidth(float x) const
{
    float t = fTabWidth;
    // Guards the division below; tabs then take no room here.
    if (t <= 0)
        return 0;
    return t - (x - std::trunc(x / t) * t);
}

// The width from a line's start to an offset on it, tabs stepping to stops.
float STEngine::WidthTo(int32 lineStart, int32 offset)
{
    // Takes tab-free pieces and groups of tabs in turn, because a tab's width depends on the x
    // reached before it.
    float x = 0;
    int32 pos = lineStart;
    while (pos < offset) {
        int32 segment = pos;
        while (segment < offset && ByteAt(segment) != '\t')
            ++segment;
        if (segment > pos) {
            x += StyledWidth(pos, segment - pos);
            pos = segment;
        }
        int32 tabs = 0;
        while (pos < offset && ByteAt(pos) == '\t') {
            ++tabs;
            ++pos;
        }
        // The first tab reaches the next stop and each further one adds a full width. From x = 30
        // with width 28, three tabs add 26 + 2 * 28 = 82 and end at 112, the fourth stop.
        if (tabs > 0)
            x += ActualTabWidth(x) + fTabWidth * float(tabs - 1);
    }
    return x;
}

// ---- Line breaking ----

int32 STEngine::FindLineBreak(int32 from, float* ascent, float* descent, float width)
{
    // Returns the offset where the next line starts and stores the ascent and descent of the line
    // from `from`. Words are added until one reaches the width; the line then ends before it, or
    // after it if just its trailing blanks are too wide.
    int32 length = TextLength();
    // Gets the largest ascent and descent over a range without measuring widths. It also serves
    // empty ranges, which take their metrics from a single style.
    auto metricsOf = [&](int32 offset, int32 count, float* a, float* d) {
        *a = 0;
        *d = 0;
        if (fStyles.runs.CountItems() == 0 || count <= 0) {
            STStyle style = fStyles.runs.CountItems() > 0 ? StyleAt(offset) : fStyles.nullStyle;
            *a = std::ceil(style.font.ascent);
            *d = std::ceil(style.font.descent) + std::ceil(style.font.leading);
            return;
        }
        int32 left = count;
        while (left > 0) {
            float ra = 0, rd = 0;
            int32 n = GetStyleRun(offset, left, nullptr, &ra, &rd);
            if (n <= 0)
                break;
            *a = std::max(*a, ra);
            *d = std::max(*d, rd);
            offset += n;
            left -= n;
        }
    };
    // No text is left, but the empty line still needs a height for the caret. It comes from the
    // last byte's style, or from the null style when there are no runs and that style is valid.
    if (from >= length) {
        if (fStyles.runs.CountItems() > 0) {
            metricsOf(std::max(from - 1, 0), 1, ascent, descent);
        } else if (fStyles.nullStyleValid) {
            metricsOf(from, 0, ascent, descent);
        } else {
            *ascent = *descent = 0;
        }
        return length;
    }
    float lineAscent = 0, lineDescent = 0;
    if (!fWrap) {
        // Goes in as the distance to search and comes back as the distance to the line feed. From
        // offset 10, a span of 5 means a line feed at 15 and a next line at 16.
        int32 span = length - from;
        int32 next = length;
        if (fText.FindChar('\n', from, &span))
            next = from + span + 1;
        metricsOf(from, next - from, ascent, descent);
        return next;
    }

    float x = 0;
    int32 pos = from;
    while (pos < length) {
        // One word: bytes up to a break byte, then the spaces or tabs after it.
        int32 e = pos;
        while (e < length && !CanBreakAfter(ByteAt(e)))
            ++e;
        // A break byte right at the start, such as '+', becomes a word of one byte. Without this
        // step e would stay at pos and the outer loop would not advance. So "a+b" is taken as "a",
        // "+" and "b".
        if (e == pos && e < length) {
            uint8 c = ByteAt(e);
            if (!IsBlank(c) && c != '\n')
                ++e;
        }
        // The end of the word without its trailing blanks, kept for the second fit test below.
        int32 core = e;
        int32 tabs = 0;
        bool sawTab = false;
        bool endsLine = false;
        while (e < length) {
            uint8 c = ByteAt(e);
            // A space after a tab is left for the next word. This keeps the tabs at the tail of
            // the piece, so their width can be worked out once from the x reached before them.
            if (c == ' ' && !sawTab) {
                ++e;
            } else if (c == '\t') {
                sawTab = true;
                ++tabs;
                ++e;
            } else if (c == '\n') {
                ++e;
                endsLine = true;
                break;
            } else {
                break;
            }
        }
        // The line feed takes no width.
        int32 measured = e - pos - (endsLine ? 1 : 0);
        float before = x;
        float wa = 0, wd = 0;
        x += StyledWidth(pos, measured, &wa, &wd);
        if (tabs > 0)
            x += ActualTabWidth(x) + fTabWidth * float(tabs - 1);
        // The piece is too wide with its blanks, so it is tried without them. With a width of 100,
        // a line already 80 wide, a word of 15 and blanks of 10, x is 105, but 95 still fits and
        // the blanks hang over the edge.
        if (x >= width) {
            uint8 last = ByteAt(e - 1);
            bool fits = false;
            if (IsBlank(last) || last == '\n') {
                float rest = before + StyledWidth(pos, core - pos);
                fits = rest < width;
            }
            if (fits) {
                // The word stays with every blank after it and one line feed.
                while (e < length && IsBlank(ByteAt(e)))
                    ++e;
                if (!endsLine && e < length && ByteAt(e) == '\n')
                    ++e;
                lineAscent = std::max(lineAscent, wa);
                lineDescent = std::max(lineDescent, wd);
                pos = e;
                break;
            }
            // For a later word nothing is done here: pos still marks its start, so the line ends
            // before it and the word opens the next line.
            if (pos == from) {
                // Not even the first word fits: byte by byte.
                float bx = 0;
                int32 b = from;
                while (b < core) {
                    // Steps by whole characters, so a multi-byte one is not split between two
                    // lines.
                    int32 n = std::min(CharSizeAt(b), length - b);
                    float w = StyledWidth(b, n);
                    if (bx + w >= width)
                        break;
                    bx += w;
                    b += n;
                }
                pos = std::max(b, from);
                if (pos > from)
                    metricsOf(from, pos - from, &lineAscent, &lineDescent);
            }
            break;
        }
        // A piece that is just a line feed has no measured bytes. Its metrics are read from the
        // line feed's own style, which gives an empty line its height.
        if (measured <= 0 || wa == 0)
            metricsOf(pos, e - pos, &wa, &wd);
        lineAscent = std::max(lineAscent, wa);
        lineDescent = std::max(lineDescent, wd);
        pos = e;
        if (endsLine)
            break;
    }
    // Still no height, for instance when not even one character fitted. At least one byte's style
    // is then asked for it.
    if (lineAscent == 0 && lineDescent == 0)
        metricsOf(from, std::max(pos - from, 1), &lineAscent, &lineDescent);
    *ascent = lineAscent;
    *descent = lineDescent;
    return std::min(pos, length);
}

// Both parameters go in as the lines to lay out and come back as the lines that cover the same
// text afterwards, starting one line earlier where there is one.
void STEngine::RecalcLineBreaks(int32* firstLine, int32* lastLine)
{
    int32 entries = fLines.CountItems();
    int32 a = std::max(*firstLine, 0);
    // The table has a closing entry after the last line, so the last line's index is the item
    // count less two. The same sum appears wherever a line index is limited.
    int32 b = std::min(*lastLine, entries - 2);
    // The range is held as offsets across Layout, since a new layout can number the lines
    // differently.
    int32 start = fLines.OffsetAt(a);
    int32 end = fLines.OffsetAt(std::max(b + 1, a));
    Layout(start, end);
    *firstLine = std::max(LineAt(start) - 1, 0);
    *lastLine = std::max(LineAt(end), *firstLine);
}

void STEngine::SetTextRect(TextRect rect)
{
    fTextRect = rect;
    Refresh(0, TextLength(), true, false);
}

// ---- Points and offsets ----

YPoint STEngine::PointAt(int32 offset, float* height)
{
    int32 length = TextLength();
    // Offsets outside the text are moved to its nearest end, so callers may pass them unchecked.
    offset = std::clamp(offset, 0, length);
    int32 line = LineAt(offset);
    float y = fTextRect.top + fLines.OriginAt(line);
    float h = fLines.OriginAt(line + 1) - fLines.OriginAt(line);
    float x;
    // The place after a final line feed is on an empty line below the last one. For "ab\n", offset
    // 3 gets x = 0 and a y one line further down, with a height taken from the line feed's style.
    if (offset == length && length > 0 && ByteAt(length - 1) == '\n') {
        x = 0;
        y += h;
        STStyle style = StyleAt(length - 1);
        h = std::ceil(style.font.ascent) + std::ceil(style.font.descent) + std::ceil(style.font.leading);
    } else {
        x = WidthTo(fLines.OffsetAt(line), offset);
    }
    if (height != nullptr)
        *height = h;
    return YPoint(fTextRect.left - 1 + x, y);
}

// Finds the offset on a line nearest to x, which is counted from the left of the text rectangle.
// It can return the start of the next line when x is past the end of a wrapped line; OffsetAt
// deals with that.
int32 STEngine::OffsetInLine(int32 line, float x)
{
    int32 lineStart = fLines.OffsetAt(line);
    int32 next = fLines.OffsetAt(line + 1);
    int32 length = TextLength();
    float cx = 0;
    int32 pos = lineStart;
    while (pos < next) {
        uint8 c = ByteAt(pos);
        if (c == '\n')
            break;
        float w;
        int32 n;
        // A tab is as wide as the way to its next stop, so it must be measured from the current cx
        // and not through the font.
        if (c == '\t') {
            w = ActualTabWidth(cx);
            n = 1;
        } else {
            n = std::min(CharSizeAt(pos), length - pos);
            w = StyledWidth(pos, n);
        }
        // The middle of a character decides. For one from 10 to 20, x = 14 gives the offset before
        // it and x = 15 the one after it.
        if (x < cx + w / 2)
            return pos;
        cx += w;
        pos += n;
    }
    return pos;
}

// The inverse of PointAt: the line comes from y and the offset from x. A point above the text
// gives 0 and one below it the text's length, whatever its x.
int32 STEngine::OffsetAt(YPoint point)
{
    int32 length = TextLength();
    if (point.y >= fTextRect.bottom)
        return length;
    if (point.y < fTextRect.top)
        return 0;
    int32 entries = fLines.CountItems();
    int32 line = fLines.IndexOfOrigin(point.y - fTextRect.top);
    if (line > entries - 2)
        return length;
    // Points left of the text count as the line's start.
    float x = std::max(0.0f, point.x - fTextRect.left);
    int32 offset = OffsetInLine(line, x);
    int32 next = fLines.OffsetAt(line + 1);
    // This offset would be shown at the start of the next line. If "foo " wraps before "bar", a
    // click far right of "foo " finds 4 and is moved to 3, which stays on the clicked line. At the
    // very end of the text the offset is kept, so a trailing space can be passed.
    if (offset == next && offset > 0) {
        uint8 before = ByteAt(offset - 1);
        if (before == '\n')
            --offset;
        else if (offset != length && before == ' ')
            --offset;
    }
    return offset;
}

// Covers the range with up to three rectangles: the rest of the first line, the full-width block
// of lines between, and the start of the last line. Some may be invalid, so callers test each one
// before they use it.
void STEngine::GetTextRects(int32 start, int32 end, std::vector<YRect>* rects)
{
    rects->clear();
    if (start >= end)
        return;
    float h1 = 0, h2 = 0;
    YPoint p1 = PointAt(start, &h1);
    YPoint p2 = PointAt(end, &h2);
    // Whole pixels make neighbouring rectangles meet exactly; Highlight relies on this when it
    // looks for seams.
    p1.x = std::ceil(p1.x);
    p1.y = std::ceil(p1.y);
    p2.x = std::ceil(p2.x);
    p2.y = std::ceil(p2.y);
    h1 = std::ceil(h1);
    h2 = std::ceil(h2);
    float left = fTextRect.left, right = fTextRect.right;
    if (p1.y == p2.y) {
        rects->push_back(YRect(std::max(p1.x, left), p1.y, p2.x - 1, p1.y + h1 - 1));
        return;
    }
    rects->push_back(YRect(std::max(p1.x, left), p1.y, right, p1.y + h1 - 1));
    // Present when there are lines between the two ends. With p1.y = 0, h1 = 15 and p2.y = 45 it
    // covers 15 to 44; with p2.y = 15 the two end lines touch and it is left out.
    if (p1.y + h1 <= p2.y - 1)
        rects->push_back(YRect(left, p1.y + h1, right, p2.y - 1));
    // A range that ends at the start of a line has its end point left of the text, so that line
    // gets no rectangle.
    if (p2.x > left)
        rects->push_back(YRect(left, p2.y, p2.x - 1, p2.y + h2 - 1));
}

void STEngine::GetTextRegion(int32 start, int32 end, YRegion* region)
{
    region->MakeEmpty();
    std::vector<YRect> rects;
    GetTextRects(start, end, &rects);
    for (const YRect& r : rects) {
        if (r.IsValid())
            region->Include(r);
    }
}

// ---- Drawing ----

void STEngine::Draw(YRect updateRect)
{
    int32 first = LineAtHeight(updateRect.top);
    int32 last = LineAtHeight(updateRect.bottom);
    // The lines go first and bring the fill of an active selection with them. The caret or the
    // outline of an inactive selection is then drawn over them.
    DrawLines(first, last, -1, false);
    if (IsPrinting())
        return;
    if (fSelStart == fSelEnd) {
        if (fActive && fCaretVisible)
            DrawCaret(fSelStart);
    } else if (!fActive && fSelectable) {
        Highlight(fSelStart, fSelEnd);
    }
    if (fDragCaretOffset >= 0)
        DrawCaret(fDragCaretOffset);
}

// Draws one line's text at the pen's baseline into `target` (the view or
// the offscreen bitmap's view), run by run, tab-free pieces at a time.
static void DrawLineText(STEngine* engine, YView* target, int32 from, int32 to, float left,
    float baseline, float startX)
{
    STTextBuffer& text = engine->TextBuffer();
    STWidthCache* cache = STWidthCache::Shared();
    // The pen is counted from the start of the line, as in WidthTo, so both find the same tab
    // stops. `left` is added just for drawing.
    float x = startX;
    int32 pos = from;
    while (pos < to) {
        STStyle style = engine->StyleBuffer().nullStyle;
        int32 n = engine->GetStyleRun(pos, to - pos, &style, nullptr, nullptr);
        if (n <= 0) {
            style = engine->StyleBuffer().nullStyle;
            n = to - pos;
        }
        YFont font = style.font.ToFont();
        target->SetFont(&font);
        target->SetHighColor(style.color);
        int32 runEnd = pos + n;
        while (pos < runEnd) {
            int32 segment = pos;
            while (segment < runEnd && text.RealCharAt(segment) != '\t')
                ++segment;
            if (segment > pos) {
                // The pointer is valid until the text next changes, so it is used at once and
                // fetched again for the next piece.
                const char* bytes = text.GetString(pos, segment - pos);
                target->DrawString(bytes, segment - pos, YPoint(left + x, baseline));
                // The pen moves by the cached width that layout uses too, which keeps the drawn
                // characters in line with PointAt and OffsetAt.
                x += cache->StringWidth(bytes, segment - pos, style.font);
                pos = segment;
            }
            int32 tabs = 0;
            while (pos < runEnd && text.RealCharAt(pos) == '\t') {
                ++tabs;
                ++pos;
            }
            if (tabs > 0)
                x += engine->ActualTabWidth(x) + engine->TabWidth() * float(tabs - 1);
        }
    }
}

// Paints the selected part of one line in the highlight colour. It has to run before the line's
// text is drawn, or it would cover the text.
void STEngine::FillSelectionOfLine(int32 line, float top, float bottom, const YRect& clip)
{
    int32 lineStart = fLines.OffsetAt(line);
    int32 next = fLines.OffsetAt(line + 1);
    int32 length = TextLength();
    bool lastLine = line >= fLines.CountItems() - 2;
    if (!(fActive && fSelStart != fSelEnd && fSelStart < std::max(next, lastLine ? length + 1 : next)
            && fSelEnd > lineStart))
        return;
    float from = std::max(fTextRect.left, std::ceil(PointAt(std::max(fSelStart, lineStart)).x));
    float to;
    // A selection that goes past the line fills it to the right edge of the clip. The last line is
    // different when the text has no final line feed: with all of "abc" selected the fill stops
    // after the 'c', while with "abc\n" it runs to the edge.
    if (fSelEnd >= next && !(lastLine && fSelEnd == next && (next == 0 || ByteAt(next - 1) != '\n')))
        to = clip.right;
    else
        to = std::ceil(PointAt(fSelEnd).x) - 1;
    if (to < from)
        return;
    PrefsColor highlight = HighlightColor();
    SetDrawingMode(Y_OP_COPY);
    SetLowColor(ToColor(highlight));
    FillRect(YRect(from, top, to, bottom), Y_SOLID_LOW);
    // DrawLines erases with the low colour, so the view's own colour must be back before the next
    // line.
    SetLowColor(ViewColor());
}

// Draws the part of the given lines that can be seen. A startOffset of -1 means whole lines; any
// other value says where the first line changed, so that line can be updated with less flicker.
void STEngine::DrawLines(int32 firstLine, int32 lastLine, int32 startOffset, bool erase)
{
    if (!fAttached)
        return;
    YRect bounds = Bounds();
    YRect text(fTextRect.left, fTextRect.top, fTextRect.right, fTextRect.bottom);
    // One pixel is added around the text rectangle, which takes in the column at left - 1 where
    // PointAt puts the start of a line.
    YRect clip = (IsPrinting() ? fPrintRect : bounds) & text.InsetByCopy(-1, -1);
    if (!clip.IsValid())
        return;
    int32 entries = fLines.CountItems();
    int32 a = std::max(firstLine, LineAtHeight(clip.top));
    int32 b = std::min(lastLine, LineAtHeight(clip.bottom));
    b = std::min(b, entries - 2);
    if (a > b)
        return;
    YRegion region(clip);
    // Paired with PopState at the end, so the clipping and colours set here do not leak out. An
    // early return between the two would break that.
    PushState();
    ConstrainClippingRegion(&region);
    SetLowColor(ViewColor());

    int32 eraseFrom = a;
    // Without the bitmap the first line is erased from just before the changed word, so the part
    // to its left does not flash.
    if (fOffscreen == nullptr && erase && startOffset >= 0) {
        int32 lineStart = fLines.OffsetAt(a);
        int32 s = std::clamp(startOffset, lineStart, TextLength());
        // Goes back to the start of the word and then over the blank before it. In "foo bar" a
        // change at offset 6 moves s to 4 and then to 3, and the erasing starts at the space.
        while (s > lineStart && !IsBlank(ByteAt(s - 1)))
            --s;
        if (s > lineStart)
            --s;
        float top = fTextRect.top + fLines.OriginAt(a);
        float bottom = fTextRect.top + fLines.OriginAt(a + 1) - 1;
        float x = PointAt(s).x;
        SetDrawingMode(Y_OP_COPY);
        FillRect(YRect(x, top, clip.right, bottom), Y_SOLID_LOW);
        // The first line has been erased as far as needed, so the loop starts its full erasing one
        // line later.
        eraseFrom = a + 1;
    }

    for (int32 line = a; line <= b; ++line) {
        int32 lineStart = fLines.OffsetAt(line);
        int32 next = fLines.OffsetAt(line + 1);
        // The line feed has no glyph and is kept out of the drawing.
        int32 end = next;
        if (end > lineStart && ByteAt(end - 1) == '\n')
            --end;
        float top = fTextRect.top + fLines.OriginAt(line);
        float bottom = fTextRect.top + fLines.OriginAt(line + 1) - 1;
        float ascent = fLines.ItemAt(line).ascent;
        if (line == a && startOffset >= 0 && fOffscreen != nullptr) {
            // Through the offscreen bitmap, so the line never shows half drawn.
            float height = bottom - top + 1;
            YRect frame = fOffscreen->Bounds();
            // The bitmap may have been made for a lower line. UseOffscreen takes its height from
            // the first line, which may still be too small here, so the height is tested again
            // and, if needed, a bitmap is made for this very line.
            if (frame.Height() + 1 < height) {
                color_space space = fOffscreen->ColorSpace();
                UseOffscreen(space);
                if (fOffscreen == nullptr || fOffscreen->Bounds().Height() + 1 < height) {
                    delete fOffscreen;
                    fOffscreen = new YBitmap(YRect(0, 0, std::ceil(fTextRect.right - fTextRect.left), height - 1),
                        Y_BITMAP_ACCEPTS_VIEWS, space);
                    fOffscreen->AddChild(new YView(fOffscreen->Bounds(), "", 0, 0));
                }
            }
            YView* into = fOffscreen->ChildAt(0);
            fOffscreen->Lock();
            into->SetViewColor(ViewColor());
            into->SetLowColor(ViewColor());
            // Set on each use, because a line with selected text leaves the view in over mode.
            into->SetDrawingMode(Y_OP_COPY);
            into->FillRect(into->Bounds(), Y_SOLID_LOW);
            // The fill of the selection, in the bitmap's coordinates.
            if (fActive && fSelStart != fSelEnd && fSelStart < next && fSelEnd > lineStart) {
                float from = std::max(0.0f, std::ceil(PointAt(std::max(fSelStart, lineStart)).x) - fTextRect.left);
                float to = fSelEnd >= next ? into->Bounds().right : std::ceil(PointAt(fSelEnd).x) - 1 - fTextRect.left;
                if (to >= from) {
                    into->SetLowColor(ToColor(HighlightColor()));
                    into->FillRect(YRect(from, 0, to, height - 1), Y_SOLID_LOW);
                    into->SetLowColor(ViewColor());
                }
                // The glyphs now go over the fill without painting their own background on top of
                // it.
                into->SetDrawingMode(Y_OP_OVER);
            }
            DrawLineText(this, into, lineStart, end, 0, ascent, 0);
            // Finishes the drawing into the bitmap before it is copied to the screen.
            into->Sync();
            fOffscreen->Unlock();
            SetDrawingMode(Y_OP_COPY);
            // Copies just the part the clip can show, and just this line's height, since the
            // bitmap may be taller.
            YRect source(0, 0, std::min(fOffscreen->Bounds().right, clip.right - fTextRect.left), height - 1);
            DrawBitmap(fOffscreen, source, source.OffsetByCopy(fTextRect.left, top));
            continue;
        }
        SetDrawingMode(Y_OP_COPY);
        if (erase && line >= eraseFrom)
            FillRect(YRect(clip.left, top, clip.right, bottom), Y_SOLID_LOW);
        // The fill is drawn for an active engine alone. HideSelection, Activate and Deactivate use
        // this and change fActive around a redraw to remove or show it.
        bool filled = fActive && fSelStart != fSelEnd && fSelStart < next && fSelEnd > lineStart;
        if (filled) {
            FillSelectionOfLine(line, top, bottom, clip);
            SetDrawingMode(Y_OP_OVER);
        } else {
            SetDrawingMode(erase ? Y_OP_COPY : Y_OP_OVER);
        }
        DrawLineText(this, this, lineStart, end, fTextRect.left, top + ascent, 0);
    }
    SetDrawingMode(Y_OP_COPY);
    PopState();
}

// Paints a range in the highlight colour: the whole area while the engine is active, a thin
// outline while it is not.
void STEngine::Highlight(int32 start, int32 end)
{
    if (start >= end)
        return;
    std::vector<YRect> rects;
    GetTextRects(start, end, &rects);
    YRegion region;
    for (const YRect& r : rects) {
        if (r.IsValid())
            region.Include(r);
    }
    if (!fActive) {
        // Only the outline: the region less its rectangles' insides, joined
        // across the seams where one rectangle sits on the next.
        YRegion inside;
        // Insetting by one pixel leaves a border one pixel wide on each rectangle.
        for (const YRect& r : rects) {
            YRect in = r.InsetByCopy(1, 1);
            if (in.IsValid())
                inside.Include(in);
        }
        for (size_t i = 0; i + 1 < rects.size(); ++i) {
            const YRect& r = rects[i];
            const YRect& t = rects[i + 1];
            // Opens the border between two touching rectangles where they overlap sideways. With
            // one ending at row 14 and the next starting at 15, the seam covers rows 13 to 16 and
            // removes both inner borders. Without overlap the seam is invalid and the borders
            // stay.
            YRect seam(std::max(r.left, t.left) + 1, r.bottom - 1, std::min(r.right, t.right) - 1, t.top + 1);
            if (r.bottom + 1 == t.top && seam.IsValid())
                inside.Include(seam);
        }
        region.Exclude(&inside);
    }
    PushState();
    // The select mode works with both the high and the low colour, so both are set before the
    // region is filled.
    SetDrawingMode(Y_OP_SELECT);
    SetHighColor(ToColor(HighlightColor()));
    SetLowColor(ViewColor());
    FillRegion(&region);
    SetDrawingMode(Y_OP_COPY);
    PopState();
}

// Inverts the pixels, so a second call at the same place removes the caret. Calls therefore come
// in pairs, and the second must come before the text or layout below the caret changes.
void STEngine::DrawCaret(int32 offset)
{
    float height = 0;
    YPoint p = PointAt(offset, &height);
    // Blanks that hang past the edge of a wrapped line can put the offset outside the rectangle;
    // the caret then waits at the right edge.
    float x = std::min(p.x, fTextRect.right);
    PushState();
    SetDrawingMode(Y_OP_INVERT);
    StrokeLine(YPoint(x, p.y), YPoint(x, p.y + height - 1));
    SetDrawingMode(Y_OP_COPY);
    PopState();
}

// Toggles the caret at fSelStart. Code that moves the selection must hide it first, while
// fSelStart is still the place where it was drawn.
void STEngine::InvertCaret()
{
    DrawCaret(fSelStart);
    fCaretVisible = !fCaretVisible;
    // Starts the blink interval again, so a caret that has just been shown stays for a full one.
    fCaretTime = system_time();
}

// Moves the caret that marks the drop place; -1 removes it.
void STEngine::DragCaret(int32 offset)
{
    if (offset == fDragCaretOffset)
        return;
    // A drop inside the active selection changes nothing, as MessageDropped shows, so no caret is
    // offered there.
    if (offset >= 0 && fActive && fSelStart != fSelEnd && offset >= fSelStart && offset <= fSelEnd)
        offset = -1;
    // Tested again because the offset may just have become -1.
    if (offset == fDragCaretOffset)
        return;
    if (fDragCaretOffset >= 0)
        DrawCaret(fDragCaretOffset);
    fDragCaretOffset = offset;
    if (offset >= 0)
        DrawCaret(offset);
}

void STEngine::UpdateScrollbars()
{
    YRect bounds = Bounds();
    if (YScrollBar* bar = ScrollBar(Y_HORIZONTAL)) {
        // For a rectangle from 4 to 504 this gives 4 + 1 + 500 = 505. In a view 300 wide the range
        // then ends at 205 and the large step is 50.
        float dataWidth = std::ceil(fTextRect.left) + 1 + (fTextRect.right - fTextRect.left);
        float max = std::max(0.0f, std::trunc(dataWidth - bounds.Width()));
        bar->SetRange(0, max);
        bar->SetSteps(10, std::trunc(dataWidth / 10));
    }
    if (YScrollBar* bar = ScrollBar(Y_VERTICAL)) {
        float dataHeight = std::ceil(fTextRect.top) + 1 + (fTextRect.bottom - fTextRect.top);
        float max = std::max(0.0f, std::trunc(dataHeight - bounds.Height()));
        bar->SetRange(0, max);
        bar->SetSteps(12, std::trunc(bounds.Height()));
    }
}

// Makes the bitmap anew, one text rectangle wide and one line high. Its single child view covers
// it completely and is the one DrawLines draws through.
void STEngine::UseOffscreen(color_space space)
{
    if (fOffscreen != nullptr) {
        fOffscreen->Lock();
        delete fOffscreen;
        fOffscreen = nullptr;
    }
    float height = std::max(1.0f, fLines.OriginAt(1) - fLines.OriginAt(0));
    // Fewer than three entries mean one line at most, and the height then comes from the null
    // style.
    if (fLines.CountItems() < 3 || height < 1) {
        STStyle style = fStyles.nullStyle;
        height = std::ceil(style.font.ascent) + std::ceil(style.font.descent) + std::ceil(style.font.leading);
    }
    YRect frame(0, 0, std::ceil(fTextRect.right - fTextRect.left), std::ceil(height) - 1);
    fOffscreen = new YBitmap(frame, Y_BITMAP_ACCEPTS_VIEWS, space);
    fOffscreen->AddChild(new YView(frame, "", 0, 0));
}

// ---- Selection ----

void STEngine::DrawRange(int32 x, int32 y)
{
    // The ends may come in either order, so Select can pass an old and a new end without comparing
    // them.
    if (x > y)
        std::swap(x, y);
    // A range that ends just after a line feed does not touch the next line. With a line feed at
    // 5, the range 2 to 6 is cut to 5 and the line after it is not drawn again.
    if (y >= 2 && y > x && ByteAt(y - 1) == '\n')
        --y;
    DrawLines(LineAt(x), LineAt(y), x, true);
}

// Sets the selection and redraws as little as it can. The offsets are limited to the text and put
// in order, so callers may pass any pair.
void STEngine::Select(int32 start, int32 end)
{
    int32 length = TextLength();
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    if (start > end)
        std::swap(start, end);
    // Done even when the range stays the same, so selecting a place again also drops the null
    // style.
    InvalidateNullStyle();
    if (start == fSelStart && end == fSelEnd)
        return;
    // Must come before the new offsets are stored, because InvertCaret draws at fSelStart.
    if (fCaretVisible)
        InvertCaret();
    int32 oldStart = fSelStart, oldEnd = fSelEnd;
    fSelStart = start;
    fSelEnd = end;
    // The offsets are kept even when the text is not selectable; just the drawing is left out.
    if (!fSelectable)
        return;
    if (start == end) {
        if (oldStart != oldEnd)
            DrawRange(oldStart, oldEnd);
        if (fActive && !fCaretVisible)
            InvertCaret();
    } else if (oldStart == oldEnd || end <= oldStart || start >= oldEnd) {
        if (oldStart != oldEnd)
            DrawRange(oldStart, oldEnd);
        DrawRange(start, end);
    } else {
        // Old and new ranges overlap, so just the ends that moved are drawn. Going from 5..10 to
        // 5..14 redraws 10 to 14.
        if (start != oldStart)
            DrawRange(start, oldStart);
        if (end != oldEnd)
            DrawRange(end, oldEnd);
    }
    if (!fActive && start != end && (oldStart != oldEnd || true))
        Highlight(start, end);
}

void STEngine::HideSelection()
{
    if (!fActive)
        return;
    if (fCaretVisible)
        InvertCaret();
    if (fSelStart != fSelEnd && fSelectable) {
        // DrawLines leaves out the fill while fActive is false, so the flag is cleared for this
        // one redraw and then set again.
        fActive = false;
        DrawRange(fSelStart, fSelEnd);
        fActive = true;
    }
}

void STEngine::ShowSelection()
{
    if (!fActive || fSelStart == fSelEnd || !fSelectable)
        return;
    int32 x = fSelStart, y = fSelEnd;
    if (y >= 2 && ByteAt(y - 1) == '\n')
        --y;
    // Nothing moved, so the lines are drawn without erasing; DrawLines puts the fill in and the
    // text over it.
    DrawLines(LineAt(x), LineAt(y), -1, false);
}

// ---- Scrolling ----

void STEngine::ScrollToOffset(int32 offset)
{
    if (Window() == nullptr)
        return;
    float height = 0;
    YPoint p = PointAt(offset, &height);
    YRect bounds = Bounds();
    bool moved = false;
    if (p.x < bounds.left || p.x >= bounds.right) {
        if (YScrollBar* bar = ScrollBar(Y_HORIZONTAL)) {
            // Puts the offset in the middle of the view. For x = 500 in a view 300 wide the bar
            // goes to 350. RevealOffset scrolls just far enough instead.
            bar->SetValue(p.x - float(int32(std::ceil(bounds.Width())) / 2));
            moved = true;
        }
    }
    if (p.y < bounds.top || p.y + height >= bounds.bottom) {
        if (YScrollBar* bar = ScrollBar(Y_VERTICAL)) {
            bar->SetValue(p.y - float(int32(std::ceil(bounds.Height())) / 2));
            moved = true;
        }
    }
    if (moved)
        Window()->UpdateIfNeeded();
}

// Scrolls by the smallest amount that shows the offset, for use after each arrow key.
void STEngine::RevealOffset(int32 offset)
{
    if (Window() == nullptr)
        return;
    offset = std::clamp(offset, 0, TextLength());
    float height = 0;
    YPoint p = PointAt(offset, &height);
    YRect bounds = Bounds();
    bool moved = false;
    if (YScrollBar* bar = ScrollBar(Y_HORIZONTAL)) {
        if (p.x < bounds.left) {
            bar->SetValue(p.x);
            moved = true;
        } else if (p.x >= bounds.right) {
            bar->SetValue(p.x - bounds.Width());
            moved = true;
        }
    }
    if (YScrollBar* bar = ScrollBar(Y_VERTICAL)) {
        if (p.y < bounds.top) {
            bar->SetValue(p.y);
            moved = true;
        } else if (p.y + height > bounds.bottom) {
            // Lines up the bottom of the text line with the bottom of the view. With y = 500, a
            // line height of 15 and a view 300 high the bar goes to 215.
            bar->SetValue(p.y - bounds.Height() + height);
            moved = true;
        }
    }
    if (moved)
        Window()->UpdateIfNeeded();
}

// ---- Keys ----

uint32 STEngine::CurrentModifiers() const
{
    // Prefers the modifiers stored in the current message, which belong to the event being
    // handled, to the state of the keyboard now.
    int32 modifiers = 0;
    if (Window() != nullptr && Window()->CurrentMessage() != nullptr
        && Window()->CurrentMessage()->FindInt32("modifiers", &modifiers) == Y_OK)
        return uint32(modifiers);
    // The local variable hides the function's name, so the global scope must be given.
    return ::modifiers();
}

void STEngine::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes <= 0)
        return;
    if (yeb_app != nullptr)
        yeb_app->ObscureCursor();
    // The caret is removed before a handler can move the text below it; the test at the end brings
    // it back if there is still no range.
    if (fCaretVisible)
        InvertCaret();
    switch (int8(bytes[0])) {
    case Y_BACKSPACE:
        if (fEditable)
            HandleBackspace();
        break;
    case Y_LEFT_ARROW:
    case Y_RIGHT_ARROW:
    case Y_UP_ARROW:
    case Y_DOWN_ARROW:
        // Arrow and page keys do not test fEditable, so read-only text can still be moved through.
        HandleArrowKey(uint32(bytes[0]));
        break;
    case Y_DELETE:
        if (fEditable)
            HandleDelete();
        break;
    case Y_HOME:
    case Y_END:
    case Y_PAGE_UP:
    case Y_PAGE_DOWN:
        HandlePageKey(uint32(bytes[0]));
        break;
    case Y_INSERT:
    case Y_FUNCTION_KEY:
    case Y_ESCAPE:
        YView::KeyDown(bytes, numBytes);
        break;
    default:
        if (fEditable)
            HandleAlphaKey(bytes, numBytes);
        break;
    }
    if (fSelStart == fSelEnd && !fCaretVisible && fActive)
        InvertCaret();
}

void STEngine::HandleBackspace()
{
    int32 start = fSelStart, end = fSelEnd;
    if (start == end) {
        if (start == 0)
            return;
        // Goes back one whole character. CharSizeAt therefore has to give the full size for a
        // character's last byte too, not just for its first.
        start -= CharSizeAt(start - 1);
        start = std::max(start, 0);
    } else if (fActive) {
        // Has to happen while the offsets still match the text on screen, so before RemoveRange.
        Highlight(start, end);
    }
    RemoveRange(start, end);
    // The selection must be valid for the shorter text before Refresh and TextChanged use it.
    fSelStart = fSelEnd = start;
    Refresh(start, start, true, true);
    TextChanged();
}

void STEngine::HandleDelete()
{
    int32 start = fSelStart, end = fSelEnd;
    int32 length = TextLength();
    if (start == end) {
        if (end >= length)
            return;
        end = std::min(end + CharSizeAt(end), length);
    } else if (fActive) {
        Highlight(start, end);
    }
    RemoveRange(start, end);
    fSelStart = fSelEnd = start;
    Refresh(start, start, true, true);
    TextChanged();
}

// Replaces the selection, if there is one, with the typed bytes and leaves the caret after them.
void STEngine::HandleAlphaKey(const char* bytes, int32 numBytes)
{
    bool hadRange = fSelStart != fSelEnd;
    if (hadRange) {
        if (fActive)
            Highlight(fSelStart, fSelEnd);
        RemoveRange(fSelStart, fSelEnd);
        fSelEnd = fSelStart;
    }
    int32 start = fSelStart;
    // Read after the removal and before the insertion. Typing at the end with no range removed has
    // no old text to clear, so Refresh can then skip erasing.
    bool atEnd = start == TextLength();
    InsertAt(bytes, numBytes, start, nullptr);
    fSelStart = fSelEnd = start + numBytes;
    Refresh(start, start + numBytes, hadRange || !atEnd, true);
    TextChanged();
}

void STEngine::HandleArrowKey(uint32 arrowKey)
{
    int32 length = TextLength();
    if (length == 0)
        return;
    bool shift = (CurrentModifiers() & Y_SHIFT_KEY) != 0;
    int32 start = fSelStart, end = fSelEnd;
    int32 reveal = -1;
    // Both helpers move by whole characters and stay within the text.
    auto back = [&](int32 o) { return o > 0 ? std::max(o - CharSizeAt(o - 1), 0) : o; };
    auto forward = [&](int32 o) { return o < length ? std::min(o + CharSizeAt(o), length) : o; };
    switch (arrowKey) {
    case Y_UP_ARROW:
        // With a range and no shift, up and down act like left and right: the range collapses to
        // its start or its end.
        if (start == end || shift) {
            YPoint p = PointAt(start);
            // Adds back the pixel PointAt takes off and looks one pixel above the line. From the
            // first line this lies above the text, where OffsetAt gives 0.
            int32 o = OffsetAt(YPoint(p.x + 1, p.y - 1));
            if (shift)
                start = o;
            else
                start = end = o;
            reveal = o;
            break;
        }
        [[fallthrough]];
    case Y_LEFT_ARROW:
        if (shift) {
            // With shift, left and up move the start of the range, while right and down move its
            // end.
            start = back(start);
        } else if (start != end) {
            end = start;
        } else {
            start = end = back(start);
        }
        reveal = start;
        break;
    case Y_DOWN_ARROW:
        if (start == end || shift) {
            float height = 0;
            YPoint p = PointAt(end, &height);
            // The first row below the current line. From the last line OffsetAt gives the end of
            // the text.
            int32 o = OffsetAt(YPoint(p.x + 1, p.y + height));
            if (shift)
                end = o;
            else
                start = end = o;
            reveal = o;
            break;
        }
        [[fallthrough]];
    case Y_RIGHT_ARROW:
        if (shift) {
            end = forward(end);
        } else if (start != end) {
            start = end;
        } else {
            start = end = forward(end);
        }
        reveal = end;
        break;
    default:
        return;
    }
    fStyles.nullStyleValid = false;
    Select(start, end);
    RevealOffset(reveal);
}

// Home, End and the page keys move the view alone; the caret and the selection stay where they
// are.
void STEngine::HandlePageKey(uint32 pageKey)
{
    switch (pageKey) {
    case Y_HOME:
        ScrollToOffset(0);
        break;
    case Y_END:
        ScrollToOffset(TextLength());
        break;
    case Y_PAGE_UP:
    case Y_PAGE_DOWN:
        if (YScrollBar* bar = ScrollBar(Y_VERTICAL)) {
            float step = std::trunc(Bounds().Height());
            bar->SetValue(bar->Value() + (pageKey == Y_PAGE_UP ? -step : step));
            if (Window() != nullptr)
                Window()->UpdateIfNeeded();
        }
        break;
    default:
        break;
    }
}

// ---- Mouse ----

void STEngine::SetCursorShape(bool ibeam)
{
    if (yeb_app != nullptr)
        yeb_app->SetCursor(ibeam ? Y_I_BEAM_CURSOR : Y_HAND_CURSOR);
}

// Handles a press until the button is released: it may start a drag, or it selects by characters,
// words or lines, depending on fClickCount, and scrolls while the mouse is outside the view.
void STEngine::MouseDown(YPoint where)
{
    if (!fSelectable)
        return;
    // The press that brings the focus does nothing else, so it leaves the selection as it was.
    if (!IsFocus()) {
        MakeFocus(true);
        return;
    }
    if (fCaretVisible)
        InvertCaret();
    uint32 mods = CurrentModifiers();
    bool shift = (mods & Y_SHIFT_KEY) != 0;
    int32 buttons = Y_PRIMARY_MOUSE_BUTTON;
    if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
        Window()->CurrentMessage()->FindInt32("buttons", &buttons);
    int32 o = OffsetAt(where);
    bigtime_t now = system_time();
    bigtime_t interval = 500000;
    get_click_speed(&interval);
    bool doubleClick = now - fClickTime <= interval;

    // A press inside the selection may begin a drag. If the button is released first, the code
    // goes on and treats it as a plain click. Quick second clicks are kept out so that they can
    // select a word.
    if (fSelStart != fSelEnd && !shift && !doubleClick && buttons == Y_PRIMARY_MOUSE_BUTTON
        && o >= fSelStart && o < fSelEnd) {
        if (WaitForDrag(where)) {
            InitiateDrag();
            return;
        }
    }
    if (!doubleClick || o != fClickOffset) {
        fClickOffset = o;
        fClickCount = 1;
        fClickTime = now;
        // With shift the old range is kept, because it is about to be extended.
        if (!shift)
            Select(o, o);
    } else if (fClickCount < 2) {
        fClickCount = 2;
        fClickTime = now;
    } else {
        // The third click selects whole lines, marked by a count of 0. Clearing the time makes the
        // next press start at one again.
        fClickCount = 0;
        fClickTime = 0;
    }

    // With shift this is the end that stays in place. For a selection of 5..10, a press at 12
    // keeps 5 and gives 5..12, and a press at 3 keeps 10 and gives 3..10.
    int32 anchor = o > fSelStart ? fSelStart : fSelEnd;
    // Without shift, this test and the next together set the anchor to the pressed offset for
    // every click count.
    if (!shift)
        anchor = fClickCount == 1 ? o : anchor;
    if (!shift && fClickCount != 1)
        anchor = o;
    YPoint point = where;
    uint32 held = uint32(buttons);
    for (;;) {
        int32 a = std::min(anchor, o), b = std::max(anchor, o);
        if (fClickCount == 0) {
            int32 la = LineAt(a), lb = LineAt(b);
            // With shift the anchored end stays exactly where it was and just the moving end grows
            // to whole lines. Word selection below follows the same rule.
            if (!(shift && a == anchor))
                a = fLines.OffsetAt(la);
            if (!(shift && b == anchor))
                b = lb + 1 < fLines.CountItems() - 1 ? fLines.OffsetAt(lb + 1) : TextLength();
        } else if (fClickCount == 2) {
            int32 s, e;
            if (!(shift && a == anchor)) {
                FindWord(a, &s, &e);
                a = s;
            }
            if (!(shift && b == anchor)) {
                FindWord(b, &s, &e);
                b = e;
            }
        }
        Select(a, b);
        YRect bounds = Bounds();
        bool scrolled = false;
        if (YScrollBar* bar = ScrollBar(Y_HORIZONTAL)) {
            // Zero inside the view, otherwise the distance outside it, so scrolling gets faster
            // the further out the mouse is.
            float dx = point.x < bounds.left ? point.x - bounds.left : point.x > bounds.right ? point.x - bounds.right : 0;
            if (std::trunc(dx) != 0) {
                bar->SetValue(bar->Value() + std::trunc(dx));
                scrolled = true;
            }
        }
        if (YScrollBar* bar = ScrollBar(Y_VERTICAL)) {
            float dy = point.y < bounds.top ? point.y - bounds.top : point.y > bounds.bottom ? point.y - bounds.bottom : 0;
            if (std::trunc(dy) != 0) {
                bar->SetValue(bar->Value() + std::trunc(dy));
                scrolled = true;
            }
        }
        if (scrolled && Window() != nullptr)
            Window()->UpdateIfNeeded();
        // Without a window there is no mouse to follow, so one pass sets the selection.
        if (held == 0 || Window() == nullptr)
            break;
        snooze(kTrackInterval);
        GetMouse(&point, &held, true);
        if (held == 0)
            break;
        o = OffsetAt(point);
    }
    SetCursorShape(fSelStart == fSelEnd);
    if (fSelStart == fSelEnd && fActive && !fCaretVisible)
        InvertCaret();
}

// Waits until the press is decided: true once the mouse is more than 3 away on either axis, false
// when the button is released before that or there is no window.
bool STEngine::WaitForDrag(YPoint where)
{
    if (Window() == nullptr)
        return false;
    for (;;) {
        YPoint point;
        uint32 buttons = 0;
        GetMouse(&point, &buttons, false);
        if ((buttons & Y_PRIMARY_MOUSE_BUTTON) == 0)
            return false;
        if (std::fabs(point.x - where.x) > 3 || std::fabs(point.y - where.y) > 3)
            return true;
        snooze(kTrackInterval);
    }
}

void STEngine::UpdateCursor(YPoint where)
{
    YPoint point;
    uint32 buttons = 0;
    GetMouse(&point, &buttons, false);
    // While a button is down the cursor is left as it is.
    if (buttons != 0)
        return;
    if (fSelStart == fSelEnd) {
        SetCursorShape(true);
        return;
    }
    YRegion region;
    GetTextRegion(fSelStart, fSelEnd, &region);
    // A hand over the selected text, which can be dragged, and an I-beam elsewhere.
    SetCursorShape(!region.Contains(where));
}

void STEngine::MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage)
{
    switch (transit) {
    case Y_ENTERED_VIEW:
        if (fActive && dragMessage == nullptr)
            UpdateCursor(where);
        break;
    case Y_INSIDE_VIEW:
        if (dragMessage != nullptr) {
            // A drag started here has already been accepted, so its message is not tested again on
            // each move.
            if (fEditable && (fTrackingDrag || AcceptsDrop(dragMessage)))
                TrackDrag(where);
        } else if (fActive && fSelectable) {
            UpdateCursor(where);
        }
        break;
    case Y_EXITED_VIEW:
        DragCaret(-1);
        if (fActive)
            SetCursorShape(false);
        break;
    default:
        YView::MouseMoved(where, transit, dragMessage);
        break;
    }
}

// ---- Activation and the caret ----

void STEngine::AttachedToWindow()
{
    YView::AttachedToWindow();
    fAttached = true;
    if (Window() != nullptr)
        Window()->SetPulseRate(kCaretInterval);
    // Nothing is drawn in the new window yet, so the flags must say so. A stale fCaretVisible
    // would make the next InvertCaret draw a caret and record it as hidden.
    fCaretVisible = false;
    fCaretTime = 0;
    fClickCount = 0;
    fClickTime = 0;
    fDragCaretOffset = -1;
    fTrackingDrag = false;
    fActive = false;
    Refresh(0, TextLength(), true, false);
    UpdateScrollbars();
}

void STEngine::DetachedFromWindow()
{
    YView::DetachedFromWindow();
    // Cleared directly and not through Deactivate, which would draw. AttachedToWindow resets the
    // rest of the caret state.
    fActive = false;
    fAttached = false;
}

void STEngine::Pulse()
{
    // The time is tested because pulses come more often during a drag, and the caret should not
    // blink faster then.
    if (fActive && fSelStart == fSelEnd && system_time() - fCaretTime > kCaretInterval)
        InvertCaret();
    if (fTrackingDrag) {
        YPoint point;
        uint32 buttons = 0;
        GetMouse(&point, &buttons, false);
        // The drag ended somewhere else, so the drop caret and the faster pulse are put away here.
        if (buttons == 0) {
            fTrackingDrag = false;
            DragCaret(-1);
            if (Window() != nullptr)
                Window()->SetPulseRate(kCaretInterval);
        } else if (fEditable) {
            // Keeps the view scrolling while the mouse rests near an edge and sends no moves.
            TrackDrag(point);
        }
    }
}

void STEngine::WindowActivated(bool active)
{
    YView::WindowActivated(active);
    // The engine is active when the view has the focus and its window is active. Comparing with
    // fActive makes Activate and Deactivate run just on a real change.
    bool should = IsFocus() && Window() != nullptr && Window()->IsActive();
    if (should && !fActive)
        Activate();
    else if (!should && fActive)
        Deactivate();
}

void STEngine::MakeFocus(bool focus)
{
    YView::MakeFocus(focus);
    bool should = focus && Window() != nullptr && Window()->IsActive();
    if (should && !fActive)
        Activate();
    else if (!should && fActive)
        Deactivate();
}

void STEngine::Activate()
{
    // Set before drawing, because the selection is filled only while this is true.
    fActive = true;
    if (fSelStart == fSelEnd) {
        if (!fCaretVisible)
            InvertCaret();
    } else if (fSelectable) {
        DrawRange(fSelStart, fSelEnd);
    }
}

void STEngine::Deactivate()
{
    // The order matters: the caret goes first, then the flag, so that the redraw leaves out the
    // fill and Highlight draws just an outline.
    if (fCaretVisible)
        InvertCaret();
    fActive = false;
    if (fSelStart != fSelEnd && fSelectable) {
        DrawRange(fSelStart, fSelEnd);
        Highlight(fSelStart, fSelEnd);
    }
}

void STEngine::FrameResized(float newWidth, float newHeight)
{
    YView::FrameResized(newWidth, newHeight);
    // The text rectangle does not follow the frame, so the text keeps its layout and just the
    // ranges of the bars change.
    UpdateScrollbars();
}

// ---- Clipboard ----

void STEngine::Copy()
{
    if (fClipboard == nullptr || !fClipboard->Lock())
        return;
    fClipboard->Clear();
    // GetString's bytes are not terminated, so the length is passed along. Just the text goes to
    // the clipboard, without its styles.
    fClipboard->SetText(std::string(GetString(fSelStart, fSelEnd - fSelStart), size_t(fSelEnd - fSelStart)));
    fClipboard->Commit();
    fClipboard->Unlock();
}

void STEngine::Cut()
{
    Copy();
    Delete();
}

bool STEngine::AcceptsPaste()
{
    if (!fEditable || fClipboard == nullptr || !fClipboard->Lock())
        return false;
    std::string text;
    bool has = fClipboard->GetText(&text);
    fClipboard->Unlock();
    return has;
}

void STEngine::Paste()
{
    // AcceptsPaste has also made sure that there is a clipboard. It has released the lock again,
    // so the text is fetched and tested once more below.
    if (!AcceptsPaste() || !fClipboard->Lock())
        return;
    std::string text;
    bool has = fClipboard->GetText(&text);
    fClipboard->Unlock();
    if (!has)
        return;
    if (fSelStart != fSelEnd) {
        if (fActive)
            Highlight(fSelStart, fSelEnd);
        RemoveRange(fSelStart, fSelEnd);
        fSelEnd = fSelStart;
    }
    Insert(text.data(), int32(text.size()));
}

void STEngine::MessageReceived(YMessage* message)
{
    // Dropped messages go to MessageDropped below, except for replies that say a message was not
    // understood.
    if (!message->WasDropped() || message->what == Y_MESSAGE_NOT_UNDERSTOOD) {
        switch (message->what) {
        case Y_CUT:
            Cut();
            return;
        case Y_COPY:
            Copy();
            return;
        case Y_PASTE:
            Paste();
            return;
        default:
            YView::MessageReceived(message);
            return;
        }
    }
    YPoint offset;
    // The drop point comes in screen coordinates, while OffsetAt needs the view's.
    YPoint point = ConvertFromScreen(message->DropPoint(&offset));
    if (!MessageDropped(message, point, offset))
        YView::MessageReceived(message);
}

// ---- Drag and drop ----

bool STEngine::AcceptsDrop(const YMessage* message)
{
    const void* data = nullptr;
    ssize_t size = 0;
    return fEditable && message->FindData("text/plain", Y_MIME_TYPE, &data, &size) == Y_OK;
}

void STEngine::InitiateDrag()
{
    YMessage drag(Y_SIMPLE_DATA);
    int32 length = fSelEnd - fSelStart;
    drag.AddData("text/plain", Y_MIME_TYPE, GetString(fSelStart, length), length);
    int32 size = 0;
    // A malloc'ed copy, so the tags can be cleared without touching the engine's own styles.
    STRunArray* runs = RunArray(fSelStart, fSelEnd, &size);
    for (int32 i = 0; i < runs->count; ++i)
        runs->runs[i].tag = 0;
    drag.AddData("style", 'STEs', runs, size);
    std::free(runs);
    YRegion region;
    GetTextRegion(fSelStart, fSelEnd, &region);
    // Limits the dragged frame to what can be seen, with the whole view as a fallback when none of
    // the selection is.
    YRect frame = region.Frame() & Bounds();
    if (!frame.IsValid())
        frame = Bounds();
    SetCursorShape(false);
    DragMessage(&drag, frame, this);
    fTrackingDrag = true;
    // Faster pulses let Pulse call TrackDrag often enough to scroll evenly; the normal rate comes
    // back when the drag ends.
    if (Window() != nullptr)
        Window()->SetPulseRate(100000);
}

void STEngine::TrackDrag(YPoint where)
{
    YRect bounds = Bounds();
    // A drag from elsewhere just moves the drop caret; scrolling at the edges is for drags started
    // here.
    if (!fTrackingDrag) {
        if (bounds.Contains(where))
            DragCaret(OffsetAt(where));
        return;
    }
    // Scrolling works from 14 inside an edge to 14 outside it. Further out the call does nothing.
    YRect grown = bounds.InsetByCopy(-14, -14);
    if (!grown.Contains(where))
        return;
    bool scrolled = false;
    if (YScrollBar* bar = ScrollBar(Y_HORIZONTAL)) {
        float dx = 0;
        // Five times the depth into the border. A mouse 4 from the left edge gives dx = 4 - 14 =
        // -10 and scrolls by -50.
        if (where.x < bounds.left + 14)
            dx = where.x - (bounds.left + 14);
        else if (where.x > bounds.right - 14)
            dx = where.x - (bounds.right - 14);
        if (std::trunc(5 * dx) != 0) {
            bar->SetValue(bar->Value() + std::trunc(5 * dx));
            scrolled = true;
        }
    }
    if (YScrollBar* bar = ScrollBar(Y_VERTICAL)) {
        float dy = 0;
        if (where.y < bounds.top + 14)
            dy = where.y - (bounds.top + 14);
        else if (where.y > bounds.bottom - 14)
            dy = where.y - (bounds.bottom - 14);
        if (std::trunc(5 * dy) != 0) {
            float before = bar->Value();
            bar->SetValue(before + std::trunc(5 * dy));
            // Counts as scrolled only if the bar really moved, so at the end of its range the drop
            // caret can still be shown.
            scrolled = scrolled || bar->Value() != before;
        }
    }
    if (scrolled) {
        DragCaret(-1);
        if (Window() != nullptr)
            Window()->UpdateIfNeeded();
    } else {
        DragCaret(OffsetAt(where));
    }
}

// Returns false for a message it does not accept, which MessageReceived then hands to the base
// class.
bool STEngine::MessageDropped(YMessage* message, YPoint where, YPoint)
{
    if (fTrackingDrag) {
        fTrackingDrag = false;
        if (Window() != nullptr)
            Window()->SetPulseRate(kCaretInterval);
    }
    DragCaret(-1);
    if (fActive)
        SetCursorShape(true);
    if (!AcceptsDrop(message))
        return false;
    int32 o = OffsetAt(where);
    if (fActive && fSelStart != fSelEnd) {
        // Dropping a selection onto itself changes nothing, but the message counts as handled.
        if (o >= fSelStart && o <= fSelEnd)
            return true;
        // The offset must allow for the text about to be removed. With 2..5 selected, a drop at 9
        // becomes 6.
        if (o > fSelEnd)
            o -= fSelEnd - fSelStart;
        Highlight(fSelStart, fSelEnd);
        int32 start = fSelStart;
        RemoveRange(fSelStart, fSelEnd);
        fSelEnd = fSelStart;
        Refresh(start, start, true, false);
    }
    fSelStart = fSelEnd = o;
    const void* data = nullptr;
    ssize_t size = 0;
    if (message->FindData("text/plain", Y_MIME_TYPE, &data, &size) == Y_OK && size > 0) {
        const void* runData = nullptr;
        ssize_t runSize = 0;
        const STRunArray* runs = nullptr;
        // Styles are optional: without them runs stays null and the text goes in alone.
        if (message->FindData("style", 'STEs', &runData, &runSize) == Y_OK)
            runs = STRunArray::CopyChecked(runData, runSize, int32(size), message->IsSourceRemote());
        Insert(static_cast<const char*>(data), int32(size), runs);
        std::free(const_cast<STRunArray*>(runs));
        // Leaves the dropped text selected.
        Select(o, o + int32(size));
    }
    if (!fActive)
        Highlight(fSelStart, fSelEnd);
    return true;
}

// ---- The control tool ----

std::string STEngine::ReportedText() const
{
    // Text() only writes the terminator into the gap's slack.
    return std::string(const_cast<STEngine*>(this)->Text(), size_t(TextLength()));
}

std::string STEngine::ReportedValue() const
{
    return std::to_string(fSelStart) + "," + std::to_string(fSelEnd);
}
