#pragma once
// One TCP socket of the socket library (every connection goes through the
// net server) with connected, bound, listening and interrupted state.
//
// An object is used by one thread at a time, except Interrupt (also called
// by Close), which another thread may call while the owner is blocked in
// ConnectToAddress, Send or Recv: the blocked call then ends at once with
// Y_CANCELED, and every later Send or Recv returns Y_CANCELED until the
// socket is opened again.

#include <atomic>

#include "ground/Types.h"

class YTSAddress;
struct sockaddr;

class YTSSocket {
public:
    YTSSocket();
    YTSSocket(int32 type, int32 protocol, int32 family);
    explicit YTSSocket(int32 id);
    // Ends the socket (a deleted object would otherwise leave it open).
    virtual ~YTSSocket();
    YTSSocket(const YTSSocket&) = delete;
    YTSSocket& operator=(const YTSSocket&) = delete;

    bool InitCheck() const { return fID >= 0; }
    int32 ID() const { return fID; }
    bool IsBound() const { return fBound; }

    virtual status_t SetOption(int32 level, int32 option, char* data, uint32 size);
    virtual status_t ConnectToAddress(const YTSAddress& address);
    virtual status_t BindTo(const YTSAddress& address);
    // A new socket for an accepted connection (the caller owns it), or null.
    virtual YTSSocket* Accept(struct sockaddr* address, int32* length) const;
    // Bytes sent, or a status.
    virtual int32 Send(const char* data, uint32 size) const;
    // Blocks until size bytes arrived or the peer closed: the count, or a
    // status.
    virtual int32 Recv(const char* data, uint32 size) const;
    virtual status_t Open();
    virtual status_t Listen(int32 backlog);
    virtual status_t Close();
    virtual bool IsListening() const { return fListening; }
    virtual bool IsConnected() const { return fConnected; }
    virtual void Interrupt();
    // One receive of at most size bytes (what has arrived, at least one):
    // the count, 0 when the peer closed, or a status.
    int32 RecvSome(char* data, uint32 size) const;

protected:
    virtual void Init();

    // The class-wide byte counters; nothing of the system reads them.
    static void UpdateSendCount(int32 count);
    static void UpdateReceiveCount(int32 count);

private:
    // Marks the owner as inside a call of the socket library, so that
    // Interrupt knows there is a call to wake.
    class CallScope;
    bool Interrupted() const { return fInterrupted.load(); }

    int32 fID = -1;
    int32 fFamily = 1;
    int32 fType = 2;
    int32 fProtocol = 2;
    int32 fBacklog = 0;
    bool fConnected = false;
    bool fBound = false;
    bool fListening = false;
    std::atomic<bool> fInterrupted {false};
    int32 fSpare = 0;
    // Calls in progress (counted per started call) for Interrupt.
    mutable std::atomic<int32> fInCall {0};
    mutable std::atomic<uint32> fCallSerial {0};
};
