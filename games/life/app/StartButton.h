#pragma once
// The Start button: it targets itself and passes its 'go' on through its
// node to the configuration window's settings node.

#include "Button.h"
#include "RNode.h"

namespace C {

class B : public YButton, public RNode {
public:
    explicit B(const RNode& node);
    void MessageReceived(YMessage* message) override;
    void AttachedToWindow() override;
};

}   // namespace C
