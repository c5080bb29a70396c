#pragma once
// PPPWindow: the status window of a dial-up PPP device, in the net server's
// process. It asks before dialing (a ten-second countdown, the phone number
// editable), shows "Connecting...", the connection time, the address and
// the speed, offers Disconnect and Reconnect, and shows a terminal in which
// the user logs in by hand while the dialer waits.
//
// The device and its dialer never touch the window's views: they talk to it
// through a PPPWindowLink (messages to the window's looper), so a window
// that is closed or quitting is never reached through a stale pointer. The
// window thread alone changes the views. Closing the window hides it; the
// device quits it when the device closes.

#include "Window.h"
#include "WindowTick.h"
#include "YMessenger.h"

#include <string>

class PPPCallback;
class TerminalCallback;
class YButton;
class YMessageFilter;
class YScrollView;
class YTextControl;
class YTextView;
class YView;

// The status line while connected: "Connected: MM:SS", from an hour on
// "Connected: HH:MM:SS".
std::string ppp_connected_text(int32 seconds);
// The status line while counting down.
std::string ppp_countdown_text(int32 secondsLeft);
// A line of text of the PPP windows: the plain font at 12 points, black on
// their grey, inset by 2, neither editable nor selectable.
YTextView* ppp_text_line(YRect frame, const char* name);

class PPPWindow : public YWindow {
public:
    enum State : int32 { kAsking = 0, kConnecting, kConnected, kDisconnecting, kIdle, kClosing };
    enum : uint32 {
        kCancel = 0x1001,
        kOK = 0x1002,
        kStartPPP = 0x1003,
        kPhoneNumber = 0x1004,
        kTick = 0x1005,
    };

    explicit PPPWindow(PPPCallback* device);
    ~PPPWindow() override;
    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

private:
    void Ask(YMessage* request);
    void Answer(int32 reply);
    void SetStatus(const char* text);
    void ShowConnected(uint32 address);
    void ShowDisconnecting();
    void ShowDisconnected();
    void ShowTerminal();
    void HideTerminal();
    void AddStartButton(TerminalCallback* callback);
    void AppendTerminalText(char character);
    void Tick();
    void ShowIfHidden();

    YView* fBackground;
    YTextView* fStatus;
    YTextView* fTerminal = nullptr;
    YTextView* fAddressText;
    YTextView* fSpeedText;
    YTextControl* fPhoneField;
    YScrollView* fScroll = nullptr;
    YButton* fCancel;
    YButton* fOK;
    YButton* fStartButton = nullptr;
    YMessageFilter* fKeyFilter = nullptr;
    int32 fWindowState = kIdle;
    YMessage* fAsk = nullptr;   // the device's question, answered later
    int32 fSeconds = 0;
    TerminalCallback* fTerminalCallback = nullptr;
    WindowTick fTimer;
    uint32 fAddress = 0;
    std::string fSpeed;
    PPPCallback* fDevice;
};

// What the device and its dialer call; safe from any thread but the
// window's own, and harmless once the window is gone.
class PPPWindowLink {
public:
    PPPWindowLink() = default;
    explicit PPPWindowLink(YWindow* window) : fWindow(window) {}
    bool IsValid() const { return fWindow.IsValid(); }

    // Waits for the user (with `ask`: the countdown; else at once to
    // "Connecting..."): true to dial, with the phone number as the field
    // holds it; false when cancelled or closed.
    bool AskToConnect(bool ask, std::string* phoneNumber) const;
    void ShowConnected(uint32 address) const;
    void ShowDisconnecting() const;
    void ShowDisconnected() const;
    void ShowTerminal() const;
    void HideTerminal() const;
    void AddStartButton(TerminalCallback* callback) const;
    void AppendTerminalText(char character) const;
    void SetSpeedText(const char* text) const;
    // The terminal's keys no longer reach the dialer.
    void ReleaseTerminal() const;
    // The device closes: the window answers what it was asked and quits.
    void Close() const;

private:
    void Send(uint32 what) const;
    YMessenger fWindow;
};
