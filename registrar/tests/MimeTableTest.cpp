// The MIME table: its two maps, their rules of case, the supporting
// applications of a type, and the table file.

#include "MimeTable.h"

#include "MimeType.h"
#include "YAutolock.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace registrar;

namespace {

// The tests work on MimeTable objects directly, each on a file path of its own under the test
// root. Map 0 leads from a type to the applications supporting it, and map 1 from an extension to
// its types. Entries go in singly through AddValue or as whole lists through SetSupportedTypes and
// SetExtensions, and are read back through SupportingApps and TypesOfExtension. The tests hold the
// table's lock around the list setters and Message(). A second table opened on the same path shows
// what Save stored.
YMessage supported(std::initializer_list<const char*> types)
{
    YMessage message;
    for (const char* type : types)
        message.AddString(Y_SUPPORTED_MIME_ENTRY, type);
    return message;
}

// Keeps the order of the answer, so that callers can check the ranking too. A count missing from
// the answer comes back as -1, which tells it apart from a count of 0. Types that should be
// refused are asked of the table directly, since this expects Y_OK. The check is an EXPECT because
// a fatal gtest assertion cannot be used in a function that returns a value.
std::vector<std::string> apps_of(MimeTable& table, const char* type, int32* sub = nullptr, int32* super = nullptr)
{
    YMessage answer;
    EXPECT_EQ(table.SupportingApps(type, &answer), Y_OK);
    std::vector<std::string> result;
    const char* app;
    for (int32 i = 0; answer.FindString("applications", i, &app) == Y_OK; i++)
        result.push_back(app);
    if (sub != nullptr)
        *sub = answer.HasData("yeb:sub") ? answer.GetInt32("yeb:sub", -1) : -1;
    if (super != nullptr)
        *super = answer.GetInt32("yeb:super", -1);
    return result;
}

class MimeTableTest : public ::testing::Test {
protected:
    std::string Path(const char* name) { return verdan_test::root_path() + "/" + name; }
};

}   // namespace

TEST_F(MimeTableTest, ValuesAreKeptOnceWhateverTheirCase)
{
    MimeTable table(Path("case"));
    EXPECT_TRUE(table.AddValue(0, "text/plain", "application/x-vnd.edit"));
    // The result tells whether the value was added. A different case in either the value or the
    // key still finds the existing entry, and the first spelling is the one kept.
    EXPECT_FALSE(table.AddValue(0, "text/plain", "application/x-vnd.EDIT"));
    EXPECT_FALSE(table.AddValue(0, "TEXT/PLAIN", "application/x-vnd.edit"));
    EXPECT_EQ(apps_of(table, "text/plain"), std::vector<std::string>{"application/x-vnd.edit"});
    EXPECT_TRUE(table.IsDirty());
    EXPECT_TRUE(table.RemoveValue(0, "Text/Plain", "APPLICATION/x-vnd.edit"));
    EXPECT_TRUE(apps_of(table, "text/plain").empty());
}

TEST_F(MimeTableTest, ReplacingSupportedTypesDropsTheOldOnes)
{
    MimeTable table(Path("replace"));
    YAutolock lock(&table);
    YMessage first = supported({"text/a", "text/b"});
    ASSERT_EQ(table.SetSupportedTypes("application/x-vnd.one", &first, false), Y_OK);
    YMessage second = supported({"text/b", "text/c"});
    // With true, the new list replaces the old one: from {a, b} to {b, c}, text/a loses its
    // supporter and text/c gains one.
    ASSERT_EQ(table.SetSupportedTypes("application/x-vnd.one", &second, true), Y_OK);
    EXPECT_TRUE(apps_of(table, "text/a").empty());
    EXPECT_EQ(apps_of(table, "text/c").size(), 1u);
    EXPECT_EQ(table.SetSupportedTypes("not a type", &second, true), Y_BAD_VALUE);
    // An invalid type inside the list is passed over and the rest is still entered, whereas an
    // invalid application signature, as above, fails the call.
    YMessage withInvalid = supported({"bad type", "text/d"});
    ASSERT_EQ(table.SetSupportedTypes("application/x-vnd.two", &withInvalid, false), Y_OK);
    EXPECT_EQ(apps_of(table, "text/d").size(), 1u);
}

