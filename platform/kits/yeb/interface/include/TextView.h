#pragma once
// YTextView: a view that shows and edits styled UTF-8 text. The text is
// laid out in the text rect (wrapped at its width when word wrap is on),
// one font and colour per run; the view keeps a selection (a caret when
// empty, never inside a character), an undo record, and talks to the
// clipboard for cut, copy and paste. InsertText and DeleteText are the two
// hooks every change of the text goes through, so a subclass sees each one.
//
// Text from outside (pasted, dropped, archived, inserted) that is not
// valid UTF-8 is repaired: each bad sequence becomes U+FFFD. Edits lay out
// only the lines they touch. Like every view, it is used with its window
// locked.

#include "TextRunArray.h"
#include "View.h"

#include <memory>
#include <set>
#include <string>

class YBitmap;
class YClipboard;
class YMessageRunner;
class YScrollBar;

namespace yeb::text {
class TextLayout;
}

enum undo_state {
    Y_UNDO_UNAVAILABLE = 0,
    Y_UNDO_TYPING = 1,
    Y_UNDO_CUT = 2,
    Y_UNDO_PASTE = 3,
    Y_UNDO_CLEAR = 4,
    Y_UNDO_DROP = 5,
};

class YTextView : public YView {
public:
    YTextView(YRect frame, const char* name, YRect textRect, uint32 resizingMode, uint32 flags);
    YTextView(YRect frame, const char* name, YRect textRect, const YFont* initialFont,
        const rgb_color* initialColor, uint32 resizingMode, uint32 flags);
    explicit YTextView(YMessage* archive);
    ~YTextView() override;

    // Archives the text, its runs ("_runs", the flattened form), the text
    // rect, alignment, wrapping, tab width, the flags and the selection;
    // an archive from outside is checked field by field.
    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);

    // ---- hooks of the view
    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void MouseUp(YPoint where) override;
    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void Pulse() override;
    void FrameResized(float width, float height) override;
    void MakeFocus(bool focus = true) override;
    void WindowActivated(bool active) override;
    void MessageReceived(YMessage* message) override;
    void GetPreferredSize(float* width, float* height) override;
    void TargetedByScrollView(YScrollView* scrollView) override;

    // ---- text
    void SetText(const char* text, const text_run_array* runs = nullptr);
    void SetText(const char* text, int32 length, const text_run_array* runs = nullptr);
    // Inserts at the selection's start (or at offset), after which the
    // selection stays where it was relative to the text around it.
    void Insert(const char* text, const text_run_array* runs = nullptr);
    void Insert(const char* text, int32 length, const text_run_array* runs = nullptr);
    void Insert(int32 offset, const char* text, int32 length, const text_run_array* runs = nullptr);
    void Delete();   // the selection
    void Delete(int32 startOffset, int32 endOffset);
    // The whole text, NUL-terminated; valid until the next change.
    const char* Text() const;
    int32 TextLength() const;
    void GetText(int32 offset, int32 length, char* buffer) const;   // NUL-terminates
    uint8 ByteAt(int32 offset) const;

    // ---- lines and geometry (view coordinates)
    int32 CountLines() const;
    int32 CurrentLine() const;
    void GoToLine(int32 lineNumber);
    int32 LineAt(int32 offset) const;
    int32 LineAt(YPoint point) const;
    YPoint PointAt(int32 offset, float* height = nullptr) const;
    int32 OffsetAt(YPoint point) const;
    int32 OffsetAt(int32 line) const;
    float LineWidth(int32 lineNumber = 0) const;
    float LineHeight(int32 lineNumber = 0) const;
    float TextHeight(int32 startLine, int32 endLine) const;
    void FindWord(int32 offset, int32* fromOffset, int32* toOffset);
    virtual bool CanEndLine(int32 offset);

    // ---- selection
    virtual void Select(int32 startOffset, int32 endOffset);
    void SelectAll();
    void GetSelection(int32* startOffset, int32* endOffset) const;
    void Highlight(int32 startOffset, int32 endOffset);
    void ScrollToOffset(int32 offset);
    void ScrollToSelection();

    // ---- styles
    void SetFontAndColor(const YFont* font, uint32 mode = Y_FONT_ALL, const rgb_color* color = nullptr);
    void SetFontAndColor(int32 startOffset, int32 endOffset, const YFont* font,
        uint32 mode = Y_FONT_ALL, const rgb_color* color = nullptr);
    void GetFontAndColor(int32 offset, YFont* font, rgb_color* color = nullptr) const;
    // The selection's font and colour (of its first character); *sameProperties
    // receives the font properties (Y_FONT_* bits) that are the same all
    // over it, *sameColor whether the colour is.
    void GetFontAndColor(YFont* font, uint32* sameProperties, rgb_color* color = nullptr,
        bool* sameColor = nullptr) const;
    void SetRunArray(int32 startOffset, int32 endOffset, const text_run_array* runs);
    // The runs of [start, end), offsets from start (malloc'd; FreeRunArray).
    text_run_array* RunArray(int32 startOffset, int32 endOffset, int32* outSize = nullptr) const;

    static text_run_array* AllocRunArray(int32 entryCount, int32* outSize = nullptr);
    static text_run_array* CopyRunArray(const text_run_array* orig, int32 countDelta = 0);
    static void FreeRunArray(text_run_array* array);
    // The flattened form documented in TextRunArray.h (malloc'd).
    static void* FlattenRunArray(const text_run_array* runArray, int32* outSize = nullptr);
    // Reads at most `length` bytes; nullptr for anything but a well-formed
    // flattened array.
    static text_run_array* UnflattenRunArray(const void* data, size_t length,
        int32* outSize = nullptr);

    // ---- settings
    void SetTextRect(YRect rect);
    YRect TextRect() const { return fTextRect; }
    void SetStylable(bool stylable);
    bool IsStylable() const { return fStylable; }
    void SetTabWidth(float width);
    float TabWidth() const;
    void MakeSelectable(bool selectable = true);
    bool IsSelectable() const { return fSelectable; }
    void MakeEditable(bool editable = true);
    bool IsEditable() const { return fEditable; }
    void SetWordWrap(bool wrap);
    bool DoesWordWrap() const { return fWrap; }
    void SetMaxBytes(int32 max);
    int32 MaxBytes() const { return fMaxBytes; }
    void DisallowChar(uint32 character);
    void AllowChar(uint32 character);
    void SetAlignment(alignment align);
    alignment Alignment() const { return fAlignment; }
    void SetAutoindent(bool state);
    bool DoesAutoindent() const { return fAutoindent; }
    void SetDoesUndo(bool undo);
    bool DoesUndo() const { return fDoesUndo; }

    // ---- editing commands
    virtual void Cut(YClipboard* clipboard);
    virtual void Copy(YClipboard* clipboard);
    virtual void Paste(YClipboard* clipboard);
    void Clear();
    virtual bool AcceptsPaste(YClipboard* clipboard);
    virtual bool AcceptsDrop(const YMessage* message);
    void Undo(YClipboard* clipboard);
    undo_state UndoState(bool* isRedo) const;

    // What a drag of the selection carries: the message (filled with the
    // text and its runs), the bitmap or rect to drag, the handler replies go
    // to. Subclasses add fields (a clipping name) and call the base first.
    virtual void GetDragParameters(YMessage* drag, YBitmap** bitmap, YPoint* point,
        YHandler** handler);

