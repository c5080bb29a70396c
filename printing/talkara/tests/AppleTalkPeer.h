#pragma once
// A simulated AppleTalk network for a test: the net server (whose thread
// "appletalk server" is this machine's node) and simulated printers
// (printing/pap-printer) as further nodes, all in the test's system root.

#include "ground/Kernel.h"

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <string>
#include <vector>

namespace talkara_test {

class AppleTalkNet {
public:
    AppleTalkNet() = default;
    ~AppleTalkNet();

    // The net server, with its AppleTalk frames written to `capture` when
    // given: Y_OK once "appletalk server" serves.
    status_t Start(const std::string& capture = "");
    // The net server inside the namespace; printers started afterwards run
    // there too, so the network is that namespace's loopback.
    status_t StartIn(verdan_test::NetNamespace* netns);
    // A printer with these arguments (its jobs folder and log are its
    // own): its number, or -1. Waits until it has joined the network.
    int StartPrinter(const std::vector<std::string>& arguments, const std::string& capture = "");
    void StopPrinter(int printer);

    std::string Network() const;
    std::string JobsOf(int printer) const;
    std::string LogOf(int printer) const;
    // The bytes of the printer's job `n` ("" when missing).
    std::string Job(int printer, int n) const;
    // Lines of the printer's log that start with `prefix`.
    int CountEvents(int printer, const std::string& prefix) const;
    bool WaitForEvent(int printer, const std::string& prefix, bigtime_t timeout) const;

private:
    verdan_test::Services fServices;
    team_id fServer = -1;
    verdan_test::NetNamespace* fNamespace = nullptr;
    std::vector<team_id> fPrinters;   // teams, or pids in the namespace
};

// Writes a file of `size` pseudo-random bytes and returns its path.
std::string make_file(const std::string& name, size_t size, unsigned seed = 1);

}   // namespace talkara_test
