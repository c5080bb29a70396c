#pragma once
// The password window: asks for a user name and password while the fetch
// that needs them waits on its own thread. One at a time; the answer goes
// into the caller's strings before the window quits.

#include <string>

#include <TextView.h>
#include <Window.h>

class YButton;

// An editable one-line field where Tab moves to the other field; the
// password field shows a placeholder for each character typed, pasted or
// dropped.
class TabTextView : public YTextView {
public:
    TabTextView(YRect frame, const char* name, bool hidden);
    void KeyDown(const char* bytes, int32 count) override;
    // Pastes, drops and cuts in the password field.
    void MessageReceived(YMessage* message) override;
    // What was typed (the placeholders' real characters in the password).
    std::string Typed() const;

private:
    // `key`: typed with a key, else pasted or dropped.
    void TypeSecret(const char* bytes, int32 count, bool key);
    void EraseSecret(int32 start, int32 end);

    bool fHidden;
    std::vector<std::string> fSecret; // one UTF-8 character per placeholder
};

class PasswordPanel : public YView {
public:
    PasswordPanel(YRect frame, const std::string& key, bool ftp, std::string* user, std::string* secret);
    void AttachedToWindow() override;
    void Draw(YRect update) override;
    void MessageReceived(YMessage* message) override;

private:
    std::string fKey;
    bool fFTP;
    std::string* fUser;
    std::string* fSecret;
    YTextView* fText = nullptr;
    TabTextView* fName = nullptr;
    TabTextView* fPassword = nullptr;
    YButton* fOK = nullptr;
    YButton* fCancel = nullptr;
};

class PasswordWindow : public YWindow {
public:
    PasswordWindow(const std::string& key, bool ftp, std::string* user, std::string* secret);
    ~PasswordWindow() override;
};

// Asks through a password window and waits until it closed; installed as
// the credentials' prompt by the browser.
bool PromptForPassword(const std::string& key, bool ftp, std::string* user, std::string* secret);
void InstallPasswordPrompt();
