// The Terminal program's command line, settings records and the view's
// copy text, headless.

#include "CommandLine.h"
#include "TermSettings.h"
#include "TermTestSupport.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace term;
using namespace verdan_test;

namespace {

TEST(TermCommandLineTest, OptionsStopAtTheFirstOtherArgument)
{
    static const std::string longTitle(150, 'a');
    struct Case {
        std::vector<const char*> argv;
        bool meta;
        std::string title;
        std::vector<std::string> command;
    } cases[] = {
        {{"Terminal", "ls", "-t", "x"}, false, "", {"ls", "-t", "x"}},
        {{"Terminal", "-t", "Mail", "-meta", "top"}, true, "Mail", {"top"}},
        {{"Terminal", "-meta"}, true, "", {}},
        {{"Terminal"}, false, "", {}},
        {{"Terminal", "-t"}, false, "", {"-t"}},
        {{"Terminal", "-t", longTitle.c_str()}, false, std::string(99, 'a'), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.size());
        CommandLine line = ParseCommandLine(int(c.argv.size()), c.argv.data());
        EXPECT_EQ(line.meta, c.meta);
        EXPECT_EQ(line.title.size(), c.title.size());
        EXPECT_EQ(line.command, c.command);
    }
}

std::string GoodRecord()
{
    SettingsRecord record;
    record.left = 120;
    record.top = 80;
    uint32 columns = 80, rows = 24;
    memcpy(record.block, &columns, 4);
    memcpy(record.block + 4, &rows, 4);
    strcpy(reinterpret_cast<char*>(record.block + 16), "DejaVu Sans Mono/Book");
    uint8 bytes[kTermRecordSize];
    EncodeRecord(record, bytes);
    return std::string(reinterpret_cast<char*>(bytes), sizeof(bytes));
}

TEST(TermSettingsTest, RecordsAreCheckedBeforeUse)
{
    struct Case {
        const char* name;
        std::function<void(std::string*)> change;
        RecordStatus status;
    } cases[] = {
        {"good", [](std::string*) {}, RecordStatus::kGood},
        {"191 bytes", [](std::string* b) { b->resize(191); }, RecordStatus::kNotPreference},
        {"wrong magic", [](std::string* b) { (*b)[0] = 0; }, RecordStatus::kNotPreference},
        {"version 2", [](std::string* b) { (*b)[4] = 2; }, RecordStatus::kOutOfDate},
        {"256 columns", [](std::string* b) { (*b)[16] = 0; (*b)[17] = 1; }, RecordStatus::kNotPreference},
        {"2001 rows", [](std::string* b) { (*b)[20] = char(0xD1); (*b)[21] = 7; }, RecordStatus::kNotPreference},
        {"no rows", [](std::string* b) { (*b)[20] = 0; }, RecordStatus::kNotPreference},
        {"family not terminated", [](std::string* b) { memset(&(*b)[32], 'x', 128); }, RecordStatus::kNotPreference},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = GoodRecord();
        c.change(&bytes);
        SettingsRecord record;
        EXPECT_EQ(DecodeRecord(reinterpret_cast<const uint8*>(bytes.data()), bytes.size(), &record), c.status);
    }
}

TEST(TermSettingsTest, FilesRoundTripWithTheirTypeAndErrorsNameThePath)
{
    std::string path = root_path() + "/record";
    SettingsRecord record;
    std::string good = GoodRecord();
    ASSERT_EQ(DecodeRecord(reinterpret_cast<const uint8*>(good.data()), good.size(), &record), RecordStatus::kGood);
    ASSERT_TRUE(WriteRecordFile(path.c_str(), record));
    EXPECT_EQ(read_file(path), good);
    SettingsRecord back;
    EXPECT_EQ(ReadRecordFile(path.c_str(), &back), RecordStatus::kGood);
    EXPECT_EQ(back.left, 120);
    EXPECT_EQ(back.top, 80);
    EXPECT_EQ(ReadRecordFile((path + ".missing").c_str(), &back), RecordStatus::kCannotOpen);
    EXPECT_FALSE(WriteRecordFile((root_path() + "/no/such/folder/x").c_str(), record));
    EXPECT_EQ(RecordError(RecordStatus::kNotPreference, "/x"), "/x is not a Terminal preference file.");
    EXPECT_EQ(RecordError(RecordStatus::kOutOfDate, "/x"), "Terminal preference file /x is out-of-date.");
    EXPECT_EQ(RecordError(RecordStatus::kCannotOpen, "/x"), "Can't open /x.");
}

// Copy: trailing blanks of a line dropped, a new line after column 255,
// spaces still pending at the selection's end kept.
TEST(TermCopyTextTest, SelectionsCopyAsTheShellWroteThem)
{
    auto view = termtest::MakeView(255, 24);
    termtest::Feed(*view, "ab   cd   \r\nxy");
    struct Case {
        int32 start, end;
        std::string text;
    } cases[] = {
        {YTermView::Position(0, 0), YTermView::Position(0, 7), "ab   cd"},
        {YTermView::Position(0, 0), YTermView::Position(0, 9), "ab   cd  "},
        {YTermView::Position(0, 0), YTermView::Position(1, 2), "ab   cd\nxy"},
        {YTermView::Position(0, 3), YTermView::Position(0, 6), "  c"},
        {YTermView::Position(1, 0), YTermView::Position(2, 0), "xy\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        view->Select(c.start, c.end);
        EXPECT_EQ(view->SelectedText(), c.text);
    }
}

}   // namespace
