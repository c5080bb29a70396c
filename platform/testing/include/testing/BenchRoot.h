#pragma once
// For benchmark programs that make a system root of their own: the root is
// removed once the program has ended. Removed while the program still runs,
// the root's kernel service would end the program with the root's teams
// before it could exit on its own.

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace verdan_test {

inline void remove_root_after_exit(const std::string& root)
{
    std::fflush(nullptr);
    const pid_t program = getpid();
    const pid_t remover = fork();
    if (remover != 0)
        return;
    // A process of no team: it waits for the program, then removes.
    setsid();
    // Nor does it hold the program's output open: a reader of it ends with
    // the program.
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
    const std::string script = "while kill -0 " + std::to_string(program) + " 2>/dev/null; do sleep 0.05; done; "
        // The kernel service may still write its log while it notices the
        // root going: remove again until nothing is left.
        "for i in 1 2 3 4 5 6 7 8 9 10; do rm -rf '" + root + "' 2>/dev/null; [ -e '" + root + "' ] || break; "
        "sleep 0.2; done";
    execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

}   // namespace verdan_test
