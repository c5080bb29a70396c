// The drawing half of YTermView: painting the store's lines with their
// colours and styles, the cursor and the selection, the font and the grid
// it gives, and the preference block. Without a window nothing is painted:
// the model's changes stay in the store and are drawn from it once the view
// is on screen.

#include "YTermView.h"

#include "Beep.h"
#include "TermData.h"
#include "Window.h"
#include "YMessage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Gives the opaque colour of an entry of the colour map. Cells and preferences hold one-byte
// indices, and this turns one into the rgb_color that the drawing calls take; alpha is set here
// because the map yields red, green and blue only.
rgb_color ColorOf(uint8 index)
{
    rgb_color color;
    YTermView::ColorForIndex(index, &color.red, &color.green, &color.blue);
    color.alpha = 255;
    return color;
}

}   // namespace

// ---- font and grid

void YTermView::MeasureFont()
{
    // Takes the cell from the current font: the width of "M" serves as the width of every column,
    // so the grid fits a fixed-width font. This must run after each change of fFont, since drawing
    // and hit testing divide by these values.
    font_height height;
    fFont.GetHeight(&height);
    fCharWidth = fFont.StringWidth("M");
    // A font that reports no width would otherwise make the divisions by fCharWidth fail.
    if (fCharWidth <= 0)
        fCharWidth = 1;
    fAscent = std::ceil(height.ascent);
    // Each part is rounded up on its own, which keeps the line height a whole number of at least
    // 1: ascent 9.3, descent 2.4 and leading 0 give 10 + 3 + 0 = 13. KeepGrid and PaintDamage cast
    // it to an integer and lose nothing.
    fLineHeight = std::max(1.0f, fAscent + std::ceil(height.descent) + std::ceil(height.leading));
    font_family family;
    font_style style;
    fFont.GetFamilyAndStyle(&family, &style);
    fFamilyAndStyle = std::string(family) + "/" + style;
    SetFont(&fFont);
}

// Takes "Family/Style", the form MeasureFont stores in fFamilyAndStyle, and splits it at the first
// slash. Without a slash the whole string is the family and the style goes in as null. When the
// font refuses the name, the metrics and the grid stay as they were.
void YTermView::SetFontFamily(const char* familyAndStyle)
{
    std::string joined = familyAndStyle != nullptr ? familyAndStyle : "";
    size_t slash = joined.find('/');
    std::string family = joined.substr(0, slash);
    std::string style = slash == std::string::npos ? std::string() : joined.substr(slash + 1);
    if (fFont.SetFamilyAndStyle(family.c_str(), style.empty() ? nullptr : style.c_str()) != Y_OK)
        return;
    // The old height is kept before MeasureFont overwrites it, because KeepGrid needs it to find
    // which line was at the top.
    float lineHeight = fLineHeight;
    MeasureFont();
    if (fAttached)
        KeepGrid(lineHeight);
}

// Sizes of zero or below and the size already in use are ignored, so repeating a size neither
// moves the view nor asks for a new window size.
void YTermView::SetFontSize(float size)
{
    if (size <= 0 || size == fFont.Size())
        return;
    float lineHeight = fLineHeight;
    fFont.SetSize(size);
    MeasureFont();
    if (fAttached)
        KeepGrid(lineHeight);
}

void YTermView::KeepGrid(float oldLineHeight)
{
    // The grid stays; the window grows or shrinks around it. The view's
    // scroll position is in pixels: it moves to the line it showed at the
    // top, at the new height, or every row would be drawn lines off.
    int32 line = int32(std::lround(Bounds().top / oldLineHeight));
    // With an old height of 13 and the top at 130, the line is 10; at a new height of 16 the view
    // moves to 160.
    int32 top = line * int32(fLineHeight);
    ScrollTo(0, float(top));
    PostScrollState(top);
    AskForSize();
    Invalidate();
}

// Posts the pixel size that the present grid needs, and changes nothing itself. A grid of 80 by 24
// with cells of 7 by 13 asks for 560 by 312.
void YTermView::AskForSize()
{
    YMessage* size = new YMessage('size');
    size->AddPoint("", YPoint(float(fWidth) * fCharWidth, float(fHeight) * fLineHeight));
    fBossNode.PostMessage(size);
}

