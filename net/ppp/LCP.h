#pragma once
// The link control protocol of the ppp add-on, and the option negotiation
// automaton of RFC 1661 that the IP control protocol reuses. When the link
// opens and the peer demanded authentication it runs the client side of
// PAP (RFC 1334). LCPReject answers every protocol nobody handles with a
// Protocol-Reject.
//
// Events of one layer come from several threads (the reader thread, the
// kit's event thread, bring-up and disconnect); each layer serialises them
// with a lock of its own. What a transition tells other layers (this layer
// up or down, the PAP login) is queued under the lock and run after it is
// released, in order, by one thread at a time, so that no layer calls
// another while holding its own lock and the PAP login may wait freely.

#include "iface/NetDevice.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

constexpr uint16 kProtocolLCP = 0xC021;
constexpr uint16 kProtocolPAP = 0xC023;
constexpr uint16 kProtocolIPCP = 0x8021;
constexpr uint16 kProtocolIP = 0x0021;

// The network-down error a sender gets when the link is not there.
constexpr status_t kNetworkDown = (status_t)0x80007018;

// The link's up and down, told to the layer's owner.
class UpDown {
public:
    virtual void Up() = 0;
    virtual void Down() = 0;
protected:
    ~UpDown() = default;
};

// The PAP login: given the attempt number and the stored user name and
// password (256 octets each, which it may change), true to send them,
// false when the user cancelled.
class PapLogin {
public:
    virtual bool Login(int32 attempt, char* userName, char* password) = 0;
protected:
    ~PapLogin() = default;
};

// A device that can send a frame whose octets [offset, offset + length)
// carry a password, so that raw byte logs show them masked.
class SecretSender {
public:
    virtual void SendSecretPacket(YNetPacket* packet, uint32 offset, uint32 length) = 0;
protected:
    ~SecretSender() = default;
};

class LCP;

class LCPReject : public YPacketHandler {
public:
    explicit LCPReject(LCP* lcp) : fLcp(lcp) {}
    bool HandlePacket(YNetPacket* packet, YNetDevice* device) override;

private:
    LCP* fLcp;
};

class LCP : public YPacketHandler, public YTimeoutHandler {
public:
    enum AutomatonState {
        kInitial = 0,
        kStarting,
        kClosed,
        kStopped,
        kClosing,
        kStopping,
        kReqSent,
        kAckRcvd,
        kAckSent,
        kOpened,
    };

    LCP();
    ~LCP() override;

    // Registers the layer for the device and reads the user name and
    // password of the interface's section (none read when `section` is
    // null).
    status_t Init(YNetDevice* device, const char* section);

    bool HandlePacket(YNetPacket* packet, YNetDevice* device) override;
    void Timeout(uint32 id) override;

    virtual void Up();
    void Down();
    void Close();

    uint32 PeerMru();
    uint32 PeerAccm();
    int32 State();
    uint16 AuthProtocol();
    void SetOwner(UpDown* owner) { fOwner = owner; }
    void SetUpper(LCP* upper)
    {
        std::lock_guard<std::mutex> g(fLock);
        fUpper = upper;
    }
    YNetDevice* Device() const { return fDevice; }
    void SetLogin(PapLogin* login) { fLogin = login; }
    void SetRestartTime(int32 milliseconds) { fRestartTime = milliseconds; }
    uint32 Magic() const { return fMagic; }
    const char* UserName() const { return fUserName; }
    void SetCredentials(const char* userName, const char* password);
    // A Protocol-Reject naming the two protocol octets.
    void SendProtocolReject(const uint8 protocol[2]);

    // Options of a Configure-Request: -1 ignore it, 0 send the Nak or
    // Reject list, 1 acceptable.
    virtual int CheckConfigureRequest(const uint8* packet, size_t length, uint8 id);

protected:
    enum Event { kUp, kDown, kClose, kTimeoutPlus, kTimeoutMinus, kRcrPlus, kRcrMinus, kRca, kRcn, kRtr,
        kRta, kRxj, kRuc };
    enum Action { kNotifyUp, kNotifyDown, kStartPap };

    virtual void SendConfigureRequest();
    virtual void ConfigureRejected(const uint8* packet, size_t length);
    // The protocol of the packets this layer sends.
    uint16 Protocol() const { return fLower ? kProtocolIPCP : kProtocolLCP; }
    // Parses the code-id-length header of a control packet held in `data`
    // (after the PPP header): false when it is malformed; cuts the data
    // to its length field.
    static bool TrimControl(std::vector<uint8>& data);
    // Packets and locks, for IPCP.
    void Send(uint8 code, uint8 id, const uint8* data, size_t length);
    void Send(uint16 protocol, const std::vector<uint8>& packet);
    // Whether a Configure-Ack, -Nak or -Reject of this identifier answers
    // the last Configure-Request sent (an answer to an older one does not).
    bool AnswersOurRequest(uint8 id) const;
    void Signal(Event event);   // under fLock
    void Queue(Action action, int32 argument = 0);
    void RunQueued();           // after fLock is released
    void StartTimer();
    void Zero();
    void ResetOptionLists();
    void AppendOption(std::vector<uint8>& list, const uint8* option, size_t length);
    void LinkUp();
    void LinkDown();

    std::mutex fLock;
    YNetDevice* fDevice = nullptr;
    uint8 fNextId = 0;
    std::vector<uint8> fLastRequest;   // empty when none
    bool fHaveLastRequest = false;
    uint8 fRequestId = 0;
    int32 fSentRequestId = -1;   // of the last Configure-Request sent, -1 before one
    uint8 fTerminateId = 0;
    std::vector<uint8> fNakList;
    std::vector<uint8> fRejectList;
    int32 fState = kClosed;
    int32 fMaxRestarts = 10;
    int32 fRestartCount = 0;
    int32 fRestartTime = 3000;
    uint16 fPeerMru = 1500;
    uint32 fPeerAccm = 0xFFFFFFFF;
    uint32 fRestartTimer = 0;
    uint32 fPapTimer = 0;
    LCP* fLower = nullptr;
    LCP* fUpper = nullptr;
    LCPReject* fRejecter = nullptr;
    uint32 fMagic = 0;
    uint16 fAuthProtocol = 0;
    UpDown* fOwner = nullptr;
    int32 fRequestMru = 1;
    int32 fRequestMagic = 1;
    int32 fRequestPfc = 1;
    int32 fRequestAcfc = 1;
    char fUserName[256] = {};
    char fPassword[256] = {};
    PapLogin* fLogin = nullptr;
    bool fRegistered = false;

private:
    void HandlePap(const std::vector<uint8>& data);
    void SendPapRequest(int32 attempt);
    void StartPap(int32 attempt);

    struct Queued {
        Action action;
        int32 argument;
    };
    std::deque<Queued> fQueue;
    bool fRunning = false;   // a thread is running the queue
};
