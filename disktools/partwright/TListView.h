#pragma once
// TListView: Partwright's device list. Besides the kit list it expands and
// collapses a device (Control-Up/Down, the disclosure triangle), asks the
// window for the context menu (a secondary click, or a primary press held
// past the click speed) and reports its scroll position so the headings
// follow. Its rows are TListItems, owned by the window.

#include "ListView.h"

class TListView : public YListView {
public:
    explicit TListView(YRect frame);
    ~TListView() override;

    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void ScrollTo(YPoint where) override;
    using YView::ScrollTo;
    // The row at `index` was collapsed or expanded: the rows below it move.
    void HeightsChanged(int32 index);

private:
    void TrackTriangle(int32 index, YRect zone, YPoint where);
};

// THeaderView: one bevelled column heading.
class THeaderView : public YView {
public:
    THeaderView(YRect frame, const char* title, float offset, int32 rightAligned);
    ~THeaderView() override;
    void Draw(YRect updateRect) override;

private:
    char* fTitle;
    float fOffset;
    int32 fRightAligned;
};
