#pragma once
// The socket calls of libsockit. Programs of the system include this header
// in place of the host's socket headers: the types and values are the
// platform's (a 12-byte internet address, family 1, stream type 2), and the
// calls are linked under names of their own, so the host's C library keeps
// its own socket functions for the libraries that use them.
//
// Every socket is a channel to the net server's "socket server" thread; each
// call is one transaction on it (see Transacter.h). A failing call sets errno
// to a platform value (Y_EBADF, Y_EPROTOTYPE, ...) and returns -1; socket,
// accept and _y_post_accept return the negative value itself.

#include "ground/Types.h"

#include <sys/select.h>
#include <sys/time.h>

#define SOCKIT_NAME(name) __asm__("_sockit_" #name)

// Families, types and protocols.
#define AF_INET 1
#define PF_INET AF_INET
#define SOCK_DGRAM 1
#define SOCK_STREAM 2
#define IPPROTO_UDP 1
#define IPPROTO_TCP 2
#define IPPROTO_ICMP 3

// Options of setsockopt; the level is not examined.
#define SOL_SOCKET 1
#define SO_DEBUG 1
#define SO_REUSEADDR 2
#define SO_NONBLOCK 3
#define SO_REUSEPORT 4

#define INADDR_ANY ((uint32)0x00000000)
#define INADDR_BROADCAST ((uint32)0xffffffff)
#define INADDR_LOOPBACK ((uint32)0x7f000001)
#define INADDR_NONE ((uint32)0xffffffff)

struct in_addr {
    uint32 s_addr;   // network byte order
};

// The platform's internet socket address: 12 bytes.
struct sockaddr_in {
    uint16 sin_family;   // AF_INET
    uint16 sin_port;     // network byte order
    struct in_addr sin_addr;
    char sin_zero[4];
};
static_assert(sizeof(sockaddr_in) == 12, "the internet socket address has 12 bytes");

struct sockaddr {
    uint16 sa_family;
    char sa_data[10];
};
static_assert(sizeof(sockaddr) == 12, "a socket address has 12 bytes");

inline uint16 sockit_swap16(uint16 v) { return (uint16)((v >> 8) | (v << 8)); }
inline uint32 sockit_swap32(uint32 v) { return __builtin_bswap32(v); }
#ifndef htons
#define htons(x) sockit_swap16((uint16)(x))
#define ntohs(x) sockit_swap16((uint16)(x))
#define htonl(x) sockit_swap32((uint32)(x))
#define ntohl(x) sockit_swap32((uint32)(x))
#endif

extern "C" {

int socket(int family, int type, int protocol) SOCKIT_NAME(socket);
int bind(int fd, const struct sockaddr* address, int size) SOCKIT_NAME(bind);
int connect(int fd, const struct sockaddr* address, int size) SOCKIT_NAME(connect);
int listen(int fd, int backlog) SOCKIT_NAME(listen);
int accept(int fd, struct sockaddr* address, int* size) SOCKIT_NAME(accept);
ssize_t send(int fd, const void* buffer, size_t size, int flags) SOCKIT_NAME(send);
ssize_t recv(int fd, void* buffer, size_t size, int flags) SOCKIT_NAME(recv);
ssize_t sendto(int fd, const void* buffer, size_t size, int flags, const struct sockaddr* to, int toSize)
    SOCKIT_NAME(sendto);
ssize_t recvfrom(int fd, void* buffer, size_t size, int flags, struct sockaddr* from, int* fromSize)
    SOCKIT_NAME(recvfrom);
int closesocket(int fd) SOCKIT_NAME(closesocket);
int getsockname(int fd, struct sockaddr* address, int* size) SOCKIT_NAME(getsockname);
int getpeername(int fd, struct sockaddr* address, int* size) SOCKIT_NAME(getpeername);
int setsockopt(int fd, int level, int option, const void* value, int size) SOCKIT_NAME(setsockopt);
int shutdown(int fd, int how) SOCKIT_NAME(shutdown);
// Descriptor sets are words of 32 bits: descriptor d is bit d % 32 of word
// d / 32 (the host's fd_set has that layout on this machine). With several
// descriptors, the first to become ready is the one reported.
int select(int count, fd_set* readBits, fd_set* writeBits, fd_set* exceptBits, struct timeval* timeout)
    SOCKIT_NAME(select);

// Ends a transaction blocked on the socket in another thread.
int _socket_interrupt(int fd) SOCKIT_NAME(_socket_interrupt);
// The net server's table of sockets as text (the caller frees *text).
int _netstat(int fd, char** text, int selector) SOCKIT_NAME(_netstat);
// The two halves of accept.
int _y_pre_accept(int fd, struct sockaddr* peer, int* size) SOCKIT_NAME(_y_pre_accept);
int _y_post_accept(const struct sockaddr* peer, int peerSize, struct sockaddr* address, int* size)
    SOCKIT_NAME(_y_post_accept);
// Runs function(argument) on a pooled worker thread: its id or a status.
thread_id _start_thread(void (*function)(void*), const char* name, void* argument) SOCKIT_NAME(_start_thread);

}   // extern "C"
