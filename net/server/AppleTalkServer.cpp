// The "appletalk server" thread and its DDP socket channels.
//
// One link thread reads the node's frames and hands each datagram to the
// channels bound to its destination socket. Each channel has a reader
// thread, which takes requests from the client's mailbox (and turns code 0
// into an interruption of the request under way), and a worker thread,
// which answers them in order. Socket 2 (names) may be bound by several
// channels at once: every name lookup of this machine binds it, and each
// of them sees the answers.

#include "AppleTalkServer.h"

#include "AppleTalkLink.h"
#include "ChannelHandshake.h"

#include "ground/Status.h"
#include "sockit/SocketProtocol.h"
#include "sockit/Transacter.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace sockit;

namespace netserver {

namespace {

// Serves DDP sockets to client programs over mailboxes. Requests travel from Reader through fQueue
// to Worker, whose Serve picks the handler that replies; datagrams travel from link_loop through
// gBound and Deliver into fPackets, where AwaitPacket finds them. Where both locks are needed,
// gBoundLock is taken before fLock, and nothing here takes them the other way round. The link must
// be joined before link_loop starts, and a channel must be opened before Start. After that a
// channel belongs to its own threads and deletes itself.
constexpr uint8 kNamesSocket = 2;
constexpr uint8 kFirstDynamic = 128;
constexpr uint8 kLastDynamic = 254;
// Datagrams kept for a channel that does not read; later ones are dropped,
// as DDP drops what a socket has no room for.
constexpr size_t kMaxQueued = 256;

atalk::Link gLink;

class Channel;
// Also keeps channels alive during delivery: link_loop holds it while it uses the pointers, and a
// channel must take it in Unbind before it is deleted.
std::mutex gBoundLock;
std::map<uint8, std::vector<Channel*>> gBound;   // guarded by gBoundLock
uint8 gNextDynamic = kFirstDynamic;                // guarded by gBoundLock

// One client request with room for its inline data. It stays at one heap address while it passes
// through the queue, so pointers into it remain valid.
struct Request {
    int32 code;
    char block[64];
    size_t blockLength;
    _ServerData data;
    char inlineData[kMailboxRoom];
};

// Must be created with new, because Worker ends with `delete this`. Only the worker thread binds,
// unbinds and replies.
class Channel {
public:
    explicit Channel(team_id team) : fTeam(team) {}
    ~Channel() { delete fTransacter; }

    status_t Open(const fastipc_cookie& client, fastipc_cookie* reply)
    {
        return open_channel_mailboxes("atalk", fTeam, client, reply, &fTransacter);
    }

    // Both threads are detached and nobody joins them. The caller must not use the channel
    // afterwards, as it may delete itself at any time.
    void Start()
    {
        std::thread([this] { Reader(); }).detach();
        std::thread([this] { Worker(); }).detach();
    }

    // From the link thread, under gBoundLock.
    void Deliver(const atalk::Datagram& d)
    {
        std::lock_guard<std::mutex> g(fLock);
        // A full queue drops the newest datagram and keeps the older ones. The link thread never
        // waits here, so a slow client cannot hold up the others.
        if (fPackets.size() >= kMaxQueued)
            return;
        fPackets.push_back(d);
        fWake.notify_all();
    }

private:
    void Reader()
    {
        for (;;) {
            auto request = std::make_unique<Request>();
            status_t r = fTransacter->ServerReceive(&request->code, request->block, sizeof request->block,
                &request->blockLength, request->inlineData, &request->data);
            if (r == Y_BAD_VALUE)
                request->code = -1;   // still answered, in order
            else if (r != Y_OK)
                break;                // the client's mailbox is gone
            // An interruption is neither queued nor answered. It is noted only if a request is
            // running or queued; an interruption of an idle channel would otherwise cancel the
            // next request to wait.
            if (request->code == kInterrupt) {
                std::lock_guard<std::mutex> g(fLock);
                if (fBusy || !fQueue.empty()) {
                    fInterrupted = true;
                    fWake.notify_all();
                }
                continue;
            }
            // Read before the move below, which leaves `request` null.
            bool closing = request->code == kClose;
            {
                std::lock_guard<std::mutex> g(fLock);
                fQueue.push_back(std::move(request));
                fWake.notify_all();
            }
            if (closing)
                break;
        }
        // The lock is held through the notify because Worker may delete the channel as soon as it
        // sees fReaderGone. The reader must not touch the channel after this block.
        std::lock_guard<std::mutex> g(fLock);
        fReaderGone = true;
        fWake.notify_all();
    }

