#pragma once
// What Postwick's sessions tell the status window's model, and the
// password prompt. SetStatus is the application's: it acts only while
// ALERT is on (showing the window); SetViewState sets the view's state
// whatever ALERT says. Until the password window exists the prompt
// answers Cancel.

#include "ground/Types.h"

class MailStatus {
public:
    virtual ~MailStatus() = default;
    virtual void SetStatus(int32 /*state*/) {}
    virtual void SetViewState(int32 /*state*/) {}
    virtual void SetProgress(int32 /*count*/, int32 /*index*/) {}
    virtual void SetFraction(float /*fraction*/) {}
    // kind 1: first prompt, 2: after a rejected password. True with the
    // password in buffer (32 bytes); false for Cancel.
    virtual bool AskPassword(int32 /*kind*/, char* /*buffer*/) { return false; }
};
