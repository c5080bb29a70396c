// The model half of YTermView: line store, line cache, screen state and the
// escape-sequence interpreter of the terminal type "yebterm".

#include "YTermView.h"

#include "TermData.h"
#include "YMessage.h"
#include "YTimer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Parameters saturate here, so no cursor arithmetic can overflow.
const uint32 kMaxParameter = 65535;
// ParseParameters lets its index climb to this value, one past the last slot, and uses that
// position to mean that further digits are dropped.
const int32 kParameterSlots = 10;

struct Rgb {
    uint8 r, g, b;
};
const Rgb kAnsiColors[8] = {
    {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
    {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

// Packs a cell's upper three bytes and leaves the low byte zero, so a character can be ORed in.
// Background 2, foreground 1 and no flags give 0x02010000, and with 'A' the cell is 0x02010041.
inline uint32 MakeAttribute(uint8 background, uint8 foreground, uint8 flags)
{
    return (uint32(background) << 24) | (uint32(foreground) << 16) | (uint32(flags) << 8);
}

// The colour indices of the eight SGR colours, looked up once.
const uint8* AnsiIndices()
{
    // Filled on the first call, when IndexForColor is first needed, and kept for the life of the
    // program, so the pointer returned stays valid.
    static const auto indices = [] {
        std::array<uint8, 8> table{};
        for (int i = 0; i < 8; i++)
            table[i] = YTermView::IndexForColor(kAnsiColors[i].r, kAnsiColors[i].g, kAnsiColors[i].b);
        return table;
    }();
    return indices.data();
}

inline bool IsPrintable(uint8 byte)
{
    // Dropping the top bit tests both halves of the byte range at once: 0x20 to 0x7F and 0xA0 to
    // 0xFF print, while 0x00 to 0x1F and 0x80 to 0x9F count as controls.
    return (byte & 0x7F) >= 0x20;
}

inline uint8 ColorByte(uint32 parameter)
{
    // Clamps instead of truncating, since a parameter can be as large as 65535: 300 becomes 255,
    // where a plain cast would give 44.
    return parameter > 255 ? 255 : uint8(parameter);
}

}   // namespace

YTermView::YTermView(const RNode& data, const RNode& ack, const RNode& scroller,
    const RNode& boss, const RNode& control)
    : YTermView(YRect(0, 0, 559, 373), data, ack, scroller, boss, control)
{
}

YTermView::YTermView(YRect frame, const RNode& data, const RNode& ack, const RNode& scroller,
    const RNode& boss, const RNode& control)
    : YView(frame, "YTermView", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_FRAME_EVENTS),
      fDataNode(data),
      fAckNode(ack),
      fScrollerNode(scroller),
      fBossNode(boss),
      fControlNode(control),
      fFont(*yeb_fixed_font),
      fBlinker(this),
      fSB(this, scroller),
      fBoss(this, boss),
      fControl(this, control),
      fMouser(this)
{
    fTextForeground = IndexForColor(0, 0, 0);
    fTextBackground = IndexForColor(255, 255, 255);
    fCursorBackground = IndexForColor(0, 0, 0);
    fCursorForeground = IndexForColor(255, 255, 255);
    fSelectionBackground = IndexForColor(0, 0, 0);
    fSelectionForeground = IndexForColor(255, 255, 255);
    // Built from the two text colours, so it has to come after them. It is the attribute of blank
    // cells and the state that SGR 0 returns to.
    fBlankAttribute = MakeAttribute(fTextBackground, fTextForeground, 0);
    fCurrentAttribute = fBlankAttribute;
    // A zeroed line is a valid empty line: null buffers and no runs, which FreeLine and the
    // realloc calls in FlushLineCache both accept.
    memset(fLines, 0, sizeof(fLines));
    // A null line means that nothing is cached, and a dirtyEnd of 0 means that the cache has no
    // unsaved change.
    fCache.line = nullptr;
    fCache.dirtyEnd = 0;
    fCache.dirtyStart = 0;
    fCache.length = 0;
    memset(fParameters, 0, sizeof(fParameters));
    fParameterCount = 0;
    fPrivateMark = false;
}

YTermView::~YTermView()
{
    for (StoredLine& line : fLines)
        FreeLine(&line);
    // A message is still held here if the view goes away during a hold. Otherwise the pointer is
    // null and the delete does nothing.
    delete fHeldMessage;
}

// ---- messages

void YTermView::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 0:
        if (fOutputHold) {
            // Kept, unacknowledged, until the hold ends, so the sender
            // waits meanwhile; should a second message come all the same,
            // it joins the first and no output is lost.
            std::string data;
            if (fHeldMessage == nullptr) {
                fHeldMessage = new YMessage(*message);
            } else if (find_term_data(message, &data) && !data.empty()) {
                // The held bytes go first and the new ones are appended, so the interpreter later
                // sees the output in the order it arrived, even when an escape sequence is split
                // between the two messages.
                std::string joined;
                find_term_data(fHeldMessage, &joined);
                joined += data;
                fHeldMessage->RemoveName("");
                add_term_data(fHeldMessage, joined.data(), joined.size());
            }
            return;
        }
        HandleData(message);
        return;
    case RNODE_END_OF_INPUT:
        fBossNode.Close();
        return;
    default:
        // Drops and the window's commands that reach the view itself.
        HandleBoss(message);
        return;
    }
}

