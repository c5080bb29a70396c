#pragma once
// YTermView: the terminal's view of the shell's output. The model half
// (YTermViewModel.cpp) is a store of 2000 text lines with colour and style
// attributes, the cursor and the emulated screen inside that store, and the
// interpreter that turns the shell's output bytes into changes of the store.
// The view half (YTermViewDrawing.cpp, YTermViewInput.cpp) draws the store,
// shows the cursor and the selection, turns keys into the shell's byte
// sequences, selects with the mouse and carries out the window's commands
// through five small handlers, each on its own node. The model reaches the
// view half only through the "drawing" members of the public section.
//
// Output arrives as data messages on the data node; the interpreter answers
// a cursor-position request through the same node, acknowledges each data
// message on the acknowledgement node (so the sender keeps at most one in
// flight) and reports the scroll state on the scroller node.
//
// Threads: everything runs on the window's thread (the data node is bound
// with the view as handler and the window as looper); no lock of its own.

#include "Font.h"
#include "RNode.h"
#include "ReportedText.h"
#include "View.h"
#include "YByteQueue.h"
#include "YFramePacer.h"
#include "YHandler.h"
#include "ground/Types.h"

#include <string>

class YMessage;

// Style flags of a cell (bits 8 to 15).
enum {
    kTermUnderline = 0x01,
    kTermInverse = 0x02,
    kTermBold = 0x04,
    kTermBlink = 0x08,
    kTermCursor = 0x10,
};

// The number of lines the store holds, and the widest line.
#define kTermLines 2000
#define kTermLineCells 255

// What the terminal type "yebterm" leaves unfinished: a CSI or private
// sequence longer than this is dropped (with the rest of it, up to its final
// byte), so an endless sequence never makes the input queue grow.
#define kTermMaxSequence 256

// The view's preference block: 176 bytes, little-endian (also the tail of
// the settings record).
#define kTermPrefBlockSize 176

// The blinker node also carries the tick at a frame's end that paints the
// output gathered while it floods.
enum : uint32 { kTermPaintTick = 'tpnt' };

class YTermView : public YView, public YReportedText {
public:
    // A cell: bits 0-7 the character, 8-15 style flags, 16-23 foreground
    // colour index, 24-31 background colour index.
    typedef uint32 Cell;

    // The cursor blink (and the paint tick).
    class Blinker : public RNodeHandler {
    public:
        explicit Blinker(YTermView* view);
        void MessageReceived(YMessage* message) override;
        YTermView* fView;   // its blink interval is the view's
        bigtime_t fNextBlink = 0;
        bool fPhase = true;
    };
    // The scroll bar's link: hold, release and scroll.
    class SB : public RNodeHandler {
    public:
        SB(YTermView* view, const RNode& node);
        void MessageReceived(YMessage* message) override;
        YTermView* fView;
    };
    // Commands from the window and its menus.
    class Boss : public RNodeHandler {
    public:
        Boss(YTermView* view, const RNode& node);
        void MessageReceived(YMessage* message) override;
        YTermView* fView;
    };
    // Window-size reports to the shell.
    class Control : public RNodeHandler {
    public:
        Control(YTermView* view, const RNode& node);
        void MessageReceived(YMessage* message) override;
        YTermView* fView;
        double fRate = 1;
        bigtime_t fNextReport = 0;
    };
    // Mouse tracking: selection by characters, words and lines.
    class Mouser : public YHandler {
    public:
        explicit Mouser(YTermView* view);
        void MessageReceived(YMessage* message) override;
        void Tick();
        void Release(YPoint where);
        void Track(YPoint where, uint32 buttons);
        YTermView* fView;
        RNode fNode;
        bool fTracking = false;
        bool fShiftExtend = false;
        int32 fAnchor = 0;
        YPoint fDownPoint;
        int32 fClicks = 1;
    };

    YTermView(YRect frame, const RNode& data, const RNode& ack, const RNode& scroller,
        const RNode& boss, const RNode& control);
    // A view of the default size (560 x 374 pixels), for the model alone.
    YTermView(const RNode& data, const RNode& ack, const RNode& scroller, const RNode& boss,
        const RNode& control);
    ~YTermView() override;
    YTermView(const YTermView&) = delete;
    YTermView& operator=(const YTermView&) = delete;

    // Data messages (what 0, bytes in "" of type 'UBYT') and end of input.
    void MessageReceived(YMessage* message) override;

    // ---- the view half.
    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void Draw(YRect updateRect) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MouseDown(YPoint where) override;
    void MouseUp(YPoint where) override;
    void FrameResized(float width, float height) override;
    void WindowActivated(bool active) override;

