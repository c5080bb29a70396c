// YTextView: keys, the mouse, drops, the clipboard and undo.

#include "TextView.h"

#include "AppDefs.h"
#include "TextLayout.h"
#include "TextUTF8.h"
#include "TextViewUndo.h"
#include "Window.h"
#include "YClipboard.h"
#include "YMessage.h"
#include "YMessageRunner.h"
#include "YMessenger.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The clipboard and drag field that carries the runs of the text, in the
// flattened form of TextRunArray.h.
const char* const kRunsField = "application/x-vnd.Yeb-text_run_array";
const char* const kTextField = "text/plain";
// The drag carries the address of the view it began in here. InsertDropped compares it with its
// own to tell a move from a copy.
const char* const kDragSource = "_text_view_source";

// The ticks of a drag that rests past the view's edge, each scrolling it on.
enum : uint32 { kTrackScroll = '_TVS' };
// The interval is in microseconds, so 50000 gives twenty ticks a second.
constexpr bigtime_t kTrackScrollInterval = 50000;

// The modifiers come from the message the looper is handling now, not from the keyboard's state at
// the time of the call. Without a looper, a current message or the field, the result is 0, as if
// no modifier were down.
uint32 CurrentModifiers(const YView* view)
{
    int32 value = 0;
    if (view->Looper() != nullptr && view->Looper()->CurrentMessage() != nullptr
        && view->Looper()->CurrentMessage()->FindInt32("modifiers", &value) == Y_OK)
        return uint32(value);
    return 0;
}

}   // namespace

// ---- checks of text from outside

bool YTextView::CanEdit() const
{
    return fEditable;
}

// Repairs the bytes first, so that the loop below can step through them with DecodeValid, then
// leaves out the characters in fDisallowed. A negative length counts as zero. The result can be
// shorter than the input or empty, so callers must measure it again rather than keep the length
// they passed.
std::string YTextView::Filtered(const char* text, int32 length, bool typed) const
{
    std::string repaired = yeb::text::RepairUTF8(text, size_t(std::max(length, 0)));
    if (fDisallowed.empty())
        return repaired;
    std::string out;
    out.reserve(repaired.size());
    size_t at = 0;
    while (at < repaired.size()) {
        uint32 code = 0;
        int32 n = yeb::text::DecodeValid(repaired.data() + at, repaired.size() - at, &code);
        // A step of at least one byte keeps the loop moving whatever the decoder returns.
        n = std::max(n, 1);
        if (fDisallowed.count(code) == 0)
            out.append(repaired, at, size_t(n));
        at += size_t(n);
    }
    (void)typed;
    return out;
}

// Returns how many bytes of the text may go in once removedBytes have gone out. With a maximum of
// 10, a text of 8 and 1 byte to be removed, the room is 3. For "ab" followed by a three-byte
// character, byte 3 lies inside that character, so the cut moves back to 2 and only "ab" fits.
int32 YTextView::FitMaxBytes(const std::string& text, int32 removedBytes) const
{
    // Below the largest text the buffer can hold, whatever the maximum.
    const int64 kLargest = INT32_MAX - 8192;
    // The sum is done in 64 bits, so that a large maximum or text cannot overflow it.
    int64 room = std::min<int64>(fMaxBytes, kLargest) - (int64(TextLength()) - removedBytes);
    if (room <= 0)
        return 0;
    if (room >= int64(text.size()))
        return int32(text.size());
    // Cut at a character's start.
    int32 fit = int32(room);
    while (fit > 0 && yeb::text::IsContinuation(uint8(text[size_t(fit)])))
        fit--;
    return fit;
}

// ---- edits the user makes (undoable)

void YTextView::UndoMoved(int32 offset, int32 removed, int32 inserted)
{
    // A change the program makes outside the undo record moves it; one in
    // the text the record would restore makes it meaningless.
    if (fUndo == nullptr)
        return;
    // The record covers the bytes from start up to, but not including, end. With start 10 and 5
    // bytes inserted, 3 bytes put in at 4 move the start to 13, a change at 15 leaves the record
    // alone, and one at 12 drops it.
    int32 start = fUndo->start, end = fUndo->start + fUndo->inserted;
    if (offset + removed <= start) {
        fUndo->start += inserted - removed;
        return;
    }
    if (offset >= end)
        return;
    fUndo.reset();
}

// Closes the record without dropping it. It can still be undone, but the next key starts a record
// of its own. Caret moves, mouse presses and drops call this.
void YTextView::EndTyping()
{
    if (fUndo != nullptr)
        fUndo->open = false;
}

