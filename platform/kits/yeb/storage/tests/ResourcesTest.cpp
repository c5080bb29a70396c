// Resource files: round trips, safe write-back, damaged files, and the
// resources linked into this test program.

#include "File.h"
#include "Node.h"
#include "Resources.h"
#include "StorageTestUtil.h"

#include <gtest/gtest.h>
#include <testing/Together.h>

#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace storage_test;

TEST(Resources, RoundTripAndRewrite)
{
    std::string dir = boot_scratch("rsrc");
    std::string path = dir + "/Pellam_settings";
    {
        YFile file(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE);
        YResources res(&file);
        ASSERT_EQ(res.InitCheck(), Y_OK);
        EXPECT_EQ(res.CountResources(), 0);
        ASSERT_EQ(res.AddResource('Sett', 0, "zero", 4, "first"), Y_OK);
        ASSERT_EQ(res.AddResource('Sett', 1, "one!", 4), Y_OK);
        std::string big(300000, 'b');
        ASSERT_EQ(res.AddResource('data', 5, big.data(), big.size(), "big"), Y_OK);
        ASSERT_EQ(res.Sync(), Y_OK);
    }
    // Attributes of the file stay when resources are written back.
    {
        YNode node(path.c_str());
        ASSERT_EQ(node.WriteAttr("kept", Y_INT32_TYPE, 0, "\x05\0\0\0", 4), 4);
    }
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        YFile file(path.c_str(), Y_READ_WRITE);
        YResources res(&file);
        ASSERT_EQ(res.InitCheck(), Y_OK);
        EXPECT_EQ(res.CountResources(), 3 + round);
        size_t size;
        const void* data = res.LoadResource('Sett', 0, &size);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::string((const char*)data, size), "zero");
        data = res.LoadResource('data', "big", &size);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(size, 300000u);
        int32 id;
        EXPECT_TRUE(res.GetResourceInfo('Sett', "first", &id, &size));
        EXPECT_EQ(id, 0);
        EXPECT_TRUE(res.HasResource('Sett', 1));
        EXPECT_FALSE(res.HasResource('Sett', 9));
        std::string extra = "round" + std::to_string(round);
        ASSERT_EQ(res.AddResource('Rept', round, extra.data(), extra.size()), Y_OK);
        ASSERT_EQ(res.WriteResource('Sett', 1, "ONE", 0, 3), Y_OK);
        ASSERT_EQ(res.Sync(), Y_OK);
    }
    YFile file(path.c_str(), Y_READ_WRITE);
    YResources res(&file);
    ASSERT_EQ(res.InitCheck(), Y_OK);
    size_t size;
    const void* one = res.LoadResource('Sett', 1, &size);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(std::string((const char*)one, size), "ONE!");
    // Iteration by type.
    std::vector<int32> ids;
    int32 id;
    for (int32 i = 0; res.GetResourceInfo('Rept', i, &id, nullptr, nullptr); i++)
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int32>{0, 1, 2}));
    ASSERT_EQ(res.RemoveResource('data', 5), Y_OK);
    EXPECT_EQ(res.RemoveResource('data', 5), Y_ENTRY_NOT_FOUND);
    ASSERT_EQ(res.Sync(), Y_OK);
    off_t fileSize;
    ASSERT_EQ(file.GetSize(&fileSize), Y_OK);
    EXPECT_LT(fileSize, 300000);   // the dead space went
    YNode node(path.c_str());
    int32 kept = 0;
    EXPECT_EQ(node.ReadAttr("kept", 0, 0, &kept, 4), 4);
    EXPECT_EQ(kept, 5);
}

// Two programs writing one resource file at once (two installs of one
// package, a settings program and its server): each write lays its set out
// away from the set that is live in the file, not only from the one this
// object read, so every reader finds a whole set of one of the writers.
TEST(Resources, TwoProcessesWritingOneFileLeaveItWhole)
{
    std::string dir = boot_scratch("rsrc-two");
    std::string path = dir + "/record.db";
    {
        YFile file(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE);
        YResources res(&file);
        ASSERT_EQ(res.AddResource('info', 1, "sssss", 5), Y_OK);
        ASSERT_EQ(res.Sync(), Y_OK);
    }
    constexpr int kRounds = 300;
    // Each writer's value is its letter, in a size that changes each round
    // so the sets move about the file.
    auto write_rounds = [&](char letter) {
        for (int i = 0; i < kRounds; i++) {
            YFile file(path.c_str(), Y_READ_WRITE);
            YResources res(&file);
            if (res.InitCheck() != Y_OK)
                return false;
            std::string value((size_t)(100 + (i * 7919) % 5000), letter);
            res.RemoveResource('info', 1);
            if (res.AddResource('info', 1, value.data(), value.size()) != Y_OK || res.Sync() != Y_OK)
                return false;
        }
        return true;
    };
    auto whole = [&]() {
        YFile file(path.c_str(), Y_READ_ONLY);
        YResources res(&file);
        size_t size = 0;
        const char* data = res.InitCheck() == Y_OK
            ? (const char*)res.LoadResource('info', 1, &size) : nullptr;
        if (data == nullptr || size == 0)
            return false;
        return std::string(data, size) == std::string(size, data[0])
            && (data[0] == 'a' || data[0] == 'b' || data[0] == 's');
    };
    std::vector<pid_t> children =
        verdan_test::fork_together(2, [&](int c) { return write_rounds(c == 0 ? 'a' : 'b'); });
    ASSERT_EQ(children.size(), 2u);
    int broken = 0;
    for (int c = 0; c < 2; c++) {
        int status = 0;
        while (waitpid(children[c], &status, WNOHANG) == 0) {
            if (!whole())
                broken++;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << c;
    }
    EXPECT_EQ(broken, 0);
    EXPECT_TRUE(whole());
}

TEST(Resources, ProgramResourcesFromItsElfSection)
{
    YResources res;
    ASSERT_EQ(res.SetToImage(), Y_OK);
    size_t size;
    const void* greeting = res.LoadResource('CSTR', "greeting", &size);
    ASSERT_NE(greeting, nullptr);
    EXPECT_STREQ((const char*)greeting, "hello from the program");
    const void* icon = res.LoadResource('ICON', 101, &size);
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(size, 16u);
    EXPECT_EQ(((const uint8*)icon)[15], 0xff);
    int32 value = 0;
    ASSERT_EQ(res.ReadResource('LONG', 7, &value, 0, 4), Y_OK);
    EXPECT_EQ(value, 1234567);
    // The executable is read-only through YResources.
    EXPECT_EQ(res.AddResource('LONG', 8, &value, 4), Y_NOT_ALLOWED);

    // The same through YFile on the program's own file.
    YFile self("/proc/self/exe", Y_READ_ONLY);
    YResources again(&self);
    ASSERT_EQ(again.InitCheck(), Y_OK);
    EXPECT_EQ(again.CountResources(), 3);
}
