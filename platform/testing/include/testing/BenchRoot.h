#pragma once
// A system root that a program made for itself is removed once the program
// has ended, however it ends (a test killed at its time-out, a crash).
// Removed while the program still runs, the root's kernel service would end
// the program with the root's teams before it could exit on its own; never
// removed, the kernel service would serve the servers the program started
// for ever. Test programs get this from their fresh root; benchmark programs
// that make a root of their own call it.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace verdan_test {

inline void remove_root_after_exit(const std::string& root)
{
    std::fflush(nullptr);
    // Everything the remover needs is made before the fork: the program may
    // run other threads.
    const std::string pid = std::to_string(getpid());
    const std::string script = "tail --pid=" + pid + " -f /dev/null; "
        // The network namespaces the program made (NetNamespace names them
        // after its pid), with what still runs in them.
        "for n in $(ip netns list 2>/dev/null | awk '{print $1}' | grep '^vt" + pid + "n'); do "
        "ip netns pids $n 2>/dev/null | xargs -r kill -9 2>/dev/null; ip netns delete $n 2>/dev/null; done; "
        // The kernel service may still write its log while it notices the
        // root going: remove again until nothing is left.
        "for i in 1 2 3 4 5 6 7 8 9 10; do rm -rf -- '" + root + "' 2>/dev/null; [ -e '" + root + "' ] || break; "
        "sleep 0.2; done";
    const pid_t middle = fork();
    if (middle < 0)
        return;
    if (middle != 0) {
        waitpid(middle, nullptr, 0);
        return;
    }
    // The remover is no child of the program (no wait of the program's
    // meets it), of no team and of no process group of the program's, and
    // it holds none of the program's output open: a reader of that ends
    // with the program.
    if (fork() != 0)
        _exit(0);
    setsid();
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
    closefrom(3);
    execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

// A system root of its own for a benchmark program: a new folder under
// /tmp becomes VERDAN_ROOT and `kernelService` VERDAN_KERNEL_SERVICE; `run`
// runs with the root's path, and the root is removed once the program has
// ended. `run`'s result, or 1 when no folder could be made.
inline int run_in_own_root(const std::string& kernelService, const std::function<int(const std::string&)>& run)
{
    char root[] = "/tmp/verdan-bench-XXXXXX";
    if (mkdtemp(root) == nullptr)
        return 1;
    setenv("VERDAN_ROOT", root, 1);
    setenv("VERDAN_KERNEL_SERVICE", kernelService.c_str(), 1);
    const int result = run(root);
    remove_root_after_exit(root);
    return result;
}

}   // namespace verdan_test
