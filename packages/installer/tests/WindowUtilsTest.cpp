// Window placement, file copying and folder paths.

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include "Alert.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "Button.h"
#include "InterfaceDefs.h"
#include "Screen.h"
#include "TextView.h"
#include "installer/Alerts.h"
#include "installer/WindowUtils.h"

using namespace installer;

namespace {

// Maps a folder below /boot/home to its host path and empties it, so that files left by an earlier
// run can't affect the results. The returned path is for host file calls.
std::string Scratch(const std::string& name)
{
    std::string path = verdan_test::system_path("/boot/home/" + name);
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

void WriteText(const std::string& path, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the caller goes on.
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}   // namespace

TEST(WindowUtils, PlacementKeepsWindowsOnTheInsetScreen)
{
    // The usable area is the screen less 6 on each side, so its right and bottom edges are 633 and
    // 473. The expected origin is the edge less the window's size, times the fraction, and not
    // below 6. The centred alert gets (633 - 299) * 0.5 = 167 across and (473 - 99) * 0.25 = 93.5
    // down; a window 999 wide gives a negative number and so lands on 6.
    const YRect screen(0, 0, 639, 479);
    struct Case {
        const char* name;
        YRect window;
        float h, v;
        YPoint expected;
    } cases[] = {
        {"centred alert", YRect(0, 0, 299, 99), 0.5f, 0.25f, YPoint((633 - 299) * 0.5f, (473 - 99) * 0.25f)},
        {"top left", YRect(0, 0, 99, 99), 0.0f, 0.0f, YPoint(6, 6)},
        {"bottom right", YRect(0, 0, 99, 99), 1.0f, 1.0f, YPoint(633 - 99, 473 - 99)},
        {"wider than the screen", YRect(0, 0, 999, 99), 0.5f, 0.5f, YPoint(6, (473 - 99) * 0.5f)},
        {"taller than the screen", YRect(0, 0, 99, 999), 0.5f, 0.5f, YPoint((633 - 99) * 0.5f, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        YPoint at = PlacedOrigin(screen, c.window, c.h, c.v);
        EXPECT_FLOAT_EQ(at.x, c.expected.x);
        EXPECT_FLOAT_EQ(at.y, c.expected.y);
    }
    // Being on the screen isn't enough to keep a position: y = 20 is too near the top while 30 is
    // accepted, and x = 635 is inside 639 but past the inset edge of 633.
    EXPECT_FALSE(KeepsPosition(screen, YPoint(-1, -1)));
    EXPECT_TRUE(KeepsPosition(screen, YPoint(10, 30)));
    EXPECT_FALSE(KeepsPosition(screen, YPoint(10, 20)));
    EXPECT_FALSE(KeepsPosition(screen, YPoint(635, 100)));
}

TEST(WindowUtils, CopyFileDataLeavesTheTargetAsLongAsTheSource)
{
    std::string folder = Scratch("copy");
    // The letters repeat every 26 bytes, so a block copied twice, left out or put at a wrong
    // offset changes the text unless the shift is a multiple of 26.
    std::string big(40000, 'x');
    for (size_t i = 0; i < big.size(); i++)
        big[i] = (char)('a' + i % 26);
    struct Case {
        const char* name;
        std::string source;
        std::string target;
    } cases[] = {
        {"onto a longer file", "short", std::string(50000, 'z')},
        {"several blocks", big, "old"},
        {"empty source", "", "something"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(folder + "/source", c.source);
        // The target is written anew for each case because the copy needs an existing file. In the
        // first case 5 bytes replace 50,000, and without cutting the file 49,995 old bytes would
        // remain.
        WriteText(folder + "/target", c.target);
        YEntry source((folder + "/source").c_str());
        YEntry target((folder + "/target").c_str());
        EXPECT_EQ(CopyFileData(&target, &source), Y_OK);
        EXPECT_EQ(ReadText(folder + "/target"), c.source);
    }
    YEntry source((folder + "/source").c_str());
    YEntry missing((folder + "/missing").c_str());
    EXPECT_NE(CopyFileData(&missing, &source), Y_OK);   // the target is not created
    EXPECT_FALSE(std::filesystem::exists(folder + "/missing"));
    EXPECT_NE(CopyFileData(&source, &missing), Y_OK);
}

TEST(WindowUtils, CreateDirectoryPathWalksAndMakesFolders)
{
    std::string folder = Scratch("paths");
    std::filesystem::create_directories(folder + "/have/this");
    WriteText(folder + "/file", "x");
    YDirectory base(folder.c_str());
    struct Case {
        const char* path;
        // In this table -1 stands for any failure, for cases where the exact error code doesn't
        // matter.
        status_t status;
        const char* last;   // relative to the folder; null: unset entry
    } cases[] = {
        {"a//b/", Y_OK, "a/b"},
        {"/have/this/new", Y_OK, "have/this/new"},
        {"./dot/./x", Y_OK, "dot/x"},
        {"", Y_OK, nullptr},
        {"///", Y_OK, nullptr},
        {"file/below", -1, nullptr},
        {"up/../../out", Y_BAD_VALUE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        YEntry entry;
        status_t status = CreateDirectoryPath(&base, c.path, &entry);
        if (c.status == -1)
            EXPECT_NE(status, Y_OK);
        else
            EXPECT_EQ(status, c.status);
        // A path without a real component, such as "" or "///", succeeds but leaves the entry
        // unset. After a failure the entry's state is not checked.
        if (c.last == nullptr) {
            if (status == Y_OK) {
                EXPECT_NE(entry.InitCheck(), Y_OK);
            }
        } else {
            ASSERT_EQ(entry.InitCheck(), Y_OK);
            // Empty and "." components are dropped and a leading slash still starts at the base
            // folder, so "a//b/" ends at a/b below it.
            EXPECT_EQ(entry.HostPath(), folder + "/" + c.last);
            EXPECT_TRUE(std::filesystem::is_directory(folder + "/" + c.last));
        }
    }
    // The base is /boot/home/paths, so "up/../../out" would climb to /boot/home and make "out"
    // there if ".." were followed.
    EXPECT_FALSE(std::filesystem::exists(verdan_test::system_path("/boot/home/out")));
    // A component longer than a name continues as the next one.
    std::string longName(300, 'n');
    YEntry entry;
    ASSERT_EQ(CreateDirectoryPath(&base, longName.c_str(), &entry), Y_OK);
    // The 300 characters are split into 255 and 45, giving two nested folders and no error.
    EXPECT_EQ(entry.HostPath(), folder + "/" + std::string(255, 'n') + "/" + std::string(45, 'n'));
}

TEST(WindowUtils, FindDirectoryPathAnswersThePathBelowTheVolume)
{
    std::string path;
    const char* relative = FindDirectoryPath(Y_COMMON_SETTINGS_DIRECTORY, &path);
    ASSERT_NE(relative, nullptr);
    EXPECT_EQ(path, "/boot/home/config/settings");
    // The second form is the same path without the leading "/boot/".
    EXPECT_STREQ(relative, "home/config/settings");
    EXPECT_EQ(FindDirectoryPath((directory_which)123456, &path), nullptr);
}

TEST(WindowUtils, WindowAlertsAreWarningsPlacedAndAnswered)
{
    // Declared outside the callback, which only starts it, so that it can be joined once the alert
    // has been answered.
    std::thread presser;
    std::string shownText;
    YPoint at, expected;
    bool sameWidths = false;
    alert_type type = Y_EMPTY_ALERT;
    UseWindowAlerts([&](YAlert* alert) {
        // If the text view isn't found the text stays empty, and the comparison at the end fails
        // instead of a null pointer being used.
        auto* text = dynamic_cast<YTextView*>(alert->FindView("_tv_"));
        shownText = text != nullptr ? text->Text() : "";
        type = alert->Type();
        at = alert->Frame().LeftTop();
        // Computed from the alert's real frame, so the check holds whatever size the fonts give
        // the alert.
        expected = PlacedOrigin(YScreen(alert).Frame(), alert->Frame(), 0.5f, 0.25f);
        sameWidths = alert->CountButtons() == 2
            && alert->ButtonAt(0)->Bounds().Width() == alert->ButtonAt(1)->Bounds().Width();
        // Enter presses the rightmost button, as a person would.
        YMessenger target(alert);
        // The key is sent from a thread of its own, and the messenger is captured by copy because
        // the callback's local is gone once it returns.
        presser = std::thread([target] {
            YMessage key(Y_KEY_DOWN);
            key.AddString("bytes", "\n");
            key.AddInt32("raw_char", '\n');
            key.AddInt32("modifiers", 0);
            target.SendMessage(&key);
        });
    });
    int32 answer = RunAlert("Error saving settings: %s.", "Disk full", "Continue",
        "A much longer label");
    presser.join();
    // The callback refers to this test's local variables, so it must not stay in use after the
    // test returns.
    SetAlertHandler(nullptr);
    // Buttons count from 0 at the left, so 1 is "A much longer label", the rightmost one.
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(shownText, "Error saving settings: Disk full.");
    EXPECT_EQ(type, Y_WARNING_ALERT);
    EXPECT_TRUE(sameWidths);
    EXPECT_EQ(at, expected);
}
