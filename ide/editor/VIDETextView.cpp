/*
 * Adds source-code editing to a styled text engine: edits are restyled by fStyler, and typing,
 * commands and drops leave undo records. KeyDown tells the typing record what is about to happen
 * before the text changes; numbered command messages go through HandleCommand to the movement and
 * deletion methods. Movement shares fAnchor, fGoalColumn and the last selection seen, which
 * Remember stores after a move. Undo records belong to fCurrentUndo when fMultipleUndo is off and
 * to fUndoList when it is on, so both modes must be kept in mind wherever a record is deleted.
 */
#include "VIDETextView.h"

#include "PrintJob.h"

#include "TextRoutines.h"
#include "VTextClipboard.h"

#include "Font.h"
#include "InterfaceDefs.h"
#include "Window.h"
#include "YApplication.h"
#include "YMessage.h"

#include "Beep.h"

#include <ground/Kernel.h>
#include <ground/TypeCodes.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Carriage returns made line feeds, a CR LF pair being one line end.
std::string LineFeedsOnly(std::string text)
{
    // The length goes in without the added zero byte and comes back as the converted length, to
    // which the string is then cut, dropping the zero byte again.
    int64 length = int64(text.size());
    text.push_back('\0');
    ConvertLineEnds(text.data(), &length, 2);
    text.resize(size_t(length));
    return text;
}

} // namespace

STStyle VIDETextView::DefaultStyle()
{
    STStyle style;
    style.font = STFont::Fixed(12.0f);
    style.font.spacing = 2;
    style.color = {0, 0, 0, 255};
    style.tag = 0;
    return style;
}

VIDETextView::VIDETextView(int32 fileKind)
    : STEngine(DefaultStyle(), TextRect{5, 3, 2005, 3}), fStyler(fileKind, this)
{
    SetClipboard(VTextClipboard::Default());
}

VIDETextView::VIDETextView(YRect frame, int32 fileKind)
    : STEngine(frame, "text", TextRect{5, 3, 2005, frame.Height()}, DefaultStyle(), Y_FOLLOW_ALL_SIDES,
          Y_WILL_DRAW | Y_PULSE_NEEDED | Y_FRAME_EVENTS),
      fStyler(fileKind, this)
{
    SetClipboard(VTextClipboard::Default());
}

VIDETextView::~VIDETextView()
{
    ClearUndo();
}

// ---- Editing with restyling ----

void VIDETextView::Insert(const char* text, int32 length, const STRunArray*)
{
    if (length <= 0)
        return;
    int32 start, end;
    // Read before the engine inserts, since the styler needs the offset where the new text begins
    // and the selection may have moved by then.
    GetSelection(&start, &end);
    // The caller's style runs are dropped; colours come from the styler.
    STEngine::Insert(text, length, nullptr);
    if (fSyntaxStyling)
        fStyler.StyleEdit(start, length, true);
}

void VIDETextView::Delete()
{
    // Both ends are kept from before the deletion, as the selection afterwards no longer tells how
    // many bytes went. An empty selection is simply ignored, so callers such as Paste need not
    // test for one.
    int32 start, end;
    GetSelection(&start, &end);
    if (start == end)
        return;
    STEngine::Delete();
    if (fSyntaxStyling)
        fStyler.StyleEdit(start, end - start, false);
}

bool VIDETextView::IsWordSeparator(uint8 byte)
{
    return !(std::isalnum(byte) != 0 || byte == '_');
}

// The caret that selecting draws would go under the lines redrawn next,
// while the engine still counted it shown (the next blink, or the next
// move, then left one behind): it stays hidden until the key is done.
void VIDETextView::SelectCaretHidden(int32 offset)
{
    STEngine::Select(offset, offset);
    if (IsCaretVisible())
        InvertCaret();
}

// Edits the raw text, then places the caret, restyles or redraws, scrolls and reports the change.
// The selection is removed first; as the removal begins at start, that offset is still right for
// the insertion.
void VIDETextView::HandleAlphaKey(const char* bytes, int32 count)
{
    int32 start, end;
    GetSelection(&start, &end);
    bool replaced = start != end;
    if (replaced)
        RemoveRange(start, end);
    InsertAt(bytes, count, start, nullptr);
    SelectCaretHidden(start + count);
    if (fSyntaxStyling)
        fStyler.StyleEdit(start, replaced ? 2 : count, true);
    else
        Refresh(start, start + count, true, false);
    ScrollToOffset(start + count);
    TextChanged();
}

void VIDETextView::HandleBackspace()
{
    int32 start, end;
    GetSelection(&start, &end);
    if (start == 0 && end == 0)
        return;
    // The size of the character before the caret, so a multi-byte character goes as a whole. With
    // a selection it is not used, and just the selected range is removed.
    int32 n = CharSizeAt(end - 1);
    bool caret = start == end;
    if (caret)
        start = std::max(start - n, 0);
    RemoveRange(start, end);
    SelectCaretHidden(start);
    if (fSyntaxStyling)
        fStyler.StyleEdit(caret ? std::max(0, start) : start, 2, false);
    else
        Refresh(start, start, true, false);
    ScrollToOffset(start);
    TextChanged();
}

