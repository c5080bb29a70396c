/*
 * Gives every test a registrar of its own and lets it watch that registrar from outside. SetUp
 * creates the log folder and names it in the environment before anything is started, and TearDown
 * stops the test's applications before the services they depend on. Requests go to the roster
 * port, which is looked up afresh for each one, and waiting for a registration is built on such
 * requests. What an application did is read from a log file named after its team number.
 */
#include "RegistrarTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace registrar_test {

void RegistrarTest::SetUp()
{
    fLogDir = verdan_test::root_path() + "/app-logs";
    mkdir(fLogDir.c_str(), 0700);
    setenv("REGISTRAR_TEST_LOG", fLogDir.c_str(), 1);
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
}

void RegistrarTest::TearDown()
{
    for (team_id team : fTeams)
        verdan_test::stop_team(team);
    fServices.StopAll();
}

YMessenger RegistrarTest::Registrar() const
{
    port_id port = find_port(ROSTER_PORT_NAME);
    port_info info;
    if (port < 0 || get_port_info(port, &info) != Y_OK)
        return YMessenger();
    // The messenger is built from the port and the team that owns it; without a live port the
    // caller gets an unset messenger.
    return YMessenger(info.team, port);
}

status_t RegistrarTest::Ask(YMessage* request, YMessage* reply, bigtime_t timeout) const
{
    return Registrar().SendMessage(request, reply, timeout, timeout);
}

team_id RegistrarTest::StartApp(const std::string& name, const std::vector<std::string>& args)
{
    team_id team = verdan_test::start_team(AppPath(name), args);
    if (team >= 0)
        fTeams.push_back(team);
    return team;
}

std::vector<std::string> RegistrarTest::Log(team_id team) const
{
    // A log that does not exist yet gives an empty list, so a test must wait for a line before it
    // takes one by index.
    std::vector<std::string> lines;
    std::ifstream file(fLogDir + "/" + std::to_string(team) + ".log");
    std::string line;
    while (std::getline(file, line))
        lines.push_back(line);
    return lines;
}

bool RegistrarTest::WaitForLog(team_id team, const std::string& line, bigtime_t timeout) const
{
    return verdan_test::wait_for_line(fLogDir + "/" + std::to_string(team) + ".log", line, timeout);
}

bool RegistrarTest::WaitRegistered(team_id team, bool registered, bigtime_t timeout) const
{
    return verdan_test::wait_until([&] {
        YMessage request(ROSTER_APP_INFO);
        request.AddInt32("team", team);
        YMessage reply;
        // A failed request counts as "not yet" in both directions, so a registrar that does not
        // answer is never taken for a team that has left.
        if (Ask(&request, &reply) != Y_OK)
            return false;
        // A launch that is only announced has port -1 and does not count as listed. The defaults
        // make a missing field count the same way.
        bool listed = reply.GetInt32("error", -1) == Y_OK && reply.GetInt32("port", -1) >= 0;
        return listed == registered;
    }, timeout);
}

std::string RegistrarTest::Tool(const std::vector<std::string>& args, int* status) const
{
    // The output goes to a file: a program that rosterctl launches keeps its
    // standard output open after rosterctl has ended.
    std::string output = verdan_test::root_path() + "/rosterctl.out";
    std::string command = "'" + verdan_test::bin_path("rosterctl") + "'";
    for (const std::string& arg : args) {
        std::string quoted;
        // A quote inside an argument closes the quoted text, adds an escaped quote and opens it
        // again: a'b becomes 'a'\''b'.
        for (char c : arg)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += " '" + quoted + "'";
    }
    command += " > '" + output + "' < /dev/null";
    int result = system(command.c_str());
    if (status != nullptr)
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    std::string text = verdan_test::read_file(output);
    unlink(output.c_str());
    return text;
}

}   // namespace registrar_test
