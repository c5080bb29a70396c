#include "LCP.h"

#include "sockit/NetSettings.h"

#include "ground/Kernel.h"

#include <cstring>

namespace {

enum Code : uint8 {
    kConfigureRequest = 1,
    kConfigureAck,
    kConfigureNak,
    kConfigureReject,
    kTerminateRequest,
    kTerminateAck,
    kCodeReject,
    kProtocolReject,
    kEchoRequest,
    kEchoReply,
    kDiscardRequest,
};

const char kWelcome[] = "Welcome to Verdan";
constexpr int64 kPapTimeout = 5000;

std::vector<uint8> packet_bytes(YNetPacket* packet)
{
    std::vector<uint8> bytes(packet->Size());
    if (!bytes.empty())
        packet->Read(0, (char*)bytes.data(), (uint32)bytes.size());
    return bytes;
}

// The stored user name and password, or cancelled when either is empty.
bool stored_login(const char* userName, const char* password)
{
    return userName[0] != '\0' && password[0] != '\0';
}

}   // namespace

bool LCPReject::HandlePacket(YNetPacket* packet, YNetDevice*)
{
    if (packet->Size() < 4)
        return false;
    uint8 header[4];
    packet->Read(0, (char*)header, 4);
    delete packet;
    if (fLcp->State() == LCP::kOpened) {
        uint8 protocol[2] = {header[2], header[3]};
        fLcp->SendProtocolReject(protocol);
    }
    return true;
}

LCP::LCP() = default;

LCP::~LCP()
{
    std::lock_guard<std::mutex> g(fLock);
    if (fRestartTimer)
        cancel_timeout(fRestartTimer);
    if (fPapTimer)
        cancel_timeout(fPapTimer);
    fRestartTimer = fPapTimer = 0;
    if (fRegistered)
        unregister_packet_handler(this, fDevice);
    if (fRejecter) {
        unregister_packet_handler(fRejecter, fDevice);
        delete fRejecter;
    }
}

status_t LCP::Init(YNetDevice* device, const char* section)
{
    {
        std::lock_guard<std::mutex> g(fLock);
        fDevice = device;
        fState = kStarting;
        fLower = fUpper = nullptr;
        fMaxRestarts = 10;
        fRestartCount = 0;
        fPapTimer = 0;
        fRestartTime = 3000;
        uint32 a = (uint32)system_time() & 0xFFFF;
        snooze(1);
        uint32 b = (uint32)system_time() & 0xFFFF;
        fMagic = (a << 16) | b;
        if (fMagic == 0)
            fMagic = 0x5EED0001;
        fRequestMru = fRequestMagic = fRequestPfc = fRequestAcfc = 1;
        fUserName[0] = fPassword[0] = '\0';
        if (section) {
            if (!_netconfig_find(section, "SERVER_USERNAME", fUserName, sizeof fUserName))
                fUserName[0] = '\0';
            if (!_netconfig_find(section, "SERVER_PASSWORD", fPassword, sizeof fPassword))
                fPassword[0] = '\0';
        }
    }
    if (!fRegistered) {
        register_packet_handler(this, device, 0);
        fRegistered = true;
        fRejecter = new LCPReject(this);
        register_packet_handler(fRejecter, device, -1);
    }
    return 0;
}

void LCP::SetCredentials(const char* userName, const char* password)
{
    std::lock_guard<std::mutex> g(fLock);
    strncpy(fUserName, userName, sizeof fUserName - 1);
    strncpy(fPassword, password, sizeof fPassword - 1);
}

int32 LCP::State()
{
    std::lock_guard<std::mutex> g(fLock);
    return fState;
}

uint32 LCP::PeerMru()
{
    std::lock_guard<std::mutex> g(fLock);
    return fPeerMru < 1500 ? fPeerMru : 1500;
}

uint32 LCP::PeerAccm()
{
    std::lock_guard<std::mutex> g(fLock);
    return fPeerAccm;
}

uint16 LCP::AuthProtocol()
{
    std::lock_guard<std::mutex> g(fLock);
    return fAuthProtocol;
}

// Packets -------------------------------------------------------------------

void LCP::Send(uint16 protocol, const std::vector<uint8>& packet)
{
    if (!fDevice)
        return;
    YNetPacket* p = new YStandardPacket((uint32)packet.size() + 4);
    uint8 header[4] = {0xFF, 0x03, (uint8)(protocol >> 8), (uint8)protocol};
    p->Write(0, (const char*)header, 4);
    if (!packet.empty())
        p->Write(4, (const char*)packet.data(), (uint32)packet.size());
    fDevice->SendPacket(p);
}

