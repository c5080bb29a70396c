#pragma once
// Connected stream sockets on the team's own descriptor.
//
// After a connect or an accept the socket is marked eligible; its first
// send, receive or readiness wait asks the net server to hand over its Linux
// descriptor (a copy of the same socket, taken with pidfd_getfd and checked
// by its inode). From then on those three calls run here, with the channel's
// rules: a blocking call waits until the socket is ready, `_socket_interrupt`
// or a close from another thread ends the wait, signals the program handles
// end it once and arrive afterwards, ignored ones are dropped, and the
// non-blocking option set through the channel holds. Everything else (names,
// options, listening, select's bookkeeping, the close) stays on the channel,
// so the net server keeps knowing the socket. When the hand-over cannot be
// done the channel serves the calls as before.
//
// Where the net server can take this team's descriptors in turn, stream
// sockets are the team's own from the start: a new socket is made here and
// an accepted connection is accepted here on the listener's copy, and the
// channel names the descriptor to the server in its mailbox's second page,
// which the server reads (and copies the descriptor) when it next needs
// the socket: no exchange at all. Whether a server takes the team's
// descriptors is learnt once, from the first socket's answer (kAdopt).
// A team outside the server's network namespace accepts so too, but the
// sockets it makes stay the server's (they must live in its namespace).
// A close tells the server only when it may hold a copy (it was asked
// something about the socket); the team's own close ends the connection.

#include "sockit/SocketProtocol.h"
#include "sockit/Transacter.h"

#include <csignal>
#include <sys/types.h>

// The calls below give this when the channel must serve the call.
constexpr ssize_t kUseChannel = (int32)0x8000FFFE;

// A connect or accept succeeded (or is under way): the socket may go direct.
void direct_mark_eligible(_Transacter* t);
// Takes a stream socket's descriptor that a reply named (a kept channel's
// fresh socket, an attached connection): whether it is now direct.
bool direct_adopt(_Transacter* t, const sockit::HandOverFields& fields);
// For accept on a direct listening socket: waits until a connection waits
// (as the channel's wait would: interruptible, would-block when not
// blocking): 0 with the server's descriptor number of the listener, a
// status, or kUseChannel.
int32 direct_accept_wait(_Transacter* t, int32* serverFd);
// Connects a direct socket itself (address and port in network order): 0,
// a status, or kUseChannel.
ssize_t direct_connect(_Transacter* t, uint32 address, uint16 port);
// Bytes sent or received, a status, or kUseChannel.
ssize_t direct_send(_Transacter* t, const void* buffer, size_t size);
ssize_t direct_recv(_Transacter* t, void* buffer, size_t size);
// The ready events (kEventRead, kEventWrite), 0 on time-out (microseconds,
// -1 none, 0 poll), a status, or kUseChannel.
int32 direct_wait(_Transacter* t, int32 events, int64 timeout);
// Ends the waits of threads blocked on the socket's descriptor.
void direct_interrupt(_Transacter* t);
// Before the channel's close: ends every use of the descriptor and closes it.
void direct_close(_Transacter* t);
// The host signals of a `_socket_signals` mask.
void linux_signal_set(int32 mask, sigset_t* set);
// Whether the channel's server takes this team's own stream sockets: 1 yes,
// 0 not known yet, -1 no (or `_socket_direct` is 0).
int32 direct_team_sockets(_Transacter* t);
// Makes a fresh stream socket here and names it on the channel (waiting for
// the answer while the server's stand is not known): whether the socket is
// now direct. When not, the channel's socket is as it was.
bool direct_fresh_socket(_Transacter* t);
// Names a connection this team accepted (its descriptor) on the channel,
// which then serves it directly: Y_OK, or a status (the descriptor is then
// the caller's still).
status_t direct_accepted_socket(_Transacter* t, int fd);
// Accepts a connection on a direct listener here, when its server takes
// the team's sockets: the new descriptor (the peer's address and port, in
// network order, in *address and *port), a status
// (Y_WOULD_BLOCK when none waits and the listener does not block), or
// kUseChannel.
int32 direct_accept_here(_Transacter* listener, uint32* address, uint16* port);
// The local address and port (network order) of a direct socket.
void direct_local_name(_DirectSocket* d, uint32* address, uint16* port);
// Before a close: the socket named in the mailbox page is named no more.
void direct_unname(_Transacter* t);
// A request with no answer (release, adopt): Y_OK once it is in the slot.
status_t direct_post(_Transacter* t, int32 code, const void* block, size_t length);
// Frees what direct_close left (from the transacter's destructor).
void direct_destroy(_DirectSocket* d);
