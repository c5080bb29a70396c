/*
 * Gives a test program a temporary system root of its own, and the helpers its tests share for
 * starting teams, running shell commands, waiting and reading files. SetUp makes the directory,
 * keeps its path in one string and publishes it in the environment, so it has to run before the
 * helpers that build paths under the root. TearDown removes the directory again. The waiting
 * helpers take their time-outs in microseconds and poll through wait_until, except wait_team,
 * which blocks on a future.
 */
#include "testing/TestRoot.h"
#include "testing/BenchRoot.h"

#include "ground/FindDirectory.h"
#include "ground/Kernel.h"
#include "ground/Machine.h"
#include "ground/SystemRoot.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace verdan_test {

namespace {

// The string is built on first use, so no other static object can meet it unconstructed. Empty
// means that this process has made no root.
std::string& root_storage()
{
    static std::string root;
    return root;
}

}   // namespace

void FreshRootEnvironment::SetUp()
{
    // A death test's child runs in its parent's root.
    const char* inherited = getenv("VERDAN_ROOT");
    // Returning here leaves root_storage() empty, which is what keeps the child's TearDown from
    // deleting the root its parent still uses.
    if (!GTEST_FLAG_GET(internal_run_death_test).empty() && inherited != nullptr && *inherited != '\0')
        return;
    // mkdtemp writes the final name into this array and returns a pointer to it, so it must be
    // writable and the path must be copied before the function returns.
    char pattern[] = "/tmp/verdan-test-XXXXXX";
    char* dir = mkdtemp(pattern);
    ASSERT_NE(dir, nullptr) << "cannot make a temporary system root";
    root_storage() = dir;
    // Removed by TearDown; by the remover when this program dies first.
    remove_root_after_exit(dir);
    // Set before the map_system_path call further down, and inherited by the commands that
    // run_command starts.
    setenv("VERDAN_ROOT", dir, 1);
    setenv("VERDAN_KERNEL_SERVICE", VERDAN_BINARY_DIR "/bin/verdan_kernel", 1);
    // Tests are headless unless they ask for a display themselves.
    unsetenv("DISPLAY");
    // Local time is UTC unless a test sets a zone itself, whatever the
    // host's: dates drawn and file names match on every host. Noted as the
    // system's zone, so that a team started once a test has set the
    // system's zone still takes that one.
    setenv("TZ", "UTC0", 1);
    setenv("VERDAN_SYSTEM_TZ", "UTC0", 1);
    // Makes the C library take up the new TZ in this process as well.
    tzset();
    // The synthesizer's instrument files, built once with the tree.
    std::string synth = map_system_path("/boot/verdan/etc/synth");
    for (const char* name : {"big_synth.sy", "little_synth.sy"}) {
        // An instrument file that was not built is passed over, and errors in ec are dropped, so
        // set-up goes on without it. The files are linked, not copied.
        std::string built = std::string(VERDAN_BINARY_DIR "/synth/") + name;
        std::error_code ec;
        if (std::filesystem::exists(built, ec)) {
            std::filesystem::create_directories(synth, ec);
            std::filesystem::create_symlink(built, synth + "/" + name, ec);
        }
    }
}

void FreshRootEnvironment::TearDown()
{
    if (root_storage().empty())
        return;
    std::error_code ec;
    // remove_all deletes symbolic links without following them, so the build tree's files that the
    // root links to stay.
    std::filesystem::remove_all(root_storage(), ec);
}

const std::string& root_path()
{
    return root_storage();
}

std::string system_path(const std::string& systemPath)
{
    return map_system_path(systemPath);
}

std::string bin_path(const std::string& name)
{
    return std::string(VERDAN_BINARY_DIR "/bin/") + name;
}

std::string test_bin_path(const std::string& name)
{
    return std::string(VERDAN_BINARY_DIR "/tests/") + name;
}

std::string add_on_path(const std::string& name)
{
    return std::string(VERDAN_BINARY_DIR "/add-ons/") + name;
}

