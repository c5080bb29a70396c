// The Ethernet add-ons on the simulated card, whose wire is a TAP in a peer
// namespace: the card's settings and init block, names and quiet
// configuration, frames read ahead, frames written exactly as tshark sees
// them on the wire, and the add-on inside the net server carrying ping and
// sockcat across, as tshark sees them.

#include "iface/NetDevice.h"
#include "sockit/NetSettings.h"

#include "ground/DeviceDriver.h"
#include "ground/FindDirectory.h"
#include "ground/Image.h"

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

using namespace verdan_test;

namespace {

// The fixture gives each test a new peer namespace, a card description file and a settings file
// holding only the GLOBAL section. Most tests then add an interface0 section, load an add-on
// through Entry and drive its objects directly; one lets the net server do the loading instead.
// The peer's ethw0 is the far end of the wire, and the card address written here is the one later
// looked for in the device and in captured frames.
class EtherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so nothing below runs
        // without its peer.
        ASSERT_TRUE(fPeer.Ok()) << "cannot make a network namespace (needs root and iproute2)";
        std::ofstream(hardware_state_folder() + "/ether")
            << "netns " << fPeer.Name() << "\ntap ethw0\naddress 02:00:5e:10:00:01\n";
        FILE* f = fopen(_netconfig_path(), "w");
        fputs("GLOBAL:\n\tHOSTNAME = box\n", f);
        fclose(f);
    }

    // The add-on loaded into this team: its entry points.
    template <typename T>
    T Entry(const char* addOn, const char* name)
    {
        // The image stays loaded, since the returned entry point and the objects it makes run code
        // that lives in it.
        image_id image = load_add_on(add_on_path(addOn).c_str());
        // EXPECT and not ASSERT: the fatal macros return without a value, which a function
        // returning T cannot do.
        EXPECT_GE(image, 0);
        void* entry = nullptr;
        EXPECT_EQ(get_image_symbol(image, name, 2, &entry), Y_OK);
        return (T)entry;
    }

    NetNamespace fPeer;
};

}   // namespace

TEST_F(EtherTest, SectionWithOnlyTheLinkUsesDefaultCardSettings)
{
    ASSERT_EQ(_netconfig_set("interface0", nullptr, nullptr), 0);
    ASSERT_EQ(_netconfig_set("interface0", "DEVICELINK", "/dev/net/ether"), 0);
    auto open = Entry<open_device_func>("ether503", "open_device");
    YNetDevice* device = open("interface0");
    ASSERT_NE(device, nullptr);
    // The section names no port, irq or memory, so these values are the add-on's defaults. The
    // whole file is compared, order included.
    EXPECT_EQ(read_file(hardware_state_folder() + "/ether.init"), "port 300\nirq 5\nmemory c8000\n");
    char address[6];
    // Six raw octets without a terminator, the second of them zero, hence memcmp and not a string
    // comparison.
    device->HardwareAddress(address);
    EXPECT_EQ(memcmp(address, "\x02\x00\x5e\x10\x00\x01", 6), 0);
    // A 14-octet Ethernet header plus 1500 octets of payload.
    EXPECT_EQ(device->MaxPacketSize(), 1514u);
    EXPECT_EQ(device->InterfaceType(), 6u);
    EXPECT_EQ(device->IpDevice(), nullptr);
    device->Close();
    delete device;
    EXPECT_EQ(open("missing"), nullptr);   // no DEVICELINK
}

