// YTextView: text, layout, drawing, settings and archiving. Styles and
// run arrays are in TextViewStyles.cpp; input, the clipboard and undo in
// TextViewInput.cpp.

#include "TextView.h"

#include "Cursor.h"
#include "ScrollBar.h"
#include "TextLayout.h"
#include "TextUTF8.h"
#include "TextViewUndo.h"
#include "Window.h"
#include "YMessage.h"
#include "YMessageRunner.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using yeb::text::Line;
using yeb::text::TextLayout;

namespace {

// Highlight of the selection: the low colour darkened.
rgb_color HighlightOf(rgb_color low)
{
    // Each channel is cut to 70 percent and truncated, so white (255) becomes 178; alpha is kept.
    // A black low colour stays black, and the selection then looks like the background.
    return make_color(uint8(low.red * 0.7f), uint8(low.green * 0.7f), uint8(low.blue * 0.7f),
        low.alpha);
}

}   // namespace

// Y_FRAME_EVENTS is added whatever flags the caller passes, because FrameResized below has to
// refresh the scroll bars.
YTextView::YTextView(YRect frame, const char* name, YRect textRect, uint32 resizingMode,
    uint32 flags)
    : YView(frame, name, resizingMode, flags | Y_FRAME_EVENTS)
{
    Init(textRect, nullptr, nullptr);
}

YTextView::YTextView(YRect frame, const char* name, YRect textRect, const YFont* initialFont,
    const rgb_color* initialColor, uint32 resizingMode, uint32 flags)
    : YView(frame, name, resizingMode, flags | Y_FRAME_EVENTS)
{
    Init(textRect, initialFont, initialColor);
}

YTextView::~YTextView() = default;

// Shared by all constructors, and it has to run before any other method, since nearly all of them
// go through fLayout. A null font means the plain font and a null colour means black. The width is
// set before LayoutAll because line breaks depend on it.
void YTextView::Init(YRect textRect, const YFont* font, const rgb_color* color)
{
    fLayout = std::make_unique<TextLayout>();
    fTextRect = textRect;
    YFont initial = font != nullptr ? *font : *yeb_plain_font;
    rgb_color ink = color != nullptr ? *color : make_color(0, 0, 0);
    fLayout->Clear(fLayout->InternStyle(initial, ink));
    fLayout->SetWidth(fTextRect.Width(), fWrap);
    fLayout->LayoutAll();
}

// ---- archiving

YTextView::YTextView(YMessage* archive)
    : YView(archive)
{
    // Done before the null check, so that even a view built from a null archive has a layout and a
    // text rectangle. The rectangle starts at 0, 0 because it is in the view's own coordinates,
    // not the parent's.
    Init(YRect(0, 0, Frame().Width(), Frame().Height()), nullptr, nullptr);
    if (archive == nullptr)
        return;
    YRect rect;
    // A NaN or an infinity here would spread into the wrap width, the line positions and the
    // scroll ranges, so such a rectangle is refused and the one from Init stays.
    if (archive->FindRect("_trect", &rect) == Y_OK && rect.IsValid()
        && std::isfinite(rect.left) && std::isfinite(rect.right) && std::isfinite(rect.top)
        && std::isfinite(rect.bottom))
        fTextRect = rect;
    bool value;
    // Each setting goes through a local and is taken over when the lookup succeeds, so a missing
    // field leaves the member at its default. The fields _nedit, _nsel and _nundo hold the negated
    // setting.
    if (archive->FindBool("_wrap", &value) == Y_OK)
        fWrap = value;
    if (archive->FindBool("_stylable", &value) == Y_OK)
        fStylable = value;
    if (archive->FindBool("_nedit", &value) == Y_OK)
        fEditable = !value;
    if (archive->FindBool("_nsel", &value) == Y_OK)
        fSelectable = !value;
    if (archive->FindBool("_autoindent", &value) == Y_OK)
        fAutoindent = value;
    if (archive->FindBool("_nundo", &value) == Y_OK)
        fDoesUndo = !value;
    int32 number;
    // The range is checked on the plain integer, before the cast, so that fAlignment can't hold a
    // value outside the enumeration.
    if (archive->FindInt32("_align", &number) == Y_OK && number >= Y_ALIGN_LEFT
        && number <= Y_ALIGN_CENTER)
        fAlignment = alignment(number);
    if (archive->FindInt32("_max", &number) == Y_OK && number >= 0)
        fMaxBytes = number;
    float tab;
    if (archive->FindFloat("_tab", &tab) == Y_OK && std::isfinite(tab) && tab > 0 && tab < 10000)
        fLayout->SetTabWidth(tab);
    // One entry per character under the same name; the first index without an entry ends the loop.
    for (int32 i = 0; archive->FindInt32("_dis", i, &number) == Y_OK; i++)
        fDisallowed.insert(uint32(number));
    // Init used the frame's width, and _trect or _wrap may have replaced it since. SetText below
    // lays the text out with the values set here.
    fLayout->SetWidth(fTextRect.Width(), fWrap);

    const void* data = nullptr;
    ssize_t size = 0;
    text_run_array* runs = nullptr;
    // The runs are read before the text because SetText applies them while inserting. They stay
    // owned by this constructor and are freed after the text is set, whether or not there was any
    // text.
    if (archive->FindData("_runs", Y_RAW_TYPE, &data, &size) == Y_OK && size > 0)
        runs = yeb::text::UnflattenRunArray(data, size_t(size));
    const char* text = nullptr;
    if (archive->FindData("_text", Y_STRING_TYPE, reinterpret_cast<const void**>(&text), &size)
            == Y_OK
        && size > 0) {
        // The stored string ends with its NUL; anything after one is dropped.
        SetText(text, int32(strnlen(text, size_t(size))), runs);
    }
    yeb::text::FreeRunArray(runs);
    int32 start, end;
    // Restored last: SetText puts the selection back to 0, and Select clamps to the length of the
    // text now present. A range with start and end apart is ignored when _nsel made the view
    // unselectable.
    if (archive->FindInt32("_sel", 0, &start) == Y_OK && archive->FindInt32("_sel", 1, &end) == Y_OK)
        Select(start, end);
}