    // Selection positions: row * 65536 + column.
    static int32 Position(int32 row, int32 column) { return row * 65536 + column; }
    int32 SelectionStart() const { return fSelectionStart; }
    int32 SelectionEnd() const { return fSelectionEnd; }
    void Select(int32 start, int32 end);
    // The selected text as Copy puts it on the clipboard.
    std::string SelectedText() const;
    float CharWidth() const { return fCharWidth; }
    float LineHeight() const { return fLineHeight; }
    const YFont& TermFont() const { return fFont; }
    // Fills and applies 176-byte preference blocks.
    void GetPreferences(uint8* block) const;
    void ApplyPreferences(uint32 request, const uint8* block);
    // What a key sends the shell (platform key code, modifiers, its bytes);
    // empty with *scrollLines set when it scrolls the view instead.
    static std::string KeySequence(int32 key, int32 modifiers, bool applicationCursorKeys, const char* bytes,
        int32 numBytes, int32 screenRows, int32* scrollLines);
    // Types bytes into the shell.
    void SendInput(const void* bytes, size_t size);
    // What the displayctl "text" command reads: the emulated screen's rows.
    std::string ScreenText() const;
    std::string ReportedText() const override { return ScreenText(); }

    // Operations the view half and the window use.
    void Interpret(const uint8* bytes, uint32 count);
    void SetTextColors(uint8 fgRed, uint8 fgGreen, uint8 fgBlue, uint8 bgRed, uint8 bgGreen,
        uint8 bgBlue);
    void SetCursorColors(uint8 fgRed, uint8 fgGreen, uint8 fgBlue, uint8 bgRed, uint8 bgGreen,
        uint8 bgBlue);
    void SetSelectionColors(uint8 fgRed, uint8 fgGreen, uint8 fgBlue, uint8 bgRed,
        uint8 bgGreen, uint8 bgBlue);
    void SetTabWidth(int32 width);
    int32 TabWidth() const { return fTabWidth; }
    void SetSize(int32 columns, int32 rows);
    Cell ReadCell(int32 line, int32 column) const;
    // Opens a line for change in the line cache; with cutTo >= 0 the line is
    // cut to that length.
    void OpenLine(int32 line, int32 cutTo = -1);
    // Writes the cached line back into its stored form and repaints it.
    void FlushLineCache();
    // The number of cells a line holds.
    int32 LineLength(int32 line) const;

    // Output hold (while the scroll bar is dragged): data messages are kept
    // and interpreted when the hold ends.
    void SetOutputHold(bool hold);

    // Output bytes waiting for the rest of a cut escape sequence.
    uint32 PendingInput() const { return fInput.Count(); }
    int32 TopLine() const { return fTopLine; }
    int32 CursorRow() const { return fCursorRow; }
    int32 CursorColumn() const { return fCursorColumn; }
    int32 Width() const { return fWidth; }
    int32 Height() const { return fHeight; }
    uint32 CurrentAttribute() const { return fCurrentAttribute; }
    uint32 BlankAttribute() const { return fBlankAttribute; }
    bool InsertMode() const { return fInsertMode; }
    bool ApplicationCursorKeys() const { return fApplicationCursorKeys; }
    int32 RegionTop() const { return fRegionTop; }
    int32 RegionHeight() const { return fRegionHeight; }
    bigtime_t BlinkInterval() const { return fBlinkInterval; }
    uint8 TextForeground() const { return fTextForeground; }
    uint8 TextBackground() const { return fTextBackground; }
    uint8 CursorForeground() const { return fCursorForeground; }
    uint8 CursorBackground() const { return fCursorBackground; }
    uint8 SelectionForeground() const { return fSelectionForeground; }
    uint8 SelectionBackground() const { return fSelectionBackground; }

    // ---- drawing half: painting the model's changes on screen.
    void DrawLineRange(int32 line, int32 firstColumn, int32 lastColumn);
    void CopyLinePixels(int32 fromLine, int32 toLine, int32 count);
    void FillLines(int32 firstLine, int32 lastLine);
    void RepaintAll();
    void Beep();
    void ClearSelection();
    void RestartBlink();
    void SetViewColors(uint8 foreground, uint8 background);
    static uint8 IndexForColor(uint8 red, uint8 green, uint8 blue);
    static void ColorForIndex(uint8 index, uint8* red, uint8* green, uint8* blue);

private:
    struct StoredLine {
        uint8* characters;   // one byte per column held
        uint8* runs;         // runs of 4 bytes: background, foreground, flags, end column
        int32 runCount;
    };
    struct LineCache {
        StoredLine* line;    // the line it came from, or none
        int32 dirtyEnd;      // 0 unchanged, -1 changed to the end, else column after the last change
        int32 dirtyStart;
        Cell cells[kTermLineCells];
        int32 length;
    };

