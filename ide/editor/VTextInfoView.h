#pragma once
// VTextInfoView: the bar at a text window's bottom left: the header,
// function, file options and lock buttons and the caret's line number.
// Its menus go to the window as messages or calls; it changes nothing
// itself.

#include "View.h"

class VIDETextView;
class VTextWindow;

class VTextInfoView : public YView {
public:
    VTextInfoView(YRect frame, VTextWindow* window, VIDETextView* view);

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void Pulse() override;

    int32 ShownLine() const { return fShownLine; }
    // The icon pair for the window's lock state.
    void LockIcons(int32* normal, int32* pressed) const;

private:
    static void LoadIcons();
    void DrawIcon(int32 index, YRect where);

    int32 fShownLine = 1;
    VIDETextView* fView;
    VTextWindow* fWindow;
};