// Writes the fields the archive constructor reads, so the names and the negated flags must match
// there. Several settings are written just when they differ from the usual state, and the
// constructor's defaults fill the gap.
status_t YTextView::Archive(YMessage* into, bool deep) const
{
    status_t status = YView::Archive(into, deep);
    if (status != Y_OK)
        return status;
    into->AddString("_text", Text());
    into->AddRect("_trect", fTextRect);
    into->AddInt32("_align", fAlignment);
    into->AddBool("_wrap", fWrap);
    into->AddFloat("_tab", TabWidth());
    into->AddBool("_stylable", fStylable);
    if (!fEditable)
        into->AddBool("_nedit", true);
    if (!fSelectable)
        into->AddBool("_nsel", true);
    if (fAutoindent)
        into->AddBool("_autoindent", true);
    if (!fDoesUndo)
        into->AddBool("_nundo", true);
    // INT32_MAX means no limit and is left out.
    if (fMaxBytes != INT32_MAX)
        into->AddInt32("_max", fMaxBytes);
    for (uint32 c : fDisallowed)
        into->AddInt32("_dis", int32(c));
    // Two entries under one name: index 0 is the start and index 1 the end, so the order of these
    // calls matters.
    into->AddInt32("_sel", fSelStart);
    into->AddInt32("_sel", fSelEnd);
    text_run_array* runs = RunArray(0, TextLength());
    int32 size = 0;
    // The flat block stands apart from the run array, which can go at once. The two are released
    // differently: the array with FreeRunArray, the block with free.
    void* flat = yeb::text::FlattenRunArray(runs, &size);
    yeb::text::FreeRunArray(runs);
    if (flat != nullptr)
        into->AddData("_runs", Y_RAW_TYPE, flat, size);
    std::free(flat);
    return Y_OK;
}

YArchivable* YTextView::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "YTextView"))
        return nullptr;
    return new YTextView(from);
}

// ---- text

void YTextView::SetText(const char* text, const text_run_array* runs)
{
    SetText(text, text != nullptr ? int32(strlen(text)) : 0, runs);
}

// Replaces the whole text and can't be undone. Null text or a negative length counts as empty. The
// old text goes out through DeleteText and the new one comes in through DoInsert, so both hooks
// see the change.
void YTextView::SetText(const char* text, int32 length, const text_run_array* runs)
{
    if (text == nullptr || length < 0)
        length = 0;
    EndTyping();
    // The history describes positions in the text about to go, so it is dropped with it.
    fUndo.reset();
    // InsertText prefers fNullStyle over the style of neighbouring text; left set, a style picked
    // for the old caret would colour the new text.
    fNullStyle = -1;
    // Makes Changed return at once, so removing and inserting cost one full layout at the end
    // instead of two partial ones. Until RelayoutAll below, the lines don't match the text.
    fDeferLayout = true;
    if (TextLength() > 0)
        DeleteText(0, TextLength());
    fSelStart = fSelEnd = fAnchor = 0;
    // With no text to insert, the first run still hands its font and colour to the layout for the
    // empty range 0 to 0, so an empty view can be given a style.
    if (length > 0)
        DoInsert(0, text, length, runs);
    else if (runs != nullptr && runs->count > 0)
        fLayout->SetStyle(0, 0, fLayout->InternStyle(runs->runs[0].font, runs->runs[0].color));
    // Cleared before anything else can change the text, or later edits would go without layout.
    // Scrolling comes last because it needs the new line positions.
    fDeferLayout = false;
    RelayoutAll();
    Invalidate();
    ScrollToOffset(0);
}

// Inserts at the start of the selection without replacing it: the selected text stays and moves
// behind the new text.
void YTextView::Insert(const char* text, const text_run_array* runs)
{
    Insert(fSelStart, text, text != nullptr ? int32(strlen(text)) : 0, runs);
}

void YTextView::Insert(const char* text, int32 length, const text_run_array* runs)
{
    Insert(fSelStart, text, length, runs);
}