    void HandleData(YMessage* message);
    // The view half's changes of the screen: invalidated at once, or, while
    // a data message is interpreted, gathered and painted at most once a
    // frame (a flood of output would otherwise be drawn chunk by chunk).
    // The scroll state goes out with that paint, and the view follows the
    // output there itself, so the screen never shows new lines at an old
    // scroll position.
    void Damage(YRect rect);
    void PaintDamage();
    void SetCursorShown(bool shown);
    // The view half's own.
    void DrawRow(int32 line, int32 firstColumn, int32 lastColumn);
    void DrawCells(const char* text, int32 count, YPoint where);
    void MeasureFont();
    void SetFontFamily(const char* familyAndStyle);
    void SetFontSize(float size);
    void KeepGrid(float oldLineHeight);
    void AskForSize();
    void ScheduleSizeReport();
    void ScrollByKeys(int32 lines);
    void HandleBoss(YMessage* message);
    void HandleDrop(YMessage* message);
    void CopySelection();
    void Paste();
    bool CellSelected(int32 line, int32 column) const;
    void InvalidateSelection(int32 start, int32 end);
    void InvalidateLines(int32 first, int32 last);
    int32 CellAt(YPoint where) const;
    void RedrawCursor();
    void PostScrollState();
    // The scroll state with the view's top at `top` pixels.
    void PostScrollState(int32 top);
    void FollowCursor();
    void PrintRun(const uint8* bytes, uint32 count);
    void NewLine();
    void ReverseLineFeed();
    void Tab();
    // Parses one escape sequence from the input queue (the ESC already
    // read). False when the queue ran dry: the bytes are pushed back.
    bool EscapeSequence();
    bool ParseParameters(bool privateSequence, uint8* final);
    void Csi(uint8 final);
    void PrivateSequence(uint8 final);
    void Sgr(uint32 parameter);
    void ScrollRegion(uint32 p0, uint32 p1);
    void ReportCursor();
    void SetTextColorIndices(uint8 foreground, uint8 background);

    void EraseLines(int32 first, int32 last);
    void EraseInLine(uint32 mode);
    void EraseInDisplay(uint32 mode);
    void InsertLines(int32 at, int32 count, int32 end);
    void DeleteLines(int32 at, int32 count, int32 end);
    void InsertCells(int32 count);
    void DeleteCells(int32 count);
    void ShiftStore();
    void WriteCell(int32 column, Cell cell);
    void PadCache(int32 length);
    void MarkDirty(int32 from, int32 to);
    void FreeLine(StoredLine* line);
    int32 StoredLength(const StoredLine& line) const;
    int32 CacheLineNumber() const;
    int32 ClampRow(uint32 parameter) const;
    int32 ClampColumn(uint32 parameter) const;

    // Colours (indices).
    uint8 fTextBackground;
    uint8 fTextForeground;
    uint8 fCursorBackground;
    uint8 fCursorForeground;
    uint8 fSelectionBackground;
    uint8 fSelectionForeground;
    // The screen within the store.
    int32 fTopLine = 0;
    int32 fCursorRow = 0;
    int32 fCursorColumn = 0;
    int32 fWidth = 80;
    int32 fHeight = 24;
    uint32 fBlankAttribute;
    uint32 fCurrentAttribute;
    float fCharWidth = 0;
    float fLineHeight = 0;
    float fAscent = 0;
    int32 fTabWidth = 8;
    int32 fRegionTop = 0;
    int32 fRegionHeight = 0;   // 0: no region
    uint32 fSavedAttribute = 0;
    int32 fSavedColumn = 0;
    int32 fSavedRow = 0;
    bool fInsertMode = false;
    bool fApplicationCursorKeys = false;
    bool fOutputHold = false;
    YMessage* fHeldMessage = nullptr;
    YByteQueue fInput;
    // Bytes of an overlong sequence still to be dropped, up to its final.
    bool fDiscardingSequence = false;
    bigtime_t fBlinkInterval = 1000000;

    StoredLine fLines[kTermLines];
    LineCache fCache;

    // Parameters of the sequence being parsed.
    uint32 fParameters[10];
    int32 fParameterCount;
    bool fPrivateMark;

    RNode fDataNode;
    RNode fAckNode;
    RNode fScrollerNode;
    RNode fBossNode;
    RNode fControlNode;

    // The view half.
    YRegion fDamage;
    bool fGathering = false;
    bool fScrollStatePending = false;
    YFramePacer fPacer;
    int32 fSelectionStart = 0;
    int32 fSelectionEnd = 0;
    YFont fFont;
    std::string fFamilyAndStyle;
    bool fActive = true;
    bool fAttached = false;
    // Presses counted, the last one released and where.
    int32 fPressCount = 0;
    int32 fReleasedPress = 0;
    YPoint fReleasePoint;
    Blinker fBlinker;
    SB fSB;
    Boss fBoss;
    Control fControl;
    Mouser fMouser;

    friend class Blinker;
    friend class SB;
    friend class Boss;
    friend class Control;
    friend class Mouser;
};
