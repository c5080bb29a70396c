/*
 * Edits a styled text held as three parallel structures: the bytes, a line table and a run table
 * that points into reference-counted style records. InsertAt and RemoveRange change the bytes and
 * shift both tables, but leave line breaks and heights stale until Refresh calls Layout and
 * redraws. So an edit hides the selection, changes the storage, sets the new selection, calls
 * Refresh, then TextChanged, then shows the selection again. The line table ends with an extra
 * entry holding the text length and total height, so a line's height is the next entry's origin
 * minus its own.
 */
#include "STEngine.h"

#include "TextRoutines.h"

#include "Bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

STEngine::STEngine(const STStyle& defaultStyle, TextRect textRect)
    : YView(YRect(0, 0, textRect.right - textRect.left, 100), "text", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW),
      fStyles(defaultStyle), fTextRect(textRect)
{
}

STEngine::STEngine(YRect frame, const char* name, TextRect textRect, const STStyle& defaultStyle,
    uint32 resizingMode, uint32 flags)
    : YView(frame, name, resizingMode, flags), fStyles(defaultStyle), fTextRect(textRect)
{
}

// The engine owns the offscreen bitmap; deleting a null pointer does nothing.
STEngine::~STEngine()
{
    delete fOffscreen;
}

// ---- Text and lines ----

void STEngine::SetText(const char* text, int32 length, const STRunArray* runs)
{
    HideSelection();
    RemoveRange(0, TextLength());
    if (text != nullptr && length > 0)
        InsertAt(text, length, 0, runs);
    // Set before Refresh, which scrolls to fSelEnd: the old selection could lie past the new text.
    fSelStart = fSelEnd = 0;
    Refresh(0, TextLength(), true, true);
    TextChanged();
    ShowSelection();
}

const char* STEngine::Text()
{
    return fText.Text();
}

// Entries less one for the end entry, plus one when the text ends in a line feed, as the empty
// line after it has no entry of its own. "abc" has two entries and counts 1; "abc\n" also has two
// and counts 2.
int32 STEngine::CountLines() const
{
    int32 entries = fLines.CountItems();
    int32 length = TextLength();
    if (length > 0 && ByteAt(length - 1) == '\n')
        return entries;
    return entries - 1;
}

// LineAt can't return the empty line after a final line feed, so a caret there is counted one
// further.
int32 STEngine::CurrentLine() const
{
    int32 line = LineAt(fSelStart);
    int32 length = TextLength();
    if (fSelStart == length && length > 0 && ByteAt(length - 1) == '\n')
        ++line;
    return line;
}

// Puts the caret at the start of the line, with the index clamped to the lines there are. Only a
// text ending in a line feed has a line past the table: in "a\nb\n" the entries are 0, 2 and the
// end at 4, so index 2 goes to offset 4.
void STEngine::GoToLine(int32 lineIndex)
{
    HideSelection();
    int32 entries = fLines.CountItems();
    int32 length = TextLength();
    int32 offset;
    if (lineIndex > entries - 2 && length > 0 && ByteAt(length - 1) == '\n')
        offset = length;
    else
        offset = fLines.OffsetAt(std::clamp(lineIndex, 0, entries - 2));
    fSelStart = fSelEnd = offset;
    InvalidateNullStyle();
}

void STEngine::SelectAll()
{
    if (fSelectable)
        Select(0, TextLength());
}

void STEngine::ScrollToSelection()
{
    ScrollToOffset(fSelStart);
}

// Looks only at the line table, so during an edit the answer is right only for offsets that match
// the table's present state. The clamp keeps the end entry from being returned: an offset at the
// text end belongs to the last line.
int32 STEngine::LineAt(int32 offset) const
{
    int32 last = fLines.CountItems() - 2;
    if (offset < 0)
        return 0;
    return std::clamp(fLines.IndexOfOffset(offset), 0, last);
}

int32 STEngine::LineAtHeight(float y) const
{
    int32 last = fLines.CountItems() - 2;
    y -= fTextRect.top;
    if (y < 0)
        return 0;
    return std::clamp(fLines.IndexOfOrigin(y), 0, last);
}

