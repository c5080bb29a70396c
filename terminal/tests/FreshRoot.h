#pragma once
// Every terminal test process runs in a system root of its own, with the
// kernel service of this build tree: parallel tests share no kernel and
// nothing is written into the user's own root.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace termtest {

class FreshRoot : public ::testing::Environment {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/verdan-terminal-XXXXXX";
        char* dir = mkdtemp(pattern);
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

private:
    std::string fRoot;
};

inline const ::testing::Environment* const kFreshRoot = ::testing::AddGlobalTestEnvironment(new FreshRoot);

}   // namespace termtest
