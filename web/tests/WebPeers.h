#pragma once
// What the web server's tests against real clients share: curl and socat
// on hand, a network namespace of the test's own with a net server, and
// the section "porterly" of the network settings file.

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include "sockit/NetSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

inline void start_web_net(verdan_test::NetNamespace& ns, verdan_test::Services& services)
{
    for (const char* p : {"curl", "socat"})
        ASSERT_TRUE(verdan_test::NetNamespace::HaveProgram(p)) << p << " is missing: install the package " << p;
    ASSERT_TRUE(ns.Ok()) << "cannot make a network namespace (needs root and iproute2)";
    ASSERT_EQ(services.StartNetServer(ns.Name()), Y_OK);
}

// A key of the section "porterly", or "<missing>".
inline std::string porterly_setting(const char* key)
{
    char buffer[1024];
    return _netconfig_find("porterly", key, buffer, sizeof buffer) ? buffer : "<missing>";
}

// Replaces the whole network settings file.
inline void write_net_settings(const std::string& text)
{
    FILE* f = fopen(_netconfig_path(), "w");
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
}
