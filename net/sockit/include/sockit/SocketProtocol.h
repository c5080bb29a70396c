#pragma once
// The requests of a socket channel, shared by libsockit and the net server:
// codes, the blocks of each and their replies (little-endian).

#include "ground/Types.h"

#include <cstddef>

namespace sockit {

enum ChannelKind : int32 { kKindICMP = 0, kKindTCP = 1, kKindUDP = 2, kKindAppleTalk = 3 };

enum RequestCode : int32 {
    kInterrupt = 0,
    kSendTo = 1,
    kRecvFrom = 2,
    kBind = 3,
    kWait = 4,
    kListen = 5,
    kConnect = 6,
    kPreAccept = 7,
    kSend = 8,
    kRecv = 9,
    kGetSockName = 11,
    kPostAccept = 12,
    kClose = 13,
    kSetSockOpt = 14,
    kGetPeerName = 16,
    kNetstat = 17,
    // Hands a connected stream socket's Linux descriptor to the team, which
    // then sends and receives on it itself (the channel stays for the rest).
    kHandOver = 18,
    // Closes the socket but keeps the channel, with a fresh socket of its
    // kind, for the team's next socket (a closed channel's next life). The
    // reply hands over a fresh stream socket's descriptor.
    kRecycle = 19,
    // Sent on a new stream channel: accepts a waiting connection on one of
    // the team's listening sockets, named by the server's descriptor number
    // that its hand-over gave, and attaches it to this channel. Would-block
    // when none waits (the team waits for the listener to be readable).
    kAcceptAttach = 20,
    // Closes the socket and keeps the channel without one: the team's next
    // socket on it is one the team makes or accepts itself (named in the
    // mailbox page, see NamedSocket, or by kAdopt).
    // Answered (a status, once the socket is closed) only when the block
    // asks; otherwise the team goes on without waiting.
    kRelease = 21,
    // Takes a stream socket the team made or accepted on its own copy of a
    // listener as this channel's socket (the server copies the team's
    // descriptor with pidfd_getfd). Answered only when the block asks. The
    // team's first socket goes so, answered: the answer says whether this
    // server takes the team's descriptors (and sockets the team makes:
    // not when the team is in another network namespace, Y_ENETUNREACH).
    kAdopt = 22,
};

// The calls over an AppleTalk channel: a DDP socket's send, receive, bind
// and address.
enum AppleTalkCall : int32 { kAtSendTo = 1, kAtRecvFrom = 2, kAtBind = 3, kAtGetSockName = 11 };

// The reply of an AppleTalk receive and of the address request: a result
// and the socket, node and network of an address.
struct AtAddressReply {
    int32 result;
    uint8 socket;
    uint8 unused1;
    uint8 node;
    uint8 unused2;
    uint16 network;
    uint16 unused3;
};
static_assert(sizeof(AtAddressReply) == 12);

// The handshake record sent with the kernel's thread data.
struct Handshake {
    int32 status;
    int32 read_sem;
    int32 write_sem;
    int32 area;
    int32 team;
};
static_assert(sizeof(Handshake) == 20);

struct SendToBlock { uint16 port; uint16 unused; uint32 address; int32 flags; };
struct LengthBlock { int32 length; };
struct AddressBlock { uint32 address; uint16 port; uint16 unused; };
struct WaitBlock { int64 timeout; int32 events; int32 pad; };   // 12 bytes sent
struct SetOptBlock { int32 option; int32 length; char value[32]; };
struct StatusReply { int32 status; };
struct AddressReply { int32 status; uint32 address; int32 port; };
struct RecvFromReply { int32 result; int32 port; uint32 address; };
struct WaitReply { int32 status; int32 events; };
struct AcceptReply { int32 status; uint32 address; int32 port; };
// A stream socket's descriptor for the team to take: the server's process
// and its descriptor number (pid 0: none); the socket's inode and device
// let the team check that the descriptor it took is that socket.
struct HandOverFields { int32 pid; int32 fd; uint64 inode; uint64 device; };
struct HandOverReply { int32 status; int32 pad; HandOverFields fields; };
// The replies to a recycle and to an attach (code 12) of a stream channel
// carry its new socket's descriptor too; callers that read only the leading
// status (or address reply) see the usual layout.
using RecycleReply = HandOverReply;
struct PostAcceptReply { int32 status; uint32 address; int32 port; int32 pad; HandOverFields fields; };
struct AcceptAttachReply { int32 status; uint32 peerAddress; int32 peerPort; int32 pad; HandOverFields fields; };

// Flags of the release and adopt blocks.
constexpr int32 kAnswerWanted = 1;
constexpr int32 kAdoptConnected = 2;   // an accepted connection, not a fresh socket
struct ReleaseBlock { int32 flags; };
// The team's descriptor of the socket and the socket's inode and device;
// the team's process and, to prove that process is the team, the address
// of a random word that reads the same through the team's address-space
// area and through that process.
struct AdoptBlock {
    int32 fd;
    int32 flags;
    uint64 inode;
    uint64 device;
    int32 pid;
    int32 space;
    uint64 proofAddress;
};
static_assert(sizeof(AdoptBlock) == 40);

// A stream socket of the team's own that its channel serves, written by
// the team in the second page of its request mailbox and read by the
// server when it next needs the socket (a request on the channel, the
// table): naming a socket so costs no exchange. The team writes seq odd,
// then the fields, then seq even; fd -1 names none (the socket is closed).
// Team memory: the server checks what it reads as it checks an adopt block.
struct NamedSocket {
    uint32 seq;
    int32 fd;
    int32 flags;   // kAdoptConnected
    int32 pid;
    uint64 inode;
    uint64 device;
    int32 space;
    int32 pad;
    uint64 proofAddress;
};
static_assert(sizeof(NamedSocket) == 48);

constexpr size_t kWaitBlockSize = 12;
constexpr int32 kEventRead = 1;
constexpr int32 kEventWrite = 2;
constexpr size_t kNetstatSize = 100000;
constexpr int32 kOptionNonBlocking = 3;   // setsockopt's option names as the server reads them

// The request block's size for a code, or -1 for a code no server serves.
// A request whose block is shorter is refused.
inline ssize_t request_block_size(int32 code)
{
    switch (code) {
    case kSendTo: return sizeof(SendToBlock);
    case kRecvFrom: case kRecv: case kListen: case kSend: case kNetstat: case kAcceptAttach: case kRelease:
        return 4;
    case kAdopt: return sizeof(AdoptBlock);
    case kBind: case kConnect: case kPostAccept: return sizeof(AddressBlock);
    case kWait: return (ssize_t)kWaitBlockSize;
    case kPreAccept: case kGetSockName: case kClose: case kGetPeerName: case kHandOver: case kRecycle:
        return 0;
    case kSetSockOpt: return sizeof(SetOptBlock);
    default: return -1;
    }
}

// Whether the socket fd lives in the calling process's own network
// namespace: 1, 0, or -1 when the kernel cannot tell.
int32 in_own_network_namespace(int fd);

}   // namespace sockit
