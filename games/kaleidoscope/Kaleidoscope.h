#pragma once
// Kaleidoscope: one window almost as large as the screen, in which a drawing
// looper keeps adding random coloured line segments, each mirrored eight
// ways about the window's centre, on a black ground that is wiped and
// restarted from time to time.
//
// Threads: the window's thread draws the black background on update; the
// drawing looper locks the window around every batch of lines and around
// clearing. The stop count tells the drawing loop, between batches, to
// return so that queued messages (a resize, a quit) are handled.

#include "View.h"
#include "Window.h"
#include "YApplication.h"
#include "YLooper.h"

class KalView;
class KalDraw;

// The state the window, view and drawing looper share.
struct KalShared {
    YRect bounds;
    KalView* view = nullptr;
    int32 halfWidth = 0;
    int32 halfHeight = 0;
    int32 aspect = 1024;
    KalDraw* drawer = nullptr;
};
extern KalShared gKal;

// A random number from lo up to, not including, hi.
int32 kal_rnd(int32 lo, int32 hi);
// The geometry from the view's bounds (the window must be locked).
void kal_compute_geometry();

class KalView : public YView {
public:
    KalView(YRect frame);
    void Draw(YRect updateRect) override;
};

class KalWindow : public YWindow {
public:
    KalWindow(YRect frame);
    bool QuitRequested() override;
    void FrameResized(float width, float height) override;

    KalDraw* fDrawer = nullptr;
};

class KalDraw : public YLooper {
public:
    KalDraw();
    void MessageReceived(YMessage* message) override;
    void Quit() override;
    // Makes the running drawing loop return after its current batch.
    void RequestStop();

private:
    void DrawingLoop();

    int32 fStopCount;
};

class Kaleidoscope : public YApplication {
public:
    Kaleidoscope();
    void ReadyToRun() override;
    bool QuitRequested() override;
};
