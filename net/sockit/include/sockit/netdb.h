#pragma once
// Name and address services of libsockit: the resolver (host files and DNS,
// configured from the network settings file), address conversion, the
// built-in service table, the system's identification and the host, user
// and password settings. Linked under names of their own, like the socket
// calls (socket.h).

#include "sockit/socket.h"

#include <cstddef>
#include <unistd.h>

struct hostent {
    char* h_name;
    char** h_aliases;
    int h_addrtype;     // AF_INET
    int h_length;       // 4
    char** h_addr_list; // addresses in network byte order, null-ended
};
#define h_addr h_addr_list[0]

struct servent {
    char* s_name;
    char** s_aliases;
    int s_port;         // network byte order
    char* s_proto;
};

// Five fields of 32 bytes.
struct utsname {
    char sysname[32];
    char nodename[32];
    char release[32];
    char version[32];
    char machine[32];
};

// Resolver error numbers.
#define HOST_NOT_FOUND 1
#define TRY_AGAIN 2
#define NO_RECOVERY 3
#define NO_DATA 4

extern "C" {

struct hostent* gethostbyname(const char* name) SOCKIT_NAME(gethostbyname);
struct hostent* gethostbyaddr(const void* address, int length, int type) SOCKIT_NAME(gethostbyaddr);
struct servent* getservbyname(const char* name, const char* protocol) SOCKIT_NAME(getservbyname);
uint32 inet_addr(const char* text) SOCKIT_NAME(inet_addr);
char* inet_ntoa(struct in_addr address) SOCKIT_NAME(inet_ntoa);
int uname(struct utsname* name) SOCKIT_NAME(uname);
// GLOBAL HOSTNAME, USERNAME, PASSWORD of the network settings file: the
// length copied; a value that does not fit fills the buffer unterminated.
int gethostname(char* buffer, size_t size) noexcept SOCKIT_NAME(gethostname);
int getusername(char* buffer, size_t size) SOCKIT_NAME(getusername);
int getpassword(char* buffer, size_t size) SOCKIT_NAME(getpassword);
int* _h_errnop() SOCKIT_NAME(_h_errnop);

// Trace: flag 1 standard output, 2 the file "debug.out", 4 no flush per line.
int _debug_setflags(int flags) SOCKIT_NAME(_debug_setflags);
int _debug_getflags() SOCKIT_NAME(_debug_getflags);
int _wprintf(const char* format, ...) SOCKIT_NAME(_wprintf) __attribute__((format(printf, 1, 2)));
int _dprintf(const char* format, ...) SOCKIT_NAME(_dprintf) __attribute__((format(printf, 1, 2)));

}   // extern "C"

#undef h_errno
#define h_errno (*_h_errnop())