    void Worker()
    {
        for (;;) {
            std::unique_ptr<Request> request;
            {
                std::unique_lock<std::mutex> g(fLock);
                // Ends only when the queue is empty, so requests that arrived before the reader
                // stopped are still answered.
                fWake.wait(g, [this] { return !fQueue.empty() || fReaderGone; });
                if (fQueue.empty())
                    break;
                request = std::move(fQueue.front());
                fQueue.pop_front();
                // Set under the same lock as the pop, so the reader cannot find the queue empty
                // and the channel idle while a request is between the two.
                fBusy = true;
            }
            bool closing = request->code == kClose;
            // Runs without fLock, so that datagrams and interruptions can still come in while a
            // request is served.
            Serve(*request);
            // Only after Serve, which may still read or write the client's data.
            _Transacter::_unref_memory(request->data.map);
            {
                std::lock_guard<std::mutex> g(fLock);
                fBusy = false;
                // Cleared after each request, even one that ended without noticing it, so that an
                // interruption does not spill over to the next request.
                fInterrupted = false;
            }
            if (closing)
                break;
        }
        // Needed when the client vanished without a close. After a close it finds fSocket at 0 and
        // does nothing.
        Unbind();
        // The reader may still be in its last receive; it ends when the
        // client's mailbox goes or right after a close.
        {
            std::unique_lock<std::mutex> g(fLock);
            fWake.wait(g, [this] { return fReaderGone; });
        }
        // No list in gBound holds the channel any more, and setting fReaderGone was the reader's
        // last use of it.
        delete this;
    }

    void Reply(const void* bytes, size_t length) { fTransacter->ServerSend(0, bytes, length); }

    void ReplyResult(int32 result)
    {
        int32 reply[3] = {result, 0, 0};
        Reply(reply, sizeof reply);
    }

    // Checks the block length for each code first, so the handlers can copy their fields without
    // checking again. A request that Reader marked -1 ends in the default case and gets
    // Y_BAD_VALUE.
    void Serve(Request& q)
    {
        size_t want;
        switch (q.code) {
        case kAtSendTo: want = 12; break;
        case kAtRecvFrom: want = 4; break;
        case kAtBind: want = 6; break;
        case kWait: want = kWaitBlockSize; break;
        case kAtGetSockName: case kClose: want = 0; break;
        default: return ReplyResult(Y_BAD_VALUE);
        }
        if (q.blockLength < want)
            return ReplyResult(Y_BAD_VALUE);
        switch (q.code) {
        case kAtSendTo: return ServeSendTo(q);
        case kAtRecvFrom: return ServeRecvFrom(q);
        case kAtBind: return ServeBind(q);
        case kWait: return ServeWait(q);
        case kAtGetSockName: return ServeName();
        case kClose:
            // Unbinds before replying, so a client that has its answer can bind the same number
            // again at once.
            Unbind();
            return Reply(nullptr, 0);
        }
    }

    // Binds the channel to a socket number (0: a free dynamic one).
    status_t Bind(int socket)
    {
        std::lock_guard<std::mutex> g(gBoundLock);
        // A channel keeps its first socket number until it closes; a second bind is refused.
        if (fSocket != 0)
            return Y_BAD_VALUE;
        if (socket == 0) {
            for (int i = 0; i <= kLastDynamic - kFirstDynamic; i++) {
                // Tries each of the 127 dynamic numbers once, starting at gNextDynamic and
                // wrapping around. From 253 the order is 253, 254, 128. Moving the start on after
                // each success delays the reuse of a number just given up.
                uint8 candidate = (uint8)(kFirstDynamic + (gNextDynamic - kFirstDynamic + i)
                    % (kLastDynamic - kFirstDynamic + 1));
                if (gBound.count(candidate) == 0) {
                    socket = candidate;
                    break;
                }
            }
            if (socket == 0)
                return Y_EADDRINUSE;
            gNextDynamic = (uint8)(socket == kLastDynamic ? kFirstDynamic : socket + 1);
        } else if (socket < 1 || socket > kLastDynamic) {
            // Names are the exception to one channel per number: socket 2 passes the next test
            // even when it is bound.
            return Y_BAD_VALUE;
        } else if (socket != kNamesSocket && gBound.count((uint8)socket) != 0) {
            return Y_EADDRINUSE;
        }
        fSocket = (uint8)socket;
        gBound[fSocket].push_back(this);
        return Y_OK;
    }

