#pragma once
// What the web server's tests against real clients share: curl and socat
// on hand, and a network namespace of the test's own with a net server.

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

inline void start_web_net(verdan_test::NetNamespace& ns, verdan_test::Services& services)
{
    for (const char* p : {"curl", "socat"})
        ASSERT_TRUE(verdan_test::NetNamespace::HaveProgram(p)) << p << " is missing: install the package " << p;
    ASSERT_TRUE(ns.Ok()) << "cannot make a network namespace (needs root and iproute2)";
    ASSERT_EQ(services.StartNetServer(ns.Name()), Y_OK);
}