TEST_F(MimeTableTest, ASoleSupporterBecomesThePreferredApplication)
{
    MimeTable table(Path("preferred"));
    YAutolock lock(&table);
    YMessage types = supported({"text/x-sole", "text/x-shared"});
    ASSERT_EQ(table.SetSupportedTypes("application/x-vnd.first", &types, false), Y_OK);
    char preferred[Y_MIME_TYPE_LENGTH];
    // The preferred application is read from the MIME database, not from the table:
    // SetSupportedTypes has written it there as well.
    ASSERT_EQ(YMimeType("text/x-sole").GetPreferredApp(preferred), Y_OK);
    EXPECT_STREQ(preferred, "application/x-vnd.first");
    // A second supporter of a type that has a preferred application changes nothing.
    YMimeType("text/x-shared").SetPreferredApp(nullptr);
    // Deleting the type clears the preferred application that the first call gave it, but the
    // table still lists that supporter. The next call therefore makes two supporters with no
    // preference stored, and none is chosen.
    YMimeType("text/x-shared").Delete();
    YMessage shared = supported({"text/x-shared"});
    ASSERT_EQ(table.SetSupportedTypes("application/x-vnd.second", &shared, false), Y_OK);
    EXPECT_NE(YMimeType("text/x-shared").GetPreferredApp(preferred), Y_OK);   // two supporters: none
}

TEST_F(MimeTableTest, SupertypesCountSeparately)
{
    MimeTable table(Path("super"));
    table.AddValue(0, "text", "application/x-vnd.any-text");
    table.AddValue(0, "text", "application/x-vnd.both");
    table.AddValue(0, "text/html", "application/x-vnd.both");
    table.AddValue(0, "text/html", "application/x-vnd.browser");
    int32 sub, super;
    std::vector<std::string> apps = apps_of(table, "text/html", &sub, &super);
    // Applications that support the type itself come first, then those that support only its
    // supertype. The two counts split the list: 2 for text/html plus 1 for text make the 3 names.
    EXPECT_EQ(apps, (std::vector<std::string>{"application/x-vnd.both", "application/x-vnd.browser",
                        "application/x-vnd.any-text"}));
    EXPECT_EQ(sub, 2);
    EXPECT_EQ(super, 1);   // "both" is not counted twice
    // Asked for the supertype itself, both of its applications count as super, including the one
    // left out of that count above.
    apps = apps_of(table, "text", &sub, &super);
    EXPECT_EQ(apps.size(), 2u);
    EXPECT_EQ(sub, -1);    // a supertype alone has no "yeb:sub"
    EXPECT_EQ(super, 2);
    YMessage answer;
    EXPECT_EQ(table.SupportingApps("no type", &answer), Y_BAD_VALUE);
    EXPECT_TRUE(answer.IsEmpty());
}

TEST_F(MimeTableTest, ExtensionsMoveFromOldToNew)
{
    MimeTable table(Path("extensions"));
    YAutolock lock(&table);
    YMessage old, fresh;
    old.AddString(Y_FILE_EXTENSIONS_ENTRY, "old1");
    old.AddString(Y_FILE_EXTENSIONS_ENTRY, "old2");
    fresh.AddString(Y_FILE_EXTENSIONS_ENTRY, "new");
    table.SetExtensions("text/x-moved", &old, nullptr);
    // The third argument names the extensions to take away: old1 and old2 go and new comes in. The
    // first call passes null because the type had none before.
    table.SetExtensions("text/x-moved", &fresh, &old);
    YMessage types;
    // An extension without any type answers -1, not an empty success.
    EXPECT_EQ(table.TypesOfExtension("old1", &types), -1);
    // Extensions are also found whatever their case: this one was entered as "new".
    EXPECT_EQ(table.TypesOfExtension("NEW", &types), Y_OK);
    EXPECT_STREQ(types.GetString("types", ""), "text/x-moved");
    EXPECT_EQ(table.SetExtensions("bad type", &fresh, nullptr), Y_BAD_VALUE);
}

