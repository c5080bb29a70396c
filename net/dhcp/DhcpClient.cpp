#include "DhcpClient.h"

#include "DhcpMessage.h"

#include "sockit/socket.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace dhcp {

namespace {

int64 now_seconds() { return (int64)real_time_clock(); }

constexpr uint32 kBroadcast = 0xFFFFFFFF;

}   // namespace

Client::Client(const YMessage& record, const YMessenger& target, sem_id busy)
    : fRecord(record), fTarget(target), fBusy(busy)
{
    fLock = create_sem(0, "locked");
    fWake = create_sem(0, "dhcp wake");
    int32 last = 0, selector = 0;
    fRecord.FindInt32("sktaddr", &selector);
    if (fRecord.FindInt32("lastipaddr", &last) == Y_OK && last != 0) {
        fAddress = (uint32)selector;
        fRequested = (uint32)last;
        fRecord.RemoveName("lastipaddr");
        fState = 0;
    } else {
        fAddress = 0;
        fRequested = (uint32)selector;
        fState = 1;
    }
    release_sem(fLock);
}

Client::~Client()
{
    // Before the lock, which a cycle holds through its exchange: the
    // exchange sees it and ends.
    fQuit = true;
    acquire_sem(fLock);
    release_sem(fWake);
    release_sem(fLock);
    if (fThread >= 0) {
        status_t ignored;
        wait_for_thread(fThread, &ignored);
    }
    delete_sem(fLock);
    delete_sem(fWake);
}

status_t Client::Start()
{
    const char* name = fRecord.GetString("interface", "dhcp client");
    fThread = spawn_thread(ThreadEntry, name, Y_LOW_PRIORITY, this);
    if (fThread < 0)
        return fThread;
    return resume_thread(fThread);
}

void Client::Renew()
{
    acquire_sem(fLock);
    fReport = true;
    release_sem(fWake);
    release_sem(fLock);
}

void Client::Resume()
{
    acquire_sem(fLock);
    if (fLost) {
        fLost = false;
        release_sem(fWake);
    }
    release_sem(fLock);
}

void Client::Release()
{
    acquire_sem(fLock);
    fState = 4;
    release_sem(fWake);
    release_sem(fLock);
}

void Client::Replace(const YMessage& record)
{
    acquire_sem(fLock);
    fRecord = record;
    release_sem(fLock);
}

void Client::SetExchangeWaits(int first, int second, int third)
{
    fWaits[0] = first;
    fWaits[1] = second;
    fWaits[2] = third;
}

int32 Client::ThreadEntry(void* data)
{
    ((Client*)data)->Run();
    return 0;
}

void Client::Post(uint32 what, const YMessage* extra)
{
    YMessage m(extra ? *extra : fRecord);
    m.what = what;
    fTarget.SendMessage(&m);
}

void Client::PostText(const char* format)
{
    const char* name = fRecord.GetString("interface", "");
    char text[256];
    snprintf(text, sizeof text, format, name);
    YMessage m(fRecord);
    m.what = 0x5005;
    m.AddString("message", text);
    fTarget.SendMessage(&m);
}

void Client::Run()
{
    const void* hw = nullptr;
    ssize_t hwSize = 0;
    if (fRecord.FindData("hwaddr", 'RAWT', &hw, &hwSize) == Y_OK && hwSize > 0 && hwSize <= 16) {
        memcpy(fHardware, hw, (size_t)hwSize);
        fHardwareLength = (uint8)hwSize;
    }
    fXid = (uint32)rand();
    while (Cycle()) {
        if (fQuit)
            return;
        // After the pause for a socket the cycle is tried again at once:
        // what it was woken for (a renewal, a release) is still to do.
        if (fNoSocket)
            continue;
        if (fNextWake == -1) {
            while (acquire_sem(fWake) == Y_INTERRUPTED) {
            }
        } else {
            int64 wait = fNextWake - now_seconds();
            if (wait > 0)
                acquire_sem_etc(fWake, 1, Y_RELATIVE_TIMEOUT, wait * 1000000);
        }
        if (fQuit)
            return;
    }
}

void Client::AddLease(YMessage* report, const Reply& reply, int64 now)
{
    for (const char* name : {"expires", "acquired", "ipaddr", "netmask", "server", "router", "dns_server",
             "domain", "hostname", "ipforward"})
        report->RemoveName(name);
    if (reply.lease == 0xFFFFFFFF)
        report->AddString("expires", "Never");
    else
        report->AddInt32("expires", (int32)htonl((uint32)fLeaseEnd));
    report->AddInt32("acquired", (int32)htonl((uint32)now));
    report->AddInt32("ipaddr", (int32)reply.yiaddr);
    report->AddInt32("netmask", (int32)(reply.hasMask ? reply.mask : 0xFFFFFFFF));
    report->AddInt32("server", (int32)fServer);
    if (reply.hasRouter)
        report->AddInt32("router", (int32)reply.router);
    for (uint32 d : reply.dns)
        report->AddInt32("dns_server", (int32)d);
    if (reply.hasDomain && reply.domain.size() < 1000)
        report->AddString("domain", reply.domain.c_str());
    if (reply.hasHost && reply.hostName.size() < 1000)
        report->AddString("hostname", reply.hostName.c_str());
    if (reply.forward)
        report->AddBool("ipforward", true);
}