int32 STEngine::CharSizeAt(int32 offset) const
{
    // A character is its lead byte and the continuation bytes it asks for
    // (four-byte ones too, so that no step leaves a part of one behind).
    // Any other byte, as a Latin-1 letter in a file of another encoding, is
    // a character of its own: a caret step or a Backspace over it takes that
    // byte alone, and the width it is measured at is the one it is drawn at.
    const int32 length = TextLength();
    auto sequenceAt = [&](int32 at) {
        uint8 bytes[4] = {};
        // Near the text end fewer than four bytes are left; the count keeps the sequence from
        // reaching past them.
        const int32 left = std::min(length - at, 4);
        for (int32 i = 0; i < left; i++)
            bytes[i] = ByteAt(at + i);
        return Utf8SequenceLength(bytes, left);
    };
    if (offset < 0 || offset >= length)
        return 1;
    if ((ByteAt(offset) & 0xC0) != 0x80)
        return sequenceAt(offset);
    // A continuation byte: the size of the character whose lead is at most
    // three bytes before and whose bytes reach this one.
    for (int32 back = 1; back <= 3 && offset - back >= 0; back++) {
        const uint8 b = ByteAt(offset - back);
        if ((b & 0xC0) == 0x80)
            continue;
        const int32 size = sequenceAt(offset - back);
        // The whole character's size is returned, not the rest of it. With a three-byte character
        // at 10, offset 12 finds the lead 2 back and gives 3; a stray continuation byte at 13
        // finds it 3 back, which it doesn't reach, and gives 1.
        return size > back ? size : 1;
    }
    return 1;
}

// Widens both ways from offset until a separator or the text's edge. At the end of a word it still
// finds that word: in "foo bar" offset 3 gives 0 to 3. Between two separators start and end are
// equal.
void STEngine::FindWord(int32 offset, int32* start, int32* end)
{
    int32 length = TextLength();
    offset = std::clamp(offset, 0, length);
    int32 s = offset;
    while (s > 0 && !IsWordSeparator(ByteAt(s - 1)))
        --s;
    int32 e = offset;
    while (e < length && !IsWordSeparator(ByteAt(e)))
        ++e;
    *start = s;
    *end = e;
}

// Height of the lines firstLine to lastLine, both included. The empty line after a final line feed
// isn't in the table or in fTextRect.bottom, so it is added here, as high as the style of that
// line feed.
float STEngine::TextHeight(int32 firstLine, int32 lastLine) const
{
    int32 last = fLines.CountItems() - 2;
    firstLine = std::max(firstLine, 0);
    lastLine = std::min(lastLine, last);
    float height = fLines.OriginAt(lastLine + 1) - fLines.OriginAt(firstLine);
    int32 length = TextLength();
    if (lastLine == last && length > 0 && ByteAt(length - 1) == '\n') {
        STStyle style = StyleAt(length - 1);
        height += std::ceil(style.font.ascent) + std::ceil(style.font.descent)
            + std::ceil(style.font.leading);
    }
    return height;
}

void STEngine::SetTabWidth(float width)
{
    if (width == fTabWidth)
        return;
    fTabWidth = width;
    HideSelection();
    // Tab stops can move any break, so the whole text is laid out; with end at the text length,
    // Layout can't keep old lines.
    Refresh(0, TextLength(), true, false);
    ShowSelection();
}

void STEngine::MakeEditable(bool editable)
{
    fEditable = editable;
}

void STEngine::Clear()
{
    Delete();
}

// ---- Editing slots ----

void STEngine::Insert(const char* text, int32 length, const STRunArray* runs)
{
    if (length < 1)
        return;
    HideSelection();
    int32 oldStart = fSelStart;
    InsertAt(text, length, fSelStart, runs);
    fSelStart += length;
    fSelEnd += length;
    Refresh(oldStart, fSelStart, true, true);
    TextChanged();
    ShowSelection();
}

void STEngine::Delete()
{
    if (fSelStart == fSelEnd)
        return;
    HideSelection();
    RemoveRange(fSelStart, fSelEnd);
    // The selection must collapse before Refresh, as fSelEnd still points to where the removed
    // bytes ended.
    fSelEnd = fSelStart;
    Refresh(fSelStart, fSelStart, true, true);
    TextChanged();
    ShowSelection();
}


// Bytes of 0x80 and above are no separators, so UTF-8 letters stay inside words, and so does the
// underscore.
bool STEngine::IsWordSeparator(uint8 byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\0'
        || std::strchr(",.;:!?\"'()[]{}<>/\\|+-=*&^%$#@~`", byte) != nullptr;
}

// Called after Refresh and before ShowSelection, so lines and heights are current while the
// selection is still hidden.
void STEngine::TextChanged()
{
}

// ---- Storage ----

