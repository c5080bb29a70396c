#pragma once
// The find-in-page window: one field and a "Find" button that send the text
// to a browser window, whose focused page view searches for it. One at a
// time; it remembers its frame for the next one. Browser windows reach it
// only by messages, and it holds the window to search by messenger, so a
// browser window that closed is never used.

#include <YMessenger.h>

#include "LBWindow.h"
#include "TextPanel.h"

class HTMLWindow;

class FindPanel : public TextPanel {
public:
    explicit FindPanel(YRect frame);
    void Draw(YRect update) override;
    void MessageReceived(YMessage* message) override;
    void DoFind();
    void SetTarget(const YMessenger& window) { fTarget = window; }

private:
    YMessenger fTarget;
};

class FindWindow : public LBWindow {
public:
    FindWindow();
    ~FindWindow() override;

    void MessageReceived(YMessage* message) override;

    // "Find…" and "Find Again" of a browser window: the window is made and
    // shown when there is none, else activated ("Find…") or searched again
    // at once ("Find Again"); it searches `window` from now on.
    static void Open(HTMLWindow* window, bool again);
    static bool IsFindWindow(const YWindow* window);

private:
    FindPanel* fPanel;
};