void YTextView::Insert(int32 offset, const char* text, int32 length, const text_run_array* runs)
{
    if (text == nullptr || length <= 0)
        return;
    // Repair comes before the limit is applied because it can lengthen the text: one bad byte
    // becomes the three bytes of U+FFFD. The room left must be measured on what really goes in.
    std::string repaired = yeb::text::RepairUTF8(text, size_t(length));
    int32 fit = FitMaxBytes(repaired, 0);
    if (fit <= 0)
        return;
    // Moved back to the start of a character, since bytes put inside one would break the UTF-8 on
    // both sides.
    offset = fLayout->CharStart(std::clamp(offset, 0, TextLength()));
    EndTyping();
    int32 before = TextLength();
    DoInsert(offset, repaired.data(), fit, runs);
    // What went in (nothing when the memory for it was not there).
    fit = TextLength() - before;
    // Undo is told the length that really went in, measured from the text before and after, so a
    // failed insertion is recorded as 0 bytes.
    UndoMoved(offset, 0, fit);
    // The selection moves with the text it is in.
    if (fSelStart >= offset) {
        // With 3 bytes inserted at 2, a selection from 2 to 5 becomes 5 to 8, and a caret at 2
        // ends up behind the new text at 5.
        fSelStart += fit;
        fSelEnd += fit;
    } else if (fSelEnd > offset) {
        // An insertion strictly inside the selection widens it: 3 bytes at 3 turn 2 to 5 into 2 to
        // 8. At 5, the selection's end, it stays 2 to 5.
        fSelEnd += fit;
    }
    fAnchor = fSelStart;
}

void YTextView::Delete()
{
    Delete(fSelStart, fSelEnd);
}

void YTextView::Delete(int32 startOffset, int32 endOffset)
{
    // Both ends are clamped and moved back to character starts. The end can't fall below the
    // start, so a reversed range such as 5 to 2 becomes empty and nothing is deleted.
    int32 start = fLayout->CharStart(std::clamp(startOffset, 0, TextLength()));
    int32 end = fLayout->CharStart(std::clamp(endOffset, start, TextLength()));
    if (start >= end)
        return;
    EndTyping();
    // Marks the old selection's lines while their positions are still known; the call at the end
    // marks the lines of the new one.
    InvalidateSelection();
    UndoMoved(start, end - start, 0);
    DoDelete(start, end);
    // For a deletion from 2 to 5, offset 7 becomes 4, offset 3 falls back to 2, and offset 1
    // stays.
    auto moved = [&](int32 offset) {
        if (offset >= end)
            return offset - (end - start);
        return std::min(offset, start);
    };
    fSelStart = moved(fSelStart);
    fSelEnd = moved(fSelEnd);
    fAnchor = fSelStart;
    InvalidateSelection();
}

const char* YTextView::Text() const
{
    return fLayout->Buffer().Text();
}

int32 YTextView::TextLength() const
{
    return fLayout->Length();
}

// The buffer needs room for length + 1 bytes, as a NUL is added. The range is clamped to the text:
// offset 8 and length 5 in a text of 10 bytes give 2 bytes and the NUL. It counts bytes, so it may
// cut through a character.
void YTextView::GetText(int32 offset, int32 length, char* buffer) const
{
    if (buffer == nullptr)
        return;
    offset = std::clamp(offset, 0, TextLength());
    length = std::clamp(length, 0, TextLength() - offset);
    fLayout->Buffer().CopyOut(offset, length, buffer);
    buffer[length] = '\0';
}

uint8 YTextView::ByteAt(int32 offset) const
{
    return uint8(fLayout->Buffer().ByteAt(offset));
}

// ---- the two hooks every change goes through

void YTextView::InsertText(const char* text, int32 length, int32 offset, const text_run_array* runs)
{
    if (text == nullptr || length <= 0)
        return;
    offset = std::clamp(offset, 0, TextLength());
    int32 style;
    // A style picked for the caret wins. Otherwise new text continues the style of the byte before
    // it, or at the very start that of the text it pushes along.
    if (fNullStyle >= 0)
        style = fNullStyle;
    else
        style = fLayout->StyleIndexAt(offset > 0 ? offset - 1 : 0);
    // When the layout can't take the text, nothing is reported as changed; Insert notices this
    // from the unchanged length.
    if (!fLayout->Insert(offset, text, length, style))
        return;
    // Runs go over the base style set above, and before Changed, so that the lines are measured
    // with the final fonts.
    if (runs != nullptr && fStylable)
        ApplyRuns(offset, length, runs);
    Changed(offset, 0, length);
}

void YTextView::DeleteText(int32 fromOffset, int32 toOffset)
{
    fromOffset = std::clamp(fromOffset, 0, TextLength());
    toOffset = std::clamp(toOffset, fromOffset, TextLength());
    if (fromOffset == toOffset)
        return;
    fLayout->Remove(fromOffset, toOffset);
    Changed(fromOffset, toOffset - fromOffset, 0);
}

// Last gate before the InsertText hook: whatever the caller passes, the hook receives valid UTF-8.
// Valid text goes through without a copy; repaired text may differ in length, so its own size is
// passed.
void YTextView::DoInsert(int32 offset, const char* text, int32 length, const text_run_array* runs)
{
    if (yeb::text::IsValidUTF8(text, size_t(length))) {
        InsertText(text, length, offset, runs);
        return;
    }
    std::string repaired = yeb::text::RepairUTF8(text, size_t(length));
    InsertText(repaired.data(), int32(repaired.size()), offset, runs);
}

