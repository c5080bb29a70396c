// calah-pair: starts a game of calah, as whoever starts the pair must: the
// engine with -g and calah, the engine's standard output joined to calah's
// standard input and calah's standard output to the engine's standard
// input. Options (such as -s DEPTH) go to the engine, which checks them
// first on no input: options it refuses end the pair with its failure
// before calah starts. Both programs are found on the PATH (beside this
// one first); the pair's status is calah's (or a failure when either ends
// by a signal).

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// This program's own folder, where the system's programs lie beside it.
std::string OwnFolder()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "";
    path[n] = '\0';
    std::string folder(path);
    size_t slash = folder.rfind('/');
    return slash == std::string::npos ? "" : folder.substr(0, slash);
}

// Starts `program` with its standard input and output on the given
// descriptors; every other end of the pipes is closed in the child.
pid_t Start(const std::string& folder, const char* program, std::vector<std::string> args, int in, int out,
    const std::vector<int>& closeInChild)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    dup2(in, 0);
    dup2(out, 1);
    for (int fd : closeInChild)
        close(fd);
    std::vector<char*> argv;
    args.insert(args.begin(), program);
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string beside = folder + "/" + program;
    if (!folder.empty())
        execv(beside.c_str(), argv.data());
    execvp(program, argv.data());
    fprintf(stderr, "calah-pair: cannot start %s: %s\n", program, strerror(errno));
    _exit(127);
}

}   // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> engineArgs {"-g"};
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
            printf("usage: calah-pair [ENGINE-OPTION...]\n"
                   "starts engine -g and calah, each reading what the other writes\n");
            return 0;
        }
        engineArgs.push_back(argv[i]);
    }
    // The engine on no input reads its options, drops the game and ends:
    // a failure then is the options' (its usage is on standard error). In
    // the pair, a failure of the engine cannot tell bad options from calah
    // ending in the middle of a search.
    std::string folder = OwnFolder();
    {
        int none = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (none < 0) {
            fprintf(stderr, "calah-pair: cannot open /dev/null: %s\n", strerror(errno));
            return 1;
        }
        pid_t check = Start(folder, "engine", engineArgs, none, none, {none});
        close(none);
        int status = 0;
        if (check < 0 || waitpid(check, &status, 0) != check) {
            fprintf(stderr, "calah-pair: cannot start the engine: %s\n", strerror(errno));
            return 1;
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    int toCalah[2], toEngine[2];
    if (pipe(toCalah) != 0 || pipe(toEngine) != 0) {
        fprintf(stderr, "calah-pair: cannot make pipes: %s\n", strerror(errno));
        return 1;
    }
    std::vector<int> ends {toCalah[0], toCalah[1], toEngine[0], toEngine[1]};
    pid_t engine = Start(folder, "engine", engineArgs, toEngine[0], toCalah[1], ends);
    pid_t calah = Start(folder, "calah", {}, toCalah[0], toEngine[1], ends);
    for (int fd : ends)
        close(fd);
    if (engine < 0 || calah < 0) {
        fprintf(stderr, "calah-pair: cannot start the pair: %s\n", strerror(errno));
        return 1;
    }
    int calahStatus = 0, engineStatus = 0;
    waitpid(calah, &calahStatus, 0);
    waitpid(engine, &engineStatus, 0);
    for (int status : {calahStatus, engineStatus}) {
        if (WIFSIGNALED(status)) {
            fprintf(stderr, "calah-pair: a program of the pair ended by signal %d\n", WTERMSIG(status));
            return 1;
        }
    }
    // The engine ends with a failure when calah stops in the middle of its
    // search (its tick answer cannot be read); the pair's result is calah's.
    return WEXITSTATUS(calahStatus);
}
