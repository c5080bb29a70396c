#pragma once
// A network namespace of a test's own ("ip netns add"), with its loopback
// up, removed with everything still running in it when the object goes.
// Peers run inside it through "ip netns exec"; the net server enters it
// with Services::StartNetServer(name).

#include <string>
#include <sys/types.h>
#include <vector>

namespace verdan_test {

class NetNamespace {
public:
    NetNamespace();
    ~NetNamespace();
    NetNamespace(const NetNamespace&) = delete;
    NetNamespace& operator=(const NetNamespace&) = delete;

    bool Ok() const { return fOk; }
    const std::string& Name() const { return fName; }
    // Runs a shell command inside the namespace and waits: its exit status.
    int Run(const std::string& command) const;
    // Runs a shell command inside the namespace in the background: its pid.
    pid_t Spawn(const std::string& command);
    // Stops a process started by Spawn (its whole process group) and waits
    // for it; a gentler signal lets a capture tool write out what it holds.
    void Stop(pid_t pid, int signal = 9);
    // Waits for a process started by Spawn: its exit status (128 + the
    // signal that ended it), or -1 after
    // `seconds`.
    int Wait(pid_t pid, int seconds);
    // Whether a program is installed (for clear messages naming the package).
    static bool HaveProgram(const std::string& name);

private:
    std::string fName;
    bool fOk = false;
    std::vector<pid_t> fChildren;
};

}   // namespace verdan_test
