// Byteview as a person uses it, across processes in the headless display
// server: files and disk images opened, blocks read, edited, undone and
// written (checked with cmp and dd), navigation, the write question, a
// read-only device, the find panel, and the window's looks.

#include "DisplayControl.h"
#include "InterfaceDefs.h"
#include <testing/LabelFits.h>
#include <testing/ViewClicks.h>
#include "testing/Goldens.h"

#include <testing/Alerts.h>
#include <ground/FindDirectory.h>
#include <testing/TestPrinter.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

using namespace verdan_test;
using namespace yeb::display;

namespace {

const bigtime_t kWait = 30000000;
const uint32 kS = 0x3d, kZ = 0x4c;   // the keys that type "s" and "z"

std::vector<uint8> RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8> bytes(size);
    for (uint8& b : bytes)
        b = uint8(random());
    return bytes;
}

void WriteFile(const std::string& path, const std::vector<uint8>& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// The dump's rows as the content view shows them, for `bytes`.
std::string Dump(const uint8* bytes, size_t length)
{
    std::string text;
    char cell[16];
    for (size_t r = 0; r < (length + 15) / 16; r++) {
        snprintf(cell, sizeof cell, "%.4x ", unsigned(16 * r));
        text += cell;
        std::string chars;
        for (size_t j = 0; j < 16 && 16 * r + j < length; j++) {
            snprintf(cell, sizeof cell, " %.2x", bytes[16 * r + j]);
            text += cell;
            chars += bytes[16 * r + j] >= 0x20 && bytes[16 * r + j] <= 0x7E ? char(bytes[16 * r + j]) : '.';
        }
        text += "  " + chars + "\n";
    }
    return text;
}

class ByteviewTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(fServices.StartDisplay("1024x768"), Y_OK); }
    void TearDown() override
    {
        if (fTeam >= 0)
            stop_team(fTeam);
    }
    void Start(const std::string& argument, const char* title)
    {
        fTeam = start_team(bin_path("Byteview"), {argument});
        ASSERT_GE(fTeam, 0);
        ASSERT_EQ(fControl.WaitForWindow(title, kWait, &fWindow), Y_OK) << ShownWindows();
        ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    }
    // The windows and their texts, for a failure's message.
    std::string ShownWindows()
    {
        std::string out;
        std::vector<WindowInfo> all;
        fControl.ListWindows(&all);
        for (const WindowInfo& w : all) {
            out += "window \"" + w.title + "\":";
            std::vector<ViewInfo> views;
            fControl.ListViews(w, &views, nullptr, 200);
            for (const ViewInfo& v : views)
                if (!v.text.empty())
                    out += " [" + v.text + "]";
            out += "\n";
        }
        return out;
    }
    std::string Text(const char* name, bool value = false)
    {
        std::vector<ViewInfo> views;
        fControl.ListViews(fWindow, &views, nullptr, DisplayControl::kWholeTexts, name);
        return views.empty() ? "?" : value ? views[0].value : views[0].text;
    }
    // The dump, and its selection as "start,end".
    std::string Shown() { return Text("d_content"); }
    std::string Selection() { return Text("d_content", true); }
    bool Shows(const char* name, const std::string& text)
    {
        return wait_until([&] { return Text(name) == text; }, kWait);
    }
    void Menu(const std::vector<std::string>& labels)
    {
        std::string error;
        ASSERT_EQ(fControl.ChooseMenu(fWindow, labels, &error), Y_OK) << error;
    }
    void Answer(const std::string& text, const char* button)
    {
        ASSERT_TRUE(answer_alert(fControl, text, button, kWait)) << "no alert \"" << text << "\" with " << button;
    }
    bool SameAs(const std::string& path, const std::vector<uint8>& bytes)
    {
        std::string expected = root_path() + "/expected.bin";
        WriteFile(expected, bytes);
        int status = -1;
        std::string output = run_command("cmp " + expected + " " + path, &status);
        if (status != 0)
            ADD_FAILURE() << output;
        return status == 0;
    }

    Services fServices;
    DisplayControl fControl;
    WindowInfo fWindow;
    team_id fTeam = -1;
};