// Swaps the bytes from start to end for the text and, where undo is on, puts a new record in place
// of the old one, so there is one step of undo. The selection is left to the caller, who sets it
// afterwards. The text must already have been through Filtered and FitMaxBytes, as neither is
// applied here.
void YTextView::Replace(int32 start, int32 end, const std::string& text, const text_run_array* runs,
    undo_state kind)
{
    if (fDoesUndo) {
        auto record = std::make_unique<UndoRecord>();
        record->kind = kind;
        record->start = start;
        record->inserted = int32(text.size());
        // The old text and its runs have to be read before DoDelete takes them out of the buffer.
        record->removed = fLayout->Buffer().Substring(start, end - start);
        if (end > start)
            record->removedRuns = RunArray(start, end);
        // Only typing leaves its record open for later keys to join. A cut, paste, clear or drop
        // is a step by itself.
        record->open = kind == Y_UNDO_TYPING;
        fUndo = std::move(record);
    }
    InvalidateSelection();
    if (end > start)
        DoDelete(start, end);
    int32 before = TextLength();
    if (!text.empty())
        DoInsert(start, text.data(), int32(text.size()), runs);
    // The record holds what really went in.
    if (fDoesUndo && fUndo != nullptr)
        fUndo->inserted = TextLength() - before;
}

// Puts typed bytes in place of the selection and leaves the caret behind them. Keys typed in a row
// grow one undo record, so a single undo takes back the whole stretch.
void YTextView::TypeText(const char* bytes, int32 length)
{
    std::string text = Filtered(bytes, length, true);
    if (text.empty())
        return;
    // Only a lone newline is indented. With two spaces before "ab" and the caret after the b, the
    // text becomes a newline and two spaces. The copying stops at the caret, so with the caret
    // after the first space just one is copied.
    if (fAutoindent && text == "\n") {
        // The new line starts with the white space the current one has.
        int32 at = ParagraphStart(fSelStart);
        while (at < fSelStart && (ByteAt(at) == ' ' || ByteAt(at) == '\t'))
            text.push_back(char(ByteAt(at++)));
    }
    // The selected bytes are about to go, so they count as room.
    int32 fit = FitMaxBytes(text, fSelEnd - fSelStart);
    if (fit <= 0)
        return;
    text.resize(size_t(fit));
    // A key joins the open record only when the caret stands exactly at the end of what the record
    // inserted. If it stood elsewhere, start and inserted would no longer describe one unbroken
    // stretch. A record that has been turned round by Undo is not extended either.
    bool continues = fDoesUndo && fUndo != nullptr && fUndo->open && fUndo->kind == Y_UNDO_TYPING
        && !fUndo->redo && fSelStart == fSelEnd && fSelStart == fUndo->start + fUndo->inserted;
    if (continues) {
        InvalidateSelection();
        DoInsert(fSelStart, text.data(), int32(text.size()), nullptr);
        fUndo->inserted += int32(text.size());
    } else {
        Replace(fSelStart, fSelEnd, text, nullptr, Y_UNDO_TYPING);
    }
    // Replace and DoInsert are given the position and do not hand back a caret, so it is worked
    // out here and held within the text.
    int32 caret = std::min(fSelStart + int32(text.size()), TextLength());
    fSelStart = fSelEnd = fAnchor = caret;
    // A value below zero forgets the column that the up and down arrows try to keep.
    fCaretX = -1;
    InvalidateSelection();
    ScrollToSelection();
}

// Removes the selection or, without one, the character before the caret. The removal is recorded
// as typing, so that backspaces mixed with typed keys are undone together.
void YTextView::DeleteBackward()
{
    if (fSelStart != fSelEnd) {
        Replace(fSelStart, fSelEnd, std::string(), nullptr, Y_UNDO_TYPING);
        fSelEnd = fAnchor = fSelStart;
        InvalidateSelection();
        ScrollToSelection();
        return;
    }
    if (fSelStart == 0)
        return;
    int32 from = fLayout->PreviousChar(fSelStart);
    bool continues = fDoesUndo && fUndo != nullptr && fUndo->open && fUndo->kind == Y_UNDO_TYPING
        && !fUndo->redo && fSelStart == fUndo->start + fUndo->inserted;
    // The record is brought up to date before the deletion, because the bytes and runs it takes
    // over are still in the buffer only until then.
    if (continues) {
        InvalidateSelection();
        // Taking back a character typed in this record just shortens it. After "abc" typed at 10,
        // a backspace at 13 gives from 12, and inserted falls from 3 to 2. Nothing is added to
        // removed, since that character was not there before the typing.
        if (from >= fUndo->start) {
            fUndo->inserted -= fSelStart - from;
        } else {
            // Back over text that was there before the typing began.
            std::string gone = fLayout->Buffer().Substring(from, fSelStart - from);
            text_run_array* goneRuns = RunArray(from, fSelStart);
            if (fUndo->removedRuns != nullptr && !fUndo->removed.empty()) {
                // Join the runs: the older part follows the new one.
                int32 a = goneRuns->count, b = fUndo->removedRuns->count;
                text_run_array* joined = yeb::text::AllocRunArray(a + b);
                for (int32 i = 0; i < a; i++)
                    joined->runs[i] = goneRuns->runs[i];
                // Run offsets count from the start of the removed text. With one byte put in
                // front, older runs at 0 and 4 move to 1 and 5.
                for (int32 i = 0; i < b; i++) {
                    joined->runs[a + i] = fUndo->removedRuns->runs[i];
                    joined->runs[a + i].offset += int32(gone.size());
                }
                // The joined array holds copies of both sets of runs, so the two sources are freed
                // and the record keeps the new one.
                yeb::text::FreeRunArray(goneRuns);
                goneRuns = joined;
            }
            yeb::text::FreeRunArray(fUndo->removedRuns);
            fUndo->removedRuns = goneRuns;
            // The character stood before what was removed earlier, so it goes in front, and start
            // moves back with it. Undo then puts the whole piece back at its old place.
            fUndo->removed = gone + fUndo->removed;
            fUndo->start = from;
        }
        DoDelete(from, fSelStart);
    } else {
        Replace(from, fSelStart, std::string(), nullptr, Y_UNDO_TYPING);
    }
    fSelStart = fSelEnd = fAnchor = from;
    fCaretX = -1;
    InvalidateSelection();
    ScrollToSelection();
}

