#pragma once
// The kernel tests' peer program; the fresh system root of every test
// process comes from the test-support library.

#include "ground/Kernel.h"
#include <testing/TestRoot.h>

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace ground_test {

inline std::string peer_path()
{
    return VERDAN_BINARY_DIR "/tests/ground_kernel_peer";
}

// Starts the peer program with arguments as a new team and resumes it.
inline thread_id start_peer(std::initializer_list<std::string> args)
{
    return verdan_test::start_team(peer_path(), std::vector<std::string>(args));
}

}   // namespace ground_test
