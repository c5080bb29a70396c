#pragma once
// The PPP network device of the ppp add-on. It owns the serial line (the
// direct TTY, or the dialer Chat when the interface has a phone number),
// the framer and the link's LCP; it hands out the IP device, brings the
// link up on demand (dialing first on a dial-up line), runs the reader
// thread, keeps the link state, takes the link down and runs the user's
// "ppp-script" on every link up and down.

#include "AsyncFramer.h"
#include "Chat.h"
#include "LCP.h"
#include "PAPWindow.h"
#include "PPPIP.h"
#include "PPPWindow.h"
#include "TTY.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// What the status window calls.
class PPPCallback {
public:
    virtual void Reconnect() = 0;
    virtual void Disconnect() = 0;
    virtual void WindowClosed() = 0;
    // Waits until a disconnect under way has hung the line up.
    virtual void WaitDisconnected() = 0;
protected:
    ~PPPCallback() = default;
};

class PPP : public PPPCallback, public UpDown, public YNetDevice, public SecretSender {
public:
    enum LinkState { kNegotiating = 0, kUp, kDisconnecting, kDown };

    PPP();
    ~PPP() override;
    // False when the section names no line or the direct line cannot open.
    bool Setup(const char* section);

    YNetPacket* ReceivePacket() override { return nullptr; }
    YNetPacket* NewPacket() override;
    void SendPacket(YNetPacket* packet) override;
    void SendSecretPacket(YNetPacket* packet, uint32 offset, uint32 length) override;
    void HardwareAddress(char* address) override;
    status_t AddMulticast(const char*) override { return -1; }
    status_t RemoveMulticast(const char*) override { return -1; }
    status_t SetPromiscuous(bool on) override { return on ? -1 : 0; }
    unsigned MaxPacketSize() override;
    unsigned InterfaceType() override { return 23; }
    void Close() override;
    YIpDevice* IpDevice() override;
    void _ReservedNetDevice1() override {}

    // From the IP device.
    thread_id StartLine();
    status_t SendProtocolPacket(uint16 protocol, YNetPacket* packet);
    void Up() override;
    void Down() override;

    void Reconnect() override;
    void Disconnect() override;
    void WindowClosed() override;
    void WaitDisconnected() override;

    LCP* Lcp() { return &fLcp; }
    int32 State();
    RWStream* Stream() { return fStream; }
    const std::string& PhoneNumber() const { return fPhoneNumber; }
    void ReaderLoopEntry();   // the reader thread "tty_thread"

private:
    status_t BringUp(bool wait);
    // The window's question (made on the first dial); false when the user
    // declined.
    bool AskToDial();
    status_t BringUpLine();   // the "_bringup_thread"'s work
    PPPWindowLink Window();
    void StartNegotiation();
    thread_id StartReader();
    void CheckLine();
    void RunScript(const char* what);
    uint32 Address();
    void SetState(int32 state);   // under fStateLock, wakes waiting senders

    AsyncFramer fFramer;
    std::unique_ptr<TTY> fTty;
    std::unique_ptr<Chat> fChat;
    RWStream* fStream = nullptr;
    std::unique_ptr<PPPIP> fIpDevice;
    int32 fLinkState = kDown;
    PPPWindowLink fWindow;    // under fStateLock
    PAPWindowLogin fPapLogin;
    std::mutex fPacketLock;   // the senders, and a bring-up started by one
    std::mutex fStateLock;
    std::condition_variable fStateChanged;
    uint32 fUpCount = 0;      // link ups so far
    int32 fAskFirst = 1;
    std::string fPhoneNumber;
    std::string fSection;
    uint32 fConnectTime = 0;
    bool fClosing = false;
    LCP fLcp;
    thread_id fReader = -1;
    std::thread fBringUp;
    std::mutex fDisconnectLock;   // joins and starts of fDisconnect
    std::thread fDisconnect;
};
