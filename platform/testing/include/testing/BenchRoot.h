#pragma once
// For benchmark programs that make a system root of their own: the root is
// removed once the program has ended. Removed while the program still runs,
// the root's kernel service would end the program with the root's teams
// before it could exit on its own.

#include <csignal>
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
    const std::string script = "while kill -0 " + std::to_string(program) + " 2>/dev/null; do sleep 0.05; done; "
        "rm -rf '" + root + "'";
    execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

}   // namespace verdan_test
