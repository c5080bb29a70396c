#pragma once
// Palettes without windows for the editing tests: plain values the tests
// set and read.

#include "IconEditor.h"

class FixedPalettes : public IconPalettes {
public:
    int16 FrontColor() const override { return front; }
    int16 BackColor() const override { return back; }
    void SetFrontColor(int16 index) override { front = index; }
    void SetBackColor(int16 index) override { back = index; }
    pattern CurrentPattern() const override { return fill; }
    int16 CurrentCell() const override { return cell; }
    void SelectCell(int16 c) override { cell = c; }
    ShapeParameters Shape() const override { return shape; }

    int16 front = 0, back = 255, cell = 1;
    pattern fill = Y_SOLID_HIGH;
    ShapeParameters shape;
};
