#pragma once
// libiface: the kit network add-ons are written against. Every add-on
// exports open_device (a link device for an interface section of the
// network settings file) and open_config (its configuration object); the
// net server drives the devices and the Network preferences the
// configurations. The kit gives the add-ons packets with pooled buffers,
// a packet queue, one-shot timeouts run on one shared "event thread", and
// a registry that offers received packets to handlers by priority.

#include "ground/Kernel.h"

#include <cstddef>
#include <cstdio>

class YNetPacket;
class YIpDevice;
class YCallbackHandler;
struct net_settings;

// A link device: whole frames in and out.
class YNetDevice {
public:
    YNetDevice() = default;
    virtual YNetPacket* ReceivePacket() = 0;   // blocks; may be null
    virtual YNetPacket* NewPacket() = 0;
    virtual void SendPacket(YNetPacket* packet) = 0;   // consumes it
    virtual void HardwareAddress(char* address) = 0;
    virtual status_t AddMulticast(const char* address) = 0;
    virtual status_t RemoveMulticast(const char* address) = 0;
    virtual status_t SetPromiscuous(bool on) = 0;
    virtual unsigned MaxPacketSize() = 0;
    virtual unsigned InterfaceType() = 0;   // 6 Ethernet, 23 PPP
    virtual void Close() = 0;
    virtual YIpDevice* IpDevice() = 0;
    virtual void _ReservedNetDevice1() {}
    virtual ~YNetDevice() = default;
};

// What an IP device hands its datagrams to, and where it keeps its address.
class YIpReceiver {
public:
    virtual void Deliver(YNetPacket* packet) = 0;   // takes the packet
    virtual uint32 Address() = 0;                   // network byte order
    virtual void SetAddress(uint32 address) = 0;
    virtual ~YIpReceiver() = default;
};

// An IP device that a link may provide (a point-to-point link).
class YIpDevice {
public:
    YIpDevice() = default;
    virtual status_t SendPacket(uint32 nextHop, YNetPacket* packet) = 0;
    virtual int32 Flags() = 0;
    virtual unsigned MaxPacketSize() = 0;
    virtual YNetPacket* NewPacket() = 0;
    virtual status_t Start(YIpReceiver* receiver) = 0;
    virtual void Close() = 0;
    virtual void _ReservedIpDevice1() {}
    virtual ~YIpDevice() = default;
};

class YNetConfig {
public:
    YNetConfig() = default;
    virtual bool IsFullConfig() = 0;
    virtual status_t Config(const char* section, net_settings* settings, YCallbackHandler* callback,
        bool quiet) = 0;
    // The add-on's display name: its length plus one, or the complement of
    // its length when the buffer is too small.
    virtual int32 GetName(char* buffer, int32 size) = 0;
    virtual ~YNetConfig() = default;
};

class YNetProtocol {
public:
    virtual void Run() = 0;
    virtual ~YNetProtocol() = default;
};

class YPacketHandler {
public:
    // True when the handler keeps (and owns) the packet.
    virtual bool HandlePacket(YNetPacket* packet, YNetDevice* device) = 0;
    virtual ~YPacketHandler() = default;
};

class YTimeoutHandler {
public:
    virtual void Timeout(uint32 id) = 0;   // on the event thread
    virtual ~YTimeoutHandler() = default;
};

class YCallbackHandler {
public:
    virtual void Done(status_t status) = 0;   // negative: cancelled
    virtual ~YCallbackHandler() = default;
};

// A semaphore wrapper; the destructor does not delete the semaphore.
class _YSem {
public:
    _YSem() = default;
    explicit _YSem(int32 count, const char* name);
    virtual ~_YSem();
    sem_id Id() const { return fSem; }
    status_t Acquire(uint32 flags = 0, bigtime_t timeout = 0);
    status_t Release();
    void Delete();

private:
    sem_id fSem = -1;
    uint32 fFlags = 0;
};

class YNetPacket {
public:
    virtual uint32 Size() = 0;
    virtual void SetSize(uint32 size) = 0;
    virtual uint32 Base() = 0;
    virtual void SetBase(int32 delta) = 0;
    virtual char* DataBlock(uint32 offset, uint32* length) = 0;
    virtual ~YNetPacket() = default;
    virtual void Read(uint32 offset, char* buffer, uint32 length);
    virtual void Write(uint32 offset, const char* bytes, uint32 length);
    // The whole data when it is one piece, else null.
    char* Data();
};

// A packet in one buffer; buffers of up to 1536 bytes come from a pool.
class YStandardPacket : public YNetPacket {
public:
    explicit YStandardPacket(uint32 size = 0);
    ~YStandardPacket() override;
    static void* operator new(size_t size);
    static void operator delete(void* unit);

    uint32 Size() override { return fSize; }
    void SetSize(uint32 size) override;
    uint32 Base() override { return fBase; }
    void SetBase(int32 delta) override;
    char* DataBlock(uint32 offset, uint32* length) override;
    uint32 Capacity() const { return fCapacity; }

private:
    char* fBuffer = nullptr;
    uint32 fSize = 0;
    uint32 fCapacity = 0;
    uint32 fBase = 0;
};

constexpr uint32 kPooledBufferSize = 1536;

// A first-in first-out queue of packets; it owns those queued.
class _NetBufList {
public:
    _NetBufList() = default;
    ~_NetBufList();
    _NetBufList(const _NetBufList&) = delete;
    _NetBufList& operator=(const _NetBufList&) = delete;
    void ChainToEnd(YNetPacket* packet);
    YNetPacket* RemoveHead();
    bool IsEmpty() const { return fHead == nullptr; }

private:
    struct Node {
        YNetPacket* packet;
        Node* next;
    };
    Node* fHead = nullptr;
    Node* fTail = nullptr;
    Node* fSpare = nullptr;
};

void copy_packet(YNetPacket* source, uint32 sourceOffset, YNetPacket* destination, uint32 destinationOffset,
    uint32 count);
void _YStandardPacket_stats(FILE* out);

// Timeouts: the id, or 0xFFFFFFFF when the event thread cannot start.
uint32 set_timeout(YTimeoutHandler* handler, int64 delayMs);
bool cancel_timeout(uint32 id);
void _RunLoop();

void register_packet_handler(YPacketHandler* handler, YNetDevice* device, int32 priority);
void unregister_packet_handler(YPacketHandler* handler, YNetDevice* device);
void deliver_packet(YNetPacket* packet, YNetDevice* device);

// The add-on entry points.
typedef YNetDevice* (*open_device_func)(const char* section);
typedef YNetConfig* (*open_config_func)(const char* section);
