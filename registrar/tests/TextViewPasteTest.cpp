// Copy in one team's text view, paste in another's: the text view's
// clipboard calls go through the registrar unchanged. And the user's idle
// time that the display server keeps for every team.

#include "RegistrarTestSupport.h"

#include "DisplayControl.h"
#include "ground/Idle.h"
#include "InterfaceDefs.h"

using yeb::display::DisplayControl;
using yeb::display::WindowInfo;
using namespace registrar_test;

namespace {

// Raw keys of the built-in key map.
enum : uint32 {
    kKeyA = 0x3c,
    kKeyC = 0x4e,
    kKeyV = 0x4f,
};

class TextViewPasteTest : public RegistrarTest {
protected:
    // The base fixture is set up first, then the display that the editors and fControl depend on.
    // A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        RegistrarTest::SetUp();
        ASSERT_EQ(fServices.StartDisplay("640x480"), Y_OK);
    }
    // Starts an editor that reports its state to the log, and returns once its window exists and
    // "Shown" is logged. The waits use EXPECT because ASSERT cannot be used in a function that
    // returns a value; a failure is recorded and the test goes on.
    team_id StartEditor(const std::string& log)
    {
        team_id team = verdan_test::start_team(verdan_test::bin_path("text_view_app"), {log});
        fTeams.push_back(team);
        WindowInfo window;
        EXPECT_EQ(fControl.WaitForWindow("Text Views", 20000000, &window), Y_OK);
        EXPECT_TRUE(verdan_test::wait_for_line(log, "Shown", 20000000));
        return team;
    }
    DisplayControl fControl;
};

}   // namespace

TEST_F(TextViewPasteTest, CopiedInOneTeamPastedInAnother)
{
    std::string first = verdan_test::root_path() + "/first.log";
    team_id writer = StartEditor(first);
    ASSERT_EQ(fControl.Click(YPoint(250, 110)), Y_OK);
    ASSERT_EQ(fControl.Type("across teams"), Y_OK);
    // The log line is the signal that the typing has arrived: 12 characters, with the caret after
    // the last, give sel=12,12. Each later key waits for such a line, since input is handled in
    // another team.
    ASSERT_TRUE(verdan_test::wait_for_line(first, "text=[across teams] sel=12,12", 20000000));
    ASSERT_EQ(fControl.PressKey(kKeyA, Y_COMMAND_KEY), Y_OK);
    ASSERT_TRUE(verdan_test::wait_for_line(first, "text=[across teams] sel=0,12", 20000000));
    ASSERT_EQ(fControl.PressKey(kKeyC, Y_COMMAND_KEY), Y_OK);
    // The copy reached the registrar.
    ASSERT_TRUE(verdan_test::wait_until([&] { return Tool({"clip", "get", "system"}) == "across teams\n"; },
        10000000));
    // The first editor is gone before the second starts, so the text can only come from the
    // clipboard, and the wait for a "Text Views" window cannot be met by the old one.
    verdan_test::stop_team(writer);

    std::string second = verdan_test::root_path() + "/second.log";
    StartEditor(second);
    ASSERT_EQ(fControl.Click(YPoint(250, 110)), Y_OK);
    // An empty view before the paste proves that the text seen afterwards was pasted.
    ASSERT_TRUE(verdan_test::wait_for_line(second, "text=[] sel=0,0", 20000000));
    ASSERT_EQ(fControl.PressKey(kKeyV, Y_COMMAND_KEY), Y_OK);
    EXPECT_TRUE(verdan_test::wait_for_line(second, "text=[across teams] sel=12,12", 20000000));
}

TEST_F(TextViewPasteTest, IdleTimeIsTheTimeSinceTheDisplayServersLastInput)
{
    // Times are in microseconds: 1.2 s without input leaves a margin of 0.2 s over the 1 s checked
    // next.
    snooze(1200000);
    EXPECT_GE(idle_time(), 1000000);
    ASSERT_EQ(fControl.MovePointer(YPoint(300, 300)), Y_OK);
    EXPECT_TRUE(verdan_test::wait_until([] { return idle_time() < 1000000; }, 20000000));
}