void YTermView::HandleData(YMessage* message)
{
    std::string data;
    // While this is set, PostScrollState just notes that a state is due, so a batch of output does
    // not post one for each change.
    fGathering = fAttached && Window() != nullptr;
    // The cursor is a flag stored inside a cell. It is taken out before interpreting, or scrolling
    // and cell moves would carry the mark along, and it is put back at the cursor's new place
    // afterwards.
    SetCursorShown(false);
    if (find_term_data(message, &data) && !data.empty())
        Interpret(reinterpret_cast<const uint8*>(data.data()), uint32(data.size()));
    SetCursorShown(true);
    // Has to follow the cursor's return, which may itself change the cached line. The flush stores
    // the line and passes its changed range on for drawing.
    FlushLineCache();
    fGathering = false;
    if (!fDamage.IsEmpty() || fScrollStatePending) {
        bigtime_t tickIn = 0;
        // Either the pacer allows painting at once, or it gives a delay after which a tick message
        // does it. A negative delay posts no tick, and a short one is raised to 1000.
        if (fPacer.PaintNow(&tickIn))
            PaintDamage();
        else if (tickIn >= 0)
            YTimer::Post(fBlinker.fNode, new YMessage(kTermPaintTick), std::max<bigtime_t>(tickIn, 1000));
    }
    RestartBlink();
    // Sent last, once the data has been interpreted, and also when the message carried no data, so
    // a sender waiting for it can go on.
    fAckNode.PostMessage(uint32(0));
}

void YTermView::SetOutputHold(bool hold)
{
    fOutputHold = hold;
    // The scroll bar is being dragged: output no longer moves the screen.
    if (hold)
        fScrollStatePending = false;
    if (hold || fHeldMessage == nullptr)
        return;
    // The member is cleared before the message is handled, so it does not point at the object
    // deleted below. The acknowledgement withheld during the hold goes out from HandleData.
    YMessage* held = fHeldMessage;
    fHeldMessage = nullptr;
    HandleData(held);
    delete held;
}

void YTermView::SetCursorShown(bool shown)
{
    if (fCursorRow < 0 || fCursorRow >= kTermLines || fWidth <= 0)
        return;
    // After the last column is filled the cursor rests at fWidth until the next character wraps.
    // It is then shown on the last cell: with width 80, column 80 marks cell 79.
    int32 column = std::min(fCursorColumn, fWidth - 1);
    if (column >= kTermLineCells)
        return;
    // Past the line's end there is no mark to remove, and going on would make WriteCell lengthen
    // the line with blanks.
    if (!shown && column >= LineLength(fCursorRow))
        return;
    OpenLine(fCursorRow);
    Cell cell = column < fCache.length ? fCache.cells[column] : (fBlankAttribute | ' ');
    Cell changed = shown ? (cell | (kTermCursor << 8)) : (cell & ~Cell(kTermCursor << 8));
    // Skips the write when the flag is already right, which keeps the line from becoming dirty. A
    // cursor beyond the text still needs the write, because the line must reach it to hold the
    // mark.
    if (changed != cell || column >= fCache.length)
        WriteCell(column, changed);
}

void YTermView::PostScrollState()
{
    if (fGathering) {
        fScrollStatePending = true;
        return;
    }
    PostScrollState(fTopLine * int32(fLineHeight));
}

void YTermView::PostScrollState(int32 top)
{
    YMessage* state = new YMessage('v&r');
    int32 lineHeight = int32(fLineHeight);
    // The pixel position of the lower of the cursor row and the last screen row. With line height
    // 10, 24 rows, top 0 and the cursor on row 5, it is 23 * 10 = 230. The proportion below is
    // then 1 / (230 / 240 + 1), about 0.51.
    int32 r = std::max(fCursorRow, fTopLine + fHeight - 1) * lineHeight;
    float screen = float(lineHeight) * float(fHeight);
    state->AddInt32("v", top);
    state->AddInt32("r", r);
    state->AddFloat("", screen > 0 ? 1.0f / (float(r) / screen + 1.0f) : 1.0f);
    fScrollerNode.PostMessage(state);
}

// ---- interpretation

void YTermView::Interpret(const uint8* bytes, uint32 count)
{
    // New bytes join whatever an earlier call left over, which is how a sequence split between two
    // messages is completed.
    if (count > 0)
        fInput.Put(bytes, count);
    while (!fInput.IsEmpty()) {
        // Done in each round because rows in the sequences below count from fTopLine, which must
        // already agree with the cursor left by the previous byte.
        FollowCursor();
        if (fDiscardingSequence) {
            int32 byte = fInput.Get();
            // Digits, ';' and '?' still belong to the dropped sequence. The first other byte is
            // taken as its final byte and is swallowed too.
            if (!((byte >= '0' && byte <= '9') || byte == ';' || byte == '?'))
                fDiscardingSequence = false;
            continue;
        }
        uint32 available = 0;
        // Text is printed straight from the input buffer and skipped only after PrintRun has read
        // it. Whatever this peek does not cover is picked up by a later round.
        const uint8* run = fInput.Peek(&available);
        uint32 printable = 0;
        while (printable < available && IsPrintable(run[printable]))
            printable++;
        if (printable > 0) {
            PrintRun(run, printable);
            fInput.Skip(printable);
            continue;
        }
        int32 byte = fInput.Get();
        switch (byte) {
        case 0x07:
            Beep();
            break;
        case 0x08:
            if (fCursorColumn > 0)
                fCursorColumn--;
            break;
        case 0x09:
            Tab();
            break;
        case 0x0A:
            NewLine();
            break;
        case 0x0D:
            fCursorColumn = 0;
            break;
        case 0x1B:
            // False means the input ended inside the sequence and its bytes were put back. The
            // loop must stop here: the input is not empty, so another round would read the same
            // ESC again without end.
            if (!EscapeSequence()) {
                PostScrollState();
                return;
            }
            break;
        default:
            // Other C0 and C1 controls are dropped.
            break;
        }
    }
    // The screen follows a cursor moved by the last byte too, so that it is
    // never left below the screen until more output comes.
    FollowCursor();
    PostScrollState();
}

