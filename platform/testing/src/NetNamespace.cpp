/*
 * Wraps the `ip netns` command so that a test can run programs in a network namespace of its own.
 * The constructor makes the namespace, and commands then run inside it either to their end or in
 * the background. Background commands are kept by pid in fChildren until they are reaped, and the
 * destructor clears away what is left before it deletes the namespace.
 */
#include "testing/NetNamespace.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

namespace verdan_test {

namespace {
std::atomic<int> gCount {0};

unsigned random_value()
{
    static std::atomic<unsigned> seed {unsigned(time(nullptr)) ^ (unsigned(getpid()) << 16)};
    unsigned next = seed.fetch_add(0x9e3779b9u) * 2654435761u;
    return next ^ (next >> 15);
}

// Makes one shell word of the text: a single quote closes the word, adds an escaped quote and
// opens it again, so it's becomes 'it'\''s'.
std::string quote(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}
}   // namespace

NetNamespace::NetNamespace()
{
    // Named after this process, and apart from a namespace that a killed
    // program of the same pid left behind: another name is tried then.
    for (int attempt = 0; attempt < 8 && !fOk; attempt++) {
        char tail[16];
        snprintf(tail, sizeof tail, "x%04x", unsigned(random_value() & 0xffff));
        // Pid 412 with count 0 and tail x00af gives vt412n0x00af; the count keeps several
        // namespaces of one process apart.
        fName = "vt" + std::to_string(getpid()) + "n" + std::to_string(gCount++) + tail;
        if (system(("ip netns add " + fName + " 2>/dev/null").c_str()) != 0)
            continue;
        fOk = system(("ip netns exec " + fName + " ip link set lo up").c_str()) == 0;
        if (!fOk) {
            (void)!system(("ip netns delete " + fName + " 2>/dev/null").c_str());
            break;
        }
    }
    if (!fOk)
        fprintf(stderr, "cannot make a network namespace: ip netns add %s failed\n", fName.c_str());
}

NetNamespace::~NetNamespace()
{
    for (pid_t pid : fChildren)
        Stop(pid);
    if (!fName.empty()) {
        // Whatever still runs inside goes with the namespace.
        std::string kill = "ip netns pids " + fName + " 2>/dev/null | xargs -r kill -9 2>/dev/null";
        (void)!system(kill.c_str());
        // Deleting takes away only the name; a process still inside would keep the namespace
        // itself alive, hence the kill first.
        std::string remove = "ip netns delete " + fName + " 2>/dev/null";
        (void)!system(remove.c_str());
    }
}

// Waits for the command and returns its exit status, or -1 when the shell did not exit normally.
int NetNamespace::Run(const std::string& command) const
{
    std::string full = "ip netns exec " + fName + " sh -c " + quote(command);
    int status = system(full.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t NetNamespace::Spawn(const std::string& command)
{
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        execlp("ip", "ip", "netns", "exec", fName.c_str(), "sh", "-c", command.c_str(), (char*)nullptr);
        _exit(127);
    }
    if (pid > 0) {
        // Set in both parent and child, so the group exists whichever runs first; Stop signals the
        // whole group through -pid.
        setpgid(pid, pid);
        fChildren.push_back(pid);
    }
    return pid;
}

// Ignores a pid not in fChildren, since a reaped pid may by now belong to another process.
void NetNamespace::Stop(pid_t pid, int signal)
{
    for (size_t i = 0; i < fChildren.size(); i++)
        if (fChildren[i] == pid) {
            kill(-pid, signal);
            // Wait has already reaped the child and taken it off the list when it returns a
            // status; otherwise SIGKILL follows.
            if (signal != SIGKILL && Wait(pid, 30) != -1)
                return;
            for (size_t k = 0; k < fChildren.size(); k++)
                if (fChildren[k] == pid)
                    fChildren.erase(fChildren.begin() + (long)k);
            kill(-pid, SIGKILL);
            int status;
            waitpid(pid, &status, 0);
            return;
        }
}

// Polls every 50 ms, so 30 seconds make 600 tries. A child ended by SIGTERM (15) gives 143; after
// -1 for a timeout it stays listed and can still be stopped.
int NetNamespace::Wait(pid_t pid, int seconds)
{
    for (int i = 0; i < seconds * 20; i++) {
        int status;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            for (size_t k = 0; k < fChildren.size(); k++)
                if (fChildren[k] == pid)
                    fChildren.erase(fChildren.begin() + (long)k);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        struct timespec t = {0, 50000000};
        nanosleep(&t, nullptr);
    }
    return -1;
}

bool NetNamespace::HaveProgram(const std::string& name)
{
    std::string check = "command -v " + quote(name) + " >/dev/null 2>&1";
    return system(check.c_str()) == 0;
}

}   // namespace verdan_test
