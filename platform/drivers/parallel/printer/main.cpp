// parallel-printer: a printer on a simulated parallel port.
//
//   parallel-printer PORT OUTPUT
//
// Attaches itself to PORT ("parallel1" or a "/dev/parallel/..." node) and
// appends every byte the port is sent to OUTPUT (a host or system path).
// It obeys the port's settings, changed with hwctl set while it runs:
// "printer-stall" 1 stops it taking bytes, "printer-take" N lets it take N
// more bytes and then stall, "printer-state" error or unplugged makes the
// port's writes fail. It runs until SIGTERM or SIGINT, then detaches.

#include "ParallelPort.h"

#include "ground/DeviceDriver.h"
#include "ground/Kernel.h"
#include "ground/SystemRoot.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<bool> gStop {false};

void on_signal(int)
{
    gStop = true;
}

// How many bytes the printer may take now (0: stalled).
size_t allowance(const std::string& node, size_t* taken)
{
    if (device_setting(node, "printer-stall") == "1")
        return 0;
    std::string take = device_setting(node, "printer-take");
    if (take.empty())
        return 65536;
    long long limit = atoll(take.c_str());
    return limit > (long long)*taken ? size_t(limit - (long long)*taken) : 0;
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        // The usage on standard output when asked for, else on standard error.
        const bool help = argc == 2 && strcmp(argv[1], "--help") == 0;
        fprintf(help ? stdout : stderr, "usage: parallel-printer PORT OUTPUT\n");
        return help ? 0 : 2;
    }
    std::string node = argv[1];
    if (node.find('/') == std::string::npos)
        node = std::string(PARALLEL_FOLDER) + "/" + node;
    node = normalize_path(node);
    if (node != PARALLEL_FOLDER "/parallel1" && node != PARALLEL_FOLDER "/parallel2") {
        fprintf(stderr, "parallel-printer: %s: no such parallel port\n", node.c_str());
        return 1;
    }
    // The links on the way lead where the system means them.
    std::string outputPath;
    status_t found = map_path_in_root(argv[2], LeafLink::Followed, &outputPath);
    if (found != Y_OK) {
        fprintf(stderr, "parallel-printer: %s: %s\n", argv[2], status_string(found));
        return 1;
    }
    int output = open(outputPath.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (output < 0) {
        fprintf(stderr, "parallel-printer: %s: %s\n", argv[2], strerror(errno));
        return 1;
    }
    std::string socketPath = hardware_state_folder() + "/" + node.substr(node.rfind('/') + 1) + ".printer";
    unlink(socketPath.c_str());
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (listener < 0 || socketPath.size() >= sizeof(address.sun_path)) {
        fprintf(stderr, "parallel-printer: cannot make the printer's socket\n");
        return 1;
    }
    strcpy(address.sun_path, socketPath.c_str());
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 4) != 0) {
        fprintf(stderr, "parallel-printer: %s: %s\n", socketPath.c_str(), strerror(errno));
        return 1;
    }
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    set_device_setting(node, "printer", socketPath);
    printf("attached to %s\n", node.c_str());
    fflush(stdout);

    size_t taken = 0;
    std::vector<int> connections;
    std::vector<char> buffer(65536);
    while (!gStop) {
        std::vector<pollfd> fds = {{listener, POLLIN, 0}};
        size_t allowed = allowance(node, &taken);
        // A stalled printer does not look at its connections at all.
        if (allowed > 0)
            for (int c : connections)
                fds.push_back({c, POLLIN, 0});
        poll(fds.data(), fds.size(), 20);
        if (fds[0].revents & POLLIN) {
            int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                int size = 4096;
                setsockopt(c, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
                connections.push_back(c);
            }
        }
        for (size_t i = 1; i < fds.size(); i++) {
            if (!(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            allowed = allowance(node, &taken);
            if (allowed == 0)
                break;
            ssize_t got = read(fds[i].fd, buffer.data(), std::min(allowed, buffer.size()));
            if (got <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                continue;
            }
            taken += size_t(got);
            for (ssize_t done = 0; done < got;) {
                ssize_t wrote = write(output, buffer.data() + done, size_t(got - done));
                if (wrote <= 0)
                    break;
                done += wrote;
            }
        }
        if (fds.size() > 1) {
            std::vector<int> open;
            for (size_t i = 1; i < fds.size(); i++)
                if (fds[i].fd >= 0)
                    open.push_back(fds[i].fd);
            connections = open;
        }
    }
    set_device_setting(node, "printer", "");
    unlink(socketPath.c_str());
    return 0;
}