void LCP::Send(uint8 code, uint8 id, const uint8* data, size_t length)
{
    std::vector<uint8> packet(4 + length);
    packet[0] = code;
    packet[1] = id;
    packet[2] = (uint8)((4 + length) >> 8);
    packet[3] = (uint8)(4 + length);
    if (length)
        memcpy(packet.data() + 4, data, length);
    if (code == kConfigureRequest)
        fSentRequestId = id;
    Send(Protocol(), packet);
}

bool LCP::AnswersOurRequest(uint8 id) const
{
    return fSentRequestId == int32(id);
}

void LCP::SendProtocolReject(const uint8 protocol[2])
{
    std::lock_guard<std::mutex> g(fLock);
    Send(kProtocolReject, fNextId++, protocol, 2);
}

void LCP::SendConfigureRequest()
{
    std::vector<uint8> options = {2, 6, 0, 0, 0, 0};
    if (fRequestMagic) {
        uint8 m[6] = {5, 6, (uint8)(fMagic >> 24), (uint8)(fMagic >> 16), (uint8)(fMagic >> 8), (uint8)fMagic};
        options.insert(options.end(), m, m + 6);
    }
    if (fRequestMru) {
        uint8 m[4] = {1, 4, 1500 >> 8, 1500 & 0xFF};
        options.insert(options.end(), m, m + 4);
    }
    if (fRequestPfc)
        options.insert(options.end(), {7, 2});
    if (fRequestAcfc)
        options.insert(options.end(), {8, 2});
    Send(kConfigureRequest, fNextId++, options.data(), options.size());
}

bool LCP::TrimControl(std::vector<uint8>& data)
{
    if (data.size() < 4)
        return false;
    size_t length = ((size_t)data[2] << 8) | data[3];
    if (length < 4 || data.size() < length)
        return false;
    data.resize(length);
    return true;
}

void LCP::ResetOptionLists()
{
    fNakList.clear();
    fRejectList.clear();
}

void LCP::AppendOption(std::vector<uint8>& list, const uint8* option, size_t length)
{
    list.insert(list.end(), option, option + length);
}

int LCP::CheckConfigureRequest(const uint8* packet, size_t length, uint8 id)
{
    ResetOptionLists();
    fPeerMru = 1500;
    fPeerAccm = 0xFFFFFFFF;
    fAuthProtocol = 0;
    size_t at = 4;
    while (at < length) {
        if (at + 1 >= length)
            return -1;
        uint8 type = packet[at];
        size_t optionLength = packet[at + 1];
        if (optionLength < 2 || at + optionLength > length)
            return -1;
        const uint8* option = packet + at;
        const uint8* value = option + 2;
        size_t valueLength = optionLength - 2;
        switch (type) {
        case 1:
            if (valueLength < 2)
                return -1;
            fPeerMru = (uint16)((value[0] << 8) | value[1]);
            break;
        case 2:
            if (valueLength < 4)
                return -1;
            fPeerAccm = ((uint32)value[0] << 24) | ((uint32)value[1] << 16) | ((uint32)value[2] << 8) | value[3];
            break;
        case 3: {
            if (valueLength < 2)
                return -1;
            fAuthProtocol = (uint16)((value[0] << 8) | value[1]);
            if (fAuthProtocol != kProtocolPAP) {
                // Suggest PAP, in the option's own four-octet form (the
                // algorithm octet of CHAP does not belong to it).
                uint8 pap[4] = {3, 4, kProtocolPAP >> 8, kProtocolPAP & 0xFF};
                AppendOption(fNakList, pap, 4);
                fAuthProtocol = kProtocolPAP;
            }
            break;
        }
        case 5:
            if (valueLength < 4) {
                fNakList.clear();
                return -1;
            }
            if ((((uint32)value[0] << 24) | ((uint32)value[1] << 16) | ((uint32)value[2] << 8) | value[3]) == fMagic)
                return -1;   // our own request looped back
            break;
        case 7:
        case 8:
            break;
        default:
            AppendOption(fRejectList, option, optionLength);
            break;
        }
        at += optionLength;
    }
    fRequestId = id;
    if (!fNakList.empty() || !fRejectList.empty())
        return 0;
    fLastRequest.assign(packet, packet + length);
    fHaveLastRequest = true;
    return 1;
}

void LCP::ConfigureRejected(const uint8* packet, size_t length)
{
    for (size_t at = 4; at + 1 < length;) {
        size_t optionLength = packet[at + 1];
        if (optionLength < 2 || at + optionLength > length)
            break;
        switch (packet[at]) {
        case 1: fRequestMru = 0; break;
        case 5: fRequestMagic = 0; break;
        case 7: fRequestPfc = 0; break;
        case 8: fRequestAcfc = 0; break;
        }
        at += optionLength;
    }
}