void VIDETextView::HandleDelete()
{
    int32 start, end;
    GetSelection(&start, &end);
    int32 length = TextLength();
    if (start >= length && end >= length)
        return;
    // With a bare caret, end moves past the next character but not past the text. The new end also
    // serves below, where end - start tells the styler how many bytes went.
    if (start == end)
        end = std::min(start + CharSizeAt(start), length);
    RemoveRange(start, end);
    SelectCaretHidden(start);
    if (fSyntaxStyling)
        fStyler.StyleEdit(start, end - start, false);
    else
        Refresh(start, start, true, false);
    ScrollToOffset(start);
    TextChanged();
}

// ---- Typing and commands with undo ----

void VIDETextView::KeyDown(const char* bytes, int32 count)
{
    if (count <= 0)
        return;
    uint8 key = uint8(bytes[0]);
    switch (key) {
    // Handled ahead of the editable test, so read-only text can still be moved through with the
    // keys.
    case Y_LEFT_ARROW:
    case Y_RIGHT_ARROW:
    case Y_UP_ARROW:
    case Y_DOWN_ARROW:
    case Y_HOME:
    case Y_END:
    case Y_PAGE_UP:
    case Y_PAGE_DOWN:
        STEngine::KeyDown(bytes, count);
        return;
    default:
        break;
    }
    if (!IsEditable()) {
        beep();
        return;
    }
    if (key == Y_INSERT || key == 14 || key == 15 || key == Y_FUNCTION_KEY || key == Y_ESCAPE)
        return;
    if (key == Y_BACKSPACE) {
        // The record is told first, while the bytes about to be deleted can still be read from the
        // text.
        PrepareTypingUndo();
        fTypingUndo->WillDeleteBefore();
        STEngine::KeyDown(bytes, count);
        return;
    }
    if (key == Y_DELETE) {
        PrepareTypingUndo();
        fTypingUndo->WillDeleteAfter();
        STEngine::KeyDown(bytes, count);
        return;
    }
    if (key == '\n') {
        PrepareTypingUndo();
        int32 start, end;
        GetSelection(&start, &end);
        std::string blanks;
        // Nothing is copied when the caret stands at the start of a line. Otherwise the blanks are
        // taken up to the caret at most: in a line with two leading tabs and the caret between
        // them, one tab is carried over.
        if (fAutoIndent && start > 0 && ByteAt(start - 1) != '\n') {
            for (int32 i = LineStartOf(start); i < start && std::isspace(ByteAt(i)) && ByteAt(i) != '\n'; ++i)
                blanks += char(ByteAt(i));
        }
        if (blanks.empty()) {
            fTypingUndo->WillType(1);
            STEngine::KeyDown(bytes, count);
            return;
        }
        std::string inserted = "\n" + blanks;
        // At a bare caret the line feed and blanks go in as one insertion. With a selection the
        // line feed replaces it first and the blanks follow as a second one, each announced to the
        // typing record with its own length just before it happens.
        if (start == end) {
            fTypingUndo->WillType(int32(inserted.size()));
            HandleAlphaKey(inserted.data(), int32(inserted.size()));
        } else {
            fTypingUndo->WillType(1);
            STEngine::KeyDown(bytes, count);
            fTypingUndo->WillType(int32(blanks.size()));
            HandleAlphaKey(blanks.data(), int32(blanks.size()));
        }
        return;
    }
    PrepareTypingUndo();
    fTypingUndo->WillType(count);
    STEngine::KeyDown(bytes, count);
    if (fFlash && count == 1 && (key == '}' || key == ']' || key == ')'))
        FlashMatchingBracket(char(key));
}

void VIDETextView::FlashMatchingBracket(char kind)
{
    int32 start, end;
    GetSelection(&start, &end);
    if (start != end)
        return;
    char opening = kind == '}' ? '{' : kind == ']' ? '[' : '(';
    int32 depth = 0;
    // The bracket just typed is at start - 1, so the search begins one before it. Only brackets of
    // its own kind count: for "(a(b))" the closer at 4 raises depth to 1, the opener at 2 brings
    // it back to 0, and the one at 0 makes it -1, which is the match.
    int32 i = start - 2;
    for (; i >= 0; --i) {
        uint8 c = ByteAt(i);
        if (c == uint8(kind))
            ++depth;
        else if (c == uint8(opening) && --depth == -1)
            break;
    }
    if (i < 0) {
        beep();
        return;
    }
    Select(i, i + 1);
    ScrollToSelection();
    // Sends the drawing out before the pause; without it the highlight could sit in the buffer
    // until snooze is over. The pause blocks the calling thread, and the old selection is put back
    // after it.
    if (Window() != nullptr)
        Window()->Flush();
    snooze(fFlashDelay);
    Select(start, end);
    ScrollToSelection();
}

void VIDETextView::SetFlashDelay(const YMessage* message)
{
    int32 delay = 0;
    // Flashing is on exactly when the message carries an int32 named "Flash". The value is scaled
    // for snooze, which takes microseconds: 50 becomes 500000, half a second. The widening before
    // the multiplication keeps large values from overflowing.
    fFlash = message != nullptr && message->FindInt32("Flash", &delay) == Y_OK;
    fFlashDelay = fFlash ? bigtime_t(delay) * 10000 : 0;
}

