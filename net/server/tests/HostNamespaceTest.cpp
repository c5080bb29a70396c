// The net server's test of the namespace it runs in: init's namespace is
// the host's; where init's cannot be seen, a namespace named by
// "ip netns add" (as under "ip netns exec") or one entered with --netns is
// not, and any other is taken for the host's.

#include "HostNamespace.h"

#include <testing/NetNamespace.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

using namespace verdan_test;

TEST(HostNamespaceTest, TheHostsIsInitsOrAnUnnamedOne)
{
    NetNamespace ns;
    ASSERT_TRUE(ns.Ok()) << "cannot make a network namespace (needs root and iproute2)";
    struct Case {
        const char* name;
        bool inTestNamespace;
        bool initVisible;
        bool entered;
        bool host;
    } cases[] = {
        {"host, init seen", false, true, false, true},
        {"host, init hidden", false, false, false, true},
        {"named namespace, init seen", true, true, false, false},
        {"named namespace, init hidden", true, false, false, false},
        {"entered namespace, init hidden", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool host = !c.host;
        // A thread of its own enters the namespace (setns is per thread).
        std::thread([&] {
            if (c.inTestNamespace) {
                int fd = open(("/run/netns/" + ns.Name()).c_str(), O_RDONLY | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                ASSERT_EQ(setns(fd, CLONE_NEWNET), 0);
                close(fd);
            }
            netserver::NamespacePaths paths;
            paths.mine = "/proc/thread-self/ns/net";
            if (!c.initVisible)
                paths.init = "/nonexistent/ns/net";
            host = netserver::in_host_namespace(c.entered, paths);
        }).join();
        EXPECT_EQ(host, c.host);
    }
}