void STEngine::InsertAt(const char* text, int32 length, int32 offset, const STRunArray* runs)
{
    if (length < 1)
        return;
    offset = std::clamp(offset, 0, TextLength());
    // Found before the shift: the line holding offset keeps its start, and the entries after it,
    // the end entry included, move by length.
    int32 line = LineAt(offset);
    fText.InsertText(text, length, offset);
    fLines.ShiftOffsets(line + 1, length);

    int32 runCount = fStyles.runs.CountItems();
    if (runCount > 0) {
        // The new bytes first join the run of the byte before them. With runs at 0 and 5, two
        // bytes put in at 5 move the second run to 7 and fall into the first; the styling below
        // then splits them off where needed.
        int32 holder = fStyles.RunIndexAt(offset - 1);
        fStyles.runs.ShiftOffsets(holder + 1, length);
        fStyles.EmptyCache();
    }
    if (runs == nullptr) {
        // Without a style chosen for the caret, the text takes the style of the run it was just
        // put into. A valid null style wins over it.
        if (!fStyles.nullStyleValid && runCount > 0)
            fStyles.nullStyle = fStyles.records[fStyles.runs[fStyles.RunIndexAt(offset)].styleIndex].style;
        STStyle style = fStyles.nullStyle;
        SetStyleRange(offset, offset + length, TextLength(), ST_FONT_ALL, &style);
    } else {
        SetRunArray(offset, offset + length, runs, false);
    }
}

void STEngine::RemoveRange(int32 start, int32 end)
{
    end = std::min(end, TextLength());
    if (!(start < end && start >= 0 && end >= 0))
        return;
    if (fStyles.runs.CountItems() > 0) {
        fStyles.nullStyleValid = false;
        fStyles.nullStyle = fStyles.records[fStyles.runs[fStyles.RunIndexAt(start)].styleIndex].style;
    }
    fText.RemoveRange(start, end);

    // Lines that began inside the range go; the lines after shift down.
    int32 line = LineAt(start);
    // A line starting exactly at end goes too, as the break before it was removed. With lines at
    // 0, 4, 8 and the end at 12, removing 2 to 8 drops those at 4 and 8 and leaves 0 and the end
    // at 6. The end entry is never dropped, and origins stay old until Layout.
    int32 first = line + 1;
    int32 last = first;
    int32 entries = fLines.CountItems();
    while (last < entries - 1 && fLines.OffsetAt(last) <= end)
        ++last;
    fLines.RemoveItems(first, last - first);
    fLines.ShiftOffsets(first, -(end - start));
    if (fLines.OffsetAt(fLines.CountItems() - 1) < fLines.OffsetAt(fLines.CountItems() - 2))
        fLines.SetItem(fLines.CountItems() - 1,
            STLine{TextLength(), fLines.OriginAt(fLines.CountItems() - 1), 0});

    RemoveRangeFromRuns(start, end);
}

// Each run holds one reference to its record: adding or removing runs must go through InsertRun
// and RemoveRun, or take and drop the references by hand.
void STEngine::InsertRun(int32 index, int32 offset, int32 record)
{
    fStyles.runs.InsertItem(index, STRun{offset, record});
    TakeRecord(record);
}

void STEngine::RemoveRun(int32 index)
{
    DropRecord(fStyles.runs[index].styleIndex);
    fStyles.runs.RemoveItems(index, 1);
}

void STEngine::RemoveRangeFromRuns(int32 start, int32 end)
{
    auto& runs = fStyles.runs;
    if (runs.CountItems() == 0)
        return;
    int32 removed = end - start;
    int32 a = fStyles.RunIndexAt(start);
    // The run holding end survives with its remaining bytes, so b is the one before it and only
    // runs after a up to b vanish whole. When the range lies inside one run, b is less than a and
    // only the shift below applies.
    int32 b = fStyles.RunIndexAt(end) - 1;
    if (b - a > 0) {
        for (int32 i = b; i > a; --i)
            DropRecord(runs[i].styleIndex);
        runs.RemoveItems(a + 1, b - a);
        b = a;
    }
    runs.ShiftOffsets(a + 1, -removed);
    // The run that held end began inside the range, so the shift put it too early. With runs at 0,
    // 3 and 8, removing 2 to 5 shifts them to 0, 0 and 5; the middle one is then set to start at
    // 2.
    if (a == b && a + 1 < runs.CountItems())
        runs.SetItem(a + 1, STRun{start, runs[a + 1].styleIndex});
    // The range began at the start of run a and took all of it, so it is empty.
    if (a + 1 < runs.CountItems() && runs[a].offset == runs[a + 1].offset) {
        RemoveRun(a);
        --a;
    }
    // A last run that now starts at the end of the text holds nothing.
    int32 length = TextLength();
    // One run is kept even when the text is empty, so that its style isn't lost.
    while (runs.CountItems() > 1 && runs[runs.CountItems() - 1].offset >= length)
        RemoveRun(runs.CountItems() - 1);
    if (a >= 0 && a + 1 < runs.CountItems() && runs[a].styleIndex == runs[a + 1].styleIndex)
        RemoveRun(a + 1);
    fStyles.EmptyCache();
}