void YTextView::DoDelete(int32 start, int32 end)
{
    DeleteText(start, end);
}

// Each run reaches to the start of the next one. For 10 bytes inserted at 100 with runs at 0 and
// 4, bytes 100 to 104 get the first style and 104 to 110 the second. Bytes before the first run
// keep their base style.
void YTextView::ApplyRuns(int32 offset, int32 length, const text_run_array* runs)
{
    if (runs == nullptr || runs->count < 1)
        return;
    for (int32 i = 0; i < runs->count; i++) {
        int32 from = std::clamp(runs->runs[i].offset, 0, length);
        // The end is held at or above the start, so runs out of order give an empty range: with
        // offsets 6 and 2, the first run covers nothing and the second covers 2 to the end.
        int32 to = i + 1 < runs->count ? std::clamp(runs->runs[i + 1].offset, from, length) : length;
        // Run offsets from outside may point inside a character.
        from = fLayout->CharStart(offset + from);
        to = fLayout->CharStart(offset + to);
        // The last run ends exactly where the insertion does, without being moved to a character
        // start.
        if (i + 1 == runs->count)
            to = offset + length;
        if (from < to)
            fLayout->SetStyle(from, to, fLayout->InternStyle(runs->runs[i].font, runs->runs[i].color));
    }
}

// ---- layout and updates

void YTextView::Changed(int32 start, int32 removed, int32 inserted)
{
    // During SetText the caller lays everything out itself afterwards.
    if (fDeferLayout)
        return;
    int32 first = 0, last = 0;
    bool heightChanged = false;
    // Lays out the part around the change and reports which lines were affected and whether the
    // text's height differs, which decides how much is redrawn.
    fLayout->Relayout(start, removed, inserted, &first, &last, &heightChanged);
    if (heightChanged) {
        YRect rect = LineRect(first);
        // Everything below the change has moved, and a shorter text leaves old drawing under its
        // new end. The area therefore goes down to the view's bottom or 1000 past the text,
        // whichever is lower.
        rect.bottom = std::max(Bounds().bottom, fTextRect.top + fLayout->TextHeight() + 1000);
        rect.left = Bounds().left;
        rect.right = Bounds().right;
        Invalidate(rect);
        UpdateScrollBars();
    } else {
        InvalidateLines(first, last);
        // A line grown past the widest reaches further to the right.
        if (!fWrap && ScrollBar(Y_HORIZONTAL) != nullptr) {
            // The affected lines are enough to find a new maximum. One update measures the widest
            // line of the whole text again, so the loop stops at the first hit.
            for (int32 i = first; i <= last; i++) {
                if (fLayout->LineAt(i).width > fWidest) {
                    UpdateScrollBars();
                    break;
                }
            }
        }
    }
}

// Width, then lines, then scroll bars: each step uses the result of the one before. It doesn't
// redraw, so callers also call Invalidate.
void YTextView::RelayoutAll()
{
    fLayout->SetWidth(fTextRect.Width(), fWrap);
    fLayout->LayoutAll();
    UpdateScrollBars();
}

void YTextView::UpdateScrollBars()
{
    // The bars that target the view reach as far as the text goes.
    YRect bounds = Bounds();
    if (YScrollBar* bar = ScrollBar(Y_VERTICAL)) {
        // The gap under the text rectangle is kept below the text too. With a frame 200 high, a
        // rectangle from 5 to 195 and text 500 high, the extent is 5 + 500 + 5 = 510; 201 are
        // visible, so the range is 0 to 309.
        float extent = fTextRect.top + fLayout->TextHeight() + std::max(0.0f, Frame().Height() - fTextRect.bottom);
        float visible = bounds.Height() + 1;
        bar->SetRange(0, std::max(0.0f, extent - visible));
        bar->SetProportion(extent > 0 ? std::min(1.0f, visible / extent) : 1);
        float line = LineHeight(0);
        // A page step leaves one line of the previous page in sight: 201 visible with lines of 15
        // gives 186. It doesn't fall below one line in a very low view.
        bar->SetSteps(line, std::max(line, visible - line));
    }
    if (YScrollBar* bar = ScrollBar(Y_HORIZONTAL)) {
        // Kept for Changed and ScrollToOffset, so that they needn't search all lines. Wrapped text
        // reaches no further than the text rectangle and needs no width.
        fWidest = fWrap ? 0 : fLayout->MaxLineWidth();
        float extent = fWrap ? fTextRect.right : fTextRect.left + fWidest;
        extent = std::max(extent, fTextRect.right) + 1;
        float visible = bounds.Width() + 1;
        bar->SetRange(0, std::max(0.0f, extent - visible));
        bar->SetProportion(extent > 0 ? std::min(1.0f, visible / extent) : 1);
        bar->SetSteps(10, std::max(10.0f, visible - 10));
    }
}

YRect YTextView::LineRect(int32 line) const
{
    // Relies on the layout holding at least one line, even for an empty text; with none, the clamp
    // would have its bounds reversed.
    line = std::clamp(line, 0, fLayout->CountLines() - 1);
    const Line& l = fLayout->LineAt(line);
    float top = fTextRect.top + l.top;
    return YRect(Bounds().left, top, Bounds().right, top + l.height - 1);
}