int32 VIDETextView::Print(VPrintSetup* setup, status_t* outcome)
{
    // Holds for the early return, when there is no setup or one of the two setup steps gives
    // something other than 0; a job that runs overwrites it at the end.
    if (outcome != nullptr)
        *outcome = Y_CANCELED;
    YPrintJob job("printjob");
    if (setup == nullptr || setup->PageSetup(&job) != 0 || setup->PrintSetup(&job) != 0)
        return 0;
    const YRect printable = job.PrintableRect();
    const float pageHeight = printable.Height();
    const float textTop = GetTextRect().top;
    const int32 lines = CountLines();
    // Pages are laid out from line 0 on; only those of the job dialog's
    // range (its first to its last page) are spooled.
    const int32 firstPage = job.FirstPage(), lastPage = job.LastPage();
    job.BeginJob();
    int32 pages = 0;
    // Pages before the first one wanted are still measured, though not drawn, because where a page
    // starts depends on how many lines the pages before it took.
    for (int32 first = 0, number = 1; first < lines && number <= lastPage && job.CanContinue(); ++number) {
        // The page ends before the first line that brings it to the page's
        // height; it holds at least one line.
        int32 next = first + 1;
        while (next < lines && TextHeight(first, next) < pageHeight)
            ++next;
        const float top = textTop + LineBuffer().OriginAt(first);
        // A page ends just above the next page's first line, so no line is cut in two or printed
        // twice. The last page has no next line and takes the full page height.
        const float bottom = next < lines ? textTop + LineBuffer().OriginAt(next) - 1 : top + pageHeight;
        if (number >= firstPage) {
            const YRect page(0, top, printable.Width(), bottom);
            SetPrintRect(page);
            // At the page's origin, which the drivers print at the printable
            // area's top left; placed at the printable rectangle's corner the
            // page was pushed down by the margin and its last lines fell off.
            job.DrawView(this, page, YPoint(0, 0));
            SetPrintRect(YRect());
            job.SpoolPage();
            ++pages;
        }
        first = next;
    }
    if (job.CanContinue())
        job.CommitJob();
    else
        job.CancelJob();
    if (outcome != nullptr)
        *outcome = job.InitCheck();
    return job.InitCheck() == Y_OK ? pages : 0;
}

void VIDETextView::Balance()
{
    int32 start, end;
    GetSelection(&start, &end);
    int32 length = TextLength();
    // Outwards from the selection to the nearest opening bracket whose
    // closing one lies after the selection end.
    const char* openers = "([{";
    const char* closers = ")]}";
    // Closers passed on the way left, counted per kind. An opener that meets a count above zero
    // belongs to a pair lying wholly before the selection and is skipped.
    int32 depth[3] = {0, 0, 0};
    for (int32 i = start - 1; i >= 0; --i) {
        uint8 c = ByteAt(i);
        const char* o = std::strchr(openers, c);
        const char* k = std::strchr(closers, c);
        // The test for zero is needed because strchr also finds the terminating zero of the
        // bracket strings, so a zero byte in the text would pass for a bracket.
        if (c != 0 && k != nullptr) {
            ++depth[k - closers];
        } else if (c != 0 && o != nullptr) {
            int32 kind = int32(o - openers);
            if (depth[kind] > 0) {
                --depth[kind];
                continue;
            }
            // Find its match after the selection.
            int32 level = 0;
            for (int32 j = i + 1; j < length; ++j) {
                uint8 d = ByteAt(j);
                if (d == uint8(openers[kind])) {
                    ++level;
                } else if (d == uint8(closers[kind])) {
                    if (level == 0) {
                        // A pair whose inside is already selected is passed over, so repeated
                        // calls grow outwards. In "(a[b])" a caret at 3 first selects 3 to 4; the
                        // next call finds that same range, goes on to the opener at 0 and selects
                        // 1 to 5.
                        if (j >= end && (i + 1 != start || j != end)) {
                            Select(i + 1, j);
                            ScrollToSelection();
                            return;
                        }
                        break;
                    }
                    --level;
                }
            }
        }
    }
    beep();
}

void VIDETextView::SetFontAndTabs(const char* family, const char* style, float size, float tabChars,
    bool autoIndent)
{
    // The system's fixed font stays in use when the family is null or empty.
    YFont font(*yeb_fixed_font);
    if (family != nullptr && family[0] != '\0')
        font.SetFamilyAndStyle(family, style);
    font.SetSize(size);
    STStyle textStyle;
    textStyle.font = STFont::FromFont(font);
    textStyle.font.spacing = Y_BITMAP_SPACING;
    textStyle.font.SetSize(size);
    textStyle.color = {0, 0, 0, 255};
    textStyle.tag = 0;
    // Without styling, one black style covers the whole text and also becomes the null style. With
    // styling, the styler's five styles take the new font but keep their own colours, and the
    // whole text is styled again from them.
    if (!SyntaxStyling()) {
        SetStyleRange(0, TextLength(), TextLength(), ST_FONT_ALL, &textStyle);
        StyleBuffer().nullStyle = textStyle;
        StyleBuffer().nullStyleValid = true;
        Refresh(0, TextLength(), true, false);
        Invalidate();
    } else {
        for (int32 i = 0; i < 5; ++i) {
            STStyle kindStyle = fStyler.Style(i);
            kindStyle.font = textStyle.font;
            fStyler.SetStyle(i, kindStyle);
        }
        RestyleAll();
        Refresh(0, TextLength(), true, false);
        Invalidate();
    }
    // Tabs are measured in widths of "M": at a width of 7 and 4 characters per tab, the stops are
    // 28 apart.
    SetTabWidth(font.StringWidth("M") * tabChars);
    fAutoIndent = autoIndent;
}