// Links the built add-on into the root's Wirehold folder and answers whether the link was made.
bool install_net_add_on(const std::string& name)
{
    std::string folder;
    if (find_directory(Y_SYSTEM_ADDONS_DIRECTORY, &folder, true) != Y_OK)
        return false;
    folder += "/Wirehold";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // create_symlink fails on a name that exists, so an earlier link must go first. Removing a
    // name that is not there is no error.
    std::filesystem::remove(folder + "/" + name, ec);   // tests of one process share a root
    std::filesystem::create_symlink(add_on_path(name), folder + "/" + name, ec);
    // Each filesystem call resets ec, so this is the result of create_symlink alone. A folder that
    // could not be made still shows here, because the link in it fails too.
    return !ec;
}

// builtFolder is put directly before each name, so it has to end in a slash when it names a
// folder: "x/" and "y" link to add-ons/x/y, while the link itself is called just y.
bool install_system_add_ons(const std::string& into, const std::string& builtFolder,
    const std::vector<std::string>& names)
{
    std::string folder;
    if (find_directory(Y_SYSTEM_ADDONS_DIRECTORY, &folder, true) != Y_OK)
        return false;
    folder += "/" + into;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    bool all = true;
    for (const std::string& name : names) {
        std::filesystem::remove(folder + "/" + name, ec);
        std::filesystem::create_symlink(add_on_path(builtFolder + name), folder + "/" + name, ec);
        // ec now tells about the link just made. One failure makes the answer false but does not
        // stop the remaining names; an empty list answers true.
        all = all && !ec;
    }
    return all;
}

// Makes the folder but not the file. The same name gives the same path throughout a process, so
// tests that share a root must choose different names.
std::string scratch_path(const std::string& name)
{
    std::string folder = root_path() + "/scratch";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder + "/" + name;
}

// Answers the new team's id, or a negative error when the program cannot be loaded or resumed.
team_id start_team(const std::string& program, const std::vector<std::string>& args,
    const std::vector<std::string>& env)
{
    // The array only points into program and args, so those strings have to stay unchanged until
    // load_image returns.
    std::vector<const char*> argv;
    argv.push_back(program.c_str());
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);

    // Without extra variables a null pointer is passed on. Otherwise the list has to carry this
    // process's whole environment as well, VERDAN_ROOT included, or the team would see the
    // additions alone.
    std::vector<const char*> envp;
    if (!env.empty()) {
        for (char** e = environ; *e != nullptr; e++)
            envp.push_back(*e);
        for (const std::string& e : env)
            envp.push_back(e.c_str());
        envp.push_back(nullptr);
    }
    // The count leaves out the closing null: a program with two arguments gives four entries and a
    // count of 3.
    thread_id team = load_image((int32)argv.size() - 1, argv.data(), env.empty() ? nullptr : envp.data());
    if (team < 0)
        return team;
    status_t status = resume_thread(team);
    if (status != Y_OK) {
        // A team that was loaded but cannot be resumed would otherwise be left behind, with its id
        // lost to the caller.
        kill_team(team);
        return status;
    }
    return team;
}

// Y_OK says that the wait ended within the time-out, not that the team succeeded; how it ended is
// in exitValue, which may be null.
status_t wait_team(team_id team, bigtime_t timeout, status_t* exitValue)
{
    // wait_for_thread has no time-out: wait on a helper thread. One that
    // outlives the time-out ends with the team.
    auto result = std::make_shared<std::promise<status_t>>();
    // The helper thread holds its own reference to the promise, so set_value still has a valid
    // object after a time-out has made this function return. A future taken from a promise does
    // not block when it is destroyed.
    std::future<status_t> done = result->get_future();
    std::thread([team, result] {
        status_t value = 0;
        status_t status = wait_for_thread(team, &value);
        // One number carries both outcomes: the team's exit value, or the error when the wait
        // itself failed.
        result->set_value(status == Y_OK ? value : status);
    }).detach();
    if (done.wait_for(std::chrono::microseconds(timeout)) != std::future_status::ready)
        return Y_TIMED_OUT;
    status_t value = done.get();
    if (exitValue != nullptr)
        *exitValue = value;
    return Y_OK;
}

void stop_team(team_id team)
{
    // Lets a caller pass on the result of a failed start_team.
    if (team < 0)
        return;
    // Waits up to 10 seconds for the killed team to end, so that it is normally gone when the
    // caller goes on.
    if (kill_team(team) == Y_OK)
        wait_team(team, 10000000);
}

