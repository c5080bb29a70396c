// The displayctl command line against a headless display server and a
// window of the test program: its listing, input, waiting, screenshots and
// usage errors.

#include "DisplayControl.h"
#include "DisplayLaunch.h"
#include "PrivateDisplayTest.h"

#include <ground/Kernel.h>

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

using namespace yeb::display;

namespace {

// Each test starts a headless server, runs the displayctl binary through a shell and judges it by
// what comes back here. The status is the tool's exit code, or -1 when the pipe could not be
// opened or the shell did not exit normally. The output holds both streams, because the command
// line folds the error stream into the pipe.
struct Result {
    int status;
    std::string out;
};

Result RunTool(const std::string& arguments)
{
    // The arguments go to the shell as written, so a caller must do its own quoting: "type 'a B'"
    // reaches the tool as two arguments.
    std::string command = std::string(VERDAN_BINARY_DIR) + "/bin/displayctl " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    Result result{-1, ""};
    if (pipe == nullptr)
        return result;
    std::array<char, 256> buffer;
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr)
        result.out += buffer.data();
    // The pipe has been read to its end by now, so the tool is never cut off while writing.
    // pclose() waits for the shell and returns a wait status, which has to be unpacked to get the
    // exit code.
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class DisplayCtlTest : public PrivateDisplayTest<> {
protected:
    void SetUp() override { StartDisplay("--size", "300x200"); }
    // The test's window ends before the server stops.
    void TearDown() override
    {
        if (fApp >= 0) {
            kill_team(fApp);
            status_t exitValue;
            wait_for_thread(fApp, &exitValue);
        }
        PrivateDisplayTest<>::TearDown();
    }
    team_id fApp = -1;
};

TEST_F(DisplayCtlTest, DrivesAWindowFromTheCommandLine)
{
    std::string app = std::string(VERDAN_BINARY_DIR) + "/bin/display_event_app";
    std::string log = fRoot + "/Delta.log";
    const char* argv[] = {app.c_str(), log.c_str(), "Delta", "40", "50", nullptr};
    // The 5 counts the strings without the closing nullptr. The new team does not run until
    // resume_thread(), which takes the team's id as that of its main thread.
    fApp = load_image(5, argv, nullptr);
    ASSERT_GE(fApp, 0);
    resume_thread(fApp);

    EXPECT_EQ(RunTool("wait Delta 5").status, 0);
    Result list = RunTool("list");
    EXPECT_EQ(list.status, 0);
    // The frame's right and bottom are inclusive: a 200x100 window at 40,50 ends at 40 + 199 = 239
    // and 50 + 99 = 149.
    EXPECT_NE(list.out.find("\tDelta\t40,50,239,149\tteam "), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\tactive"), std::string::npos);
    Result views = RunTool("views Delta");
    EXPECT_EQ(views.status, 0);
    EXPECT_NE(views.out.find("left (EventView) 0,0,99,99"), std::string::npos) << views.out;
    EXPECT_NE(views.out.find("right (EventView) 100,0,199,99"), std::string::npos);

    EXPECT_EQ(RunTool("click 60 70 1 2").status, 0);
    // The log has view coordinates: the screen point 60,70 less the window's corner 40,50 is
    // 20,20, inside the left view.
    EXPECT_TRUE(WaitForLine(log, "MouseDown left clicks=2 buttons=1 where=20,20"));
    EXPECT_EQ(RunTool("type 'a B'").status, 0);
    EXPECT_TRUE(WaitForLine(log, "KeyDown left bytes=61 key=0x3c modifiers=0x0"));
    EXPECT_TRUE(WaitForLine(log, "KeyDown left bytes=20 key=0x5e modifiers=0x0"));
    // The capital B arrives with 0x101, the same modifiers that holding shift by name gives below.
    EXPECT_TRUE(WaitForLine(log, "KeyDown left bytes=42 key=0x50 modifiers=0x101"));
    EXPECT_EQ(RunTool("key 0x01").status, 0);
    EXPECT_TRUE(WaitForLine(log, "KeyDown left bytes=1b key=0x01 modifiers=0x0"));
    EXPECT_EQ(RunTool("key 0x27 2").status, 0);   // Command-Q
    EXPECT_TRUE(WaitForLine(log, "KeyDown left bytes=71 key=0x27 modifiers=0x402"));
    // Modifiers by name: the left keys are held.
    struct Held {
        const char* names;
        const char* logged;
    } held[] = {
        {"shift", "bytes=51 key=0x27 modifiers=0x101"},
        {"control", "bytes=11 key=0x27 modifiers=0x1004"},
        // Option types the key map's Option table: "œ".
        {"option", "bytes=c593 key=0x27 modifiers=0x4040"},
        {"menu", "bytes=71 key=0x27 modifiers=0x80"},
        {"shift+command", "bytes=51 key=0x27 modifiers=0x503"},
        {"shift+command+control+option+menu", "bytes=11 key=0x27 modifiers=0x55c7"},
    };
    for (const Held& h : held) {
        SCOPED_TRACE(h.names);
        EXPECT_EQ(RunTool(std::string("key 0x27 ") + h.names).status, 0);
        EXPECT_TRUE(WaitForLine(log, std::string("KeyDown left ") + h.logged));
    }

    // The wheel goes to the view under the pointer.
    EXPECT_EQ(RunTool("wheel 0 3").status, 0);
    // The pointer still rests at 60,70 from the click. The move to 200,70 is 160 pixels into the
    // window, past the left view's last column 99, so the next wheel event goes to the right view.
    EXPECT_TRUE(WaitForLine(log, "Wheel left dx=0 dy=3"));
    EXPECT_EQ(RunTool("move 200 70").status, 0);
    EXPECT_EQ(RunTool("wheel -1.5 0").status, 0);
    EXPECT_TRUE(WaitForLine(log, "Wheel right dx=-1.5 dy=0"));
    // Where the pointer is; no button held, no drag.
    Result pointer = RunTool("pointer");
    EXPECT_EQ(pointer.status, 0);
    EXPECT_EQ(pointer.out, "200 70 0\n");

    std::string screen = fRoot + "/screen.png";
    std::string window = fRoot + "/window.png";
    EXPECT_EQ(RunTool("screenshot '" + screen + "'").status, 0);
    EXPECT_EQ(RunTool("screenshot '" + window + "' Delta").status, 0);
    // The screen shot has the size given to the server in SetUp(). The window's is larger than its
    // 200x100 content because the decoration is included: 2 more pixels each way and another 18
    // rows.
    for (const auto& [path, width, height] :
        {std::tuple{screen, 300, 200}, std::tuple{window, 202, 102 + 18}}) {
        SCOPED_TRACE(path);
        FILE* file = fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_read_info(png, info);
        EXPECT_EQ(int(png_get_image_width(png, info)), width);
        EXPECT_EQ(int(png_get_image_height(png, info)), height);
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
    }

    // The close button at the tab's left end asks the window to quit.
    EXPECT_EQ(RunTool("click 47 39").status, 0);
    EXPECT_TRUE(WaitForLine(log, "Quit"));
    // The logged "Quit" does not mean that the server has dropped the window yet, so the list is
    // polled for up to five seconds.
    bigtime_t deadline = system_time() + 5000000;
    Result after;
    do {
        after = RunTool("list");
    } while (after.out.find("Delta") != std::string::npos && system_time() < deadline);
    EXPECT_EQ(after.out.find("Delta"), std::string::npos) << after.out;
}

TEST_F(DisplayCtlTest, UsageAndErrors)
{
    // Status 2 with the usage text means the command line itself was rejected; status 1 means it
    // was well formed but could not be carried out. The lone \xc3 begins a two-byte UTF-8 sequence
    // that never ends.
    struct Case {
        const char* arguments;
        int status;
        const char* output;
    } cases[] = {
        {"", 2, "usage: displayctl"},
        {"bogus", 2, "usage: displayctl"},
        {"move 10", 2, "usage: displayctl"},
        {"click x 10", 2, "usage: displayctl"},
        {"key 200", 2, "usage: displayctl"},
        {"wheel 1", 2, "usage: displayctl"},
        {"wheel x 1", 2, "usage: displayctl"},
        {"wheel 1 nan", 2, "usage: displayctl"},
        {"views Nowhere", 1, "no window \"Nowhere\""},
        {"screenshot /tmp/x.png Nowhere", 1, "no window \"Nowhere\""},
        {"wait Nowhere 0", 1, "displayctl: wait:"},
        {"type '\xc3'", 1, "displayctl: type: the text is not UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        Result result = RunTool(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.out.find(c.output), std::string::npos) << result.out;
    }
    // This must succeed before the wait below, which returns only once the server has ended.
    ASSERT_EQ(RunTool("quit").status, 0);
    status_t exitValue;
    wait_for_thread(fServer, &exitValue);
    // The server is gone, so its id is cleared before TearDown() runs.
    fServer = -1;
    Result none = RunTool("list");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.out.find("no display server is running"), std::string::npos);
}

}   // namespace
