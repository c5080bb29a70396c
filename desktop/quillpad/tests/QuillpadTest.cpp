// Quillpad as a person uses it, across processes: typed into and styled
// through its menus with the display controls, saved with its three
// attributes (read back with attrtool; `file` still calls it text), asked
// to close with changes, and refused a read-only file with its alert,
// nothing written.

#include "CTextView.h"
#include "DisplayControl.h"
#include "EscpDecoder.h"
#include "FindReplace.h"
#include <testing/LabelFits.h>
#include "testing/Goldens.h"
#include "File.h"
#include "InterfaceDefs.h"
#include "YMessage.h"
#include "YRoster.h"

#include <ground/FindDirectory.h>

#include <ground/Kernel.h>

#include <testing/Alerts.h>
#include <testing/ProgramTest.h>
#include <testing/TestPrinter.h>
#include <testing/Screenshots.h>
#include <testing/SmallVolume.h>
#include <testing/SaveChecks.h>
#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>
#include <testing/XWindows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace verdan_test;
using namespace yeb::display;
namespace fs = std::filesystem;

namespace {

constexpr bigtime_t kWait = 60000000;

class QuillpadTest : public ProgramTest<> {
protected:
    void SetUp() override
    {
        fFolder = root_path() + "/documents";
        fs::create_directories(fFolder);
        ASSERT_EQ(fServices.StartDisplay("800x600"), Y_OK);
    }
    void Open(const std::vector<std::string>& args, const char* title)
    {
        fApp = Start(bin_path("Quillpad"), args);
        ASSERT_GE(fApp, 0);
        ASSERT_EQ(fControl.WaitForWindow(title, kWait, &fWindow), Y_OK);
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    }
    // `sync` false: for a command whose window waits for its dialog.
    void Menu(const std::vector<std::string>& labels, bool sync = true)
    {
        std::string error;
        ASSERT_EQ(fControl.ChooseMenu(fWindow, labels, &error), Y_OK) << error;
        if (sync) {
            ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
        }
    }
    std::string Text()
    {
        std::vector<ViewInfo> views;
        fControl.ListViews(fWindow, &views, nullptr, DisplayControl::kWholeTexts, "text");
        return views.empty() ? "(no text view)" : views[0].text;
    }
    // The shown alert of the program and its text.
    bool WaitAlert(WindowInfo* alert, std::string* text)
    {
        return wait_until(
            [&] {
                std::vector<WindowInfo> windows;
                fControl.ListWindows(&windows);
                for (const WindowInfo& w : windows) {
                    if (w.team != fApp || w.id == fWindow.id || w.hidden)
                        continue;
                    std::vector<ViewInfo> views;
                    fControl.ListViews(w, &views, nullptr, DisplayControl::kWholeTexts, "_tv_");
                    if (!views.empty()) {
                        *alert = w;
                        *text = views[0].text;
                        return true;
                    }
                }
                return false;
            },
            kWait);
    }
    bool AlertGone(const WindowInfo& alert) { return window_gone(fControl, alert, kWait); }
    // The failed save's alert: its text checked, answered with OK.
    void AnswerSaveError()
    {
        WindowInfo alert;
        std::string said;
        ASSERT_TRUE(WaitAlert(&alert, &said));
        EXPECT_EQ(said, "An error occured while saving the file.");
        Press(alert, "OK");
        ASSERT_TRUE(AlertGone(alert));
    }
    void Press(const WindowInfo& alert, const char* label)
    {
        std::vector<ViewInfo> views;
        ASSERT_EQ(fControl.ListViews(alert, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
        for (const ViewInfo& view : views)
            if (view.label == label) {
                ASSERT_EQ(fControl.Click(alert.frame.LeftTop() + view.frame.LeftTop() + YPoint(5, 5)), Y_OK);
                return;
            }
        FAIL() << "no button " << label;
    }
    // A view of a window by name.
    bool FindView(const WindowInfo& window, const char* name, ViewInfo* found)
    {
        std::vector<ViewInfo> views;
        fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts, name);
        if (views.empty())
            return false;
        *found = views[0];
        return true;
    }
    // Clicks a view and waits until its window has handled the click; a
    // button that closes its window (`closes`) is not waited on, as the
    // window may be gone before it is asked.
    void ClickView(const WindowInfo& window, const char* name, bool closes = false)
    {
        ViewInfo view;
        ASSERT_TRUE(FindView(window, name, &view)) << name;
        ASSERT_EQ(fControl.Click(window.frame.LeftTop() + view.frame.LeftTop() + YPoint(6, 6)), Y_OK);
        if (!closes)
            ASSERT_EQ(fControl.Sync(window), Y_OK);
    }
    // The front window's Replace dialog, with what to find and what to
    // put in its place typed in.
    void OpenReplace(const char* find, const char* with, WindowInfo* dialog)
    {
        Menu({"Edit", "Replace\xE2\x80\xA6"}, false);
        ASSERT_EQ(fControl.WaitForWindow("Replace", kWait, dialog), Y_OK);
        ASSERT_EQ(fControl.Type(find), Y_OK);
        ClickView(*dialog, "te2");
        ASSERT_EQ(fControl.Type(with), Y_OK);
    }
    std::string TextOf(const WindowInfo& window)
    {
        ViewInfo view;
        return FindView(window, "text", &view) ? view.text : "(no text view)";
    }
    std::string Attr(const std::string& path, const char* name)
    {
        return run_command(bin_path("attrtool") + " read '" + path + "' " + name);
    }

    team_id fApp = -1;
    WindowInfo fWindow;
    std::string fFolder;
};

}   // namespace

TEST_F(QuillpadTest, TypedStyledAndSavedWithItsAttributes)
{
    std::string path = fFolder + "/letter.txt";
    std::ofstream(path) << "";
    Open({path}, "letter.txt");
    // Windows cascade from (40, 40).
    EXPECT_EQ(fWindow.frame.LeftTop(), YPoint(40, 40));
    ASSERT_EQ(fControl.Type("Dear reader,\nhello."), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Text() == "Dear reader,\nhello."; }, kWait)) << Text();
    Menu({"Edit", "Select All"});
    Menu({"Font", "Color", "Red"});
    Menu({"Font", "Size", "18"});
    Menu({"Document", "Align", "Center"});
    Menu({"File", "Save"});
    EXPECT_TRUE(wait_until([&] { return read_file(path) == "Dear reader,\nhello."; }, kWait)) << read_file(path);
    EXPECT_EQ(run_command("file -b '" + path + "'").find("text") != std::string::npos, true)
        << run_command("file -b '" + path + "'");
    EXPECT_NE(Attr(path, "wrap").find("1"), std::string::npos) << Attr(path, "wrap");
    EXPECT_NE(Attr(path, "alignment").find("2"), std::string::npos) << Attr(path, "alignment");
    EXPECT_NE(Attr(path, "styles"), "");
    EXPECT_NE(Attr(path, "VERDAN:TYPE").find("text/plain"), std::string::npos);

    // Opened again, the document comes back with its runs: saved again
    // unchanged, the attributes are the same bytes.
    std::string styles = run_command(bin_path("attrtool") + " read '" + path + "' styles --raw");
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    ASSERT_EQ(wait_team(fApp, kWait), Y_OK);
    Open({path}, "letter.txt");
    EXPECT_EQ(Text(), "Dear reader,\nhello.");
    ASSERT_EQ(fControl.Type("!"), Y_OK);
    ASSERT_EQ(fControl.PressKey(0x1e /* backspace */), Y_OK);
    Menu({"File", "Save"});
    EXPECT_TRUE(wait_until(
        [&] { return run_command(bin_path("attrtool") + " read '" + path + "' styles --raw") == styles; }, kWait));
}

