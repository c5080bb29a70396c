#include "VIDETextView.h"

#include "VTextClipboard.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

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
    : STEngine(DefaultStyle(), TextRect{5, 3, 2005, 3}), fStyler(fileKind, this),
      fClipboard(VTextClipboard::Default())
{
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
    GetSelection(&start, &end);
    STEngine::Insert(text, length, nullptr);
    if (fSyntaxStyling)
        fStyler.StyleEdit(start, length, true);
}

void VIDETextView::Delete()
{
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

void VIDETextView::HandleAlphaKey(const char* bytes, int32 count)
{
    int32 start, end;
    GetSelection(&start, &end);
    bool replaced = start != end;
    if (replaced)
        RemoveRange(start, end);
    InsertAt(bytes, count, start, nullptr);
    STEngine::Select(start + count, start + count);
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
    int32 n = CharSizeAt(end - 1);
    bool caret = start == end;
    if (caret)
        start = std::max(start - n, 0);
    RemoveRange(start, end);
    STEngine::Select(start, start);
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
    if (start == end)
        end = std::min(start + CharSizeAt(start), length);
    RemoveRange(start, end);
    STEngine::Select(start, start);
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
    if (!IsEditable() || count <= 0)
        return;
    PrepareTypingUndo();
    fTypingUndo->WillType(count);
    HandleAlphaKey(bytes, count);
}

void VIDETextView::DeleteCharacterLeft()
{
    if (!IsEditable())
        return;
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
    EndTyping();
    MakeCurrent(new VCutUndoer(this));
    int32 start, end;
    GetSelection(&start, &end);
    if (start == end)
        return;
    if (fClipboard->Lock()) {
        fClipboard->Clear();
        fClipboard->SetText(std::string(GetString(start, end - start), size_t(end - start)));
        fClipboard->Commit();
        fClipboard->Unlock();
    }
    Delete();
}

void VIDETextView::Paste()
{
    EndTyping();
    MakeCurrent(new VPasteUndoer(this));
    std::string text;
    if (fClipboard->Lock()) {
        bool has = fClipboard->GetText(&text);
        if (has && text.find('\r') != std::string::npos) {
            std::replace(text.begin(), text.end(), '\r', '\n');
            fClipboard->Clear();
            fClipboard->SetText(text);
            fClipboard->Commit();
        }
        fClipboard->Unlock();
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

void VIDETextView::DropText(const char* text, int32 length, int32 dropOffset, bool move)
{
    int32 start, end;
    GetSelection(&start, &end);
    if (length <= 0 || (dropOffset >= start && dropOffset <= end && start != end))
        return;
    EndTyping();
    auto* record = new VDragUndoer(this, text, length, dropOffset, move);
    MakeCurrent(record);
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
    delete fAddOnUndo;
    fAddOnUndo = new VAddOnUndoer(this);
}

void VIDETextView::EndAddOnUndo()
{
    VAddOnUndoer* group = fAddOnUndo;
    fAddOnUndo = nullptr;
    if (group == nullptr)
        return;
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
    if (fAddOnUndo != nullptr) {
        fAddOnUndo->AddUndoer(new VClearUndoer(this));
        Delete();
        return;
    }
    Clear();
}

void VIDETextView::ReplaceSelection(const char* text)
{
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
    for (auto it = starts.rbegin(); it != starts.rend(); ++it)
        InsertAt("\t", 1, *it, tab);
    std::free(tab);
    int32 first = starts.front();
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
    if (fTypingUndo != nullptr && fUndoPosition == fLastUndoIndex && !fTypingUndo->CaretMoved())
        return;
    fTypingUndo = new VTypingUndoer(this);
    fCurrentUndo = fTypingUndo;
    Push(fTypingUndo);
}

void VIDETextView::EndTyping()
{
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
    if (!fSyntaxStyling)
        return;
    fStyler.StyleAll();
    InvalidateNullStyle();
}
