#pragma once
// The end-user agreement, shown over the installer window at start: "Agree"
// leaves the user with the installer (unless it came too soon to have been
// read), "Disagree" quits the program.

#include <Window.h>

class YStopWatch;

class LegalMessage : public YWindow {
public:
    LegalMessage();
    ~LegalMessage() override;
    void MessageReceived(YMessage* message) override;

private:
    YStopWatch* fWatch;
};

// The agreement, as it is shown.
extern const char kAgreementText[];