TEST_F(QuillpadTest, ClosingWithChangesAsks)
{
    std::string path = fFolder + "/draft.txt";
    std::ofstream(path) << "first words";
    Open({path}, "draft.txt");
    ASSERT_EQ(fControl.Type(" and more"), Y_OK);
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    WindowInfo alert;
    std::string text;
    ASSERT_TRUE(WaitAlert(&alert, &text));
    EXPECT_EQ(text, "Save changes to the document \xE2\x80\x9C" "draft.txt\xE2\x80\x9D?");
    Press(alert, "Cancel");
    ASSERT_TRUE(AlertGone(alert));
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    ASSERT_TRUE(WaitAlert(&alert, &text));
    Press(alert, "Save");
    // Saved, then closed: the last window ends the program.
    ASSERT_EQ(wait_team(fApp, kWait), Y_OK);
    // Typed where the caret stood: at the start.
    EXPECT_EQ(read_file(path), " and morefirst words");
}

TEST_F(QuillpadTest, AReadOnlyFileIsNotWritten)
{
    std::string path = fFolder + "/fixed.txt";
    std::ofstream(path) << "carved in stone";
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Open({path}, "fixed.txt");
    EXPECT_EQ(Text(), "carved in stone");
    Menu({"Edit", "Select All"});
    Menu({"Font", "Color", "Blue"});
    Menu({"File", "Save"});
    WindowInfo alert;
    std::string text;
    ASSERT_TRUE(WaitAlert(&alert, &text));
    EXPECT_EQ(text, "File is read-only.");
    Press(alert, "OK");
    EXPECT_EQ(read_file(path), "carved in stone");
    int status = 0;
    run_command(bin_path("attrtool") + " read '" + path + "' styles", &status);
    EXPECT_NE(status, 0) << "no attribute was written";
}

// Saved as into a folder that is gone by the time Save is pressed, the
// document is not written anywhere: the window says so and forgets its
// file, so it never passes for saved under the new name.
TEST_F(QuillpadTest, SavingIntoAFolderThatIsGoneSaysSo)
{
    const std::string folder = fFolder + "/gone soon";
    fs::create_directories(folder);
    std::ofstream(folder + "/note.txt") << "words";
    Open({folder + "/note.txt"}, "note.txt");
    ASSERT_EQ(fControl.Type("more "), Y_OK);
    Menu({"File", "Save As\xE2\x80\xA6"});
    WindowInfo panel;
    ASSERT_EQ(fControl.WaitForWindow("Save As", kWait, &panel), Y_OK);
    ASSERT_EQ(fControl.Sync(panel), Y_OK);
    fs::remove_all(folder);
    ASSERT_EQ(fControl.Type("caf\xC3\xA9"), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_NO_FATAL_FAILURE(AnswerSaveError());
    EXPECT_FALSE(fs::exists(folder));
    // Still changed and with no file: Save asks for a name again.
    Menu({"File", "Save"});
    ASSERT_EQ(fControl.WaitForWindow("Save As", kWait, &panel), Y_OK);
    EXPECT_FALSE(panel.hidden);
}

// A save onto a disk without room for the longer text fails with the save
// alert before the old text is touched: the file keeps its bytes, the
// document stays changed; once there is room the same save goes through.
TEST_F(QuillpadTest, ASaveOntoAFullDiskLeavesTheOldTextWhole)
{
    std::string text;
    while (text.size() < 8 * 1024)
        text += "A line of the old text, kept whole.\n";
    SmallVolume volume;
    ASSERT_NO_FATAL_FAILURE(volume.Mount("/full", "/dev/disk/scsi/070", {{"old.txt", text}}));
    ASSERT_NO_FATAL_FAILURE(volume.Fill(0));
    const std::string path = volume.Folder() + "/old.txt";
    Open({path}, "old.txt");
    // The text twice over: more than the disk has room for.
    Menu({"Edit", "Select All"});
    Menu({"Edit", "Copy"});
    ASSERT_EQ(fControl.PressKey(Y_RIGHT_ARROW_KEY), Y_OK);
    Menu({"Edit", "Paste"});
    ASSERT_TRUE(wait_until([&] { return Text() == text + text; }, kWait));
    Menu({"File", "Save"}, false);
    ASSERT_NO_FATAL_FAILURE(AnswerSaveError());
    EXPECT_TRUE(read_file(path) == text) << "the old text changed";
    volume.Empty();
    Menu({"File", "Save"});
    EXPECT_TRUE(wait_until([&] { return read_file(path) == text + text; }, kWait)) << "saved with room";
    StopPrograms();
    volume.Unmount();
}

// A save that the disk cuts short part-way (here a file size limit the
// longer text passes) fails with the save alert and leaves the old text
// whole: nothing of it was overwritten before the disk said no.
TEST_F(QuillpadTest, ASaveCutShortPartWayLeavesTheOldTextWhole)
{
    constexpr int kLimit = 2 * 1024 * 1024;
    std::string text;
    while (text.size() < size_t(kLimit) - 40)
        text += "A line of the old text, kept whole.\n";
    text.resize(size_t(kLimit) - 4);
    const std::string path = fFolder + "/limit.txt";
    std::ofstream(path, std::ios::binary) << text;
    // Past the limit a write fails (SIGXFSZ ignored) instead of ending the program.
    fApp = Start("/bin/sh", {"-c", "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(kLimit) + " \"$0\" \"$1\"",
                                bin_path("Quillpad"), path});
    ASSERT_GE(fApp, 0);
    ASSERT_EQ(fControl.WaitForWindow("limit.txt", kWait, &fWindow), Y_OK);
    ASSERT_EQ(fControl.Type("new words "), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Text().compare(0, 10, "new words ") == 0; }, kWait));
    Menu({"File", "Save"}, false);
    ASSERT_NO_FATAL_FAILURE(AnswerSaveError());
    EXPECT_TRUE(read_file(path) == text) << "the old text changed";
}