bool Client::Cycle()
{
    acquire_sem(fLock);
    fLost = false;   // woken otherwise (Renew, Release): no Resume wanted
    if (fQuit) {
        release_sem(fLock);
        return false;
    }
    if (fBusy >= 0)
        acquire_sem(fBusy);
    auto release_all = [&] {
        if (fBusy >= 0)
            release_sem(fBusy);
        release_sem(fLock);
    };
    fSocket = socket(AF_INET, SOCK_DGRAM, 0);
    fNoSocket = fSocket < 0;
    if (fSocket < 0) {
        release_all();
        // Tried again in 15 seconds, or at once when woken (Renew, Release,
        // or the client going away, which need not wait for the pause).
        acquire_sem_etc(fWake, 1, Y_RELATIVE_TIMEOUT, 15000000);
        return !fQuit;
    }
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(68);
    local.sin_addr.s_addr = fAddress ? fAddress : fRequested;
    if (bind(fSocket, (sockaddr*)&local, sizeof local) < 0) {
        closesocket(fSocket);
        if (fBusy >= 0)
            release_sem(fBusy);
        Post(0x1003);
        release_sem(fLock);
        return false;
    }
    fXid++;
    int64 now = now_seconds();
    Message m;
    Reply reply;
    bool success = false;
    auto exchange = [&](const Message& message, uint32 to, uint8 answer, int64 until = 0, uint32 server = 0) {
        memcpy(fLast, message.Bytes(), kMessageSize);
        return Exchange(fLast, to, answer, &reply, until, server) == Y_OK;
    };
    // The lease is gone: it ended while being renewed or rebound, or a
    // server refused it (a NAK), after which the address may no longer be
    // used at all. The client asks for nothing more until it is woken
    // (Resume): the daemon first takes the address out of the settings and
    // the net server, which an exchange now would hold up for half a
    // minute. Then it starts over with DISCOVER.
    auto lose = [&] {
        Post(0x1002);
        fLost = true;
        fAddress = 0;
        fState = 1;
        fT2 = fLeaseEnd = 0;
        fNextWake = -1;
    };
    if (fState == 4) {
        if (fAddress) {
            m.Begin(kRelease, fXid, fHardware, fHardwareLength, false, fAddress);
            m.AddAddress(54, fServer);
            m.End();
            sockaddr_in to {};
            to.sin_family = AF_INET;
            to.sin_port = htons(67);
            to.sin_addr.s_addr = fServer;
            sendto(fSocket, m.Bytes(), kMessageSize, 0, (sockaddr*)&to, sizeof to);
            fAddress = 0;
            Post(0x1000);
        } else {
            PostText("The address for adapter %s was already released");
        }
        fState = 1;
        fT2 = fLeaseEnd = 0;
        fNextWake = -1;
    } else if (fState == 0) {
        m.Begin(kRequest, fXid, fHardware, fHardwareLength, true, 0);
        m.AddAddress(50, fRequested);
        m.End();
        fRequested = fAddress;
        fState = 1;
        if (exchange(m, kBroadcast, kAck) && reply.type == kAck) {
            fServer = reply.server;
            success = true;
        } else {
            fAddress = 0;
            fT2 = fLeaseEnd = fNextWake = 0;
        }
    } else if (fT2 != 0 && now < fT2) {
        fState = 2;
        fXid++;
        m.Begin(kRequest, fXid, fHardware, fHardwareLength, false, fAddress);
        m.End();
        // The renewal lasts until the rebinding time at most, the
        // rebinding until the lease's end.
        bool answered = exchange(m, fServer, kAck, fT2, fServer);
        if (answered && reply.type == kAck) {
            success = true;
        } else if (answered && reply.type == kNak) {
            lose();
        } else {
            if (fReport)
                PostText("DHCP was unable to renew the address for %s.");
            if (now >= fT1)
                fNextWake = fT2;
        }
    } else if (fLeaseEnd != 0 && now < fLeaseEnd) {
        fState = 3;
        // The renewing REQUEST goes out again with the current id. A client
        // that woke only after T2 (asleep through the renewal, or a lease
        // whose T1 is its T2) has not built one: its last message is the
        // REQUEST that took the lease, without ciaddr and naming the old
        // server, which the other servers pass over.
        uint32 ciaddr = 0;
        memcpy(&ciaddr, fLast + 12, 4);
        if (ciaddr != fAddress) {
            m.Begin(kRequest, fXid, fHardware, fHardwareLength, false, fAddress);
            m.End();
            memcpy(fLast, m.Bytes(), kMessageSize);
        }
        memcpy(fLast + 4, &fXid, 4);
        bool answered = Exchange(fLast, kBroadcast, kAck, &reply, fLeaseEnd) == Y_OK;
        if (answered && reply.type == kAck) {
            success = true;
        } else if (answered && reply.type == kNak) {
            lose();
        } else {
            if (fReport)
                PostText("DHCP was unable to renew the address for %s.");
            fNextWake = fLeaseEnd;
        }
    } else if (fState == 2 || fState == 3) {
        // A lease that ended while it was being renewed or rebound is lost.
        lose();
    } else {
        fState = 1;
        m.Begin(kDiscover, fXid, fHardware, fHardwareLength, true, 0);
        m.End();
        if (exchange(m, kBroadcast, kOffer) && reply.type == kOffer) {
            fServer = reply.server;
            Message request;
            request.Begin(kRequest, fXid, fHardware, fHardwareLength, true, 0);
            request.AddAddress(54, reply.server);
            request.AddAddress(50, reply.yiaddr);
            request.End();
            if (exchange(request, kBroadcast, kAck, 0, fServer) && reply.type == kAck)
                success = true;
        }
        if (!success) {
            fNextWake = now + 300;
            fT2 = fLeaseEnd = 0;
            if (fReport)
                PostText("DHCP was unable to acquire an address for %s.");
        }
    }
    closesocket(fSocket);
    fSocket = -1;
    fReport = false;
    if (fBusy >= 0)
        release_sem(fBusy);
    if (success) {
        // Lease times in 64 bits: long leases keep their proportions.
        if (reply.lease == 0xFFFFFFFF) {
            fT2 = -1;
            fNextWake = -1;
            fLeaseEnd = 0;
        } else {
            int64 lease = (int64)reply.lease;
            fT1 = now + (reply.hasT1 ? (int64)reply.t1 : lease / 2);
            fT2 = now + (reply.hasT2 ? (int64)reply.t2 : lease * 7 / 8);
            fLeaseEnd = now + lease;
            fNextWake = fT1;
        }
        fAddress = reply.yiaddr;
        YMessage report(fRecord);
        AddLease(&report, reply, now);
        report.what = fState == 1 ? 0x1001 : 0x5001;
        fTarget.SendMessage(&report);
        fState = 1;
    }
    release_sem(fLock);
    return true;
}

