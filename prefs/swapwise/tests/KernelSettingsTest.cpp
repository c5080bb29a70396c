// The kernel settings swap line and the minimum-swap rule, without a
// display: the minimum table, line edits that keep every other byte, the
// number forms the reader takes, and the file written through a temporary.

#include "KernelSettings.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace swapwise;

TEST(KernelSettingsTest, MinimumSwapSizes)
{
    // Pairs in megabytes. 16, 64, 512 and 4096 are points of the table; 48, 96, 192 and 1 lie
    // between points, with 192 showing that the fraction is cut; 0 and 20000 are its two ends. For
    // 48 the sum is 80 + 16 / 32 * 48 = 104.
    const std::pair<int64, int64> cases[] = {
        {16, 48}, {48, 104}, {96, 160}, {192, 266}, {512, 640}, {64, 128}, {4096, 4096}, {0, 16},
        {1, 18}, {20000, 4096},
    };
    for (auto [physical, minimum] : cases) {
        SCOPED_TRACE(physical);
        EXPECT_EQ(minimum_swap_size(physical * kMegabyte), minimum * kMegabyte);
    }
}

TEST(KernelSettingsTest, LineEditsKeepTheOtherLines)
{
    struct Case {
        const char* name;
        std::string text;
        std::string replaced;   // with the value 167772160
        std::string removed;
    };
    // Replacing keeps a missing final newline when the swap line itself is last, but adds one when
    // a new line has to follow. Removing leaves the end of the text before it as it was.
    const Case cases[] = {
        {"empty", "", "swap_size = 167772160\n", ""},
        {"replaced in the middle", "a = 1\nswap_size = 5\nb = 2\n", "a = 1\nswap_size = 167772160\nb = 2\n",
            "a = 1\nb = 2\n"},
        {"unterminated last line", "a = 1", "a = 1\nswap_size = 167772160\n", "a = 1"},
        {"unterminated swap line", "a = 1\nswap_size = 9", "a = 1\nswap_size = 167772160", "a = 1\n"},
        // Keys are matched at a line's start only.
        {"key inside another line", "old_swap_size = 7\n", "old_swap_size = 7\nswap_size = 167772160\n",
            "old_swap_size = 7\n"},
        {"key without blanks", "swap_size=7\n", "swap_size=7\nswap_size = 167772160\n", "swap_size=7\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replace_setting_line(c.text, kSwapKey, "167772160"), c.replaced);
        EXPECT_EQ(remove_setting_line(c.text, kSwapKey), c.removed);
    }
    // Base 0 reads 0x10 as hexadecimal and 010 as octal. 3145728000 is beyond a signed 32-bit
    // number, and a value with no digits gives 0.
    EXPECT_EQ(swap_size_in("x = 1\nswap_size = 0x10\n"), 16);
    EXPECT_EQ(swap_size_in("swap_size = 010\n"), 8);
    EXPECT_EQ(swap_size_in("swap_size = 3145728000"), 3145728000);
    EXPECT_EQ(swap_size_in("swap_size = junk\n"), 0);
    EXPECT_EQ(swap_size_in("my swap_size = 5\n"), 0);
}

TEST(KernelSettingsTest, TheFileIsRewrittenWholeAndDefaultsKeepsOtherLines)
{
    std::string path = kernel_settings_path();
    ASSERT_FALSE(path.empty());
    // Starts without a file, so reading must give 0 and writing must create it.
    unlink(path.c_str());
    EXPECT_EQ(read_swap_size(), 0);
    ASSERT_TRUE(write_swap_size(3000 * kMegabyte));
    EXPECT_EQ(verdan_test::read_file(path), "swap_size = 3145728000\n");
    // The swap line stands in the middle and the last line has no newline, so the checks below
    // catch a change on either side of it.
    std::ofstream(path, std::ios::trunc) << "# kernel\nvirtual_memory on\nswap_size = 5\nsafemode off";
    ASSERT_TRUE(write_swap_size(160 * kMegabyte));
    EXPECT_EQ(verdan_test::read_file(path), "# kernel\nvirtual_memory on\nswap_size = 167772160\nsafemode off");
    EXPECT_EQ(read_swap_size(), 160 * kMegabyte);
    // The temporary file must be gone once the new text is in place.
    EXPECT_FALSE(std::ifstream(path + ".tmp").good());
    ASSERT_TRUE(remove_swap_size());
    EXPECT_EQ(verdan_test::read_file(path), "# kernel\nvirtual_memory on\nsafemode off");
}
