#include "AsyncFramer.h"

namespace {

// The table that follows from the polynomial.
struct FcsTable {
    uint16 entries[256];
    FcsTable()
    {
        for (unsigned b = 0; b < 256; b++) {
            uint16 v = (uint16)b;
            for (int i = 0; i < 8; i++)
                v = (v & 1) ? (uint16)((v >> 1) ^ 0x8408) : (uint16)(v >> 1);
            entries[b] = v;
        }
    }
};
const FcsTable kTable;

}   // namespace

uint16 ppp_fcs16(uint16 fcs, const uint8* data, size_t size)
{
    while (size--)
        fcs = (uint16)((fcs >> 8) ^ kTable.entries[(fcs ^ *data++) & 0xFF]);
    return fcs;
}

AsyncFramer::AsyncFramer(YNetDevice* device) : fDevice(device) {}

status_t AsyncFramer::Init(RWStream* stream)
{
    fState = 0;
    fStream = stream;
    fReceive.clear();
    fTransmit.clear();
    fSendMap = 0xFFFFFFFF;
    return 0;
}

void AsyncFramer::SetSendMap(uint32 map)
{
    std::lock_guard<std::mutex> g(fSendLock);
    fSendMap = map;
}

void AsyncFramer::Append(uint8 octet)
{
    if (octet == 0x7D || octet == 0x7E || (octet < 0x20 && (fSendMap & (1u << octet)))) {
        fTransmit.push_back(0x7D);
        fTransmit.push_back(octet ^ 0x20);
    } else {
        fTransmit.push_back(octet);
    }
}

void AsyncFramer::SendFrame(YNetPacket* packet)
{
    SendFrame(packet, 0, 0);
}

void AsyncFramer::SendFrame(YNetPacket* packet, uint32 secretOffset, uint32 secretLength)
{
    std::vector<uint8> data(packet->Size());
    if (!data.empty())
        packet->Read(0, (char*)data.data(), (uint32)data.size());
    delete packet;
    std::lock_guard<std::mutex> g(fSendLock);
    uint16 fcs = (uint16)~ppp_fcs16(kPppInitialFcs, data.data(), data.size());
    fTransmit.clear();
    fTransmit.push_back(0x7E);
    size_t secretStart = 0, secretEnd = 0;
    for (size_t i = 0; i < data.size(); i++) {
        if (secretLength && i == secretOffset)
            secretStart = fTransmit.size();
        Append(data[i]);
        if (secretLength && i + 1 == (size_t)secretOffset + secretLength)
            secretEnd = fTransmit.size();
    }
    Append((uint8)(fcs & 0xFF));
    Append((uint8)(fcs >> 8));
    fTransmit.push_back(0x7E);
    if (!fStream)
        return;
    if (secretEnd > secretStart)
        fStream->WriteSecret(fTransmit.data(), fTransmit.size(), secretStart, secretEnd - secretStart);
    else
        fStream->Write(fTransmit.data(), fTransmit.size());
}

void AsyncFramer::Deliver()
{
    if (fReceive.empty())
        return;
    size_t n = fReceive.size();
    // The FCS over everything including itself leaves the good value.
    if (n < 2 || ppp_fcs16(kPppInitialFcs, fReceive.data(), n) != kPppGoodFcs)
        return;
    if (n < 6)
        return;
    const uint8* d = fReceive.data();
    size_t body = n - 2;
    std::vector<uint8> frame;
    frame.reserve(body + 3);
    size_t at = 0;
    if (d[0] == 0xFF) {
        if (body < 2 || d[1] != 0x03)
            return;
        at = 2;
    }
    frame.push_back(0xFF);
    frame.push_back(0x03);
    if (at >= body)
        return;
    if (d[at] & 1) {
        frame.push_back(0x00);   // a compressed one-octet protocol
    }
    frame.insert(frame.end(), d + at, d + body);
    if (frame.size() < 4)
        return;
    YStandardPacket* packet = new YStandardPacket((uint32)frame.size());
    packet->Write(0, (const char*)frame.data(), (uint32)frame.size());
    deliver_packet(packet, fDevice);
}

void AsyncFramer::Receive(const uint8* bytes, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        uint8 octet = bytes[i];
        switch (fState) {
        case 0:
            if (octet == 0x7E)
                fState = 1;
            break;
        case 1:
            if (octet == 0x7E) {
                Deliver();
                fReceive.clear();
            } else if (octet == 0x7D) {
                fState = 2;
            } else if (fReceive.size() >= kMaxFrame) {
                fReceive.clear();
                fState = 3;
            } else {
                fReceive.push_back(octet);
            }
            break;
        case 2:
            if (octet == 0x7E) {
                // An aborted frame: it and the rest of this chunk are dropped.
                fReceive.clear();
                fState = 1;
                return;
            }
            if (fReceive.size() >= kMaxFrame) {
                fReceive.clear();
                fState = 3;
                break;
            }
            fReceive.push_back(octet ^ 0x20);
            fState = 1;
            break;
        case 3:
            if (octet == 0x7E)
                fState = 1;
            break;
        }
    }
}
