#pragma once
// YColorControl: a grid of colour cells (the system palette, laid out 32 by
// 8 cells by default) from which the user picks a colour with the pointer
// or the arrow keys, and three fields beside it ("_red", "_green",
// "_blue") for any red, green and blue from 0 to 255. The value is the
// colour's red, green and blue packed into the top three bytes of the int32
// (the low byte 0). Dragging over the cells sends the modification
// message; the release, and Enter in a field, invoke.

#include "Control.h"

enum color_control_layout : int32 {
    Y_CELLS_4x64 = 4,
    Y_CELLS_8x32 = 8,
    Y_CELLS_16x16 = 16,
    Y_CELLS_32x8 = 32,
    Y_CELLS_64x4 = 64,
};

class YColorControl : public YControl {
public:
    YColorControl(YPoint leftTop, color_control_layout layout, float cellSize, const char* name,
        YMessage* message = nullptr, bool useOffscreen = false);
    explicit YColorControl(YMessage* archive);
    ~YColorControl() override;

    // "_layout" (int32 columns), "_csize" (float cell size).
    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);

    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
    void MouseUp(YPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void GetPreferredSize(float* width, float* height) override;

    void AttachedToWindow() override;
    void MessageReceived(YMessage* message) override;
    void SetEnabled(bool enabled) override;
    void SetValue(int32 value) override;
    void SetValue(rgb_color color);
    rgb_color ValueAsColor() const;
    void SetLayout(color_control_layout layout);
    color_control_layout Layout() const { return fLayout; }
    void SetCellSize(float size);
    float CellSize() const { return fCellSize; }

    int32 Columns() const { return static_cast<int32>(fLayout); }
    int32 Rows() const { return 256 / Columns(); }
    // The cell of palette index `index`, and the index at a point (-1 for
    // none).
    YRect CellFrame(int32 index) const;
    int32 CellAt(YPoint point) const;
    // The palette index the value shows as (its nearest colour).
    int32 SelectedCell() const;

private:
    static color_control_layout CheckedLayout(int32 columns);
    void ResizeToCells();
    void MakeFields();
    void ShowValueInFields();

    class YTextControl* fFields[3] = {nullptr, nullptr, nullptr};

    color_control_layout fLayout;
    float fCellSize;
};
