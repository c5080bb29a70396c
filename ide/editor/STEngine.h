#pragma once
// STEngine: the IDE's styled text view. It keeps UTF-8 text in a chunked
// gap buffer (STTextBuffer), a table of display lines (STLineBuffer) and a
// table of style runs pointing at shared style records (STStyleBuffer); it
// lays the text out in its text rectangle (word wrap, measured through the
// process-wide width cache), draws it, keeps a caret and a selection and
// handles the keyboard, the mouse, the clipboard, drag and drop and
// scrolling.
//
// It works without a window too (the headless model): drawing then does
// nothing, and everything else keeps the model.
//
// Single-threaded: everything runs on the owning window's thread.

#include "STLineBuffer.h"
#include "STStyle.h"
#include "STStyleBuffer.h"
#include "STTextBuffer.h"

#include "ReportedText.h"
#include "View.h"

#include <ground/Types.h>

#include <string>
#include <vector>

class VTextClipboard;
class YBitmap;

class STEngine : public YView, public YReportedText {
public:
    struct TextRect {
        float left = 0, top = 0, right = 0, bottom = 0;
    };

    explicit STEngine(const STStyle& defaultStyle = STStyle(), TextRect textRect = {0, 0, 2000, 0});
    STEngine(YRect frame, const char* name, TextRect textRect, const STStyle& defaultStyle,
        uint32 resizingMode, uint32 flags);
    ~STEngine() override;
    STEngine(const STEngine&) = delete;
    STEngine& operator=(const STEngine&) = delete;

    void SetText(const char* text, int32 length, const STRunArray* runs = nullptr);
    const char* Text();
    int32 TextLength() const { return fText.Length(); }
    uint8 ByteAt(int32 offset) const { return fText.RealCharAt(offset); }
    // length bytes from offset, valid until the next change, not terminated.
    const char* GetString(int32 offset, int32 length) { return fText.GetString(offset, length); }
    int32 CountLines() const;
    int32 CurrentLine() const;
    void GoToLine(int32 lineIndex);
    void GetSelection(int32* start, int32* end) const
    {
        *start = fSelStart;
        *end = fSelEnd;
    }
    void SelectAll();
    void ScrollToSelection();
    int32 LineAt(int32 offset) const;
    int32 LineAtHeight(float y) const;
    int32 CharSizeAt(int32 offset) const;
    void FindWord(int32 offset, int32* start, int32* end);
    float TextHeight(int32 firstLine, int32 lastLine) const;
    void SetRunArray(int32 start, int32 end, const STRunArray* runs, bool refresh);
    // malloc'ed; the caller frees it.
    STRunArray* RunArray(int32 start, int32 end, int32* size = nullptr);
    void SetTabWidth(float width);
    float TabWidth() const { return fTabWidth; }
    void MakeEditable(bool editable);
    bool IsEditable() const { return fEditable; }
    void MakeSelectable(bool selectable) { fSelectable = selectable; }
    bool IsSelectable() const { return fSelectable; }
    TextRect GetTextRect() const { return fTextRect; }

    // View hooks.
    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void Pulse() override;
    void WindowActivated(bool active) override;
    void MakeFocus(bool focus = true) override;
    void FrameResized(float newWidth, float newHeight) override;
    void MessageReceived(YMessage* message) override;

    // What the control tool reads: the text, and the selection as "start,end".
    std::string ReportedText() const override;
    std::string ReportedValue() const override;

    // Engine slots the IDE's view overrides.
    virtual void Insert(const char* text, int32 length, const STRunArray* runs = nullptr);
    virtual void Delete();
    virtual void Cut();
    virtual void Copy();
    virtual void Paste();
    virtual void Clear();
    virtual bool AcceptsPaste();
    virtual bool AcceptsDrop(const YMessage* message);
    virtual void Select(int32 start, int32 end);
    virtual void ScrollToOffset(int32 offset);
    virtual void HandleBackspace();
    virtual void HandleArrowKey(uint32 arrowKey);
    virtual void HandleDelete();
    virtual void HandlePageKey(uint32 pageKey);
    virtual void HandleAlphaKey(const char* bytes, int32 numBytes);
    virtual int32 FindLineBreak(int32 fromOffset, float* ascent, float* descent, float width);
    virtual bool IsWordSeparator(uint8 byte);
    virtual void TrackDrag(YPoint where);
    virtual void InitiateDrag();
    virtual bool MessageDropped(YMessage* message, YPoint where, YPoint offset);
    virtual void UpdateScrollbars();
    virtual void Activate();
    virtual void Deactivate();
    virtual void TextChanged();

