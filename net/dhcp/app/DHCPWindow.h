#pragma once
// DHCPWindow: the DHCP program's one window. Its options page ticks the net
// server's interfaces for DHCP; one details page per interface under DHCP
// shows the lease that Leasewell reports, with Renew and Release. It does
// no DHCP itself: everything goes to and comes from Leasewell.

#include "Window.h"
#include "YMessage.h"
#include "YMessenger.h"

class YMenuField;
class YPopUpMenu;
class YScrollView;
class YButton;

class DHCPWindow : public YWindow {
public:
    DHCPWindow();
    ~DHCPWindow() override;
    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    // False when Leasewell does not run (the program then quits).
    bool Valid() const { return fValid; }

private:
    void BuildViews();
    void BuildCheckBoxes();
    void ShowDetails(YMessage* record);
    void ShowOptions();
    void SetText(const char* name, const std::string& text);
    int32 ItemIndex(const char* name) const;
    bool ButtonState(const char* name) const;
    void SetButtonState(const char* name, bool usable);
    void SetButtons(bool enabled);
    const char* MarkedName() const;

    YMessenger fLeasewell;
    YMessage fButtonStates;
    YPopUpMenu* fInterfaceMenu = nullptr;
    YView* fHolder = nullptr;
    YMenuField* fMenuField = nullptr;
    YScrollView* fScroll = nullptr;
    YView* fDetails = nullptr;
    YView* fOptions = nullptr;
    YButton* fRenew = nullptr;
    YButton* fRelease = nullptr;
    YButton* fApply = nullptr;
    bool fValid = false;
};