void YTermView::FollowCursor()
{
    // Moves the top just far enough to put the cursor on the last screen row: with 24 rows and the
    // cursor on row 30, the top becomes 7 and the screen covers rows 7 to 30. A cursor within the
    // first screenful sets the top to 0.
    if (fCursorRow < fTopLine || fCursorRow >= fTopLine + fHeight)
        fTopLine = fCursorRow < fHeight ? 0 : fCursorRow - fHeight + 1;
}

void YTermView::PrintRun(const uint8* bytes, uint32 count)
{
    uint32 i = 0;
    while (i < count) {
        // The wrap waits for the next character, so a line filled exactly to its width does not
        // scroll by itself. At width 80, 100 bytes starting at column 70 are written as stretches
        // of 10, 80 and 10.
        if (fCursorColumn >= fWidth) {
            NewLine();
            fCursorColumn = 0;
            // NewLine may have taken the cursor below the screen, and the next NewLine in this
            // same run relies on fTopLine when a scroll region is set.
            FollowCursor();
        }
        if (fInsertMode) {
            // Each character needs its own gap, so insert mode goes cell by cell. InsertCells
            // works on the cached cursor line, and the OpenLine after it then finds that line
            // already loaded.
            InsertCells(1);
            OpenLine(fCursorRow);
            WriteCell(fCursorColumn, fCurrentAttribute | bytes[i]);
            fCursorColumn++;
            i++;
            continue;
        }
        // As many as fit before the line wraps, in one stretch.
        uint32 fit = std::min<uint32>(count - i, uint32(std::max(fWidth - fCursorColumn, 1)));
        OpenLine(fCursorRow);
        int32 first = fCursorColumn;
        // Cells beyond kTermLineCells are not stored, but the cursor still advances by the full
        // stretch, which keeps wrapping tied to fWidth.
        int32 end = std::min<int32>(first + int32(fit), kTermLineCells);
        if (first < end) {
            // The cursor may stand to the right of the text, and the gap has to hold defined
            // blanks before the line's length grows over it.
            if (first > fCache.length)
                PadCache(first);
            Cell attribute = fCurrentAttribute;
            for (int32 column = first; column < end; column++)
                fCache.cells[column] = attribute | bytes[i + (column - first)];
            if (end > fCache.length)
                fCache.length = end;
            MarkDirty(first, end);
        }
        fCursorColumn += int32(fit);
        i += fit;
    }
}

void YTermView::Tab()
{
    int32 tab = fTabWidth > 0 ? fTabWidth : 1;
    // Goes to the next multiple of the tab width: with 8, column 3 goes to 8 and column 8 to 16.
    // The result stops at the last column, so a tab does not wrap.
    int32 column = fCursorColumn + (tab - fCursorColumn % tab);
    int32 limit = fWidth > 0 ? fWidth - 1 : 0;
    fCursorColumn = std::min(column, limit);
}

void YTermView::NewLine()
{
    // The region is stored relative to the top of the screen, and a height of 0 means there is
    // none. On the region's last row its lines scroll and the cursor stays; elsewhere the cursor
    // steps down, but not past the last screen row.
    if (fRegionHeight > 0) {
        int32 regionStart = fTopLine + fRegionTop;
        int32 regionEnd = regionStart + fRegionHeight;
        if (fCursorRow == regionEnd - 1)
            DeleteLines(regionStart, 1, regionEnd);
        else if (fCursorRow + 1 < fTopLine + fHeight)
            fCursorRow++;
    } else {
        // Without a region the cursor simply goes on down the store. FollowCursor moves the screen
        // after it, and the lines left above remain as scrollback.
        fCursorRow++;
    }
    // Row kTermLines does not exist, so room is made before anything opens the cursor's line.
    if (fCursorRow >= kTermLines)
        ShiftStore();
}

void YTermView::ReverseLineFeed()
{
    // The mirror of NewLine: on the region's first row a blank line is inserted there and the
    // region's last line is lost. Without a region the same happens to the whole screen, and the
    // scrollback is not entered.
    if (fRegionHeight > 0) {
        int32 regionStart = fTopLine + fRegionTop;
        int32 regionEnd = regionStart + fRegionHeight;
        if (fCursorRow == regionStart)
            InsertLines(regionStart, 1, regionEnd);
        else if (fCursorRow > fTopLine)
            fCursorRow--;
        return;
    }
    if (fCursorRow > fTopLine)
        fCursorRow--;
    else
        InsertLines(fTopLine, 1, fTopLine + fHeight);
}

