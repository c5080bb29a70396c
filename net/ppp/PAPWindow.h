#pragma once
// PAPWindow: the modal "Authenticate yourself" window that PAP's login runs
// for a user name and password, with a ten-second automatic login when both
// are known. It lives for one Run, on the thread that runs PAP; the window
// thread releases that thread when the user answers.

#include "LCP.h"
#include "MaskedText.h"
#include "Window.h"
#include "YMessageFilter.h"
#include "WindowTick.h"

#include "iface/NetDevice.h"

class YButton;
class YTextControl;
class YTextView;

class PAPWindow : public YWindow {
public:
    enum : uint32 {
        kOK = 0xDEAF,
        kCancel = 0xDEB0,
        kUserName = 0xDEB1,
        kPassword = 0xDEB2,
    };

    // Shows the window and waits for the user: true with the user name and
    // password (256 octets each) as typed; false when cancelled.
    static bool Run(int32 attempt, char* userName, char* password);

    ~PAPWindow() override;
    void MessageReceived(YMessage* message) override;

private:
    PAPWindow(int32 attempt, const char* userName, const char* password);
    filter_result FilterKey(YMessage* message);
    void CountDown();
    void Release();

    _YSem fDone;
    int32 fCancelled = 0;
    WindowTick fTimer;
    int32 fSeconds = 0;
    YTextView* fMessage;
    YTextControl* fUserName;
    YTextControl* fPassword;
    MaskedText fReal;
    YButton* fOKButton;
    YButton* fCancelButton;
    bool fEnterInPassword = false;
};

// PAP's login through the window.
class PAPWindowLogin : public PapLogin {
public:
    bool Login(int32 attempt, char* userName, char* password) override
    {
        return PAPWindow::Run(attempt, userName, password);
    }
};
