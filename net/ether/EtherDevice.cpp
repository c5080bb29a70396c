/*
 * Carries frames between packets and a driver descriptor. Setup turns a section into an init block
 * and opens the driver, which has to succeed before frames can move. ReceivePacket waits for one
 * frame, then drains whatever else is ready into receiveQueue, which later calls empty before they
 * read the driver again. A driverFd of -1 means no open driver and makes ReceivePacket give up.
 */
#include "EtherDevice.h"

#include "sockit/NetSettings.h"

#include "ground/FileCalls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
enum : uint32 {
    kStationAddress = 9999,
    kInit = 10000,
    kNonBlocking = 10001,
    kJoin = 10002,
    kLeave = 10003,
    kPromiscuous = 10004,
    kMaxFrame = 10005,
};
}

int EtherDevice::Open(const char* path, const char initBlock[8])
{
    int fd = sys_open(path, O_RDWR);
    if (fd < 0)
        return -1;
    // The descriptor is stored only once the card accepts the block; a refusal closes it so it
    // does not leak.
    if (sys_ioctl(fd, kInit, (void*)initBlock, 0) < 0) {
        sys_close(fd);
        driverFd = -1;
        return -1;
    }
    driverFd = fd;
    return fd;
}

status_t EtherDevice::Setup(const char* section, bool withMemory)
{
    char link[257];
    if (!_netconfig_find(section, "DEVICELINK", link, sizeof link))
        return -1;
    char value[257];
    int irq = _netconfig_find(section, "DEVICEIRQ", value, sizeof value) ? atoi(value) : 5;
    unsigned port = 0x300, memory = 0xC8000;
    if (_netconfig_find(section, "DEVICEPORT", value, sizeof value))
        sscanf(value, "%x", &port);
    if (withMemory && _netconfig_find(section, "DEVICEMEM", value, sizeof value))
        sscanf(value, "%x", &memory);
    // Layout: port in bytes 0-1, IRQ in 2-3, memory in 4-7, in host byte order. Port 0x300, IRQ 5
    // and memory 0xC8000 give 00 03 05 00 00 80 0C 00 on a little-endian machine. Without card
    // memory the default address is still sent.
    char block[8];
    uint16 p16 = (uint16)port, i16 = (uint16)irq;
    uint32 m32 = memory;
    memcpy(block, &p16, 2);
    memcpy(block + 2, &i16, 2);
    memcpy(block + 4, &m32, 4);
    return Open(link, block) < 0 ? -1 : Y_OK;
}

void EtherDevice::SetNonBlocking(int32 value)
{
    nonBlocking = value;
    sys_ioctl(driverFd, kNonBlocking, &nonBlocking, 4);
}

YNetPacket* EtherDevice::ReadFrame()
{
    YNetPacket* packet = nullptr;
    try {
        packet = NewPacket();
        packet->SetSize(MaxPacketSize());
    } catch (const std::bad_alloc&) {
        delete packet;
        // In blocking mode the frame is read and thrown away, so a memory shortage uses up input
        // instead of leaving the caller to spin on it.
        if (nonBlocking == 0) {
            char scratch[1536];
            sys_read(driverFd, scratch, sizeof scratch);
        }
        return nullptr;
    }
    ssize_t n = sys_read(driverFd, packet->Data(), packet->Size());
    if (n <= 0) {
        delete packet;
        return nullptr;
    }
    // The packet was sized for the largest frame; it is cut to what arrived, say from 1514 to 60
    // bytes.
    packet->SetSize((uint32)n);
    return packet;
}

YNetPacket* EtherDevice::ReceivePacket()
{
    // Queued frames arrived earlier, so handing them out first keeps the order.
    if (YNetPacket* queued = receiveQueue.RemoveHead())
        return queued;
    if (driverFd < 0)
        return nullptr;
    // The previous drain left the driver non-blocking; the wait for a first frame needs it
    // blocking again.
    if (nonBlocking != 0)
        SetNonBlocking(0);
    YNetPacket* frame;
    // Three failures are retried at once; from the fourth on, each waits 10 ms.
    int failures = 0;
    while (!(frame = ReadFrame())) {
        if (driverFd < 0)
            return nullptr;
        // A failing driver is tried again after a pause, not in a spin.
        if (++failures > 3)
            snooze(10000);
    }
    SetNonBlocking(1);
    while (YNetPacket* more = ReadFrame()) {
        try {
            receiveQueue.ChainToEnd(more);
        } catch (const std::bad_alloc&) {
            // Only the frame that could not be queued is dropped; the first one is still returned.
            delete more;
            break;
        }
    }
    return frame;
}

YNetPacket* EtherDevice::NewPacket()
{
    return new YStandardPacket(0);
}

void EtherDevice::SendPacket(YNetPacket* packet)
{
    // The packet belongs to this call and is deleted even when it has no data to write.
    if (char* data = packet->Data())
        sys_write(driverFd, data, packet->Size());
    delete packet;
}

void EtherDevice::HardwareAddress(char* address)
{
    if (!addressKnown) {
        sys_ioctl(driverFd, kStationAddress, hardwareAddress, 6);
        addressKnown = 1;
    }
    memcpy(address, hardwareAddress, 6);
}

status_t EtherDevice::AddMulticast(const char* address)
{
    return sys_ioctl(driverFd, kJoin, (void*)address, 6);
}

status_t EtherDevice::RemoveMulticast(const char* address)
{
    return sys_ioctl(driverFd, kLeave, (void*)address, 6);
}

status_t EtherDevice::SetPromiscuous(bool on)
{
    int32 value = on ? 1 : 0;
    return sys_ioctl(driverFd, kPromiscuous, &value, 4);
}

unsigned EtherDevice::MaxPacketSize()
{
    // Zero means not asked yet. The answer, or 1514 (1500 bytes of data plus a 14-byte header), is
    // kept for later calls.
    if (maxFrame == 0 && sys_ioctl(driverFd, kMaxFrame, &maxFrame, 4) < 0)
        maxFrame = 1514;
    if (maxFrame <= 0)
        maxFrame = 1514;
    return (unsigned)maxFrame;
}

void EtherDevice::Close()
{
    // Resetting to -1 makes a second Close do nothing.
    if (driverFd >= 0) {
        sys_close(driverFd);
        driverFd = -1;
    }
}
