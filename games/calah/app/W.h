#pragma once
// "Zezov", calah's main window: the board, the depth control and three
// status boxes, joined only by message nodes that the window wires at its
// start. Its window node receives what the board and the depth control
// report and passes it on to the boxes, the depth control, the board and
// the application.

#include "RNode.h"
#include "Window.h"

class W : public YWindow {
public:
    W(const RNode& applicationLink, YPoint position);
    ~W() override;

    void MessageReceived(YMessage* message) override;
    void WindowActivated(bool active) override;

    // The height of a menu bar, measured once.
    static float MenuBarHeight();

private:
    void About();

    RNode fNode;
    RNode fApplication;
    RNode fStonesOut;
    RNode fProspectsOut;
    RNode fSpeedOut;
    RNode fDepthOut;
};
