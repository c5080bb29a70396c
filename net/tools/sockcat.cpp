// sockcat: netcat over the system's sockets.
//
//   sockcat [-u] HOST PORT     connect to HOST (a name or dotted address)
//   sockcat [-u] -l PORT       wait for one peer on PORT
//
// Copies standard input to the socket and the socket to standard output,
// ending when the peer closes. With -u (UDP) each read of standard input is
// one datagram; a listener answers the sender of the first datagram; an
// empty datagram ends it, and a client ends two seconds after its input
// when nothing more arrives. Input that comes before a listener has a peer
// is dropped.

#include "sockit/netdb.h"
#include "sockit/socket.h"

#include "ground/Kernel.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kBufferSize = 64 * 1024;

bool gUdp = false;
int gSocket = -1;
sockaddr_in gPeer {};
bool gHavePeer = false;

// The usage text: on standard output when asked for (--help), else on
// standard error for a command line that is wrong.
void usage(FILE* out = stderr)
{
    fprintf(out, "usage: sockcat [-u] HOST PORT\n       sockcat [-u] -l PORT\n");
    exit(out == stdout ? 0 : 2);
}

bool write_all(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= (size_t)n;
    }
    return true;
}

int parse_port(const char* text)
{
    char* end;
    long port = strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || port < 0 || port > 65535) {
        fprintf(stderr, "sockcat: bad port %s\n", text);
        exit(2);
    }
    return (int)port;
}

// Sends one read of standard input: false at its end.
bool send_input(std::vector<char>& buffer)
{
    ssize_t n = read(0, buffer.data(), buffer.size());
    while (n < 0 && errno == EINTR)
        n = read(0, buffer.data(), buffer.size());
    if (n <= 0)
        return false;
    if (gUdp) {
        if (gHavePeer && sendto(gSocket, buffer.data(), (size_t)n, 0, (sockaddr*)&gPeer, sizeof gPeer) < 0) {
            fprintf(stderr, "sockcat: send: %s\n", status_string(errno));
            exit(1);
        }
        return true;
    }
    for (ssize_t sent = 0; sent < n;) {
        ssize_t m = send(gSocket, buffer.data() + sent, (size_t)(n - sent), 0);
        if (m < 0 && errno == Y_EINTR)
            continue;
        if (m < 0) {
            fprintf(stderr, "sockcat: send: %s\n", status_string(errno));
            exit(1);
        }
        sent += m;
    }
    return true;
}

// Whether the socket has something to read within `micros`.
bool socket_readable(bigtime_t micros)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(gSocket, &readable);
    timeval wait {(time_t)(micros / 1000000), (suseconds_t)(micros % 1000000)};
    return select(gSocket + 1, &readable, nullptr, nullptr, &wait) > 0;
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--help") == 0)
        usage(stdout);
    int i = 1;
    bool listening = false;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; i++) {
        if (strcmp(argv[i], "-u") == 0)
            gUdp = true;
        else if (strcmp(argv[i], "-l") == 0)
            listening = true;
        else
            usage();
    }
    int remaining = argc - i;
    if ((listening && remaining != 1) || (!listening && remaining != 2))
        usage();

    gSocket = socket(AF_INET, gUdp ? SOCK_DGRAM : SOCK_STREAM, 0);
    if (gSocket < 0) {
        if (find_thread("socket server") < 0)
            fprintf(stderr, "sockcat: no net server runs; run sockcat in the system (verdan sockcat ...)\n");
        else
            fprintf(stderr, "sockcat: socket: %s\n", status_string(errno));
        return 1;
    }
    if (listening) {
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_port = htons(parse_port(argv[i]));
        int one = 1;
        setsockopt(gSocket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(gSocket, (sockaddr*)&local, sizeof local) < 0) {
            fprintf(stderr, "sockcat: bind: %s\n", status_string(errno));
            return 1;
        }
        if (!gUdp) {
            if (listen(gSocket, 1) < 0) {
                fprintf(stderr, "sockcat: listen: %s\n", status_string(errno));
                return 1;
            }
            int size = sizeof gPeer;
            int connection = accept(gSocket, (sockaddr*)&gPeer, &size);
            if (connection < 0) {
                fprintf(stderr, "sockcat: accept: %s\n", status_string(errno));
                return 1;
            }
            closesocket(gSocket);
            gSocket = connection;
        }
    } else {
        hostent* host = gethostbyname(argv[i]);
        if (!host || !host->h_addr_list[0]) {
            fprintf(stderr, "sockcat: unknown host %s\n", argv[i]);
            return 1;
        }
        gPeer.sin_family = AF_INET;
        gPeer.sin_port = htons(parse_port(argv[i + 1]));
        memcpy(&gPeer.sin_addr.s_addr, host->h_addr_list[0], 4);
        gHavePeer = true;
        if (!gUdp && connect(gSocket, (sockaddr*)&gPeer, sizeof gPeer) < 0) {
            fprintf(stderr, "sockcat: connect: %s\n", status_string(errno));
            return 1;
        }
    }

    // One thread: requests on a socket are answered in order, so a
    // receive blocked in one thread would hold up a send from another.
    std::vector<char> input(kBufferSize), buffer(kBufferSize);
    bool inputOpen = true;
    bigtime_t inputEnded = 0;
    for (;;) {
        if (inputOpen) {
            pollfd in = {0, POLLIN, 0};
            int ready = poll(&in, 1, 0);
            if (ready > 0 && !send_input(input)) {
                inputOpen = false;
                inputEnded = system_time();
            }
        }
        bigtime_t wait = inputOpen ? 0 : 200000;
        if (!socket_readable(wait)) {
            if (gUdp && !listening && !inputOpen && system_time() - inputEnded > 2000000)
                break;
            if (inputOpen) {
                // Nothing either way: sleep until input comes or a moment passes.
                pollfd in = {0, POLLIN, 0};
                if (poll(&in, 1, 0) == 0 && !socket_readable(10000))
                    poll(&in, 1, 10);
            }
            continue;
        }
        ssize_t n;
        if (gUdp) {
            sockaddr_in from {};
            int size = sizeof from;
            n = recvfrom(gSocket, buffer.data(), buffer.size(), 0, (sockaddr*)&from, &size);
            if (n == 0)
                break;
            if (n > 0 && listening && !gHavePeer) {
                gPeer = from;
                gHavePeer = true;
            }
        } else {
            n = recv(gSocket, buffer.data(), buffer.size(), 0);
            if (n == 0)
                break;
        }
        if (n < 0) {
            if (errno == Y_EINTR)
                continue;
            fprintf(stderr, "sockcat: receive: %s\n", status_string(errno));
            return 1;
        }
        if (!write_all(1, buffer.data(), (size_t)n))
            return 1;
    }
    closesocket(gSocket);
    return 0;
}