    // Storage operations without drawing.
    void InsertAt(const char* text, int32 length, int32 offset, const STRunArray* runs);
    void RemoveRange(int32 start, int32 end);
    // Lays start ... end out again and redraws what changed.
    void Refresh(int32 start, int32 end, bool erase, bool scroll);
    // Before a change: the caret or the fill goes; after it, the fill comes back.
    void HideSelection();
    void ShowSelection();

    // Layout, measuring and drawing.
    static void InitLineBreakTable();
    static bool CanBreakAfter(uint8 byte);
    float StyledWidth(int32 from, int32 length, float* ascent = nullptr, float* descent = nullptr);
    float ActualTabWidth(float x) const;
    void RecalcLineBreaks(int32* firstLine, int32* lastLine);
    // One pixel left of the character at offset, at the top of its line.
    YPoint PointAt(int32 offset, float* height = nullptr);
    int32 OffsetAt(YPoint point);
    void GetTextRegion(int32 start, int32 end, YRegion* region);
    void GetTextRects(int32 start, int32 end, std::vector<YRect>* rects);
    void DrawLines(int32 firstLine, int32 lastLine, int32 startOffset, bool erase);
    void Highlight(int32 start, int32 end);
    void DrawCaret(int32 offset);
    void InvertCaret();
    void DragCaret(int32 offset);
    // The offscreen bitmap typed lines are drawn through (none: direct).
    void UseOffscreen(color_space space);
    bool HasOffscreen() const { return fOffscreen != nullptr; }
    void RevealOffset(int32 offset);
    bool WaitForDrag(YPoint where);
    void UpdateCursor(YPoint where);
    bool IsActive() const { return fActive; }
    bool IsCaretVisible() const { return fCaretVisible; }
    int32 ClickCount() const { return fClickCount; }
    // While printing, Draw draws only the text lines of the page's
    // rectangle (no caret, no selection), clipped to it instead of the
    // bounds; an invalid rectangle ends printing.
    void SetPrintRect(YRect rect) { fPrintRect = rect; }
    bool IsPrinting() const { return fPrintRect.IsValid(); }
    // Changes the text rectangle (its bottom is the layout's) and lays out.
    void SetTextRect(TextRect rect);

    // The clipboard cut, copy and paste use.
    VTextClipboard* Clipboard() const { return fClipboard; }
    void SetClipboard(VTextClipboard* clipboard) { fClipboard = clipboard; }

    // Style records and runs.
    int32 AddStyle(const STStyle& style);
    void SetStyleRange(int32 start, int32 end, int32 textLength, uint32 mode, const STStyle* style);
    int32 GetStyleRun(int32 offset, int32 length, STStyle* style, float* ascent, float* descent);
    void SyncNullStyle(int32 offset);
    void InvalidateNullStyle();
    // The style of the byte at offset (the null style without runs).
    STStyle StyleAt(int32 offset) const;

    STTextBuffer& TextBuffer() { return fText; }
    STLineBuffer& LineBuffer() { return fLines; }
    STStyleBuffer& StyleBuffer() { return fStyles; }
    const STLineBuffer& LineBuffer() const { return fLines; }
    const STStyleBuffer& StyleBuffer() const { return fStyles; }

private:
    void TakeRecord(int32 index) { ++fStyles.records[index].refCount; }
    void DropRecord(int32 index) { --fStyles.records[index].refCount; }
    void InsertRun(int32 index, int32 offset, int32 record);
    void RemoveRun(int32 index);
    void RemoveRangeFromRuns(int32 start, int32 end);
    void Layout(int32 start, int32 end);
    void Init();
    void DrawLine(int32 line, float top, int32 from, bool inBitmap);
    void DrawRange(int32 start, int32 end);
    void FillSelectionOfLine(int32 line, float top, float bottom, const YRect& clip);
    float WidthTo(int32 lineStart, int32 offset);
    int32 OffsetInLine(int32 line, float x);
    uint32 CurrentModifiers() const;
    void SetCursorShape(bool ibeam);

    STTextBuffer fText;
    STLineBuffer fLines;
    STStyleBuffer fStyles;
    TextRect fTextRect;
    int32 fSelStart = 0;
    int32 fSelEnd = 0;
    bool fCaretVisible = false;
    bigtime_t fCaretTime = 0;
    int32 fClickOffset = -1;
    int32 fClickCount = 0;
    bigtime_t fClickTime = 0;
    int32 fDragCaretOffset = -1;
    bool fTrackingDrag = false;
    bool fActive = false;
    bool fAttached = false;   // drawn in a window or a bitmap
    float fTabWidth = 28.0f;
    bool fSelectable = true;
    bool fEditable = true;
    bool fWrap = true;
    YBitmap* fOffscreen = nullptr;
    VTextClipboard* fClipboard = nullptr;
    YRect fPrintRect;
};
