// Channels of the socket server on Linux sockets.

#include "SocketServer.h"

#include "ChannelHandshake.h"

#include "sockit/SocketProtocol.h"
#include "sockit/Transacter.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <chrono>
#include <deque>
#include <functional>
#include <fcntl.h>
#include <ifaddrs.h>
#include <map>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace sockit;

namespace netserver {

namespace {

constexpr size_t kCopyChunk = 256 * 1024;
// A request tried in the reader that would have to wait: the worker runs it.
constexpr int32 kRetryLater = (int32)0x8000FFFF;

std::mutex gInterfaceLock;
std::map<int, std::string> gInterfaces;
// Whether the settings' interfaces have all been brought up (or given up).
std::condition_variable gInterfacesChanged;
bool gInterfacesStarted = false;
// In the host's network namespace the machine's sockets listen on
// loopback only: a bind to any address takes loopback's.
std::atomic<bool> gHostNamespace{false};

// Connections accepted by a wait (code 7) until a new channel attaches
// them (code 12), by team, peer address and port.
struct PendingKey {
    team_id team;
    uint32 address;
    uint16 port;
    bool operator<(const PendingKey& o) const
    {
        return std::tie(team, address, port) < std::tie(o.team, o.address, o.port);
    }
};
std::mutex gPendingLock;
std::multimap<PendingKey, int> gPending;

// Threads for the channels' readers and workers, kept when idle: a channel
// that opens and closes often then costs no thread start.
class ThreadPool {
public:
    void Run(std::function<void()> job)
    {
        std::unique_lock<std::mutex> g(fLock);
        fJobs.push_back(std::move(job));
        if (fIdle > 0) {
            fIdle--;
            fWake.notify_one();
            return;
        }
        g.unlock();
        std::thread([this] { Loop(); }).detach();
    }

private:
    void Loop()
    {
        std::unique_lock<std::mutex> g(fLock);
        for (;;) {
            if (fJobs.empty()) {
                // Idle threads beyond a few end after a while.
                fIdle++;
                bool woken = fWake.wait_for(g, std::chrono::seconds(30), [this] { return !fJobs.empty(); });
                if (!woken) {
                    fIdle--;
                    return;
                }
                continue;
            }
            std::function<void()> job = std::move(fJobs.front());
            fJobs.pop_front();
            g.unlock();
            job();
            g.lock();
        }
    }

    std::mutex fLock;
    std::condition_variable fWake;
    std::deque<std::function<void()>> fJobs;
    int fIdle = 0;
};

ThreadPool gPool;

class Channel;
std::mutex gChannelsLock;
std::set<Channel*> gChannels;

status_t errno_status(int e) { return status_from_errno(e); }

struct Request {
    int32 code;
    char block[64];
    size_t blockLength;
    _ServerData data;
    char inlineData[kMailboxRoom];
    uint64 serial;
    size_t progress = 0;   // bytes already sent by a deferred try
};

class Channel {
public:
    Channel(int32 kind, team_id team) : fKind(kind), fTeam(team) {}

    ~Channel()
    {
        if (fSocket >= 0)
            close(fSocket);
        if (fInterrupt >= 0)
            close(fInterrupt);
        if (fTeamProcess >= 0)
            close(fTeamProcess);
        delete fTransacter;
    }

    // Makes the reply mailbox and opens the client's; the cookie to answer.
    status_t Open(const fastipc_cookie& client, fastipc_cookie* reply)
    {
        fInterrupt = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fInterrupt < 0)
            return errno_status(errno);
        status_t r = open_channel_mailboxes("server", fTeam, client, reply, &fTransacter);
        if (r != Y_OK)
            return r;
        if (fKind == kKindTCP || fKind == kKindUDP || fKind == kKindICMP) {
            r = MakeSocket();
            if (r != Y_OK)
                return r;
        }
        // Listed before the answer goes: the team may name a socket in the
        // mailbox and ask for the table (or accept on it) at once.
        std::lock_guard<std::mutex> g(gChannelsLock);
        gChannels.insert(this);
        return Y_OK;
    }

    void Start()
    {
        gPool.Run([this] { Worker(); });
        gPool.Run([this] { Reader(); });
    }

