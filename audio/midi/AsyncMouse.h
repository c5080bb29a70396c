#pragma once
// Views and controls that follow the mouse on a thread of their own: a
// mouse-down starts a short "mouseDownTask" thread that polls the mouse
// until the button is released, locking the window around every change,
// so the window thread goes on handling messages meanwhile.

#include "Control.h"
#include "View.h"

class TAsyncMouseView : public YView {
public:
    TAsyncMouseView(YRect frame, const char* name, uint32 resizingMode, uint32 flags);
    ~TAsyncMouseView() override;

    void MouseDown(YPoint where) override;
    virtual void MouseTracking(YPoint where) = 0;
};

class TAsyncControl : public YControl {
public:
    TAsyncControl(YRect frame, const char* name, const char* label, YMessage* message, uint32 resizingMode,
        uint32 flags);
    ~TAsyncControl() override;

    void MouseDown(YPoint where) override;
    virtual void MouseTracking(YPoint where) = 0;
};

// The mouse as the window sees it, read with the window locked; false
// when the window could not be locked (it is going away).
bool read_mouse(YView* view, YPoint* where, uint32* buttons);