void YTermView::FrameResized(float width, float height)
{
    // A frame's width is one less than the pixels it covers, hence the + 1: 559 with cells 7 wide
    // gives 560 / 7 = 80 columns. The small addend keeps a quotient that rounding left just under
    // a whole number from losing a column.
    int32 columns = std::max(1, int32((width + 1) / fCharWidth + 0.001f));
    int32 rows = std::clamp(int32((height + 1) / fLineHeight + 0.001f), 1, int32(kTermLines));
    // Many pixel sizes give the same grid; stopping here keeps them from causing a repaint or a
    // size report to the shell.
    if (columns == fWidth && rows == fHeight)
        return;
    FlushLineCache();
    SetSize(columns, rows);
    FollowCursor();
    ScheduleSizeReport();
    PostScrollState();
    Invalidate();
}

// ---- painting

void YTermView::Draw(YRect updateRect)
{
    // Guards the divisions below while the font has not been measured.
    if (fLineHeight <= 0)
        return;
    int32 first = std::max(0, int32(std::floor(updateRect.top / fLineHeight)));
    int32 last = std::min(int32(kTermLines) - 1, int32(std::floor(updateRect.bottom / fLineHeight)));
    int32 firstColumn = std::max(0, int32(std::floor(updateRect.left / fCharWidth)));
    // The last column is exclusive, as DrawRow expects; the + 1 takes in the column that the right
    // edge touches.
    int32 lastColumn = int32(std::floor(updateRect.right / fCharWidth)) + 1;
    for (int32 line = first; line <= last; line++)
        DrawRow(line, firstColumn, lastColumn);
}

bool YTermView::CellSelected(int32 line, int32 column) const
{
    // Equal ends mean no selection. Otherwise the range is half open, and since a position holds
    // the line above the low 16 bits and the column in them, one integer comparison orders cells
    // across lines.
    if (fSelectionStart == fSelectionEnd)
        return false;
    int32 position = Position(line, column);
    return position >= fSelectionStart && position < fSelectionEnd;
}

// Draws a run of cells from the point of its first cell, every cell in its
// own column. Text is drawn as UTF-8, where a byte above 0x7F is a part of
// a character: a whole character shows in the cell of its first byte and
// the cells of its other bytes stay empty; a byte that is no whole
// character shows alone in its cell.
void YTermView::DrawCells(const char* text, int32 count, YPoint where)
{
    // Pure ASCII, the common case, goes out in a single call and relies on the font's advance
    // matching the cell width. Other text is placed piece by piece below, so that multi-byte
    // characters don't shift what follows them.
    int32 ascii = 0;
    while (ascii < count && uint8(text[ascii]) < 0x80)
        ascii++;
    if (ascii == count) {
        DrawString(text, count, where);
        return;
    }
    int32 column = 0;
    while (column < count) {
        int32 length = 1;
        uint8 lead = uint8(text[column]);
        if (lead < 0x80) {
            while (column + length < count && uint8(text[column + length]) < 0x80)
                length++;
        } else {
            // The lead byte tells the length of the character. Continuation bytes, 0xC0, 0xC1 and
            // values above 0xF4 can't start one and count as a single byte.
            int32 want = lead >= 0xC2 && lead <= 0xDF ? 2
                : lead >= 0xE0 && lead <= 0xEF        ? 3
                : lead >= 0xF0 && lead <= 0xF4        ? 4
                                                      : 1;
            // A character cut off by the end of the run is not whole, and the short-circuit in the
            // loop then keeps it from reading past count.
            bool whole = column + want <= count;
            for (int32 i = 1; whole && i < want; i++)
                whole = (uint8(text[column + i]) & 0xC0) == 0x80;
            if (whole)
                length = want;
        }
        // The x position comes from the byte's column, not from the width drawn so far. For the
        // bytes C3 A9 78, the two-byte character is drawn at column 0 and the x at column 2, with
        // column 1 left empty.
        DrawString(text + column, length, YPoint(where.x + float(column) * fCharWidth, where.y));
        column += length;
    }
}