TEST_F(ByteviewTest, AFileIsEditedUndoneAndWrittenBlockByBlock)
{
    std::vector<uint8> bytes = RandomBytes(1000, 1);
    const std::string path = system_path("/boot/home/data.bin");
    WriteFile(path, bytes);
    Start("/boot/home/data.bin", "data.bin");
    // 1000 bytes in 512-byte blocks: two blocks, the first shown.
    EXPECT_TRUE(Shows("d_content", Dump(bytes.data(), 512)));
    EXPECT_EQ(Text("block"), "0x0");
    EXPECT_EQ(Text("total"), "of 0x2");

    // Two hexadecimal digits make a byte and move on; Write puts it in the file.
    ASSERT_EQ(fControl.Type("41ff"), Y_OK);
    bytes[0] = 0x41;
    bytes[1] = 0xff;
    ASSERT_TRUE(wait_until([&] { return Shown() == Dump(bytes.data(), 512); }, kWait)) << Shown().substr(0, 200);
    EXPECT_EQ(Selection(), "2,2");
    EXPECT_TRUE(Shows("offset", "0x2"));
    ASSERT_EQ(fControl.PressKey(kS, Y_COMMAND_KEY), Y_OK);
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_TRUE(SameAs(path, bytes));

    // Undo shows the block as last written; writing that changes nothing.
    ASSERT_EQ(fControl.Type("00"), Y_OK);
    ASSERT_EQ(fControl.PressKey(kZ, Y_COMMAND_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Shown() == Dump(bytes.data(), 512); }, kWait)) << Shown();
    ASSERT_EQ(fControl.PressKey(kS, Y_COMMAND_KEY), Y_OK);
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_TRUE(SameAs(path, bytes));

    // The last block holds the 488 bytes left; its edit is written at 512.
    Menu({"Block", "Next"});
    ASSERT_TRUE(Shows("block", "0x1"));
    EXPECT_TRUE(Shows("d_content", Dump(bytes.data() + 512, 488)));
    ASSERT_EQ(fControl.Type("ee"), Y_OK);
    bytes[512] = 0xee;
    ASSERT_TRUE(wait_until([&] { return Shown() == Dump(bytes.data() + 512, 488); }, kWait));
    Menu({"Block", "Write"});
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_TRUE(SameAs(path, bytes));

    // Leaving an edited block asks first: Cancel stays, Don't Write goes.
    ASSERT_EQ(fControl.Type("1"), Y_OK);
    Menu({"Block", "Previous"});
    Answer("Write changes before reading next block?", "Cancel");
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_EQ(Text("block"), "0x1");
    Menu({"Block", "Previous"});
    Answer("Write changes before reading next block?", "Don't Write");
    EXPECT_TRUE(Shows("block", "0x0"));
    EXPECT_TRUE(SameAs(path, bytes));

    // The base changes the header and the offsets.
    Menu({"Edit", "Base", "Decimal"});
    EXPECT_TRUE(Shows("total", "of 2"));
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    status_t exitValue = -1;
    EXPECT_EQ(wait_team(fTeam, kWait, &exitValue), Y_OK);
    fTeam = -1;
    // The settings, 28 bytes, keep the base.
    std::string settings = read_file(system_path("/boot/home/config/settings/Byteview_data"));
    ASSERT_EQ(settings.size(), 28u);
    int32 base = 0;
    memcpy(&base, settings.data() + 16, 4);
    EXPECT_EQ(base, 10);
}

// Two copies of Byteview: each keeps the option its user changed, and the
// one closed last does not put back what the other had changed.
// Tab goes from the hexadecimal column to the character column, where
// typing puts the characters in; the next Tab leaves the dump for the block
// field and Shift-Tab comes back to the character column.
TEST_F(ByteviewTest, TabGoesThroughTheDumpsColumnsBeforeLeavingIt)
{
    std::vector<uint8> bytes(64, 0);
    WriteFile(system_path("/boot/home/tabs.bin"), bytes);
    Start("/boot/home/tabs.bin", "tabs.bin");
    auto focus = [&] {
        std::vector<ViewInfo> views;
        std::string name;
        fControl.ListViews(fWindow, &views, &name);
        return name;
    };
    ASSERT_TRUE(wait_until([&] { return focus() == "d_content"; }, kWait));
    ASSERT_EQ(fControl.Type("41"), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_TAB_KEY), Y_OK);
    ASSERT_EQ(fControl.Type("Z"), Y_OK);
    bytes[0] = 0x41;
    bytes[1] = 'Z';
    ASSERT_TRUE(wait_until([&] { return Shown() == Dump(bytes.data(), 64); }, kWait)) << Shown();
    EXPECT_EQ(focus(), "d_content");
    ASSERT_EQ(fControl.PressKey(Y_TAB_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return focus() == "_input_"; }, kWait)) << focus();
    ASSERT_EQ(fControl.PressKey(Y_TAB_KEY, Y_SHIFT_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return focus() == "d_content"; }, kWait)) << focus();
    ASSERT_EQ(fControl.Type("Y"), Y_OK);
    bytes[2] = 'Y';
    EXPECT_TRUE(wait_until([&] { return Shown() == Dump(bytes.data(), 64); }, kWait)) << Shown();
}