    // The channel's line in the table, or false when it is not listed: a
    // kept channel that no socket uses yet (its team may connect the
    // socket itself: one with a port is in use). A socket the team named
    // but the server has not taken yet is looked at through a passing copy.
    bool TableLine(std::string* line)
    {
        int fd = fSocket;
        bool idle = fIdle.load();
        int passing = -1;
        NamedSocket n;
        if (ReadNamed(&n) && n.seq != fNamedSeq.load()) {
            if (n.fd < 0)
                return false;   // closed by the team
            if (TakeNamed(n, &passing) != 0)
                return false;
            fd = passing;
            idle = !(n.flags & kAdoptConnected);
        }
        sockaddr_in local {}, peer {};
        socklen_t size = sizeof local;
        bool hasName = fd >= 0 && getsockname(fd, (sockaddr*)&local, &size) == 0;
        if (idle && (!hasName || local.sin_port == 0)) {
            if (passing >= 0)
                close(passing);
            return false;
        }
        size = sizeof peer;
        if (fd < 0 || getpeername(fd, (sockaddr*)&peer, &size) != 0)
            peer = sockaddr_in {};
        if (passing >= 0)
            close(passing);
        char text[160];
        const char* kind = fKind == kKindTCP ? "tcp" : fKind == kKindUDP ? "udp" : "icmp";
        char a[INET_ADDRSTRLEN], b[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &local.sin_addr, a, sizeof a);
        inet_ntop(AF_INET, &peer.sin_addr, b, sizeof b);
        snprintf(text, sizeof text, "%-4s team %-6d %s:%u %s:%u\n", kind, (int)fTeam, a, ntohs(local.sin_port), b,
            ntohs(peer.sin_port));
        *line = text;
        return true;
    }

private:
    status_t MakeSocket()
    {
        int type = fKind == kKindTCP ? SOCK_STREAM : SOCK_DGRAM;
        int protocol = fKind == kKindICMP ? IPPROTO_ICMP : 0;
        if (fKind == kKindICMP)
            type = SOCK_RAW;
        int fd = ::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
        if (fd < 0 && fKind == kKindICMP)
            fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
        if (fd < 0)
            return errno_status(errno);
        if (fKind == kKindUDP) {
            int one = 1;
            setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        }
        if (fKind == kKindTCP) {
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
        fSocket = fd;
        return Y_OK;
    }

    void Reader()
    {
        for (;;) {
            auto request = std::make_unique<Request>();
            status_t r = fTransacter->ServerReceive(&request->code, request->block, sizeof request->block,
                &request->blockLength, request->inlineData, &request->data);
            if (r == Y_BAD_VALUE) {
                // A malformed request still gets its one reply, in order.
                request->code = -1;
            } else if (r != Y_OK) {
                break;   // the client's mailbox is gone: the team ended
            }
            if (request->code == kInterrupt) {
                Interrupt();
                continue;
            }
            bool closing = request->code == kClose;
            if (!closing && TryInReader(*request))
                continue;
            {
                std::lock_guard<std::mutex> g(fLock);
                if (request->serial == 0)
                    request->serial = ++fReceived;
                fQueue.push_back(std::move(request));
                // After a close nothing more is read: the worker may end
                // the channel as soon as it has answered.
                if (closing)
                    fReaderGone = true;
            }
            fWake.notify_one();
            if (closing)
                return;
        }
        std::lock_guard<std::mutex> g(fLock);
        fReaderGone = true;
        fWake.notify_one();
    }

    // Requests that need not wait are answered by the reader itself, when
    // nothing is ahead of them: no hand-over to the worker. True when it
    // was answered.
    bool TryInReader(Request& q)
    {
        switch (q.code) {
        case kSendTo: case kRecvFrom: case kBind: case kWait: case kListen: case kSend: case kRecv:
        case kGetSockName: case kGetPeerName: case kSetSockOpt: case kNetstat: case kHandOver:
        case kConnect: case kPreAccept: case kPostAccept: case kRecycle: case kAcceptAttach:
        case kRelease: case kAdopt:
            break;
        default:
            return false;
        }
        {
            std::lock_guard<std::mutex> g(fLock);
            if (!fQueue.empty() || fCurrent != 0)
                return false;
            q.serial = ++fReceived;
            fCurrent = q.serial;
        }
        fTrying = true;
        fDeferred = false;
        Serve(q);
        fTrying = false;
        bool answered = !fDeferred;
        if (answered)
            _Transacter::_unref_memory(q.data.map);
        std::lock_guard<std::mutex> g(fLock);
        fCurrent = 0;
        return answered;
    }

    void Interrupt()
    {
        std::lock_guard<std::mutex> g(fLock);
        if (fCurrent != 0)
            fInterruptFor = fCurrent;
        else if (!fQueue.empty())
            fInterruptFor = fQueue.front()->serial;
        else
            return;
        uint64 one = 1;
        (void)!write(fInterrupt, &one, sizeof one);
    }

    bool Interrupted()
    {
        std::lock_guard<std::mutex> g(fLock);
        return fInterruptFor != 0 && fInterruptFor == fCurrent;
    }

    void Worker()
    {
        for (;;) {
            std::unique_ptr<Request> request;
            {
                std::unique_lock<std::mutex> g(fLock);
                fWake.wait(g, [this] { return !fQueue.empty() || fReaderGone; });
                if (fQueue.empty())
                    break;
                request = std::move(fQueue.front());
                fQueue.pop_front();
                fCurrent = request->serial;
                uint64 drained;
                if (fInterruptFor < fCurrent)
                    (void)!read(fInterrupt, &drained, sizeof drained);
            }
            bool closing = request->code == kClose;
            Serve(*request);
            _Transacter::_unref_memory(request->data.map);
            {
                std::lock_guard<std::mutex> g(fLock);
                fCurrent = 0;
            }
            if (closing)
                break;
        }
        Finish();
    }

    // The reader has ended or will read no more (see Reader).
    void Finish()
    {
        {
            std::lock_guard<std::mutex> g(gChannelsLock);
            gChannels.erase(this);
        }
        delete this;
    }

    // Waits until the socket has the events or the operation is interrupted:
    // the events, 0 on time-out, or a status.
    int32 WaitFor(short events, int timeoutMs)
    {
        pollfd fds[2] = {{fSocket, events, 0}, {fInterrupt, POLLIN, 0}};
        if (fTrying) {
            pollfd now = {fSocket, events, 0};
            int n = poll(&now, 1, 0);
            if (n > 0)
                return now.revents;
            return timeoutMs == 0 ? 0 : kRetryLater;
        }
        for (;;) {
            if (Interrupted())
                return Y_INTERRUPTED;
            int n = poll(fds, 2, timeoutMs);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errno_status(errno);
            }
            if (n == 0)
                return 0;
            if (fds[1].revents) {
                if (Interrupted())
                    return Y_INTERRUPTED;
                uint64 drained;
                (void)!read(fInterrupt, &drained, sizeof drained);
            }
            if (fds[0].revents)
                return fds[0].revents;
        }
    }