void VIDETextView::UseOffscreenFor(color_space space)
{
    if (!HasOffscreen())
        UseOffscreen(space);
}

// ---- Editor commands ----

void VIDETextView::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 12:
        Cut();
        return;
    case 13:
        Copy();
        return;
    case 14:
        Paste();
        return;
    default:
        break;
    }
    // Two numbers in this range, 3017 and 3019, have no case in HandleCommand, which returns false
    // for them, so they go on to the engine.
    if (message->what >= 3001 && message->what <= 3040 && HandleCommand(message->what))
        return;
    STEngine::MessageReceived(message);
}

void VIDETextView::Remember()
{
    // A later move compares the selection with these two values. If they differ, something else
    // changed the selection in between and the anchor is taken anew.
    GetSelection(&fLastStart, &fLastEnd);
    if (fLastStart == fLastEnd)
        fAnchor = fLastStart;
}

bool VIDETextView::HandleCommand(uint32 command)
{
    // These two only scroll and leave the selection alone, so the caret and the mouse pointer need
    // no hiding. For the others the caret is taken away before the text or selection changes, and
    // drawn again below if the selection is empty and the view active.
    bool scrollOnly = command == 3035 || command == 3036;
    if (!scrollOnly) {
        if (yeb_app != nullptr)
            yeb_app->ObscureCursor();
        if (IsCaretVisible())
            InvertCaret();
    }
    int32 start, end;
    GetSelection(&start, &end);
    switch (command) {
    case 3001:
        HandleArrowKey(Y_LEFT_ARROW);
        break;
    case 3002:
        HandleArrowKey(Y_RIGHT_ARROW);
        break;
    case 3009:
        HandleArrowKey(Y_UP_ARROW);
        break;
    case 3010:
        HandleArrowKey(Y_DOWN_ARROW);
        break;
    case 3003: case 3004: case 3005: case 3006: case 3007: case 3008:
    case 3021: case 3022: case 3023: case 3024: case 3025: case 3026: case 3029: case 3030:
        MoveInLine(command);
        break;
    case 3011: case 3012: case 3013: case 3014:
    case 3027: case 3028: case 3031: case 3032: case 3033: case 3034:
        MoveAcrossLines(command);
        break;
    case 3035: {
        int32 line = LineAtHeight(Bounds().top + 1);
        RevealOffset(LineBuffer().OffsetAt(std::max(line - 1, 0)));
        break;
    }
    case 3036: {
        int32 line = LineAtHeight(Bounds().bottom - 1);
        RevealOffset(LineBuffer().OffsetAt(std::min(line + 1, std::max(CountLines() - 1, 0))));
        break;
    }
    case 3037:
        HandlePageKey(Y_PAGE_UP);
        break;
    case 3038:
        HandlePageKey(Y_PAGE_DOWN);
        break;
    case 3039:
        HandlePageKey(Y_HOME);
        break;
    case 3040:
        HandlePageKey(Y_END);
        break;
    case 3015:
    case 3016:
    case 3018:
    case 3020:
        if (!IsEditable()) {
            beep();
            break;
        }
        if (command == 3015) {
            DeleteCharacterLeft();
        } else if (command == 3016) {
            DeleteCharacterRight();
        } else if (command == 3018) {
            // LineEndOf gives the start of the next line, so one step back spares the line feed.
            // In "ab\ncd" with the caret at 1 it gives 3, which becomes 2, and only the "b" is
            // deleted.
            int32 to = LineEndOf(end);
            if (to < TextLength())
                --to;
            DeleteTo(to);
        } else {
            DeleteTo(TextLength());
        }
        break;
    default:
        return false;
    }
    if (!scrollOnly) {
        GetSelection(&start, &end);
        if (start == end && !IsCaretVisible() && IsActive())
            InvertCaret();
    }
    return true;
}

namespace {

// Bytes from 0x80 on count as part of a word, so that a multi-byte UTF-8 character does not split
// the word it stands in.
bool IsWordByte(uint8 c)
{
    return std::isalnum(c) != 0 || c == '_' || c >= 0x80;
}

} // namespace