TEST_F(ByteviewTest, TwoCopiesKeepEachOthersOptions)
{
    WriteFile(system_path("/boot/home/one.bin"), RandomBytes(1000, 5));
    WriteFile(system_path("/boot/home/two.bin"), RandomBytes(1000, 6));
    const std::string settings = system_path("/boot/home/config/settings/Byteview_data");
    std::filesystem::remove(settings);
    Start("/boot/home/one.bin", "one.bin");
    const team_id first = fTeam;
    const WindowInfo firstWindow = fWindow;
    Start("/boot/home/two.bin", "two.bin");
    const team_id second = fTeam;
    const WindowInfo secondWindow = fWindow;
    ASSERT_NE(first, second);
    auto close = [&](const WindowInfo& window, team_id team) {
        ASSERT_EQ(fControl.Close(window), Y_OK);
        ASSERT_EQ(wait_team(team, kWait), Y_OK);
    };
    fWindow = firstWindow;
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    Menu({"Edit", "Base", "Decimal"});
    EXPECT_TRUE(Shows("total", "of 2"));
    close(firstWindow, first);
    fWindow = secondWindow;
    fTeam = second;
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    Menu({"Edit", "Font Size", "14"});
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    close(secondWindow, second);
    fTeam = -1;
    std::string bytes = read_file(settings);
    ASSERT_EQ(bytes.size(), 28u);
    int32 base = 0, fontSize = 0;
    memcpy(&base, bytes.data() + 16, 4);
    memcpy(&fontSize, bytes.data() + 20, 4);
    EXPECT_EQ(base, 10);
    EXPECT_EQ(fontSize, 14);
}

// A kept frame that no window could have had (a damaged Byteview_data)
// gives the window of a first start, shown; its frame is kept on closing.
TEST_F(ByteviewTest, AKeptFrameNoWindowCouldHaveIsNotUsed)
{
    const std::string path = system_path("/boot/home/data.bin");
    WriteFile(path, RandomBytes(1000, 3));
    const std::string settings = system_path("/boot/home/config/settings/Byteview_data");
    std::filesystem::remove(settings);
    auto stop = [&] {
        ASSERT_EQ(fControl.Close(fWindow), Y_OK);
        ASSERT_EQ(wait_team(fTeam, kWait), Y_OK);
        fTeam = -1;
    };
    auto kept = [&] {
        std::string bytes = read_file(settings);
        float back[4] = {0, 0, 0, 0};
        if (bytes.size() == 28u)
            memcpy(back, bytes.data(), sizeof back);
        return YRect(back[0], back[1], back[2], back[3]);
    };
    Start("/boot/home/data.bin", "data.bin");
    stop();
    const YRect first = kept();
    ASSERT_TRUE(first.IsValid());
    const std::string good = read_file(settings);
    const float nan = std::nanf("");
    const struct {
        const char* name;
        float frame[4];
    } cases[] = {
        {"larger than the screen", {6, 25, 50000, 50000}},
        {"not a number", {6, 25, nan, nan}},
        {"turned inside out", {400, 300, 100, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame damaged, the probe settings after it as they were.
        std::vector<uint8> bytes(good.begin(), good.end());
        memcpy(bytes.data(), c.frame, sizeof c.frame);
        WriteFile(settings, bytes);
        Start("/boot/home/data.bin", "data.bin");
        EXPECT_EQ(fWindow.frame.LeftTop(), first.LeftTop());
        stop();
        EXPECT_EQ(kept(), first);
    }
}

TEST_F(ByteviewTest, ADiskImageShowsItsBlocksAsDdReadsThemAndAReadOnlyOneRefusesEdits)
{
    const std::string image = root_path() + "/disk.img";
    WriteFile(image, RandomBytes(64 * 512, 2));
    int status = -1;
    run_command(bin_path("hwctl") + " add-disk " + image + " /dev/disk/scsi/050 read_only=1", &status);
    ASSERT_EQ(status, 0);
    Start("/dev/disk/scsi/050/raw", "/dev/disk/scsi/050/raw");
    auto block = [&](int n) {
        std::string out = root_path() + "/block.bin";
        run_command("dd if=" + image + " of=" + out + " bs=512 skip=" + std::to_string(n) + " count=1 status=none");
        std::string b = read_file(out);
        return Dump(reinterpret_cast<const uint8*>(b.data()), b.size());
    };
    EXPECT_TRUE(wait_until([&] { return Shown() == block(0); }, kWait)) << Shown();
    EXPECT_EQ(Text("total"), "of 0x40");
    // Command-End: the last block.
    ASSERT_EQ(fControl.HoldModifiers(Y_COMMAND_KEY, true), Y_OK);
    ASSERT_EQ(fControl.Key(Y_END_KEY, true), Y_OK);
    EXPECT_TRUE(Shows("block", "0x3f"));
    ASSERT_EQ(fControl.Key(Y_END_KEY, false), Y_OK);
    ASSERT_EQ(fControl.HoldModifiers(Y_COMMAND_KEY, false), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Shown() == block(63); }, kWait));
    // Read-only: typing changes nothing.
    ASSERT_EQ(fControl.Type("00"), Y_OK);
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_EQ(Shown(), block(63));
}

