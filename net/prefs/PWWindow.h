#pragma once
// PWWindow: the modal dialog that asks for the FTP server's password twice.
// The fields show asterisks; hidden text views hold what was really typed,
// edited key by key exactly as the visible fields are.

#include "Window.h"
#include "YMessageFilter.h"

class NTextControl;
class PasswordCallback;
class YTextView;

class PWWindow : public YWindow {
public:
    explicit PWWindow(PasswordCallback* callback);
    void MessageReceived(YMessage* message) override;

private:
    filter_result Mask(YMessage* message);
    void Paste(YTextView* shown, YTextView* real);
    bool EntriesValid();
    void Report(const char* password);

    NTextControl* fPassword = nullptr;
    NTextControl* fConfirm = nullptr;
    YTextView* fReal1 = nullptr;
    YTextView* fReal2 = nullptr;
    PasswordCallback* fCallback;
    bool fReported = false;
};

void AskPassword(PasswordCallback* callback);
