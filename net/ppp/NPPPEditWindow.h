#pragma once
// NPPPEditWindow: the ppp add-on's interface editor, opened by the Network
// preferences on one interface section of their settings model: the IP
// address, the serial port and speed, direct or dial-up connection with
// phone number, pulse dialing and modem, the server type with user name and
// password, and two debug switches. "Set" writes the whole section back
// into the model; Set, Cancel and Escape each report once through the
// callback and close the window. Nothing is written before "Set".

#include "MaskedText.h"
#include "Window.h"

#include <string>

class YCallbackHandler;
class YCheckBox;
class YMenuField;
class YPopUpMenu;
class YRadioButton;
class YTextControl;
struct net_settings;

class NPPPEditWindow : public YWindow {
public:
    enum : uint32 {
        kAddress = 0x1000,
        kSet = 0x1001,
        kCancel = 0x1002,
        kPort = 0x2000,
        kSpeed = 0x4000,
        kObtain = 0x5000,
        kDirect = 0x5001,
        kDialup = 0x5002,
        kPulse = 0x5003,
        kPhone = 0x5006,
        kUserName = 0x5007,
        kPassword = 0x5008,
        kChatDebug = 0x5009,
        kPppDebug = 0x500A,
    };

    NPPPEditWindow(const char* section, net_settings* settings, YCallbackHandler* callback);
    void MessageReceived(YMessage* message) override;

private:
    void Load();
    void Build();
    void UpdateConnection();
    void Set();
    void Finish(status_t status);

    // The values, as loaded and as "Set" writes them.
    std::string fDevicePath;
    uint32 fAddress = 0;
    uint32 fNetmask = 0;
    std::string fModemType;
    std::string fServerType;
    std::string fPassword;
    std::string fUserName;
    std::string fPhoneNumber;
    std::string fDialCommand;
    int32 fChatDebug = 0;
    int32 fPppDebug = 0;
    int32 fSpeed = 19200;

    std::string fSection;
    net_settings* fSettings;
    YCallbackHandler* fCallback;
    bool fFinished = false;

    YCheckBox* fObtain = nullptr;
    YTextControl* fAddressField = nullptr;
    YPopUpMenu* fPortMenu = nullptr;
    YPopUpMenu* fSpeedMenu = nullptr;
    YRadioButton* fDirect = nullptr;
    YRadioButton* fDialup = nullptr;
    YCheckBox* fPulse = nullptr;
    YTextControl* fPhoneField = nullptr;
    YMenuField* fModemField = nullptr;
    YPopUpMenu* fModemMenu = nullptr;
    YPopUpMenu* fServerMenu = nullptr;
    YTextControl* fUserNameField = nullptr;
    YTextControl* fPasswordField = nullptr;
    MaskedText fRealPassword;
    YCheckBox* fShowChat = nullptr;
    YCheckBox* fLogBytes = nullptr;
};
