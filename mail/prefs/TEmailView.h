#pragma once
// TEmailView: the E-mail preferences' controls in four groups (Account
// Info, Mail Schedule, User Settings, Mail Notification), the edited and
// saved values behind them, Save and Revert.

#include "EmailSettings.h"
#include "TEncryptedTextControl.h"

#include "TextControl.h"
#include "View.h"

#include <string>

class YButton;
class YCheckBox;
class YMenuField;
class YPopUpMenu;
class YTextView;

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
