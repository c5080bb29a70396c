#pragma once
// The search-depth control: a box with the depth shown as a number, a
// vertical scroll bar from 0 to 50 (enabled only from the start of a game
// until the player's first move) and its two labels. A new depth goes out
// as 'dnew' through the control's port.

#include "Box.h"
#include "RNode.h"
#include "ScrollBar.h"
#include "StringView.h"

class Depth : public YBox {
public:
    class Str : public YStringView {
    public:
        Str(const RNode& display, YRect frame);
        void AttachedToWindow() override;
        void MessageReceived(YMessage* message) override;

    private:
        RNode fNode;
    };

    class SB : public YScrollBar {
    public:
        SB(const RNode& port, const RNode& display, YRect frame);
        void AttachedToWindow() override;
        void MessageReceived(YMessage* message) override;
        void ValueChanged(float value) override;

    private:
        RNode fPort;
        RNode fDisplay;
        uint32 fDepth = 0;
        bool fEnabled = false;
    };

    class Lab : public YStringView {
    public:
        Lab(YPoint where, const char* text);
        void AttachedToWindow() override;
    };

    Depth(const RNode& port, YPoint position);
    ~Depth() override;
};
