// PictButton: a small button that is not a view. Its owner view places it,
// draws it and tracks the mouse in it; its pictures are four state
// rectangles of the platform's shared button strip.

#pragma once

#include <Rect.h>
#include <ground/Types.h>

class YBitmap;
class YView;

class PictButton {
public:
    enum { kPressed = 0, kHighlighted = 1, kNormal = 2, kDisabled = 3 };

    explicit PictButton(int32 picture);
    virtual ~PictButton() = default;

    // Called on every state change while tracking; true ends the tracking
    // without a click.
    virtual bool StateChanged(YView* view, bool pressed);

    void SetRect(YRect rect) { fRect = rect; }
    YRect Rect() const { return fRect; }
    int32 State() const { return fState; }
    void SetEnabled(bool enabled) { fEnabled = enabled; }
    bool IsEnabled() const { return fEnabled; }

    void Draw(YView* view);
    void SetState(YView* view, int32 state);
    bool MouseUp(YView* view, YPoint where);
    // True for a click: pressed inside and released inside.
    bool Track(YView* view, YPoint where);

private:
    YBitmap* fStrip = nullptr;
    YRect fSources[4];
    YRect fRect;
    int32 fState = kNormal;
    bool fEnabled = true;
};
