// The Quenwick debugger: opens the symbol files the IDE's Debug command
// hands it ('_RRC', or a launch with the file) and runs each one's program
// under gdb. A symbol file "NAME.xSYM" belongs to the program NAME beside
// it; any other file is taken as the program itself. The session (the
// program's own output, then where it stopped and the backtrace) is written
// to "NAME.gdb.log" beside the program, one session at a time per program.

#include "Entry.h"
#include "YApplication.h"
#include "YMessage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const char* kSignature = "application/x-zq-debugger";
const char* kSymbolSuffix = ".xSYM";

// Runs gdb in batch mode on the program; its output becomes the log.
int DebugProgram(const std::string& program, const std::string& symbols)
{
    const std::string logPath = program + ".gdb.log";
    const std::string partial = logPath + ".part";
    const int log = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0)
        return -1;
    std::vector<std::string> argv = {"gdb", "-nx", "-q", "-batch"};
    if (!symbols.empty()) {
        argv.push_back("-s");
        argv.push_back(symbols);
    }
    for (const char* command : {"run", "bt"}) {
        argv.push_back("-ex");
        argv.push_back(command);
    }
    argv.push_back("-e");
    argv.push_back(program);
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, log, 1);
    posix_spawn_file_actions_adddup2(&actions, log, 2);
    pid_t pid;
    const int spawned = ::posix_spawnp(&pid, "gdb", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        const std::string text = std::string("Couldn't start gdb: ") + std::strerror(spawned) + "\n";
        (void)!::write(log, text.data(), text.size());
        ::close(log);
        ::rename(partial.c_str(), logPath.c_str());
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(log);
    // The log appears whole.
    ::rename(partial.c_str(), logPath.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Debugger : public YApplication {
public:
    Debugger() : YApplication(kSignature) {}
    ~Debugger() override
    {
        for (std::thread& session : fSessions)
            session.join();
    }

    void RefsReceived(YMessage* message) override
    {
        entry_ref ref;
        for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++) {
            const std::string path = YEntry(&ref).HostPath();
            if (path.empty())
                continue;
            std::string program = path;
            std::string symbols;
            const size_t suffix = std::strlen(kSymbolSuffix);
            if (path.size() > suffix && path.compare(path.size() - suffix, suffix, kSymbolSuffix) == 0) {
                symbols = path;
                program = path.substr(0, path.size() - suffix);
            }
            std::fprintf(stderr, "QuenwickDebugger: debugging %s\n", program.c_str());
            // Each session in a thread of its own: the application stays
            // ready for the next file.
            fSessions.emplace_back([program, symbols] { DebugProgram(program, symbols); });
        }
    }

    // Started with no file (from a menu or a shell) it has nothing to do:
    // it says how it is used and ends instead of waiting unseen.
    void ReadyToRun() override
    {
        if (!fSessions.empty())
            return;
        std::fprintf(stderr, "QuenwickDebugger: no file to debug; Tavik's Debug command starts the debugger "
                             "with a program's symbol file\n");
        PostMessage(Y_QUIT_REQUESTED);
    }

private:
    std::vector<std::thread> fSessions;
};

}  // namespace

int main()
{
    Debugger debugger;
    if (debugger.InitCheck() != Y_OK)
        return 1;
    debugger.Run();
    return 0;
}