void YTextView::InvalidateLines(int32 first, int32 last)
{
    // The first line must not come after the last, or the rectangle would be upside down.
    YRect rect = LineRect(first);
    rect.bottom = LineRect(last).bottom;
    Invalidate(rect);
}

// Rounding down keeps the shift to whole pixels: a line of 151 centred in 200 starts 24 from the
// left. A line wider than the rectangle gives a negative shift and starts left of it.
float YTextView::LineLeft(int32 line) const
{
    float width = fTextRect.Width();
    float used = fLayout->LineAt(line).width;
    switch (fAlignment) {
    case Y_ALIGN_LEFT:
        return fTextRect.left;
    case Y_ALIGN_RIGHT:
        return fTextRect.left + std::floor(width - used);
    case Y_ALIGN_CENTER:
        return fTextRect.left + std::floor((width - used) / 2);
    }
    return fTextRect.left;
}

// ---- drawing

void YTextView::Draw(YRect update)
{
    // The caret is drawn last because the lines paint their own background and would cover it.
    int32 count = fLayout->CountLines();
    int32 first = fLayout->LineIndexAtY(update.top - fTextRect.top);
    int32 last = fLayout->LineIndexAtY(update.bottom - fTextRect.top);
    last = std::min(last, count - 1);
    DrawLines(first, last, update);
    DrawCaret();
}

void YTextView::DrawLines(int32 first, int32 last, YRect update)
{
    PushState();
    rgb_color low = LowColor();
    rgb_color highlight = HighlightOf(low);
    bool showSelection = fSelStart != fSelEnd && fSelectable && !IsPrinting();
    for (int32 i = first; i <= last; i++) {
        const Line& line = fLayout->LineAt(i);
        int32 start = line.offset;
        int32 end = fLayout->LineEnd(i);
        float top = fTextRect.top + line.top;
        float baseline = top + line.ascent;
        float left = LineLeft(i);
        // The line's background, and the selection's part of it.
        SetLowColor(low);
        SetHighColor(low);
        // The fill spans the update's full width, which also wipes what an earlier, longer line
        // left there. The 1 is taken off because rectangle edges are inclusive and the next line
        // starts at that row.
        FillRect(YRect(update.left, top, update.right, top + line.height - 1));
        if (showSelection && fSelStart < std::max(end, start + 1) && fSelEnd > start) {
            // For a line from 10 to 20 and a selection from 15 to 30, the highlight starts at the
            // position of 15 and is measured up to 20; since the selection goes on, it is then
            // widened to the text rectangle's edge.
            float x0 = fSelStart <= start ? left : left + fLayout->XInLine(i, fSelStart);
            float x1 = left + fLayout->XInLine(i, std::min(fSelEnd, end));
            // A selection that goes on past the line fills to the edge.
            if (fSelEnd > end || (fSelEnd == end && end > start && ByteAt(end - 1) == '\n'))
                x1 = std::max(x1, fTextRect.right);
            YRect area(x0, top, std::max(x0, x1 - 1), top + line.height - 1);
            // With the focus in an active window the selection is filled; otherwise an outline
            // still shows where it is.
            if (fActive) {
                SetHighColor(highlight);
                FillRect(area);
            } else {
                SetHighColor(highlight);
                StrokeRect(area);
            }
        }
        // The text, one piece per run and tab.
        SetDrawingMode(Y_OP_OVER);
        // The pen position relative to the line's left edge. Advance needs it because a tab's
        // width depends on where it starts.
        double x = 0;
        int32 at = start;
        while (at < end) {
            char c = char(ByteAt(at));
            // Nothing right of the update needs measuring (a long line
            // without wrapping may go on for megabytes).
            if (c == '\n' || left + x > update.right)
                break;
            int32 bytes = 1;
            if (c == '\t' || c == '\0') {
                // Tabs move the pen; NUL bytes show nothing (and would end
                // the string drawn).
                x += fLayout->Advance(at, x, &bytes);
                at += bytes;
                continue;
            }
            int32 runIndex = fLayout->RunIndexAt(at);
            const auto& runs = fLayout->Runs();
            // A piece has one font and colour, so it ends at the next run or at the line's end,
            // whichever comes first; the loop below also stops at tabs, line breaks and NUL bytes.
            int32 runEnd = size_t(runIndex + 1) < runs.size() ? runs[size_t(runIndex) + 1].offset : end;
            int32 pieceEnd = std::min(runEnd, end);
            int32 scan = at;
            double pieceX = x;
            while (scan < pieceEnd) {
                char b = char(ByteAt(scan));
                if (b == '\t' || b == '\n' || b == '\0')
                    break;
                x += fLayout->Advance(scan, x, &bytes);
                scan += bytes;
            }
            // A piece left of the update is measured but not drawn: its width is still needed to
            // place what follows.
            if (left + pieceX <= update.right && left + x >= update.left) {
                const yeb::text::Style& style = fLayout->StyleAt(runs[size_t(runIndex)].style);
                SetFont(&style.font);
                SetHighColor(style.color);
                const char* piece = fLayout->Buffer().RangeAt(at, scan - at);
                DrawString(piece, scan - at, YPoint(float(left + pieceX), baseline));
            }
            at = scan;
        }
        // The next line's background has to replace what is there, so the mode set for text is
        // undone.
        SetDrawingMode(Y_OP_COPY);
    }
    // Below the last line.
    const Line& lastLine = fLayout->LineAt(fLayout->CountLines() - 1);
    float bottom = fTextRect.top + lastLine.top + lastLine.height;
    if (update.bottom >= bottom) {
        SetHighColor(low);
        // When the update starts below the text, filling begins at the update's top and not at the
        // text's end.
        FillRect(YRect(update.left, std::max(update.top, bottom), update.right, update.bottom));
    }
    if (fTextRect.top > update.top) {
        SetHighColor(low);
        FillRect(YRect(update.left, update.top, update.right, std::min(update.bottom, fTextRect.top - 1)));
    }
    PopState();
}