// A save never writes into the old file: the new text goes into a file of
// its own that then takes the document's name, so that the program ended
// at any point of a save leaves the old text or the new one, never part of
// each. A reader that has the old file open still reads the old text whole;
// the document keeps its permissions and other programs' attributes, and no
// file of the save is left beside it.
TEST_F(QuillpadTest, ASaveWritesANewFileAndLeavesTheOldOneWhole)
{
    const std::string old = "The old text, longer than the new one, kept whole.\n";
    const std::string path = fFolder + "/kept.txt";
    std::ofstream(path) << old;
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(path, mode);
    int status = 0;
    run_command(bin_path("attrtool") + " write '" + path + "' note CSTR 'left by another program'", &status);
    ASSERT_EQ(status, 0);
    Open({path}, "kept.txt");
    Menu({"Edit", "Select All"});
    ASSERT_EQ(fControl.Type("new"), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Text() == "new"; }, kWait)) << Text();
    std::ifstream reader(path, std::ios::binary);
    ASSERT_TRUE(reader.good());
    Menu({"File", "Save"});
    EXPECT_TRUE(wait_until([&] { return read_file(path) == "new"; }, kWait)) << read_file(path);
    std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, old) << "the old file was written into";
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, mode);
    EXPECT_NE(Attr(path, "note").find("left by another program"), std::string::npos) << Attr(path, "note");
    EXPECT_NE(Attr(path, "VERDAN:TYPE").find("text/plain"), std::string::npos);
    EXPECT_NE(Attr(path, "styles"), "");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fFolder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> {"kept.txt"});
}

// A save removes the files that saves of Quillpads that have ended left
// beside the document, and nothing else: not those of a Quillpad that runs,
// not another program's.
TEST_F(QuillpadTest, ASaveRemovesWhatSavesOfEndedQuillpadsLeftBehind)
{
    const std::string path = fFolder + "/stale.txt";
    std::ofstream(path) << "old";
    const std::string ended = std::to_string(ended_process());
    const std::string running = std::to_string(getpid());
    const std::vector<std::string> kept = {".quillpad-" + running + "-0", ".terminal-" + ended + "-0", "quillpad-"
        + ended + "-0"};
    ASSERT_NO_FATAL_FAILURE(write_stale_file(fFolder + "/.quillpad-" + ended + "-0"));
    ASSERT_NO_FATAL_FAILURE(write_stale_file(fFolder + "/.quillpad-" + ended + "-12"));
    for (const std::string& name : kept)
        ASSERT_NO_FATAL_FAILURE(write_stale_file(fFolder + "/" + name));
    Open({path}, "stale.txt");
    Menu({"Edit", "Select All"});
    ASSERT_EQ(fControl.Type("new"), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Text() == "new"; }, kWait)) << Text();
    Menu({"File", "Save"});
    EXPECT_TRUE(wait_until([&] { return read_file(path) == "new"; }, kWait)) << read_file(path);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fFolder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = kept;
    expected.push_back("stale.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

// A file that is not UTF-8 text (Latin-1 here) is shown with its bad bytes
// replaced; saving over it asks first, and Cancel leaves its bytes alone.
TEST_F(QuillpadTest, SavingOverBytesThatAreNotUTF8Asks)
{
    std::string path = fFolder + "/latin.txt";
    const std::string bytes = "caf\xe9 cr\xe8me\n";
    std::ofstream(path, std::ios::binary) << bytes;
    Open({path}, "latin.txt");
    EXPECT_EQ(Text(), "caf\xEF\xBF\xBD cr\xEF\xBF\xBDme\n");
    Menu({"Document", "Wrap Lines"});
    Menu({"File", "Save"}, false);
    WindowInfo alert;
    std::string text;
    ASSERT_TRUE(WaitAlert(&alert, &text));
    EXPECT_EQ(text, "\xE2\x80\x9Clatin.txt\xE2\x80\x9D holds bytes that are not UTF-8 text; they are shown as "
                    "\xE2\x80\x9C\xEF\xBF\xBD\xE2\x80\x9D. Saving writes them so, and the file's own bytes are lost.");
    Press(alert, "Cancel");
    ASSERT_TRUE(AlertGone(alert));
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_EQ(read_file(path), bytes);
    // Still changed: closing asks to save.
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    ASSERT_TRUE(WaitAlert(&alert, &text));
    EXPECT_EQ(text, "Save changes to the document \xE2\x80\x9C" "latin.txt\xE2\x80\x9D?");
    Press(alert, "Cancel");
    ASSERT_TRUE(AlertGone(alert));

    // Told and saved anyway: the file holds what was shown; asked once.
    Menu({"File", "Save"}, false);
    ASSERT_TRUE(WaitAlert(&alert, &text));
    Press(alert, "Save");
    ASSERT_TRUE(AlertGone(alert));
    EXPECT_TRUE(wait_until([&] { return read_file(path) == "caf\xEF\xBF\xBD cr\xEF\xBF\xBDme\n"; }, kWait))
        << read_file(path);
    Menu({"Document", "Wrap Lines"});
    Menu({"File", "Save"});
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    ASSERT_EQ(wait_team(fApp, kWait), Y_OK) << "no alert held the window open";
}

// A file larger than the text view can hold (sparse here) is not shown in
// part: the window says so and drops it, so typing and saving never cut it.
TEST_F(QuillpadTest, AFileTooLargeToHoldIsLeftAlone)
{
    std::string path = fFolder + "/huge.txt";
    const uintmax_t size = uintmax_t(INT32_MAX) + 4096;
    std::ofstream(path) << "start";
    fs::resize_file(path, size);
    Open({path}, "huge.txt");
    WindowInfo alert;
    std::string text;
    ASSERT_TRUE(WaitAlert(&alert, &text));
    EXPECT_EQ(text, "\xE2\x80\x9Chuge.txt\xE2\x80\x9D could not be read whole: it is too large or unreadable. "
                    "It is left as it is.");
    Press(alert, "OK");
    ASSERT_TRUE(AlertGone(alert));
    EXPECT_EQ(Text(), "");
    ASSERT_EQ(fControl.Type("short"), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Text() == "short"; }, kWait)) << Text();
    // No file: Save asks for a name (the save panel) and writes nothing.
    Menu({"File", "Save"});
    EXPECT_EQ(fs::file_size(path), size);
    std::ifstream in(path);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "start");
}

