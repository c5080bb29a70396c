// net_server: the stand-in for the platform's net server (signature
// "application/x-vnd.Yeb-NETS"). Its thread "socket server" serves the
// socket channels of every team on Linux sockets of its network namespace;
// it quits on '_QRQ'.
//
//   net_server [--netns NAME] [--appletalk-network DIR] [--appletalk-pcap FILE]
//
// --netns runs it in the named network namespace (made with "ip netns add");
// tests use it to keep every packet inside a namespace of their own. The
// thread "appletalk server" joins the simulated AppleTalk network of DIR
// (the root's /var/appletalk) and writes its frames to FILE when asked.

#include "AppleTalkServer.h"
#include "HostNamespace.h"
#include "Interfaces.h"
#include "SocketServer.h"

#include "YApplication.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "Window.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>
#include <ground/SystemRoot.h>

namespace {

class NetServer : public YApplication {
public:
    NetServer() : YApplication("application/x-vnd.Yeb-NETS") {}

    // A quit ends the whole server: its channel and interface threads would
    // otherwise keep the process, its cards and its ports. The windows its
    // add-ons show (the PPP status window) are quit first as part of this
    // global quit: they ask nothing and let their device go. Then every
    // device is closed, those without a window too, before the process ends.
    bool QuitRequested() override
    {
        std::vector<thread_id> windows;
        for (int32 i = 0; YWindow* window = WindowAt(i); i++) {
            YMessage quit(Y_QUIT_REQUESTED);
            quit.AddBool("GlobalQuit", true);
            thread_id thread = window->Thread();
            if (thread >= 0 && YMessenger(window, window).SendMessage(&quit) == Y_OK)
                windows.push_back(thread);
        }
        // Not held meanwhile, so that a quitting window never waits for it.
        int32 depth = LockingThread() == find_thread(nullptr) ? CountLocks() : 0;
        for (int32 i = 0; i < depth; i++)
            Unlock();
        for (thread_id thread : windows) {
            status_t ignored;
            wait_for_thread(thread, &ignored);
        }
        netserver::stop_interfaces();
        fflush(stderr);
        _exit(0);
    }

    void MessageReceived(YMessage* message) override
    {
        switch (message->what) {
        case 0x5000: {
            // The hardware address of each interface and its section; the
            // asker ("msgr") hears of interfaces that come up later.
            YMessenger asker;
            message->FindMessenger("msgr", &asker);
            YMessage reply(0x5001);
            if (netserver::describe_interfaces(&reply, &asker) == 0)
                reply.what = 'NONE';
            message->SendReply(&reply);
            break;
        }
        default:
            YApplication::MessageReceived(message);
        }
    }
};

bool enter_namespace(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        fprintf(stderr, "net_server: bad namespace name\n");
        return false;
    }
    std::string path = "/var/run/netns/" + name;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "net_server: no network namespace %s: %s\n", name.c_str(), strerror(errno));
        return false;
    }
    int r = setns(fd, CLONE_NEWNET);
    int e = errno;
    close(fd);
    if (r != 0) {
        fprintf(stderr, "net_server: cannot enter %s: %s\n", name.c_str(), strerror(e));
        return false;
    }
    return true;
}

}   // namespace

int main(int argc, char** argv)
{
    // The namespace is entered before any thread exists (setns is per thread).
    bool entered = false;
    std::string appletalkNetwork, appletalkCapture;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--netns" && i + 1 < argc) {
            if (!enter_namespace(argv[++i]))
                return 1;
            entered = true;
        } else if (arg == "--appletalk-network" && i + 1 < argc) {
            appletalkNetwork = argv[++i];
        } else if (arg == "--appletalk-pcap" && i + 1 < argc) {
            appletalkCapture = argv[++i];
        } else {
            fprintf(stderr, "usage: net_server [--netns NAME] [--appletalk-network DIR] [--appletalk-pcap FILE]\n");
            return 2;
        }
    }
    // A server of its root: it ends when the root is removed.
    end_with_system_root();
    NetServer app;
    if (app.InitCheck() != Y_OK) {
        fprintf(stderr, "net_server: %s\n", status_string(app.InitCheck()));
        return 1;
    }
    // Before the socket server, so a client that sees that one finds this too.
    thread_id appletalk = netserver::start_appletalk_server(appletalkNetwork, appletalkCapture);
    if (appletalk < 0)
        fprintf(stderr, "net_server: no AppleTalk network: %s\n", status_string(appletalk));
    netserver::set_host_namespace(netserver::in_host_namespace(entered));
    thread_id server = netserver::start_socket_server();
    if (server < 0) {
        fprintf(stderr, "net_server: cannot start the socket server: %s\n", status_string(server));
        return 1;
    }
    // The interfaces come up beside the message loop, so a quit request is
    // answered even while a card is still being waited for.
    std::thread([entered] {
        netserver::start_interfaces(entered);
        netserver::set_interfaces_started();
    }).detach();
    app.Run();
    return 0;
}