    bool Blocking() const { return !fNonBlocking; }

    // Waits for readiness of a blocking socket: Y_OK to retry the call, or
    // a status to answer with.
    status_t AwaitRetry(short events)
    {
        if (!Blocking())
            return Y_WOULD_BLOCK;
        if (fTrying)
            return kRetryLater;
        int32 r = WaitFor(events, -1);
        return r < 0 ? r : Y_OK;
    }

    void Reply(const void* bytes, size_t length) { fTransacter->ServerSend(0, bytes, length); }

    // A status reply, or nothing yet when the try must wait.
    void Answer(int32 status)
    {
        if (status == kRetryLater) {
            fDeferred = true;
            return;
        }
        ReplyStatus(status);
    }

    void ReplyStatus(int32 status)
    {
        StatusReply reply {status};
        Reply(&reply, sizeof reply);
    }

    void ReplyAddress(int32 status, const sockaddr_in& in)
    {
        AddressReply reply {status, in.sin_addr.s_addr, in.sin_port};
        Reply(&reply, sizeof reply);
    }

    // The Linux device of a selector address 0.0.0.N, or empty.
    static std::string selector_device(uint32 address)
    {
        uint32 host = ntohl(address);
        if (host == 0 || host > 255)
            return {};
        // A server just started may still be bringing its interfaces up (a
        // card its predecessor has not let go yet): a selector is unknown
        // only once they are all up. Bounded, beyond the bring-up's own waits.
        std::unique_lock<std::mutex> g(gInterfaceLock);
        gInterfacesChanged.wait_for(g, std::chrono::seconds(60),
            [&] { return gInterfacesStarted || gInterfaces.count((int)host) != 0; });
        auto it = gInterfaces.find((int)host);
        return it == gInterfaces.end() ? std::string() : it->second;
    }

    // Whether the interfaces were still coming up; if so, waits (bounded,
    // as for a selector) until they are.
    static bool waited_for_interfaces()
    {
        std::unique_lock<std::mutex> g(gInterfaceLock);
        if (gInterfacesStarted)
            return false;
        gInterfacesChanged.wait_for(g, std::chrono::seconds(60), [] { return gInterfacesStarted; });
        return true;
    }

