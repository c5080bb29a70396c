#pragma once
// The "Thread Count" box: a horizontal scroll bar used as a slider and the
// label that shows its value. The scroll bar posts 'thrd' with the rounded
// value through its own node to the label's node; the label shows it and
// passes the message on to the configuration window's settings node.

#include "Box.h"
#include "RNode.h"
#include "ScrollBar.h"
#include "StringView.h"

namespace Slider {

struct setup {
    RNode node;   // the label's: bound to it, connected to the settings
    int32 minimum;
    int32 maximum;
    int32 value;
    uint32 code;
    const char* label;
    YPoint position;
};

// The value label.
class S : public YStringView, public RNode {
public:
    S(YRect frame, const setup& record);
    void MessageReceived(YMessage* message) override;
    void AttachedToWindow() override;
};

class SB : public YScrollBar, public RNode, public setup {
public:
    SB(YRect frame, const setup& record);
    void AttachedToWindow() override;
    void ValueChanged(float value) override;
};

class Obj : public YBox {
public:
    explicit Obj(const setup& record);
};

}   // namespace Slider
