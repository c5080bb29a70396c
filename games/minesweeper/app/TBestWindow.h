#pragma once
// "Best Times": the fastest time and its holder of each standard level,
// with Reset (every level back to 999 seconds by "Anonymous") and OK. At
// most one is open; a record written meanwhile shows at once.

#include "Window.h"

class TBestView;

class TBestWindow : public YWindow {
public:
    explicit TBestWindow(YRect frame);
    ~TBestWindow() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

    // The window's views: the table with Reset and OK inside.
    static TBestView* MakeContents(YRect bounds);

    // The "Best Times..." command: activates the open window, or makes one
    // centred on `game` inside `screen`.
    static void Open(YRect game, YRect screen);
    // Redraws the open window's view (after a record was written).
    static void RedrawOpen();

private:
    TBestView* fView;
};
