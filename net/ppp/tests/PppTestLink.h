#pragma once
// A link device for the negotiation tests: it keeps every frame sent and
// delivers frames given to it to the registered handlers.

#include "iface/NetDevice.h"

#include <condition_variable>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <vector>

struct TestLink : YNetDevice {
    std::mutex lock;
    std::vector<std::vector<uint8>> sent;

    YNetPacket* ReceivePacket() override { return nullptr; }
    YNetPacket* NewPacket() override { return new YStandardPacket(0); }
    void SendPacket(YNetPacket* p) override
    {
        std::vector<uint8> bytes(p->Size());
        p->Read(0, (char*)bytes.data(), p->Size());
        delete p;
        std::lock_guard<std::mutex> g(lock);
        sent.push_back(bytes);
    }
    void HardwareAddress(char* a) override { a[0] = 1, a[1] = 0; }
    status_t AddMulticast(const char*) override { return -1; }
    status_t RemoveMulticast(const char*) override { return -1; }
    status_t SetPromiscuous(bool) override { return 0; }
    unsigned MaxPacketSize() override { return 1500; }
    unsigned InterfaceType() override { return 23; }
    void Close() override {}
    YIpDevice* IpDevice() override { return nullptr; }

    // The frames sent so far, emptied.
    std::vector<std::vector<uint8>> Take()
    {
        std::lock_guard<std::mutex> g(lock);
        auto s = std::move(sent);
        sent.clear();
        return s;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> g(lock);
        return sent.size();
    }

    // Delivers a frame: protocol, then the control packet's code and
    // identifier, and its data (the length field is filled in).
    void Control(uint16 protocol, uint8 code, uint8 id, std::vector<uint8> data)
    {
        std::vector<uint8> frame = {0xFF, 0x03, (uint8)(protocol >> 8), (uint8)protocol, code, id,
            (uint8)((data.size() + 4) >> 8), (uint8)(data.size() + 4)};
        frame.insert(frame.end(), data.begin(), data.end());
        Raw(frame);
    }
    void Raw(const std::vector<uint8>& frame)
    {
        YStandardPacket* p = new YStandardPacket((uint32)frame.size());
        p->Write(0, (const char*)frame.data(), (uint32)frame.size());
        deliver_packet(p, this);
    }
};

// The codes of the control packets in a list of frames.
inline std::vector<int> codes_of(const std::vector<std::vector<uint8>>& frames)
{
    std::vector<int> codes;
    for (const auto& f : frames)
        codes.push_back(f.size() > 4 ? f[4] : -1);
    return codes;
}
