// Leasewell's bookkeeping against a net server that only answers its
// messages (tests/FakeNetServer.cpp): slots and selector addresses, the
// records and texts sent to watchers, removal, renaming, refused names, the restart
// attribute, and quitting. No lease is obtained: the interfaces' clients
// find no socket server and wait.

#include "Collector.h"
#include "FakeNetwork.h"

#include "sockit/NetSettings.h"

#include "Node.h"
#include "YMessage.h"
#include "YMessenger.h"

#include "ground/Kernel.h"

#include <testing/TestRoot.h>

#include <arpa/inet.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace verdan_test;

namespace {


std::string setting(const char* section, const char* key)
{
    char buffer[64];
    return _netconfig_find(section, key, buffer, sizeof buffer) ? buffer : "";
}

std::string text_of(const YMessage& m, const char* name)
{
    const char* text = nullptr;
    return m.FindString(name, &text) == Y_OK && text ? text : "";
}

}   // namespace

TEST(LeasewellStateTest, SlotsWatchersRemovalAndRenaming)
{
    Services services;
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    Network net({"020000000001=ifa", "020000000002=ifb", "020000000003=ifc", "020000000004=ifd"});
    ASSERT_TRUE(net.Up());
    ASSERT_TRUE(net.StartLeasewell());
    Watcher first;
    net.Register(first.c);

    // Three interfaces take slots 0, 1, 2 and the selector addresses
    // 0.0.0.1 to 0.0.0.3; each change restarts the net server.
    int starts = 1;
    for (const char* name : {"ifa", "ifb", "ifc"}) {
        net.Send(0x5006, name);
        ASSERT_TRUE(net.Back(++starts)) << name << "\n" << net.Log();
    }
    net.Send(0x5006, "nosuch");   // not reported by the net server: refused
    ASSERT_TRUE(wait_until([] { return setting("ifc", "IPADDRESS") == "0.0.0.3"; }, 30000000))
        << read_file(_netconfig_path());
    EXPECT_EQ(setting("ifa", "IPADDRESS"), "0.0.0.1");
    EXPECT_EQ(setting("ifb", "IPADDRESS"), "0.0.0.2");
    for (const char* name : {"ifa", "ifb", "ifc"})
        EXPECT_EQ(setting(name, "NETMASK"), "0.0.0.0") << name;
    EXPECT_TRUE(wait_until([&] { return first->Count(0x5001) >= 3; }, 20000000));

    // A window registering now gets the three records.
    Watcher second;
    net.Register(second.c);
    ASSERT_TRUE(wait_until([&] { return second->Count(0x5001) == 3; }, 20000000));
    std::vector<std::string> names;
    for (size_t i = 0; i < second->Size(); i++) {
        YMessage record = second->At((int)i);
        names.push_back(text_of(record, "interface"));
        if (names.back() == "ifb") {
            int32 selector = 0;
            record.FindInt32("sktaddr", &selector);
            EXPECT_EQ(ntohl((uint32)selector), 2u);
            EXPECT_EQ(text_of(record, "hwaddr_s"), "020000000002");
        }
    }
    EXPECT_EQ(names, (std::vector<std::string> {"ifa", "ifb", "ifc"}));

    // Slot 0 is given up and taken by the next interface; slot 1 keeps its
    // selector.
    net.Send(0x5007, "ifa");
    ASSERT_TRUE(wait_until([&] { return second->Find(0x5007) >= 0; }, 30000000));
    EXPECT_EQ(text_of(second->At(second->Find(0x5007)), "interface"), "ifa");
    EXPECT_TRUE(wait_until([] { return setting("ifa", "IPADDRESS") == "0.0.0.0"; }, 30000000));
    ASSERT_TRUE(net.Back(++starts)) << net.Log();
    net.Send(0x5006, "ifd");
    ASSERT_TRUE(wait_until([] { return setting("ifd", "IPADDRESS") == "0.0.0.1"; }, 30000000))
        << read_file(_netconfig_path());
    EXPECT_EQ(setting("ifb", "IPADDRESS"), "0.0.0.2");

    // The net server tells a new name for ifb's hardware: the record
    // follows it and the window is told.
    ASSERT_TRUE(net.Back(++starts)) << net.Log();
    YMessage renamed('ren4');
    renamed.AddString("interface", "ifz");
    renamed.AddString("hwaddr", "020000000002");
    ASSERT_EQ(YMessenger(kNetServer).SendMessage(&renamed), Y_OK);
    ASSERT_TRUE(wait_until([&] { return second->Find(0x5008) >= 0; }, 20000000));
    YMessage told = second->At(second->Find(0x5008));
    EXPECT_EQ(text_of(told, "interface"), "ifz");
    const void* hardware = nullptr;
    ssize_t size = 0;
    ASSERT_EQ(told.FindData("hwaddr", 'RAWT', &hardware, &size), Y_OK);
    ASSERT_EQ(size, 6);
    EXPECT_EQ(memcmp(hardware, "\x02\x00\x00\x00\x00\x02", 6), 0);
    net.Send(0x5007, "ifz");
    ASSERT_TRUE(wait_until([&] { return second->Count(0x5007) == 2; }, 30000000));
    EXPECT_EQ(text_of(second->At(second->Find(0x5007, (size_t)second->Find(0x5007) + 1)), "interface"), "ifz");
    EXPECT_TRUE(wait_until([] { return setting("ifz", "IPADDRESS") == "0.0.0.0"; }, 30000000))
        << read_file(_netconfig_path());
    ASSERT_TRUE(net.Back(++starts)) << net.Log();
    // A hardware address the net server did not report before is learnt
    // (told straight to Leasewell, so that it comes before the request).
    YMessage added(0x5004);
    added.AddString("interface", "ife");
    added.AddString("hwaddr", "020000000009");
    ASSERT_EQ(YMessenger(kLeasewell).SendMessage(&added), Y_OK);
    net.Send(0x5006, "ife");
    ASSERT_TRUE(wait_until([] { return setting("ife", "IPADDRESS") == "0.0.0.2"; }, 30000000))
        << read_file(_netconfig_path());
    ASSERT_TRUE(net.Back(++starts)) << net.Log();
    for (size_t i = 0; i < first->Size(); i++)
        EXPECT_NE(text_of(first->At((int)i), "interface"), "nosuch");

    // A text a client posts goes on to the windows; renewal and release of
    // an interface without a record are passed over.
    YMessage text(0x5005);
    text.AddString("interface", "ifc");
    text.AddString("message", "DHCP was unable to renew the address for ifc.");
    ASSERT_EQ(YMessenger(kLeasewell).SendMessage(&text), Y_OK);
    ASSERT_TRUE(wait_until([&] { return second->Find(0x5005) >= 0; }, 20000000));
    EXPECT_EQ(text_of(second->At(second->Find(0x5005)), "message"), "DHCP was unable to renew the address for ifc.");
    net.Send(0x5002, "nosuch");
    net.Send(0x5003, "nosuch");

    // Quitting: the windows are told, every section gets 0.0.0.0, the net
    // server is restarted and the restart attribute names each interface.
    ASSERT_EQ(YMessenger(kLeasewell).SendMessage(Y_QUIT_REQUESTED), Y_OK);
    status_t exitValue;
    ASSERT_EQ(wait_team(net.Leasewell(), 60000000, &exitValue), Y_OK);
    EXPECT_TRUE(wait_until([&] { return second->Find(Y_QUIT_REQUESTED) >= 0; }, 10000000));
    for (const char* name : {"ifc", "ifd", "ife"}) {
        EXPECT_EQ(setting(name, "IPADDRESS"), "0.0.0.0") << name;
        EXPECT_EQ(setting(name, "NETMASK"), "0.0.0.0") << name;
    }
    EXPECT_TRUE(net.Back(++starts)) << net.Log();
    YNode node(net.Program().c_str());
    char bytes[1024];
    ssize_t n = node.ReadAttr("restart", 'RAWT', 0, bytes, sizeof bytes);
    ASSERT_GT(n, 0);
    YMessage restart;
    ASSERT_EQ(restart.Unflatten(bytes, n), Y_OK);
    EXPECT_EQ(restart.CountNames(Y_INT32_TYPE), 3);
    int32 last = -1;
    for (const char* hw : {"020000000003", "020000000004", "020000000009"})
        EXPECT_EQ(restart.FindInt32(hw, &last), Y_OK) << hw;
}

