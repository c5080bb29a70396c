#pragma once
// The channel between a program and a server thread (the net server's
// "socket server"): two one-slot mailboxes, each a 4096-byte slot (and a
// second page, see kMailboxArea) in an area with a pair of semaphores, one
// for requests and one for replies. Every socket is
// one such channel wrapped in a _Transacter; the socket descriptor is its
// index in the process-wide socket table.
//
// Caller data buffers travel by reference, never copied by the library: a
// buffer inside an area as that area and an offset; any other buffer (heap,
// stack, static) as the team's address-space pseudo-area and its address,
// which the server reads and writes in place.
//
// Threads: any number of threads may use one transacter. A send-stage and a
// receive-stage lock make a two-stage pipeline, so replies match requests
// by order while the next thread may already send.

#include "ground/Kernel.h"
#include "sockit/SocketProtocol.h"

#include <atomic>
#include <cstddef>

// A lock whose semaphore is made once and taken only under contention.
class _LazyLock {
public:
    _LazyLock() = default;
    status_t Create(const char* name);
    status_t Lock();
    void Unlock();
    void Delete();
    bool IsCreated() const { return fSem >= 0; }

private:
    sem_id fSem = -1;
    int32 fCount = 1;
};

// A free-list allocator of units of one size; units never go back to the heap.
class _Allocator {
public:
    explicit _Allocator(unsigned long unitSize);
    void* Alloc();
    void Dispose(void* unit);
    long UnitsAllocated() const { return fUnits; }

private:
    _LazyLock fLock;
    void* fFree = nullptr;
    uint32 fUnitSize;
    int32 fUnits = 0;
};

extern "C" {
extern int32 _allocator_allocs;
extern int32 _allocator_frees;
extern int32 _allocator_mallocs;
extern int32 _allocator_freelistsize;
extern int32 _allocator_totalsize;
// Signals held back during transactions (bit n-1 = platform signal n).
extern int32 _socket_signals;
// Whether connected stream sockets may take the server's descriptor and
// send and receive on it themselves (1, the default) or always use the
// channel (0; read when a socket connects or is accepted).
extern int32 _socket_direct;
}

struct fastipc_cookie {
    sem_id read_sem;
    sem_id write_sem;
    area_id area;
};

// Layout of a mailbox area.
struct fastipc_header {
    int32 slot;          // 1 free, 0 full, negative: writers wait
    int32 code;
    uint32 block_length;
    uint32 data_length;
    int32 data_area;     // -1: the data follows inline
    uint32 data_offset;  // low 32 bits of the offset in that area
};
// The offset of a buffer in an address-space pseudo-area is a whole
// address; its high 32 bits follow the request block in the slot.
constexpr size_t kMailboxSize = 4096;
// A mailbox area has a second page for what the client shows the server
// outside requests (see NamedSocket).
constexpr size_t kMailboxArea = 2 * kMailboxSize;
constexpr size_t kMailboxHeader = 24;
constexpr size_t kMailboxRoom = kMailboxSize - kMailboxHeader;   // 4072

// One end of a mailbox.
class _FastIPC {
public:
    status_t Create(const char* name);
    status_t Open(fastipc_cookie cookie);
    void GetCookie(fastipc_cookie* cookie) const;
    void Close();
    char* Area() const { return fMessage; }
    // The area's second page, or null when the area has none.
    char* Extra() const { return fSize >= kMailboxArea ? fBase + kMailboxSize : nullptr; }
    fastipc_header* Header() const { return (fastipc_header*)fBase; }
    status_t WriteLock(uint32 flags = 0);
    // Waits for the slot as long as the team lives (any team when -1):
    // Y_BAD_TEAM_ID once it has gone. With Y_CAN_INTERRUPT an interruption
    // ends the wait as WriteLock's does.
    status_t WriteLockWhile(team_id peer, uint32 flags = 0);
    status_t WriteUnlock();
    status_t ReadLock(uint32 flags = 0, bigtime_t timeout = 0);
    // ReadLock without a time-out, as long as the team lives.
    status_t ReadLockWhile(team_id peer, uint32 flags = 0);
    status_t ReadUnlock();
    bool WouldBlock() const;

private:
    sem_id fWriteSem = -1;
    sem_id fReadSem = -1;
    area_id fArea = -1;
    char* fBase = nullptr;
    char* fMessage = nullptr;
    size_t fSize = 0;
};