bool LCP::HandlePacket(YNetPacket* packet, YNetDevice* device)
{
    if (device != fDevice || packet->Size() < 4)
        return false;
    uint8 header[4];
    packet->Read(0, (char*)header, 4);
    uint16 protocol = (uint16)((header[2] << 8) | header[3]);
    if (protocol != kProtocolLCP && protocol != kProtocolPAP)
        return false;
    std::vector<uint8> data = packet_bytes(packet);
    delete packet;
    data.erase(data.begin(), data.begin() + 4);
    if (!TrimControl(data))
        return true;
    {
        std::lock_guard<std::mutex> g(fLock);
        if (protocol == kProtocolPAP) {
            HandlePap(data);
        } else {
            uint8 code = data[0], id = data[1];
            switch (code) {
            case kConfigureRequest: {
                int r = CheckConfigureRequest(data.data(), data.size(), id);
                if (r == 1)
                    Signal(kRcrPlus);
                else if (r == 0)
                    Signal(kRcrMinus);
                break;
            }
            // An answer to an earlier request (the peer's repeat of a
            // late answer) is dropped: taken, it would open the link
            // before the peer has, or restart the negotiation.
            case kConfigureAck:
                if (AnswersOurRequest(id))
                    Signal(kRca);
                break;
            case kConfigureNak:
                if (AnswersOurRequest(id))
                    Signal(kRcn);
                break;
            case kConfigureReject:
                if (!AnswersOurRequest(id))
                    break;
                ConfigureRejected(data.data(), data.size());
                Signal(kRcn);
                break;
            case kTerminateRequest:
                fTerminateId = id;
                Signal(kRtr);
                break;
            case kTerminateAck: Signal(kRta); break;
            case kCodeReject: Signal(kRxj); break;
            case kProtocolReject:
            case kEchoReply:
            case kDiscardRequest:
                break;
            case kEchoRequest:
                if (fState == kOpened && data.size() >= 8) {
                    std::vector<uint8> reply(data.begin() + 4, data.end());
                    reply[0] = (uint8)(fMagic >> 24);
                    reply[1] = (uint8)(fMagic >> 16);
                    reply[2] = (uint8)(fMagic >> 8);
                    reply[3] = (uint8)fMagic;
                    Send(kEchoReply, id, reply.data(), reply.size());
                }
                break;
            default: Signal(kRuc); break;
            }
        }
    }
    RunQueued();
    return true;
}

// PAP client ----------------------------------------------------------------

void LCP::HandlePap(const std::vector<uint8>& data)
{
    if (fState != kOpened) {
        if (fPapTimer)
            cancel_timeout(fPapTimer);
        fPapTimer = 0;
        return;
    }
    if (!fUpper)
        return;
    switch (data[0]) {
    case 1: {   // the peer authenticates itself to us: welcome it
        uint8 reply[1 + sizeof kWelcome - 1];
        reply[0] = (uint8)(sizeof kWelcome - 1);
        memcpy(reply + 1, kWelcome, sizeof kWelcome - 1);
        std::vector<uint8> packet = {2, data[1], 0, (uint8)(5 + sizeof kWelcome - 1)};
        packet.insert(packet.end(), reply, reply + sizeof reply);
        Send(kProtocolPAP, packet);
        break;
    }
    case 2:
        if (fPapTimer)
            cancel_timeout(fPapTimer);
        fPapTimer = 0;
        Queue(kNotifyUp);
        break;
    case 3:
        if (fPapTimer)
            cancel_timeout(fPapTimer);
        fPapTimer = 0;
        Queue(kStartPap, 2);
        break;
    }
}

// Under fLock: builds and sends the request, then starts the PAP time-out.
void LCP::SendPapRequest(int32 attempt)
{
    size_t user = strnlen(fUserName, 255), secret = strnlen(fPassword, 255);
    std::vector<uint8> packet = {1, (uint8)attempt, (uint8)((6 + user + secret) >> 8), (uint8)(6 + user + secret)};
    packet.push_back((uint8)user);
    packet.insert(packet.end(), fUserName, fUserName + user);
    packet.push_back((uint8)secret);
    packet.insert(packet.end(), fPassword, fPassword + secret);
    if (SecretSender* secretSender = dynamic_cast<SecretSender*>(fDevice)) {
        YNetPacket* p = new YStandardPacket((uint32)packet.size() + 4);
        uint8 header[4] = {0xFF, 0x03, kProtocolPAP >> 8, kProtocolPAP & 0xFF};
        p->Write(0, (const char*)header, 4);
        p->Write(4, (const char*)packet.data(), (uint32)packet.size());
        secretSender->SendSecretPacket(p, (uint32)(4 + 4 + 1 + user + 1), (uint32)secret);
    } else {
        Send(kProtocolPAP, packet);
    }
    fPapTimer = set_timeout(this, kPapTimeout);
}