bool YTermView::EscapeSequence()
{
    int32 byte = fInput.Get();
    if (byte < 0) {
        // Puts the ESC back, so the next output resumes from the start of the sequence.
        fInput.Unget(1);
        return false;
    }
    switch (byte) {
    case '[': {
        uint8 final = 0;
        if (!ParseParameters(false, &final))
            return false;
        if (final != 0)
            Csi(final);
        return true;
    }
    case '{': {
        uint8 final = 0;
        if (!ParseParameters(true, &final))
            return false;
        if (final != 0)
            PrivateSequence(final);
        return true;
    }
    case 'D':
        NewLine();
        return true;
    case 'M':
        ReverseLineFeed();
        return true;
    case '7':
        fSavedAttribute = fCurrentAttribute;
        fSavedColumn = fCursorColumn;
        // Kept relative to the screen, so that a restore after scrolling finds the same screen
        // row: row 105 with top 100 is saved as 5 and comes back as 135 when the top is 130.
        fSavedRow = fCursorRow - fTopLine;
        return true;
    case '8':
        fCurrentAttribute = fSavedAttribute;
        fCursorColumn = fSavedColumn;
        fCursorRow = fTopLine + fSavedRow;
        if (fCursorRow >= kTermLines)
            fCursorRow = kTermLines - 1;
        return true;
    default:
        // Unknown: dropped with its ESC.
        return true;
    }
}

// Reads parameters up to the final byte; the ESC and the introducer are
// already read. *final is 0 when the sequence was dropped.
bool YTermView::ParseParameters(bool privateSequence, uint8* final)
{
    // Parameters left out read as 0, which the handlers take as the default.
    memset(fParameters, 0, sizeof(fParameters));
    int32 index = 0;
    bool seen = false;
    fPrivateMark = false;
    // Starts at 2 to count the ESC and the introducer, so Unget puts back the whole sequence and
    // it is parsed afresh when more input comes.
    uint32 read = 2;
    for (;;) {
        int32 byte = fInput.Get();
        if (byte < 0) {
            fInput.Unget(read);
            return false;
        }
        read++;
        if (byte >= '0' && byte <= '9') {
            seen = true;
            if (index < kParameterSlots) {
                uint32 value = fParameters[index] * 10 + uint32(byte - '0');
                // Limiting after each digit keeps the next step small: the largest value before
                // the limit is 65535 * 10 + 9 = 655359.
                fParameters[index] = std::min(value, kMaxParameter);
            }
        } else if (byte == ';') {
            seen = true;
            // Parameters past the tenth are ignored.
            if (index < kParameterSlots)
                index++;
        } else if (byte == '?' && !privateSequence) {
            // Accepted anywhere before the final byte of a '[' sequence. In a '{' sequence a '?'
            // falls through and is the final byte itself.
            fPrivateMark = true;
        } else {
            // Separates no parameters from empty ones: "m" gives 0, "5;" gives 2 with the second
            // one 0, and eleven parameters give 10.
            fParameterCount = seen ? std::min(index + 1, kParameterSlots) : 0;
            *final = uint8(byte);
            return true;
        }
        if (read >= kTermMaxSequence) {
            // Too long to be anything this terminal knows: dropped, and the
            // rest of it up to its final byte with it.
            fDiscardingSequence = true;
            *final = 0;
            return true;
        }
    }
}

int32 YTermView::ClampRow(uint32 parameter) const
{
    // Turns a position counted from 1 into one counted from 0. Both 0 and 1 mean the first row,
    // and on a screen of 24 rows 100 becomes 23. ClampColumn does the same with the width.
    int32 row = parameter > 0 ? int32(parameter) - 1 : 0;
    int32 limit = fHeight > 0 ? fHeight - 1 : 0;
    return std::min(row, limit);
}

int32 YTermView::ClampColumn(uint32 parameter) const
{
    int32 column = parameter > 0 ? int32(parameter) - 1 : 0;
    int32 limit = fWidth > 0 ? fWidth - 1 : 0;
    return std::min(column, limit);
}

