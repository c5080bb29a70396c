#pragma once
// StatusDialog: the base of the modal progress dialogs that a store request
// opens while its worker talks to the server: an icon, a text, a status bar
// "status" with a line of text and "Cancel". The worker reports with
// 'SUpd' ("amount", "message", "quit") and 'SErr' ("message"); subclasses
// handle their own messages first and pass the rest here.

#include "View.h"
#include "Window.h"

namespace pellam {

enum : uint32 {
    kMsgStatusUpdate = 'SUpd',
    kMsgStatusError = 'SErr',
};

class StatusDialog : public YWindow {
public:
    explicit StatusDialog(const char* text);
    ~StatusDialog() override;

    void MessageReceived(YMessage* message) override;
};

class StatusDialogView : public YView {
public:
    StatusDialogView(YRect frame, const char* text);
    ~StatusDialogView() override;

    void AttachedToWindow() override;
    void Draw(YRect update) override;

private:
    char* fText;
};

}   // namespace pellam