// ---- Layout (line feeds only until the width cache exists) ----

void STEngine::Refresh(int32 start, int32 end, bool erase, bool scroll)
{
    float oldHeight = fTextRect.bottom - fTextRect.top;
    int32 oldLength = fLines.OffsetAt(fLines.CountItems() - 1);
    int32 a = LineAt(start);
    int32 b = LineAt(end);
    float lineHeight = fLines.OriginAt(a + 1) - fLines.OriginAt(a);
    int32 aBefore = a;
    Layout(start, end);
    float newHeight = fTextRect.bottom - fTextRect.top;
    int32 length = TextLength();
    a = LineAt(start);
    // A change at the start of a line may have pulled a word up onto the line before, so that line
    // is redrawn as well.
    if (a > 0 && a >= aBefore && fLines.OffsetAt(a) == start && start > 0)
        a = std::max(a - 1, 0);
    int32 newB = LineAt(end);
    if (a != aBefore || newB != b)
        erase = true;
    b = newB;
    // A new height moves the lines below the change. The greater height is at or past the text's
    // end, so b becomes the last line.
    if (newHeight != oldHeight)
        b = LineAtHeight(fTextRect.top + std::max(oldHeight, newHeight));
    float newLineHeight = fLines.OriginAt(a + 1) - fLines.OriginAt(a);
    bool shorter = length < oldLength;
    if (newLineHeight != lineHeight || shorter || a < aBefore)
        start = fLines.OffsetAt(a);
    DrawLines(a, b, start, erase);
    if (shorter && newHeight < oldHeight && fAttached) {
        YRect band(Bounds().left, fTextRect.top + newHeight, Bounds().right, fTextRect.top + oldHeight);
        band = band & Bounds();
        if (band.IsValid()) {
            PushState();
            SetLowColor(ViewColor());
            FillRect(band, Y_SOLID_LOW);
            PopState();
        }
    }
    if (newHeight != oldHeight)
        UpdateScrollbars();
    if (scroll)
        ScrollToOffset(fSelEnd);
}

// Breaks lines anew from the line before the change until a new start past end meets an old one,
// then keeps the old lines from there. The range must cover all text whose breaks may differ, and
// the old offsets must already be shifted for the edit. FindLineBreak has to move forward on each
// call, or the loop doesn't end.
void STEngine::Layout(int32 start, int32 end)
{
    int32 length = TextLength();
    // A change can pull a word up onto the line before it.
    int32 first = std::max(LineAt(start) - 1, 0);
    // A line left starting at the text end (its bytes were removed) is no
    // line: lay out from the one before it.
    while (first > 0 && fLines.OffsetAt(first) >= length)
        --first;
    int32 entries = fLines.CountItems();
    int32 offset = fLines.OffsetAt(first);
    float origin = fLines.OriginAt(first);
    float width = fTextRect.right - fTextRect.left;

    std::vector<STLine> fresh;
    int32 old = first + 1;
    int32 join = -1;
    for (;;) {
        float ascent = 0, descent = 0;
        int32 next = FindLineBreak(offset, &ascent, &descent, width);
        fresh.push_back(STLine{offset, origin, ascent});
        origin += ascent + descent;
        offset = next;
        if (offset >= length)
            break;
        // Lines from a start past the change on are as they were.
        if (offset > end) {
            while (old < entries - 1 && fLines.OffsetAt(old) < offset)
                ++old;
            // The same start and unchanged text give the same breaks. If lines at 0, 10, 20 and 30
            // get one byte at 12, they are shifted to 0, 10, 21 and 31; once the new layout
            // reaches 21, the lines from there on are kept.
            if (old < entries - 1 && fLines.OffsetAt(old) == offset) {
                join = old;
                break;
            }
        }
    }
    if (join >= 0) {
        // Taken before RemoveItems, which changes what index join stands for.
        float shift = origin - fLines.OriginAt(join);
        fLines.RemoveItems(first, join - first);
        for (size_t i = 0; i < fresh.size(); ++i)
            fLines.InsertItem(first + int32(i), fresh[i]);
        fLines.ShiftOrigins(first + int32(fresh.size()), shift);
    } else {
        fLines.RemoveItems(first, entries - first);
        for (size_t i = 0; i < fresh.size(); ++i)
            fLines.InsertItem(first + int32(i), fresh[i]);
        // The removal above took the end entry as well, so it is made anew with the total height
        // as its origin.
        fLines.InsertItem(fLines.CountItems(), STLine{length, origin, 0});
    }
    fTextRect.bottom = fTextRect.top + fLines.OriginAt(fLines.CountItems() - 1);
}

