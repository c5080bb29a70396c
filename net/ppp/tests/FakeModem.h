#pragma once
// The fake modem of tools/fakemodem on the far end of a port, for the
// dialer's tests; stopped with its process group.

#include "ground/DeviceDriver.h"

#include <testing/TestRoot.h>

#include <csignal>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace verdan_test {


class FakeModem {
public:
    // `port`: the port's name ("serial1"); the modem waits for the port to
    // be opened. More arguments (--user, --peer-pty, ...) may follow.
    FakeModem(const std::string& port, const std::string& log, const std::vector<std::string>& more = {})
        : fLog(log)
    {
        std::vector<std::string> args = {"python3", FAKE_MODEM, "--port",
            hardware_state_folder() + "/ports/" + port, "--log", log};
        args.insert(args.end(), more.begin(), more.end());
        fPid = fork();
        if (fPid == 0) {
            setsid();
            prctl(PR_SET_PDEATHSIG, SIGKILL);   // goes with the test
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp("python3", argv.data());
            _exit(127);
        }
    }
    ~FakeModem()
    {
        if (fPid > 0) {
            kill(-fPid, SIGKILL);
            int status;
            waitpid(fPid, &status, 0);
        }
    }
    std::string Log() const { return read_file(fLog); }
    bool WaitFor(const std::string& line, bigtime_t timeout) { return wait_for_line(fLog, line, timeout); }

private:
    std::string fLog;
    pid_t fPid = -1;
};

// Sets the carrier line of a port through hwctl.
inline bool set_carrier(const std::string& port, bool on)
{
    int status = -1;
    run_command(bin_path("hwctl") + " carrier " + port + (on ? " on" : " off"), &status);
    return status == 0;
}

}   // namespace verdan_test
