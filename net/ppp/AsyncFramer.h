#pragma once
// Asynchronous HDLC-like framing of RFC 1662: packets of the device kit
// become octet-stuffed frames with the 16-bit FCS, and the octets read from
// the line become packets again, delivered to the PPP device.

#include "RWStream.h"

#include "iface/NetDevice.h"

#include <mutex>
#include <vector>

// The 16-bit frame check sequence (initial 0xFFFF, reflected polynomial
// 0x8408) over `size` octets, not complemented.
uint16 ppp_fcs16(uint16 fcs, const uint8* data, size_t size);
constexpr uint16 kPppInitialFcs = 0xFFFF;
constexpr uint16 kPppGoodFcs = 0xF0B8;

class AsyncFramer {
public:
    explicit AsyncFramer(YNetDevice* device);
    status_t Init(RWStream* stream);
    // Encodes one frame and writes it with one write; consumes the packet.
    void SendFrame(YNetPacket* packet);
    // The same for a frame whose data octets [offset, offset + length)
    // carry a password: raw byte logs show them masked.
    void SendFrame(YNetPacket* packet, uint32 secretOffset, uint32 secretLength);
    // Feeds octets from the line; good frames go to the device.
    void Receive(const uint8* bytes, size_t count);
    void SetSendMap(uint32 map);

    // Frames longer than this between two flags are dropped: the peer
    // decides what arrives, so the buffer is bounded.
    static constexpr size_t kMaxFrame = 16384;

private:
    void Append(uint8 octet);
    void Deliver();

    int32 fState = 0;   // 0 hunting, 1 in a frame, 2 after an escape, 3 dropping an overlong frame
    RWStream* fStream = nullptr;
    std::vector<uint8> fReceive;
    std::vector<uint8> fTransmit;
    YNetDevice* fDevice;
    std::mutex fSendLock;   // one frame at a time in the transmit buffer
    uint32 fSendMap = 0xFFFFFFFF;
};