TEST(LeasewellStateTest, RestartAttributeBringsBackOnlyKnownInterfaces)
{
    Services services;
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    Network net({"020000000001=ifa", "020000000002=ifb"});
    ASSERT_TRUE(net.Up());
    // The last run had ifa (10.1.2.3) and a card that is gone now.
    YMessage last;
    last.AddInt32("020000000001", (int32)htonl(0x0A010203));
    last.AddInt32("0200000000ff", (int32)htonl(0x0A010204));
    std::vector<char> flat((size_t)last.FlattenedSize());
    ASSERT_EQ(last.Flatten(flat.data(), (ssize_t)flat.size()), Y_OK);
    {
        YNode node(net.Program().c_str());
        ASSERT_GT(node.WriteAttr("restart", 'RAWT', 0, flat.data(), flat.size()), 0);
    }
    ASSERT_TRUE(net.StartLeasewell());
    auto watcher = std::make_unique<Watcher>();
    net.Register(watcher->c);
    ASSERT_TRUE(wait_until([&] { return (*watcher)->Count(0x5001) >= 1; }, 20000000));
    snooze(500000);
    EXPECT_EQ((*watcher)->Count(0x5001), 1) << "only the interface the net server still knows";
    YMessage record = (*watcher)->At((*watcher)->Find(0x5001));
    EXPECT_EQ(text_of(record, "interface"), "ifa");
    int32 previous = 0, selector = 0;
    EXPECT_EQ(record.FindInt32("lastipaddr", &previous), Y_OK) << "it asks for its old address first";
    EXPECT_EQ(ntohl((uint32)previous), 0x0A010203u);
    record.FindInt32("sktaddr", &selector);
    EXPECT_EQ(ntohl((uint32)selector), 1u);
    EXPECT_TRUE(wait_until([] { return setting("ifa", "IPADDRESS") == "0.0.0.1"; }, 30000000));
    char bytes[256];
    EXPECT_LT(YNode(net.Program().c_str()).ReadAttr("restart", 'RAWT', 0, bytes, sizeof bytes), 0)
        << "the attribute is used up";
    ASSERT_EQ(YMessenger(kLeasewell).SendMessage(Y_QUIT_REQUESTED), Y_OK);
    status_t exitValue;
    ASSERT_EQ(wait_team(net.Leasewell(), 60000000, &exitValue), Y_OK);

    // An attribute that is no message is dropped, and nothing is added.
    {
        YNode node(net.Program().c_str());
        ASSERT_GT(node.WriteAttr("restart", 'RAWT', 0, "not a message", 13), 0);
    }
    ASSERT_TRUE(net.StartLeasewell());
    watcher = std::make_unique<Watcher>();
    net.Register(watcher->c);
    snooze(1000000);
    EXPECT_EQ((*watcher)->Count(0x5001), 0);
    EXPECT_LT(YNode(net.Program().c_str()).ReadAttr("restart", 'RAWT', 0, bytes, sizeof bytes), 0);
}
