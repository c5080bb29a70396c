#pragma once
// IconEditor: the editing state of one icon document: the current record
// and size, the floating selection, the one-step undo per size, and the
// tools' passes, worked out in offscreen 8-bit bitmaps through the kit's
// drawing calls (so it runs without a window, as its tests do). TIconView
// shows it and feeds it the pointer; the palettes are reached through
// IconPalettes.

#include "GlyphsmithDefs.h"
#include "IconDocument.h"
#include "IconTools.h"

#include "Rect.h"

#include <memory>

class YMessage;
class YView;

// What the editor reads from and sets on the palettes (shared by every icon
// window of the program).
class IconPalettes {
public:
    virtual ~IconPalettes() = default;
    virtual int16 FrontColor() const = 0;
    virtual int16 BackColor() const = 0;
    virtual void SetFrontColor(int16 index) = 0;
    virtual void SetBackColor(int16 index) = 0;
    virtual pattern CurrentPattern() const = 0;
    virtual int16 CurrentCell() const = 0;
    virtual void SelectCell(int16 cell) = 0;
    virtual ShapeParameters Shape() const = 0;
};

// The program's own clipboard, shared by its windows: one 32x32 image and the
// rectangle of the copied pixels in it.
struct IconClipboard {
    IconClipboard();
    bool hasData = false;
    std::unique_ptr<YBitmap> bitmap;
    YRect rect;
};

class IconEditor {
public:
    IconEditor(IconPalettes* palettes, IconClipboard* clipboard);
    ~IconEditor();

    IconDocument& Document() { return fDocument; }
    IconRecord* Current() const { return fDocument.RecordAt(fCurrentIcon); }
    int16 IconCount() const { return int16(fDocument.CountRecords()); }
    int16 CurrentIcon() const { return fCurrentIcon; }
    int16 IconSize() const { return fIconSize; }
    bool Dirty() const { return fDirty; }
    void SetDirty(bool dirty) { fDirty = dirty; }
    bool HasSelection() const { return fHasSelection; }
    bool HasUndo(int16 size) const { return size == 16 ? fUndoMini : fUndoLarge; }
    YRect SelectionSource() const { return fSelectionSource; }
    YRect SelectionDest() const { return fSelectionDest; }
    int32 DrawMode() const { return fDrawMode; }
    int32 LineSize() const { return fLineSize; }
    void SetMode(int32 code) { fDrawMode = code; }
    void SetLineSize(int32 size) { fLineSize = size; }
    uint8 Darken(uint8 index) const { return fDarken[index]; }

    // The editing bitmaps of a size: the 1:1 working image (composition and
    // drawing pass through it) with its drawing view, the floating image and
    // the selected look.
    YBitmap* Working(int16 size) const { return Set(size).working.get(); }
    YView* WorkingView(int16 size) const { return Set(size).workingView; }
    YBitmap* Floating(int16 size) const { return Set(size).floating.get(); }
    YBitmap* SelectedLook(int16 size) const { return Set(size).selectedLook.get(); }

    // Composes the current record's icon of that size with the floating
    // selection (when it belongs to that size) in the working image and
    // copies the result to `out`.
    void ComposeIcon(int16 size, uint8* out);
    // The composed icon into the record's own bits (the selection stays
    // floating); for both sizes, 32 first.
    void StampSelection(int16 size);
    void StampBoth();
    void DiscardSelection() { fHasSelection = false; }
    void ClearUndo() { fUndoMini = fUndoLarge = false; }
    void SaveUndo(int16 size);
    // Lifts a rectangle of the icon of the current size into the floating
    // image, leaving it transparent in the icon.
    void Lift(YRect rect);
    // Builds the selected look of the composed icon in the working image.
    void BuildSelectedLook(int16 size);

    // The view's choices.
    bool SelectIcon(int16 index);
    bool SetIconSize(int16 size);
    // An arrow key (Y_LEFT_ARROW ...): scrolls the icon round, or nudges
    // the floating selection.
    void Arrow(char key);

    // The Edit and Icon menus.
    bool UndoLast();
    void CopyIcon();
    void CutIcon();
    bool PasteIcon();
    void ClearIcon();
    void SelectWholeIcon();
    bool CreateIcon();
    bool DeleteIcon();

    // A 0x200 message: sizes whose icon changed (32, 16 or 48 for both).
    int32 ApplyRawPixels(const YMessage* message);
    // A dropped icon message on a record's slot.
    bool DropIcons(int16 index, const YMessage* message);

    // A tool press in the cell area of `size`; `where` is in icon pixels
    // (fractions kept, to tell a press on the selection's edge).
    void ToolPress(int16 size, uint32 modifiers, YPoint where);
    // One pass while the button is down: the pointer in icon pixels.
    void ToolPass(YPoint where, uint32 modifiers);
    void ToolRelease();
    // The tool in force for the modifiers (Control picks the eyedropper).
    int16 ToolFor(uint32 modifiers) const;

private:
    struct Buffers {
        std::unique_ptr<YBitmap> floating, selectedLook, working, undoFloating, undoIcon;
        YView* workingView = nullptr;
    };
    const Buffers& Set(int16 size) const { return size == 16 ? fMini : fLarge; }
    Buffers& Set(int16 size) { return size == 16 ? fMini : fLarge; }
    void CopyIn(int16 size, const uint8* bits);    // into the working image
    void CopyOut(int16 size, uint8* bits) const;   // from the working image
    void RunPass(int32 x, int32 y, bool first);

    IconPalettes* fPalettes;
    IconClipboard* fClipboard;
    IconDocument fDocument;

    bool fDirty = false;
    bool fHasSelection = false;
    bool fUndoMini = false, fUndoMiniSelection = false, fUndoLarge = false, fUndoLargeSelection = false;
    int16 fIconSize = 32;
    int16 fCurrentIcon = 0;
    int16 fSavedToolCell = 1;
    int32 fDrawMode = kModeCopy;
    int32 fLineSize = 1;
    uint8 fDarken[256];
    Buffers fMini, fLarge;
    YRect fSelectionSource, fSelectionDest, fUndoSource, fUndoDest;

    // The press being tracked.
    struct Track {
        int16 size = 32, tool = 0;
        int32 x0 = 0, y0 = 0, x = 0, y = 0, prevX = 0, prevY = 0;
        bool shift = false, command = false;
        bool moving = false;
        int axisLock = 0;   // 0 none, 1 x kept, 2 y kept
        bool pencilSwitched = false;
        int16 savedFront = 0, pickedAtPress = 0;
        std::unique_ptr<YBitmap> base;   // the icon a shape is drawn over
    } fTrack;
};