// The login (outside the lock), then the request.
void LCP::StartPap(int32 attempt)
{
    char user[256], secret[256];
    {
        std::lock_guard<std::mutex> g(fLock);
        if (fPapTimer || fState != kOpened)
            return;
        memcpy(user, fUserName, sizeof user);
        memcpy(secret, fPassword, sizeof secret);
    }
    bool go = fLogin ? fLogin->Login(attempt, user, secret) : stored_login(user, secret);
    if (!go)
        return;
    std::lock_guard<std::mutex> g(fLock);
    memcpy(fUserName, user, sizeof fUserName);
    memcpy(fPassword, secret, sizeof fPassword);
    fUserName[255] = fPassword[255] = '\0';
    if (fPapTimer || fState != kOpened)
        return;
    SendPapRequest(attempt);
}

// Time-outs ------------------------------------------------------------------

void LCP::Timeout(uint32 id)
{
    {
        std::lock_guard<std::mutex> g(fLock);
        if (id == 0)
            return;
        if (id == fPapTimer) {
            fPapTimer = 0;
            if (fState == kOpened)
                SendPapRequest(0);
        } else if (id == fRestartTimer) {
            fRestartTimer = 0;
            if (fRestartCount < fMaxRestarts) {
                fRestartCount++;
                Signal(kTimeoutPlus);
            } else {
                fRestartCount = 0;
                Signal(kTimeoutMinus);
            }
        }
    }
    RunQueued();
}

void LCP::StartTimer()
{
    if (fRestartTimer)
        cancel_timeout(fRestartTimer);
    fRestartTimer = set_timeout(this, fRestartTime);
}

void LCP::Zero()
{
    if (fRestartTimer)
        cancel_timeout(fRestartTimer);
    fRestartTimer = 0;
    fRestartCount = 0;
}

// The automaton -------------------------------------------------------------

void LCP::Up()
{
    {
        std::lock_guard<std::mutex> g(fLock);
        Signal(kUp);
    }
    RunQueued();
}

void LCP::Down()
{
    {
        std::lock_guard<std::mutex> g(fLock);
        Signal(kDown);
    }
    RunQueued();
}

void LCP::Close()
{
    {
        std::lock_guard<std::mutex> g(fLock);
        Signal(kClose);
    }
    RunQueued();
}

void LCP::LinkUp()
{
    if (fUpper && fAuthProtocol)
        Queue(kStartPap, 1);
    else
        Queue(kNotifyUp);
}

void LCP::LinkDown()
{
    if (fPapTimer)
        cancel_timeout(fPapTimer);
    fPapTimer = 0;
    Queue(kNotifyDown);
}