void VIDETextView::MoveInLine(uint32 command)
{
    int32 s, e;
    GetSelection(&s, &e);
    // The selection was changed by something other than a remembered move, so the old anchor means
    // nothing any more and the selection's start takes its place.
    if (s != fLastStart || e != fLastEnd)
        fAnchor = s;
    bool left = command == 3003 || command == 3005 || command == 3007 || command == 3021 || command == 3023
        || command == 3025 || command == 3029;
    bool extend = command >= 3021;
    int32 length = TextLength();
    int32 pos;
    // When extending, the end that is not the anchor moves. Otherwise a move to the left begins at
    // the selection's start and one to the right at its end.
    if (extend && s != e)
        pos = fAnchor == s ? e : s;
    else
        pos = left ? s : e;
    const char* text = Text();
    switch (command) {
    case 3003: case 3023:
        // Blanks and punctuation are crossed first, then the word, so a move left stops at a
        // word's start and the one to the right below at a word's end. In "foo  bar" going left
        // from 8 gives 5, then 0; going right from 0 gives 3, then 8.
        while (pos > 0 && !IsWordByte(ByteAt(pos - 1)))
            --pos;
        while (pos > 0 && IsWordByte(ByteAt(pos - 1)))
            --pos;
        break;
    case 3004: case 3024:
        if (!IsWordByte(ByteAt(pos)))
            while (pos < length && !IsWordByte(ByteAt(pos)))
                ++pos;
        while (pos < length && IsWordByte(ByteAt(pos)))
            ++pos;
        break;
    case 3005: case 3025:
        pos = int32(FindPreviousSubWordStart(text + pos, text) - text);
        break;
    case 3006: case 3026:
        pos = int32(FindNextSubWordEnd(text + pos, text + length) - text);
        break;
    case 3007: case 3029:
        while (pos > 0 && ByteAt(pos - 1) != '\n')
            --pos;
        break;
    case 3008: case 3030:
        while (pos < length && ByteAt(pos) != '\n')
            ++pos;
        break;
    case 3021:
        if (s == e || extend)
            pos = pos > 0 ? std::max(pos - CharSizeAt(pos - 1), 0) : pos;
        break;
    case 3022:
        if (s == e || extend)
            pos = pos < length ? std::min(pos + CharSizeAt(pos), length) : pos;
        break;
    default:
        return;
    }
    pos = std::clamp(pos, 0, length);
    if (extend) {
        Select(std::min(fAnchor, pos), std::max(fAnchor, pos));
    } else {
        Select(pos, pos);
        fAnchor = pos;
        // Kept for vertical extension in MoveAcrossLines. It is set only when the caret moves
        // without extending.
        fGoalColumn = std::trunc(PointAt(pos).x);
    }
    ScrollToOffset(pos);
    Remember();
}

int32 VIDETextView::TopOfPage()
{
    YRect bounds = Bounds();
    int32 t = OffsetAt(YPoint(0, bounds.top + 1));
    int32 line = LineAt(t);
    // A line whose top is cut off by the view's edge does not count as the page's first; the next
    // one is taken, if there is one.
    if (PointAt(LineBuffer().OffsetAt(line)).y < bounds.top && line + 1 < LineBuffer().CountItems() - 1)
        t = LineBuffer().OffsetAt(line + 1);
    int32 s, e;
    GetSelection(&s, &e);
    // The caret is already at the top of the page, so the same command now goes about one page
    // height further up, stopping at the top of the text.
    if (s == e && s == t) {
        float y = std::max(0.0f, PointAt(t).y - bounds.Height() + 1);
        t = OffsetAt(YPoint(0, y));
        line = LineAt(t);
        if (PointAt(LineBuffer().OffsetAt(line)).y < y && line + 1 < LineBuffer().CountItems() - 1)
            t = LineBuffer().OffsetAt(line + 1);
    }
    return t;
}

int32 VIDETextView::BottomOfPage()
{
    YRect bounds = Bounds();
    int32 line = LineAtHeight(bounds.bottom - 1);
    float height = 0;
    YPoint p = PointAt(LineBuffer().OffsetAt(line), &height);
    // A last line that is only partly visible is given up for the one above it. The result is the
    // start of that line, and if the caret is there already, the search is repeated about a page
    // further down.
    if (p.y + height > bounds.bottom + 1 && line > 0)
        --line;
    int32 t = LineBuffer().OffsetAt(line);
    int32 s, e;
    GetSelection(&s, &e);
    if (s == e && s == t) {
        float y = PointAt(t).y + bounds.Height() - 1;
        line = LineAtHeight(y);
        t = LineBuffer().OffsetAt(line);
    }
    return t;
}

void VIDETextView::MoveAcrossLines(uint32 command)
{
    int32 s, e;
    GetSelection(&s, &e);
    if (s != fLastStart || e != fLastEnd) {
        fAnchor = s;
        fGoalColumn = std::trunc(PointAt(s).x);
    }
    int32 length = TextLength();
    bool select = command >= 3027;
    int32 target = 0;
    switch (command) {
    case 3013: case 3033:
        target = 0;
        break;
    case 3014: case 3034:
        target = length;
        break;
    case 3011: case 3031:
        target = TopOfPage();
        break;
    case 3012: case 3032:
        target = BottomOfPage();
        break;
    case 3027: case 3028: {
        // The end away from the anchor moves, which lets a selection shrink again when the
        // direction is reversed.
        int32 moving = fAnchor == s ? e : s;
        int32 lineStart = moving;
        while (lineStart > 0 && ByteAt(lineStart - 1) != '\n')
            --lineStart;
        int32 other;
        if (command == 3027) {
            // One before the line start is the line feed that ends the line above, and the loop
            // runs left from there to that line's start. In "ab\ncd" with the moving end at 4, the
            // line starts at 3, so other begins at 2 and ends at 0. On the first line it is 0.
            other = lineStart > 0 ? lineStart - 1 : 0;
            while (other > 0 && ByteAt(other - 1) != '\n')
                --other;
        } else {
            other = moving;
            while (other < length && ByteAt(other) != '\n')
                ++other;
            other = other < length ? other + 1 : length;
        }
        // Only the height comes from the neighbouring line; the column is the remembered one. As
        // it is not changed here, passing through a short line does not lose it.
        target = OffsetAt(YPoint(fGoalColumn + 1, PointAt(other).y));
        break;
    }
    default:
        return;
    }
    if (select)
        Select(std::min(fAnchor, target), std::max(fAnchor, target));
    else
        Select(target, target);
    ScrollToOffset(target);
    Remember();
}