    void Unbind()
    {
        std::lock_guard<std::mutex> g(gBoundLock);
        if (fSocket == 0)
            return;
        auto it = gBound.find(fSocket);
        if (it != gBound.end()) {
            auto& list = it->second;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
            // The empty entry has to go, because Bind takes a number as used whenever its key
            // exists.
            if (list.empty())
                gBound.erase(it);
        }
        fSocket = 0;
    }

    void ServeBind(Request& q)
    {
        uint16 socket, node;
        memcpy(&socket, q.block, 2);
        memcpy(&node, q.block + 2, 2);
        // Node 0 leaves the choice open; otherwise it must be the one node this machine has.
        if (node != 0 && node != gLink.Node())
            return ReplyResult(Y_EADDRNOTAVAIL);
        ReplyResult(Bind(socket));
    }

    void ServeName()
    {
        AtAddressReply reply {};
        // Read without gBoundLock, which works because only this worker thread changes fSocket.
        // The answer is 0 while unbound.
        reply.socket = fSocket;
        reply.node = gLink.Node();
        reply.network = 0;
        Reply(&reply, sizeof reply);
    }

    void ServeSendTo(Request& q)
    {
        uint16 socket;
        memcpy(&socket, q.block, 2);
        uint8 node = (uint8)q.block[2];
        size_t length = q.data.length;
        // The length counts the DDP type byte, so at least 1 is needed. The upper bound protects
        // the copy into `packet` below.
        if (length < 1 || length > atalk::kMaxPacket)
            return ReplyResult(length < 1 ? (int32)Y_BAD_VALUE : (int32)Y_EMSGSIZE);
        if (socket < 1 || socket > 254)
            return ReplyResult(Y_BAD_VALUE);
        uint8 packet[atalk::kMaxPacket];
        if (q.data.local) {
            memcpy(packet, q.data.local, length);
        } else {
            ssize_t n = q.data.Read(0, packet, length);
            if (n < 0)
                return ReplyResult((int32)n);
            // A partly read packet is not sent; the whole request fails.
            if ((size_t)n != length)
                return ReplyResult(Y_BAD_ADDRESS);
        }
        // An unbound channel gets a dynamic number on its first send, so that answers can reach
        // it. This comes after the checks, so a bad request takes no number.
        if (fSocket == 0) {
            status_t r = Bind(0);
            if (r != Y_OK)
                return ReplyResult(r);
        }
        status_t r = gLink.Send(node, (uint8)socket, fSocket, packet, length);
        // Success reports the full length, type byte included. It does not mean that a node
        // received the datagram.
        ReplyResult(r == Y_OK ? (int32)length : r);
    }

    // Waits for a datagram until the deadline (-1 without end): 1 when one
    // is queued, 0 on time-out, Y_INTERRUPTED.
    status_t AwaitPacket(std::unique_lock<std::mutex>& g, int64 timeoutUs)
    {
        auto ready = [this] { return !fPackets.empty() || fInterrupted || fReaderGone; };
        if (timeoutUs < 0)
            fWake.wait(g, ready);
        else
            fWake.wait_for(g, std::chrono::microseconds(timeoutUs), ready);
        if (!fPackets.empty())
            return 1;
        if (fInterrupted || fReaderGone)
            return Y_INTERRUPTED;
        return 0;
    }

    void ServeRecvFrom(Request& q)
    {
        int32 size;
        memcpy(&size, q.block, 4);
        AtAddressReply reply {};
        if (size < 0) {
            reply.result = Y_BAD_VALUE;
            return Reply(&reply, sizeof reply);
        }
        atalk::Datagram d;
        {
            std::unique_lock<std::mutex> g(fLock);
            // Waits without end, even on an unbound channel. A close behind this request still
            // gets through: the reader stops after queueing it, fReaderGone ends the wait with
            // Y_INTERRUPTED, and Worker moves on to the close.
            status_t r = AwaitPacket(g, -1);
            if (r != 1) {
                reply.result = r;
                // Unlocked before replying, so a slow reply does not block Deliver and, with it,
                // the link thread.
                g.unlock();
                return Reply(&reply, sizeof reply);
            }
            d = fPackets.front();
            fPackets.pop_front();
        }
        // What does not fit is lost, as the datagram has already left the queue. With 100 bytes
        // received, a size of 40 and room for 64, the client gets 40.
        size_t n = std::min({d.length, (size_t)size, q.data.length});
        if (n > 0) {
            if (q.data.local) {
                memcpy(q.data.local, d.packet, n);
            } else {
                ssize_t w = q.data.Write(0, d.packet, n);
                if (w < 0) {
                    reply.result = (int32)w;
                    return Reply(&reply, sizeof reply);
                }
            }
        }
        reply.result = (int32)n;
        reply.socket = d.sourceSocket;
        reply.node = d.sourceNode;
        reply.network = d.sourceNetwork;
        Reply(&reply, sizeof reply);
    }