void LCP::Signal(Event event)
{
    auto scr = [this] { SendConfigureRequest(); };
    auto sca = [this] {
        if (!fHaveLastRequest)
            return;
        std::vector<uint8> ack = fLastRequest;
        ack[0] = kConfigureAck;
        Send(Protocol(), ack);
    };
    auto scn = [this] {
        if (!fRejectList.empty())
            Send(kConfigureReject, fRequestId, fRejectList.data(), fRejectList.size());
        else
            Send(kConfigureNak, fRequestId, fNakList.data(), fNakList.size());
    };
    auto str = [this] {
        Send(kTerminateRequest, fNextId++, nullptr, 0);
        StartTimer();
    };
    auto sta = [this] { Send(kTerminateAck, fTerminateId, nullptr, 0); };
    auto scj = [this] { Send(kCodeReject, fNextId++, nullptr, 0); };
    int32 s = fState;
    switch (event) {
    case kUp:
        if (s == kInitial) {
            fState = kClosed;
        } else if (s == kStarting) {
            StartTimer();
            scr();
            fState = kReqSent;
        }
        break;
    case kDown:
        if (s == kClosed || s == kClosing)
            fState = kInitial;
        else if (s == kStopped || s == kStopping)
            fState = kStarting;
        else if (s == kReqSent || s == kAckRcvd || s == kAckSent || s == kOpened) {
            fState = kStarting;
            LinkDown();
        }
        if (fState != s)
            Zero();
        break;
    case kClose:
        if (s == kStarting)
            fState = kInitial;
        else if (s == kStopped)
            fState = kClosed;
        else if (s == kStopping)
            fState = kClosing;
        else if (s == kReqSent || s == kAckRcvd || s == kAckSent || s == kOpened) {
            StartTimer();
            str();
            fState = kClosing;
            if (s == kOpened)
                LinkDown();
        }
        break;
    case kTimeoutPlus:
        if (s == kClosing || s == kStopping) {
            str();
        } else if (s == kReqSent || s == kAckSent) {
            StartTimer();
            scr();
        } else if (s == kAckRcvd) {
            StartTimer();
            scr();
            fState = kReqSent;
        }
        break;
    case kTimeoutMinus:
        if (s == kClosing) {
            fState = kClosed;
            LinkDown();
        } else if (s == kStopping || s == kReqSent || s == kAckRcvd || s == kAckSent) {
            fState = kStopped;
            LinkDown();
        }
        break;
    case kRcrPlus:
        switch (s) {
        case kClosed: sta(); break;
        case kStopped:
            StartTimer();
            scr();
            sca();
            fState = kAckSent;
            break;
        case kReqSent:
            sca();
            fState = kAckSent;
            break;
        case kAckRcvd:
            Zero();
            sca();
            fState = kOpened;
            LinkUp();
            break;
        case kAckSent: sca(); break;
        case kOpened:
            scr();
            sca();
            fState = kAckSent;
            LinkDown();
            break;
        }
        break;
    case kRcrMinus:
        switch (s) {
        case kClosed: sta(); break;
        case kStopped:
            StartTimer();
            scr();
            scn();
            fState = kReqSent;
            break;
        case kReqSent:
        case kAckRcvd: scn(); break;
        case kAckSent:
            scn();
            fState = kReqSent;
            break;
        case kOpened:
            scr();
            scn();
            fState = kReqSent;
            LinkDown();
            break;
        }
        break;
    case kRca:
        switch (s) {
        case kClosed:
        case kStopped: sta(); break;
        case kReqSent:
            StartTimer();
            fState = kAckRcvd;
            break;
        case kAckRcvd:
            scr();
            fState = kReqSent;
            break;
        case kAckSent:
            Zero();
            fState = kOpened;
            LinkUp();
            break;
        }
        break;
    case kRcn:
        switch (s) {
        case kClosed:
        case kStopped: sta(); break;
        case kReqSent:
        case kAckSent:
            StartTimer();
            scr();
            break;
        case kAckRcvd:
            scr();
            fState = kReqSent;
            break;
        case kOpened:
            scr();
            fState = kReqSent;
            LinkDown();
            break;
        }
        break;
    case kRtr:
        switch (s) {
        case kClosed:
        case kStopped:
        case kClosing:
        case kStopping:
        case kReqSent: sta(); break;
        case kAckRcvd:
        case kAckSent:
            sta();
            fState = kReqSent;
            break;
        case kOpened:
            Zero();
            sta();
            fState = kStopping;
            LinkDown();
            break;
        }
        break;
    case kRta:
        switch (s) {
        case kClosing:
            fState = kClosed;
            LinkDown();
            break;
        case kStopping:
            fState = kStopped;
            LinkDown();
            break;
        case kAckRcvd: fState = kReqSent; break;
        case kOpened:
            scr();
            fState = kReqSent;
            LinkDown();
            break;
        }
        break;
    case kRxj:
        if (s == kAckRcvd)
            fState = kReqSent;
        break;
    case kRuc:
        if (s >= kClosed && s <= kAckSent) {
            scj();
        } else if (s == kOpened) {
            scj();
            scr();
            fState = kReqSent;
            LinkDown();
        }
        break;
    }
}

// Notifications, in order, outside the lock --------------------------------

void LCP::Queue(Action action, int32 argument)
{
    fQueue.push_back({action, argument});
}

void LCP::RunQueued()
{
    std::unique_lock<std::mutex> l(fLock);
    if (fRunning)
        return;   // the thread running the queue takes these too
    fRunning = true;
    while (!fQueue.empty()) {
        Queued q = fQueue.front();
        fQueue.pop_front();
        LCP* upper = fUpper;
        UpDown* owner = fOwner;
        l.unlock();
        switch (q.action) {
        case kNotifyUp:
            if (upper)
                upper->Up();
            else if (owner)
                owner->Up();
            break;
        case kNotifyDown:
            if (upper)
                upper->Down();
            else if (owner)
                owner->Down();
            break;
        case kStartPap: StartPap(q.argument); break;
        }
        l.lock();
    }
    fRunning = false;
}