// With a selection this does the same as backspace. Otherwise it removes the character after the
// caret, and the caret's offset does not change.
void YTextView::DeleteForward()
{
    if (fSelStart != fSelEnd) {
        DeleteBackward();
        return;
    }
    if (fSelStart >= TextLength())
        return;
    int32 to = fLayout->NextChar(fSelStart);
    // The selection is already known to be empty here, so the caret only has to be at the end of
    // the recorded text.
    bool continues = fDoesUndo && fUndo != nullptr && fUndo->open && fUndo->kind == Y_UNDO_TYPING
        && !fUndo->redo && fSelStart == fUndo->start + fUndo->inserted;
    if (continues) {
        std::string gone = fLayout->Buffer().Substring(fSelStart, to - fSelStart);
        text_run_array* goneRuns = RunArray(fSelStart, to);
        // With no earlier removed text there is nothing to join, and the new runs, whose offsets
        // already start at 0, are taken over as they are.
        if (fUndo->removedRuns == nullptr || fUndo->removed.empty()) {
            yeb::text::FreeRunArray(fUndo->removedRuns);
            fUndo->removedRuns = goneRuns;
        } else {
            // Here the new piece follows the older one, the reverse of DeleteBackward. With "ab"
            // already removed, a new run at 0 moves to 2. This must come before the text is
            // appended below, because the shift uses the old length of removed.
            int32 a = fUndo->removedRuns->count, b = goneRuns->count;
            text_run_array* joined = yeb::text::AllocRunArray(a + b);
            for (int32 i = 0; i < a; i++)
                joined->runs[i] = fUndo->removedRuns->runs[i];
            for (int32 i = 0; i < b; i++) {
                joined->runs[a + i] = goneRuns->runs[i];
                joined->runs[a + i].offset += int32(fUndo->removed.size());
            }
            yeb::text::FreeRunArray(goneRuns);
            yeb::text::FreeRunArray(fUndo->removedRuns);
            fUndo->removedRuns = joined;
        }
        fUndo->removed += gone;
        DoDelete(fSelStart, to);
    } else {
        Replace(fSelStart, to, std::string(), nullptr, Y_UNDO_TYPING);
    }
    InvalidateSelection();
    ScrollToSelection();
}

// Swaps the recorded stretch with the text it replaced and turns the record round, so a second
// call is the redo. Take "abc" typed over "x" at 5. The first call deletes 5 to 8, inserts "x",
// and keeps "abc" as removed with inserted 1. The next call deletes 5 to 6 and brings "abc" back.
// The clipboard is not used.
void YTextView::Undo(YClipboard*)
{
    if (fUndo == nullptr || fUndo->kind == Y_UNDO_UNAVAILABLE)
        return;
    UndoRecord& record = *fUndo;
    record.open = false;
    // The range is held within the present text, so that a record reaching past the end cannot
    // delete beyond it.
    int32 start = std::clamp(record.start, 0, TextLength());
    int32 end = std::clamp(start + record.inserted, start, TextLength());
    // The text about to go and its runs are kept for the way back, so they are read before the
    // deletion.
    std::string current = fLayout->Buffer().Substring(start, end - start);
    text_run_array* currentRuns = end > start ? RunArray(start, end) : nullptr;
    InvalidateSelection();
    if (end > start)
        DoDelete(start, end);
    if (!record.removed.empty()) {
        // The removed text comes back in its own runs, even in a view that
        // is not stylable (they are its one style then).
        bool stylable = fStylable;
        fStylable = true;
        DoInsert(start, record.removed.data(), int32(record.removed.size()), record.removedRuns);
        fStylable = stylable;
    }
    int32 restored = int32(record.removed.size());
    // The old runs are freed only now, after DoInsert has used them.
    yeb::text::FreeRunArray(record.removedRuns);
    record.removed = current;
    record.removedRuns = currentRuns;
    record.inserted = restored;
    record.redo = !record.redo;
    // The text that came back is left selected. When nothing came back, this is a caret at the
    // start of the change.
    fSelStart = start;
    fSelEnd = start + restored;
    fAnchor = fSelStart;
    InvalidateSelection();
    ScrollToSelection();
}

