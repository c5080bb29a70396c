// The socket calls: each is one transaction on the socket's channel.

#include "sockit/SocketProtocol.h"
#include "sockit/Transacter.h"
#include "sockit/netdb.h"
#include "sockit/socket.h"

#include "Direct.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unistd.h>
#include <vector>

using namespace sockit;

namespace {

// The transacter of a descriptor, or null with errno set.
_Transacter* channel(int fd)
{
    _Transacter* t = _any_socket_get_trans(fd);
    if (!t)
        errno = Y_EBADF;
    return t;
}

int fail(status_t status)
{
    errno = status;
    return -1;
}

// One transaction; a failure of the channel sets errno.
bool transact(_Transacter* t, int32 code, const void* block, size_t blockLength, const void* data,
    size_t dataLength, void* reply, size_t replyLength)
{
    status_t r = t->Transact(code, block, blockLength, data, dataLength, reply, replyLength);
    if (r != Y_OK) {
        errno = r;
        return false;
    }
    return true;
}

// The same for a request the server answers at once (see QuickTransact).
bool quick_transact(_Transacter* t, int32 code, const void* block, size_t blockLength, void* reply,
    size_t replyLength)
{
    status_t r = t->QuickTransact(code, block, blockLength, reply, replyLength);
    if (r != Y_OK) {
        errno = r;
        return false;
    }
    return true;
}

void fill_address(struct sockaddr* address, int* size, uint32 addr, int32 port, bool family)
{
    sockaddr_in* in = (sockaddr_in*)address;
    if (family)
        in->sin_family = AF_INET;
    in->sin_port = (uint16)port;
    in->sin_addr.s_addr = addr;
    if (family)
        memset(in->sin_zero, 0, sizeof in->sin_zero);
    if (size)
        *size = (int)sizeof(sockaddr_in);
}

// ---- closed channels kept for the next sockets
//
// Opening a channel costs a handshake and two mailboxes made and mapped on
// each side; a closed socket's channel is instead kept (the server closes
// the socket, and makes a fresh one of the same kind unless the team makes
// its own) and the next socket of that kind takes it. Enough are kept for
// a server's connections at once (a web server under a few dozen clients):
// fewer, and each connection beyond them opens a channel and closes it.

constexpr size_t kKeptPerKind = 64;
std::mutex gKeptLock;
std::vector<_Transacter*> gKept[3];   // by kind: ICMP, TCP, UDP

void close_channel(_Transacter* t)
{
    t->Transact(kClose, nullptr, 0, nullptr, 0, nullptr, 0);
    delete t;
}

// Reads the reply a kept channel still owes from its recycle: whether the
// server made the fresh socket (its descriptor's fields kept for the taker).
bool settle_owed(_Transacter* t)
{
    if (!t->fReplyOwed)
        return true;
    t->fReplyOwed = false;
    RecycleReply reply {Y_ERROR, 0, {}};
    int32 code;
    status_t r;
    while ((r = t->ClientReceive(&code, &reply, sizeof reply)) == Y_INTERRUPTED) {
    }
    if (r != Y_OK || reply.status != 0)
        return false;
    t->fOwedFields = reply.fields;
    return true;
}

// Readies a channel for a new socket of its kind: whether it can serve.
bool prepare_channel(_Transacter* t)
{
    if (!settle_owed(t))
        return false;
    if (t->fKind != kKindTCP)
        return true;
    // A stream socket of the team's own where the server takes them; the
    // server's fresh socket, if it made one, gives way to it.
    if (direct_fresh_socket(t)) {
        t->fEmpty = false;
        t->fOwedFields = HandOverFields {};
        return true;
    }
    if (t->fEmpty) {
        // Released without a socket: the server makes one after all.
        RecycleReply reply {Y_ERROR, 0, {}};
        if (t->QuickTransact(kRecycle, nullptr, 0, &reply, sizeof reply) != Y_OK || reply.status != 0)
            return false;
        t->fEmpty = false;
        t->fOwedFields = reply.fields;
    }
    // The server's socket may come along: it then connects and carries
    // data in this team.
    direct_adopt(t, t->fOwedFields);
    t->fOwedFields = HandOverFields {};
    return true;
}

// A kept channel of the kind, or null. Preferred is one whose last request
// the server has read, as using one whose request is still unread would
// wait for it; when every kept one is like that and there is room for
// more, null (a new channel) lets the keep grow to what the team uses.
_Transacter* take_kept(int kind)
{
    std::lock_guard<std::mutex> g(gKeptLock);
    if (kind < 0 || kind >= 3 || gKept[kind].empty())
        return nullptr;
    std::vector<_Transacter*>& kept = gKept[kind];
    size_t chosen = kept.size();
    for (size_t i = 0; i < kept.size() && chosen == kept.size(); i++)
        if (!kept[i]->SendWouldBlock())
            chosen = i;
    if (chosen == kept.size()) {
        if (kept.size() < kKeptPerKind)
            return nullptr;
        chosen = 0;   // the longest kept: its request was most likely read
    }
    _Transacter* t = kept[chosen];
    kept.erase(kept.begin() + (ptrdiff_t)chosen);
    return t;
}

// A channel for a new socket: a kept one or a new one, not yet readied.
// Null with *status set when none can be had.
_Transacter* take_channel(int kind, bool* isNew, status_t* status)
{
    *isNew = false;
    while (_Transacter* t = take_kept(kind)) {
        // A channel kept from a net server that has gone since is dropped.
        if (!t->PeerAlive()) {
            delete t;
            continue;
        }
        return t;
    }
    int fd = _any_socket_open("socket server", kind);
    if (fd < 0) {
        *status = fd;
        return nullptr;
    }
    _Transacter* t = _any_socket_take(fd);
    t->fKind = kind;
    *isNew = true;
    return t;
}

int open_channel(int kind)
{
    for (;;) {
        bool isNew;
        status_t status = Y_ERROR;
        _Transacter* t = take_channel(kind, &isNew, &status);
        if (!t)
            return status;
        if (!prepare_channel(t)) {
            close_channel(t);
            if (isNew)
                return Y_ENETDOWN;
            continue;
        }
        int fd = _any_socket_enter(t);
        if (fd < 0)
            delete t;
        return fd;
    }
}

// A socket for a connection this team accepted (its descriptor fd): the
// socket's index or a status (fd is closed then).
int open_accepted(int fd)
{
    for (;;) {
        bool isNew;
        status_t status = Y_ERROR;
        _Transacter* t = take_channel(kKindTCP, &isNew, &status);
        if (!t) {
            close(fd);
            return status;
        }
        if (!settle_owed(t) || (status = direct_accepted_socket(t, fd)) != Y_OK) {
            close_channel(t);
            if (isNew) {
                close(fd);
                return status < 0 ? status : Y_ENETDOWN;
            }
            continue;
        }
        t->fEmpty = false;
        t->fOwedFields = HandOverFields {};
        int index = _any_socket_enter(t);
        if (index < 0) {
            direct_close(t);
            close_channel(t);
        }
        return index < 0 ? (int)Y_NO_MORE_FDS : index;
    }
}

// Closes the socket and keeps its channel: false when the channel must be
// closed instead (no room, another caller's channel, the server refused).
// A socket that was bound or listened is closed before this returns, so
// its address is free again at once; for any other the recycle request's
// reply is read when the channel is taken again, and a close does not wait.
bool keep_channel(_Transacter* t)
{
    int32 kind = t->fKind;
    if (kind < 0 || kind >= 3)
        return false;
    {
        std::lock_guard<std::mutex> g(gKeptLock);
        if (gKept[kind].size() >= kKeptPerKind)
            return false;
    }
    bool wait = t->fBound.load();
    if (kind == kKindTCP && direct_team_sockets(t) == 1) {
        // The next socket is the team's own: the server only closes this
        // one, if it may hold a copy at all (a socket the team named in the
        // mailbox page and never asked the server about is closed already).
        ReleaseBlock block {wait ? kAnswerWanted : 0};
        if (t->fServerMayHold && wait) {
            StatusReply reply {Y_ERROR};
            if (t->QuickTransact(kRelease, &block, sizeof block, &reply, sizeof reply) != Y_OK || reply.status != 0)
                return false;
        } else if (t->fServerMayHold && direct_post(t, kRelease, &block, sizeof block) != Y_OK) {
            return false;
        }
        t->fEmpty = true;
        t->fServerMayHold = false;
        t->fOwedFields = HandOverFields {};
        wait = true;   // nothing owed
    } else if (wait) {
        RecycleReply reply {Y_ERROR, 0, {}};
        if (t->QuickTransact(kRecycle, nullptr, 0, &reply, sizeof reply) != Y_OK || reply.status != 0)
            return false;
        t->fOwedFields = reply.fields;
    } else if (t->ClientSend(kRecycle, nullptr, 0, nullptr, 0) < 0) {
        return false;
    }
    direct_destroy(t->fDirect.exchange(nullptr));
    t->fDirectState.store(_Transacter::kDirectNo);
    t->fNonBlocking.store(false);
    t->fBound.store(false);
    t->fReplyOwed = !wait;
    std::lock_guard<std::mutex> g(gKeptLock);
    if (gKept[kind].size() >= kKeptPerKind) {
        // Filled meanwhile: this one goes after all.
        settle_owed(t);
        return false;
    }
    gKept[kind].push_back(t);
    return true;
}

}   // namespace