bool wait_until(const std::function<bool()>& predicate, bigtime_t timeout)
{
    bigtime_t deadline = system_time() + timeout;
    for (;;) {
        // The predicate is tried before the clock is read, so even a time-out of 0 tests it once.
        // The loop sleeps 5 milliseconds between tries, and a slow predicate can overrun the
        // deadline.
        if (predicate())
            return true;
        if (system_time() >= deadline)
            return false;
        snooze(5000);
    }
}

bool wait_for_team_thread(team_id team, const char* name, bigtime_t timeout)
{
    return wait_until(
        [team, name] {
            thread_id t = find_thread(name);
            thread_info info;
            // A thread of that name in another team does not count.
            return t >= 0 && get_thread_info(t, &info) == Y_OK && info.team == team;
        },
        timeout);
}

// A file that cannot be opened reads as an empty string, which lets wait_for_line start polling
// before the file exists.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty line, but blank lines inside the text are kept: "a\n\nb\n"
    // gives "a", "" and "b".
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string run_command(const std::string& command, int* status)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    std::string out;
    if (pipe == nullptr) {
        if (status != nullptr)
            *status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    // Reads to the end before pclose, so the command can write all its output however long it is.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    int result = pclose(pipe);
    // A command ended by a signal has no exit status and is reported as -1, like a pipe that could
    // not be opened.
    if (status != nullptr)
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return out;
}

CommandRun run_shell(const std::string& command)
{
    CommandRun result;
    result.output = run_command(command, &result.status);
    return result;
}

bool have_tool(const char* tool, const char* package)
{
    if (run_shell(std::string("command -v ") + tool).status == 0)
        return true;
    // ADD_FAILURE marks the test as failed but does not leave it; the caller must return on false.
    ADD_FAILURE() << tool << " is missing (install the package " << package << ")";
    return false;
}

std::string run_hwctl(const std::string& arguments)
{
    CommandRun result = run_shell(bin_path("hwctl") + " " + arguments);
    // An EXPECT, so the output is returned even when the command fails.
    EXPECT_EQ(result.status, 0) << "hwctl " << arguments << ": " << result.output;
    return result.output;
}

bool wait_for_line(const std::string& file, const std::string& line, bigtime_t timeout)
{
    return wait_until(
        [&] {
            std::istringstream in(read_file(file));
            std::string l;
            while (std::getline(in, l)) {
                // The whole line must be equal: "one" does not match "one more". The file is read
                // afresh on each poll, so lines added later are seen.
                if (l == line)
                    return true;
            }
            return false;
        },
        timeout);
}

void add_machine_devices(const std::string& lines)
{
    MachineDescription machine;
    ASSERT_EQ(load_machine_description(&machine), Y_OK);
    // The lines are parsed into a description of their own, so a mistake in them ends the function
    // before the stored machine is changed. A failed ASSERT leaves only this function, not the
    // calling test.
    MachineDescription extra;
    ASSERT_EQ(extra.Parse(lines), Y_OK) << lines;
    for (const MachineDevice& device : extra.devices)
        machine.Put(device);
    ASSERT_EQ(save_machine_description(machine), Y_OK);
}

void remove_machine_devices(const std::vector<std::string>& kinds)
{
    MachineDescription machine;
    ASSERT_EQ(load_machine_description(&machine), Y_OK);
    // Drops every device whose kind is listed. Kinds that the machine lacks are ignored.
    std::erase_if(machine.devices, [&](const MachineDevice& device) {
        return std::find(kinds.begin(), kinds.end(), device.kind) != kinds.end();
    });
    ASSERT_EQ(save_machine_description(machine), Y_OK);
}

Services* NetServerSuite::sServices = nullptr;

void NetServerSuite::SetUpTestSuite()
{
    // Stored before the assertion, so TearDownTestSuite can delete the object even when the server
    // did not start.
    sServices = new Services;
    ASSERT_EQ(sServices->StartNetServer(), Y_OK);
}

void NetServerSuite::TearDownTestSuite()
{
    delete sServices;
    sServices = nullptr;
}

}   // namespace verdan_test
