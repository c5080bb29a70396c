#pragma once
// The dial-up line of the ppp add-on: a RWStream that owns a serial line,
// dials the modem and logs in to the PPP server with a chat script before
// any frame flows, and hangs the modem up again. The script comes from the
// interface's settings and the modem and server descriptions in
// "modems.ppp" and "servers.ppp" of the system etc folder.
//
// Chat scripts are words separated by single blanks, alternately sent and
// expected, beginning with a send word. Send words know the escapes \s \n
// \r \\ \# \d (wait a second) \e (no carriage return) \N (nothing) \T
// (hand the line to the user) and \S (stop: success); expect words \\ \s
// \r \n.

#include "PPPWindow.h"
#include "RWStream.h"
#include "TTY.h"

#include "iface/NetDevice.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// What the status window's terminal gives the dialer.
class TerminalCallback {
public:
    virtual void SendByte(char character) = 0;
    virtual void TerminalDone(int32 result) = 0;   // 0 start PPP, 1 cancel
protected:
    ~TerminalCallback() = default;
};

class Chat final : public RWStream, public TerminalCallback {
public:
    enum DialState { kModem = 0, kConnectLine, kServer, kConnected, kHangingUp, kIdle };
    static constexpr size_t kDialBufferSize = 1024;

    Chat();
    ~Chat();

    status_t Init(const char* section, const char* devicePath, int32 speed);

    ssize_t Read(void* buffer, size_t length) override;
    ssize_t Write(const void* buffer, size_t length) override;
    ssize_t WriteSecret(const void* buffer, size_t length, size_t secretStart, size_t secretLength) override;
    // 0 when connected; the port's error; -1 script unmatched or refused
    // settings; -2 line failure or abandoned; -3 after 60 s of silence.
    status_t Connect(const PPPWindowLink* window, const char* phoneNumber) override;
    void HangUp() override;
    bool IsConnected() override { return fState == kConnected; }
    bool NeedsDialing() override { return true; }
    void SetDebug(int32 level) override;
    void Close() override;
    void ReleaseWindow() override;

    void SendByte(char character) override;
    void TerminalDone(int32 result) override;

    // For tests and the status window.
    int32 DialState() const { return fState; }
    const std::string& ModemInit() const { return fModemInit; }
    const std::string& ServerScript() const { return fServerScript; }
    const std::string& DialCommand() const { return fDialCommand; }
    const std::string& ConnectSpeed() const { return fSpeedText; }
    // The dial script for a phone number; false when it does not fit the
    // dial buffer.
    bool DialScript(const char* phoneNumber, std::string* script) const;
    // For tests: how long one second of the dialogue's read time-outs and
    // of the silence that ends it lasts (a real second unless shortened).
    void SetSecond(bigtime_t microseconds) { fSecond = microseconds; }

private:
    enum SendResult { kSent, kStop, kTerminal };
    void HangUpSequence();
    SendResult SendWord();
    void LoadExpect();
    bool NextWordExists() const;
    void SendChar(char c, bool secret);
    status_t RunDialogue(const char* phoneNumber);
    // Hands the line to the user in the window's terminal; false without
    // a window.
    bool StartTerminal();
    void ShowTerminal();
    PPPWindowLink Window();

    std::unique_ptr<TTY> fLine;
    int32 fTerminalShown = 0;
    std::string fDevicePath;
    int32 fSpeed = 9600;
    PPPWindowLink fWindow;
    std::mutex fWindowLock;   // fWindow: set by the dialing thread, cleared by the window's
    std::atomic<int32> fState {kIdle};
    _YSem fConnectGate;
    std::mutex fLock;
    int32 fDebug = 0;
    int32 fTerminalRequests = 0;
    std::atomic<int32> fTerminalDone {0};
    std::atomic<int32> fTerminalResult {0};
    int32 fChatDebug = 0;
    std::string fModemInit;
    std::string fServerScript;
    std::string fDialCommand = "ATDT";
    size_t fServerSecretStart = 0, fServerSecretEnd = 0;   // the password in fServerScript

    // The script being run.
    std::string fScript;
    size_t fScriptPos = 0;
    size_t fSecretStart = 0, fSecretEnd = 0;   // the password's octets in fScript
    std::vector<int> fExpect;                  // -1 never matches
    size_t fMatched = 0;
    bool fHaveExpect = false;
    std::string fSpeedText;
    bigtime_t fSecond = 1000000;
};
