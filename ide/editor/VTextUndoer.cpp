/*
 * Records text edits as objects that can be undone and redone on a view. An object captures the
 * selection and its text when built; its change is then applied or reversed by selecting, deleting
 * and inserting, and a flag keeps one direction from running twice in a row. Offsets fit only the
 * text as it stood at that step, so steps are undone newest first and redone oldest first. Typing
 * extends one object over many keystrokes while the caret stays at the run's end.
 */
#include "VTextUndoer.h"

#include "VIDETextView.h"
#include "VTextClipboard.h"

#include <algorithm>
#include <cstring>

namespace {

std::string Bytes(VIDETextView* view, int32 start, int32 end)
{
    if (end <= start)
        return std::string();
    return std::string(view->GetString(start, end - start), size_t(end - start));
}

void InsertString(VIDETextView* view, const std::string& text)
{
    view->Insert(text.data(), int32(text.size()));
}

} // namespace

// ---- Base ----

VTextUndoer::VTextUndoer(VIDETextView* view) : fView(view)
{
    TakeSelection();
}

VTextUndoer::~VTextUndoer() = default;

// Constructors must call this before the edit: fStart, fEnd and fReplaced describe the text that
// undo brings back.
void VTextUndoer::TakeSelection()
{
    fView->GetSelection(&fStart, &fEnd);
    fReplaced = Bytes(fView, fStart, fEnd);
}

void VTextUndoer::Redo()
{
    if (CanRedo())
        RedoChange();
    fInEffect = true;
}

void VTextUndoer::Undo()
{
    if (CanUndo())
        UndoChange();
    fInEffect = false;
}

bool VTextUndoer::CanRedo() const
{
    return !fInEffect;
}

bool VTextUndoer::CanUndo() const
{
    return fInEffect;
}

void VTextUndoer::UpdateItem(VUndoItem* item)
{
    item->label = fInEffect ? "Undo " : "Redo ";
    AppendName(item->label);
    item->command = fInEffect ? 11 : 1105;
    item->enabled = true;
}

void VTextUndoer::SetUndoLabel(VUndoItem* item)
{
    item->label = "Undo ";
    AppendName(item->label);
    item->enabled = true;
}

void VTextUndoer::SetRedoLabel(VUndoItem* item)
{
    item->label = "Redo ";
    AppendName(item->label);
    item->enabled = true;
}

// Enough for a change that only removed text: nothing has to be deleted before the old text
// returns.
void VTextUndoer::UndoChange()
{
    fView->Select(fStart, fStart);
    InsertString(fView, fReplaced);
    fView->Select(fStart, fEnd);
}

// ---- Cut ----

void VCutUndoer::RedoChange()
{
    fView->Select(fStart, fEnd);
    fView->Delete();
    VTextClipboard* board = fView->Clipboard();
    if (board->Lock()) {
        board->Clear();
        board->SetText(fReplaced);
        board->Commit();
        board->Unlock();
    }
}

// ---- Paste ----

VPasteUndoer::VPasteUndoer(VIDETextView* view) : VTextUndoer(view)
{
    // The board is read once, here, so a redo pastes the same bytes even if the board has changed
    // since.
    VTextClipboard* board = view->Clipboard();
    if (board->Lock()) {
        if (!board->GetText(&fPasted))
            fPasted.clear();
        board->Unlock();
    }
}

void VPasteUndoer::UndoChange()
{
    // If 4 bytes at 10 were replaced by 6, this deletes 10 to 16, puts the 4 bytes back and
    // selects 10 to 14.
    fView->Select(fStart, fStart + int32(fPasted.size()));
    fView->Delete();
    InsertString(fView, fReplaced);
    fView->Select(fStart, fEnd);
}

void VPasteUndoer::RedoChange()
{
    fView->Select(fStart, fEnd);
    fView->Delete();
    InsertString(fView, fPasted);
    int32 caret = fStart + int32(fPasted.size());
    fView->Select(caret, caret);
}

// ---- Clear ----

VClearUndoer::VClearUndoer(VIDETextView* view, int32 endAfterUndo)
    : VTextUndoer(view), fEndAfterUndo(endAfterUndo)
{
}