    // The card (not loopback) whose own address `address` is, or empty.
    static std::string card_device(uint32 address)
    {
        std::string name;
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0)
            return name;
        for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
            if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET && (a->ifa_flags & IFF_LOOPBACK) == 0
                && ((sockaddr_in*)a->ifa_addr)->sin_addr.s_addr == address) {
                name = a->ifa_name;
                break;
            }
        }
        freeifaddrs(list);
        return name;
    }

    // The limited broadcast, or the broadcast address of one of the
    // host's cards. A card's has its host part all ones, so its last byte
    // is 3, 7, 15, ... or 255; the cards are looked at only for those.
    static bool is_broadcast(uint32 address)
    {
        if (address == htonl(INADDR_BROADCAST))
            return true;
        const uint32 host = ntohl(address);
        const uint32 last = host & 0xff;
        if (last < 3 || (last & (last + 1)) != 0 || (host >> 24) == 127)
            return false;
        bool found = false;
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0)
            return false;
        for (ifaddrs* a = list; a != nullptr && !found; a = a->ifa_next)
            found = a->ifa_broadaddr != nullptr && (a->ifa_flags & IFF_BROADCAST) != 0
                && a->ifa_broadaddr->sa_family == AF_INET
                && ((sockaddr_in*)a->ifa_broadaddr)->sin_addr.s_addr == address;
        freeifaddrs(list);
        return found;
    }

    static bool is_selector(uint32 address)
    {
        uint32 host = ntohl(address);
        return host != 0 && host <= 255;
    }

    void Serve(Request& q)
    {
        ssize_t want = request_block_size(q.code);
        if (q.code < 0 || want < 0 || q.blockLength < (size_t)want) {
            ServeMalformed(q.code);
            return;
        }
        TakeNamedIfNew();
        if (q.code != kRecycle && q.code != kRelease && q.code != kAdopt)
            fIdle = false;
        switch (q.code) {
        case kSendTo: return ServeSendTo(q);
        case kRecvFrom: return ServeRecvFrom(q);
        case kBind: return ServeBind(q);
        case kWait: return ServeWait(q);
        case kListen: return ServeListen(q);
        case kConnect: return ServeConnect(q);
        case kPreAccept: return ServePreAccept();
        case kSend: return ServeSend(q);
        case kRecv: return ServeRecv(q);
        case kGetSockName: return ServeName(false);
        case kPostAccept: return ServePostAccept(q);
        case kClose: return ServeClose();
        case kSetSockOpt: return ServeSetOpt(q);
        case kGetPeerName: return ServeName(true);
        case kNetstat: return ServeNetstat(q);
        case kHandOver: return ServeHandOver();
        case kRecycle: return ServeRecycle();
        case kAcceptAttach: return ServeAcceptAttach(q);
        case kRelease: return ServeRelease(q);
        case kAdopt: return ServeAdopt(q);
        default: return ServeMalformed(q.code);
        }
    }

    // Every reply layout starts with a status word; 12 bytes cover the
    // largest, so a malformed request's answer fits whatever the caller reads.
    void ServeMalformed(int32)
    {
        int32 reply[3] = {Y_BAD_VALUE, 0, 0};
        Reply(reply, sizeof reply);
    }

    void ServeSendTo(Request& q)
    {
        SendToBlock b;
        memcpy(&b, q.block, sizeof b);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = b.port;
        to.sin_addr.s_addr = b.address;
        // In the host's namespace the machine's sockets all lie on
        // loopback, and a broadcast would leave by the host's card and not
        // come back: it goes to the machine's own sockets of that port,
        // as a real stack loops a broadcast back to its own, and never
        // onto the host's network.
        if (fKind == kKindUDP && gHostNamespace.load() && is_broadcast(to.sin_addr.s_addr))
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool addressed = fKind != kKindTCP;
        Answer(SendData(q.data, addressed ? &to : nullptr, &q.progress));
    }

    // Sends the whole buffer (a datagram at once): bytes sent or a status.
    int32 SendData(const _ServerData& data, const sockaddr_in* to, size_t* progress)
    {
        if (fSocket < 0)
            return Y_EBADF;
        bool datagram = fKind != kKindTCP;
        if (datagram && data.length > 65507)
            return Y_EMSGSIZE;
        std::vector<char>& copy = fScratch;
        size_t done = *progress;
        do {
            size_t chunk = datagram ? data.length : std::min(kCopyChunk, data.length - done);
            const char* bytes;
            if (data.local) {
                bytes = data.local + done;
            } else {
                if (copy.size() < chunk)
                    copy.resize(chunk);
                ssize_t n = data.Read(done, copy.data(), chunk);
                if (n < 0)
                    return done ? (int32)done : (int32)n;
                chunk = (size_t)n;
                bytes = copy.data();
            }
            size_t sent = 0;
            while (sent < chunk || (chunk == 0 && datagram && sent == 0)) {
                ssize_t n = to ? ::sendto(fSocket, bytes + sent, chunk - sent, MSG_NOSIGNAL, (const sockaddr*)to,
                                     sizeof *to)
                               : ::send(fSocket, bytes + sent, chunk - sent, MSG_NOSIGNAL);
                if (n >= 0) {
                    sent += (size_t)n;
                    if (chunk == 0)
                        break;
                    continue;
                }
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    if (done + sent > 0 && !Blocking())
                        return (int32)(done + sent);
                    status_t r = AwaitRetry(POLLOUT);
                    if (r == kRetryLater) {
                        *progress = done + sent;
                        return r;
                    }
                    if (r != Y_OK)
                        return done + sent > 0 ? (int32)(done + sent) : r;
                    continue;
                }
                int e = errno;
                return done + sent > 0 ? (int32)(done + sent) : errno_status(e);
            }
            done += sent;
        } while (!datagram && done < data.length);
        return (int32)done;
    }

    // Receives up to `limit` bytes into the caller's buffer.
    int32 ReceiveData(const _ServerData& data, size_t limit, sockaddr_in* from)
    {
        if (fSocket < 0)
            return Y_EBADF;
        size_t size = std::min(limit, data.length);
        char* into = data.local;
        if (!into) {
            // A receive of no bytes takes none (it once took one, lost).
            size = std::min(size, kCopyChunk * 4);
            if (fScratch.size() < std::max<size_t>(size, 1))
                fScratch.resize(std::max<size_t>(size, 1));
            into = fScratch.data();
        }
        for (;;) {
            socklen_t n = sizeof *from;
            ssize_t got = from ? ::recvfrom(fSocket, into, size, 0, (sockaddr*)from, &n)
                               : ::recv(fSocket, into, size, 0);
            if (got >= 0) {
                if (!data.local && got > 0) {
                    ssize_t w = data.Write(0, into, (size_t)got);
                    if (w < 0)
                        return (int32)w;
                }
                return (int32)got;
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                status_t r = AwaitRetry(POLLIN);
                if (r != Y_OK)
                    return r;
                continue;
            }
            return errno_status(errno);
        }
    }

    void ServeRecvFrom(Request& q)
    {
        int32 length;
        memcpy(&length, q.block, 4);
        sockaddr_in from {};
        int32 r = length < 0 ? Y_BAD_VALUE : ReceiveData(q.data, (size_t)length, &from);
        if (r == kRetryLater) {
            fDeferred = true;
            return;
        }
        RecvFromReply reply {r, r >= 0 ? from.sin_port : 0, r >= 0 ? from.sin_addr.s_addr : 0};
        Reply(&reply, sizeof reply);
    }

    void ServeRecv(Request& q)
    {
        int32 length;
        memcpy(&length, q.block, 4);
        Answer(length < 0 ? Y_BAD_VALUE : ReceiveData(q.data, (size_t)length, nullptr));
    }

    void ServeSend(Request& q) { Answer(SendData(q.data, nullptr, &q.progress)); }

    void ServeBind(Request& q)
    {
        AddressBlock b;
        memcpy(&b, q.block, sizeof b);
        sockaddr_in in {};
        in.sin_family = AF_INET;
        in.sin_port = b.port;
        in.sin_addr.s_addr = b.address;
        if (fSocket < 0) {
            ReplyAddress(Y_EBADF, in);
            return;
        }
        if (is_selector(b.address)) {
            std::string device = selector_device(b.address);
            if (device.empty()) {
                ReplyAddress(Y_EADDRNOTAVAIL, in);
                return;
            }
            if (setsockopt(fSocket, SOL_SOCKET, SO_BINDTODEVICE, device.c_str(), (socklen_t)device.size()) != 0) {
                ReplyAddress(errno_status(errno), in);
                return;
            }
            in.sin_addr.s_addr = INADDR_ANY;
        } else if (gHostNamespace.load() && in.sin_addr.s_addr == htonl(INADDR_ANY)) {
            in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        } else if (fKind == kKindUDP && !gHostNamespace.load() && in.sin_addr.s_addr != htonl(INADDR_ANY)) {
            // A datagram socket bound to a card's own address also hears
            // the broadcasts that reach the card, as one bound to its
            // selector does: a DHCP server refuses a renewal (a NAK) by
            // broadcast. The socket is bound to the card, and its name is
            // still the address it asked for.
            std::string device = card_device(in.sin_addr.s_addr);
            if (device.empty() && waited_for_interfaces())
                device = card_device(in.sin_addr.s_addr);
            if (!device.empty()) {
                if (setsockopt(fSocket, SOL_SOCKET, SO_BINDTODEVICE, device.c_str(), (socklen_t)device.size()) != 0) {
                    ReplyAddress(errno_status(errno), in);
                    return;
                }
                sockaddr_in any = in;
                any.sin_addr.s_addr = INADDR_ANY;
                int r = ::bind(fSocket, (sockaddr*)&any, sizeof any);
                if (r == 0)
                    fCardAddress = in.sin_addr.s_addr;
                ReplyAddress(r == 0 ? 0 : errno_status(errno), in);
                return;
            }
        }
        int r = ::bind(fSocket, (sockaddr*)&in, sizeof in);
        // An address no interface has yet may belong to one still coming
        // up in a server just started (a lease's address, bound for its
        // renewal): it is unknown only once they are all up.
        if (r != 0 && errno == EADDRNOTAVAIL && waited_for_interfaces())
            r = ::bind(fSocket, (sockaddr*)&in, sizeof in);
        ReplyAddress(r == 0 ? 0 : errno_status(errno), in);
    }

    void ServeWait(Request& q)
    {
        int64 timeout;
        int32 events;
        memcpy(&timeout, q.block, 8);
        memcpy(&events, q.block + 8, 4);
        short want = (short)(((events & kEventRead) ? POLLIN : 0) | ((events & kEventWrite) ? POLLOUT : 0));
        if (fSocket < 0 || want == 0) {
            WaitReply reply {fSocket < 0 ? (int32)Y_EBADF : (int32)Y_BAD_VALUE, 0};
            Reply(&reply, sizeof reply);
            return;
        }
        int ms = timeout < 0 ? -1 : (int)std::min<int64>((timeout + 999) / 1000, 0x7FFFFFFF);
        int32 r = WaitFor(want, ms);
        if (r == kRetryLater) {
            fDeferred = true;
            return;
        }
        WaitReply reply {0, 0};
        if (r < 0) {
            reply.status = r;
        } else if (r > 0) {
            if (r & (POLLIN | POLLHUP | POLLERR))
                reply.events |= events & kEventRead;
            if (r & (POLLOUT | POLLERR))
                reply.events |= events & kEventWrite;
            if (r & POLLHUP)
                reply.events |= events & kEventWrite;
        }
        Reply(&reply, sizeof reply);
    }

    void ServeListen(Request& q)
    {
        int32 backlog;
        memcpy(&backlog, q.block, 4);
        if (fSocket < 0 || fKind != kKindTCP) {
            ReplyStatus(fSocket < 0 ? (int32)Y_EBADF : (int32)Y_EOPNOTSUPP);
            return;
        }
        // A socket that listens unbound would take any address.
        sockaddr_in local {};
        socklen_t size = sizeof local;
        if (gHostNamespace.load() && getsockname(fSocket, (sockaddr*)&local, &size) == 0 && local.sin_port == 0) {
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fSocket, (sockaddr*)&local, sizeof local) != 0) {
                ReplyStatus(errno_status(errno));
                return;
            }
        }
        ReplyStatus(::listen(fSocket, backlog < 1 ? 1 : backlog) == 0 ? 0 : errno_status(errno));
    }

    void ServeConnect(Request& q)
    {
        AddressBlock b;
        memcpy(&b, q.block, sizeof b);
        sockaddr_in in {};
        in.sin_family = AF_INET;
        in.sin_port = b.port;
        in.sin_addr.s_addr = b.address;
        if (fSocket < 0) {
            ReplyStatus(Y_EBADF);
            return;
        }
        // progress 1: connecting already, a try of the reader had to wait.
        if (q.progress == 0) {
            if (::connect(fSocket, (sockaddr*)&in, sizeof in) == 0) {
                ReplyStatus(0);
                return;
            }
            if (errno != EINPROGRESS) {
                ReplyStatus(errno_status(errno));
                return;
            }
            if (!Blocking()) {
                ReplyStatus(Y_EINPROGRESS);
                return;
            }
            q.progress = 1;
        }
        int32 r = WaitFor(POLLOUT, -1);
        if (r == kRetryLater) {
            fDeferred = true;
            return;
        }
        if (r < 0) {
            ReplyStatus(r);
            return;
        }
        int error = 0;
        socklen_t n = sizeof error;
        getsockopt(fSocket, SOL_SOCKET, SO_ERROR, &error, &n);
        ReplyStatus(error == 0 ? 0 : errno_status(error));
    }

    void ServePreAccept()
    {
        AcceptReply reply {0, 0, 0};
        if (fSocket < 0 || fKind != kKindTCP) {
            reply.status = fSocket < 0 ? (int32)Y_EBADF : (int32)Y_EOPNOTSUPP;
            Reply(&reply, sizeof reply);
            return;
        }
        for (;;) {
            sockaddr_in peer {};
            socklen_t n = sizeof peer;
            int fd = accept4(fSocket, (sockaddr*)&peer, &n, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                int one = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                std::lock_guard<std::mutex> g(gPendingLock);
                gPending.emplace(PendingKey {fTeam, peer.sin_addr.s_addr, peer.sin_port}, fd);
                reply.address = peer.sin_addr.s_addr;
                reply.port = peer.sin_port;
                break;
            }
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                status_t r = AwaitRetry(POLLIN);
                if (r == kRetryLater) {
                    fDeferred = true;
                    return;
                }
                if (r != Y_OK) {
                    reply.status = r;
                    break;
                }
                continue;
            }
            reply.status = errno_status(errno);
            break;
        }
        Reply(&reply, sizeof reply);
    }

    void ServePostAccept(Request& q)
    {
        AddressBlock b;
        memcpy(&b, q.block, sizeof b);
        int fd = -1;
        {
            std::lock_guard<std::mutex> g(gPendingLock);
            auto it = gPending.find(PendingKey {fTeam, b.address, b.port});
            if (it != gPending.end()) {
                fd = it->second;
                gPending.erase(it);
            }
        }
        sockaddr_in local {};
        if (fd < 0 || fKind != kKindTCP) {
            if (fd >= 0)
                close(fd);
            ReplyAddress(Y_ENOTCONN, local);
            return;
        }
        SetSocket(fd);
        socklen_t n = sizeof local;
        getsockname(fd, (sockaddr*)&local, &n);
        PostAcceptReply reply {0, local.sin_addr.s_addr, local.sin_port, 0, {}};
        HandOver(&reply.fields);
        Reply(&reply, sizeof reply);
    }

    void ServeName(bool peer)
    {
        sockaddr_in in {};
        socklen_t n = sizeof in;
        if (fSocket < 0) {
            ReplyAddress(Y_EBADF, in);
            return;
        }
        int r = peer ? getpeername(fSocket, (sockaddr*)&in, &n) : getsockname(fSocket, (sockaddr*)&in, &n);
        if (r == 0 && !peer && fCardAddress != 0)
            in.sin_addr.s_addr = fCardAddress;
        ReplyAddress(r == 0 ? 0 : errno_status(errno), in);
    }

    // Changes the channel's socket under the channels' lock, so that a
    // look-up by descriptor number (ServeAcceptAttach) never meets a number
    // being closed; the old socket is closed.
    void SetSocket(int fd)
    {
        int old;
        {
            std::lock_guard<std::mutex> g(gChannelsLock);
            old = fSocket;
            fSocket = fd;
        }
        fCardAddress = 0;
        if (old >= 0)
            close(old);
    }

    void ServeClose()
    {
        SetSocket(-1);
        Reply(nullptr, 0);
    }

    // The socket is closed and the channel kept for the team's next socket
    // of this kind, with a fresh Linux socket as a new channel has.
    void ServeRecycle()
    {
        SetSocket(-1);
        fNonBlocking = false;
        fIdle = true;
        RecycleReply reply {};
        reply.status = MakeSocket();
        if (reply.status == 0 && fKind == kKindTCP)
            HandOver(&reply.fields);
        Reply(&reply, sizeof reply);
    }

    // As a recycle, but the channel stays without a socket until the team
    // names one of its own (in the mailbox page, or by kAdopt).
    void ServeRelease(Request& q)
    {
        ReleaseBlock b;
        memcpy(&b, q.block, sizeof b);
        SetSocket(-1);
        fNonBlocking = false;
        fIdle = true;
        if (b.flags & kAnswerWanted)
            ReplyStatus(0);
    }

    // The team's process as a pidfd, once it has shown that the process it
    // names is the team: a random word of the team's reads the same through
    // the team's address-space area (which the kernel kit ties to the team)
    // and through that process. A descriptor or a status.
    int32 TeamProcess(const AdoptBlock& b)
    {
        std::lock_guard<std::mutex> g(fProcessLock);
        if (fTeamProcess >= 0)
            return b.pid == fTeamPid ? fTeamProcess : (int32)Y_NOT_ALLOWED;
        area_info info;
        if (b.pid <= 0 || get_area_info(b.space, &info) != Y_OK || info.team != fTeam
            || !_kis_address_space_area_(b.space))
            return Y_BAD_VALUE;
        int process = (int)syscall(SYS_pidfd_open, (pid_t)b.pid, 0);
        if (process < 0)
            return errno_status(errno);
        uint64 viaTeam = 0, viaProcess = 0;
        iovec local = {&viaProcess, sizeof viaProcess};
        iovec remote = {(void*)(uintptr_t)b.proofAddress, sizeof viaProcess};
        if (_kread_area_memory_(b.space, b.proofAddress, &viaTeam, sizeof viaTeam) != (ssize_t)sizeof viaTeam
            || process_vm_readv((pid_t)b.pid, &local, 1, &remote, 1, 0) != (ssize_t)sizeof viaProcess
            || viaTeam == 0 || viaTeam != viaProcess) {
            close(process);
            return Y_NOT_ALLOWED;
        }
        fTeamProcess = process;
        fTeamPid = b.pid;
        return process;
    }

    // Copies the team's descriptor named in the block: 0 and the socket
    // in place, or a status.
    int32 Adopt(const AdoptBlock& b)
    {
        int fd = -1;
        int32 status = TakeDescriptor(b, &fd);
        if (status != 0)
            return status;
        SetSocket(fd);
        fNonBlocking = false;
        fIdle = !(b.flags & kAdoptConnected);
        return 0;
    }

    // The named socket as an adopt block would name it.
    int32 TakeNamed(const NamedSocket& n, int* fd)
    {
        AdoptBlock b {n.fd, n.flags, n.inode, n.device, n.pid, n.space, n.proofAddress};
        return TakeDescriptor(b, fd);
    }

    // Reads the socket the team named in its mailbox (see NamedSocket):
    // false when there is no page or the team is writing it.
    bool ReadNamed(NamedSocket* n)
    {
        const char* page = fTransacter ? fTransacter->ServerExtra() : nullptr;
        if (!page)
            return false;
        const uint32* seq = (const uint32*)page;
        for (int tries = 0; tries < 1000; tries++) {
            uint32 before = __atomic_load_n(seq, __ATOMIC_ACQUIRE);
            if (before & 1)
                continue;
            memcpy(n, page, sizeof *n);
            __atomic_thread_fence(__ATOMIC_ACQUIRE);
            if (__atomic_load_n(seq, __ATOMIC_RELAXED) == before) {
                n->seq = before;
                return true;
            }
        }
        return false;
    }

    // Before serving a request: a socket the team named since is taken
    // (none when the team has closed it, or when it cannot be taken).
    void TakeNamedIfNew()
    {
        NamedSocket n;
        if (!ReadNamed(&n) || n.seq == fNamedSeq.load())
            return;
        if (n.fd >= 0) {
            int fd = -1;
            if (TakeNamed(n, &fd) != 0)
                fd = -1;
            SetSocket(fd);
            fNonBlocking = false;
            fIdle = !(n.flags & kAdoptConnected);
        }
        // Marked taken only now: the table meanwhile looks at the named
        // socket through a copy of its own.
        fNamedSeq.store(n.seq);
    }

    // Copies the team's descriptor the block names, checked: 0 and the
    // copy, or a status.
    int32 TakeDescriptor(const AdoptBlock& b, int* out)
    {
        if (fKind != kKindTCP)
            return Y_EOPNOTSUPP;
        int32 process = TeamProcess(b);
        if (process < 0)
            return process;
        int fd = (int)syscall(SYS_pidfd_getfd, process, b.fd, 0);
        if (fd < 0)
            return errno_status(errno);
        // Only the very socket named, and only an Internet stream socket.
        struct stat st {};
        int domain = 0, type = 0;
        socklen_t n = sizeof domain;
        bool ok = fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode) && (uint64)st.st_ino == b.inode
            && (uint64)st.st_dev == b.device && getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &n) == 0
            && domain == AF_INET;
        n = sizeof type;
        ok = ok && getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &n) == 0 && type == SOCK_STREAM;
        // A socket the team made lives in the team's network namespace,
        // which need not be this server's: such a team's fresh sockets stay
        // the server's (accepted ones come from a listener of ours).
        if (ok && !SameNetwork(fd, !(b.flags & kAdoptConnected))) {
            close(fd);
            return Y_ENETUNREACH;
        }
        // The server never waits on a socket call: the file is non-blocking
        // (a flag both copies share; the team's calls never block on it).
        int flags = ok ? fcntl(fd, F_GETFL) : -1;
        if (ok && (flags < 0 || (!(flags & O_NONBLOCK) && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)))
            ok = false;
        if (!ok) {
            close(fd);
            return Y_BAD_VALUE;
        }
        *out = fd;
        return 0;
    }

    // Whether the socket is in this server's network namespace; unknown
    // (no namespace cookies) counts as not when `strict`.
    static bool SameNetwork(int fd, bool strict)
    {
        const int32 here = in_own_network_namespace(fd);
        return here < 0 ? !strict : here == 1;
    }

    // When asked the team waits for the answer and the channel's socket
    // stays as it was on a failure; otherwise the team goes on with its
    // descriptor, and a failure leaves the channel without a socket (the
    // team closed it meanwhile, or the team's process went away).
    void ServeAdopt(Request& q)
    {
        AdoptBlock b;
        memcpy(&b, q.block, sizeof b);
        int32 status = Adopt(b);
        if (b.flags & kAnswerWanted) {
            ReplyStatus(status);
            return;
        }
        if (status != 0)
            SetSocket(-1);
    }

    void ServeSetOpt(Request& q)
    {
        SetOptBlock b;
        memcpy(&b, q.block, sizeof b);
        if (b.length < 0 || b.length > 32) {
            ReplyStatus(Y_BAD_VALUE);
            return;
        }
        int32 value = 0;
        if (b.length >= 4)
            memcpy(&value, b.value, 4);
        else if (b.length > 0)
            value = (unsigned char)b.value[0];
        int linuxOption = -1;
        switch (b.option) {
        case 1:   // debug: nothing to do
            ReplyStatus(0);
            return;
        case 3:   // non-blocking
            fNonBlocking = value != 0;
            ReplyStatus(0);
            return;
        case 2: linuxOption = SO_REUSEADDR; break;
        case 4: linuxOption = SO_REUSEPORT; break;
        default:
            ReplyStatus(Y_ENOPROTOOPT);
            return;
        }
        int v = value != 0;
        int r = fSocket < 0 ? -1 : setsockopt(fSocket, SOL_SOCKET, linuxOption, &v, sizeof v);
        ReplyStatus(r == 0 ? 0 : fSocket < 0 ? Y_EBADF : errno_status(errno));
    }

    // The fields naming this channel's stream socket for the team to take
    // (pidfd_getfd): 0 when done, else a status and no fields. This channel
    // keeps its own copy, so names, options, listening, accepting, the table
    // and the close stay here.
    int32 HandOver(HandOverFields* fields)
    {
        *fields = HandOverFields {};
        struct stat st {};
        if (fSocket < 0)
            return Y_EBADF;
        if (fKind != kKindTCP)
            return Y_EOPNOTSUPP;
        if (fstat(fSocket, &st) != 0)
            return errno_status(errno);
        fields->pid = (int32)getpid();
        fields->fd = fSocket;
        fields->inode = (uint64)st.st_ino;
        fields->device = (uint64)st.st_dev;
        return 0;
    }

    // Hands over a connected or listening stream socket.
    void ServeHandOver()
    {
        HandOverReply reply {};
        sockaddr_in peer {};
        socklen_t n = sizeof peer;
        int listening = 0;
        socklen_t size = sizeof listening;
        if (fSocket >= 0 && fKind == kKindTCP && getpeername(fSocket, (sockaddr*)&peer, &n) != 0
            && (getsockopt(fSocket, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening))
            reply.status = Y_ENOTCONN;
        else
            reply.status = HandOver(&reply.fields);
        Reply(&reply, sizeof reply);
    }

    // Accepts on a listening socket of this team's (another channel's) and
    // attaches the connection here.
    void ServeAcceptAttach(Request& q)
    {
        int32 listener;
        memcpy(&listener, q.block, 4);
        AcceptAttachReply reply {};
        int fd = -1;
        sockaddr_in peer {};
        if (fKind != kKindTCP) {
            reply.status = Y_EOPNOTSUPP;
        } else {
            std::lock_guard<std::mutex> g(gChannelsLock);
            bool found = false;
            for (Channel* c : gChannels)
                found = found || (c != this && c->fTeam == fTeam && c->fKind == kKindTCP && c->fSocket == listener);
            if (!found || listener < 0) {
                reply.status = Y_EBADF;
            } else {
                socklen_t n = sizeof peer;
                do
                    fd = accept4(listener, (sockaddr*)&peer, &n, SOCK_CLOEXEC | SOCK_NONBLOCK);
                while (fd < 0 && errno == EINTR);
                if (fd < 0)
                    reply.status = errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED
                        ? (int32)Y_WOULD_BLOCK : errno_status(errno);
            }
        }
        if (fd >= 0) {
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            SetSocket(fd);
            reply.peerAddress = peer.sin_addr.s_addr;
            reply.peerPort = peer.sin_port;
            HandOver(&reply.fields);
        }
        Reply(&reply, sizeof reply);
    }

    void ServeNetstat(Request& q)
    {
        std::string text = channel_table();
        size_t n = std::min(text.size(), q.data.length);
        ssize_t w = n ? q.data.Write(0, text.data(), n) : 0;
        ReplyStatus(w < 0 ? (int32)w : (int32)n);
    }

    int32 fKind;
    team_id fTeam;
    int fSocket = -1;
    uint32 fCardAddress = 0;   // the card address a datagram socket was bound to (see ServeBind)
    int fInterrupt = -1;
    bool fNonBlocking = false;
    std::atomic<bool> fIdle {false};
    std::mutex fProcessLock;   // guards the two below (the table reads too)
    int fTeamProcess = -1;     // the team's pidfd, once proven (see TeamProcess)
    int32 fTeamPid = -1;
    std::atomic<uint32> fNamedSeq {0};   // the named socket last taken (see TakeNamedIfNew)
    bool fTrying = false;     // the reader is trying a request (see TryInReader)
    // Staging for data in a caller's address space; the reader's try and
    // the worker never run at once.
    std::vector<char> fScratch;
    bool fDeferred = false;   // that try must wait: the worker takes it
    _Transacter* fTransacter = nullptr;

    std::mutex fLock;   // guards the queue and the interruption state
    std::condition_variable fWake;
    std::deque<std::unique_ptr<Request>> fQueue;
    uint64 fReceived = 0;
    uint64 fCurrent = 0;
    uint64 fInterruptFor = 0;
    bool fReaderGone = false;
};

