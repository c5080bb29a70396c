// sockcat: netcat over the system's sockets.
//
//   sockcat [-u] HOST PORT     connect to HOST (a name or dotted address)
//   sockcat [-u] -l PORT       wait for one peer on PORT
//
// Copies standard input to the socket and the socket to standard output,
// ending when the peer closes. With -u (UDP) each read of standard input is
// one datagram; a listener answers the sender of the first datagram; an
// empty datagram ends it, and a client ends two seconds after its input
// when nothing more arrives.

#include "sockit/netdb.h"
#include "sockit/socket.h"

#include "ground/Kernel.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kBufferSize = 64 * 1024;

bool gUdp = false;
int gSocket = -1;
sockaddr_in gPeer {};
bool gHavePeer = false;
std::atomic<bigtime_t> gInputEnded {0};

void usage()
{
    fprintf(stderr, "usage: sockcat [-u] HOST PORT\n       sockcat [-u] -l PORT\n");
    exit(2);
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

void copy_input()
{
    std::vector<char> buffer(kBufferSize);
    for (;;) {
        ssize_t n = read(0, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        ssize_t sent;
        if (gUdp) {
            if (!gHavePeer)
                continue;   // a listener has nobody to send to yet
            sent = sendto(gSocket, buffer.data(), (size_t)n, 0, (sockaddr*)&gPeer, sizeof gPeer);
        } else {
            sent = 0;
            while (sent < n) {
                ssize_t m = send(gSocket, buffer.data() + sent, (size_t)(n - sent), 0);
                if (m < 0 && errno == Y_EINTR)
                    continue;
                if (m < 0) {
                    sent = -1;
                    break;
                }
                sent += m;
            }
        }
        if (sent < 0) {
            fprintf(stderr, "sockcat: send: %s\n", status_string(errno));
            exit(1);
        }
    }
    gInputEnded = system_time();
}

}   // namespace

int main(int argc, char** argv)
{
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

    std::thread(copy_input).detach();
    std::vector<char> buffer(kBufferSize);
    for (;;) {
        ssize_t n;
        if (gUdp) {
            if (!listening && gInputEnded.load() != 0) {
                // Input has ended: wait two seconds for more datagrams.
                fd_set readable;
                FD_ZERO(&readable);
                FD_SET(gSocket, &readable);
                timeval wait {2, 0};
                if (select(gSocket + 1, &readable, nullptr, nullptr, &wait) <= 0)
                    break;
            }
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