// Paints one stored line from firstColumn up to (not including) lastColumn,
// -1 for the whole width.
void YTermView::DrawRow(int32 line, int32 firstColumn, int32 lastColumn)
{
    // Paints in three layers: the plain background over the whole range, then runs of stored
    // cells, then the part of the selection that lies past the stored text. Rectangles include
    // their last pixel, hence the - 1 on the bottom and right edges.
    float top = float(line) * fLineHeight;
    float bottom = top + fLineHeight - 1;
    float right = lastColumn < 0 ? 9999.0f : float(lastColumn) * fCharWidth - 1;
    SetDrawingMode(Y_OP_COPY);
    SetHighColor(ColorOf(fTextBackground));
    FillRect(YRect(float(firstColumn) * fCharWidth, top, right, bottom));

    int32 length = std::min(LineLength(line), int32(kTermLineCells));
    int32 end = lastColumn < 0 ? length : std::min(lastColumn, length);
    float baseline = top + fAscent;
    float size = fFont.Size();
    int32 column = std::max(firstColumn, 0);
    // A run can't be longer than the stored line, whose length is capped at kTermLineCells above,
    // so the buffer holds it with its terminator.
    char text[kTermLineCells + 1];
    while (column < end) {
        // A run of cells that draw alike.
        Cell cell = ReadCell(line, column);
        bool selected = CellSelected(line, column);
        // A cell keeps its character in the low byte and flags, foreground and background above
        // it. The key drops the character and puts the selected state in its place, so cells with
        // different letters but the same appearance share one run.
        uint32 look = (cell & 0xFFFFFF00u) | (selected ? 1u : 0u);
        int32 runEnd = column;
        int32 count = 0;
        while (runEnd < end) {
            Cell next = ReadCell(line, runEnd);
            uint32 nextLook = (next & 0xFFFFFF00u) | (CellSelected(line, runEnd) ? 1u : 0u);
            if (nextLook != look)
                break;
            char c = char(next & 0xFF);
            text[count++] = c == 0 ? ' ' : c;
            runEnd++;
        }
        text[count] = '\0';
        uint8 flags = uint8(cell >> 8);
        uint8 foreground = uint8(cell >> 16);
        uint8 background = uint8(cell >> 24);
        // The cursor wins over the selection, and the selection over inverse. The cursor flag is
        // part of the run key, so these colours don't spread to neighbouring cells without it.
        if (flags & kTermCursor) {
            foreground = fCursorForeground;
            background = fCursorBackground;
        } else if (selected) {
            foreground = fSelectionForeground;
            background = fSelectionBackground;
        } else if (flags & kTermInverse) {
            std::swap(foreground, background);
        }
        float left = float(column) * fCharWidth;
        float runRight = float(runEnd) * fCharWidth - 1;
        SetDrawingMode(Y_OP_COPY);
        SetHighColor(ColorOf(background));
        FillRect(YRect(left, top, runRight, bottom));
        SetHighColor(ColorOf(foreground));
        SetLowColor(ColorOf(background));
        // Bold is the same text drawn twice, first one pixel to the right and one up, then in its
        // proper place. Below size 24 the second pass blends instead of covering.
        if (flags & kTermBold) {
            SetDrawingMode(Y_OP_OVER);
            DrawCells(text, count, YPoint(left + 1, baseline - 1));
            SetDrawingMode(size < 24 ? Y_OP_BLEND : Y_OP_OVER);
            DrawCells(text, count, YPoint(left, baseline));
        } else {
            SetDrawingMode(Y_OP_OVER);
            DrawCells(text, count, YPoint(left, baseline));
        }
        if (flags & kTermUnderline) {
            // The underline grows with the font: size 12 gives one pixel, starting one below the
            // baseline, while size 24 gives two pixels, starting three below it.
            int32 thickness = int32(size) / 24 + 1;
            float y = baseline + float(thickness) + (size >= 18 ? 1 : 0);
            SetDrawingMode(Y_OP_COPY);
            FillRect(YRect(left, y, runRight, y + float(thickness) - 1));
        }
        column = runEnd;
    }
    // A selection past the line's end fills its columns, to the right edge
    // when it goes on to the next line.
    if (fSelectionStart != fSelectionEnd) {
        // Columns before end were already painted with their selection colours by the runs, so the
        // fill starts after them.
        int32 from = std::max(end, std::max(firstColumn, 0));
        int32 lineStart = Position(line, 0);
        int32 nextLine = Position(line + 1, 0);
        if (fSelectionStart < nextLine && fSelectionEnd > lineStart) {
            int32 selFrom = std::max(from, fSelectionStart > lineStart ? fSelectionStart - lineStart : 0);
            float fillRight;
            if (fSelectionEnd >= nextLine)
                fillRight = right;
            else
                fillRight = std::min(right, float(fSelectionEnd - lineStart) * fCharWidth - 1);
            float fillLeft = float(selFrom) * fCharWidth;
            // The edges cross when the selection ends inside the stored text, and then nothing is
            // left to fill.
            if (fillRight >= fillLeft) {
                SetDrawingMode(Y_OP_COPY);
                SetHighColor(ColorOf(fSelectionBackground));
                FillRect(YRect(fillLeft, top, fillRight, bottom));
            }
        }
    }
    SetDrawingMode(Y_OP_COPY);
}

