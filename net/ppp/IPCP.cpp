#include "IPCP.h"

#include <cstring>

status_t IPCP::Init(LCP* lcp, YIpReceiver* receiver)
{
    {
        std::lock_guard<std::mutex> g(fLock);
        fDevice = lcp->Device();
        fState = kStarting;
        fLower = lcp;
        fUpper = nullptr;
        fRestartTime = 3000;
        fRestartTimer = 0;
        fRestartCount = 0;
        fMaxRestarts = 10;
        fReceiver = receiver;
        fRequestAddress = 1;
        fAcceptAddress = receiver && receiver->Address() == 0;
        fNakNext = 1;
    }
    lcp->SetUpper(this);
    if (!fRegistered) {
        register_packet_handler(this, fDevice, 0);
        fRegistered = true;
    }
    return 0;
}

void IPCP::Up()
{
    if (!fLower || fLower->State() != kOpened)
        return;
    LCP::Up();
}

void IPCP::SendConfigureRequest()
{
    if (!fRequestAddress) {
        Send(1, fNextId++, nullptr, 0);
        return;
    }
    uint32 address = fReceiver ? fReceiver->Address() : 0;   // network byte order
    uint8 option[6] = {3, 6};
    memcpy(option + 2, &address, 4);
    Send(1, fNextId++, option, sizeof option);
}

void IPCP::ApplyNak(const uint8* packet, size_t length)
{
    for (size_t at = 4; at + 1 < length;) {
        size_t optionLength = packet[at + 1];
        if (optionLength < 2 || at + optionLength > length)
            return;
        if (packet[at] == 3 && optionLength >= 6 && fAcceptAddress && fReceiver) {
            uint32 address;
            memcpy(&address, packet + at + 2, 4);
            fReceiver->SetAddress(address);
        }
        at += optionLength;
    }
}

int IPCP::CheckConfigureRequest(const uint8* packet, size_t length, uint8 id)
{
    ResetOptionLists();
    size_t at = 4;
    while (at < length) {
        if (at + 1 >= length)
            return -1;
        uint8 type = packet[at];
        size_t optionLength = packet[at + 1];
        if (optionLength < 2 || at + optionLength > length)
            return -1;
        const uint8* option = packet + at;
        size_t valueLength = optionLength - 2;
        if (type == 2) {
            bool plain = valueLength >= 2 && option[2] == 0x00 && option[3] == 0x21;
            if (!plain) {
                if (fNakNext) {
                    std::vector<uint8> suggestion(option, option + optionLength);
                    if (valueLength >= 2) {
                        suggestion[2] = 0x00;
                        suggestion[3] = 0x21;
                    }
                    AppendOption(fNakList, suggestion.data(), suggestion.size());
                } else {
                    AppendOption(fRejectList, option, optionLength);
                }
                fNakNext = !fNakNext;
            }
        } else if (type == 3) {
            if (valueLength < 4)
                return -1;
        } else {
            AppendOption(fRejectList, option, optionLength);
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

bool IPCP::HandlePacket(YNetPacket* packet, YNetDevice* device)
{
    if (device != fDevice || packet->Size() < 4)
        return false;
    uint8 header[4];
    packet->Read(0, (char*)header, 4);
    if (((header[2] << 8) | header[3]) != kProtocolIPCP)
        return false;
    std::vector<uint8> data(packet->Size());
    packet->Read(0, (char*)data.data(), (uint32)data.size());
    delete packet;
    data.erase(data.begin(), data.begin() + 4);
    if (!TrimControl(data))
        return true;
    if (!fLower || fLower->State() != kOpened)
        return true;
    {
        std::lock_guard<std::mutex> g(fLock);
        uint8 code = data[0], id = data[1];
        switch (code) {
        case 1: {
            int r = CheckConfigureRequest(data.data(), data.size(), id);
            if (r == 1)
                Signal(kRcrPlus);
            else if (r == 0)
                Signal(kRcrMinus);
            break;
        }
        case 2:
            if (AnswersOurRequest(id))
                Signal(kRca);
            break;
        case 3:
            if (!AnswersOurRequest(id))
                break;
            ApplyNak(data.data(), data.size());
            Signal(kRcn);
            break;
        case 4:
            if (!AnswersOurRequest(id))
                break;
            Signal(kRcn);
            fRequestAddress = 0;
            break;
        case 5:
            fTerminateId = id;
            Signal(kRtr);
            break;
        case 6: Signal(kRta); break;
        case 7: Signal(kRxj); break;
        default: Signal(kRuc); break;
        }
    }
    RunQueued();
    return true;
}
