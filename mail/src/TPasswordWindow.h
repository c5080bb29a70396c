#pragma once
// TPasswordWindow: Postwick's modal window that asks for the POP password
// when none is stored (mode 1) or the stored one was refused (mode 2). It
// writes the typed text into the caller's 256-byte buffer, then sets the
// caller's status word (1 OK, 2 Cancel) and quits; the caller polls that
// word.

#include "View.h"
#include "Window.h"

#include <atomic>

class TEncryptedTextControl;

class TPasswordView : public YView {
public:
    TPasswordView(YRect frame, int32 mode);
    void AttachedToWindow() override;
    void AllAttached() override;
    void Draw(YRect updateRect) override;
    TEncryptedTextControl* Field() const { return fField; }

private:
    int32 fMode;
    TEncryptedTextControl* fField = nullptr;
};

class TPasswordWindow : public YWindow {
public:
    TPasswordWindow(YRect frame, std::atomic<int32>* status, char* buffer, int32 mode);
    void MessageReceived(YMessage* message) override;

private:
    char* fBuffer;
    std::atomic<int32>* fStatus;
    TPasswordView* fView;
};

// Shows the window and waits for its answer: whether OK was chosen, with
// the password (cut to fit) in `password` of `size` bytes.
bool ask_pop_password(int32 mode, char* password, size_t size);