// Draws nothing directly: it turns the columns into a rectangle for Damage, and the cells are
// painted from the store when Draw comes. A lastColumn of -1 means up to the right edge.
void YTermView::DrawLineRange(int32 line, int32 firstColumn, int32 lastColumn)
{
    if (Window() == nullptr || line < 0 || fLineHeight <= 0)
        return;
    float top = float(line) * fLineHeight;
    float right = lastColumn < 0 ? 9999.0f : float(lastColumn) * fCharWidth - 1;
    // Italic-free fixed cells, but a bold glyph reaches one pixel right.
    Damage(YRect(float(firstColumn) * fCharWidth, top, right + 1, top + fLineHeight - 1));
}

// No pixels are moved. The target lines are marked for repainting and drawn from the store, which
// is why the source line isn't needed.
void YTermView::CopyLinePixels(int32 fromLine, int32 toLine, int32 count)
{
    if (count <= 0)
        return;
    InvalidateLines(toLine, toLine + count);
    (void)fromLine;
}

void YTermView::FillLines(int32 firstLine, int32 lastLine)
{
    InvalidateLines(firstLine, lastLine);
}

void YTermView::InvalidateLines(int32 first, int32 last)
{
    if (Window() == nullptr || fLineHeight <= 0 || last <= first)
        return;
    Damage(YRect(0, float(first) * fLineHeight, 9999, float(last) * fLineHeight - 1));
}

// While output is being gathered, the whole store joins the gathered damage and waits for
// PaintDamage; otherwise the view is invalidated at once.
void YTermView::RepaintAll()
{
    if (Window() == nullptr)
        return;
    if (fGathering)
        Damage(YRect(0, 0, 9999, float(kTermLines) * fLineHeight));
    else
        Invalidate();
}

void YTermView::Damage(YRect rect)
{
    // Outside gathering each change is invalidated as it comes; during it the rectangles collect
    // in fDamage.
    if (!fGathering) {
        Invalidate(rect);
        return;
    }
    fDamage.Include(rect);
    // A flood changes hundreds of lines a frame: past a few rectangles
    // their frame stands for them all (mostly the screen anyway), so that
    // gathering stays cheap.
    if (fDamage.CountRects() > 16) {
        YRect frame = fDamage.Frame();
        fDamage.MakeEmpty();
        fDamage.Include(frame);
    }
}

// Ends a round of gathering, called on the Blinker's paint tick. The scroll comes before the
// damage because a scrolled view is painted whole, which makes the gathered rectangles needless.
void YTermView::PaintDamage()
{
    fPacer.Painted();
    if (fScrollStatePending) {
        fScrollStatePending = false;
        // Output brings the screen into view, as the scroll bar would on
        // the state; scrolled, the view is painted whole.
        float top = float(fTopLine * int32(fLineHeight));
        if (Bounds().top != top) {
            ScrollTo(0, top);
            fDamage.MakeEmpty();
        }
        // Posted after the scroll, and also when the view was already at the right place, since
        // the state itself may have changed.
        PostScrollState();
    }
    if (fDamage.IsEmpty())
        return;
    Invalidate(&fDamage);
    fDamage.MakeEmpty();
}

void YTermView::Beep()
{
    ::beep();
}

void YTermView::ClearSelection()
{
    Select(0, 0);
}