TEST_F(QuillpadTest, NoArgumentsShowUntitledAndClosingEnds)
{
    Open({}, "Untitled 1");
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    EXPECT_EQ(wait_team(fApp, kWait), Y_OK);
}

// New windows cascade; past the tenth they do not land exactly on an
// earlier one, which would hide it.
TEST_F(QuillpadTest, NewWindowsDoNotCoverEarlierOnesExactly)
{
    Open({}, "Untitled 1");
    constexpr int32 kWindows = 12;
    for (int32 i = 2; i <= kWindows; i++) {
        Menu({"File", "New"});
        std::string title = "Untitled " + std::to_string(i);
        ASSERT_EQ(fControl.WaitForWindow(title.c_str(), kWait, &fWindow), Y_OK) << title;
    }
    std::vector<WindowInfo> windows;
    ASSERT_EQ(fControl.ListWindows(&windows), Y_OK);
    std::vector<YPoint> corners;
    for (const WindowInfo& window : windows) {
        if (window.team != fApp)
            continue;
        SCOPED_TRACE(window.title);
        for (YPoint corner : corners)
            EXPECT_NE(window.frame.LeftTop(), corner);
        corners.push_back(window.frame.LeftTop());
    }
    EXPECT_EQ(corners.size(), size_t(kWindows));
}

TEST_F(QuillpadTest, AWrappingWindowMadeNarrowWrapsAtItsNewWidth)
{
    Open({}, "Untitled 1");
    // One line at the window's first width.
    ASSERT_EQ(fControl.Type("a first line of text that fits the window before it is narrowed"), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Text().size() == 63; }, kWait)) << Text();
    auto value = [&](const char* bar) {
        ViewInfo view;
        return FindView(fWindow, bar, &view) ? view.value : "(no " + std::string(bar) + ")";
    };
    ASSERT_EQ(value("_HSB_"), "0");
    ASSERT_EQ(value("_VSB_"), "0");
    // The corner dragged to the smallest size, then a key typed to scroll
    // to the caret: the lines wrap at the new width, so the text is taller
    // than the view and never wider.
    YPoint corner = fWindow.frame.RightBottom() + YPoint(1, 1);
    ASSERT_EQ(fControl.Drag(corner, fWindow.frame.LeftTop() + YPoint(40, 40)), Y_OK);
    ASSERT_TRUE(wait_until(
        [&] {
            fControl.WaitForWindow("Untitled 1", kWait, &fWindow);
            return fWindow.frame.Width() == 100 && fWindow.frame.Height() == 100;
        },
        kWait))
        << fWindow.frame.Width() << "x" << fWindow.frame.Height();
    ASSERT_EQ(fControl.Type("."), Y_OK);
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_EQ(value("_HSB_"), "0");
    EXPECT_NE(value("_VSB_"), "0");
}

TEST_F(QuillpadTest, PrintSpoolsTheDocumentForThePrinter)
{
    make_test_printer();
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    ASSERT_EQ(fServices.StartSpoolard(), Y_OK);
    std::string path = fFolder + "/print.txt";
    std::ofstream(path) << "A page to print.\nAnd a second line.";
    Open({path}, "print.txt");
    Menu({"File", "Print\xE2\x80\xA6"});
    std::string log = system_path("/boot/var/log/print_test_driver");
    EXPECT_TRUE(wait_until([&] { return read_file(log).find("job Test pages=1") != std::string::npos; }, kWait))
        << read_file(log);
}

// A job that cannot be handed to the print server (its spool folder is
// a file here) is told, not dropped without a word.
TEST_F(QuillpadTest, APrintThatCannotBeSpooledSaysSo)
{
    make_test_printer();
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    ASSERT_EQ(fServices.StartSpoolard(), Y_OK);
    std::string spool;
    ASSERT_EQ(find_directory(Y_COMMON_SPOOL_DIRECTORY, &spool, true), Y_OK);
    fs::remove_all(spool);
    std::ofstream(spool) << "not a folder";
    std::string path = fFolder + "/print.txt";
    std::ofstream(path) << "A page to print.";
    Open({path}, "print.txt");
    Menu({"File", "Print\xE2\x80\xA6"}, false);
    WindowInfo alert;
    std::string said;
    ASSERT_TRUE(WaitAlert(&alert, &said));
    EXPECT_EQ(said.rfind("The document could not be printed: ", 0), 0u) << said;
    Press(alert, "OK");
    ASSERT_TRUE(AlertGone(alert));
    EXPECT_EQ(read_file(spool), "not a folder");
}

