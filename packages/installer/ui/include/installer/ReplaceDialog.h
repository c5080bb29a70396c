#pragma once
// ReplaceDialog: asks what to do with an existing entry that an item being
// installed meets (replace it, rename it, skip the item, or cancel the
// install) and whether to ask again. It writes the answers straight into
// the caller's two variables while the caller waits in Go().

#include "View.h"
#include "Window.h"

namespace installer {

enum : uint32 {
    kMsgReplaceChoice = 'RaSe',
    kMsgDontAsk = 'DoAs',
};

class ReplaceDialog : public YWindow {
public:
    // choice holds the remembered answer on entry (2 replace, 1 rename,
    // 0 skip); afterwards the answer or Y_CANCELED.
    ReplaceDialog(int32* choice, bool* dontAsk, const char* text);

    // Shows the dialog and waits until it has closed (it deletes itself).
    // Never from the dialog's own thread or a window it needs.
    status_t Go();

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

private:
    int32* fChoice;
    bool* fDontAsk;
};

class ReplaceView : public YView {
public:
    ReplaceView(YRect frame, int16 initialChoice, const char* text);
    void AttachedToWindow() override;
    void Draw(YRect update) override;

private:
    int16 fInitialChoice;
    const char* fText;
};

}   // namespace installer
