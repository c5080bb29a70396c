#pragma once
// A labelled box showing one line of text that arrives as messages on its
// string view's node (the text field; a message without one clears it).

#include "Box.h"
#include "RNode.h"
#include "StringView.h"

class YFont;

class BoxedString : public YBox {
public:
    class S : public YStringView {
    public:
        S(const RNode& node, YRect frame);
        void AttachedToWindow() override;
        void MessageReceived(YMessage* message) override;

    private:
        RNode fNode;
    };

    BoxedString(const RNode& node, YRect frame, const char* label, const YFont* font, float fontSize);
    ~BoxedString() override;
};

// A string view that shows the text field of the messages on its node,
// bound with `label` ("BoxedString", "Str").
void show_text_of(YStringView* view, YMessage* message);