// ---- Style records and runs ----

int32 STEngine::AddStyle(const STStyle& style)
{
    auto& records = fStyles.records;
    for (int32 i = 0; i < records.CountItems(); ++i) {
        if (records[i].style == style)
            return i;
    }
    STStyleRecord record;
    record.refCount = 0;
    record.ascent = std::ceil(style.font.ascent);
    record.descent = std::ceil(style.font.descent) + std::ceil(style.font.leading);
    record.style = style;
    for (int32 i = 0; i < records.CountItems(); ++i) {
        if (records[i].refCount < 1) {
            records[i] = record;
            return i;
        }
    }
    records.InsertItem(record, records.CountItems());
    return records.CountItems() - 1;
}

// Applies the parts chosen by mode to each run in the range, splitting runs at its edges and
// joining neighbours that end up with the same record. An empty range changes no text, only the
// null style that the next insertion uses.
void STEngine::SetStyleRange(int32 start, int32 end, int32 textLength, uint32 mode, const STStyle* style)
{
    auto& runs = fStyles.runs;
    if (style == nullptr)
        style = &fStyles.nullStyle;
    if (start == end) {
        // Copied first, because style may point to the null style, which is overwritten next.
        STStyle given = *style;
        if (!fStyles.nullStyleValid && runs.CountItems() > 0)
            fStyles.nullStyle = fStyles.records[runs[fStyles.RunIndexAt(start - 1)].styleIndex].style;
        ApplyStyle(fStyles.nullStyle, given, mode);
        fStyles.nullStyleValid = true;
        return;
    }
    fStyles.EmptyCache();
    if (runs.CountItems() == 0) {
        STStyle s = fStyles.nullStyle;
        ApplyStyle(s, *style, mode);
        InsertRun(0, start, AddStyle(s));
        return;
    }
    const STStyle given = *style;
    int32 i = fStyles.RunIndexAt(start);
    for (;;) {
        int32 runStart = runs[i].offset;
        int32 runEnd = i + 1 < runs.CountItems() ? runs[i + 1].offset : textLength;
        int32 oldRecord = runs[i].styleIndex;
        STStyle s = fStyles.Applied(fStyles.records[oldRecord].style, given, mode);
        int32 record = AddStyle(s);
        if (start == runStart && i > 0 && runs[i - 1].styleIndex == record) {
            // The previous run already has this style: the two become one,
            // and the part of this run after the range keeps its own style.
            TakeRecord(oldRecord);
            RemoveRun(i);
            --i;
            if (end < runEnd && oldRecord != record) {
                InsertRun(i + 1, end, oldRecord);
            }
            DropRecord(oldRecord);
        } else if (record != oldRecord) {
            // Holds the old record while its run is replaced: the part after the range may need it
            // again. Restyling 3 to 6 of one run from 0 to 10 inserts the new record at 3 and the
            // old one at 6.
            TakeRecord(oldRecord);
            if (runStart < start) {
                InsertRun(i + 1, start, record);
                ++i;
            } else {
                DropRecord(oldRecord);
                runs.SetItem(i, STRun{runStart, record});
                TakeRecord(record);
            }
            if (end < runEnd)
                InsertRun(i + 1, end, oldRecord);
            DropRecord(oldRecord);
        }
        start = runEnd;
        ++i;
        if (runEnd >= end || i >= runs.CountItems())
            break;
    }
    // The run after the range may now have the same style as the range's last run.
    if (i < runs.CountItems() && i > 0 && runs[i].offset == end
        && runs[i].styleIndex == runs[i - 1].styleIndex)
        RemoveRun(i);
}