// The one place where the selection range changes, for the mouse, Select All and clearing. The
// ends may come in either order and are stored with the lower first.
void YTermView::Select(int32 start, int32 end)
{
    if (start > end)
        std::swap(start, end);
    // Mouse tracking calls this on every tick; an unchanged range ends here without a repaint.
    if (start == fSelectionStart && end == fSelectionEnd)
        return;
    // The old range is kept so that cells which lose their highlight are repainted along with
    // those that gain it.
    int32 oldStart = fSelectionStart, oldEnd = fSelectionEnd;
    fSelectionStart = start;
    fSelectionEnd = end;
    if (oldStart != oldEnd)
        InvalidateSelection(oldStart, oldEnd);
    if (start != end)
        InvalidateSelection(start, end);
    // The Edit menu follows the selection at once.
    if ((oldStart == oldEnd) != (start == end) && fAttached) {
        // Sent only when the selection goes from empty to not empty or back. The message lives on
        // the stack and is handled directly; HandleBoss posts a separate reply.
        YMessage ask('edit');
        HandleBoss(&ask);
    }
}

void YTermView::InvalidateSelection(int32 start, int32 end)
{
    InvalidateLines(start >> 16, (end >> 16) + 1);
}

void YTermView::RedrawCursor()
{
    // A cursor column that has reached fWidth is shown in the last column: at width 80, both 79
    // and 80 repaint column 79.
    DrawLineRange(fCursorRow, std::min(fCursorColumn, fWidth - 1), std::min(fCursorColumn, fWidth - 1) + 1);
}

// Only the background matters here, because DrawRow sets the foreground anew for every run.
void YTermView::SetViewColors(uint8, uint8 background)
{
    SetViewColor(ColorOf(background));
    SetLowColor(ColorOf(background));
}

// ---- preferences

namespace {

// Writes the low byte first whatever the machine's byte order: 80 becomes 50 00 00 00 in hex.
// GetInt32 reads it back the same way.
void PutInt32(uint8* at, int32 value)
{
    for (int i = 0; i < 4; i++)
        at[i] = uint8(uint32(value) >> (8 * i));
}

int32 GetInt32(const uint8* at)
{
    uint32 value = 0;
    for (int i = 0; i < 4; i++)
        value |= uint32(at[i]) << (8 * i);
    return int32(value);
}

// The block carries colours as red, green, blue and alpha, not as indices. GetColor goes back
// through the nearest map entry and ignores the alpha, so index 216 returns as 0, which is the
// same black.
void PutColor(uint8* at, uint8 index)
{
    rgb_color color = ColorOf(index);
    at[0] = color.red;
    at[1] = color.green;
    at[2] = color.blue;
    at[3] = color.alpha;
}

uint8 GetColor(const uint8* at)
{
    return YTermView::IndexForColor(at[0], at[1], at[2]);
}

}   // namespace

void YTermView::GetPreferences(uint8* block) const
{
    // Clearing first gives the bytes after the font name, and any not written below, a fixed
    // value. The offsets must match those in ApplyPreferences: four integers, the name from 16,
    // the blink interval from 144 and six colours from 152 to 175.
    memset(block, 0, kTermPrefBlockSize);
    PutInt32(block + 0, fWidth);
    PutInt32(block + 4, fHeight);
    PutInt32(block + 8, fTabWidth);
    // A fractional font size loses its fraction here: 10.5 is stored as 10.
    PutInt32(block + 12, int32(fFont.Size()));
    // Copying at most 127 bytes leaves the last of the name's 128 zero from the clearing, so a
    // long name is cut but still terminated.
    strncpy(reinterpret_cast<char*>(block + 16), fFamilyAndStyle.c_str(), 127);
    uint64 blink = uint64(fBlinkInterval);
    for (int i = 0; i < 8; i++)
        block[144 + i] = uint8(blink >> (8 * i));
    PutColor(block + 152, fTextBackground);
    PutColor(block + 156, fTextForeground);
    PutColor(block + 160, fCursorBackground);
    PutColor(block + 164, fCursorForeground);
    PutColor(block + 168, fSelectionBackground);
    PutColor(block + 172, fSelectionForeground);
}

