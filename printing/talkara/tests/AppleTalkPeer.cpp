// The simulated AppleTalk network of a test.

#include "AppleTalkPeer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

using namespace verdan_test;

namespace talkara_test {

// Printers are stopped before the server. fServer stays -1 when the server was started through
// fServices, so only a server started with a capture is stopped here.
AppleTalkNet::~AppleTalkNet()
{
    for (size_t i = 0; i < fPrinters.size(); i++)
        StopPrinter((int)i);
    if (fServer >= 0)
        stop_team(fServer);
}

std::string AppleTalkNet::Network() const { return system_path("/var/appletalk"); }

status_t AppleTalkNet::Start(const std::string& capture)
{
    if (capture.empty())
        return fServices.StartNetServer();
    team_id team = start_team(bin_path("net_server"), {"--appletalk-pcap", capture});
    if (team < 0)
        return team;
    // Stored before the wait, so the destructor still stops the team when its thread does not
    // appear in time.
    fServer = team;
    return wait_for_team_thread(team, "appletalk server", 30000000) ? Y_OK : Y_TIMED_OUT;
}

status_t AppleTalkNet::StartIn(NetNamespace* netns)
{
    // StartPrinter and StopPrinter choose their way of starting and stopping by this pointer, so
    // it is set before any printer exists.
    fNamespace = netns;
    return fServices.StartNetServer(netns->Name());
}

int AppleTalkNet::StartPrinter(const std::vector<std::string>& arguments, const std::string& capture)
{
    // The index the team gets once it is pushed. A stopped printer keeps its slot as -1, so a
    // later one gets a fresh folder and log.
    int number = (int)fPrinters.size();
    std::filesystem::create_directories(JobsOf(number));
    std::vector<std::string> args = {"--network", Network(), "--jobs", JobsOf(number), "--log", LogOf(number)};
    if (!capture.empty()) {
        args.push_back("--pcap");
        args.push_back(capture);
    }
    args.insert(args.end(), arguments.begin(), arguments.end());
    team_id team;
    if (fNamespace) {
        // With exec the printer takes over the shell's process, so the pid kept for Stop is the
        // printer's own.
        std::string command = "exec '" + bin_path("pap-printer") + "'";
        for (const std::string& a : args)
            command += " '" + a + "'";
        team = fNamespace->Spawn(command);
    } else {
        team = start_team(bin_path("pap-printer"), args);
    }
    if (team < 0)
        return -1;
    // Pushed before the wait: a printer that never gets ready returns -1 to the caller but is
    // still stopped by the destructor.
    fPrinters.push_back(team);
    if (!WaitForEvent(number, "ready", 20000000))
        return -1;
    return number;
}

void AppleTalkNet::StopPrinter(int printer)
{
    if (printer >= 0 && printer < (int)fPrinters.size() && fPrinters[printer] >= 0) {
        if (fNamespace)
            fNamespace->Stop(fPrinters[printer]);
        else
            stop_team(fPrinters[printer]);
        fPrinters[printer] = -1;
    }
}

std::string AppleTalkNet::JobsOf(int printer) const
{
    return root_path() + "/printer" + std::to_string(printer);
}

std::string AppleTalkNet::LogOf(int printer) const { return JobsOf(printer) + ".log"; }

std::string AppleTalkNet::Job(int printer, int n) const
{
    return read_file(JobsOf(printer) + "/job-" + std::to_string(n));
}

int AppleTalkNet::CountEvents(int printer, const std::string& prefix) const
{
    std::istringstream in(read_file(LogOf(printer)));
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            n++;
    return n;
}

bool AppleTalkNet::WaitForEvent(int printer, const std::string& prefix, bigtime_t timeout) const
{
    // The log is counted from its start on each poll, so an event logged before the call ends the
    // wait at once.
    return wait_until([&] { return CountEvents(printer, prefix) > 0; }, timeout);
}

std::string make_file(const std::string& name, size_t size, unsigned seed)
{
    std::string path = root_path() + "/" + name;
    // The generator's sequence is fixed by the C++ standard, so the same size and seed give the
    // same bytes.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = (char)(random() & 0xFF);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}   // namespace talkara_test
