#pragma once
// The "Life Configuration" window: the thread count, the scenario and the
// Start button, which makes a full-screen window with its own simulation.
// Everything reaches the window through nodes: its own node (joined both
// ways with the application's), the settings node (the controls post to it)
// and the screen link (joined both ways with the first full-screen window).
// The window closing closes its nodes, which ends the application and the
// full-screen window; the full-screen window going away first ends this
// window.

#include "RNode.h"
#include "View.h"
#include "Window.h"

#include <string>

namespace C {

// The window's two nodes and what arrives on them.
class V {
public:
    virtual ~V() = default;
    virtual void SettingsMessage(YMessage* message) = 0;
    virtual void ScreenLinkClosed(YMessage* message) = 0;

    RNode fSettings;
    RNode fScreenLink;
};

// Hands the settings node's messages to the window.
class WS : public YHandler {
public:
    explicit WS(V* window);
    void MessageReceived(YMessage* message) override;

private:
    V* fWindow;
};

// Hands the screen link's messages to the window.
class WT : public YHandler {
public:
    explicit WT(V* window);
    void MessageReceived(YMessage* message) override;

private:
    V* fWindow;
};

// The background holding the controls.
class WV : public YView {
public:
    explicit WV(YRect frame);
};

class W : public YWindow, public RNode, public V {
public:
    // `node`: the window's own node.
    explicit W(const RNode& node);

    void MessageReceived(YMessage* message) override;
    void SettingsMessage(YMessage* message) override;
    void ScreenLinkClosed(YMessage* message) override;

private:
    void Start();

    int32 fThreads;
    const char* fScenario;
    WS* fSettingsHandler;
    WT* fScreenHandler;
};

}   // namespace C