// A disk taken out of the machine while its window shows it: writing the
// edited block fails with the platform's status in the alert, and the
// block stays edited.
TEST_F(ByteviewTest, WritingToADiskThatWentAwaySaysWhy)
{
    const std::string image = root_path() + "/gone.img";
    WriteFile(image, std::vector<uint8>(16 * 512, 0));
    int status = -1;
    run_command(bin_path("hwctl") + " add-disk " + image + " /dev/disk/scsi/050", &status);
    ASSERT_EQ(status, 0);
    Start("/dev/disk/scsi/050/raw", "/dev/disk/scsi/050/raw");
    EXPECT_TRUE(Shows("total", "of 0x10"));
    ASSERT_EQ(fControl.Type("ab"), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Shown().compare(0, 9, "0000  ab ") == 0; }, kWait)) << Shown();
    run_command(bin_path("hwctl") + " remove /dev/disk/scsi/050", &status);
    ASSERT_EQ(status, 0);
    Menu({"Block", "Write"});
    char text[100];
    snprintf(text, sizeof(text), "Error writing block 0x0 (0x%x)", unsigned(Y_DEV_UNREADABLE));
    Answer(text, "OK");
    EXPECT_EQ(read_file(image), std::string(16 * 512, '\0'));
    EXPECT_EQ(Shown().compare(0, 9, "0000  ab "), 0) << Shown();
}

TEST_F(ByteviewTest, TheFindPanelFindsANeedleAcrossTheFirstChunk)
{
    std::vector<uint8> bytes(200000, 'x');
    memcpy(&bytes[65533], "needle", 6);
    const std::string path = system_path("/boot/home/hay.bin");
    WriteFile(path, bytes);
    Start("/boot/home/hay.bin", "hay.bin");
    Menu({"Edit", "Find\xE2\x80\xA6"});
    WindowInfo panel;
    ASSERT_EQ(fControl.WaitForWindow("Byteview Find", kWait, &panel), Y_OK);
    EXPECT_TRUE(verdan_test::labels_fit(fControl, panel));
    ASSERT_EQ(fControl.Activate(panel), Y_OK);
    ASSERT_EQ(fControl.Sync(panel), Y_OK);
    // Upper case found without Case-Sensitive.
    ASSERT_EQ(fControl.Type("NEEDLE"), Y_OK);
    std::vector<ViewInfo> views;
    ASSERT_EQ(fControl.ListViews(panel, &views, nullptr, 0, "find"), Y_OK);
    YRect button;
    for (const ViewInfo& v : views)
        if (v.className == "YButton")
            button = v.frame;
    ASSERT_TRUE(button.IsValid());
    ASSERT_EQ(fControl.Click(YPoint(panel.frame.left + (button.left + button.right) / 2,
                  panel.frame.top + (button.top + button.bottom) / 2)),
        Y_OK);
    // 65533 is byte 509 of block 127.
    EXPECT_TRUE(Shows("block", "0x7f"));
    EXPECT_TRUE(wait_until([&] { return Selection() == "509,511"; }, kWait)) << Selection();
}