// The job dialog's page range: the pages are laid out as for the whole
// document, and only those from its first to its last page are spooled.
TEST_F(QuillpadTest, PrintSpoolsOnlyThePagesOfTheChosenRange)
{
    const std::string printer = make_test_printer();
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    ASSERT_EQ(fServices.StartSpoolard(), Y_OK);
    std::string path = fFolder + "/long.txt";
    {
        std::ofstream text(path);
        for (int line = 1; line <= 200; line++)
            text << "Line " << line << " of a document of several pages\n";
    }
    Open({path}, "long.txt");
    auto print = [&](size_t jobs) {
        Menu({"File", "Print\xE2\x80\xA6"});
        EXPECT_TRUE(wait_until([&] { return printed_jobs().size() == jobs; }, kWait)) << printed_jobs().size();
        return jobs <= printed_jobs().size() ? printed_jobs()[jobs - 1] : std::string();
    };
    expect_printed_ranges(printer, print, {{"2-3", 1, 3}, {"3-3", 2, 3}, {"2-1000", 1, SIZE_MAX}});
}

// Every line of a document of several pages reaches an inkjet printer's
// paper: the text rows of the pages that the driver sent, counted as runs of
// dot rows with white rows between them, add up to the document's lines.
TEST_F(QuillpadTest, PrintedPagesKeepTheirLastLinesOnTheInkjetPrinter)
{
    std::string settings;
    ASSERT_EQ(find_directory(Y_COMMON_SETTINGS_DIRECTORY, &settings, true), Y_OK);
    fs::create_directories(settings + "/Epson");
    fs::copy_file(add_on_path("test_printer_model"), settings + "/Epson/Model");
    fs::create_directories(settings + "/printers");
    {
        // An inkjet printer on the first parallel port, the current one.
        YFile node((settings + "/printers/Inkjet").c_str(), Y_READ_WRITE | Y_CREATE_FILE);
        ASSERT_EQ(node.InitCheck(), Y_OK);
        node.WriteAttr("Driver Name", 'TEXT', 0, "Inkara", 7);
        const std::pair<const char*, std::string> texts[] = {{"_addon_path", settings + "/Epson/Model"},
            {"Printer Name", "Inkjet"}, {"Output", "parallel1"}, {"status", "free"}};
        for (const auto& [name, value] : texts)
            ASSERT_GT(node.WriteAttr(name, 'CSTR', 0, value.c_str(), value.size() + 1), 0);
        const std::pair<const char*, uint32> numbers[] = {
            {"_printer_output", 0}, {"_memory_usage", 10}, {"_cpu_usage", 10}};
        for (const auto& [name, value] : numbers)
            ASSERT_EQ(node.WriteAttr(name, 'ULNG', 0, &value, 4), 4);
        char current[256] = "Inkjet";
        std::ofstream(settings + "/printer_data").write(current, sizeof current);
    }
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    ASSERT_EQ(fServices.StartSpoolard(), Y_OK);
    constexpr int kLines = 150;
    std::string path = fFolder + "/lines.txt";
    {
        std::ofstream text(path);
        for (int line = 1; line <= kLines; line++)
            text << "Line " << line << " of the document\n";
    }
    Open({path}, "lines.txt");
    // The page setup first (a window has none yet), then the job dialog.
    Menu({"File", "Print\xE2\x80\xA6"}, false);
    for (const char* dialog : {"Page Setup", "Inkjet"}) {
        WindowInfo window;
        ASSERT_EQ(fControl.WaitForWindow(dialog, kWait, &window), Y_OK) << dialog;
        ASSERT_EQ(fControl.Sync(window), Y_OK);
        click_view(fControl, window, std::string(dialog) == "Page Setup" ? "bt:ok" : "bt:print");
        ASSERT_TRUE(window_gone(fControl, window, kWait)) << dialog;
    }
    const std::string port = system_path("/var/parallel/parallel1");
    escp_test::Document document;
    ASSERT_TRUE(wait_until(
        [&] {
            std::error_code error;
            if (!fs::is_empty(system_path("/boot/var/spool"), error))
                return false;
            document = escp_test::decode(read_file(port));
            return document.error.empty() && !document.pages.empty();
        },
        kWait))
        << document.error;
    ASSERT_GE(document.pages.size(), 2u);
    size_t lines = 0;
    for (const escp_test::Page& page : document.pages) {
        std::set<int64_t> rows;
        for (const auto& [colour, dots] : page.dots)
            for (const auto& dot : dots)
                rows.insert(dot.first);
        int64_t previous = -2;
        for (int64_t row : rows) {
            if (row != previous + 1)
                lines++;
            previous = row;
        }
    }
    EXPECT_EQ(lines, size_t(kLines)) << document.pages.size() << " pages";
}

// A later start with a file that a window already shows, from a command
// line or by the roster, brings that window forward and opens no second one.
TEST_F(QuillpadTest, ALaterStartWithAnOpenFileBringsItsWindowForward)
{
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    std::ofstream(fFolder + "/first.txt") << "first";
    std::ofstream(fFolder + "/second.txt") << "second";
    Open({fFolder + "/first.txt", fFolder + "/second.txt"}, "first.txt");
    ASSERT_TRUE(title_active(fControl, "second.txt", kWait));
    int status = -1;
    run_command("cd '" + fFolder + "' && " + bin_path("Quillpad") + " first.txt", &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(title_active(fControl, "first.txt", kWait));
    // The same by the roster, as a double-click on the file does.
    entry_ref app, document;
    ASSERT_EQ(get_ref_for_path(bin_path("Quillpad").c_str(), &app), Y_OK);
    ASSERT_EQ(get_ref_for_path((fFolder + "/second.txt").c_str(), &document), Y_OK);
    YMessage refs(Y_REFS_RECEIVED);
    refs.AddRef("refs", &document);
    team_id team = -1;
    EXPECT_EQ(yeb_roster->Launch(&app, &refs, &team), Y_ALREADY_RUNNING);
    EXPECT_EQ(team, fApp);
    EXPECT_TRUE(title_active(fControl, "second.txt", kWait));
    std::vector<WindowInfo> windows;
    ASSERT_EQ(fControl.ListWindows(&windows), Y_OK);
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(), [](const WindowInfo& w) { return w.title == "first.txt"; }), 1);
}