void YTextView::DrawCaret()
{
    // There is a caret just when the selection is empty and typing could go in here; printed pages
    // have none.
    if (!fActive || !fEditable || fSelStart != fSelEnd || IsPrinting())
        return;
    float height = 0;
    YPoint point = PointAt(fSelStart, &height);
    PushState();
    SetHighColor(make_color(0, 0, 0));
    SetDrawingMode(Y_OP_COPY);
    StrokeLine(YPoint(point.x, point.y), YPoint(point.x, point.y + height - 1));
    PopState();
}

void YTextView::InvalidateSelection()
{
    // Covers whole lines from the selection's start to its end. With an empty selection that is
    // the caret's line, so it serves to redraw the caret too. Callers use it before and after
    // moving the selection.
    int32 first = fLayout->LineIndexAt(fSelStart);
    int32 last = fLayout->LineIndexAt(fSelEnd);
    InvalidateLines(first, last);
}

// ---- lines and geometry

int32 YTextView::CountLines() const
{
    // A text ending in a line break has the empty line after it; the
    // caret can be there, but it holds no text of its own.
    return fLayout->CountLines();
}

int32 YTextView::CurrentLine() const
{
    return LineAt(fSelStart);
}

void YTextView::GoToLine(int32 lineNumber)
{
    lineNumber = std::clamp(lineNumber, 0, CountLines() - 1);
    int32 offset = fLayout->LineAt(lineNumber).offset;
    Select(offset, offset);
    ScrollToSelection();
}

int32 YTextView::LineAt(int32 offset) const
{
    offset = std::clamp(offset, 0, TextLength());
    return fLayout->LineIndexAt(offset);
}

int32 YTextView::LineAt(YPoint point) const
{
    int32 line = fLayout->LineIndexAtY(point.y - fTextRect.top);
    return std::clamp(line, 0, CountLines() - 1);
}

YPoint YTextView::PointAt(int32 offset, float* height) const
{
    // An offset inside a character counts as that character's start. The point returned is the top
    // of the line, not the baseline.
    offset = fLayout->CharStart(std::clamp(offset, 0, TextLength()));
    int32 line = fLayout->LineIndexAt(offset);
    const Line& l = fLayout->LineAt(line);
    if (height != nullptr)
        *height = l.height;
    return YPoint(LineLeft(line) + fLayout->XInLine(line, offset), fTextRect.top + l.top);
}

int32 YTextView::OffsetAt(YPoint point) const
{
    // Points above the text map to its start and points below the last line to its end, so
    // dragging out of the text selects up to that end.
    if (point.y < fTextRect.top)
        return 0;
    const Line& last = fLayout->LineAt(CountLines() - 1);
    if (point.y >= fTextRect.top + last.top + last.height)
        return TextLength();
    int32 line = LineAt(point);
    return fLayout->OffsetInLine(line, point.x - LineLeft(line));
}

int32 YTextView::OffsetAt(int32 line) const
{
    if (line < 0)
        return 0;
    // A line past the last gives the text's length, so OffsetAt(line + 1) is the end of any
    // existing line, the last one included.
    if (line >= CountLines())
        return TextLength();
    return fLayout->LineAt(line).offset;
}

float YTextView::LineWidth(int32 lineNumber) const
{
    if (lineNumber < 0 || lineNumber >= CountLines())
        return 0;
    return fLayout->LineAt(lineNumber).width;
}

float YTextView::LineHeight(int32 lineNumber) const
{
    lineNumber = std::clamp(lineNumber, 0, CountLines() - 1);
    return fLayout->LineAt(lineNumber).height;
}

float YTextView::TextHeight(int32 startLine, int32 endLine) const
{
    int32 count = CountLines();
    startLine = std::clamp(startLine, 0, count - 1);
    endLine = std::clamp(endLine, startLine, count - 1);
    const Line& last = fLayout->LineAt(endLine);
    return last.top + last.height - fLayout->LineAt(startLine).top;
}

