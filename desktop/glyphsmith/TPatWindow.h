#pragma once
// The pattern palette "Patterns": 24 one-bit 8x8 patterns drawn in the
// front and back colours, one of them selected for fills and shapes.

#include "View.h"
#include "Window.h"

class TColorView;

class TPatView : public YView {
public:
    explicit TPatView(YRect frame);

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;

    int16 CurrentPattern() const { return fPatternIndex; }
    static const pattern& PatternAt(int16 index);
    void SetPattern(int16 index);
    // The palette whose colours the patterns are drawn in.
    void SetColorView(const TColorView* view) { fColors = view; }

private:
    YRect Frame(int16 index) const;

    const TColorView* fColors = nullptr;
    int16 fPatternIndex = 0;
};

class TPatWindow : public YWindow {
public:
    explicit TPatWindow(YPoint leftTop);
    TPatView* View() const { return fView; }

private:
    TPatView* fView;
};
