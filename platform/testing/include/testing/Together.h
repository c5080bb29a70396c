#pragma once
// Child processes that start one piece of work at the same moment, for
// tests of two teams acting on one thing at once.

#include <functional>
#include <unistd.h>
#include <vector>

namespace verdan_test {

// Forks `count` children that wait until all are made, then each run
// `work(index)` and exit with 0 when it returned true, 1 otherwise. The
// children's pids, in index order; fewer than asked when a fork failed
// (those made still run).
inline std::vector<pid_t> fork_together(int count, const std::function<bool(int)>& work)
{
    std::vector<pid_t> children;
    int go[2];
    if (pipe(go) != 0)
        return children;
    for (int i = 0; i < count; i++) {
        pid_t child = fork();
        if (child < 0)
            break;
        if (child == 0) {
            close(go[1]);
            char byte;
            // All start when the pipe closes.
            (void)!read(go[0], &byte, 1);
            _exit(work(i) ? 0 : 1);
        }
        children.push_back(child);
    }
    close(go[0]);
    close(go[1]);
    return children;
}

}   // namespace verdan_test