// The kind stays the same after an undo. Only isRedo, which may be null, tells whether the next
// call to Undo will restore or take back.
undo_state YTextView::UndoState(bool* isRedo) const
{
    if (isRedo != nullptr)
        *isRedo = fUndo != nullptr && fUndo->redo;
    if (fUndo == nullptr)
        return Y_UNDO_UNAVAILABLE;
    return fUndo->kind;
}

// ---- the clipboard

void YTextView::Copy(YClipboard* clipboard)
{
    // Locking is the last test, so an early return never leaves the clipboard locked. An empty
    // selection returns before Clear and leaves the clipboard's content as it was.
    if (clipboard == nullptr || fSelStart == fSelEnd || !clipboard->Lock())
        return;
    clipboard->Clear();
    YMessage* data = clipboard->Data();
    if (data != nullptr) {
        std::string text = fLayout->Buffer().Substring(fSelStart, fSelEnd - fSelStart);
        data->AddData(kTextField, Y_MIME_TYPE, text.data(), ssize_t(text.size()));
        // The runs count from the start of the selection, so they fit the copied text wherever it
        // is pasted. The run array and its flattened form are separate allocations, each released
        // in its own way.
        text_run_array* runs = RunArray(fSelStart, fSelEnd);
        int32 size = 0;
        void* flat = yeb::text::FlattenRunArray(runs, &size);
        yeb::text::FreeRunArray(runs);
        if (flat != nullptr)
            data->AddData(kRunsField, Y_MIME_TYPE, flat, size);
        std::free(flat);
        clipboard->Commit();
    }
    clipboard->Unlock();
}

void YTextView::Cut(YClipboard* clipboard)
{
    if (!CanEdit() || fSelStart == fSelEnd)
        return;
    // The copy has to come first, as it reads the selection that Replace is about to remove.
    Copy(clipboard);
    Replace(fSelStart, fSelEnd, std::string(), nullptr, Y_UNDO_CUT);
    fSelEnd = fAnchor = fSelStart;
    InvalidateSelection();
    ScrollToSelection();
}

// Reads the text and runs while the clipboard is locked, and edits only after it is unlocked. By
// then the text is in a string of its own and the runs in an array that is freed at the end.
void YTextView::Paste(YClipboard* clipboard)
{
    if (!CanEdit() || clipboard == nullptr || !clipboard->Lock())
        return;
    std::string text;
    text_run_array* runs = nullptr;
    if (YMessage* data = clipboard->Data()) {
        const void* bytes = nullptr;
        ssize_t size = 0;
        if (data->FindData(kTextField, Y_MIME_TYPE, &bytes, &size) == Y_OK && size > 0)
            text = Filtered(static_cast<const char*>(bytes), int32(std::min<ssize_t>(size, INT32_MAX)), false);
        // Runs are read only for a stylable view. Without them, the text goes in with a null run
        // array.
        if (fStylable && data->FindData(kRunsField, Y_MIME_TYPE, &bytes, &size) == Y_OK && size > 0)
            runs = yeb::text::UnflattenRunArray(bytes, size_t(size));
    }
    clipboard->Unlock();
    int32 fit = FitMaxBytes(text, fSelEnd - fSelStart);
    text.resize(size_t(std::max(fit, 0)));
    // When filtering or the size limit leaves nothing, the selection stays as it is instead of
    // being deleted.
    if (!text.empty()) {
        Replace(fSelStart, fSelEnd, text, runs, Y_UNDO_PASTE);
        fSelStart = fSelEnd = fAnchor = std::min(fSelStart + int32(text.size()), TextLength());
        InvalidateSelection();
        ScrollToSelection();
    }
    yeb::text::FreeRunArray(runs);
}

// Removes the selection like Cut, but does not touch the clipboard.
void YTextView::Clear()
{
    if (!CanEdit() || fSelStart == fSelEnd)
        return;
    Replace(fSelStart, fSelEnd, std::string(), nullptr, Y_UNDO_CLEAR);
    fSelEnd = fAnchor = fSelStart;
    InvalidateSelection();
}

bool YTextView::AcceptsPaste(YClipboard* clipboard)
{
    if (!CanEdit() || clipboard == nullptr || !clipboard->Lock())
        return false;
    // The lock is held just for this look. Only the plain text field is needed, so text without
    // runs can be pasted.
    bool has = clipboard->Data() != nullptr && clipboard->Data()->HasData(kTextField, Y_MIME_TYPE);
    clipboard->Unlock();
    return has;
}

// Both MessageReceived and InsertDropped ask this, so a view that cannot be edited takes no drops.
bool YTextView::AcceptsDrop(const YMessage* message)
{
    return CanEdit() && message != nullptr && message->HasData(kTextField, Y_MIME_TYPE);
}