void VIDETextView::DeleteCharacterLeft()
{
    if (!IsEditable())
        return;
    // Uses the same typing record as KeyDown, so deletions by command and by key can be undone
    // together.
    PrepareTypingUndo();
    fTypingUndo->WillDeleteBefore();
    HandleBackspace();
}

void VIDETextView::DeleteCharacterRight()
{
    if (!IsEditable())
        return;
    PrepareTypingUndo();
    fTypingUndo->WillDeleteAfter();
    HandleDelete();
}

void VIDETextView::Cut()
{
    // EndTyping has to come before MakeCurrent: it clears fTypingUndo, which would otherwise keep
    // pointing at a record MakeCurrent may delete. The new record is made before the text changes,
    // while the selection is still the one to be cut.
    EndTyping();
    MakeCurrent(new VCutUndoer(this));
    int32 start, end;
    GetSelection(&start, &end);
    if (start == end)
        return;
    STEngine::Cut();
}

void VIDETextView::Paste()
{
    EndTyping();
    MakeCurrent(new VPasteUndoer(this));
    std::string text;
    VTextClipboard* board = Clipboard();
    if (board == nullptr || !IsEditable())
        return;
    if (board->Lock()) {
        bool has = board->GetText(&text);
        if (has && text.find('\r') != std::string::npos) {
            text = LineFeedsOnly(text);
            // The converted text also replaces what is on the clipboard, within the same lock, so
            // the next paste finds no carriage returns to convert.
            board->Clear();
            board->SetText(text);
            board->Commit();
        }
        board->Unlock();
        if (!has)
            return;
    }
    Delete();
    Insert(text.data(), int32(text.size()));
    int32 start, end;
    GetSelection(&start, &end);
    STEngine::Select(end, end);
    ScrollToSelection();
}

void VIDETextView::Clear()
{
    EndTyping();
    MakeCurrent(new VClearUndoer(this));
    Delete();
}

void VIDETextView::DeleteTo(int32 offset)
{
    int32 start, end;
    GetSelection(&start, &end);
    // An offset before the selection's start is raised to it, which leaves an empty range. The
    // range is selected so that Clear can remove it under a single undo record.
    offset = std::clamp(offset, start, TextLength());
    Select(start, offset);
    Clear();
}

bool VIDETextView::MessageDropped(YMessage* message, YPoint where, YPoint offset)
{
    if (!AcceptsDrop(message))
        return STEngine::MessageDropped(message, where, offset);
    int32 o = OffsetAt(where);
    int32 start, end;
    GetSelection(&start, &end);
    // Text dropped onto the selection it may have come from is left to the engine, and no undo
    // record is made.
    if (IsActive() && start != end && o >= start && o <= end)
        return STEngine::MessageDropped(message, where, offset);
    EndTyping();
    const void* data = nullptr;
    ssize_t size = 0;
    if (message->FindData("text/plain", Y_MIME_TYPE, &data, &size) == Y_OK && size > 0) {
        std::string text = LineFeedsOnly(std::string(static_cast<const char*>(data), size_t(size)));
        // The message gets the converted text too, so that the engine inserts the same bytes, and
        // the same number of them, as the undo record was given.
        message->ReplaceData("text/plain", Y_MIME_TYPE, text.data(), ssize_t(text.size()));
        bool move = IsActive() && start != end;
        auto* record = new VDragUndoer(this, text.data(), int32(text.size()), o, move);
        MakeCurrent(record);
    }
    bool moved = IsActive() && start != end;
    bool handled = STEngine::MessageDropped(message, where, offset);
    if (moved && fSyntaxStyling)
        fStyler.StyleEdit(std::min(start, o), 2, false);
    if (handled)
        fChanged = true;
    return handled;
}

void VIDETextView::DropText(const char* text, int32 length, int32 dropOffset, bool move)
{
    int32 start, end;
    GetSelection(&start, &end);
    if (length <= 0 || (dropOffset >= start && dropOffset <= end && start != end))
        return;
    EndTyping();
    auto* record = new VDragUndoer(this, text, length, dropOffset, move);
    MakeCurrent(record);
    // The record carries out the drop itself, so the first drop and a later redo run through the
    // same code.
    record->RedoChange();
}

void VIDETextView::ShiftRight()
{
    EndTyping();
    MakeCurrent(new VIndentUndoer(this, true));
    fChanged = true;
}