extern "C" {

int socket(int family, int type, int protocol)
{
    if (family != AF_INET)
        return fail(Y_EAFNOSUPPORT);
    if (type == SOCK_DGRAM) {
        if (protocol == 0)
            protocol = IPPROTO_UDP;
        else if (protocol == IPPROTO_TCP)
            return fail(Y_EPROTOTYPE);
    } else if (type == SOCK_STREAM) {
        if (protocol == 0)
            protocol = IPPROTO_TCP;
        else if (protocol == IPPROTO_UDP)
            return fail(Y_EPROTOTYPE);
    } else if (type != 0) {
        return fail(Y_EPROTONOSUPPORT);
    }
    int kind;
    switch (protocol) {
    case IPPROTO_UDP: kind = kKindUDP; break;
    case IPPROTO_TCP: kind = kKindTCP; break;
    case IPPROTO_ICMP: kind = kKindICMP; break;
    default: return fail(Y_EPROTONOSUPPORT);
    }
    int fd = open_channel(kind);
    if (fd < 0)
        errno = fd;
    return fd;
}

int closesocket(int fd)
{
    _Transacter* t = channel(fd);
    if (!t)
        return -1;
    direct_unname(t);
    direct_close(t);
    if (keep_channel(t)) {
        _any_socket_take(fd);
        return 0;
    }
    t->Transact(kClose, nullptr, 0, nullptr, 0, nullptr, 0);
    _any_socket_free(fd);
    return 0;
}

int bind(int fd, const struct sockaddr* address, int)
{
    _Transacter* t = channel(fd);
    if (!t)
        return -1;
    if (!address)
        return fail(Y_BAD_VALUE);
    const sockaddr_in* in = (const sockaddr_in*)address;
    AddressBlock block {in->sin_addr.s_addr, in->sin_port, 0};
    AddressReply reply {};
    t->fBound.store(true);   // also when it fails: the server may have bound
    if (!quick_transact(t, kBind, &block, sizeof block, &reply, sizeof reply))
        return -1;
    return reply.status < 0 ? fail(reply.status) : 0;
}

int connect(int fd, const struct sockaddr* address, int)
{
    _Transacter* t = channel(fd);
    if (!t)
        return -1;
    if (!address)
        return fail(Y_BAD_VALUE);
    const sockaddr_in* in = (const sockaddr_in*)address;
    ssize_t direct = direct_connect(t, in->sin_addr.s_addr, in->sin_port);
    if (direct != kUseChannel)
        return direct != 0 ? fail((status_t)direct) : 0;
    AddressBlock block {in->sin_addr.s_addr, in->sin_port, 0};
    StatusReply reply {};
    if (!transact(t, kConnect, &block, sizeof block, nullptr, 0, &reply, sizeof reply))
        return -1;
    if (reply.status == 0 || reply.status == Y_EINPROGRESS)
        direct_mark_eligible(t);
    return reply.status != 0 ? fail(reply.status) : 0;
}

int listen(int fd, int backlog)
{
    _Transacter* t = channel(fd);
    if (!t)
        return -1;
    LengthBlock block {backlog};
    StatusReply reply {};
    t->fBound.store(true);
    if (!quick_transact(t, kListen, &block, sizeof block, &reply, sizeof reply))
        return -1;
    if (reply.status != 0)
        return fail(reply.status);
    direct_mark_eligible(t);
    return 0;
}

// Connections accepted here by a pre-accept until their post-accept, by
// peer address and port (network order).
std::mutex gAcceptedLock;
std::multimap<std::pair<uint32, uint16>, int> gAccepted;

int _y_pre_accept(int fd, struct sockaddr* peer, int* size)
{
    _Transacter* t = _any_socket_get_trans(fd);
    if (!t)
        return Y_EBADF;
    if (atomic_get(&_socket_direct) != 0) {
        uint32 address = 0;
        uint16 port = 0;
        int32 c = direct_accept_here(t, &address, &port);
        if (c >= 0) {
            {
                std::lock_guard<std::mutex> g(gAcceptedLock);
                gAccepted.emplace(std::make_pair(address, port), c);
            }
            if (peer)
                fill_address(peer, size, address, port, false);
            else if (size)
                *size = (int)sizeof(sockaddr_in);
            return 0;
        }
        if (c != (int32)kUseChannel)
            return c;
    }
    AcceptReply reply {};
    status_t r = t->Transact(kPreAccept, nullptr, 0, nullptr, 0, &reply, sizeof reply);
    if (r != Y_OK)
        return r;
    if (reply.status != 0)
        return reply.status;
    if (peer)
        fill_address(peer, size, reply.address, reply.port, false);
    else if (size)
        *size = (int)sizeof(sockaddr_in);
    return 0;
}

int _y_post_accept(const struct sockaddr* peer, int, struct sockaddr* address, int* size)
{
    const sockaddr_in* in = (const sockaddr_in*)peer;
    int accepted = -1;
    {
        std::lock_guard<std::mutex> g(gAcceptedLock);
        auto it = gAccepted.find(std::make_pair((uint32)in->sin_addr.s_addr, (uint16)in->sin_port));
        if (it != gAccepted.end()) {
            accepted = it->second;
            gAccepted.erase(it);
        }
    }
    if (accepted >= 0) {
        int index = open_accepted(accepted);
        if (index < 0)
            return index;
        if (address) {
            // The local end, as the server's answer gives it.
            _DirectSocket* d = _any_socket_get_trans(index)->fDirect.load();
            uint32 localAddress = 0;
            uint16 localPort = 0;
            direct_local_name(d, &localAddress, &localPort);
            fill_address(address, size, localAddress, localPort, false);
        } else if (size) {
            *size = (int)sizeof(sockaddr_in);
        }
        return index;
    }
    int fd = open_channel(kKindTCP);
    if (fd < 0)
        return fd;
    AddressBlock block {in->sin_addr.s_addr, in->sin_port, 0};
    PostAcceptReply reply {};
    _Transacter* t = _any_socket_get_trans(fd);
    status_t r = t->QuickTransact(kPostAccept, &block, sizeof block, &reply, sizeof reply);
    if (r == Y_OK && reply.status != 0)
        r = reply.status;
    if (r != Y_OK) {
        closesocket(fd);
        return r;
    }
    if (!direct_adopt(t, reply.fields))
        direct_mark_eligible(t);
    if (address)
        fill_address(address, size, reply.address, reply.port, false);
    else if (size)
        *size = (int)sizeof(sockaddr_in);
    return fd;
}

// accept on a direct listening socket: the team waits for a connection on
// its copy of the listener, then a new channel accepts and attaches it in
// one exchange. kUseChannel when the listener is not direct.
static int direct_accept(_Transacter* listener, struct sockaddr* address, int* size)
{
    // Accepted here when the server takes the team's sockets: no exchange
    // at all, the server copies the connection's descriptor meanwhile.
    uint32 peerAddress = 0;
    uint16 peerPort = 0;
    int32 c = direct_accept_here(listener, &peerAddress, &peerPort);
    if (c != (int32)kUseChannel) {
        int index = c < 0 ? (int)c : open_accepted(c);
        if (index < 0) {
            errno = index;
            return -1;
        }
        if (address) {
            sockaddr_in* out = (sockaddr_in*)address;
            out->sin_port = peerPort;
            out->sin_addr.s_addr = peerAddress;
        }
        if (size)
            *size = (int)sizeof(sockaddr_in);
        return index;
    }
    int newFd = -1;
    for (;;) {
        int32 serverFd = -1;
        int32 r = direct_accept_wait(listener, &serverFd);
        if (r == (int32)kUseChannel && newFd < 0)
            return (int)kUseChannel;
        if (r != 0) {
            if (newFd >= 0)
                closesocket(newFd);
            errno = r == (int32)kUseChannel ? Y_EBADF : r;
            return -1;
        }
        if (newFd < 0) {
            newFd = open_channel(kKindTCP);
            if (newFd < 0) {
                errno = newFd;
                return newFd;
            }
        }
        _Transacter* t = _any_socket_get_trans(newFd);
        LengthBlock block {serverFd};
        AcceptAttachReply reply {Y_ERROR, 0, 0, 0, {}};
        status_t s = t->QuickTransact(kAcceptAttach, &block, sizeof block, &reply, sizeof reply);
        if (s == Y_OK && reply.status == Y_WOULD_BLOCK)
            continue;   // another thread took that connection: wait again
        if (s == Y_OK)
            s = reply.status;
        if (s != Y_OK) {
            closesocket(newFd);
            errno = s;
            return s;
        }
        if (!direct_adopt(t, reply.fields))
            direct_mark_eligible(t);
        if (address) {
            sockaddr_in* out = (sockaddr_in*)address;
            out->sin_port = (uint16)reply.peerPort;
            out->sin_addr.s_addr = reply.peerAddress;
        }
        if (size)
            *size = (int)sizeof(sockaddr_in);
        return newFd;
    }
}

int accept(int fd, struct sockaddr* address, int* size)
{
    _Transacter* listener = _any_socket_get_trans(fd);
    if (listener && atomic_get(&_socket_direct) != 0) {
        int direct = direct_accept(listener, address, size);
        if (direct != (int)kUseChannel)
            return direct;
    }
    sockaddr_in peer {};
    peer.sin_family = AF_INET;
    int peerSize = sizeof peer;
    int r = _y_pre_accept(fd, (sockaddr*)&peer, &peerSize);
    if (r < 0) {
        errno = r;
        return -1;
    }
    int newFd = _y_post_accept((sockaddr*)&peer, peerSize, nullptr, nullptr);
    if (newFd < 0) {
        errno = newFd;
        return newFd;
    }
    if (address) {
        sockaddr_in* out = (sockaddr_in*)address;
        out->sin_port = peer.sin_port;
        out->sin_addr = peer.sin_addr;
    }
    if (size)
        *size = (int)sizeof(sockaddr_in);
    return newFd;
}

ssize_t send(int fd, const void* buffer, size_t size, int flags)
{
    _Transacter* t = channel(fd);
    if (!t)
        return -1;
    if (flags != 0)
        _wprintf("we don't do flags\n");
    ssize_t direct = direct_send(t, buffer, size);
    if (direct != kUseChannel)
        return direct < 0 ? fail((status_t)direct) : direct;
    LengthBlock block {flags};
    StatusReply reply {};
    if (!transact(t, kSend, &block, sizeof block, buffer, size, &reply, sizeof reply))
        return -1;
    return reply.status < 0 ? fail(reply.status) : reply.status;
}

ssize_t sendto(int fd, const void* buffer, size_t size, int flags, const struct sockaddr* to, int)
{
    _Transacter* t = channel(fd);
    if (!t)
        return -1;
    SendToBlock block {0, 0, 0, flags};
    if (to) {
        const sockaddr_in* in = (const sockaddr_in*)to;
        block.port = in->sin_port;
        block.address = in->sin_addr.s_addr;
    }
    StatusReply reply {};
    if (!transact(t, kSendTo, &block, sizeof block, buffer, size, &reply, sizeof reply))
        return -1;
    return reply.status < 0 ? fail(reply.status) : reply.status;
}

ssize_t recv(int fd, void* buffer, size_t size, int)
{
    _Transacter* t = channel(fd);
    if (!t)
        return -1;
    ssize_t direct = direct_recv(t, buffer, size);
    if (direct != kUseChannel)
        return direct < 0 ? fail((status_t)direct) : direct;
    LengthBlock block {(int32)(size > 0x7FFFFFFF ? 0x7FFFFFFF : size)};
    StatusReply reply {};
    if (!transact(t, kRecv, &block, sizeof block, buffer, size, &reply, sizeof reply))
        return -1;
    return reply.status < 0 ? fail(reply.status) : reply.status;
}

ssize_t recvfrom(int fd, void* buffer, size_t size, int, struct sockaddr* from, int* fromSize)
{
    _Transacter* t = channel(fd);
    if (!t)
        return -1;
    LengthBlock block {(int32)(size > 0x7FFFFFFF ? 0x7FFFFFFF : size)};
    RecvFromReply reply {};
    if (!transact(t, kRecvFrom, &block, sizeof block, buffer, size, &reply, sizeof reply))
        return -1;
    if (reply.result < 0)
        return fail(reply.result);
    if (from)
        fill_address(from, fromSize, reply.address, reply.port & 0xFFFF, true);
    return reply.result;
}

static int name_call(int32 code, int fd, struct sockaddr* address, int* size)
{
    _Transacter* t = channel(fd);
    if (!t)
        return -1;
    if (!address || !size || *size < (int)sizeof(sockaddr_in))
        return fail(Y_BAD_VALUE);
    AddressReply reply {};
    if (!quick_transact(t, code, nullptr, 0, &reply, sizeof reply))
        return -1;
    if (reply.status != 0)
        return fail(reply.status);
    fill_address(address, size, reply.address, reply.port & 0xFFFF, true);
    return 0;
}

int getsockname(int fd, struct sockaddr* address, int* size)
{
    return name_call(kGetSockName, fd, address, size);
}

int getpeername(int fd, struct sockaddr* address, int* size)
{
    return name_call(kGetPeerName, fd, address, size);
}

int setsockopt(int fd, int, int option, const void* value, int size)
{
    _Transacter* t = channel(fd);
    if (!t)
        return -1;
    SetOptBlock block {};
    block.option = option;
    block.length = size < 0 ? 0 : (size > 32 ? 32 : size);
    if (value && block.length)
        memcpy(block.value, value, (size_t)block.length);
    StatusReply reply {};
    if (!quick_transact(t, kSetSockOpt, &block, sizeof block, &reply, sizeof reply))
        return -1;
    if (reply.status != 0)
        return fail(reply.status);
    if (option == kOptionNonBlocking) {
        // As the server reads the value: a word, or a single byte.
        int32 v = 0;
        if (block.length >= 4)
            memcpy(&v, block.value, 4);
        else if (block.length > 0)
            v = (unsigned char)block.value[0];
        t->fNonBlocking.store(v != 0);
    }
    return 0;
}

int shutdown(int, int)
{
    return fail(Y_ENOSYS);
}

int _socket_interrupt(int fd)
{
    _Transacter* t = channel(fd);
    if (!t)
        return -1;
    t->interrupt();
    direct_interrupt(t);
    return 0;
}

int _netstat(int fd, char** text, int selector)
{
    _Transacter* t = channel(fd);
    if (!t)
        return -1;
    char* buffer = (char*)malloc(kNetstatSize);
    if (!buffer)
        return fail(Y_NO_MEMORY);
    LengthBlock block {selector};
    StatusReply reply {};
    if (!transact(t, kNetstat, &block, sizeof block, buffer, kNetstatSize, &reply, sizeof reply)) {
        free(buffer);
        return -1;
    }
    if (reply.status < 0) {
        free(buffer);
        return fail(reply.status);
    }
    if (text)
        *text = buffer;
    else
        free(buffer);
    return reply.status;
}

}   // extern "C"