TEST_F(EtherTest, NamesAndQuietConfiguration)
{
    // The expected text is the whole saved section, so key order counts; ether2000 has no
    // DEVICEMEM line.
    struct Case {
        const char* addOn;
        const char* name;
        const char* written;
    } cases[] = {
        {"ether503", "3Com Etherlink II/16 (ISA)",
            "card:\n\tDEVICEPORT = 300\n\tDEVICEIRQ = 5\n\tDEVICEMEM = c8000\n\tDEVICECONFIG = ether503\n"
            "\tDEVICELINK = /dev/net/ether\n\tDEVICETYPE = ETHERNET\n"},
        {"ether2000", "Novell NE2000 compatible adapter (ISA)",
            "card:\n\tDEVICEPORT = 300\n\tDEVICEIRQ = 5\n\tDEVICECONFIG = ether2000\n"
            "\tDEVICELINK = /dev/net/ether\n\tDEVICETYPE = ETHERNET\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addOn);
        YNetConfig* config = Entry<open_config_func>(c.addOn, "open_config")(nullptr);
        ASSERT_NE(config, nullptr);
        EXPECT_FALSE(config->IsFullConfig());
        int32 length = (int32)strlen(c.name);
        char buffer[64];
        // The fill shows at buffer[0] whether a refused GetName wrote anything.
        memset(buffer, 'x', sizeof buffer);
        // A buffer of exactly the name's length has no room for the terminator. For the 26
        // characters of the ether503 name, size 26 gives ~26, which is -27, and size 27 succeeds
        // and returns 27.
        EXPECT_EQ(config->GetName(buffer, length), ~length);
        EXPECT_EQ(buffer[0], 'x');
        EXPECT_EQ(config->GetName(buffer, length + 1), length + 1);
        EXPECT_STREQ(buffer, c.name);
        std::string path = root_path() + "/model-" + c.addOn;
        net_settings* m = _net_settings_open(path.c_str());
        // Quiet configuration has to work with a null callback, and the values reach the file only
        // through the save below.
        EXPECT_EQ(config->Config("card", m, nullptr, true), 0);
        EXPECT_EQ(_net_settings_save(m), 1);
        _net_settings_close(m);
        EXPECT_EQ(read_file(path), c.written);
        delete config;
    }
}

TEST_F(EtherTest, WaitingFramesAreReadAheadInOrder)
{
    ASSERT_TRUE(NetNamespace::HaveProgram("python3")) << "python3 is missing: install the package python3";
    ASSERT_EQ(_netconfig_set("interface0", nullptr, nullptr), 0);
    ASSERT_EQ(_netconfig_set("interface0", "DEVICELINK", "/dev/net/ether"), 0);
    YNetDevice* device = Entry<open_device_func>("ether2000", "open_device")("interface0");
    ASSERT_NE(device, nullptr);
    // This comes after open_device because ethw0 must exist by now for the command to succeed.
    ASSERT_EQ(fPeer.Run("ip link set ethw0 up"), 0);
    // Five frames from the far side, each with its number in the payload.
    std::string send = "import socket\n"
                       "s=socket.socket(socket.AF_PACKET,socket.SOCK_RAW)\n"
                       "s.bind(('ethw0',0))\n"
                       "for i in range(5):\n"
                       "  s.send(bytes([2,0,0x5e,0x10,0,1, 2,0,0,0,0,9, 0x88,0xb5]) + bytes([i])*46)\n";
    std::ofstream(root_path() + "/send.py") << send;
    // Run returns when the script has ended, so all five frames are sent before the first
    // ReceivePacket call. They have to be held somewhere and come out in order.
    ASSERT_EQ(fPeer.Run("python3 " + root_path() + "/send.py"), 0);
    int seen = 0;
    // The limit of 40 leaves room for stray frames without looping for ever on them.
    for (int i = 0; i < 40 && seen < 5; i++) {
        YNetPacket* p = device->ReceivePacket();
        ASSERT_NE(p, nullptr);
        // Shorter frames leave zeros at the end, and the length passed to Read never exceeds
        // Size().
        char bytes[60] = {};
        p->Read(0, bytes, p->Size() < 60 ? p->Size() : 60);
        // Other frames are the peer kernel's own announcements.
        if (p->Size() == 60 && bytes[12] == (char)0x88 && bytes[13] == (char)0xb5) {
            // Octet 14 is the first after the header and holds the sender's counter, so a lost,
            // repeated or swapped frame shows here.
            EXPECT_EQ(bytes[14], (char)seen);
            seen++;
        }
        delete p;
    }
    EXPECT_EQ(seen, 5);
    device->Close();
    delete device;
}

TEST_F(EtherTest, NetServerCarriesPingAndSockcatAcrossTheCard)
{
    for (const char* p : {"ping", "tshark", "socat"})
        ASSERT_TRUE(NetNamespace::HaveProgram(p)) << p << " is missing: install the package "
                                                  << (std::string(p) == "ping" ? "iputils-ping" : p);
    // A second namespace for the net server, so that pings from the peer must cross the card to
    // reach 10.7.0.1.
    NetNamespace server;
    ASSERT_TRUE(server.Ok());
    ASSERT_TRUE(install_net_add_on("ether2000"));
    // Replaces the settings SetUp wrote, and must be done before the net server starts.
    FILE* f = fopen(_netconfig_path(), "w");
    fputs("GLOBAL:\n\tHOSTNAME = box\ninterface0:\n\tDEVICECONFIG = ether2000\n\tDEVICELINK = /dev/net/ether\n"
          "\tIPADDRESS = 10.7.0.1\n\tNETMASK = 255.255.255.0\n",
        f);
    fclose(f);
    // Declared after the server namespace, so it is destroyed before it.
    Services services;
    ASSERT_EQ(services.StartNetServer(server.Name()), Y_OK);
    // A successful start does not mean the interface is ready. The card's far end is awaited
    // first, then the address on yeth0.
    ASSERT_TRUE(wait_until([&] { return fPeer.Run("ip link show ethw0 >/dev/null 2>&1") == 0; }, 20000000));
    ASSERT_TRUE(wait_until([&] { return server.Run("ip addr show yeth0 | grep -q 10.7.0.1") == 0; }, 20000000));
    ASSERT_EQ(fPeer.Run("ip addr add 10.7.0.2/24 dev ethw0 && ip link set ethw0 up"), 0);
    std::string capture = root_path() + "/wire.pcap";
    // With exec the shell is replaced by tshark, so the SIGINT sent later reaches tshark itself.
    pid_t tshark = fPeer.Spawn("exec tshark -q -i ethw0 -w " + capture + " 2>/dev/null");
    // Warm-up pings until tshark shows it is capturing; then three marked ones.
    ASSERT_TRUE(wait_until(
        [&] {
            fPeer.Run("ping -c 1 -W 1 10.7.0.1 > /dev/null");
            return fPeer.Run("tshark -r " + capture + " -Y icmp 2>/dev/null | grep -q .") == 0;
        },
        30000000));
    // The pattern abcd fills the payload, which lets the final count tell these three from the
    // warm-up pings.
    EXPECT_EQ(fPeer.Run("ping -c 3 -W 5 -p abcd 10.7.0.1 > /dev/null"), 0);
    // sockcat listens through the net server; socat connects from the peer.
    std::string got = root_path() + "/got";
    pid_t us = fork();
    if (us == 0) {
        std::string c = "exec " + bin_path("sockcat") + " -l 7100 < /dev/null > " + got;
        execl("/bin/sh", "sh", "-c", c.c_str(), (char*)nullptr);
        // Reached only if execl fails; _exit keeps the child from running the test program's exit
        // handlers.
        _exit(127);
    }
    // ss looks inside the server namespace although sockcat was started outside it, so the port
    // shows up only if the net server opened it.
    ASSERT_TRUE(wait_until([&] { return server.Run("ss -ltn | grep -q ':7100 '") == 0; }, 20000000));
    // One way only: at the end of its input socat closes the connection, which lets sockcat
    // finish.
    EXPECT_EQ(fPeer.Run("printf 'across the card' | socat -u STDIN TCP:10.7.0.1:7100"), 0);
    int status = 0;
    // The output file is read only after the child has ended, when it is complete.
    waitpid(us, &status, 0);
    EXPECT_EQ(read_file(got), "across the card");
    // Leaves tshark time to take in the last packets before it is stopped.
    snooze(500000);
    fPeer.Stop(tshark, SIGINT);
    // The three marked echo replies the card wrote, with the card's address.
    std::string count = root_path() + "/count";
    // Type 0 keeps replies and drops requests. tshark prints one line per matching packet, so wc
    // gives the count.
    fPeer.Run("tshark -r " + capture +
        " -Y 'icmp.type==0 && eth.src==02:00:5e:10:00:01 && data.data contains ab:cd:ab:cd' 2>/dev/null | wc -l > " +
        count);
    EXPECT_EQ(read_file(count), "3\n");
}

TEST_F(EtherTest, FramesWrittenAreTheFramesOnTheWire)
{
    ASSERT_TRUE(NetNamespace::HaveProgram("tshark")) << "tshark is missing: install the package tshark";
    ASSERT_EQ(_netconfig_set("interface0", nullptr, nullptr), 0);
    ASSERT_EQ(_netconfig_set("interface0", "DEVICELINK", "/dev/net/ether"), 0);
    YNetDevice* device = Entry<open_device_func>("ether2000", "open_device")("interface0");
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(fPeer.Run("ip link set ethw0 up"), 0);
    std::string capture = root_path() + "/written.pcap";
    // The classic pcap format is asked for because the parser below relies on its fixed header
    // sizes.
    pid_t tshark = fPeer.Spawn("exec tshark -q -i ethw0 -F pcap -w " + capture + " ether proto 0x88b5 2>/dev/null");
    // Builds a repeatable frame: 14 octets of header, the mark at octet 14, then octets generated
    // from the seed. The seed is a copy, so equal arguments give equal frames.
    auto frame = [](size_t size, uint8 fill, uint32 seed) {
        std::vector<uint8> f(size);
        const uint8 head[14] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 2, 0, 0x5e, 0x10, 0, 1, 0x88, 0xb5};
        memcpy(f.data(), head, 14);
        for (size_t i = 14; i < size; i++)
            f[i] = i == 14 ? fill : (uint8)((seed = seed * 1103515245 + 12345) >> 16);
        return f;
    };
    // The size is set first because Write only fills existing room. SendPacket consumes the
    // packet, so it is not deleted here.
    auto send = [&](const std::vector<uint8>& f) {
        YNetPacket* p = device->NewPacket();
        p->SetSize((uint32)f.size());
        p->Write(0, (const char*)f.data(), (uint32)f.size());
        device->SendPacket(p);
    };
    // Warm-up frames (marked 0xff) until tshark is seen capturing.
    ASSERT_TRUE(wait_until(
        [&] {
            send(frame(60, 0xff, 1));
            snooze(200000);
            return fPeer.Run("tshark -r " + capture + " 2>/dev/null | grep -q .") == 0;
        },
        30000000));
    std::vector<std::vector<uint8>> written;
    uint32 seed = 7;
    // The sizes run from the 60-octet minimum to the device's maximum of 1514. The marks are 0 to
    // 4, so none is mistaken for a 0xff warm-up.
    for (size_t size : {60, 61, 200, 1000, 1514})
        written.push_back(frame(size, (uint8)written.size(), seed++));
    for (const auto& f : written)
        send(f);
    // The capture, record by record: every frame but the warm-ups.
    auto captured = [&] {
        std::vector<std::vector<uint8>> frames;
        std::string pcap = read_file(capture);
        // A pcap file has a 24-octet header, then a 16-octet header before each frame, with the
        // captured length at its offset 8. The first frame thus starts at 40, and if it has 60
        // octets the next record starts at 100.
        for (size_t at = 24; pcap.size() >= 24 && at + 16 <= pcap.size();) {
            uint32 length;
            memcpy(&length, pcap.data() + at + 8, 4);
            at += 16;
            // tshark may still be writing the last record; a partial one is left for the next
            // call, which reads the file afresh.
            if (at + length > pcap.size())
                break;
            std::vector<uint8> f(pcap.begin() + (long)at, pcap.begin() + (long)(at + length));
            at += length;
            if (f.size() > 14 && f[14] != 0xff)
                frames.push_back(f);
        }
        return frames;
    };
    // All five on the wire (the capture is written as it goes).
    bool all = wait_until([&] { return captured().size() >= written.size(); }, 30000000);
    fPeer.Stop(tshark, SIGINT);
    device->Close();
    delete device;
    std::vector<std::vector<uint8>> seen = captured();
    EXPECT_TRUE(all) << seen.size() << " frames captured";
    // Fatal, because the loop below indexes both lists with the same i.
    ASSERT_EQ(seen.size(), written.size());
    for (size_t i = 0; i < seen.size(); i++)
        EXPECT_TRUE(seen[i] == written[i]) << "frame " << i << ": " << seen[i].size() << " octets seen, "
                                           << written[i].size() << " written";
}