void VIDETextView::ShiftLeft()
{
    EndTyping();
    MakeCurrent(new VIndentUndoer(this, false));
    fChanged = true;
}

void VIDETextView::BeginAddOnUndo()
{
    // A group still open is thrown away, along with its record of the steps. From here to
    // EndAddOnUndo, InsertWithUndo and DeleteWithUndo add their steps to the new group, which then
    // enters the undo list as one entry.
    delete fAddOnUndo;
    fAddOnUndo = new VAddOnUndoer(this);
}

void VIDETextView::EndAddOnUndo()
{
    VAddOnUndoer* group = fAddOnUndo;
    fAddOnUndo = nullptr;
    if (group == nullptr)
        return;
    // A group without steps is deleted, so that no undo entry appears that would change nothing.
    // Otherwise ownership passes on through MakeCurrent.
    if (group->CountSteps() == 0) {
        delete group;
        return;
    }
    EndTyping();
    MakeCurrent(group);
}

void VIDETextView::InsertWithUndo(const char* text, int32 length)
{
    if (fAddOnUndo != nullptr)
        fAddOnUndo->AddUndoer(new VInsertUndoer(this, text, length));
    int32 start, end;
    GetSelection(&start, &end);
    if (start != end)
        Delete();
    Insert(text, length);
}

void VIDETextView::DeleteWithUndo()
{
    // Inside a group the deletion is one step of it, recorded before the text goes; outside one,
    // Clear makes a record of its own.
    if (fAddOnUndo != nullptr) {
        fAddOnUndo->AddUndoer(new VClearUndoer(this));
        Delete();
        return;
    }
    Clear();
}

void VIDETextView::ReplaceSelection(const char* text)
{
    // Ending the typing first forces PrepareTypingUndo to make a new record, so the replacement is
    // not joined to what was typed before.
    EndTyping();
    PrepareTypingUndo();
    fTypingUndo->SetText(text);
    int32 start, end;
    GetSelection(&start, &end);
    Delete();
    int32 length = int32(std::strlen(text));
    Insert(text, length);
    STEngine::Select(start, start + length);
}

// ---- Lines ----

int32 VIDETextView::LineStartOf(int32 offset) const
{
    return LineBuffer().OffsetAt(LineAt(offset));
}

int32 VIDETextView::LineEndOf(int32 offset) const
{
    int32 line = LineAt(offset);
    if (line + 1 >= LineBuffer().CountItems() - 1)
        return TextLength();
    return LineBuffer().OffsetAt(line + 1);
}

namespace {

std::vector<int32> ShiftedLineStarts(const VIDETextView& view, int32 start, int32 end)
{
    if (end > start && view.ByteAt(end - 1) == '\n')
        --end;
    std::vector<int32> starts;
    for (int32 line = view.LineAt(start); line <= view.LineAt(end); ++line)
        starts.push_back(view.LineBuffer().OffsetAt(line));
    return starts;
}

} // namespace

void VIDETextView::IndentLines()
{
    int32 start, end;
    GetSelection(&start, &end);
    std::vector<int32> starts = ShiftedLineStarts(*this, start, end);
    HideSelection();
    STRunArray* tab = STRunArray::Allocate(1);
    tab->runs[0].offset = 0;
    tab->runs[0].font = fStyler.Style(0).font;
    tab->runs[0].color = fStyler.Style(0).color;
    tab->runs[0].tag = TOKEN_PLAIN;
    // From the last line to the first, so that each insertion leaves the starts still to be
    // handled where they were.
    for (auto it = starts.rbegin(); it != starts.rend(); ++it)
        InsertAt("\t", 1, *it, tab);
    std::free(tab);
    int32 first = starts.front();
    // The last line has moved by one tab for each line above it: starts 0, 3 and 6 put it at 6 + 2
    // = 8.
    int32 lastStart = starts.back() + int32(starts.size()) - 1;
    Refresh(first, lastStart + 1, true, false);
    int32 lastEnd = LineEndOf(lastStart);
    STEngine::Select(first, lastEnd);
    TextChanged();
    ShowSelection();
}

void VIDETextView::OutdentLines()
{
    int32 start, end;
    GetSelection(&start, &end);
    std::vector<int32> starts = ShiftedLineStarts(*this, start, end);
    int32 removed = 0;
    bool lastRemoved = false;
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
        uint8 c = ByteAt(*it);
        if (c == ' ' || c == '\t') {
            RemoveRange(*it, *it + 1);
            ++removed;
            if (it == starts.rbegin())
                lastRemoved = true;
        }
    }
    if (removed == 0)
        return;
    int32 first = starts.front();
    // Only bytes removed above the last line move its start; one taken from the line itself does
    // not. With starts 0, 5 and 10 and a blank removed from all three, it is 10 - (3 - 1) = 8.
    int32 lastStart = starts.back() - (removed - (lastRemoved ? 1 : 0));
    Refresh(first, lastStart + 1, true, false);
    STEngine::Select(first, LineEndOf(lastStart));
    TextChanged();
}

// ---- Undo list ----

