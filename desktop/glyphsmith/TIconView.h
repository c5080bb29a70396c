#pragma once
// TIconView: the view that fills an icon window below its menu bar. It shows
// the current record's large and mini icon magnified eight times with a
// pixel grid, at actual size and in their selected look, and the column of
// the document's records with their labels; it hands presses in the
// magnified areas to the tools, and handles the keyboard, the record list
// (choosing, dragging, relabelling, drops), the marching ants of the
// floating selection and the pointer shape. The editing itself is
// IconEditor's; the view draws it. It runs in its window's thread.

#include "IconEditor.h"

#include "TextView.h"
#include "View.h"

#include <memory>
#include <string>

class YFile;
class YScrollView;

// The label editor: Enter keeps the text, Escape drops it.
class TEditTextView : public YTextView {
public:
    TEditTextView(YRect frame, YRect textRect, YHandler* iconView);
    void KeyDown(const char* bytes, int32 numBytes) override;

private:
    YHandler* fIconView;
};

class TIconView : public YView {
public:
    TIconView(YRect frame, const entry_ref* ref, IconPalettes* palettes, IconClipboard* clipboard);
    ~TIconView() override;

    void MessageReceived(YMessage* message) override;
    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void Pulse() override;

    IconEditor& Editor() { return fEditor; }
    bool Dirty() const { return fEditor.Dirty(); }
    bool HasUndo() const { return fEditor.HasUndo(16) || fEditor.HasUndo(32); }
    int16 IconCount() const { return fEditor.IconCount(); }
    int32 LineSize() const { return fEditor.LineSize(); }
    int32 DrawMode() const { return fEditor.DrawMode(); }
    bool HasFile() const { return fFile != nullptr; }
    int32 OpenFailed() const { return fOpenFailed; }

    void SelectIcon(int16 index);
    void SetIconSize(int16 size);
    void DrawIconArea(YRect updateRect, int16 size);
    void UpdateCursor(YPoint where);
    void EndLabelEdit(bool keep);

    int32 ReadIcons(const entry_ref& ref);
    // 0, or -1 (after an alert) when the file did not take every icon.
    int32 WriteIcons();

    void UndoLast();
    void CutIcon();
    void CopyIcon();
    void PasteIcon();
    void ClearIcon();
    void SelectWholeIcon();
    void CreateIcon();
    void DeleteIcon();
    void SetMode(int32 code) { fEditor.SetMode(code); }
    void SetLineSize(int32 size) { fEditor.SetLineSize(size); }
    // The save prompt when the window is about to close.
    bool OkToClose();
    // The Save panel's answer.
    void SaveRequested(YMessage* message);

    // The process-wide marching-ants pattern, rotated by every window's pulse.
    static pattern MarchingAnts();

private:
    void TrackTool(int16 size, uint32 modifiers, YPoint where, YRect area);
    void PressSlot(int16 index, YPoint where);
    void StartLabelEdit(int16 index);
    void StrokeHighlight(int16 index, rgb_color color);
    void StrokeExtraFrames(int16 size, rgb_color color);
    void DrawLabel(int16 index);
    void SystemClipboardCopy();
    void StampBoth();
    void SetCursorShape(const uint8* data);
    bool Active() const;

    IconEditor fEditor;
    IconPalettes* fPalettes;
    std::unique_ptr<YFile> fFile;
    std::unique_ptr<entry_ref> fRef;
    int32 fOpenFailed = 0;
    int32 fLabelIndex = -1;
    YScrollView* fLabelScroller = nullptr;
    TEditTextView* fLabelEditor = nullptr;
    std::unique_ptr<YBitmap> fMagnified[2];   // the mini and the large icon's, magnified 8 times
    YView* fMagnifiedViews[2] = {nullptr, nullptr};
    const uint8* fCursor = nullptr;
};