// ---- drags and drops

void YTextView::GetDragParameters(YMessage* drag, YBitmap** bitmap, YPoint* point,
    YHandler** handler)
{
    // MouseMoved calls this to fill in the drag. The message gets the same two fields as the
    // clipboard, so Paste and InsertDropped read one format, and a null bitmap makes MouseMoved
    // drag the selection's frame instead.
    if (drag == nullptr)
        return;
    drag->what = Y_SIMPLE_DATA;
    std::string text = fLayout->Buffer().Substring(fSelStart, fSelEnd - fSelStart);
    drag->AddData(kTextField, Y_MIME_TYPE, text.data(), ssize_t(text.size()));
    text_run_array* runs = RunArray(fSelStart, fSelEnd);
    int32 size = 0;
    void* flat = yeb::text::FlattenRunArray(runs, &size);
    yeb::text::FreeRunArray(runs);
    if (flat != nullptr)
        drag->AddData(kRunsField, Y_MIME_TYPE, flat, size);
    std::free(flat);
    drag->AddPointer(kDragSource, this);
    if (bitmap != nullptr)
        *bitmap = nullptr;
    if (point != nullptr)
        *point = YPoint(0, 0);
    if (handler != nullptr)
        *handler = this;
}

// Puts dropped text at the character nearest the drop point and selects it. Text dragged from this
// view's own selection is moved, and other text is copied in.
void YTextView::InsertDropped(YMessage* message)
{
    if (!AcceptsDrop(message))
        return;
    const void* bytes = nullptr;
    ssize_t size = 0;
    if (message->FindData(kTextField, Y_MIME_TYPE, &bytes, &size) != Y_OK || size <= 0)
        return;
    std::string text = Filtered(static_cast<const char*>(bytes), int32(std::min<ssize_t>(size, INT32_MAX)), false);
    text_run_array* runs = nullptr;
    if (fStylable && message->FindData(kRunsField, Y_MIME_TYPE, &bytes, &size) == Y_OK && size > 0)
        runs = yeb::text::UnflattenRunArray(bytes, size_t(size));
    float dropX = 0, dropY = 0;
    message->GetDropPoint(&dropX, &dropY);
    // The drop point is in screen coordinates, while OffsetAt works in the view's own.
    YPoint where = ConvertFromScreen(YPoint(dropX, dropY));
    int32 offset = OffsetAt(where);
    void* source = nullptr;
    // An address means something only in the program that wrote it, so a message from another one
    // is not compared. A move also needs a selection to take the text from.
    bool fromSelf = !message->IsSourceRemote() && message->FindPointer(kDragSource, &source) == Y_OK
        && source == this && fSelStart != fSelEnd;
    EndTyping();
    if (fromSelf) {
        // A drop onto the view's own selection moves it; one undo record
        // covers both ends of the move.
        if (offset >= fSelStart && offset <= fSelEnd) {
            yeb::text::FreeRunArray(runs);
            return;
        }
        // The record spans from the selection to the drop point. In "abcdef" with "bc" selected at
        // 1 to 3 and a drop at 5, low is 1 and high is 5. The record keeps "bcde", and the move
        // turns those four bytes into "debc", so undo has one stretch to put back.
        int32 low = std::min(fSelStart, offset), high = std::max(fSelEnd, offset);
        auto record = std::make_unique<UndoRecord>();
        record->kind = Y_UNDO_DROP;
        record->start = low;
        record->inserted = high - low;
        record->removed = fLayout->Buffer().Substring(low, high - low);
        record->removedRuns = RunArray(low, high);
        int32 length = fSelEnd - fSelStart;
        InvalidateSelection();
        DoDelete(fSelStart, fSelEnd);
        if (offset > fSelEnd)
            offset -= length;
        DoInsert(offset, text.data(), int32(text.size()), runs);
        if (fDoesUndo)
            fUndo = std::move(record);
    } else {
        // Nothing is removed for a copied drop, so only the free room counts.
        int32 fit = FitMaxBytes(text, 0);
        text.resize(size_t(std::max(fit, 0)));
        if (text.empty()) {
            yeb::text::FreeRunArray(runs);
            return;
        }
        Replace(offset, offset, text, runs, Y_UNDO_DROP);
    }
    yeb::text::FreeRunArray(runs);
    fSelStart = offset;
    fSelEnd = offset + int32(text.size());
    fAnchor = fSelStart;
    InvalidateSelection();
}

// ---- messages

