#pragma once
// The test-support library. Including this header in a test program (linked
// with verdan_testing) registers a gtest environment that gives the process a
// fresh system root of its own before the first test: VERDAN_ROOT points at a
// new temporary folder and VERDAN_KERNEL_SERVICE at this build's kernel
// service, so parallel test processes share no kernel and nothing is written
// into a person's own root. The folder is removed after the last test.
//
// Programs and services come from this build tree (build/bin, build/tests,
// build/add-ons). Services that a test starts stop when its Services object
// goes away, in the reverse order of starting.

#include "ground/Types.h"
#include "ground/Status.h"
#include "DisplayLaunch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace verdan_test {

// The environment itself; registered once per test program by the header.
class FreshRootEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

inline const ::testing::Environment* const kFreshRoot
    = ::testing::AddGlobalTestEnvironment(new FreshRootEnvironment);

// The host path of this process's system root (no trailing slash).
const std::string& root_path();
// A system path ("/boot/home/x") as a host path inside the root.
std::string system_path(const std::string& systemPath);

// Where this build puts programs, test programs and add-ons.
std::string bin_path(const std::string& name);
std::string test_bin_path(const std::string& name);
std::string add_on_path(const std::string& name);
// Links a built network add-on (ether2000, ppp, ...) into the system's
// Wirehold folder, where the net server loads them; replaces an earlier
// link of the same name. Whether the link is in place.
bool install_net_add_on(const std::string& name);
// Links built add-ons (add_on_path(builtFolder + name)) into a folder of
// the system add-ons folder ("kernel/file_systems", "drive_setup/fs"), each
// under its name; replaces earlier links. Whether all are in place.
bool install_system_add_ons(const std::string& folder, const std::string& builtFolder,
    const std::vector<std::string>& names);
// A path in the root's scratch folder (made when missing, removed with the
// root).
std::string scratch_path(const std::string& name);

// Starts a program as a new team of the system (load_image, then resumed).
// `env` entries ("NAME=value") are added to the inherited environment.
// Returns the team, or a negative status.
team_id start_team(const std::string& program, const std::vector<std::string>& args = {},
    const std::vector<std::string>& env = {});
// Waits for a team to end, at most `timeout` microseconds: Y_OK with its exit
// value, or Y_TIMED_OUT.
status_t wait_team(team_id team, bigtime_t timeout, status_t* exitValue = nullptr);
// Kills a team and reaps it.
void stop_team(team_id team);

// Polls `predicate` until it holds, at most `timeout` microseconds.
bool wait_until(const std::function<bool()>& predicate, bigtime_t timeout);
// Waits until a thread of that name runs in the team (a server serves once
// its thread does).
bool wait_for_team_thread(team_id team, const char* name, bigtime_t timeout);
// Waits until the text file holds a line equal to `line`.
bool wait_for_line(const std::string& file, const std::string& line, bigtime_t timeout);
// The whole content of a file ("" when missing).
std::string read_file(const std::string& path);
// The text's lines, without their line feeds (a last line without one too).
std::vector<std::string> lines_of(const std::string& text);
// Runs a shell command line and returns what it wrote to standard output
// and standard error; its exit status (or -1 when it did not exit) goes to
// *status when given.
std::string run_command(const std::string& command, int* status = nullptr);
// The same, as a command's exit status (-1 when it did not exit) and output.
struct CommandRun {
    int status = -1;
    std::string output;
};
CommandRun run_shell(const std::string& command);
// Whether `tool` is on PATH; when it is not, the test fails naming the
// Debian package that brings it.
bool have_tool(const char* tool, const char* package);
// Runs this build's hwctl with the arguments (a shell word list); a failing
// run fails the test with its output. What it printed.
std::string run_hwctl(const std::string& arguments);

// Adds the devices of description lines ("card a model=imagine ...") to the
// root's machine description, each replacing one of the same kind and name.
// Buses read the description when they first load, so a test describes its
// devices before it touches them. A bad line or file fails the test.
void add_machine_devices(const std::string& lines);
// Takes every device of these kinds ("scsibus", "scsi", ...) out of the
// root's machine description, for a test that needs a machine without
// what an earlier test of the same process described.
void remove_machine_devices(const std::vector<std::string>& kinds);

// The system's servers, started for one test or fixture. Each Start call waits
// until the server serves; the destructor stops every started server, last
// first.
class Services {
public:
    Services();
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    // The display server, headless unless asked otherwise, with a screen of
    // `size` ("WIDTHxHEIGHT", or "WIDTHxHEIGHTxBITS" for another depth;
    // empty: the mode its screen settings keep);
    // extra arguments are passed on.
    status_t StartDisplay(const std::string& size = "640x480", DisplayBackend backend = DisplayBackend::Headless,
        const std::vector<std::string>& extraArguments = {});
    team_id DisplayTeam() const { return fDisplay; }

    // The net server, in the named network namespace ("ip netns add") or in
    // the test's own when empty; waits until its thread "socket server" runs.
    status_t StartNetServer(const std::string& netns = "");
    team_id NetServerTeam() const { return fNetServer; }

    // The registrar, installed in the servers folder and started from there.
    status_t StartRegistrar();
    team_id RegistrarTeam() const { return fRegistrar; }

    // The print server Spoolard, with this build's printer drivers (the
    // test driver "print_test_driver" among them) installed in its driver
    // folder; waits until it answers. Needs the registrar.
    status_t StartSpoolard();
    team_id SpoolardTeam() const { return fSpoolard; }

    // The audio server Soundhub (needs the registrar), installed in the
    // servers folder and started from there; waits until its streams serve.
    status_t StartSoundhub();
    team_id SoundhubTeam() const { return fSoundhub; }

    // An Xvfb X server of that size ("WIDTHxHEIGHTxDEPTH") on a display
    // number it finds free; `display` gets its name (":N"). Fails with a
    // message naming the package xvfb when it is missing.
    status_t StartXvfb(const std::string& size, std::string* display);

    // Stops everything started so far (also done by the destructor).
    void StopAll();

private:
    struct Started {
        team_id team;
        std::function<void(team_id)> stop;
    };
    void Add(team_id team, std::function<void(team_id)> stop);

    std::vector<Started> fStarted;
    team_id fDisplay = -1;
    team_id fNetServer = -1;
    team_id fRegistrar = -1;
    team_id fSpoolard = -1;
    team_id fSoundhub = -1;
};

// The base of a test suite whose tests share one net server (in the test's
// own namespace), started before the suite's first test and stopped after
// its last. A suite that needs more servers declares its own
// SetUpTestSuite, which calls this one and then starts them on sServices.
class NetServerSuite : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    static Services* sServices;
};

}   // namespace verdan_test