TEST_F(ByteviewTest, AttributesAreEditedByTheirTypesAndWrittenBack)
{
    const std::string path = system_path("/boot/home/attrs.bin");
    WriteFile(path, RandomBytes(600, 3));
    auto attrtool = [&](const std::string& arguments) { return run_command(bin_path("attrtool") + " " + arguments); };
    attrtool("write " + path + " count LONG 300");
    attrtool("write " + path + " note CSTR hello");
    attrtool("write " + path + " odd ABCD --hex 0102");
    attrtool("write " + path + " short LONG --hex 0102");
    attrtool("write " + path + " when TIME --hex 00e1f505");
    Start("/boot/home/attrs.bin", "attrs.bin");
    // A number: shown, replaced by a hexadecimal one, written back on OK.
    Menu({"Attributes", "[LONG] 'count'"});
    WindowInfo editor;
    ASSERT_EQ(fControl.WaitForWindow("attrs.bin - count", kWait, &editor), Y_OK) << ShownWindows();
    ASSERT_EQ(fControl.Activate(editor), Y_OK);
    auto value = [&](const WindowInfo& w) {
        std::vector<ViewInfo> views;
        fControl.ListViews(w, &views, nullptr, DisplayControl::kWholeTexts, "value");
        return views.empty() ? std::string("?") : views[0].text;
    };
    ASSERT_TRUE(wait_until([&] { return value(editor) == "300"; }, kWait)) << value(editor);
    auto retype = [&](const WindowInfo& w, const std::string& text) {
        std::vector<ViewInfo> views;
        ASSERT_EQ(fControl.ListViews(w, &views, nullptr, 0, "value"), Y_OK);
        ASSERT_FALSE(views.empty());
        // The caret at the end of the text, everything deleted, the new text typed.
        ASSERT_EQ(fControl.Click(YPoint(w.frame.left + views[0].frame.right - 4, w.frame.top + views[0].frame.top + 8)),
            Y_OK);
        const size_t length = value(w).size();
        for (size_t i = 0; i < length; i++)
            ASSERT_EQ(fControl.PressKey(Y_BACKSPACE_KEY), Y_OK);
        ASSERT_EQ(fControl.Type(text.c_str()), Y_OK);
        ASSERT_TRUE(wait_until([&] { return value(w) == text; }, kWait)) << value(w);
    };
    retype(editor, "0x20");
    ASSERT_TRUE(answer_alert(fControl, "", "OK", kWait));
    EXPECT_TRUE(wait_until([&] { return attrtool("read " + path + " count") == "32\n"; }, kWait))
        << attrtool("read " + path + " count");

    // A text of 9 characters is written with its terminator: 10 bytes.
    Menu({"Attributes", "[CSTR] 'note'"});
    ASSERT_EQ(fControl.WaitForWindow("attrs.bin - note", kWait, &editor), Y_OK);
    ASSERT_EQ(fControl.Activate(editor), Y_OK);
    ASSERT_TRUE(wait_until([&] { return value(editor) == "hello"; }, kWait));
    retype(editor, "nine char");
    ASSERT_TRUE(answer_alert(fControl, "", "OK", kWait));
    EXPECT_TRUE(wait_until([&] { return attrtool("list " + path).find("'CSTR'\tnote\t10") != std::string::npos; }, kWait))
        << attrtool("list " + path);

    // A date the parser cannot read keeps the editor open.
    Menu({"Attributes", "[TIME] 'when'"});
    ASSERT_EQ(fControl.WaitForWindow("attrs.bin - when", kWait, &editor), Y_OK);
    ASSERT_EQ(fControl.Activate(editor), Y_OK);
    ASSERT_TRUE(wait_until([&] { return value(editor).find(" 1973 ") != std::string::npos; }, kWait)) << value(editor);
    retype(editor, "no date at all");
    ASSERT_TRUE(answer_alert(fControl, "", "OK", kWait));
    EXPECT_TRUE(answer_alert(fControl, "Entered date is unrecognizable.  Try again.", "OK", kWait));
    ASSERT_EQ(fControl.WaitForWindow("attrs.bin - when", kWait, &editor), Y_OK);
    ASSERT_EQ(fControl.Close(editor), Y_OK);
    ASSERT_TRUE(answer_alert(fControl, "Save changes to attribute before closing?", "Don't Save", kWait));

    // No editor for an unknown type, nor for a number shorter than its type.
    for (const char* item : {"[ABCD] 'odd'", "[LONG] 'short'"}) {
        SCOPED_TRACE(item);
        Menu({"Attributes", item});
        EXPECT_TRUE(answer_alert(fControl, "Sorry no editor available for this attribute type.", "OK", kWait));
    }
    ASSERT_TRUE(wait_until([&] {
        std::vector<WindowInfo> all;
        fControl.ListWindows(&all);
        for (const WindowInfo& w : all)
            if (!w.hidden && w.title.find(" - ") != std::string::npos)
                return false;
        return true;
    }, kWait));
}

