#pragma once
// "Rules of Zezov": the rules text with a scroll bar of its own. The text
// view reports its scroll state through its node and the scroll bar sends
// its value back through its own; each rules window is independent.

#include "RNode.h"
#include "ScrollBar.h"
#include "TextView.h"
#include "View.h"
#include "Window.h"

class Rules : public YWindow {
public:
    class SB : public YScrollBar {
    public:
        SB(const RNode& node, YRect frame);
        void AttachedToWindow() override;
        void MessageReceived(YMessage* message) override;
        void ValueChanged(float value) override;

    private:
        RNode fNode;
    };

    class Text : public YView {
    public:
        class T : public YTextView {
        public:
            T(const RNode& node, YRect frame);
            void AttachedToWindow() override;
            void FrameResized(float width, float height) override;
            void MessageReceived(YMessage* message) override;

        private:
            void ReportScroll();
            RNode fNode;
        };

        Text(const RNode& node, YRect frame);
    };

    Rules();
    ~Rules() override;
};

// The rules, piece by piece, each ending with a newline.
extern const char* const kRulesPieces[22];
