// Minesweeper's settings file and best times, on real attributes in a fresh
// system root, read back with attrtool as a person would.

#include "MinesSettings.h"
#include "TMinesView.h"

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include "File.h"
#include "ground/TypeCodes.h"

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace verdan_test;

namespace {

std::string attrtool(const std::string& args)
{
    return run_command(bin_path("attrtool") + " " + args);
}

std::string host_settings()
{
    return mines_settings_path();
}

void write_level(int16 columns, int16 rows, int16 mines)
{
    std::ofstream out(host_settings(), std::ios::binary | std::ios::trunc);
    float xy[2] = {40, 50};
    int16 level[3] = {columns, rows, mines};
    out.write(reinterpret_cast<char*>(xy), 8);
    out.write(reinterpret_cast<char*>(level), 6);
}

}   // namespace

class MinesSettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::remove(host_settings());
        gLevelColumns = 8;
        gLevelRows = 8;
        gLevelMines = 10;
    }
};

TEST_F(MinesSettingsTest, NewFileIsEmptyThenHoldsFourteenBytes)
{
    {
        MinesSettings settings;
        ASSERT_TRUE(settings.IsOpen());
        EXPECT_EQ(std::filesystem::file_size(host_settings()), 0u);
        YPoint corner;
        EXPECT_FALSE(settings.ReadPosition(&corner));
        gLevelColumns = 16;
        gLevelRows = 16;
        gLevelMines = 40;
        settings.Save(YPoint(82, 25));
    }
    std::ifstream in(host_settings(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 14u);
    const unsigned char expected[14] = {0, 0, 0xA4, 0x42, 0, 0, 0xC8, 0x41, 16, 0, 16, 0, 40, 0};
    EXPECT_EQ(memcmp(bytes.data(), expected, 14), 0);

    gLevelColumns = 8;
    MinesSettings again;
    EXPECT_EQ(gLevelColumns, 16);
    EXPECT_EQ(gLevelMines, 40);
    YPoint corner;
    ASSERT_TRUE(again.ReadPosition(&corner));
    EXPECT_EQ(corner, YPoint(82, 25));
}

TEST_F(MinesSettingsTest, StoredLevelsOutsideTheRulesGiveBeginner)
{
    struct Case {
        int16 columns, rows, mines;
        int16 expectColumns, expectMines;
    } cases[] = {
        {30, 16, 99, 30, 99},
        {12, 10, 20, 12, 20},   // not standard, but playable
        {0, 16, 10, 8, 10},
        {5, 5, 25, 8, 10},
        {-3, 4, 1, 8, 10},
    };
    for (const Case& c : cases) {
        write_level(c.columns, c.rows, c.mines);
        MinesSettings settings;
        EXPECT_EQ(gLevelColumns, c.expectColumns);
        EXPECT_EQ(gLevelMines, c.expectMines);
    }
}

TEST_F(MinesSettingsTest, RecordsAndTheirAttributes)
{
    MinesSettings settings;
    char name[256];
    EXPECT_EQ(read_record(1, name), 999);
    EXPECT_STREQ(name, "Anonymous");

    // 999 never beats a missing record; 998 does; an equal time does not.
    EXPECT_FALSE(check_for_record(999));
    record_name_hook = [](int level, char n[256]) {
        EXPECT_EQ(level, 1);
        EXPECT_STREQ(n, "Anonymous");   // the stored name is offered
        strcpy(n, "Ada");
    };
    EXPECT_TRUE(check_for_record(998));
    record_name_hook = nullptr;
    EXPECT_FALSE(check_for_record(998));
    EXPECT_EQ(read_record(1, name), 998);
    EXPECT_STREQ(name, "Ada");

    std::string path = host_settings();
    EXPECT_EQ(attrtool("read '" + path + "' begin_time"), "998\n");
    EXPECT_EQ(attrtool("read '" + path + "' begin_name"), "Ada\n");
    std::string list = attrtool("list '" + path + "'");
    EXPECT_NE(list.find("'SHRT'\tbegin_time\t2\n"), std::string::npos) << list;
    EXPECT_NE(list.find("'CSTR'\tbegin_name\t256\n"), std::string::npos) << list;

    // A level that is not standard never makes a record.
    gLevelColumns = 9;
    EXPECT_FALSE(check_for_record(1));

    reset_records();
    std::string after = attrtool("list '" + path + "'");
    for (const char* attr : {"begin_time", "begin_name", "intermediate_time", "intermediate_name", "expert_time",
             "expert_name"})
        EXPECT_NE(after.find(attr), std::string::npos) << attr;
    EXPECT_EQ(read_record(3, name), 999);
    EXPECT_STREQ(name, "Anonymous");
}

TEST_F(MinesSettingsTest, NamesWrittenWithoutATerminatorReadTerminated)
{
    MinesSettings settings;
    std::string path = host_settings();
    std::string longName(300, 'x');
    attrtool("write '" + path + "' expert_name CSTR " + longName);
    char name[256];
    read_record(3, name);
    EXPECT_EQ(strlen(name), 255u);
}

std::string euros(int count)
{
    std::string text;
    for (int i = 0; i < count; i++)
        text += "\xe2\x82\xac";
    return text;
}

TEST_F(MinesSettingsTest, LongUtf8NamesAreCutBetweenCharacters)
{
    // A stored name longer than its field keeps whole characters only.
    MinesSettings settings;
    std::string path = host_settings();
    attrtool("write '" + path + "' begin_name CSTR a" + euros(100));
    char name[256];
    read_record(1, name);
    EXPECT_EQ(std::string(name), "a" + euros(84));

    // The name typed for a record: at most 246 bytes, whole characters,
    // zero bytes to the end of the field.
    struct Case {
        std::string typed;
        std::string kept;
    } cases[] = {
        {"Ada", "Ada"},
        {std::string(246, 'x'), std::string(246, 'x')},
        {std::string(300, 'x'), std::string(246, 'x')},
        {euros(82), euros(82)},
        {"a" + euros(90), "a" + euros(81)},
        {"ab" + euros(90), "ab" + euros(81)},
        {"", ""},
    };
    for (const Case& c : cases) {
        char field[256];
        memset(field, 'z', sizeof field);
        copy_record_name(field, c.typed.c_str(), c.typed.size(), 246);
        EXPECT_EQ(std::string(field), c.kept) << c.typed.size();
        for (size_t i = c.kept.size(); i < 256; i++)
            ASSERT_EQ(field[i], '\0') << i;
    }
}

TEST_F(MinesSettingsTest, DamagedRecordsShowTheDefaults)
{
    // Attributes of another type, or times no game shows, as a damaged or
    // foreign file may hold them: Best Times shows 999 by "Anonymous" for
    // those, and the next win there makes a record.
    MinesSettings settings;
    std::string path = host_settings();
    struct Case {
        const char* time;   // attrtool TYPE VALUE, or null for none
        const char* name;
        int16 expectTime;
        const char* expectName;
    } cases[] = {
        {"SHRT 120", "CSTR Ada", 120, "Ada"},
        {"SHRT 0", "CSTR Ada", 0, "Ada"},
        {"SHRT 999", "CSTR Ada", 999, "Ada"},
        {"CSTR abcdefgh", "CSTR Ada", 999, "Ada"},
        {"LONG 5", "LONG 77", 999, "Anonymous"},
        {"SHRT -1", "CSTR Ada", 999, "Ada"},
        {"SHRT 30000", "CSTR Ada", 999, "Ada"},
        {nullptr, "SHRT 12", 999, "Anonymous"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.time != nullptr ? c.time : "none") + " / " + c.name);
        attrtool("remove '" + path + "' begin_time");
        attrtool("remove '" + path + "' begin_name");
        if (c.time != nullptr)
            attrtool("write '" + path + "' begin_time " + c.time);
        attrtool("write '" + path + "' begin_name " + c.name);
        char name[256];
        EXPECT_EQ(read_record(1, name), c.expectTime);
        EXPECT_STREQ(name, c.expectName);
    }

    // A win there stores a record of the right types in place of the
    // damaged attributes, and it is read back.
    attrtool("write '" + path + "' begin_time LONG 5");
    attrtool("write '" + path + "' begin_name LONG 77");
    EXPECT_TRUE(check_for_record(120));
    char name[256];
    EXPECT_EQ(read_record(1, name), 120);
    EXPECT_STREQ(name, "Anonymous");
    std::string list = attrtool("list '" + path + "'");
    EXPECT_NE(list.find("'SHRT'\tbegin_time\t2\n"), std::string::npos) << list;
    EXPECT_NE(list.find("'CSTR'\tbegin_name\t256\n"), std::string::npos) << list;
    EXPECT_FALSE(check_for_record(120));
}