int32 socket_server_loop(void*)
{
    return serve_handshakes([](int32 kind, team_id team) {
        return kind >= kKindICMP && kind <= kKindUDP ? new Channel(kind, team) : nullptr;
    });
}

}   // namespace

void set_interface_device(int number, const std::string& linuxName)
{
    std::lock_guard<std::mutex> g(gInterfaceLock);
    gInterfaces[number] = linuxName;
    gInterfacesChanged.notify_all();
}

void set_host_namespace(bool host)
{
    gHostNamespace = host;
}

void set_interfaces_started()
{
    std::lock_guard<std::mutex> g(gInterfaceLock);
    gInterfacesStarted = true;
    gInterfacesChanged.notify_all();
}

std::string channel_table()
{
    std::string text = "kind team   local remote\n";
    std::lock_guard<std::mutex> g(gChannelsLock);
    std::string line;
    for (Channel* c : gChannels)
        if (c->TableLine(&line))
            text += line;
    return text;
}

thread_id start_socket_server()
{
#ifdef PR_SET_PTRACER
    // Where the host lets only relatives take a process's descriptors, let
    // the system's teams take the sockets handed over to them.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
#endif
    thread_id t = spawn_thread(socket_server_loop, "socket server", Y_NORMAL_PRIORITY, nullptr);
    if (t >= 0)
        resume_thread(t);
    return t;
}

}   // namespace netserver