void YTermView::Csi(uint8 final)
{
    uint32 p0 = fParameters[0];
    uint32 p1 = fParameters[1];
    // A count that is missing or 0 means 1.
    int32 n = p0 > 1 ? int32(p0) : 1;
    int32 regionStart = fTopLine + fRegionTop;
    int32 regionEnd = regionStart + fRegionHeight;
    switch (final) {
    case 'A':
        fCursorRow = std::max(fTopLine, fCursorRow - n);
        break;
    case 'B': {
        // Before the view has a height, the end of the store is the limit instead of the screen.
        int32 limit = fHeight > 0 ? fTopLine + fHeight - 1 : kTermLines - 1;
        fCursorRow = std::min(std::min(fCursorRow + n, limit), kTermLines - 1);
        break;
    }
    case 'C': {
        int32 limit = fWidth > 0 ? fWidth - 1 : kTermLineCells;
        // A cursor waiting at fWidth for its wrap is brought back to the last column, which
        // cancels the wrap.
        fCursorColumn = std::min(fCursorColumn + n, limit);
        break;
    }
    case 'D':
        fCursorColumn = std::max(0, fCursorColumn - n);
        break;
    case 'H':
        fCursorRow = fTopLine + ClampRow(p0);
        fCursorColumn = ClampColumn(p1);
        break;
    case 'd':
        fCursorRow = fTopLine + ClampRow(p0);
        fCursorColumn = 0;
        break;
    case 'G':
        fCursorColumn = ClampColumn(p0);
        break;
    case 'J':
        EraseInDisplay(p0);
        break;
    case 'K':
        EraseInLine(p0);
        break;
    case 'X': {
        OpenLine(fCursorRow);
        // Stops at the end of the text, because cells past it already read as blank and writing
        // them would lengthen the line.
        int32 end = std::min(fCursorColumn + n, fCache.length);
        for (int32 column = fCursorColumn; column < end; column++)
            WriteCell(column, fBlankAttribute | ' ');
        break;
    }
    case '@':
        InsertCells(n);
        break;
    case 'P':
        DeleteCells(n);
        break;
    case 'L':
    case 'M':
        if (fRegionHeight > 0) {
            // Outside the region nothing happens at all: the break also skips the return to column
            // 0.
            if (fCursorRow < regionStart || fCursorRow >= regionEnd)
                break;
            if (final == 'L')
                InsertLines(fCursorRow, n, regionEnd);
            else
                DeleteLines(fCursorRow, n, regionEnd);
        } else if (final == 'L') {
            InsertLines(fCursorRow, n, fTopLine + fHeight);
        } else {
            DeleteLines(fCursorRow, n, fTopLine + fHeight);
        }
        fCursorColumn = 0;
        break;
    case 'S':
        DeleteLines(fTopLine, n, fTopLine + fHeight);
        break;
    case 'T':
        InsertLines(fTopLine, n, fTopLine + fHeight);
        break;
    case 'm': {
        // A sequence without parameters still makes one pass with value 0, so a bare "m" resets
        // the attributes.
        int32 count = std::max(fParameterCount, 1);
        for (int32 i = 0; i < count; i++)
            Sgr(fParameters[i]);
        break;
    }
    case 'n':
        if (p0 == 6)
            ReportCursor();
        break;
    case 'r':
        if (!fPrivateMark)
            ScrollRegion(p0, p1);
        break;
    case 'h':
    case 'l': {
        int32 count = std::max(fParameterCount, 1);
        for (int32 i = 0; i < count; i++) {
            // Private modes are moved up by 1000 so that one comparison chain serves both kinds:
            // "?1" becomes 1001, while a plain 4 stays 4.
            uint32 mode = fParameters[i] + (fPrivateMark ? 1000 : 0);
            if (mode == 4)
                fInsertMode = final == 'h';
            else if (mode == 1001)
                fApplicationCursorKeys = final == 'h';
        }
        break;
    }
    default:
        // 'f' and every byte the table does not list: no effect.
        break;
    }
}

void YTermView::PrivateSequence(uint8 final)
{
    const uint32* p = fParameters;
    switch (final) {
    case 'b':
        // Widened before multiplying, since 65535 * 100000 does not fit in 32 bits.
        fBlinkInterval = bigtime_t(p[0]) * 100000;
        break;
    case 'c':
        fCursorForeground = IndexForColor(ColorByte(p[0]), ColorByte(p[1]), ColorByte(p[2]));
        fCursorBackground = IndexForColor(ColorByte(p[3]), ColorByte(p[4]), ColorByte(p[5]));
        break;
    case 'd':
        SetTextColorIndices(IndexForColor(ColorByte(p[0]), ColorByte(p[1]), ColorByte(p[2])),
            IndexForColor(ColorByte(p[3]), ColorByte(p[4]), ColorByte(p[5])));
        break;
    case 's':
        fSelectionForeground = IndexForColor(ColorByte(p[0]), ColorByte(p[1]), ColorByte(p[2]));
        fSelectionBackground = IndexForColor(ColorByte(p[3]), ColorByte(p[4]), ColorByte(p[5]));
        ClearSelection();
        break;
    default:
        break;
    }
}

void YTermView::Sgr(uint32 parameter)
{
    uint32 flags = kTermUnderline << 8;
    switch (parameter) {
    case 0:
        fCurrentAttribute = fBlankAttribute;
        return;
    case 1:
        fCurrentAttribute |= kTermBold << 8;
        return;
    case 4:
        fCurrentAttribute |= flags;
        return;
    case 5:
        fCurrentAttribute |= kTermBlink << 8;
        return;
    case 7:
        fCurrentAttribute |= kTermInverse << 8;
        return;
    case 24:
        fCurrentAttribute &= ~flags;
        return;
    default:
        break;
    }
    if (parameter >= 30 && parameter <= 37) {
        // Clears just the foreground byte and puts the new index there, so flags and background
        // set earlier survive. For 31 the index is entry 1 of the table, red. The background
        // branch does the same with the top byte.
        fCurrentAttribute = (fCurrentAttribute & 0xFF00FFFFu)
            | (uint32(AnsiIndices()[parameter - 30]) << 16);
    } else if (parameter >= 40 && parameter <= 47) {
        fCurrentAttribute = (fCurrentAttribute & 0x00FFFFFFu)
            | (uint32(AnsiIndices()[parameter - 40]) << 24);
    }
}