status_t Client::Exchange(const uint8* message, uint32 destination, uint8 answer, Reply* reply, int64 until,
    uint32 server)
{
    bigtime_t deadline = until > 0 ? system_time() + (until - now_seconds()) * 1000000 : INT64_MAX;
    // Drop what waits already.
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fSocket, &readable);
        timeval zero {0, 0};
        if (select(fSocket + 1, &readable, nullptr, nullptr, &zero) <= 0)
            break;
        char scratch[1000];
        if (recvfrom(fSocket, scratch, sizeof scratch, 0, nullptr, nullptr) < 0)
            break;
    }
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(67);
    to.sin_addr.s_addr = destination;
    for (int attempt = 0; attempt < 3 && system_time() < deadline && !fQuit; attempt++) {
        sendto(fSocket, message, kMessageSize, 0, (sockaddr*)&to, sizeof to);
        int64 wait = fWaits[attempt] + (rand() % 3) - 1;
        bigtime_t end = std::min(system_time() + wait * 1000000, deadline);
        for (;;) {
            bigtime_t left = end - system_time();
            if (left <= 0 || fQuit)
                break;
            // Looked at again every second: the client may be going away.
            left = std::min<bigtime_t>(left, 1000000);
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(fSocket, &readable);
            timeval t {(time_t)(left / 1000000), (suseconds_t)(left % 1000000)};
            int ready = select(fSocket + 1, &readable, nullptr, nullptr, &t);
            if (ready == 0)
                continue;
            if (ready < 0)
                break;
            ssize_t n = recvfrom(fSocket, fReply, sizeof fReply, 0, nullptr, nullptr);
            if (n < (ssize_t)(kOptionsOffset + 4))
                continue;
            if (n < (ssize_t)sizeof fReply)
                memset(fReply + n, 0, sizeof fReply - (size_t)n);
            uint32 xid;
            memcpy(&xid, fReply + 4, 4);
            // Only our own replies count: op 2, our xid and our hardware address.
            if (fReply[0] != 2 || xid != fXid || memcmp(fReply + 28, fHardware, fHardwareLength) != 0)
                continue;
            // A repeated DISCOVER brings a second OFFER, which may arrive
            // after the REQUEST went out: it must not stand for the ACK.
            if (parse_reply(fReply, kMessageSize, fXid, fHardware, fHardwareLength, reply)
                && (reply->type == answer || (answer == kAck && reply->type == kNak))
                && (server == 0 || reply->server == server))
                return Y_OK;
        }
    }
    return Y_TIMED_OUT;
}

}   // namespace dhcp
