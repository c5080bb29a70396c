// verdan --netns NAME: the machine's net server runs in the named network
// namespace, and the start-up script that starts it again keeps the name.

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace verdan_test;

namespace {

std::string Launch(const std::string& root, const std::string& arguments, int* status)
{
    return run_command(std::string(VERDAN_BINARY_DIR) + "/bin/verdan --root '" + root + "' " + arguments + " 2>&1",
        status);
}

}   // namespace

TEST(LauncherNetnsTest, TheNetServerRunsInTheNamedNamespaceAndTheScriptKeepsIt)
{
    NetNamespace ns;
    ASSERT_TRUE(ns.Ok()) << "cannot make a network namespace (needs root and iproute2)";
    ASSERT_TRUE(NetNamespace::HaveProgram("socat")) << "socat is missing: install the package socat";
    // A peer that only the namespace has: the program reaches it through
    // the net server.
    pid_t peer = ns.Spawn("exec socat TCP-LISTEN:7777,reuseaddr SYSTEM:'echo inside'");
    ASSERT_TRUE(wait_until([&] { return ns.Run("ss -ltn | grep -q ':7777 '") == 0; }, 20000000));
    std::string root = root_path() + "/machine";
    std::string script = "$VERDAN_ROOT/boot/verdan/system/boot/Rizazudur";
    int status = -1;
    std::string out = Launch(root, "--netns " + ns.Name() + " --headless /bin/sh -c '" + std::string(VERDAN_BINARY_DIR)
        + "/bin/sockcat 127.0.0.1 7777 < /dev/null; cat \"" + script + "\"'", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("inside\n"), std::string::npos) << out;
    EXPECT_NE(out.find("net_server' --netns '" + ns.Name() + "' </dev/null"), std::string::npos) << out;
    ns.Stop(peer);
}

TEST(LauncherNetnsTest, ANameThatIsNoNamespaceNameIsRefused)
{
    for (const char* name : {"../etc", "a/b", ".hidden"}) {
        SCOPED_TRACE(name);
        int status = -1;
        std::string out = Launch(root_path() + "/refused", std::string("--netns '") + name + "' /bin/true", &status);
        EXPECT_EQ(status, 2);
        EXPECT_EQ(out, std::string("verdan: --netns ") + name + ": not a network namespace name\n");
    }
}
