#pragma once
// VIDETextView: the IDE's editing view on the styled text engine.
//
// This is the view's editing model: its Insert and Delete with syntax
// restyling, the typing, backspace and delete actions with their undo
// records, the undo list (single or multiple levels), Replace Selection for
// the search engine, the line starts and ends and the line shifting the
// indent records use, and the changed flag the window reads. The editor
// commands, keys, auto-indent, bracket balancing, printing and the view's
// fonts come with the text view itself.

#include "STEngine.h"
#include "VSyntaxStyler.h"
#include "VTextUndoer.h"

#include <vector>

class VTextClipboard;

class VIDETextView : public STEngine {
public:
    explicit VIDETextView(int32 fileKind = 3);
    ~VIDETextView() override;

    // Engine slots.
    void Insert(const char* text, int32 length, const STRunArray* runs = nullptr) override;
    void Delete() override;
    bool IsWordSeparator(uint8 byte) override;
    void TextChanged() override { fChanged = true; }

    // The engine's editing handlers, restyling when styling is on.
    virtual void HandleAlphaKey(const char* bytes, int32 count);
    virtual void HandleBackspace();
    virtual void HandleDelete();

    // Typed bytes ("any other key"): the typing record hears of them first.
    void KeyDown(const char* bytes, int32 count);
    // "Delete character left" and "Delete character right".
    void DeleteCharacterLeft();
    void DeleteCharacterRight();
    // Cut to the clipboard, paste from it, clear: each an undoable step.
    void Cut();
    void Paste();
    void Clear() override;
    // A drop of text at an offset (moving the selection when move is set).
    void DropText(const char* text, int32 length, int32 dropOffset, bool move);
    void ShiftRight();
    void ShiftLeft();
    // Add-on editing, recorded as one step between begin and end.
    void BeginAddOnUndo();
    void EndAddOnUndo();
    void InsertWithUndo(const char* text, int32 length);
    void DeleteWithUndo();

    // For the search engine: replaces the selection and selects the result.
    void ReplaceSelection(const char* text);

    // For the undo records.
    int32 LineStartOf(int32 offset) const;
    int32 LineEndOf(int32 offset) const;
    void IndentLines();
    void OutdentLines();

    void Undo();
    void Redo();
    void UpdateUndoItems(VUndoItem* undoItem, VUndoItem* redoItem);
    void ClearUndo();
    void SetMultipleUndo(bool multiple);

    bool HasSelection() const;
    bool Changed() const { return fChanged; }
    void SetChanged(bool changed) { fChanged = changed; }

    void SetSyntaxStyling(bool on);
    bool SyntaxStyling() const { return fSyntaxStyling; }
    void SetLanguage(int32 fileKind);
    void RestyleAll();
    VSyntaxStyler& Styler() { return fStyler; }

    VTextClipboard* Clipboard() const { return fClipboard; }
    void SetClipboard(VTextClipboard* clipboard) { fClipboard = clipboard; }

    // The style new text takes by default.
    static STStyle DefaultStyle();

private:
    void PrepareTypingUndo();
    void EndTyping();
    void Push(VTextUndoer* record);
    void MakeCurrent(VTextUndoer* record);

    VTextUndoer* fCurrentUndo = nullptr;
    VTypingUndoer* fTypingUndo = nullptr;
    VAddOnUndoer* fAddOnUndo = nullptr;
    std::vector<VTextUndoer*> fUndoList;   // owned, oldest first
    int32 fLastUndoIndex = -1;
    int32 fUndoPosition = -1;
    bool fMultipleUndo = true;
    bool fChanged = false;
    bool fSyntaxStyling = true;
    VSyntaxStyler fStyler;
    VTextClipboard* fClipboard;
};