// Returns how many of the length bytes from offset share one style, so callers advance by the
// result: a run ending at 12, asked at 10 for 5 bytes, gives 2. On 0 the outputs are left unset.
// The cached bounds are offsets, so code that moves or changes runs must call EmptyCache.
int32 STEngine::GetStyleRun(int32 offset, int32 length, STStyle* style, float* ascent, float* descent)
{
    auto& runs = fStyles.runs;
    if (length <= 0 || runs.CountItems() == 0)
        return 0;
    // Layout asks for the run of every word: within the run found last,
    // its record and end are at hand without looking up the run again.
    int32 recordIndex;
    int32 runEnd;
    if (offset >= fStyles.cacheStart && offset < fStyles.cacheEnd) {
        recordIndex = fStyles.cacheRecord;
        runEnd = fStyles.cacheEnd;
    } else {
        int32 index = fStyles.RunIndexAt(offset);
        STRun run = runs[index];
        recordIndex = run.styleIndex;
        // The last run goes on to the end of the text.
        runEnd = index + 1 < runs.CountItems() ? runs[index + 1].offset : INT32_MAX;
        fStyles.cacheStart = run.offset;
        fStyles.cacheEnd = runEnd;
        fStyles.cacheIndex = index;
        fStyles.cacheRecord = recordIndex;
    }
    const STStyleRecord& record = fStyles.records[recordIndex];
    if (style != nullptr)
        *style = record.style;
    if (ascent != nullptr)
        *ascent = record.ascent;
    if (descent != nullptr)
        *descent = record.descent;
    if (runEnd == INT32_MAX)
        return length;
    return std::min(length, runEnd - offset);
}

// A style already chosen for the caret is kept; only an invalid null style is read from the text.
void STEngine::SyncNullStyle(int32 offset)
{
    if (!fStyles.nullStyleValid && fStyles.runs.CountItems() > 0) {
        fStyles.nullStyle = StyleAt(offset);
        fStyles.nullStyleValid = true;
    }
}

void STEngine::InvalidateNullStyle()
{
    // Without runs there is no text style to fall back on, so the null style stays valid.
    if (fStyles.runs.CountItems() > 0)
        fStyles.nullStyleValid = false;
}

STStyle STEngine::StyleAt(int32 offset) const
{
    if (fStyles.runs.CountItems() == 0)
        return fStyles.nullStyle;
    return fStyles.records[fStyles.runs[fStyles.RunIndexAt(offset)].styleIndex].style;
}

// ---- Run arrays ----

STRunArray* STEngine::RunArray(int32 start, int32 end, int32* size)
{
    auto& runs = fStyles.runs;
    STRunArray* array;
    if (runs.CountItems() == 0) {
        array = STRunArray::Allocate(1);
        array->runs[0].offset = 0;
        array->runs[0].font = fStyles.nullStyle.font;
        array->runs[0].color = fStyles.nullStyle.color;
        array->runs[0].tag = fStyles.nullStyle.tag;
    } else {
        int32 first = fStyles.RunIndexAt(start);
        int32 last = std::max(fStyles.RunIndexAt(end - 1), first);
        array = STRunArray::Allocate(last - first + 1);
        for (int32 i = first; i <= last; ++i) {
            const STStyle& style = fStyles.records[runs[i].styleIndex].style;
            STRunArrayEntry& entry = array->runs[i - first];
            entry.offset = std::max(runs[i].offset - start, 0);
            entry.font = style.font;
            entry.color = style.color;
            entry.tag = style.tag;
        }
    }
    if (size != nullptr)
        *size = int32(STRunArray::SizeFor(array->count));
    return array;
}

void STEngine::SetRunArray(int32 start, int32 end, const STRunArray* array, bool refresh)
{
    if (array == nullptr || array->count < 1)
        return;
    int32 length = TextLength();
    start = std::max(start, 0);
    end = std::clamp(end, 0, length);
    for (int32 i = 0; i < array->count; ++i) {
        int32 from = start + array->runs[i].offset;
        // An entry reaches to the next one, the last to end. For the range 10 to 13, entries at 0
        // and 4 give 10 to 13 and an empty piece, which is skipped.
        int32 to = i + 1 < array->count ? std::min(start + array->runs[i + 1].offset, end) : end;
        from = std::min(from, end);
        if (from >= to)
            continue;
        STStyle style = fStyles.nullStyle;   // every part is set below
        style.font = array->runs[i].font;
        style.color = array->runs[i].color;
        style.tag = array->runs[i].tag;
        SetStyleRange(from, to, length, ST_FONT_ALL, &style);
    }
    // The next typed text then takes its style from the runs just set, not from an earlier choice.
    fStyles.nullStyleValid = false;
    if (refresh)
        Refresh(start, end, true, false);
}
