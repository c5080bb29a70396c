/*
 * Checks that a settings store keeps typed, named records as attributes of one file in the user's
 * settings directory. The suite opens the store once and each test works through static calls, so
 * records written by one test stay in the file for the next. Results are read back through the
 * store and, for some, from the file on disk.
 */
#include "VSettingsStore.h"

#include "Node.h"
#include "PrefsRecords.h"
#include "ground/FindDirectory.h"

#include <testing/TestRoot.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

// Works the path out without asking the store, so the disk checks don't depend on its answer.
std::string StorePath()
{
    std::string settings;
    find_directory(Y_USER_SETTINGS_DIRECTORY, &settings, true);
    return settings + "/Quenwick/Tavik_Prefs";
}

}  // namespace

class SettingsStore : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(VSettingsStore::Open("Tavik_Prefs"), Y_OK); }
};

TEST_F(SettingsStore, OpenMakesTheFolderAndAnEmptyFile)
{
    EXPECT_TRUE(std::filesystem::is_regular_file(StorePath()));
    EXPECT_EQ(std::filesystem::file_size(StorePath()), 0u);
    EXPECT_EQ(VSettingsStore::Open("Tavik_Prefs"), Y_OK);   // an existing file is kept
    int32 size = 4;
    char buffer[4];
    EXPECT_NE(VSettingsStore::ReadData("KBind", kPrefsType, buffer, &size), Y_OK);
}

TEST_F(SettingsStore, WritesReplaceTheWholeValue)
{
    const std::string thirty(30, 'a');
    ASSERT_EQ(VSettingsStore::WriteData("AppEditorPrefs", kPrefsType, thirty.data(), 30), Y_OK);
    const std::string twentyFour(24, 'b');
    // Shorter than the 30 bytes before it: a write that kept the old tail would still report 30.
    ASSERT_EQ(VSettingsStore::WriteData("AppEditorPrefs", kPrefsType, twentyFour.data(), 24), Y_OK);
    int32 size = 0;
    EXPECT_TRUE(VSettingsStore::HasData("AppEditorPrefs", kPrefsType, &size));
    EXPECT_EQ(size, 24);
    // On real attributes of the file itself.
    YNode node(StorePath().c_str());
    attr_info info;
    ASSERT_EQ(node.GetAttrInfo("AppEditorPrefs", &info), Y_OK);
    EXPECT_EQ(info.size, 24);
    EXPECT_EQ(info.type, kPrefsType);
    const std::string twenty(20, 'c');
    ASSERT_EQ(VSettingsStore::WriteData("Short", kPrefsType, twenty.data(), 20), Y_OK);
    // The growing case, 20 bytes to 24, must not be cut at the old length.
    ASSERT_EQ(VSettingsStore::WriteData("Short", kPrefsType, twentyFour.data(), 24), Y_OK);
    EXPECT_TRUE(VSettingsStore::HasData("Short", kPrefsType, &size));
    EXPECT_EQ(size, 24);
    char back[24];
    size = 24;
    ASSERT_EQ(VSettingsStore::ReadData("Short", kPrefsType, back, &size), Y_OK);
    EXPECT_EQ(std::string(back, 24), twentyFour);
}

TEST_F(SettingsStore, TypesAndSizesAreChecked)
{
    ASSERT_EQ(VSettingsStore::WriteData("KBind", 'xxxx', "12345678", 8), Y_OK);
    int32 size = 0;
    EXPECT_FALSE(VSettingsStore::HasData("KBind", kPrefsType, &size));
    // The size is filled in even though the type mismatch makes the answer false.
    EXPECT_EQ(size, 8);
    char buffer[16];
    size = 8;
    EXPECT_EQ(VSettingsStore::ReadData("KBind", kPrefsType, buffer, &size), Y_ERROR);
    EXPECT_EQ(VSettingsStore::RemoveData("KBind", kPrefsType), Y_ERROR);
    // Asking for 16 bytes of an 8-byte record is an error, while asking for 4 succeeds.
    size = 16;
    EXPECT_EQ(VSettingsStore::ReadData("KBind", 'xxxx', buffer, &size), Y_ERROR);
    EXPECT_EQ(size, 8);   // what arrived
    size = 4;
    EXPECT_EQ(VSettingsStore::ReadData("KBind", 'xxxx', buffer, &size), Y_OK);
    EXPECT_EQ(VSettingsStore::RemoveData("KBind", 'xxxx'), Y_OK);
    EXPECT_NE(VSettingsStore::RemoveData("KBind", 'xxxx'), Y_OK);
    // A missing record gives a code other than Y_ERROR, which tells it apart from the wrong type
    // above.
    EXPECT_NE(VSettingsStore::RemoveData("KBind", 'xxxx'), Y_ERROR);
}
