// Time from a DHCP client's start to its acknowledged lease, against the
// same dnsmasq in a network namespace: the system's client engine through
// the net server and the simulated card, and busybox's udhcpc (the
// baseline) on a veth pair into the same namespace.

#include "DhcpClient.h"

#include "sockit/NetSettings.h"
#include "sockit/socket.h"

#include "YLooper.h"

#include "ground/DeviceDriver.h"
#include "ground/FindDirectory.h"
#include "ground/Kernel.h"
#include <testing/BenchRatio.h>
#include <testing/BenchRoot.h>
#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

verdan_test::NetNamespace* gPeer;
verdan_test::NetNamespace* gClientSide;

class LeaseWaiter : public YLooper {
public:
    LeaseWaiter() : YLooper("lease waiter") {}
    void MessageReceived(YMessage* message) override
    {
        if (message->what == 0x1001)
            fLeases++;
    }
    std::atomic<int> fLeases {0};
};

void Engine(benchmark::State& state)
{
    LeaseWaiter* waiter = new LeaseWaiter;
    waiter->Run();
    for (auto _ : state) {
        YMessage record(0x5001);
        record.AddString("interface", "interface0");
        // Each round starts from nothing: DISCOVER, OFFER, REQUEST, ACK (the
        // lease of the round before was released).
        uint8 hw[6] = {2, 0, 0x5e, 0x10, 0, 1};
        record.AddData("hwaddr", 'RAWT', hw, 6);
        record.AddInt32("sktaddr", (int32)htonl(1));
        int before = waiter->fLeases;
        dhcp::Client* client = new dhcp::Client(record, YMessenger(waiter, waiter), -1);
        client->Start();
        while (waiter->fLeases == before)
            snooze(1000);
        state.PauseTiming();
        client->Release();
        snooze(500000);
        delete client;
        state.ResumeTiming();
    }
    waiter->Lock();
    waiter->Quit();
}

void Udhcpc(benchmark::State& state)
{
    for (auto _ : state) {
        int r = gClientSide->Run("udhcpc -f -q -n -t 10 -T 1 -i vcl0 -s /bin/true >/dev/null 2>&1");
        if (r != 0)
            state.SkipWithError("udhcpc got no lease");
        state.PauseTiming();
        gClientSide->Run("udhcpc -R -q -n -t 1 -i vcl0 -s /bin/true >/dev/null 2>&1; ip addr flush dev vcl0");
        state.ResumeTiming();
    }
}

}   // namespace

BENCHMARK(Udhcpc)->Name("LeaseTime/baseline_udhcpc")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Engine)->Name("LeaseTime/dhcp_engine")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    char root[] = "/tmp/verdan-bench-XXXXXX";
    if (!mkdtemp(root))
        return 1;
    setenv("VERDAN_ROOT", root, 1);
    std::string bin = VERDAN_BINARY_DIR;
    setenv("VERDAN_KERNEL_SERVICE", (bin + "/bin/verdan_kernel").c_str(), 1);
    verdan_test::NetNamespace peer, server, clientSide;
    if (!peer.Ok() || !server.Ok() || !clientSide.Ok()) {
        fprintf(stderr, "cannot make network namespaces (needs root and iproute2)\n");
        return 1;
    }
    gPeer = &peer;
    gClientSide = &clientSide;
    std::ofstream(hardware_state_folder() + "/ether") << "netns " << peer.Name()
                                                      << "\ntap ethw0\naddress 02:00:5e:10:00:01\n";
    verdan_test::install_net_add_on("ether2000");
    FILE* f = fopen(_netconfig_path(), "w");
    fputs("interface0:\n\tDEVICECONFIG = ether2000\n\tDEVICELINK = /dev/net/ether\n\tIPADDRESS = 0.0.0.1\n", f);
    fclose(f);
    std::string netServer = bin + "/bin/net_server";
    const char* args[] = {netServer.c_str(), "--netns", server.Name().c_str(), nullptr};
    thread_id team = load_image(3, args, nullptr);
    resume_thread(team);
    for (int i = 0; i < 300 && peer.Run("ip link show ethw0 >/dev/null 2>&1") != 0; i++)
        snooze(100000);
    // The baseline's wire: a veth pair from its namespace into the peer's,
    // bridged with the card's wire so one dnsmasq serves both.
    peer.Run("ip link add vcl0 type veth peer name vpe0 && ip link set vcl0 netns " + clientSide.Name() +
             " && ip link add br0 type bridge && ip link set ethw0 master br0 && ip link set vpe0 master br0 "
             "&& ip addr add 10.8.0.1/24 dev br0 && ip link set br0 up && ip link set vpe0 up && ip link set ethw0 up");
    clientSide.Run("ip link set vcl0 up");
    std::string log = std::string(root) + "/dnsmasq.log";
    peer.Spawn("exec dnsmasq --keep-in-foreground --no-resolv --no-hosts --port=0 --interface=br0 --bind-dynamic "
               "--dhcp-range=10.8.0.50,10.8.0.90,255.255.255.0,1h --no-ping --dhcp-authoritative "
               "--dhcp-leasefile=/dev/null --pid-file=" + log + ".pid --log-facility=" + log);
    snooze(1500000);
    printf("baseline: busybox udhcpc on a veth pair into the same namespace and dnsmasq\n");
    benchmark::Initialize(&argc, argv);
    verdan_test::BenchTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    times.PrintRatio("Time from start to acknowledged lease", "LeaseTime/dhcp_engine", "LeaseTime/baseline_udhcpc",
        "goal: as fast or faster");
    benchmark::Shutdown();
    kill_team(team);
    status_t exitValue;
    wait_for_thread(team, &exitValue);
    // The root goes once this program has ended: removed now, its kernel
    // service would end this program with the root's teams.
    verdan_test::remove_root_after_exit(root);
    return 0;
}