void YTextView::MessageReceived(YMessage* message)
{
    // Drops are tried before the switch. One the view cannot take goes on through the switch and,
    // having no case there, reaches YView.
    if (message->WasDropped() && message->what == Y_SIMPLE_DATA && AcceptsDrop(message)) {
        InsertDropped(message);
        return;
    }
    switch (message->what) {
    case Y_CUT:
        Cut(yeb_clipboard);
        return;
    case Y_COPY:
        Copy(yeb_clipboard);
        return;
    case Y_PASTE:
        Paste(yeb_clipboard);
        return;
    case Y_SELECT_ALL:
        SelectAll();
        return;
    case Y_UNDO:
        Undo(yeb_clipboard);
        return;
    case kTrackScroll: {
        // A pointer resting past an edge while it drags a selection scrolls
        // the text on and takes the selection with it.
        if (!fTracking || fMayDrag) {
            fTrackScroller.reset();
            return;
        }
        // The point is stored relative to the corner of the visible part. Adding the present
        // corner gives the place now under a resting pointer, which changes with each scroll. A
        // pointer inside the bounds needs no tick, as MouseMoved follows it.
        YPoint where = fTrackPoint + Bounds().LeftTop();
        if (!Bounds().Contains(where))
            TrackSelection(where);
        return;
    }
    default:
        break;
    }
    YView::MessageReceived(message);
}

// ---- keys

int32 YTextView::ParagraphStart(int32 offset) const
{
    while (offset > 0 && ByteAt(offset - 1) != '\n')
        offset--;
    return offset;
}

// Returns the offset of the newline itself, not the one after it, or the text's length in the last
// paragraph.
int32 YTextView::ParagraphEnd(int32 offset) const
{
    while (offset < TextLength() && ByteAt(offset) != '\n')
        offset++;
    return offset;
}

// Moves the caret, or with extend the free end of the selection, to the nearest valid character
// start. With the anchor at 5, extending to 2 selects 2 to 5, and extending to 8 selects 5 to 8.
// It does not touch fCaretX, so callers settle that themselves.
void YTextView::MoveCaret(int32 offset, bool extend)
{
    offset = fLayout->CharStart(std::clamp(offset, 0, TextLength()));
    InvalidateSelection();
    if (extend && fSelectable) {
        int32 anchor = fAnchor;
        fSelStart = std::min(anchor, offset);
        fSelEnd = std::max(anchor, offset);
        fAnchor = anchor;
    } else {
        fSelStart = fSelEnd = fAnchor = offset;
    }
    // A style chosen for the next typed text belongs to the old caret position and is dropped with
    // it.
    fNullStyle = -1;
    EndTyping();
    InvalidateSelection();
    ScrollToOffset(offset);
}

void YTextView::HandleArrow(uint8 key, uint32 modifiers)
{
    bool extend = (modifiers & Y_SHIFT_KEY) != 0;
    bool word = (modifiers & (Y_OPTION_KEY | Y_CONTROL_KEY)) != 0;
    // The moving end: the one away from the anchor.
    int32 focus = fSelStart == fAnchor ? fSelEnd : fSelStart;
    // Without shift, left and right first collapse a selection to its edge and do not step a
    // character further.
    if (!extend && fSelStart != fSelEnd && (key == Y_LEFT_ARROW || key == Y_RIGHT_ARROW)) {
        MoveCaret(key == Y_LEFT_ARROW ? fSelStart : fSelEnd, false);
        return;
    }
    switch (key) {
    case Y_LEFT_ARROW: {
        int32 to = fLayout->PreviousChar(focus);
        // First back over what is not a word, then to the word's start. In "foo bar", 7 goes to 4
        // and 4 goes to 0.
        if (word) {
            while (to > 0 && !IsWordCharacter(to))
                to = fLayout->PreviousChar(to);
            while (to > 0 && IsWordCharacter(fLayout->PreviousChar(to)))
                to = fLayout->PreviousChar(to);
        }
        fCaretX = -1;
        MoveCaret(to, extend);
        return;
    }
    case Y_RIGHT_ARROW: {
        int32 to = fLayout->NextChar(focus);
        // One character has already been passed, so from 3 in "foo bar" the space is crossed and
        // the caret ends at 7. From 0 it stops at 3, the end of the word.
        if (word) {
            while (to < TextLength() && IsWordCharacter(to))
                to = fLayout->NextChar(to);
        }
        fCaretX = -1;
        MoveCaret(to, extend);
        return;
    }
    case Y_UP_ARROW:
    case Y_DOWN_ARROW:
    case Y_PAGE_UP:
    case Y_PAGE_DOWN: {
        float height = 0;
        YPoint point = PointAt(focus, &height);
        // A column kept from an earlier vertical move wins over the caret's own, so that passing
        // through a short line does not lose it.
        float x = fCaretX >= 0 ? fCaretX : point.x;
        float step = height;
        // A page step is one line less than the view's height, to keep a line of context, but is
        // at least one line. A view 200 high with lines of 16 steps 184.
        if (key == Y_PAGE_UP || key == Y_PAGE_DOWN)
            step = std::max(Bounds().Height() - height, height);
        // Half a line is added to aim at the middle of the target line. With lines of 16 and the
        // caret's line at 32, down gives 56 and up gives 24.
        float y = key == Y_UP_ARROW || key == Y_PAGE_UP ? point.y - step + height / 2
                                                        : point.y + step + height / 2;
        int32 to;
        if (modifiers & Y_COMMAND_KEY)
            to = key == Y_UP_ARROW || key == Y_PAGE_UP ? 0 : TextLength();
        else if (y < fTextRect.top)
            to = 0;
        else
            to = OffsetAt(YPoint(x, y));
        MoveCaret(to, extend);
        fCaretX = x;
        return;
    }
    case Y_HOME:
    case Y_END: {
        // The line is the one laid out on screen, so in a wrapped paragraph these keys stop at the
        // wrap. For the end, an x far past the text asks for the line's last position.
        int32 line = LineAt(focus);
        int32 to;
        if (modifiers & Y_COMMAND_KEY)
            to = key == Y_HOME ? 0 : TextLength();
        else if (key == Y_HOME)
            to = OffsetAt(line);
        else
            to = fLayout->OffsetInLine(line, 1e9f);
        fCaretX = -1;
        MoveCaret(to, extend);
        return;
    }
    default:
        return;
    }
}

