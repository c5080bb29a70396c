#pragma once
// The reading end of standard input: a looper of its own that reads one of
// the engine's lines each time it is asked (a message with code 0 through
// its node) and posts it back through the node, the first at once. End of
// input, or end of input of its node, quits it; its node then closes.

#include "RNode.h"
#include "YLooper.h"

class Input : public YLooper {
public:
    explicit Input(const RNode& node);
    ~Input() override;

    void MessageReceived(YMessage* message) override;

private:
    RNode fNode;
};