TEST(QuillpadLive, TypedIntoWithXdotoolUnderXvfb)
{
    ASSERT_TRUE(have_tool("xdotool", "xdotool"));
    Services services;
    std::string display;
    ASSERT_TRUE(start_live_display(services, "800x600x24", "640x480", &display));
    std::string path = root_path() + "/live.txt";
    std::ofstream(path) << "";
    team_id app = start_team(bin_path("Quillpad"), {path});
    ASSERT_GE(app, 0);
    DisplayControl control;
    WindowInfo window;
    ASSERT_EQ(control.WaitForWindow("live.txt", kWait, &window), Y_OK);
    EXPECT_TRUE(verdan_test::labels_fit(control, window));
    std::string id = verdan_xdotool_window(display);
    ASSERT_FALSE(id.empty());
    // A real click into the text, then real keys.
    YPoint inText = window.frame.LeftTop() + YPoint(100, 100);
    EXPECT_EQ(x_click(display, id, inText), 0);
    EXPECT_EQ(run_shell("DISPLAY=" + display + " xdotool type --window " + id + " 'typed live'").status, 0);
    std::string text;
    EXPECT_TRUE(wait_until(
        [&] {
            std::vector<ViewInfo> views;
            control.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts, "text");
            text = views.empty() ? "" : views[0].text;
            return text == "typed live";
        },
        kWait))
        << text;
    // What the X server shows, for a person to look at (kept where
    // QUILLPAD_LIVE_PICTURE names).
    Screenshot photo;
    EXPECT_TRUE(keep_live_picture(display, "QUILLPAD_LIVE_PICTURE", &photo));
    stop_team(app);
}

TEST_F(QuillpadTest, ReplaceInAllWindows)
{
    std::string one = fFolder + "/one.txt", two = fFolder + "/two.txt";
    std::ofstream(one) << "cat and cat";
    std::ofstream(two) << "a cat, a Cat";
    Open({one, two}, "one.txt");
    WindowInfo first = fWindow;
    ASSERT_EQ(fControl.WaitForWindow("two.txt", kWait, &fWindow), Y_OK);
    WindowInfo dialog;
    ASSERT_NO_FATAL_FAILURE(OpenReplace("cat", "dog", &dialog));
    // Backwards on, then all windows: wrap on, backwards off, both fixed.
    ClickView(dialog, "backwards");
    ClickView(dialog, "all_docs");
    ViewInfo box;
    ASSERT_TRUE(FindView(dialog, "wrap", &box));
    EXPECT_EQ(box.value, "1");
    ASSERT_TRUE(FindView(dialog, "backwards", &box));
    EXPECT_EQ(box.value, "0");
    // Off again: the boxes as they were.
    ClickView(dialog, "all_docs");
    ASSERT_TRUE(FindView(dialog, "backwards", &box));
    EXPECT_EQ(box.value, "1");
    ASSERT_TRUE(FindView(dialog, "wrap", &box));
    EXPECT_EQ(box.value, "0");
    ClickView(dialog, "all_docs");
    ClickView(dialog, "Replace All", true);
    // Every window, from its start, case aside.
    EXPECT_TRUE(wait_until([&] { return TextOf(first) == "dog and dog"; }, kWait)) << TextOf(first);
    EXPECT_TRUE(wait_until([&] { return TextOf(fWindow) == "a dog, a dog"; }, kWait)) << TextOf(fWindow);
}

// A read-only file's window is shown, not edited: a replace in every
// window passes it over, and so does one asked in it.
TEST_F(QuillpadTest, ReplaceLeavesAReadOnlyDocumentAlone)
{
    std::string fixed = fFolder + "/fixed.txt", open = fFolder + "/open.txt";
    std::ofstream(fixed) << "cat and cat";
    std::ofstream(open) << "a cat";
    fs::permissions(fixed, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Open({fixed, open}, "fixed.txt");
    WindowInfo readOnly = fWindow;
    ASSERT_EQ(fControl.WaitForWindow("open.txt", kWait, &fWindow), Y_OK);
    WindowInfo dialog;
    ASSERT_NO_FATAL_FAILURE(OpenReplace("cat", "dog", &dialog));
    ClickView(dialog, "all_docs");
    ClickView(dialog, "Replace All", true);
    EXPECT_TRUE(wait_until([&] { return TextOf(fWindow) == "a dog"; }, kWait)) << TextOf(fWindow);
    ASSERT_EQ(fControl.Sync(readOnly), Y_OK);
    EXPECT_EQ(TextOf(readOnly), "cat and cat");

    // Replace Same in the read-only window itself.
    fWindow = readOnly;
    Menu({"Edit", "Replace Same"});
    EXPECT_EQ(TextOf(readOnly), "cat and cat");
    Menu({"File", "Close"}, false);
    // Nothing changed, so nothing to ask: the window closes.
    EXPECT_TRUE(window_gone(fControl, readOnly, kWait));
    EXPECT_EQ(read_file(fixed), "cat and cat");
}

TEST_F(QuillpadTest, FindTakesTheFirst39Bytes)
{
    std::string path = fFolder + "/long.txt";
    std::ofstream(path) << std::string(60, 'a');
    Open({path}, "long.txt");
    Menu({"Edit", "Find\xE2\x80\xA6"}, false);
    WindowInfo dialog;
    ASSERT_EQ(fControl.WaitForWindow("Find", kWait, &dialog), Y_OK);
    ASSERT_EQ(fControl.Type(std::string(60, 'a').c_str()), Y_OK);
    ClickView(dialog, "ok", true);
    ASSERT_TRUE(AlertGone(dialog));
    // The found text is selected: typing replaces those 39 bytes.
    ASSERT_EQ(fControl.Type("Z"), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Text() == "Z" + std::string(21, 'a'); }, kWait)) << Text();
}