TEST_F(ByteviewTest, TheSelectionReadAsABlockNumberAndBookmarks)
{
    std::vector<uint8> bytes = RandomBytes(1000 * 512, 5);
    const uint8 number[] = {0x00, 0x00, 0x01, 0x2C};
    memcpy(bytes.data(), number, 4);
    WriteFile(system_path("/boot/home/blocks.bin"), bytes);
    Start("/boot/home/blocks.bin", "blocks.bin");
    // Shift-right three times from the first byte selects 00 00 01 2C.
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(fControl.PressKey(Y_RIGHT_ARROW_KEY, Y_SHIFT_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Selection() == "0,3"; }, kWait)) << Selection();
    // Native 0x12c names block 300; swapped 0x2c010000 is past the last
    // block, so its item is off.
    std::string error;
    EXPECT_NE(fControl.ChooseMenu(fWindow, {"Block", "Selection", "Swapped: 0x2c010000"}, &error), Y_OK);
    Menu({"Block", "Selection", "Native: 0x12c"});
    ASSERT_TRUE(Shows("block", "0x12c"));
    EXPECT_TRUE(Shows("d_content", Dump(bytes.data() + 300 * 512, 512)));
    // A bookmark of block 300 brings it back from block 0.
    Menu({"Block", "Bookmarks", "Add"});
    Menu({"Block", "Back"});
    ASSERT_TRUE(Shows("block", "0x0"));
    EXPECT_TRUE(wait_until([&] { return Selection() == "0,3"; }, kWait)) << Selection();
    Menu({"Block", "Bookmarks", "Block 0x12c"});
    EXPECT_TRUE(Shows("block", "0x12c"));
}

// Copy, Paste and Select All of the Edit menu act on the dump that has the
// focus, from the menu and by their shortcuts.
TEST_F(ByteviewTest, CopyPasteAndSelectAllActOnTheDump)
{
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);   // keeps the clipboard
    std::vector<uint8> bytes = {'a', 'b', 'c', 'd', 'e', 'f'};
    WriteFile(system_path("/boot/home/six.bin"), bytes);
    Start("/boot/home/six.bin", "six.bin");
    ASSERT_TRUE(Shows("d_content", Dump(bytes.data(), bytes.size())));
    Menu({"Edit", "Select All"});
    EXPECT_TRUE(wait_until([&] { return Selection() == "0,5"; }, kWait)) << Selection();
    // The first two bytes, copied, then pasted over the fifth and sixth.
    ASSERT_EQ(fControl.PressKey(Y_LEFT_ARROW_KEY), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_RIGHT_ARROW_KEY, Y_SHIFT_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Selection() == "0,1"; }, kWait)) << Selection();
    ASSERT_EQ(fControl.PressKey(0x4e /* c */, Y_COMMAND_KEY), Y_OK);
    // The shortcut posts its message behind the keys already queued: the
    // menu, opened after it, shows the copy made (the clipboard was empty).
    ASSERT_TRUE(menu_items(fControl, fWindow, "Edit", kWait)["Paste"].enabled);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(fControl.PressKey(Y_RIGHT_ARROW_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Selection() == "4,4"; }, kWait)) << Selection();
    Menu({"Edit", "Paste"});
    bytes[4] = 'a';
    bytes[5] = 'b';
    EXPECT_TRUE(Shows("d_content", Dump(bytes.data(), bytes.size()))) << Shown();
    ASSERT_EQ(fControl.PressKey(0x3c /* a */, Y_COMMAND_KEY), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Selection() == "0,5"; }, kWait)) << Selection();

    // In the header's block field they act on its text: all of "0x0"
    // selected and copied, then pasted into the dump from its first byte.
    click_view(fControl, fWindow, "block");
    ASSERT_EQ(fControl.PressKey(Y_RIGHT_ARROW_KEY), Y_OK);
    ASSERT_FALSE(menu_items(fControl, fWindow, "Edit", kWait)["Copy"].enabled);
    Menu({"Edit", "Select All"});
    ASSERT_TRUE(menu_items(fControl, fWindow, "Edit", kWait)["Copy"].enabled);
    Menu({"Edit", "Copy"});
    ViewInfo dump;
    ASSERT_TRUE(find_view(fControl, fWindow, "d_content", &dump));
    ASSERT_EQ(fControl.Click(fWindow.frame.LeftTop() + dump.frame.LeftTop() + YPoint(58, 8)), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Selection() == "0,0"; }, kWait)) << Selection();
    Menu({"Edit", "Paste"});
    memcpy(bytes.data(), "0x0", 3);
    EXPECT_TRUE(Shows("d_content", Dump(bytes.data(), bytes.size()))) << Shown();
}