void VIDETextView::PrepareTypingUndo()
{
    if (!fMultipleUndo) {
        if (fTypingUndo != nullptr)
            return;
        delete fCurrentUndo;
        fTypingUndo = new VTypingUndoer(this);
        fCurrentUndo = fTypingUndo;
        return;
    }
    // Typing goes on in the same record only while that record is the newest, nothing has been
    // undone since and the caret has not been moved.
    if (fTypingUndo != nullptr && fUndoPosition == fLastUndoIndex && !fTypingUndo->CaretMoved())
        return;
    fTypingUndo = new VTypingUndoer(this);
    fCurrentUndo = fTypingUndo;
    Push(fTypingUndo);
}

void VIDETextView::EndTyping()
{
    // With multiple undo the list owns the record, so only the pointers are dropped; otherwise
    // fCurrentUndo is the owner and the record is deleted here.
    if (!fMultipleUndo) {
        delete fCurrentUndo;
    }
    fCurrentUndo = nullptr;
    fTypingUndo = nullptr;
}

void VIDETextView::Push(VTextUndoer* record)
{
    if (!fMultipleUndo)
        return;
    // Undone records can no longer be redone after a new edit and are deleted. With 4 records and
    // the position at 1, those at 3 and 2 go and the new one becomes number 2.
    while (int32(fUndoList.size()) > fUndoPosition + 1) {
        delete fUndoList.back();
        fUndoList.pop_back();
    }
    fUndoList.push_back(record);
    fLastUndoIndex = int32(fUndoList.size()) - 1;
    fUndoPosition = fLastUndoIndex;
}

void VIDETextView::MakeCurrent(VTextUndoer* record)
{
    if (!fMultipleUndo)
        delete fCurrentUndo;
    fCurrentUndo = record;
    Push(record);
}

void VIDETextView::Undo()
{
    if (!fMultipleUndo) {
        if (fCurrentUndo != nullptr) {
            fCurrentUndo->Undo();
            fChanged = true;
        }
        return;
    }
    // The position is the index of the newest record still in effect, -1 if there is none. Undoing
    // the first record takes it from 0 to -1, which also clears fChanged.
    if (fUndoPosition == -1)
        return;
    fUndoList[size_t(fUndoPosition)]->Undo();
    --fUndoPosition;
    fChanged = fUndoPosition >= 0;
}

void VIDETextView::Redo()
{
    if (!fMultipleUndo) {
        if (fCurrentUndo != nullptr) {
            fCurrentUndo->Redo();
            fChanged = true;
        }
        return;
    }
    if (fUndoPosition >= fLastUndoIndex)
        return;
    // The record to redo is the one after the position, so the step forward comes first, the
    // reverse of the order in Undo.
    ++fUndoPosition;
    fUndoList[size_t(fUndoPosition)]->Redo();
    fChanged = true;
}

void VIDETextView::UpdateUndoItems(VUndoItem* undoItem, VUndoItem* redoItem)
{
    if (!fMultipleUndo) {
        if (fCurrentUndo == nullptr) {
            *undoItem = VUndoItem{"Can't Undo", 11, false};
            *redoItem = VUndoItem{"Multiple Undo not enabled", 1105, false};
            return;
        }
        fCurrentUndo->UpdateItem(undoItem);
        return;
    }
    if (fUndoPosition == -1)
        *undoItem = VUndoItem{"Can't Undo", 11, false};
    else
        fUndoList[size_t(fUndoPosition)]->SetUndoLabel(undoItem);
    if (fUndoPosition + 1 <= fLastUndoIndex)
        fUndoList[size_t(fUndoPosition + 1)]->SetRedoLabel(redoItem);
    else
        *redoItem = VUndoItem{"Can't Redo", 1105, false};
}

void VIDETextView::ClearUndo()
{
    if (!fMultipleUndo) {
        delete fCurrentUndo;
    } else {
        // The list owns these records and fCurrentUndo merely points to one of them, so deleting
        // that as well would free it twice.
        for (VTextUndoer* record : fUndoList)
            delete record;
        fUndoList.clear();
    }
    fCurrentUndo = nullptr;
    fTypingUndo = nullptr;
    fUndoPosition = fLastUndoIndex = -1;
    delete fAddOnUndo;
    fAddOnUndo = nullptr;
}

void VIDETextView::SetMultipleUndo(bool multiple)
{
    if (multiple == fMultipleUndo)
        return;
    // Must run before the flag changes, since ClearUndo picks the records to delete by the old
    // mode. Going from single to multiple the other way round, it would walk an empty list and
    // lose the current record.
    ClearUndo();
    fMultipleUndo = multiple;
}

bool VIDETextView::HasSelection() const
{
    int32 start, end;
    GetSelection(&start, &end);
    return start != end;
}

void VIDETextView::SetSyntaxStyling(bool on)
{
    bool was = fSyntaxStyling;
    fSyntaxStyling = on;
    // Only switching on restyles; switching off leaves the present colours in the text.
    if (on && !was)
        RestyleAll();
}

void VIDETextView::SetLanguage(int32 fileKind)
{
    if (fStyler.SetLanguage(fileKind))
        RestyleAll();
}

void VIDETextView::RestyleAll()
{
    // With styling off a new language changes no text yet; it shows once styling is switched on,
    // which restyles everything.
    if (!fSyntaxStyling)
        return;
    fStyler.StyleAll();
    InvalidateNullStyle();
}