// Enter in a field of the find and replace dialogs is the default button:
// the dialog closes and does its work, no new line typed into the field.
TEST_F(QuillpadTest, EnterInADialogsFieldIsItsDefaultButton)
{
    const struct {
        const char* item;
        const char* title;
        bool replace;
        const char* typedAfter;
        const char* text;
    } cases[] = {
        {"Find\xE2\x80\xA6", "Find", false, "dog", "dog and cat"},
        {"Replace\xE2\x80\xA6", "Replace", true, "", "dog and cat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::string path = fFolder + "/enter.txt";
        std::ofstream(path) << "cat and cat";
        Open({path}, "enter.txt");
        Menu({"Edit", c.item}, false);
        WindowInfo dialog;
        ASSERT_EQ(fControl.WaitForWindow(c.title, kWait, &dialog), Y_OK);
        ASSERT_EQ(fControl.Type("cat"), Y_OK);
        if (c.replace) {
            ClickView(dialog, "te2");
            ASSERT_EQ(fControl.Type("dog"), Y_OK);
        }
        ASSERT_EQ(fControl.Sync(dialog), Y_OK);
        ASSERT_EQ(fControl.PressKey(0x47 /* Enter */), Y_OK);
        ASSERT_TRUE(AlertGone(dialog));
        if (*c.typedAfter != '\0') {
            ASSERT_EQ(fControl.Type(c.typedAfter), Y_OK);
        }
        EXPECT_TRUE(wait_until([&] { return Text() == c.text; }, kWait)) << Text();
        // Closed unsaved: the next case starts from the file as written.
        ASSERT_EQ(fControl.Close(fWindow), Y_OK);
        WindowInfo alert;
        std::string text;
        ASSERT_TRUE(WaitAlert(&alert, &text));
        Press(alert, "Don't Save");
        ASSERT_EQ(wait_team(fApp, kWait), Y_OK);
    }
}

// The keyboard alone in the replace dialog: Tab moves from "Find:" to
// "Replace with:" (no tab typed), Shift-Tab back; Escape is Cancel,
// wherever the focus is, and nothing is replaced.
TEST_F(QuillpadTest, TabMovesThroughADialogsFieldsAndEscapeCancels)
{
    std::string path = fFolder + "/keys.txt";
    std::ofstream(path) << "cat and cat";
    Open({path}, "keys.txt");
    auto focusOf = [&](const WindowInfo& dialog) {
        std::vector<ViewInfo> views;
        std::string focus;
        fControl.ListViews(dialog, &views, &focus, DisplayControl::kWholeTexts);
        return focus;
    };
    Menu({"Edit", "Replace\xE2\x80\xA6"}, false);
    WindowInfo dialog;
    ASSERT_EQ(fControl.WaitForWindow("Replace", kWait, &dialog), Y_OK);
    ASSERT_EQ(fControl.Type("cat"), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_TAB_KEY), Y_OK);
    ASSERT_EQ(fControl.Sync(dialog), Y_OK);
    EXPECT_EQ(focusOf(dialog), "te2");
    ASSERT_EQ(fControl.PressKey(Y_TAB_KEY, Y_SHIFT_KEY), Y_OK);
    ASSERT_EQ(fControl.Sync(dialog), Y_OK);
    EXPECT_EQ(focusOf(dialog), "te1");
    ASSERT_EQ(fControl.PressKey(Y_TAB_KEY), Y_OK);
    ASSERT_EQ(fControl.Type("dog"), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_TAB_KEY), Y_OK);
    ASSERT_EQ(fControl.Sync(dialog), Y_OK);
    EXPECT_EQ(focusOf(dialog), "backwards");
    ViewInfo field;
    ASSERT_TRUE(FindView(dialog, "te1", &field));
    EXPECT_EQ(field.text, "cat");
    ASSERT_TRUE(FindView(dialog, "te2", &field));
    EXPECT_EQ(field.text, "dog");
    ASSERT_EQ(fControl.PressKey(Y_ESCAPE_KEY), Y_OK);
    ASSERT_TRUE(AlertGone(dialog));
    // Cancelled: the find state took nothing, so Replace Same changes nothing.
    Menu({"Edit", "Replace Same"});
    EXPECT_EQ(Text(), "cat and cat");

    // Enter after tabbing to the second field still replaces.
    Menu({"Edit", "Replace\xE2\x80\xA6"}, false);
    ASSERT_EQ(fControl.WaitForWindow("Replace", kWait, &dialog), Y_OK);
    ASSERT_EQ(fControl.Type("cat"), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_TAB_KEY), Y_OK);
    ASSERT_EQ(fControl.Type("dog"), Y_OK);
    ASSERT_EQ(fControl.Sync(dialog), Y_OK);
    ASSERT_EQ(fControl.PressKey(0x47 /* Enter */), Y_OK);
    ASSERT_TRUE(AlertGone(dialog));
    EXPECT_TRUE(wait_until([&] { return Text() == "dog and cat"; }, kWait)) << Text();
}