void YTermView::ScrollRegion(uint32 p0, uint32 p1)
{
    int32 first = p0 > 0 ? int32(p0) - 1 : 0;
    // A bottom below the screen is taken as the screen's last row.
    int32 bottom = p1 > 0 ? std::min(int32(p1), fHeight) : fHeight;
    // The bottom counts from 1 and so serves as an exclusive end: 5 and 20 on a 24-row screen give
    // first 4 and 16 rows, screen rows 4 to 19.
    int32 rows = bottom - first;
    // Covers a bottom at or above the top as well. Such a request changes nothing, the cursor
    // included.
    if (rows < 2 || rows > fHeight)
        return;
    // A region as tall as the screen is stored as none, so that NewLine goes back to moving down
    // the store and keeping scrollback.
    if (rows == fHeight) {
        fRegionTop = 0;
        fRegionHeight = 0;
    } else {
        fRegionTop = first;
        fRegionHeight = rows;
    }
    fCursorRow = fTopLine;
    fCursorColumn = 0;
}

void YTermView::ReportCursor()
{
    int32 row = std::min(fCursorRow - fTopLine, fHeight) + 1;
    int32 column = std::min(fCursorColumn, fWidth) + 1;
    // Two 32-bit integers of up to 11 characters, the four fixed characters and the terminating
    // zero need 26 bytes at most.
    char reply[32];
    int length = snprintf(reply, sizeof(reply), "\x1b[%d;%dR", row, column);
    fDataNode.PostMessage(make_term_data(reply, size_t(length)));
}

// ---- colours

void YTermView::SetTextColors(uint8 fgRed, uint8 fgGreen, uint8 fgBlue, uint8 bgRed,
    uint8 bgGreen, uint8 bgBlue)
{
    SetTextColorIndices(IndexForColor(fgRed, fgGreen, fgBlue), IndexForColor(bgRed, bgGreen, bgBlue));
}

void YTermView::SetCursorColors(uint8 fgRed, uint8 fgGreen, uint8 fgBlue, uint8 bgRed,
    uint8 bgGreen, uint8 bgBlue)
{
    fCursorForeground = IndexForColor(fgRed, fgGreen, fgBlue);
    fCursorBackground = IndexForColor(bgRed, bgGreen, bgBlue);
}

void YTermView::SetSelectionColors(uint8 fgRed, uint8 fgGreen, uint8 fgBlue, uint8 bgRed,
    uint8 bgGreen, uint8 bgBlue)
{
    fSelectionForeground = IndexForColor(fgRed, fgGreen, fgBlue);
    fSelectionBackground = IndexForColor(bgRed, bgGreen, bgBlue);
}

void YTermView::SetTextColorIndices(uint8 foreground, uint8 background)
{
    uint8 oldForeground = fTextForeground;
    uint8 oldBackground = fTextBackground;
    fTextForeground = foreground;
    fTextBackground = background;
    fBossNode.PostMessage(uint32(background));
    fBlankAttribute = MakeAttribute(background, foreground, 0);
    // Also ends whatever SGR colours and flags were in force for text still to come.
    fCurrentAttribute = fBlankAttribute;
    SetViewColors(foreground, background);
    // Unsaved cells must reach the store before the loop below recolours it. The cache is then
    // dropped, so the next OpenLine reads the new colours.
    FlushLineCache();
    // The cache would hold the old colours.
    fCache.line = nullptr;
    for (StoredLine& line : fLines) {
        for (int32 k = 0; k < line.runCount; k++) {
            uint8* run = line.runs + 4 * k;
            // Matching is by index, so text that SGR gave the same index as the old default
            // changes with it. Other colours stay as they are.
            if (run[1] == oldForeground)
                run[1] = foreground;
            if (run[0] == oldBackground)
                run[0] = background;
        }
    }
    RepaintAll();
}

void YTermView::SetTabWidth(int32 width)
{
    // At least 1, because Tab divides by it.
    fTabWidth = width > 0 ? width : 1;
}

void YTermView::SetSize(int32 columns, int32 rows)
{
    fWidth = std::max(columns, 0);
    // The screen can be no taller than the store. The width has no such limit here, so code that
    // indexes cells by it applies kTermLineCells itself.
    fHeight = std::clamp(rows, 0, int32(kTermLines));
}

// ---- the store

void YTermView::FreeLine(StoredLine* line)
{
    free(line->characters);
    free(line->runs);
    // Back to the empty state, so the line can be freed again or filled by realloc.
    line->characters = nullptr;
    line->runs = nullptr;
    line->runCount = 0;
}

int32 YTermView::StoredLength(const StoredLine& line) const
{
    // A run is four bytes: background, foreground, flags and the column just past its end. The
    // last run's end is therefore the line's length: five plain cells and three bold ones give
    // ends 5 and 8, and length 8.
    return line.runCount > 0 ? line.runs[4 * (line.runCount - 1) + 3] : 0;
}

int32 YTermView::CacheLineNumber() const
{
    return fCache.line != nullptr ? int32(fCache.line - fLines) : -1;
}

int32 YTermView::LineLength(int32 line) const
{
    if (line < 0 || line >= kTermLines)
        return 0;
    // While a line is cached, the cache may be newer than the store, so it is asked first.
    if (fCache.line == &fLines[line])
        return fCache.length;
    return StoredLength(fLines[line]);
}