// In "foo_bar  baz", offset 5 gives 0 to 7, and offset 7 gives the two spaces, 7 to 9. At a line
// break or at the end of the text, both results are the offset itself.
void YTextView::FindWord(int32 offset, int32* fromOffset, int32* toOffset)
{
    offset = fLayout->ClusterStart(std::clamp(offset, 0, TextLength()));
    auto isWord = [this](int32 at) { return ByteAt(at) == '_' || IsWordCharacter(at); };
    int32 start = offset, end = offset;
    if (offset < TextLength() && isWord(offset)) {
        while (start > 0 && isWord(fLayout->PreviousChar(start)))
            start = fLayout->PreviousChar(start);
        while (end < TextLength() && isWord(end))
            end = fLayout->NextChar(end);
    } else if (offset < TextLength() && ByteAt(offset) != '\n') {
        // A run of spaces or of punctuation is a word of its own.
        bool space = std::isspace(ByteAt(offset));
        // Spreads over characters of the same kind and stops at words and line breaks: in "a, b"
        // the comma at 1 and the space at 2 are separate.
        auto same = [&](int32 at) {
            uint8 c = ByteAt(at);
            return c != '\n' && !isWord(at) && bool(std::isspace(c)) == space;
        };
        while (start > 0 && same(fLayout->PreviousChar(start)))
            start = fLayout->PreviousChar(start);
        while (end < TextLength() && same(end))
            end = fLayout->NextChar(end);
    }
    if (fromOffset != nullptr)
        *fromOffset = start;
    if (toOffset != nullptr)
        *toOffset = end;
}

bool YTextView::IsWordCharacter(int32 offset) const
{
    // Four bytes hold the longest UTF-8 character. At the text's end fewer are collected, possibly
    // none, and an offset inside a character doesn't decode; both give false.
    char bytes[4];
    int32 length = 0;
    for (; length < 4 && offset + length < TextLength(); length++)
        bytes[length] = ByteAt(offset + length);
    uint32 code = 0;
    if (yeb::text::DecodeValid(bytes, size_t(length), &code) == 0)
        return false;
    return yeb::text::IsLetterOrDigit(code);
}

bool YTextView::CanEndLine(int32 offset)
{
    // Testing one byte is enough: the bytes of longer UTF-8 characters are all 0x80 or above and
    // can't be mistaken for these.
    uint8 c = ByteAt(offset);
    return c == ' ' || c == '\t' || c == '\n';
}

// ---- selection

void YTextView::Select(int32 startOffset, int32 endOffset)
{
    // Unselectable text still has a caret, so an empty range is let through.
    if (!fSelectable && startOffset != endOffset)
        return;
    int32 start = fLayout->CharStart(std::clamp(startOffset, 0, TextLength()));
    int32 end = fLayout->CharStart(std::clamp(endOffset, 0, TextLength()));
    if (end < start)
        std::swap(start, end);
    // Setting the same range again changes nothing: the typing in progress goes on and a style
    // picked for the caret survives.
    if (start == fSelStart && end == fSelEnd)
        return;
    if (!(start == end && start == fSelStart && start == fSelEnd))
        fNullStyle = -1;
    EndTyping();
    // The lines of the old selection are marked here and those of the new one after the members
    // change; leaving out either would keep a stale highlight or caret on screen.
    InvalidateSelection();
    fSelStart = start;
    fSelEnd = end;
    fAnchor = start;
    fCaretX = -1;
    InvalidateSelection();
}

void YTextView::SelectAll()
{
    Select(0, TextLength());
}

void YTextView::GetSelection(int32* startOffset, int32* endOffset) const
{
    if (startOffset != nullptr)
        *startOffset = fSelStart;
    if (endOffset != nullptr)
        *endOffset = fSelEnd;
}

// Redraws the lines of the range and leaves the selection as it is. The offsets may come in either
// order.
void YTextView::Highlight(int32 startOffset, int32 endOffset)
{
    int32 first = LineAt(std::min(startOffset, endOffset));
    int32 last = LineAt(std::max(startOffset, endOffset));
    InvalidateLines(first, last);
}

void YTextView::ScrollToOffset(int32 offset)
{
    if (Window() == nullptr)
        return;
    YRect bounds = Bounds();
    float height = 0;
    YPoint point = PointAt(offset, &height);
    float dx = 0, dy = 0;
    // Sideways the view jumps half its width further, so typing at the edge doesn't scroll at each
    // character: with 0 to 300 visible and the offset at 310, it moves by 160 and the offset lands
    // at 150. Up and down it moves just as far as needed.
    if (point.x < bounds.left)
        dx = point.x - bounds.left - bounds.Width() / 2;
    else if (point.x > bounds.right)
        dx = point.x - bounds.right + bounds.Width() / 2;
    if (point.y < bounds.top)
        dy = point.y - bounds.top;
    else if (point.y + height - 1 > bounds.bottom)
        dy = point.y + height - 1 - bounds.bottom;
    // Never past the text's extent (what the scroll bars can reach), and
    // on whole pixels.
    float widest = fWrap ? 0 : std::max(fWidest, fLayout->LineAt(LineAt(offset)).width);
    // UpdateScrollBars sets fWidest just when there is a horizontal bar, so the width of the
    // offset's own line is considered as well.
    float extentX = std::max(fTextRect.right, fTextRect.left + widest) + 1;
    float extentY = fTextRect.top + fLayout->TextHeight() + std::max(0.0f, Frame().Height() - fTextRect.bottom);
    float x = std::clamp(std::round(bounds.left + dx), 0.0f, std::max(0.0f, extentX - (bounds.Width() + 1)));
    float y = std::clamp(std::round(bounds.top + dy), 0.0f, std::max(0.0f, extentY - (bounds.Height() + 1)));
    if (fWrap)
        x = 0;
    if (x != bounds.left || y != bounds.top)
        ScrollTo(YPoint(x, y));
}