TEST(QuillpadFindText, CutsNeverSplitACharacter)
{
    const struct {
        std::string text;
        size_t limit;
        std::string cut;
    } cases[] = {
        {std::string(60, 'a'), 39, std::string(39, 'a')},
        {std::string(38, 'a') + "\xC3\xA9" + "b", 39, std::string(38, 'a')},
        {std::string(37, 'a') + "\xC3\xA9" + "b", 39, std::string(37, 'a') + "\xC3\xA9"},
        {std::string(38, 'a') + "\xE2\x82\xAC", 40, std::string(38, 'a')},
        {"short", 39, "short"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cut_utf8(c.text.c_str(), c.text.size(), c.limit), c.cut) << c.text.size();
}

TEST_F(QuillpadTest, TheReplaceDialogGolden)
{
    std::string path = fFolder + "/dialog.txt";
    std::ofstream(path) << "some text";
    Open({path}, "dialog.txt");
    Menu({"Edit", "Replace\xE2\x80\xA6"}, false);
    WindowInfo dialog;
    ASSERT_EQ(fControl.WaitForWindow("Replace", kWait, &dialog), Y_OK);
    ASSERT_EQ(fControl.Type("needle"), Y_OK);
    EXPECT_TRUE(matches_golden(fControl, dialog.id, "quillpad_replace", kWait));
    ClickView(dialog, "cancel", true);
    EXPECT_TRUE(AlertGone(dialog));
    // Cancelled: nothing was replaced, and the window answers again.
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_EQ(Text(), "some text");
}

// The window with styled text and its Font menu open, the selection's size
// and colour marked, on a screen of 32 and of 8 bits.
TEST_F(QuillpadTest, TheFontMenuOpenOverStyledTextGolden)
{
    std::string path = fFolder + "/styled.txt";
    std::ofstream(path) << "";
    Open({path}, "styled.txt");
    ASSERT_EQ(fControl.Type("Plain words\nlarge and red"), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Text() == "Plain words\nlarge and red"; }, kWait)) << Text();
    for (int i = 0; i < 13; i++)
        ASSERT_EQ(fControl.PressKey(Y_LEFT_ARROW_KEY, Y_SHIFT_KEY), Y_OK);
    Menu({"Font", "Size", "24"});
    Menu({"Font", "Color", "Red"});

    ViewInfo bar;
    ASSERT_TRUE(FindView(fWindow, "mbar", &bar));
    YRect title;
    for (const MenuItemInfo& item : bar.items)
        if (item.label == "Font")
            title = item.frame;
    ASSERT_TRUE(title.IsValid());
    YPoint where = fWindow.frame.LeftTop() + YPoint(std::floor((title.left + title.right) / 2), title.top + 5);
    auto menuOpen = [&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.title == "Font" && !w.hidden && w.team == fApp)
                return true;
        return false;
    };
    for (const char* bits : {"32", "8"}) {
        SCOPED_TRACE(bits);
        ASSERT_TRUE(switch_screen(std::string("800x600x") + bits));
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
        ASSERT_EQ(fControl.Click(where), Y_OK);
        ASSERT_TRUE(wait_until(menuOpen, kWait));
        EXPECT_TRUE(matches_golden(fControl, -1, std::string("quillpad_font_menu_") + bits, kWait));
        ASSERT_EQ(fControl.PressKey(Y_ESCAPE_KEY), Y_OK);
        ASSERT_TRUE(wait_until([&] { return !menuOpen(); }, kWait));
    }
}

// The find dialog with a text typed and a box checked, on a screen of 32
// and of 8 bits; Find with it selects the first match after the caret.
TEST_F(QuillpadTest, TheFindDialogGoldens)
{
    std::string path = fFolder + "/find.txt";
    std::ofstream(path) << "a needle in a haystack";
    Open({path}, "find.txt");
    Menu({"Edit", "Find\xE2\x80\xA6"}, false);
    WindowInfo dialog;
    ASSERT_EQ(fControl.WaitForWindow("Find", kWait, &dialog), Y_OK);
    ASSERT_EQ(fControl.Type("hay"), Y_OK);
    ClickView(dialog, "wrap");
    for (const char* bits : {"32", "8"}) {
        SCOPED_TRACE(bits);
        ASSERT_TRUE(switch_screen(std::string("800x600x") + bits));
        ASSERT_EQ(fControl.Sync(dialog), Y_OK);
        EXPECT_TRUE(matches_golden(fControl, dialog.id, std::string("quillpad_find_") + bits, kWait));
    }
    ClickView(dialog, "ok", true);
    ASSERT_TRUE(AlertGone(dialog));
    // The found text is selected: typing replaces it.
    ASSERT_EQ(fControl.Type("st"), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Text() == "a needle in a ststack"; }, kWait)) << Text();
}

// Replace All in a large text with many matches: every one is replaced,
// in one pass down the text (looking again through the whole text after
// each replacement, 400,000 matches in 4 MB took hours), what the
// replacements put in is never looked into, and the styles of the text
// between the matches stay; the caret ends after the last replacement.
TEST(QuillpadReplace, EveryMatchOfALargeTextIsReplacedOnce)
{
    YRect frame(0, 0, 399, 299);
    YBitmap bitmap(frame, Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
    auto* view = new CTextView(frame, "text", frame.InsetByCopy(3, 3));
    view->SetStylable(true);
    bitmap.AddChild(view);
    ASSERT_TRUE(bitmap.Lock());
    std::string text, expected;
    const int32 matches = 400000;
    for (int32 i = 0; i < matches; i++) {
        text += i % 8 == 0 ? "an ox\n" : "an ox ";
        expected += i % 8 == 0 ? "an oxox\n" : "an oxox ";
    }
    text += "ox";
    expected += "oxox";
    view->SetText(text.c_str(), int32(text.size()));
    // The first line in bold.
    YFont bold(*yeb_bold_font);
    view->SetFontAndColor(0, 6, &bold, Y_FONT_ALL);
    view->Select(0, 0);
    // Each "ox" becomes "oxox": looking into what was put in would find
    // more and more.
    EXPECT_EQ(view->Replace(false, "ox", "oxox", true, true, true), matches + 1);
    EXPECT_EQ(std::string(view->Text(), size_t(view->TextLength())), expected);
    int32 start, end;
    view->GetSelection(&start, &end);
    EXPECT_EQ(start, int32(expected.size()));
    EXPECT_EQ(end, start);
    YFont font;
    view->GetFontAndColor(1, &font);
    EXPECT_EQ(font.FamilyAndStyle(), bold.FamilyAndStyle());
    view->GetFontAndColor(20, &font);
    EXPECT_NE(font.FamilyAndStyle(), bold.FamilyAndStyle());
    // From a match selected in the middle: only the ones from it on.
    view->SetText("ox ox ox ox", 11);
    view->Select(3, 5);
    EXPECT_EQ(view->Replace(false, "ox", "cow", true, false, true), 3);
    EXPECT_EQ(std::string(view->Text(), size_t(view->TextLength())), "ox cow cow cow");
    // Once: only the next.
    view->Select(0, 0);
    EXPECT_EQ(view->Replace(true, "cow", "ox", true, false, true), 1);
    EXPECT_EQ(std::string(view->Text(), size_t(view->TextLength())), "ox ox cow cow");
    bitmap.Unlock();
}