// A server's view of a caller's area.
struct memory_map {
    area_id area;        // in the caller's team
    area_id clone;       // local clone, -1 for an address-space pseudo-area
    uint32 size;
    char* base;
    int32 refs;
};

// Where a request's data lies for the server: in place (`local`), or in a
// caller's address space reached with the kernel's copy calls.
struct _ServerData {
    char* local = nullptr;
    area_id space = -1;     // address-space pseudo-area, or -1
    uint64 address = 0;     // in that space
    size_t length = 0;
    memory_map* map = nullptr;
    // Copies between the data and a buffer of the server: bytes or a status.
    ssize_t Read(size_t offset, void* buffer, size_t size) const;
    ssize_t Write(size_t offset, const void* buffer, size_t size) const;
};

struct _DirectSocket;

class _Transacter {
public:
    _Transacter(_FastIPC receive, _FastIPC send);
    ~_Transacter();

    static void* operator new(size_t size);
    static void operator delete(void* unit);

    // Client half.
    ssize_t ClientSend(long code, const void* block, size_t blockLength, const void* data, size_t dataLength);
    status_t ClientReceive(int32* code, void* reply, size_t replyLength);
    status_t Transact(long code, const void* block, size_t blockLength, const void* data, size_t dataLength,
        void* reply, size_t replyLength);
    // The same for a request the server answers at once (it never waits):
    // the held signals are blocked for the transaction instead of caught,
    // so they arrive after it as with Transact, at two calls' cost; the
    // channel is never interrupted.
    status_t QuickTransact(long code, const void* block, size_t blockLength, void* reply, size_t replyLength);
    status_t interrupt();
    long InterruptSelf();
    bool SendWouldBlock() const { return fSend.WouldBlock(); }

    // Server half. The request is checked: a block or inline data that does
    // not fit the slot, or a data buffer that does not lie inside the
    // caller's area, gives Y_BAD_VALUE (the slot is freed either way).
    status_t ServerReceive(int32* code, void* block, size_t blockSize, size_t* blockLength, void* inlineBuffer,
        _ServerData* data);
    status_t ServerSend(long code, const void* reply, size_t length);
    static int32 _unref_memory(memory_map* map);
    // The request mailbox's second page, on the client's side and on the
    // server's (null when there is none).
    char* ClientExtra() const { return fSend.Extra(); }
    char* ServerExtra() const { return fReceive.Extra(); }
    // The team at the far end (the server checks that data areas are its).
    void SetPeerTeam(team_id team) { fPeer = team; }
    team_id PeerTeam() const { return fPeer; }

    // Client side of a connected stream socket: once the server has handed
    // over its descriptor, sends, receives and readiness waits run on it in
    // this team (see Direct.cpp); everything else stays on the channel.
    enum DirectState : int32 { kDirectNo = 0, kDirectEligible, kDirectTrying, kDirectOn };
    std::atomic<int32> fDirectState {kDirectNo};
    std::atomic<_DirectSocket*> fDirect {nullptr};
    std::atomic<bool> fNonBlocking {false};   // as last set through the channel
    // The channel kind a socket call opened it with (-1: another caller's).
    int32 fKind = -1;
    // A kept stream channel released without a socket (kRelease): the next
    // socket on it is one this team makes or accepts and names.
    bool fEmpty = false;
    // Whether the socket is named in the mailbox's second page, and whether
    // any request went to the server since the channel was released (it may
    // then hold a copy of the socket, which a release closes).
    bool fNamed = false;
    bool fServerMayHold = true;
    // A kept channel whose recycle request's reply is still to be read, and
    // the fresh socket's descriptor that reply named.
    bool fReplyOwed = false;
    sockit::HandOverFields fOwedFields {};
    // Bound or listening: its close must be done before closesocket returns.
    std::atomic<bool> fBound {false};
    // Whether the server's end of the channel is still there.
    bool PeerAlive() const;

private:
    _FastIPC fReceive;
    _FastIPC fSend;
    _LazyLock fSendStage;
    _LazyLock fReceiveStage;
    team_id fPeer = -1;
};

extern "C" {
// Opens a channel to the named server thread: a socket index or a status.
int _any_socket_open(const char* serverThread, int kind);
}
_Transacter* _any_socket_get_trans(int index);
// Destroys a socket's transacter and frees its index.
void _any_socket_free(int index);
// Frees the index and hands back its transacter, or null.
_Transacter* _any_socket_take(int index);
// Gives a transacter an index: the index, or -1 when the table is full.
int _any_socket_enter(_Transacter* t);
