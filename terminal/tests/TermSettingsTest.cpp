// The Terminal program's command line, settings records and the view's
// copy text, headless.

#include "CommandLine.h"
#include "TermSettings.h"
#include "TermTestSupport.h"

#include <testing/SaveChecks.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace term;
using namespace verdan_test;

namespace {

TEST(TermCommandLineTest, OptionsStopAtTheFirstOtherArgument)
{
    static const std::string longTitle(150, 'a');
    // 100 bytes of two-byte letters: the 99th byte is inside the 50th.
    static const std::string letters = [] {
        std::string text;
        for (int i = 0; i < 50; i++)
            text += "\xC3\xA9";
        return text;
    }();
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
        {{"Terminal", "-t", letters.c_str()}, false, letters.substr(0, 98), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.size());
        CommandLine line = ParseCommandLine(int(c.argv.size()), c.argv.data());
        EXPECT_EQ(line.meta, c.meta);
        EXPECT_EQ(line.title, c.title);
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

// Settings are never written into the old file: the new record goes into a
// file of its own that then takes the name, so that a write cut short
// leaves the old settings whole. A reader holding the old file keeps the
// old record; the file keeps its permissions, nothing else is left in the
// folder, and a settings file reached through a link is replaced behind it.
TEST(TermSettingsTest, AWriteReplacesTheFileWholeAndLeavesTheOldOneAlone)
{
    namespace fs = std::filesystem;
    const std::string folder = root_path() + "/settings-folder";
    fs::create_directories(folder);
    const std::string path = folder + "/Terminal";
    const std::string old = GoodRecord();
    SettingsRecord record;
    ASSERT_EQ(DecodeRecord(reinterpret_cast<const uint8*>(old.data()), old.size(), &record), RecordStatus::kGood);
    ASSERT_TRUE(WriteRecordFile(path.c_str(), record));
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("Terminal", folder + "/link");

    for (const std::string& written : {path, folder + "/link"}) {
        SCOPED_TRACE(written);
        const std::string before = read_file(path);
        std::ifstream reader(path, std::ios::binary);
        ASSERT_TRUE(reader.good());
        record.left += 10;
        ASSERT_TRUE(WriteRecordFile(written.c_str(), record));
        std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
        EXPECT_EQ(seen, before) << "the old file was written into";
        SettingsRecord back;
        ASSERT_EQ(ReadRecordFile(path.c_str(), &back), RecordStatus::kGood);
        EXPECT_EQ(back.left, record.left);
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_TRUE(fs::is_symlink(folder + "/link"));
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string> {"Terminal", "link"}));
    }
}