TEST_F(MimeTableTest, SavesTwoMessagesAndSkipsUnchangedSaves)
{
    std::string path = Path("saved");
    {
        MimeTable table(path);
        table.AddValue(0, "text/plain", "application/x-vnd.saved");
        table.AddValue(1, "txt", "text/plain");
        ASSERT_EQ(table.Save(), Y_OK);
        EXPECT_FALSE(table.IsDirty());
    }
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    {
        MimeTable table(path);
        // Loading fills the maps but does not count as a change; otherwise the Save below would
        // write the file again.
        EXPECT_FALSE(table.IsDirty());
        EXPECT_EQ(apps_of(table, "text/plain"), std::vector<std::string>{"application/x-vnd.saved"});
        YMessage types;
        EXPECT_EQ(table.TypesOfExtension("txt", &types), Y_OK);
        // With the file gone, a Save that wrote anything would bring it back, and the last stat
        // would find it.
        unlink(path.c_str());
        EXPECT_EQ(table.Save(), Y_OK);   // nothing changed: the file is not written
    }
    struct stat after;
    EXPECT_NE(stat(path.c_str(), &after), 0);
}

// A save never writes into the old file: the new table takes its name
// whole, so a save cut short leaves the old table. A reader holding the
// old file still reads it, and nothing of the save is left beside it.
TEST_F(MimeTableTest, ASaveReplacesTheFileWholeAndLeavesTheOldOneAlone)
{
    std::string folder = Path("table-folder");
    // The table gets a folder to itself, so that the listing at the end shows anything a save
    // leaves behind.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string path = folder + "/__mime_table";
    MimeTable table(path);
    table.AddValue(0, "text/plain", "application/x-vnd.first");
    ASSERT_EQ(table.Save(), Y_OK);
    const std::string before = verdan_test::read_file(path);
    // Opened before the second save, this stream stays on the old file even after another file
    // takes over its name. Had the save written in place, the bytes read later would differ from
    // those in `before`.
    std::ifstream reader(path, std::ios::binary);
    ASSERT_TRUE(reader.good());
    table.AddValue(0, "text/plain", "application/x-vnd.second");
    ASSERT_EQ(table.Save(), Y_OK);
    std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(seen == before) << "the old file was written into";
    // A new table reads the path afresh, which shows that the name now leads to the file with both
    // applications.
    MimeTable loaded(path);
    EXPECT_EQ(apps_of(loaded, "text/plain"),
        (std::vector<std::string> {"application/x-vnd.first", "application/x-vnd.second"}));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> {"__mime_table"});
}

TEST_F(MimeTableTest, AnUnreadableFileGivesAnEmptyTable)
{
    std::string path = Path("garbage");
    FILE* file = fopen(path.c_str(), "w");
    // These bytes cannot be unflattened; the constructor must take that as no entries and still
    // leave a usable table.
    fputs("not a flattened message", file);
    fclose(file);
    MimeTable table(path);
    EXPECT_TRUE(apps_of(table, "text/plain").empty());
    YAutolock lock(&table);
    EXPECT_TRUE(table.Message(0)->IsEmpty());
    // Each map keeps its own message code even when nothing could be loaded. IsEmpty() looks at
    // the fields alone, so the codes need their own checks.
    EXPECT_EQ(table.Message(0)->what, (uint32)'HUNT');
    EXPECT_EQ(table.Message(1)->what, (uint32)'FISH');
}