// Sorts keys into caret moves, deletions and text, and hands YView those the text has no use for.
// Special keys are looked for only in single bytes, so the first byte of a longer character is not
// taken for one.
void YTextView::KeyDown(const char* bytes, int32 numBytes)
{
    if (bytes == nullptr || numBytes <= 0)
        return;
    uint32 mods = CurrentModifiers(this);
    uint8 key = uint8(bytes[0]);
    if (numBytes == 1) {
        switch (key) {
        case Y_LEFT_ARROW:
        case Y_RIGHT_ARROW:
        case Y_UP_ARROW:
        case Y_DOWN_ARROW:
        case Y_PAGE_UP:
        case Y_PAGE_DOWN:
        case Y_HOME:
        case Y_END:
            // A view that is neither selectable nor editable has no use for a caret, so the arrows
            // go to YView.
            if (!fSelectable && !fEditable) {
                YView::KeyDown(bytes, numBytes);
                return;
            }
            HandleArrow(key, mods);
            return;
        case Y_BACKSPACE:
            if (CanEdit())
                DeleteBackward();
            return;
        case Y_DELETE:
            if (CanEdit())
                DeleteForward();
            return;
        case Y_ESCAPE:
        case Y_FUNCTION_KEY:
        case Y_INSERT:
            YView::KeyDown(bytes, numBytes);
            return;
        default:
            break;
        }
        // Of the control characters, only tab and enter count as text.
        if (key < 0x20 && key != Y_TAB && key != Y_ENTER) {
            YView::KeyDown(bytes, numBytes);
            return;
        }
    }
    if (!CanEdit() || (mods & Y_COMMAND_KEY)) {
        YView::KeyDown(bytes, numBytes);
        return;
    }
    TypeText(bytes, numBytes);
}

// ---- the mouse

int32 YTextView::CharacterUnder(YPoint where) const
{
    // The offset nearest the point may be the character after the one
    // under it (a press on the right half of a word's last letter).
    int32 offset = OffsetAt(where);
    // In "cat dog", a press on the right half of the t gives offset 3, whose left edge is to the
    // right of the pointer, so the answer becomes 2 and a double click finds "cat". At the start
    // of a line there is no step back, because the character before belongs to the line above.
    if (offset > 0 && LineAt(offset) == LineAt(where) && OffsetAt(LineAt(where)) < offset
        && where.x < PointAt(offset).x)
        offset = fLayout->PreviousChar(offset);
    return offset;
}

void YTextView::MouseDown(YPoint where)
{
    if (!IsFocus() && (fEditable || fSelectable))
        MakeFocus(true);
    if (!fSelectable)
        return;
    int32 clicks = 1;
    YMessage* current = Looper() != nullptr ? Looper()->CurrentMessage() : nullptr;
    if (current != nullptr)
        current->FindInt32("clicks", &clicks);
    uint32 mods = CurrentModifiers(this);
    int32 offset = OffsetAt(where);
    fDownPoint = where;
    fMayDrag = false;
    EndTyping();
    // The unit in which a drag selects is 1 for characters, 2 for words and 3 for lines. More than
    // three clicks count as three.
    fClickUnit = clicks >= 3 ? 3 : clicks == 2 ? 2 : 1;
    // With 4 to 8 selected, offsets 4 to 7 count as inside and 8 does not. The selection is left
    // untouched on this path, and MouseMoved or MouseUp decides whether the press was a drag or a
    // click.
    if (fClickUnit == 1 && !(mods & Y_SHIFT_KEY) && fSelStart != fSelEnd && offset >= fSelStart
        && offset < fSelEnd && fEditable) {
        // A press inside the selection may start a drag of it.
        fMayDrag = true;
        fTracking = true;
        SetMouseEventMask(Y_POINTER_EVENTS);
        return;
    }
    int32 start = offset, end = offset;
    if (fClickUnit == 2) {
        FindWord(CharacterUnder(where), &start, &end);
    } else if (fClickUnit == 3) {
        int32 line = LineAt(where);
        start = OffsetAt(line);
        end = line + 1 < CountLines() ? OffsetAt(line + 1) : TextLength();
    }
    // Shift extends from the existing anchor. Both click anchors are set to it, so TrackSelection
    // goes on from a single point.
    if ((mods & Y_SHIFT_KEY) && fClickUnit == 1) {
        fClickAnchorStart = fClickAnchorEnd = fAnchor;
        InvalidateSelection();
        fSelStart = std::min(fAnchor, offset);
        fSelEnd = std::max(fAnchor, offset);
        InvalidateSelection();
    } else {
        // The unit first pressed is remembered whole, so that it stays selected whichever way the
        // pointer goes.
        fClickAnchorStart = start;
        fClickAnchorEnd = end;
        Select(start, end);
    }
    fNullStyle = -1;
    fTracking = true;
    fTrackPoint = where - Bounds().LeftTop();
    // Without this, moves and the release outside the view would not reach it, and the tracking
    // could not follow or end there.
    SetMouseEventMask(Y_POINTER_EVENTS);
    if (Window() != nullptr) {
        YMessage tick(kTrackScroll);
        fTrackScroller = std::make_unique<YMessageRunner>(YMessenger(this, Window()), &tick, kTrackScrollInterval);
    }
}