// The request picks which fields of the block take effect; the others are ignored. No length is
// passed, so the caller must hand in a full block, as HandleBoss checks.
void YTermView::ApplyPreferences(uint32 request, const uint8* block)
{
    auto blinkOf = [block] {
        uint64 value = 0;
        for (int i = 0; i < 8; i++)
            value |= uint64(block[144 + i]) << (8 * i);
        return bigtime_t(value);
    };
    switch (request) {
    case 'init': {
        // The name may fill all 128 bytes without a terminator, so it is copied to a buffer with
        // one byte more.
        char family[129];
        memcpy(family, block + 16, 128);
        family[128] = '\0';
        if (family[0] != '\0')
            SetFontFamily(family);
        int32 size = GetInt32(block + 12);
        if (size > 0)
            SetFontSize(float(size));
        // The grid comes after the font, so that AskForSize multiplies it by the new cell size.
        int32 columns = GetInt32(block + 0), rows = GetInt32(block + 4);
        if (columns > 0 && rows > 0) {
            SetSize(columns, rows);
            AskForSize();
        }
        // Negative intervals become 0, which the Blinker takes as no blinking.
        fBlinkInterval = std::max<bigtime_t>(0, blinkOf());
        SetTextColorIndices(GetColor(block + 156), GetColor(block + 152));
        fCursorBackground = GetColor(block + 160);
        fCursorForeground = GetColor(block + 164);
        fSelectionBackground = GetColor(block + 168);
        fSelectionForeground = GetColor(block + 172);
        SetTabWidth(GetInt32(block + 8));
        // The cursor and selection colours above are assigned straight to their fields, which
        // repaints nothing by itself.
        RepaintAll();
        return;
    }
    case 'size': {
        int32 columns = GetInt32(block + 0), rows = GetInt32(block + 4);
        if (columns > 0 && rows > 0) {
            SetSize(columns, rows);
            AskForSize();
        }
        return;
    }
    case 'br':
        fBlinkInterval = std::max<bigtime_t>(0, blinkOf());
        return;
    case 'df':
        SetTextColorIndices(GetColor(block + 156), fTextBackground);
        return;
    case 'db':
        SetTextColorIndices(fTextForeground, GetColor(block + 152));
        return;
    case 'cb':
        fCursorBackground = GetColor(block + 160);
        RedrawCursor();
        return;
    case 'cf':
        fCursorForeground = GetColor(block + 164);
        RedrawCursor();
        return;
    case 'sb':
        fSelectionBackground = GetColor(block + 168);
        if (fSelectionStart != fSelectionEnd)
            InvalidateSelection(fSelectionStart, fSelectionEnd);
        return;
    case 'sf':
        fSelectionForeground = GetColor(block + 172);
        if (fSelectionStart != fSelectionEnd)
            InvalidateSelection(fSelectionStart, fSelectionEnd);
        return;
    default:
        return;
    }
}

// Returns the visible grid as text, starting at fTopLine. Spaces at the end of a row and empty
// rows at the end of the screen are dropped, but empty rows between others stay: "a  ", "", "b",
// "" gives "a", an empty line and "b".
std::string YTermView::ScreenText() const
{
    std::string text;
    for (int32 row = 0; row < fHeight; row++) {
        std::string line;
        int32 length = std::min(LineLength(fTopLine + row), fWidth);
        for (int32 column = 0; column < length; column++) {
            char c = char(ReadCell(fTopLine + row, column) & 0xFF);
            line += c == 0 ? ' ' : c;
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        text += line;
        if (row + 1 < fHeight)
            text += '\n';
    }
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The fixed 256-entry colour map: a 6x6x6 colour cube (indices 0 to 215)
// followed by 40 greys.
void YTermView::ColorForIndex(uint8 index, uint8* red, uint8* green, uint8* blue)
{
    // Index 100 gives red 100 / 36 = 2, green 16 % 6 = 4 and blue 100 % 6 = 4, which times 51 is
    // 102, 204, 204.
    if (index < 216) {
        *red = uint8(index / 36 * 51);
        *green = uint8(index / 6 % 6 * 51);
        *blue = uint8(index % 6 * 51);
        return;
    }
    // The greys run from 0 at index 216 to 255 at index 255; index 235 gives 19 * 255 / 39 = 124.
    uint8 grey = uint8((index - 216) * 255 / 39);
    *red = *green = *blue = grey;
}

// Searches the whole map for the smallest squared distance. The comparison is strict, so the lower
// index wins a tie: black gives 0 and not 216, white 215 and not 255.
uint8 YTermView::IndexForColor(uint8 red, uint8 green, uint8 blue)
{
    int best = 0;
    int bestDistance = INT_MAX;
    for (int index = 0; index < 256; index++) {
        uint8 r, g, b;
        ColorForIndex(uint8(index), &r, &g, &b);
        int dr = r - red, dg = g - green, db = b - blue;
        int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = index;
        }
    }
    return uint8(best);
}
