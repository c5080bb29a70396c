#pragma once
// VIDETextView: the IDE's editing view on the styled text engine.
//
// Its Insert and Delete restyle, the typing, backspace and delete actions
// keep undo records, the undo list has one or several levels; Replace
// Selection serves the search engine, the line starts and ends and the line
// shifting serve the indent records, and the changed flag tells the window.
// Keys add auto-indent and the flash of the matching bracket; the editor
// commands 3001-3040 move, select, delete and scroll.

#include "STEngine.h"
#include "VSyntaxStyler.h"
#include "VTextUndoer.h"

#include <vector>

class VTextClipboard;
class YPrintJob;

// Where printing takes its settings: the application's page set-up and job
// set-up, each 0 when confirmed and -1 when failed or cancelled.
class VPrintSetup {
public:
    virtual ~VPrintSetup() = default;
    virtual status_t PageSetup(YPrintJob* job) = 0;
    virtual status_t PrintSetup(YPrintJob* job) = 0;
};

class VIDETextView : public STEngine {
public:
    explicit VIDETextView(int32 fileKind = 3);
    // The view of a text window: named "text", following all sides.
    VIDETextView(YRect frame, int32 fileKind);
    ~VIDETextView() override;

    void KeyDown(const char* bytes, int32 count) override;
    void MessageReceived(YMessage* message) override;
    // The editor commands of the key bindings (3001-3040); false for others.
    bool HandleCommand(uint32 command);

    // Engine slots.
    void Insert(const char* text, int32 length, const STRunArray* runs = nullptr) override;
    void Delete() override;
    bool IsWordSeparator(uint8 byte) override;
    void TextChanged() override { fChanged = true; }

    // The engine's editing handlers, restyling when styling is on.
    void HandleAlphaKey(const char* bytes, int32 count) override;
    void HandleBackspace() override;
    void HandleDelete() override;
    bool MessageDropped(YMessage* message, YPoint where, YPoint offset) override;

    // "Delete character left" and "Delete character right".
    void DeleteCharacterLeft();
    void DeleteCharacterRight();
    // Cut to the clipboard, paste from it, clear: each an undoable step.
    void Cut() override;
    void Paste() override;
    void Clear() override;
    void DeleteTo(int32 offset);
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

    // Font, size, tab width in characters and auto indent from the records.
    void SetFontAndTabs(const char* family, const char* style, float size, float tabChars, bool autoIndent);
    void SetAutoIndent(bool on) { fAutoIndent = on; }
    bool AutoIndent() const { return fAutoIndent; }
    // "Flash" (int32, ten-millisecond units) on; without it off.
    void SetFlashDelay(const YMessage* message);
    void FlashMatchingBracket(char kind);
    // Selects what the innermost brackets around the selection enclose.
    void Balance();
    // Prints the text in pages of whole lines ("printjob"), those of the
    // job's page range: nothing when either set-up does not complete.
    // Answers the pages spooled; `outcome`, when given, gets the job's
    // status (Y_CANCELED for a set-up not completed).
    int32 Print(VPrintSetup* setup, status_t* outcome = nullptr);
    void UseOffscreenFor(color_space space);

    // The style new text takes by default.
    static STStyle DefaultStyle();

private:
    // Puts the caret at `offset` without drawing it (the key's end does).
    void SelectCaretHidden(int32 offset);
    void MoveInLine(uint32 command);
    void MoveAcrossLines(uint32 command);
    int32 TopOfPage();
    int32 BottomOfPage();
    void Remember();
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
    bool fAutoIndent = false;
    bool fFlash = false;
    bigtime_t fFlashDelay = 0;
    // The movement commands' anchor and goal column, and the selection they left.
    int32 fAnchor = 0;
    float fGoalColumn = 0;
    int32 fLastStart = -1;
    int32 fLastEnd = -1;
};
