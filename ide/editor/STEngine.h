#pragma once
// STEngine: the IDE's styled text engine. It keeps UTF-8 text in a chunked
// gap buffer (STTextBuffer), a table of display lines (STLineBuffer) and a
// table of style runs pointing at shared style records (STStyleBuffer).
//
// This class holds the engine's storage, its data model and its editing
// operations. The platform view it is drawn in, and with it drawing, the
// caret blink, the mouse, the keyboard, the clipboard and drag and drop, join
// it when the interface kit's view class exists; until then the hooks that
// would draw (HideSelection, ShowSelection, ScrollToOffset) only keep the
// model, and layout breaks display lines at line feeds (FindLineBreak) rather
// than at the text rectangle's width, which needs the width cache.
//
// Single-threaded: everything runs on the owning window's thread.

#include "STLineBuffer.h"
#include "STStyle.h"
#include "STStyleBuffer.h"
#include "STTextBuffer.h"

#include <ground/Types.h>

class STEngine {
public:
    struct TextRect {
        float left = 0, top = 0, right = 0, bottom = 0;
    };

    explicit STEngine(const STStyle& defaultStyle = STStyle(), TextRect textRect = {0, 0, 2000, 0});
    virtual ~STEngine();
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

    // Engine slots the IDE's view overrides.
    virtual void Insert(const char* text, int32 length, const STRunArray* runs = nullptr);
    virtual void Delete();
    virtual void Clear();
    virtual void Select(int32 start, int32 end);
    virtual void ScrollToOffset(int32 offset);
    virtual int32 FindLineBreak(int32 fromOffset, float* ascent, float* descent, float width);
    virtual bool IsWordSeparator(uint8 byte);
    virtual void TextChanged();

    // Storage operations without drawing.
    void InsertAt(const char* text, int32 length, int32 offset, const STRunArray* runs);
    void RemoveRange(int32 start, int32 end);
    // Lays out start ... end again (and redraws it once the engine draws).
    void Refresh(int32 start, int32 end, bool erase, bool scroll);
    void HideSelection() {}
    void ShowSelection() {}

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

    STTextBuffer fText;
    STLineBuffer fLines;
    STStyleBuffer fStyles;
    TextRect fTextRect;
    int32 fSelStart = 0;
    int32 fSelEnd = 0;
    float fTabWidth = 28.0f;
    bool fSelectable = true;
    bool fEditable = true;
};
