// The Open Selection window and printing a text window, across processes:
// Tavik runs in the headless display server, the test types and clicks
// with the display controls. Open Selection finds a header through the
// project's access paths and alerts for a name found nowhere; printing
// goes through the print server to its test driver, and the pages the
// spool file holds are read back with the spool reader.

#include "TavikGoldens.h"

#include "PrefsRecords.h"
#include "SpoolReader.h"
#include "VSettingsStore.h"

#include "File.h"
#include "Node.h"
#include "Picture.h"

#include <ground/FindDirectory.h>

#include <testing/Alerts.h>
#include <testing/LabelFits.h>
#include <testing/TestPrinter.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace verdan_test;
namespace fs = std::filesystem;

namespace {

const std::string kTavikProject = std::string(VERDAN_BINARY_DIR) + "/Tavik/tavikproject";

class OpenSelectionTest : public TavikTest {
protected:
    // The Open Selection window, shown and active.
    bool OpenWindow(WindowInfo* window)
    {
        return wait_until(
            [&] { return Window("Open Selection", window) && !window->hidden && window->active; }, kWait);
    }
    bool Hidden(const char* title)
    {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.title == title && w.team == fTeam)
                return w.hidden;
        return true;
    }
    // A project in /boot/home/NAME with main.c; the header lies two folders
    // down, found only through the project's recursive access path.
    std::string MakeProject(const std::string& name)
    {
        const std::string folder = system_path("/boot/home/" + name);
        fs::create_directories(folder + "/include/deep");
        WriteFile(name + "/main.c", "int main(void) { return 0; }\n");
        WriteFile(name + "/include/deep/widget.h", "struct widget { int size; };\n");
        int status = 0;
        std::string out = run_command(
            "cd '" + folder + "' && '" + kTavikProject + "' new " + name + ".proj main.c 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        return folder;
    }
};

TEST_F(OpenSelectionTest, FindsAHeaderThroughTheProjectsAccessPaths)
{
    const std::string folder = MakeProject("os");
    Start({folder + "/os.proj", folder + "/main.c"}, "main.c");
    WindowInfo project;
    ASSERT_TRUE(Window("os.proj", &project));
    ASSERT_TRUE(Window("main.c", &fWindow));
    // No selection: the window asks for the name.
    Menu(fWindow, {"File", "Open File…"});
    WindowInfo window;
    ASSERT_TRUE(OpenWindow(&window));
    EXPECT_EQ(window.frame.Width(), 280);
    EXPECT_EQ(window.frame.Height(), 90);
    EXPECT_TRUE(labels_fit(fControl, window));
    // The factory extension, the base name (nothing yet) selected: typing
    // goes before the extension.
    EXPECT_EQ(ViewOf(window, "Name").text, ".h");
    EXPECT_EQ(ViewOf(window, "OK").label, "Open");
    EXPECT_EQ(ViewOf(window, "SysSearch").label, "Search only in the System Tree.");
    ASSERT_EQ(fControl.Type("widget"), Y_OK);
    ASSERT_TRUE(wait_until([&] { return ViewOf(window, "Name").text == "widget.h"; }, kWait))
        << ViewOf(window, "Name").text;
    ASSERT_EQ(fControl.Type("\n"), Y_OK);
    WindowInfo header;
    ASSERT_TRUE(Window("widget.h", &header));
    EXPECT_TRUE(WaitForText(header, "struct widget { int size; };\n"));
}

// A selection longer than a name can be is cut to 255 bytes between
// characters: the alert names the letters whole.
TEST_F(OpenSelectionTest, ALongSelectionIsCutBetweenCharacters)
{
    std::string letters = "x";
    for (int i = 0; i < 100; i++)
        letters += "\xE6\x97\xA5";   // three bytes each: the 256th is inside one
    const std::string path = WriteFile("letters.c", letters + "\n");
    Start({path}, "letters.c");
    ASSERT_TRUE(WaitForText(fWindow, letters + "\n"));
    Menu(fWindow, {"Edit", "Select All"});
    Menu(fWindow, {"File", "Open File…"});
    EXPECT_TRUE(answer_alert(fControl, "Couldn't find the file \u201c" + letters.substr(0, 253) + "\u201d.", "OK", kWait));
}

TEST_F(OpenSelectionTest, ANameFoundNowhereAlertsAndTheExtensionIsKept)
{
    const std::string folder = MakeProject("nf");
    Start({folder + "/nf.proj", folder + "/main.c"}, "main.c");
    WindowInfo project;
    ASSERT_TRUE(Window("nf.proj", &project));
    ASSERT_TRUE(Window("main.c", &fWindow));
    Menu(fWindow, {"File", "Open File…"});
    WindowInfo window;
    ASSERT_TRUE(OpenWindow(&window));
    // An empty name disables Open.
    ASSERT_EQ(fControl.Type("\x7f\x7f"), Y_OK);
    EXPECT_TRUE(wait_until([&] { return ViewOf(window, "Name").text.empty() && ViewOf(window, "OK").disabled; },
        kWait))
        << ViewOf(window, "Name").text;
    ASSERT_EQ(fControl.Type("nothere.hpp"), Y_OK);
    EXPECT_TRUE(wait_until([&] { return !ViewOf(window, "OK").disabled; }, kWait));
    ClickView(window, "OK");
    EXPECT_TRUE(answer_alert(fControl, "Couldn't find the file “nothere.hpp”.", "OK", kWait));
    // Cancel closes the window; opened again it holds the extension typed
    // last, the base name selected.
    ASSERT_TRUE(OpenWindow(&window));
    ClickView(window, "Cancel");
    ASSERT_TRUE(wait_until([&] { return Hidden("Open Selection"); }, kWait));
    Menu(fWindow, {"File", "Open File…"});
    ASSERT_TRUE(OpenWindow(&window));
    EXPECT_EQ(ViewOf(window, "Name").text, ".hpp");
    ASSERT_EQ(fControl.Type("again"), Y_OK);
    EXPECT_TRUE(wait_until([&] { return ViewOf(window, "Name").text == "again.hpp"; }, kWait))
        << ViewOf(window, "Name").text;
}

TEST_F(OpenSelectionTest, TheSystemTreeBoxSearchesOnlyTheSystemFolders)
{
    // One name in the system headers and beside the file: the box decides.
    const std::string posix = system_path("/boot/develop/headers/posix");
    fs::create_directories(posix);
    std::ofstream(posix + "/both.h") << "/* system */\n";
    const std::string folder = MakeProject("st");
    WriteFile("st/both.h", "/* user */\n");
    Start({folder + "/st.proj", folder + "/main.c"}, "main.c");
    WindowInfo project;
    ASSERT_TRUE(Window("st.proj", &project));
    ASSERT_TRUE(Window("main.c", &fWindow));
    Menu(fWindow, {"File", "Open File…"});
    WindowInfo window;
    ASSERT_TRUE(OpenWindow(&window));
    ASSERT_EQ(fControl.Type("both"), Y_OK);
    ClickView(window, "SysSearch");
    EXPECT_TRUE(wait_until([&] { return ViewOf(window, "SysSearch").value == "1"; }, kWait))
        << ViewOf(window, "SysSearch").value;
    ClickView(window, "OK");
    WindowInfo header;
    ASSERT_TRUE(Window("both.h", &header));
    EXPECT_TRUE(WaitForText(header, "/* system */\n")) << Text(header);
}

// ---- Printing ----

class TextPrintTest : public TavikTest {
protected:
    void SetUp() override
    {
        TavikTest::SetUp();
        // The driver's log tells of this test's jobs only.
        std::error_code ignored;
        fs::remove(system_path("/boot/var/log/print_test_driver"), ignored);
        // The test driver's printer, the current one; it holds each job
        // until the release file exists, so the spool file can be read.
        make_test_printer({{"test:hold", "/boot/home/release"}});
        ASSERT_FALSE(HasFailure());
    }
    std::string Log() { return read_file(system_path("/boot/var/log/print_test_driver")); }
};

TEST_F(TextPrintTest, PagesHoldWholeLinesAsTheLineRuleGives)
{
    std::string text;
    for (int i = 1; i <= 130; ++i)
        text += "line " + std::to_string(i) + " of the printed file\n";
    std::string path = WriteFile("print.c", text);
    ASSERT_EQ(fServices.StartDisplay("800x600"), Y_OK);
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    ASSERT_EQ(fServices.StartSpoolard(), Y_OK);
    fTeam = start_team(kTavik, {path});
    ASSERT_GE(fTeam, 0);
    ASSERT_TRUE(Window("print.c", &fWindow));
    ASSERT_TRUE(WaitForText(fWindow, text));
    Menu(fWindow, {"File", "Page Setup…"});
    Menu(fWindow, {"File", "Print…"});

    // The driver's printable part is 720 points high; a page ends before
    // the line that would bring it to that height.
    std::string spoolFolder;
    ASSERT_EQ(find_directory(Y_COMMON_SPOOL_DIRECTORY, &spoolFolder, true), Y_OK);
    std::string spool;
    ASSERT_TRUE(wait_until(
        [&] {
            for (const auto& entry : fs::recursive_directory_iterator(spoolFolder))
                if (entry.is_regular_file() && entry.path().filename().string().find("printjob") != std::string::npos)
                    spool = entry.path();
            return !spool.empty();
        },
        kWait));
    VIDETextView model(YRect(0, 0, 500, 400), 0);
    model.SetText(text.data(), int32(text.size()));
    const float lineHeight = model.TextHeight(0, 0);
    ASSERT_GT(lineHeight, 0);
    int32 perPage = int32(std::ceil(720 / lineHeight)) - 1;
    int32 lines = model.CountLines();
    int32 expectedPages = (lines + perPage - 1) / perPage;
    {
        YFile file(spool.c_str(), Y_READ_ONLY);
        ASSERT_EQ(file.InitCheck(), Y_OK);
        SpoolReader reader(&file);
        YMessage settings;
        ASSERT_EQ(reader.ReadHeader(&settings), Y_OK);
        const char* config = nullptr;
        EXPECT_EQ(settings.FindString("test:config", &config), Y_OK);
        ASSERT_EQ(reader.PageCount(), expectedPages) << "line height " << lineHeight;
        float top = -1;
        for (int32 page = 0; page < reader.PageCount(); ++page) {
            std::vector<SpoolRecord> records;
            ASSERT_EQ(reader.ReadPage(&records), Y_OK);
            ASSERT_EQ(records.size(), 1u);
            const SpoolRecord& record = records[0];
            // At the page's origin: the drivers start the printable area
            // there.
            EXPECT_EQ(record.where, YPoint(0, 0));
            EXPECT_EQ(record.area.left, 0);
            EXPECT_EQ(record.area.right, 540);
            if (page > 0) {
                EXPECT_FLOAT_EQ(record.area.top, top) << page;
            }
            const float height = record.area.Height() + 1;
            if (page + 1 < reader.PageCount()) {
                EXPECT_FLOAT_EQ(height, perPage * lineHeight) << page;
            } else {
                EXPECT_FLOAT_EQ(height, 721) << page;
            }
            top = record.area.bottom + 1;
            ASSERT_NE(record.picture, nullptr);
        }
    }
    // The settings the job set-up gave are kept as "Print".
    {
        const std::string file
            = run_command("find '" + root_path() + "/boot' -name Tavik_Prefs -type f | head -1 | tr -d '\\n'");
        const std::string record = run_command(bin_path("attrtool") + " read '" + file + "' Print --raw");
        YMessage stored;
        ASSERT_EQ(stored.Unflatten(record.data(), ssize_t(record.size())), Y_OK) << record.size();
        // Page Setup, then Print's page set-up and job set-up, in turn.
        std::vector<std::string> configs;
        std::string config;
        for (int32 i = 0; stored.FindString("test:config", i, &config) == Y_OK; i++)
            configs.push_back(config);
        EXPECT_EQ(configs, (std::vector<std::string>{"page", "page", "job"}));
    }
    WriteFile("release", "");
    EXPECT_TRUE(wait_until(
        [&] {
            return Log().find("job Test pages=" + std::to_string(expectedPages) + " records=") != std::string::npos
                && Log().find("result=okok") != std::string::npos;
        },
        kWait))
        << Log();
}

// The job dialog's page range: the pages are laid out as for the whole
// file, and only those from its first to its last page are spooled.
TEST_F(TextPrintTest, OnlyThePagesOfTheChosenRangeAreSpooled)
{
    std::string text;
    for (int i = 1; i <= 200; ++i)
        text += "line " + std::to_string(i) + " of the printed file\n";
    std::string path = WriteFile("range.c", text);
    WriteFile("release", "");
    ASSERT_EQ(fServices.StartDisplay("800x600"), Y_OK);
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    ASSERT_EQ(fServices.StartSpoolard(), Y_OK);
    fTeam = start_team(kTavik, {path});
    ASSERT_GE(fTeam, 0);
    ASSERT_TRUE(Window("range.c", &fWindow));
    ASSERT_TRUE(WaitForText(fWindow, text));
    auto print = [&](size_t jobs) {
        Menu(fWindow, {"File", "Print…"});
        EXPECT_TRUE(wait_until([&] { return printed_jobs().size() == jobs; }, kWait)) << Log();
        return jobs <= printed_jobs().size() ? printed_jobs()[jobs - 1] : std::string();
    };
    std::string settings;
    ASSERT_EQ(find_directory(Y_COMMON_SETTINGS_DIRECTORY, &settings, true), Y_OK);
    expect_printed_ranges(settings + "/printers/Test", print, {{"2-3", 1, 3}, {"4-4", 3, 4}, {"2-1000", 1, SIZE_MAX}});
}

// A job that cannot be handed to the print server (its spool folder is a
// file here) is told, not dropped without a word.
TEST_F(TextPrintTest, APrintThatCannotBeSpooledSaysSo)
{
    std::string spool;
    ASSERT_EQ(find_directory(Y_COMMON_SPOOL_DIRECTORY, &spool, true), Y_OK);
    std::string path = WriteFile("nospool.c", "int nothing;\n");
    ASSERT_EQ(fServices.StartDisplay("800x600"), Y_OK);
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    ASSERT_EQ(fServices.StartSpoolard(), Y_OK);
    fs::remove_all(spool);
    std::ofstream(spool) << "not a folder";
    fTeam = start_team(kTavik, {path});
    ASSERT_GE(fTeam, 0);
    ASSERT_TRUE(Window("nospool.c", &fWindow));
    Menu(fWindow, {"File", "Print…"});
    EXPECT_TRUE(answer_alert(fControl, "The file “nospool.c” could not be printed: ", "OK", kWait));
    EXPECT_EQ(read_file(spool), "not a folder");
    EXPECT_EQ(Log(), "");
    // The root is the next test's too.
    fs::remove(spool);
    fs::create_directories(spool);
}

// Stored print settings the driver cancels: neither Page Setup nor Print
// completes, and nothing reaches the printer.
TEST_F(TextPrintTest, ACancelledSetUpPrintsNothing)
{
    ASSERT_EQ(VSettingsStore::Open("Tavik_Prefs"), Y_OK);
    YMessage settings;
    settings.AddBool("test:cancel", true);
    std::vector<char> bytes(size_t(settings.FlattenedSize()));
    ASSERT_EQ(settings.Flatten(bytes.data(), ssize_t(bytes.size())), Y_OK);
    ASSERT_EQ(VSettingsStore::WriteData("Print", kPrefsType, bytes.data(), int32(bytes.size())), Y_OK);
    VSettingsStore::Close();
    std::string path = WriteFile("cancel.c", "int nothing;\n");
    ASSERT_EQ(fServices.StartDisplay("800x600"), Y_OK);
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    ASSERT_EQ(fServices.StartSpoolard(), Y_OK);
    fTeam = start_team(kTavik, {path});
    ASSERT_GE(fTeam, 0);
    ASSERT_TRUE(Window("cancel.c", &fWindow));
    Menu(fWindow, {"File", "Page Setup…"});
    Menu(fWindow, {"File", "Print…"});
    // The window answers after both; no spool file was made.
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    Menu(fWindow, {"File", "Print…"});
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    std::string spoolFolder;
    ASSERT_EQ(find_directory(Y_COMMON_SPOOL_DIRECTORY, &spoolFolder, true), Y_OK);
    for (const auto& entry : fs::recursive_directory_iterator(spoolFolder))
        EXPECT_EQ(entry.path().filename().string().find("printjob"), std::string::npos) << entry.path();
    EXPECT_EQ(Log(), "");
}

}  // namespace

namespace {

class OpenSelectionGoldens : public TavikGoldens {};

// The window with a name typed, the focus on the system tree box, clicked
// twice (no caret to blink).
TEST_P(OpenSelectionGoldens, TheWindowWithANameTyped)
{
    Start();
    Menu(fWindow, {"File", "Open File…"});
    WindowInfo window;
    ASSERT_TRUE(wait_until([&] { return Window("Open Selection", &window) && !window.hidden && window.active; },
        kWait));
    ASSERT_EQ(fControl.Type("stdio"), Y_OK);
    for (int i = 0; i < 2; i++) {
        ClickView(window, "SysSearch", YPoint(6, 7));
        ASSERT_EQ(fControl.Sync(window), Y_OK);
    }
    Golden(window, "open_selection");
}

INSTANTIATE_TEST_SUITE_P(Depths, OpenSelectionGoldens, testing::Values("8", "32"),
    [](const testing::TestParamInfo<const char*>& info) { return std::string("Bits") + info.param; });

}  // namespace
