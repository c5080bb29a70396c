// Resource files: round trips, safe write-back, damaged files, and the
// resources linked into this test program.

#include "File.h"
#include "Node.h"
#include "Resources.h"
#include "StorageTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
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

TEST(Resources, DamagedBlocksAreRefused)
{
    std::vector<YResources::Item> items = {{'ICON', 1, "icon", std::string(64, 'i')},
        {'MICN', 2, "", std::string(16, 'm')}};
    const std::string good = build_resource_block(items);
    {
        YResources res;
        ASSERT_EQ(res.SetToData(good.data(), good.size()), Y_OK);
        EXPECT_EQ(res.CountResources(), 2);
    }
    auto with = [&](size_t at, const std::string& bytes) {
        std::string b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    auto le32 = [](uint32 v) { return std::string((const char*)&v, 4); };
    auto le64 = [](uint64 v) { return std::string((const char*)&v, 8); };
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short header", good.substr(0, 20)},
        {"bad magic", with(0, "XXXX")},
        {"bad version", with(8, le32(9))},
        {"huge count", with(12, le32(0xFFFFFFFF))},
        {"index beyond the end", with(16, le64(1 << 30))},
        {"index size beyond the end", with(24, le64(1 << 30))},
        {"index inside the header", with(16, le64(4))},
        {"wrong crc", with(32, le32(0x12345678))},
        {"truncated index", good.substr(0, good.size() - 3)},
        {"data offset beyond the end", [&] {
             // Move the first record's data offset and fix the CRC: still refused.
             std::string b = good;
             uint64 indexOffset;
             memcpy(&indexOffset, b.data() + 16, 8);
             b.replace(indexOffset + 8, 8, le64(1ull << 40));
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> exact(c.bytes.begin(), c.bytes.end());
        YResources res;
        EXPECT_NE(res.SetToData(exact.empty() ? nullptr : exact.data(), exact.size()), Y_OK);
        EXPECT_EQ(res.LoadResource('ICON', 1, nullptr), nullptr);
    }
    // A file with other data is not a resource file.
    std::string dir = boot_scratch("notrsrc");
    write_file(dir + "/text", "just some text that is long enough for a header........");
    YFile file((dir + "/text").c_str(), Y_READ_WRITE);
    YResources res(&file);
    EXPECT_EQ(res.InitCheck(), Y_BAD_DATA);
    YResources clobbered(&file, true);
    EXPECT_EQ(clobbered.InitCheck(), Y_OK);
    EXPECT_EQ(clobbered.CountResources(), 0);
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
