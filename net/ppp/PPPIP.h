#pragma once
// The IP device of a PPP link: the net server sends and receives IP
// datagrams through it. It owns the link's IPCP and passes IPCP's Up and
// Down to the PPP device.

#include "IPCP.h"

#include <atomic>

class PPP;

class PPPIP : public YIpDevice, public YPacketHandler, public UpDown {
public:
    PPPIP() = default;
    ~PPPIP() override;
    status_t Init(PPP* device);

    status_t SendPacket(uint32 nextHop, YNetPacket* packet) override;
    int32 Flags() override { return 1; }
    unsigned MaxPacketSize() override;
    YNetPacket* NewPacket() override;
    status_t Start(YIpReceiver* receiver) override;
    void Close() override;
    void _ReservedIpDevice1() override {}

    bool HandlePacket(YNetPacket* packet, YNetDevice* device) override;
    void Up() override;
    void Down() override;

    YIpReceiver* Receiver() const { return fReceiver; }
    // The device no longer serves this IP device (a newer one was made, or
    // the device is going away).
    void Detach() { fClosed++; }
    IPCP* Ipcp() { return &fIpcp; }

private:
    YIpReceiver* fReceiver = nullptr;
    PPP* fDevice = nullptr;
    IPCP fIpcp;
    std::atomic<int32> fClosed {0};
};