void YTextView::ScrollToSelection()
{
    ScrollToOffset(fSelStart);
}

// ---- settings

void YTextView::SetTextRect(YRect rect)
{
    if (!rect.IsValid())
        return;
    fTextRect = rect;
    RelayoutAll();
    Invalidate();
}

void YTextView::SetStylable(bool stylable)
{
    // Affects later insertions, where InsertText ignores runs when this is off; styles already in
    // the text stay.
    fStylable = stylable;
}

void YTextView::SetTabWidth(float width)
{
    if (!std::isfinite(width) || width <= 0)
        return;
    // Tabs move everything after them on a line and so can change where it wraps; the whole text
    // is laid out again.
    fLayout->SetTabWidth(width);
    RelayoutAll();
    Invalidate();
}

float YTextView::TabWidth() const
{
    return fLayout->TabWidth();
}

void YTextView::MakeSelectable(bool selectable)
{
    if (selectable == fSelectable)
        return;
    fSelectable = selectable;
    // Collapses the selection to its start. Select accepts this although the flag is already off,
    // because the range is empty.
    if (!selectable)
        Select(fSelStart, fSelStart);
    Invalidate();
}

void YTextView::MakeEditable(bool editable)
{
    if (editable == fEditable)
        return;
    fEditable = editable;
    // Ends the typing in progress before the mode takes effect; the redraw shows or removes the
    // caret, which depends on this flag.
    EndTyping();
    Invalidate();
}

void YTextView::SetWordWrap(bool wrap)
{
    if (wrap == fWrap)
        return;
    fWrap = wrap;
    RelayoutAll();
    Invalidate();
}

void YTextView::SetMaxBytes(int32 max)
{
    fMaxBytes = std::max(max, 0);
    // Text already longer is cut back to fit.
    if (TextLength() > fMaxBytes) {
        // The cut goes back to a character start: with a limit of 5 and "abcdé" (6 bytes), 4 bytes
        // remain. Going through Delete keeps the selection and the undo history in step.
        int32 cut = fLayout->CharStart(fMaxBytes);
        Delete(cut, TextLength());
    }
}

void YTextView::DisallowChar(uint32 character)
{
    fDisallowed.insert(character);
}

void YTextView::AllowChar(uint32 character)
{
    fDisallowed.erase(character);
}

void YTextView::SetAlignment(alignment align)
{
    if (align < Y_ALIGN_LEFT || align > Y_ALIGN_CENTER || align == fAlignment)
        return;
    // Lines are stored without their horizontal position, which LineLeft works out on each use, so
    // redrawing is enough and no layout is needed.
    fAlignment = align;
    Invalidate();
}

void YTextView::SetAutoindent(bool state)
{
    fAutoindent = state;
}

void YTextView::SetDoesUndo(bool undo)
{
    fDoesUndo = undo;
    if (!undo)
        fUndo.reset();
}

// ---- view hooks

void YTextView::AttachedToWindow()
{
    YView::AttachedToWindow();
    SetViewCursor(Y_CURSOR_I_BEAM);
    // The view may already have the focus when it is attached, and no focus change would then set
    // this.
    fActive = IsFocus() && Window() != nullptr && Window()->IsActive();
    UpdateScrollBars();
}

void YTextView::DetachedFromWindow()
{
    fActive = false;
    StopTracking();
    YView::DetachedFromWindow();
}

void YTextView::FrameResized(float width, float height)
{
    // The text rectangle doesn't follow the frame, so the lines stay as they are; just the visible
    // part, and with it the bars' ranges, changes.
    YView::FrameResized(width, height);
    UpdateScrollBars();
}

void YTextView::MakeFocus(bool focus)
{
    YView::MakeFocus(focus);
    // Focus alone isn't enough, the window must be active as well. WindowActivated applies the
    // same rule from the other side, and both redraw the selection or caret just when the result
    // changes.
    bool active = focus && Window() != nullptr && Window()->IsActive();
    if (active != fActive) {
        fActive = active;
        InvalidateSelection();
    }
    if (!focus)
        EndTyping();
}

void YTextView::WindowActivated(bool active)
{
    YView::WindowActivated(active);
    bool now = active && IsFocus();
    if (now != fActive) {
        fActive = now;
        InvalidateSelection();
    }
}

void YTextView::GetPreferredSize(float* width, float* height)
{
    YRect frame = Frame();
    if (width != nullptr)
        *width = frame.Width();
    // Asks for no less than the present height and for more when the text needs it; the width is
    // left as it is.
    if (height != nullptr)
        *height = std::max(frame.Height(), fTextRect.top + fLayout->TextHeight());
}

void YTextView::TargetedByScrollView(YScrollView* scrollView)
{
    YView::TargetedByScrollView(scrollView);
    // Runs after the base class has been told of the scroll view, so that the bars get their
    // ranges without waiting for the next edit.
    UpdateScrollBars();
}

void YTextView::Pulse()
{
    YView::Pulse();
}
