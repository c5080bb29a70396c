#pragma once
// BackView: the status window's grey background below the menu bar. It
// keeps the log console's text area fitted to the window as it is resized.

#include "View.h"

class YTextView;

class BackView : public YView {
public:
    BackView(YRect frame, YTextView** console);
    ~BackView() override;

    void FrameResized(float width, float height) override;

private:
    YTextView** fConsole;   // the window's pointer, set once the console is made
};
