#pragma once
// NameDialog: a small modal window asking for one line of text; it sends
// the caller's message back with the string "text" to the target when the
// user accepts ("OK" or Enter), nothing on "Cancel". Its key filter keeps
// "OK" disabled while the text is empty.

#include "Window.h"

class YHandler;
class YMessage;

namespace pellam {

class NameDialog : public YWindow {
public:
    // Takes the reply message; shows itself.
    NameDialog(YRect frame, const char* label, const char* text, YMessage* reply,
        YHandler* target, const char* prompt);
    ~NameDialog() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

private:
    YHandler* fTarget;
    YMessage* fReply;
};

}   // namespace pellam