// Reading the record (at a start) and writing it remove what writes of
// Terminals that have ended left beside it, and nothing else.
TEST(TermSettingsTest, StaleWritesOfEndedTerminalsAreRemoved)
{
    namespace fs = std::filesystem;
    const std::string folder = root_path() + "/stale-settings";
    fs::create_directories(folder);
    const std::string path = folder + "/Terminal";
    const std::string ended = std::to_string(ended_process());
    const std::string kept[] = {".terminal-" + std::to_string(getpid()) + "-999", ".quillpad-" + ended + "-0"};
    for (const std::string& name : kept)
        ASSERT_NO_FATAL_FAILURE(write_stale_file(folder + "/" + name));
    auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    SettingsRecord record;
    const std::string good = GoodRecord();
    ASSERT_EQ(DecodeRecord(reinterpret_cast<const uint8*>(good.data()), good.size(), &record), RecordStatus::kGood);
    ASSERT_NO_FATAL_FAILURE(write_stale_file(folder + "/.terminal-" + ended + "-0"));
    EXPECT_EQ(ReadRecordFile(path.c_str(), &record), RecordStatus::kCannotOpen);
    EXPECT_EQ(names(), (std::vector<std::string> {kept[1], kept[0]}));
    ASSERT_NO_FATAL_FAILURE(write_stale_file(folder + "/.terminal-" + ended + "-1"));
    ASSERT_TRUE(WriteRecordFile(path.c_str(), record));
    EXPECT_EQ(names(), (std::vector<std::string> {kept[1], kept[0], "Terminal"}));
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

namespace {

TEST(TermKeysTest, KeysBecomeTheShellsSequences)
{
    struct Case {
        int32 key, modifiers;
        bool application;
        const char* bytes;
        std::string sent;
        int32 scroll;
    } cases[] = {
        {2, 0, false, "\x10", "\x1b[11~", 0},          // F1
        {13, 0, false, "\x10", "\x1b[22~", 0},         // F12
        {31, 0, false, "\x05", "\x1b[2~", 0},          // Insert
        {32, 0, false, "\x01", "\x1b[1~", 0},          // Home
        {53, 0, false, "\x04", "\x1b[4~", 0},          // End
        {33, 0, false, "\x0b", "\x1b[5~", 0},          // Page Up
        {33, 0x1, false, "\x0b", "", 24},              // Shift: the view scrolls a screen
        {54, 0x1, false, "\x0c", "", -24},
        {87, 0, false, "\x1e", "\x1b[A", 0},           // Up
        {87, 0, true, "\x1e", "\x1bOA", 0},            // application cursor keys
        {98, 0, true, "\x1f", "\x1bOB", 0},
        {99, 0, false, "\x1d", "\x1b[C", 0},
        {97, 0, true, "\x1c", "\x1bOD", 0},
        {87, 0x1, false, "\x1e", "", 1},               // Shift+Up: one line
        {71, 0, false, "\n", "\r", 0},                 // Enter
        {91, 0, false, "\n", "\r", 0},                 // keypad Enter
        {56, 0, false, "8", "\x1b[A", 0},              // keypad 8
        {73, 0, false, "5", "\x1b[G", 0},
        {101, 0, false, ".", "\x1b[3~", 0},
        {56, 0x20, false, "8", "8", 0},                // num lock: its own bytes
        {56, 0x1, false, "8", "8", 0},                 // shift: its own bytes
        {60, 0, false, "a", "a", 0},
        {60, 0, false, "\x1b" "a", "\x1b" "a", 0},     // a meta key: ESC and the key
        {60, 0, false, "\xc3\xa9", "\xc3\xa9", 0},     // a UTF-8 character whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " " + std::to_string(c.modifiers));
        int32 scroll = 0;
        EXPECT_EQ(YTermView::KeySequence(c.key, c.modifiers, c.application, c.bytes, int32(strlen(c.bytes)), 24,
                      &scroll),
            c.sent);
        EXPECT_EQ(scroll, c.scroll);
    }
    // The model's mode: CSI ? 1 h and CSI ? 1 l.
    auto view = termtest::MakeView(80, 24);
    termtest::Feed(*view, "\x1b[?1h");
    EXPECT_TRUE(view->ApplicationCursorKeys());
    termtest::Feed(*view, "\x1b[?1l");
    EXPECT_FALSE(view->ApplicationCursorKeys());
}

}   // namespace

#include "Entry.h"
#include "NodeRecorder.h"
#include "AppDefs.h"
#include "ground/TypeCodes.h"

namespace {

// Dropped files are typed as their paths, one space apart; a name the shell
// would read as more than a path goes in quotes, so it never runs.
TEST(TermDropTest, DroppedPathsReachTheShellQuotedWhereNeeded)
{
    RNode data, sink;
    termtest::NodeRecorder recorder(sink);
    data.Connect(sink);
    termtest::SharedNodes& n = termtest::SharedNodes::Get();
    YTermView view(data, n.ack, n.scroller, n.boss, n.control);
    struct Case {
        std::vector<std::string> names;
        std::string typed;
    } cases[] = {
        {{"plain.txt", "second-file"}, "R/plain.txt R/second-file"},
        {{"a b"}, "'R/a b'"},
        {{"x;touch pwned"}, "'R/x;touch pwned'"},
        {{"$(id)"}, "'R/$(id)'"},
        {{"line\nbreak"}, "'R/line\nbreak'"},
        {{"it's"}, "'R/it'\\''s'"},
    };
    size_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        YMessage drop(Y_SIMPLE_DATA);
        for (const std::string& name : c.names) {
            std::string path = root_path() + "/" + name;
            std::ofstream(path) << "x";
            entry_ref ref;
            ASSERT_EQ(YEntry(path.c_str()).GetRef(&ref), Y_OK);
            drop.AddRef("refs", &ref);
        }
        view.MessageReceived(&drop);
        std::vector<termtest::Received> got = recorder.WaitFor(++expected);
        ASSERT_EQ(got.size(), expected);
        std::string typed = c.typed;
        // Replaced from left to right: the root's own name may hold "R/".
        for (size_t at = 0; (at = typed.find("R/", at)) != std::string::npos; at += root_path().size() + 1)
            typed.replace(at, 1, root_path());
        EXPECT_EQ(got.back().bytes, typed);
    }
    // Dropped text is typed as it is.
    YMessage text(Y_MIME_DATA);
    text.AddData("text/plain", Y_MIME_TYPE, "echo hi", 7);
    view.MessageReceived(&text);
    EXPECT_EQ(recorder.WaitFor(expected + 1).back().bytes, "echo hi");
}

}   // namespace