YTermView::Cell YTermView::ReadCell(int32 line, int32 column) const
{
    if (line < 0 || line >= kTermLines || column < 0)
        return fBlankAttribute | ' ';
    if (fCache.line == &fLines[line])
        return column < fCache.length ? fCache.cells[column] : (fBlankAttribute | ' ');
    const StoredLine& stored = fLines[line];
    if (column >= StoredLength(stored))
        return fBlankAttribute | ' ';
    int32 k = 0;
    // Finds the first run that ends past the column: with ends 5 and 8, column 5 belongs to the
    // second run. The length check above guarantees that such a run exists.
    while (stored.runs[4 * k + 3] <= column)
        k++;
    const uint8* run = stored.runs + 4 * k;
    return MakeAttribute(run[0], run[1], run[2]) | stored.characters[column];
}

void YTermView::OpenLine(int32 line, int32 cutTo)
{
    if (line < 0 || line >= kTermLines)
        return;
    StoredLine* stored = &fLines[line];
    // One line is cached at a time, and the previous one is saved before it is replaced. Opening
    // the line already cached keeps its unsaved changes.
    if (fCache.line != stored) {
        FlushLineCache();
        fCache.line = stored;
        fCache.dirtyEnd = 0;
        fCache.dirtyStart = 0;
        int32 column = 0;
        for (int32 k = 0; k < stored->runCount; k++) {
            const uint8* run = stored->runs + 4 * k;
            Cell attribute = MakeAttribute(run[0], run[1], run[2]);
            for (; column < run[3]; column++)
                fCache.cells[column] = attribute | stored->characters[column];
        }
        fCache.length = column;
    }
    if (cutTo >= 0 && cutTo < fCache.length) {
        fCache.length = cutTo;
        // The -1 stands for the end of the line, so the cells just cut off are redrawn as well.
        MarkDirty(cutTo, -1);
    }
}

void YTermView::FlushLineCache()
{
    StoredLine* line = fCache.line;
    // The test is for 0 and not for a positive value, because -1 marks a change that runs to the
    // end of the line.
    if (line == nullptr || fCache.dirtyEnd == 0)
        return;
    int32 length = fCache.length;
    int32 runCount = 0;
    // Counts the runs first to size their buffer. Neighbours whose upper three bytes are equal
    // share a run.
    for (int32 column = 0; column < length; column++) {
        if (column == 0 || (fCache.cells[column] & 0xFFFFFF00u) != (fCache.cells[column - 1] & 0xFFFFFF00u))
            runCount++;
    }
    // Handled apart so that realloc is not called with size 0.
    if (length == 0) {
        FreeLine(line);
    } else {
        uint8* characters = static_cast<uint8*>(realloc(line->characters, length));
        uint8* runs = static_cast<uint8*>(realloc(line->runs, size_t(runCount) * 4));
        // A successful realloc has already released the old block, so its result is stored even if
        // the other call failed. FreeLine then frees valid pointers in either case.
        if (characters != nullptr)
            line->characters = characters;
        if (runs != nullptr)
            line->runs = runs;
        if (characters == nullptr || runs == nullptr) {
            // Out of memory: the line is left empty.
            FreeLine(line);
        } else {
            int32 k = -1;
            for (int32 column = 0; column < length; column++) {
                Cell cell = fCache.cells[column];
                characters[column] = uint8(cell);
                if (column == 0 || (cell & 0xFFFFFF00u) != (fCache.cells[column - 1] & 0xFFFFFF00u)) {
                    k++;
                    runs[4 * k] = uint8(cell >> 24);
                    runs[4 * k + 1] = uint8(cell >> 16);
                    runs[4 * k + 2] = uint8(cell >> 8);
                }
                // Rewritten for each cell of the run, so the last write leaves its exclusive end.
                // One byte holds it, which limits a line to 255 cells.
                runs[4 * k + 3] = uint8(column + 1);
            }
            line->runCount = runCount;
        }
    }
    // The range is copied and the cache marked unchanged before drawing is asked for. The line
    // itself stays cached, so callers that are about to move lines must also clear fCache.line.
    int32 first = fCache.dirtyStart;
    int32 last = fCache.dirtyEnd;
    fCache.dirtyEnd = 0;
    fCache.dirtyStart = 0;
    DrawLineRange(CacheLineNumber(), first, last);
}

void YTermView::MarkDirty(int32 from, int32 to)
{
    if (fCache.dirtyEnd == 0) {
        fCache.dirtyStart = from;
        fCache.dirtyEnd = to;
        return;
    }
    fCache.dirtyStart = std::min(fCache.dirtyStart, from);
    // Widens the range to cover both changes, and -1 wins over any column: 3 to 5 with 10 to 12
    // becomes 3 to 12, and adding 8 to -1 makes it 3 to -1.
    if (fCache.dirtyEnd != -1)
        fCache.dirtyEnd = to == -1 ? -1 : std::max(fCache.dirtyEnd, to);
}

void YTermView::PadCache(int32 length)
{
    length = std::min(length, int32(kTermLineCells));
    if (length <= fCache.length)
        return;
    Cell blank = fBlankAttribute | ' ';
    for (int32 column = fCache.length; column < length; column++)
        fCache.cells[column] = blank;
    // Needs the old length as its start, so it comes before the length is changed.
    MarkDirty(fCache.length, length);
    fCache.length = length;
}

void YTermView::WriteCell(int32 column, Cell cell)
{
    // Expects OpenLine to have loaded the line. Columns outside the cache are ignored, so callers
    // need not check them.
    if (column < 0 || column >= kTermLineCells || fCache.line == nullptr)
        return;
    if (column > fCache.length)
        PadCache(column);
    fCache.cells[column] = cell;
    if (column >= fCache.length)
        fCache.length = column + 1;
    MarkDirty(column, column + 1);
}