TEST_F(ByteviewTest, PrintSpoolsOnePageOfTheDump)
{
    make_test_printer();
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    ASSERT_EQ(fServices.StartSpoolard(), Y_OK);
    WriteFile(system_path("/boot/home/print.bin"), RandomBytes(2000, 4));
    Start("/boot/home/print.bin", "print.bin");
    Menu({"File", "Print\xE2\x80\xA6"});
    const std::string log = system_path("/boot/var/log/print_test_driver");
    EXPECT_TRUE(wait_until([&] { return read_file(log).find("job Test pages=1") != std::string::npos; }, kWait))
        << read_file(log);
}

// A job that cannot be handed to the print server (its spool folder is a
// file here) is told, not dropped without a word.
TEST_F(ByteviewTest, APrintThatCannotBeSpooledSaysSo)
{
    make_test_printer();
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    ASSERT_EQ(fServices.StartSpoolard(), Y_OK);
    std::string spool;
    ASSERT_EQ(find_directory(Y_COMMON_SPOOL_DIRECTORY, &spool, true), Y_OK);
    std::filesystem::remove_all(spool);
    std::ofstream(spool) << "not a folder";
    std::filesystem::remove(system_path("/boot/var/log/print_test_driver"));
    WriteFile(system_path("/boot/home/nospool.bin"), RandomBytes(200, 5));
    Start("/boot/home/nospool.bin", "nospool.bin");
    Menu({"File", "Print\xE2\x80\xA6"});
    Answer("Sorry, the dump could not be printed: ", "OK");
    EXPECT_EQ(read_file(spool), "not a folder");
    EXPECT_EQ(read_file(system_path("/boot/var/log/print_test_driver")), "");
    std::filesystem::remove(spool);
    std::filesystem::create_directories(spool);
}

class ByteviewLooks : public ByteviewTest, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay("", DisplayBackend::Headless, {"--screen", std::string("1024x768x") + GetParam()}),
            Y_OK);
    }
};

TEST_P(ByteviewLooks, TheProbeWindow)
{
    std::vector<uint8> bytes(700);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = uint8(i * 7);
    WriteFile(system_path("/boot/home/looks.bin"), bytes);
    Start("/boot/home/looks.bin", "looks.bin");
    ASSERT_EQ(fControl.Type("4"), Y_OK);   // half a byte typed
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_TRUE(matches_golden(fControl, fWindow.id, std::string("byteview_") + GetParam(), kWait));
}

// A device's window shows the drive's large icon in its header: here a
// floppy's.
TEST_P(ByteviewLooks, TheDeviceWindow)
{
    std::vector<uint8> bytes(1440 * 1024);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = uint8(i * 13 + 5);
    const std::string image = root_path() + "/floppy.img";
    WriteFile(image, bytes);
    int status = -1;
    run_command(bin_path("hwctl") + " insert /dev/disk/floppy " + image, &status);
    ASSERT_EQ(status, 0);
    Start("/dev/disk/floppy/raw", "/dev/disk/floppy/raw");
    EXPECT_TRUE(wait_until([&] { return Shown() == Dump(bytes.data(), 512); }, kWait)) << Shown();
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_TRUE(matches_golden(fControl, fWindow.id, std::string("byteview_device_") + GetParam(), kWait));
}

INSTANTIATE_TEST_SUITE_P(Depths, ByteviewLooks, testing::Values("8", "32"));

}   // namespace
