#pragma once
// TEmailView: the E-mail preferences' controls in four groups (Account
// Info, Mail Schedule, User Settings, Mail Notification), the edited and
// saved values behind them, Save and Revert.

#include "EmailSettings.h"

#include "TextControl.h"
#include "View.h"

#include <string>

class YButton;
class YCheckBox;
class YMenuField;
class YPopUpMenu;
class YTextView;

// A text field of at most `maximum` - 1 bytes that sends `changed` on every
// change.
class TTextControl : public YTextControl {
public:
    TTextControl(YRect frame, const char* label, int32 maximum, const char* text, YMessage* changed,
        YMessage* invoked);
    void AttachedToWindow() override;
};

// The password field: one bullet per character is all it shows; the real
// text is kept in a hidden text view edited key by key as the field is.
class TEncryptedTextControl : public TTextControl {
public:
    TEncryptedTextControl(YRect frame, const char* label, int32 maximum, const char* text, YMessage* changed,
        YMessage* invoked);
    void AttachedToWindow() override;
    // The real text.
    const char* RealText() const;
    void SetRealText(const char* text);
    // From the window's key filter, before the field gets the key.
    void KeyTyped(YMessage* message);

private:
    std::string Bullets(size_t count) const;
    YTextView* fReal = nullptr;
    std::string fInitial;
    bool fShowingStored = true;
};

class TEmailView : public YView {
public:
    explicit TEmailView(YRect frame);
    void AttachedToWindow() override;
    void MessageReceived(YMessage* message) override;

    bool Changed() const { return fChanged; }
    // Writes the edited values through libpost (and with save, keeps them).
    void ApplySettings(bool save);
    void UpdateChanged();
    TEncryptedTextControl* PasswordField() const { return fPassword; }

private:
    void ReadControls();
    void ShowValues(const EmailValues& values);
    void SetScheduleMenus(const mail_pop_account& account);
    void EnableSchedule();
    void RelabelHalfDay(int which);

    EmailValues fEdited;
    EmailValues fSaved;
    bool fChanged = false;
    TTextControl* fUserName = nullptr;
    TEncryptedTextControl* fPassword = nullptr;
    TTextControl* fPopHost = nullptr;
    TTextControl* fSmtpHost = nullptr;
    TTextControl* fRealName = nullptr;
    TTextControl* fReplyTo = nullptr;
    YMenuField* fDaysField = nullptr;
    YMenuField* fEveryField = nullptr;
    YMenuField* fHourField[2] = {nullptr, nullptr};
    YMenuField* fHalfField[2] = {nullptr, nullptr};
    YPopUpMenu* fDaysMenu = nullptr;
    YPopUpMenu* fEveryMenu = nullptr;
    YPopUpMenu* fHourMenu[2] = {nullptr, nullptr};
    YPopUpMenu* fHalfMenu[2] = {nullptr, nullptr};
    YCheckBox* fAlert = nullptr;
    YCheckBox* fBeep = nullptr;
    YCheckBox* fAutolaunch = nullptr;
    YButton* fSave = nullptr;
    YButton* fRevert = nullptr;
};

// "The Postwick is not running.  Shall I start it?": "Start" launches it.
void OfferToStartPostwick();