protected:
    // Every insertion and removal goes through these two.
    virtual void InsertText(const char* text, int32 length, int32 offset, const text_run_array* runs);
    virtual void DeleteText(int32 fromOffset, int32 toOffset);

private:
    struct UndoRecord;

    void Init(YRect textRect, const YFont* font, const rgb_color* color);
    void ApplyRuns(int32 offset, int32 length, const text_run_array* runs);
    // Inserts or removes through the hooks, keeping the undo record and the
    // layout; the selection is not changed.
    void DoInsert(int32 offset, const char* text, int32 length, const text_run_array* runs);
    void DoDelete(int32 start, int32 end);
    void Changed(int32 start, int32 removed, int32 inserted);
    void RelayoutAll();
    void UpdateScrollBars();
    void InvalidateLines(int32 first, int32 last);
    void InvalidateSelection();
    void DrawLines(int32 first, int32 last, YRect update);
    void DrawCaret();
    float LineLeft(int32 line) const;
    YRect LineRect(int32 line) const;
    YRect SelectionFrame() const;
    bool CanEdit() const;
    void Replace(int32 start, int32 end, const std::string& text, const text_run_array* runs,
        undo_state kind);
    std::string Filtered(const char* text, int32 length, bool typed) const;
    int32 FitMaxBytes(const std::string& text, int32 removedBytes) const;
    void TypeText(const char* bytes, int32 length);
    void MoveCaret(int32 offset, bool extend);
    void HandleArrow(uint8 key, uint32 modifiers);
    void DeleteBackward();
    void DeleteForward();
    void InsertDropped(YMessage* message);
    void EndTyping();
    void UndoMoved(int32 offset, int32 removed, int32 inserted);
    int32 ParagraphStart(int32 offset) const;
    int32 ParagraphEnd(int32 offset) const;
    int32 CharacterUnder(YPoint where) const;
    // A letter or a digit of any script starts at the offset.
    bool IsWordCharacter(int32 offset) const;
    void TrackSelection(YPoint where);
    void StopTracking();

    std::unique_ptr<yeb::text::TextLayout> fLayout;
    YRect fTextRect;
    int32 fSelStart = 0;
    int32 fSelEnd = 0;
    int32 fAnchor = 0;   // the end of the selection that stays put when extending
    float fCaretX = -1;   // remembered across up and down arrows
    bool fStylable = false;
    bool fSelectable = true;
    bool fEditable = true;
    bool fWrap = true;
    bool fAutoindent = false;
    bool fDoesUndo = true;
    alignment fAlignment = Y_ALIGN_LEFT;
    int32 fMaxBytes = INT32_MAX;
    std::set<uint32> fDisallowed;
    int32 fNullStyle = -1;   // style of text typed at the caret, -1: the byte before's
    std::unique_ptr<UndoRecord> fUndo;
    bool fActive = false;   // focused in an active window
    bool fDeferLayout = false;
    float fWidest = 0;   // the widest line when the horizontal bar was set   // SetText lays everything out once at the end
    // Mouse tracking.
    bool fTracking = false;
    int32 fClickAnchorStart = 0;
    int32 fClickAnchorEnd = 0;
    int32 fClickUnit = 1;   // 1 character, 2 word, 3 line
    bool fMayDrag = false;
    YPoint fDownPoint;
    // While a selection is dragged, where the pointer was last, from the
    // bounds' left top (so that it stays put on the screen as the view
    // scrolls), and the ticks that scroll on while it rests past an edge.
    YPoint fTrackPoint;
    std::unique_ptr<YMessageRunner> fTrackScroller;
};
