/*
 * Wraps one socket descriptor and lets another thread break off a call that is waiting on it.
 * Connecting, sending and receiving check the interrupt flag before a request and hold a CallScope
 * while they may block; Interrupt sets the flag and then prods the call until its scope has ended.
 * Init and Open clear the flag again. An accepted connection becomes a new object around its own
 * descriptor, and the destructor closes the descriptor held.
 */
#include "manager/YTSSocket.h"

#include <cerrno>

#include "ground/Kernel.h"
#include "ground/Status.h"
#include "manager/YTSAddress.h"
#include "sockit/socket.h"

namespace {

struct Counter {
    int32 total = 0;
    bool started = false;
};
Counter sSent;
Counter sReceived;

}   // namespace

// Counts the owner's call as in progress for Interrupt.
class YTSSocket::CallScope {
public:
    explicit CallScope(const YTSSocket& socket)
        : fSocket(socket)
    {
        // The serial moves first, so an Interrupt that sees this call counted in fInCall also sees
        // the new serial.
        fSocket.fCallSerial.fetch_add(1);
        fSocket.fInCall.fetch_add(1);
    }
    ~CallScope() { fSocket.fInCall.fetch_sub(1); }

private:
    const YTSSocket& fSocket;
};

YTSSocket::YTSSocket()
{
    Init();
}

YTSSocket::YTSSocket(int32 type, int32 protocol, int32 family)
    : fFamily(family)
    , fType(type == 0 ? 2 : type)
    , fProtocol(protocol == 0 ? 2 : protocol)
{
    Init();
}

YTSSocket::YTSSocket(int32 id)
    : fID(id)
    , fFamily(-1)
    , fType(-1)
    , fProtocol(-1)
{
    Init();
}

YTSSocket::~YTSSocket()
{
    if (fID >= 0)
        closesocket(fID);
}

void YTSSocket::Init()
{
    // A descriptor handed to the constructor is kept; without one, a new socket is made. The flags
    // below start cleared in both cases.
    if (fID < 0)
        fID = socket(fFamily, fType, fProtocol);
    if (fID < 0)
        fID = -1;
    fConnected = false;
    fBound = false;
    fListening = false;
    fInterrupted = false;
    fSpare = 300;
}

status_t YTSSocket::SetOption(int32 level, int32 option, char* data, uint32 size)
{
    return setsockopt(fID, level, option, data, (int)size);
}

status_t YTSSocket::ConnectToAddress(const YTSAddress& address)
{
    status_t result;
    {
        CallScope scope(*this);
        if (Interrupted())
            return Y_CANCELED;
        // The result is read from errno, so a value left by an earlier call has to be cleared
        // first; 0 then means connected.
        errno = 0;
        connect(fID, (const sockaddr*)address.SockAddr(), 12);
        result = errno;
    }
    fConnected = result == 0;
    if (!fConnected && Interrupted())
        return Y_CANCELED;
    return result;
}

status_t YTSSocket::BindTo(const YTSAddress& address)
{
    errno = 0;
    bind(fID, (const sockaddr*)address.SockAddr(), 12);
    status_t result = errno;
    if (result == 0)
        fBound = true;
    if (!fBound && Interrupted())
        return Y_CANCELED;
    return result;
}

YTSSocket* YTSSocket::Accept(sockaddr* address, int32* length) const
{
    if (fID < 0 || !fBound || !fListening)
        return nullptr;
    int size = length ? *length : 0;
    int id = accept(fID, address, length ? &size : nullptr);
    if (length)
        *length = size;
    if (id < 0)
        return nullptr;
    // The caller owns the new object, whose destructor closes the accepted descriptor.
    return new YTSSocket(id);
}

