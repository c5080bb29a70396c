#pragma once
// For Leasewell's tests: the fake net server (tests/FakeNetServer.cpp) with
// its interfaces, restarted by the start-up script as the real one is, and
// Leasewell started from a copy of its own; a stand-in for the DHCP
// program's window.

#include "Collector.h"

#include "sockit/NetSettings.h"

#include "YMessage.h"
#include "YMessenger.h"

#include "ground/Kernel.h"

#include <testing/TestRoot.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace verdan_test {

inline const char kNetServer[] = "application/x-vnd.Yeb-NETS";
inline const char kLeasewell[] = "application/x-vnd.Pinefall-dhcpc";

// The fake net server with its interfaces ("HWTEXT=NAME"), restarted by the
// start-up script as the real one is; every one still running goes with
// the object, and so does Leasewell.
class Network {
public:
    // `interfaces`: "HWTEXT=NAME" each, or "--stubborn" for a server that
    // will not quit.
    explicit Network(const std::vector<std::string>& interfaces) : fLog(root_path() + "/fake_net_server.log")
    {
        unlink(fLog.c_str());
        std::vector<std::string> args = {fLog};
        args.insert(args.end(), interfaces.begin(), interfaces.end());
        std::string boot = system_path("/boot/verdan/system/boot");
        std::filesystem::create_directories(boot);
        std::ofstream script(boot + "/Rizazudur");
        script << "#!/bin/sh\n'" << test_bin_path("fake_net_server") << "'";
        for (const std::string& a : args)
            script << " '" << a << "'";
        script << " </dev/null >/dev/null 2>&1 &\n";
        script.close();
        fScript = boot + "/Rizazudur";
        // Leasewell writes into the sections the interfaces have.
        std::ofstream settings(_netconfig_path());
        settings << "GLOBAL:\n\tHOSTNAME = box\n";
        for (const char* section : {"ifa", "ifb", "ifc", "ifd", "ife", "ifz"})
            settings << section << ":\n\tIPADDRESS = 9.9.9.9\n\tNETMASK = 255.0.0.0\n";
        fTeam = start_team(test_bin_path("fake_net_server"), args);
        fUp = fTeam >= 0 && wait_until([] { return YMessenger(kNetServer).IsValid(); }, 20000000);
    }
    ~Network()
    {
        unlink(fScript.c_str());   // no more restarts
        if (fLeasewell >= 0) {
            team_info info;
            if (get_team_info(fLeasewell, &info) == Y_OK)
                stop_team(fLeasewell);
        }
        // Every server that was started, by the process id it logged.
        std::istringstream log(read_file(fLog));
        std::string word;
        while (log >> word)
            if (word == "start" && log >> word)
                kill((pid_t)atoi(word.c_str()), SIGKILL);
    }
    bool Up() const { return fUp; }
    std::string Log() const { return read_file(fLog); }
    int Starts() const { return Lines("start "); }
    // Waits until the net server has been started `starts` times in all
    // and answers again.
    bool Back(int starts) const
    {
        return wait_until([&] { return Starts() >= starts && YMessenger(kNetServer).IsValid(); }, 30000000);
    }

    // Leasewell, from a copy of its own (it keeps an attribute on its file).
    std::string Program()
    {
        std::string program = root_path() + "/Leasewell";
        if (!std::filesystem::exists(program)) {
            std::filesystem::copy_file(bin_path("Leasewell"), program);
            std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        }
        return program;
    }
    bool StartLeasewell()
    {
        fLeasewell = start_team(Program());
        return fLeasewell >= 0 && wait_until([] { return YMessenger(kLeasewell).IsValid(); }, 20000000);
    }
    team_id Leasewell() const { return fLeasewell; }
    void Send(uint32 what, const char* interface)
    {
        YMessage m(what);
        m.AddString("interface", interface);
        YMessenger(kLeasewell).SendMessage(&m);
    }
    void Register(Collector* watcher)
    {
        YMessage m(0x5000);
        m.AddMessenger("messenger", YMessenger(watcher, watcher));
        YMessenger(kLeasewell).SendMessage(&m);
    }

private:
    int Lines(const std::string& text) const
    {
        std::string log = read_file(fLog);
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            n++;
        return n;
    }

    std::string fLog;
    std::string fScript;
    team_id fTeam = -1;
    team_id fLeasewell = -1;
    bool fUp = false;
};

// A watcher window's stand-in, quit when the test ends however it ends.
struct Watcher {
    Collector* c;
    Watcher() : c(new Collector) { c->Run(); }
    ~Watcher()
    {
        c->Lock();
        c->Quit();
    }
    Collector* operator->() { return c; }
};

}   // namespace verdan_test