void VClearUndoer::UndoChange()
{
    fView->Select(fStart, fStart);
    InsertString(fView, fReplaced);
    // A negative fEndAfterUndo stands for the original end of the selection.
    fView->Select(fStart, fEndAfterUndo < 0 ? fEnd : fEndAfterUndo);
}

void VClearUndoer::RedoChange()
{
    fView->Select(fStart, fEnd);
    fView->Delete();
}

// ---- Drag ----

VDragUndoer::VDragUndoer(VIDETextView* view, const char* text, int32 length, int32 dropOffset, bool move)
    : VTextUndoer(view), fDropOffset(dropOffset), fMove(move)
{
    if (text != nullptr && length > 0)
        fDropped.assign(text, size_t(length));
}

int32 VDragUndoer::DropPlace() const
{
    // The drop offset counts in the text before the move. Moving 5 to 10 to offset 20 removes 5
    // bytes ahead of it, so the text lands at 15; a copy or an earlier drop needs no shift.
    if (fMove && fDropOffset > fEnd)
        return fDropOffset - (fEnd - fStart);
    return fDropOffset;
}

void VDragUndoer::UndoChange()
{
    int32 p = DropPlace();
    fView->Select(p, p + int32(fDropped.size()));
    fView->Delete();
    // The dropped text is already gone here, so fStart is the right place again for the moved
    // text.
    if (fMove) {
        fView->Select(fStart, fStart);
        InsertString(fView, fDropped);
    }
    fView->Select(fStart, fEnd);
}

void VDragUndoer::RedoChange()
{
    int32 p = DropPlace();
    if (fMove) {
        fView->Select(fStart, fEnd);
        fView->Delete();
    }
    fView->Select(p, p);
    InsertString(fView, fDropped);
    fView->Select(p, p + int32(fDropped.size()));
}

// ---- Indent ----

VIndentUndoer::VIndentUndoer(VIDETextView* view, bool right) : VTextUndoer(view), fRight(right)
{
    int32 start = view->LineStartOf(fStart);
    int32 end = fEnd;
    // An end just after a newline already closes its line. In "ab\ncd" a selection of 1 to 3
    // becomes 0 to 3 and leaves the second line out.
    if (!(end > 0 && view->ByteAt(end - 1) == '\n'))
        end = view->LineEndOf(end);
    if (start != fStart || end != fEnd) {
        view->Select(start, end);
        TakeSelection();
    }
    if (right)
        view->IndentLines();
    else
        view->OutdentLines();
    // The constructor has made the change itself. The indent calls must leave the changed lines
    // selected, since undo replaces exactly this range.
    view->GetSelection(&fStartAfter, &fEndAfter);
    if (!Unchanged())
        fTextAfter = Bytes(view, fStartAfter, fEndAfter);
}

void VIndentUndoer::UndoChange()
{
    if (Unchanged())
        return;
    fView->Select(fStartAfter, fEndAfter);
    fView->Delete();
    InsertString(fView, fReplaced);
    fView->Select(fStart, fEnd);
}

void VIndentUndoer::RedoChange()
{
    if (Unchanged())
        return;
    fView->Select(fStart, fEnd);
    fView->Delete();
    InsertString(fView, fTextAfter);
    fView->Select(fStartAfter, fEndAfter);
}

// ---- Insert ----

VInsertUndoer::VInsertUndoer(VIDETextView* view, const char* text, int32 length) : VTextUndoer(view)
{
    if (text != nullptr && length > 0)
        fInserted.assign(text, size_t(length));
}

void VInsertUndoer::UndoChange()
{
    fView->Select(fStart, fStart + int32(fInserted.size()));
    fView->Delete();
    InsertString(fView, fReplaced);
    fView->Select(fStart, fEnd);
}

void VInsertUndoer::RedoChange()
{
    fView->Select(fStart, fEnd);
    fView->Delete();
    InsertString(fView, fInserted);
    int32 caret = fStart + int32(fInserted.size());
    fView->Select(caret, caret);
}

// ---- Typing ----

VTypingUndoer::VTypingUndoer(VIDETextView* view)
    : VTextUndoer(view), fTypingStart(fStart), fTypingEnd(fStart)
{
}

// A selection counts as moved too: a run goes on only with a bare caret at its end.
bool VTypingUndoer::CaretMoved() const
{
    int32 start, end;
    fView->GetSelection(&start, &end);
    return !(start == end && start == fTypingEnd);
}