// Loops because send may take part of the data, and repeats a call cut short by a signal unless
// the interrupt flag is set. The result is size when all was sent, 0 for empty input or a missing
// socket, or an error code.
int32 YTSSocket::Send(const char* data, uint32 size) const
{
    if (Interrupted())
        return Y_CANCELED;
    if (size == 0 || !data || fID < 0)
        return 0;
    CallScope scope(*this);
    uint32 sent = 0;
    while (sent < size) {
        if (Interrupted())
            return Y_CANCELED;
        errno = 0;
        ssize_t n = send(fID, data + sent, size - sent, 0);
        if (n >= 0) {
            sent += (uint32)n;
            continue;
        }
        if (errno != Y_EINTR)
            return errno;
        if (Interrupted())
            return Y_CANCELED;
    }
    return (int32)sent;
}

int32 YTSSocket::Recv(const char* data, uint32 size) const
{
    if (Interrupted())
        return Y_CANCELED;
    if (!data || size == 0 || fID < 0)
        return -1;
    CallScope scope(*this);
    uint32 got = 0;
    char* out = const_cast<char*>(data);
    while (got < size) {
        if (Interrupted())
            return Y_CANCELED;
        errno = 0;
        ssize_t n = recv(fID, out + got, size - got, 0);
        // The peer has closed; the count so far is returned, so a result below size marks the end
        // of the stream.
        if (n == 0)
            break;
        if (n > 0) {
            got += (uint32)n;
            continue;
        }
        if (errno != Y_EINTR)
            return errno;
        if (Interrupted())
            return Y_CANCELED;
    }
    return (int32)got;
}

int32 YTSSocket::RecvSome(char* data, uint32 size) const
{
    if (Interrupted())
        return Y_CANCELED;
    if (!data || size == 0 || fID < 0)
        return -1;
    CallScope scope(*this);
    // Repeats only after an interrupted system call; the first successful receive ends it, and 0
    // means the peer closed.
    for (;;) {
        if (Interrupted())
            return Y_CANCELED;
        errno = 0;
        ssize_t n = recv(fID, data, size, 0);
        if (n >= 0)
            return (int32)n;
        if (errno != Y_EINTR)
            return errno;
    }
}

status_t YTSSocket::Open()
{
    if (fID >= 0)
        closesocket(fID);
    fBound = false;
    fListening = false;
    fInterrupted = false;
    fID = socket(fFamily, fType, fProtocol);
    if (fID < 0)
        fID = -1;
    return Y_OK;
}

status_t YTSSocket::Listen(int32 backlog)
{
    fBacklog = backlog;
    status_t result = listen(fID, backlog);
    if (result == 0)
        fListening = true;
    return result;
}

status_t YTSSocket::Close()
{
    Interrupt();
    if (fID >= 0) {
        closesocket(fID);
        fID = -1;
    }
    // fID is -1 here, so Init asks for a new socket instead of keeping the closed one.
    Init();
    return Y_OK;
}

void YTSSocket::Interrupt()
{
    if (fID < 0)
        return;
    fInterrupted = true;
    // The net server drops an interruption that arrives before the owner's
    // request, so the owner's call is interrupted again until it has ended
    // (each call of the owner checks the flag before it starts).
    uint32 serial = fCallSerial.load();
    // Ends early when the call returns or the serial shows that a later call has begun, which
    // checks the flag itself. Otherwise up to 400 rounds of 5000 microseconds limit the wait to
    // about 2 seconds.
    for (int i = 0; i < 400 && fInCall.load() > 0 && fCallSerial.load() == serial; i++) {
        _socket_interrupt(fID);
        bigtime_t until = system_time() + 5000;
        while (system_time() < until && fInCall.load() > 0 && fCallSerial.load() == serial)
            snooze(200);
    }
}

void YTSSocket::UpdateSendCount(int32 count)
{
    if (!sSent.started) {
        sSent.total = 0;
        sSent.started = true;
    }
    sSent.total += count;
}

void YTSSocket::UpdateReceiveCount(int32 count)
{
    if (!sReceived.started) {
        sReceived.total = 0;
        sReceived.started = true;
    }
    sReceived.total += count;
}
