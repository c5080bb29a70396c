#pragma once
// The colour palette "Colors": the screen's 256 colours with the front and
// back colour marked and their index and red, green and blue values. One
// palette serves every icon window of the program; the tools read and set
// its colours from their windows' threads with its window locked.

#include "View.h"
#include "Window.h"

class TPatView;

class TColorView : public YView {
public:
    explicit TColorView(YRect frame);

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;

    int16 FrontColor() const { return fFrontColor; }
    int16 BackColor() const { return fBackColor; }
    void SetFrontColor(int16 index);
    void SetBackColor(int16 index);
    // The pattern palette drawn in these colours.
    void SetPatternView(TPatView* view) { fPatterns = view; }

private:
    YRect Mark(int16 index) const;
    void StrokeMarks(int16 oldIndex);
    void DrawValues(int16 index, float x);
    void RedrawPatterns();
    bool Shown() const;

    int16 fFrontColor = 0;
    int16 fBackColor = 255;
    TPatView* fPatterns = nullptr;
};

class TColorWindow : public YWindow {
public:
    explicit TColorWindow(YPoint leftTop);
    TColorView* View() const { return fView; }

private:
    TColorView* fView;
};
