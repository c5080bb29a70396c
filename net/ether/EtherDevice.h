#pragma once
// The Ethernet card add-on's device: whole frames between the net server and
// the Ethernet driver's device file.

#include "iface/NetDevice.h"

class EtherDevice : public YNetDevice {
public:
    EtherDevice() = default;
    YNetPacket* ReceivePacket() override;
    YNetPacket* NewPacket() override;
    void SendPacket(YNetPacket* packet) override;
    void HardwareAddress(char* address) override;
    status_t AddMulticast(const char* address) override;
    status_t RemoveMulticast(const char* address) override;
    status_t SetPromiscuous(bool on) override;
    unsigned MaxPacketSize() override;
    unsigned InterfaceType() override { return 6; }
    void Close() override;
    YIpDevice* IpDevice() override { return nullptr; }
    void _ReservedNetDevice1() override {}
    ~EtherDevice() override = default;

    // Opens the driver and initialises the card: the descriptor or -1.
    int Open(const char* path, const char initBlock[8]);
    // Reads the section's card settings and opens the driver.
    status_t Setup(const char* section, bool withMemory);

protected:
    YNetPacket* ReadFrame();
    void SetNonBlocking(int32 value);

    int32 driverFd = -1;
    int32 nonBlocking = 0;
    _NetBufList receiveQueue;
    int32 addressKnown = 0;
    char hardwareAddress[6] = {};
    int32 maxFrame = 0;
};
