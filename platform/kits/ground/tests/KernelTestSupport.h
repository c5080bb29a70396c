#pragma once
// Every kernel test process runs in a fresh system root of its own, with the
// kernel service from this build tree.

#include "ground/Kernel.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace ground_test {

class FreshRoot : public ::testing::Environment {
public:
    void SetUp() override
    {
        char tmpl[] = "/tmp/verdan-ground-XXXXXX";
        char* dir = mkdtemp(tmpl);
        ASSERT_NE(dir, nullptr);
        fRoot = dir;
        setenv("VERDAN_ROOT", dir, 1);
        setenv("VERDAN_KERNEL_SERVICE", VERDAN_BINARY_DIR "/bin/verdan_kernel", 1);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(fRoot, ec);
    }
    std::string fRoot;
};

inline const ::testing::Environment* const kFreshRoot = ::testing::AddGlobalTestEnvironment(new FreshRoot);

inline std::string peer_path()
{
    return VERDAN_BINARY_DIR "/tests/ground_kernel_peer";
}

// Starts the peer program with arguments as a new team and resumes it.
inline thread_id start_peer(std::initializer_list<std::string> args)
{
    std::vector<std::string> all = {peer_path()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (const std::string& a : all)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    thread_id team = load_image((int32)all.size(), argv.data(), nullptr);
    if (team >= 0)
        resume_thread(team);
    return team;
}

}   // namespace ground_test
