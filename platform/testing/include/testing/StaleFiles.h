#pragma once
// Files that a save cut short leaves behind: the id of a process that has
// ended, to name them by, and a file written long before the test began.

#include <gtest/gtest.h>

#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace verdan_test {

// The id of a child process that has ended and been reaped.
inline pid_t ended_process()
{
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// Writes `bytes` to `path` and sets its times an hour back.
inline void write_stale_file(const std::string& path, const std::string& bytes = "part")
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
}

}   // namespace verdan_test
