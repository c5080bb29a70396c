#pragma once
// YScrollView: a frame around a target view with a horizontal and/or a
// vertical scroll bar that scroll it. The scroll view takes the target's
// place and size plus its border and bars; the target and the bars follow
// its size when it is resized. The target sets the bars' ranges (a list or
// text view does so itself as its content changes).

#include "InterfaceDefs.h"
#include "View.h"

class YScrollBar;

class YScrollView : public YView {
public:
    YScrollView(const char* name, YView* target, uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        uint32 flags = 0, bool horizontal = false, bool vertical = false,
        border_style border = Y_FANCY_BORDER);
    explicit YScrollView(YMessage* archive);
    ~YScrollView() override;

    // "_style" (int32 border style), "_highlighted" (bool); the target and
    // the bars are archived as children.
    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);

    void Draw(YRect updateRect) override;
    void FrameResized(float width, float height) override;
    void GetPreferredSize(float* width, float* height) override;

    YScrollBar* ScrollBar(orientation posture) const;
    // A new target takes the old one's place (the old one is removed, not
    // deleted); nullptr leaves the bars without a target.
    void SetTarget(YView* target);
    YView* Target() const { return fTarget; }
    void SetBorder(border_style border);
    border_style Border() const { return fBorder; }
    // Draws the border in the keyboard navigation colour (a focused target
    // asks for it).
    status_t SetBorderHighlighted(bool highlighted);
    bool IsBorderHighlighted() const { return fHighlighted; }

    // The frame a scroll view gets around a target of that frame.
    static YRect FrameFor(YRect targetFrame, bool horizontal, bool vertical, border_style border);
    static float BorderSize(border_style border);

private:
    void Layout();

    YView* fTarget = nullptr;
    YScrollBar* fHorizontal = nullptr;
    YScrollBar* fVertical = nullptr;
    border_style fBorder;
    bool fHighlighted = false;
};