void YTextView::MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage)
{
    (void)transit;
    (void)dragMessage;
    if (!fTracking)
        return;
    if (fMayDrag) {
        // The distances across and down are added. A move of 2 and 1 makes 3 and is still a click,
        // while 2 and 2 make 4 and start the drag.
        if (std::fabs(where.x - fDownPoint.x) + std::fabs(where.y - fDownPoint.y) < 4)
            return;
        // Tracking ends before the drag begins, so that further moves do not change the selection,
        // which a drop back into this view still needs.
        fMayDrag = false;
        fTracking = false;
        YMessage drag(Y_SIMPLE_DATA);
        YBitmap* bitmap = nullptr;
        YPoint point;
        YHandler* handler = this;
        GetDragParameters(&drag, &bitmap, &point, &handler);
        if (bitmap != nullptr)
            DragMessage(&drag, bitmap, point, handler);
        else
            DragMessage(&drag, SelectionFrame(), handler);
        return;
    }
    fTrackPoint = where - Bounds().LeftTop();
    TrackSelection(where);
}

// Selects from the unit first pressed to the one under the pointer, both included. With the word
// at 4 to 7 pressed, a pointer in the word at 12 to 15 selects 4 to 15, and one in the word at 0
// to 3 selects 0 to 7.
void YTextView::TrackSelection(YPoint where)
{
    int32 offset = OffsetAt(where);
    int32 start = offset, end = offset;
    if (fClickUnit == 2) {
        FindWord(CharacterUnder(where), &start, &end);
    } else if (fClickUnit == 3) {
        int32 line = LineAt(where);
        start = OffsetAt(line);
        end = line + 1 < CountLines() ? OffsetAt(line + 1) : TextLength();
    }
    int32 newStart = std::min(start, fClickAnchorStart);
    int32 newEnd = std::max(end, fClickAnchorEnd);
    if (newStart != fSelStart || newEnd != fSelEnd) {
        InvalidateSelection();
        fSelStart = newStart;
        fSelEnd = newEnd;
        // The anchor is the end away from the pointer, so a later shift and arrow moves the end
        // the user was dragging. In the second case above, it is 7.
        fAnchor = offset < fClickAnchorStart ? fClickAnchorEnd : fClickAnchorStart;
        InvalidateSelection();
    }
    // This runs even when the selection did not change, since it is what scrolls the text on at
    // each tick.
    ScrollToOffset(offset);
}

// Deleting the runner stops the ticks. One already on its way finds fTracking false and does
// nothing.
void YTextView::StopTracking()
{
    fTracking = false;
    fMayDrag = false;
    fTrackScroller.reset();
}

void YTextView::MouseUp(YPoint where)
{
    if (fTracking && fMayDrag) {
        // A press in the selection that did not drag puts the caret there.
        Select(OffsetAt(where), OffsetAt(where));
    }
    StopTracking();
}

// Gives MouseMoved the outline for a drag without a bitmap.
YRect YTextView::SelectionFrame() const
{
    float height = 0;
    YPoint top = PointAt(fSelStart, &height);
    float endHeight = 0;
    YPoint bottom = PointAt(fSelEnd, &endHeight);
    // A rectangle includes its last row of pixels, hence the one taken off. A line at 20 that is
    // 16 high reaches down to 35.
    YRect frame(std::min(top.x, bottom.x), top.y, std::max(top.x, bottom.x), bottom.y + endHeight - 1);
    // Over several lines, the two ends do not show how far the lines between them reach, so the
    // whole width of the text is used.
    if (LineAt(fSelStart) != LineAt(fSelEnd)) {
        frame.left = fTextRect.left;
        frame.right = fTextRect.right;
    }
    return frame & Bounds();
}