void VTypingUndoer::Restart()
{
    TakeSelection();
    // In effect from the start, because the typing itself makes the change.
    fInEffect = true;
    fTypingStart = fTypingEnd = fStart;
    fTyped.clear();
    fUndoCount = 0;
}

void VTypingUndoer::WillType(int32 count)
{
    if (CaretMoved())
        Restart();
    fTypingEnd += count;
}

void VTypingUndoer::DidType(int32 count)
{
    int32 start, end;
    fView->GetSelection(&start, &end);
    if (!(start == end && start == fTypingEnd + count))
        Restart();
    // WillType adds count as well, so the same bytes must be reported through only one of the two.
    fTypingEnd += count;
}

void VTypingUndoer::WillDeleteBefore()
{
    int32 start, end;
    fView->GetSelection(&start, &end);
    int32 caret = start;
    int32 size = caret > 0 ? fView->CharSizeAt(caret - 1) : 0;
    size = std::min(size, caret);
    // The run is empty, so the character is older text. With the caret at 10 and a one-byte
    // character, byte 9 goes to the front of fReplaced and both run ends become 9. fStart is not
    // moved, so undo can restore the earlier caret.
    if (start == end && caret == fTypingEnd && fTypingStart >= caret) {
        fReplaced.insert(0, Bytes(fView, caret - size, caret));
        fTypingStart -= size;
    } else if (start == end && caret == fTypingEnd) {
        // Deleting typed bytes: the run shrinks.
    } else {
        Restart();
        if (start == end) {
            fReplaced.insert(0, Bytes(fView, caret - size, caret));
            fTypingStart -= size;
        } else {
            // Restart has captured the selection about to be deleted; this cancels the subtraction
            // below and leaves the new run empty.
            fTypingEnd += size;
        }
    }
    fTypingEnd -= size;
}

void VTypingUndoer::WillDeleteAfter()
{
    int32 start, end;
    fView->GetSelection(&start, &end);
    int32 size = fView->CharSizeAt(start);
    size = std::min(size, fView->TextLength() - start);
    if (size < 0)
        size = 0;
    // The character lies after the run, so it joins the end of fReplaced and the run's bounds
    // stay. A run that is currently undone is not extended; a new one starts.
    if (start == end && start == fTypingEnd && fUndoCount <= 0) {
        fReplaced += Bytes(fView, start, start + size);
        return;
    }
    Restart();
    if (start == end)
        fReplaced = Bytes(fView, start, start + size);
}

void VTypingUndoer::SetText(const char* text)
{
    fTyped = text != nullptr ? text : "";
    fTypingEnd = fTypingStart + int32(fTyped.size());
}

void VTypingUndoer::UndoChange()
{
    // Redo needs the typed bytes, so they are read from the view before being deleted.
    fTyped = Bytes(fView, fTypingStart, fTypingEnd);
    fView->Select(fTypingStart, fTypingEnd);
    fView->Delete();
    InsertString(fView, fReplaced);
    fView->Select(fStart, fEnd);
    ++fUndoCount;
}

void VTypingUndoer::RedoChange()
{
    // With "ab" at 4 replaced by typing "xyz", undo swaps 4 to 7 for "ab" and redo swaps 4 to 6
    // for "xyz".
    fView->Select(fTypingStart, fTypingStart + int32(fReplaced.size()));
    fView->Delete();
    InsertString(fView, fTyped);
    --fUndoCount;
}

// ---- Add-on group ----

VAddOnUndoer::VAddOnUndoer(VIDETextView* view) : VTextUndoer(view)
{
}

VAddOnUndoer::~VAddOnUndoer()
{
    // The group owns its steps, so a step handed to AddUndoer must come from new and not be
    // deleted elsewhere.
    for (VTextUndoer* step : fSteps)
        delete step;
}

void VAddOnUndoer::AddUndoer(VTextUndoer* step)
{
    fSteps.push_back(step);
}

void VAddOnUndoer::UndoChange()
{
    // Newest first, because a step's offsets do not allow for the changes made after it.
    for (auto it = fSteps.rbegin(); it != fSteps.rend(); ++it)
        (*it)->Undo();
}

void VAddOnUndoer::RedoChange()
{
    for (VTextUndoer* step : fSteps)
        step->Redo();
}
