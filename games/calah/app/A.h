#pragma once
// calah's application: makes the main window with a link back to its own
// node, and sets the cursor as the window reports whose turn it is. It
// quits when that link ends.

#include "RNode.h"
#include "YApplication.h"

class A : public YApplication {
public:
    A();
    ~A() override;

    void ReadyToRun() override;
    void MessageReceived(YMessage* message) override;

private:
    RNode fNode;
};