    void ServeWait(Request& q)
    {
        int64 timeout;
        int32 events;
        memcpy(&timeout, q.block, 8);
        memcpy(&events, q.block + 8, 4);
        WaitReply reply {0, 0};
        if ((events & (kEventRead | kEventWrite)) == 0) {
            reply.status = Y_BAD_VALUE;
            return Reply(&reply, sizeof reply);
        }
        // Sending never waits: a DDP socket is always writable.
        if (events & kEventWrite) {
            // Asking for write answers at once and ignores the time-out. Read is added only if a
            // datagram is already queued.
            reply.events = kEventWrite;
            std::lock_guard<std::mutex> g(fLock);
            if ((events & kEventRead) && !fPackets.empty())
                reply.events |= kEventRead;
            return Reply(&reply, sizeof reply);
        }
        status_t r;
        {
            std::unique_lock<std::mutex> g(fLock);
            // The datagram is not taken out, so a later receive still finds it. On a time-out both
            // reply fields stay 0.
            r = AwaitPacket(g, timeout);
        }
        if (r == 1)
            reply.events = kEventRead;
        else if (r < 0)
            reply.status = r;
        Reply(&reply, sizeof reply);
    }

    team_id fTeam;
    _Transacter* fTransacter = nullptr;
    uint8 fSocket = 0;   // guarded by gBoundLock; 0 while unbound

    std::mutex fLock;    // guards what follows
    std::condition_variable fWake;
    std::deque<std::unique_ptr<Request>> fQueue;
    std::deque<atalk::Datagram> fPackets;
    bool fBusy = false;
    bool fInterrupted = false;
    bool fReaderGone = false;
};

// A failed link ends this thread for good; the channels stay but get no more datagrams.
void link_loop()
{
    for (;;) {
        atalk::Datagram d;
        int32 r = gLink.Receive(&d, -1);
        if (r < 0) {
            fprintf(stderr, "net_server: the AppleTalk link failed: %s\n", status_string(r));
            return;
        }
        // With no time limit, 0 can only mean a frame that was dropped or a read that found
        // nothing, so the loop goes on.
        if (r == 0)
            continue;
        std::lock_guard<std::mutex> g(gBoundLock);
        auto it = gBound.find(d.destinationSocket);
        if (it == gBound.end())
            continue;
        // Deliver stores a copy for each channel, so channels sharing the names socket do not take
        // datagrams from one another.
        for (Channel* c : it->second)
            c->Deliver(d);
    }
}

// Supplies the channel for each handshake of the AppleTalk kind and null for other kinds.
int32 appletalk_server_loop(void*)
{
    return serve_handshakes([](int32 kind, team_id team) {
        return kind == kKindAppleTalk ? new Channel(team) : nullptr;
    });
}

}   // namespace

// Returns the server thread's id, or an error status if the link, the capture or the thread could
// not be set up. Joining and capturing come before link_loop starts, because it reads the link's
// fields without a lock and because the capture should hold the first frames too.
thread_id start_appletalk_server(const std::string& folder, const std::string& capture)
{
    status_t r = gLink.Join(folder.empty() ? atalk::default_network_folder() : folder);
    if (r != Y_OK)
        return r;
    if (!capture.empty()) {
        r = gLink.Capture(capture);
        if (r != Y_OK)
            return r;
    }
    std::thread(link_loop).detach();
    thread_id t = spawn_thread(appletalk_server_loop, "appletalk server", Y_NORMAL_PRIORITY, nullptr);
    // A spawned thread stays suspended until it is resumed.
    if (t >= 0)
        resume_thread(t);
    return t;
}

}   // namespace netserver
