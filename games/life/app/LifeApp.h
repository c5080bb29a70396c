#pragma once
// Life's application: it makes the configuration window and is joined to it
// both ways by nodes; the window's node closing ends the application.

#include "RNode.h"
#include "YApplication.h"

class A : public YApplication, public RNode {
public:
    A();
    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void ReadyToRun() override;
};