void YTermView::EraseLines(int32 first, int32 last)
{
    first = std::max(first, 0);
    last = std::min(last, int32(kTermLines));
    if (first >= last)
        return;
    FillLines(first, last);
    for (int32 line = first; line < last; line++) {
        // The cached line is emptied in the cache, because freeing just its stored copy would let
        // a later flush write the old text back. That flush frees the stored copy, the length
        // being 0.
        if (fCache.line == &fLines[line]) {
            if (fCache.length > 0) {
                fCache.length = 0;
                MarkDirty(0, -1);
            }
        } else {
            FreeLine(&fLines[line]);
        }
    }
}

void YTermView::EraseInLine(uint32 mode)
{
    switch (mode) {
    case 0:
        // Cutting the line at the cursor is enough, as cells past its end read as blank.
        OpenLine(fCursorRow, fCursorColumn);
        break;
    case 1: {
        OpenLine(fCursorRow);
        int32 last = std::min(fCursorColumn, int32(kTermLineCells) - 1);
        // The cell under the cursor is included: at column 9, cells 0 to 9 become blank, and a
        // shorter line is extended to hold them.
        for (int32 column = 0; column <= last; column++)
            WriteCell(column, fBlankAttribute | ' ');
        break;
    }
    case 2:
        OpenLine(fCursorRow, 0);
        break;
    default:
        break;
    }
}

void YTermView::EraseInDisplay(uint32 mode)
{
    switch (mode) {
    case 0:
        EraseInLine(0);
        EraseLines(fCursorRow + 1, fTopLine + fHeight);
        break;
    case 1:
        EraseLines(fTopLine, fCursorRow);
        EraseInLine(1);
        break;
    case 2:
        EraseLines(fTopLine, fTopLine + fHeight);
        break;
    default:
        break;
    }
}

void YTermView::DeleteLines(int32 at, int32 count, int32 end)
{
    end = std::min(end, int32(kTermLines));
    at = std::max(at, 0);
    if (at >= end || count <= 0)
        return;
    // The cache points at a slot of fLines and the rotation changes what the slots hold, so it is
    // saved and dropped first. Otherwise its text would later be stored in the wrong line.
    FlushLineCache();
    fCache.line = nullptr;
    count = std::min(count, end - at);
    std::rotate(fLines + at, fLines + at + count, fLines + end);
    // Comes before EraseLines, which fills the rows that this copy reads from.
    CopyLinePixels(at + count, at, end - at - count);
    EraseLines(end - count, end);
}

void YTermView::InsertLines(int32 at, int32 count, int32 end)
{
    end = std::min(end, int32(kTermLines));
    at = std::max(at, 0);
    if (at >= end || count <= 0)
        return;
    FlushLineCache();
    fCache.line = nullptr;
    count = std::min(count, end - at);
    std::rotate(fLines + at, fLines + end - count, fLines + end);
    CopyLinePixels(at, at + count, end - at - count);
    EraseLines(at, at + count);
}

void YTermView::InsertCells(int32 count)
{
    OpenLine(fCursorRow);
    int32 length = std::max(fCache.length, std::min(fWidth, int32(kTermLineCells)));
    // Padding to the full width first lets the length stay fixed, so cells pushed past the right
    // edge drop out. At width 80 and column 10, inserting 3 moves cells 10 to 76 to 13 to 79, and
    // the last three are lost.
    PadCache(length);
    length = fCache.length;
    if (fCursorColumn >= length)
        return;
    count = std::min(count, length - fCursorColumn);
    memmove(fCache.cells + fCursorColumn + count, fCache.cells + fCursorColumn,
        sizeof(Cell) * (length - count - fCursorColumn));
    for (int32 column = fCursorColumn; column < fCursorColumn + count; column++)
        fCache.cells[column] = fBlankAttribute | ' ';
    MarkDirty(fCursorColumn, -1);
}

void YTermView::DeleteCells(int32 count)
{
    OpenLine(fCursorRow);
    int32 length = std::max(fCache.length, std::min(fWidth, int32(kTermLineCells)));
    PadCache(length);
    length = fCache.length;
    if (fCursorColumn >= length)
        return;
    count = std::min(count, length - fCursorColumn);
    memmove(fCache.cells + fCursorColumn, fCache.cells + fCursorColumn + count,
        sizeof(Cell) * (length - fCursorColumn - count));
    // The cells freed at the right need no blanks, since the line just becomes shorter. At width
    // 80 and column 10, deleting 3 moves cells 13 to 79 to 10 to 76 and leaves a length of 77.
    fCache.length = length - count;
    MarkDirty(fCursorColumn, -1);
}

void YTermView::ShiftStore()
{
    FlushLineCache();
    fCache.line = nullptr;
    // Gives up the older half of the store: it goes to the end and is erased there, and the newer
    // half becomes the start. A cursor on row kTermLines lands on kTermLines / 2, the first
    // emptied line.
    std::rotate(fLines, fLines + kTermLines / 2, fLines + kTermLines);
    fCursorRow -= kTermLines / 2;
    fTopLine = std::max(fTopLine - kTermLines / 2, 0);
    EraseLines(kTermLines / 2, kTermLines);
    // Row numbers have changed for all lines that remain, so the selection is dropped and the view
    // repainted.
    ClearSelection();
    RepaintAll();
}
