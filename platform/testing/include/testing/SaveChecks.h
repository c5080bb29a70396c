#pragma once
// Checks of saves: a second name that keeps an old file's bytes when a save
// never writes into the file (as one that is cut short must not), and the
// files that a save cut short leaves behind (named by the id of a process
// that has ended, written long before the test began).

#include <gtest/gtest.h>

#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace verdan_test {

// Writes `bytes` to `path` (making its folder) and gives the file a second
// name, path + ".old" (one left by an earlier run goes first): a save that
// writes into the file changes what the second name reads; one that puts a
// new file in its place does not.
inline std::string second_name_of(const std::string& path, const std::string& bytes)
{
    const std::string second = path + ".old";
    std::error_code error;
    std::filesystem::create_directories(path.substr(0, path.rfind('/')), error);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    unlink(second.c_str());
    EXPECT_EQ(link(path.c_str(), second.c_str()), 0) << path;
    return second;
}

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
