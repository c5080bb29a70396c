// The status window's model: its texts, the Log box and the log's bound.

#include "StatusModel.h"

#include "Node.h"
#include "ground/FindDirectory.h"
#include "ground/TypeCodes.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace verdan_test;

// Checks StatusModel without a window. The first test writes files into the user directory and
// compares the count sentence built from them, the second walks the state numbers and the times of
// the next check, and the third switches the log box on and off and fills the log. Each test
// builds its own model, but the steps inside a test build on one another, so their order matters.
TEST(StatusModel, CountTextFollowsFetchedAndUnreadMessages)
{
    std::string home;
    ASSERT_EQ(find_directory(Y_USER_DIRECTORY, &home, true), Y_OK);
    StatusModel model(82, 25, false);
    // The zero expected next holds only while the user directory has no "New" files in it yet.
    model.UpdateUnreadCount();
    EXPECT_EQ(model.CountText(), "You have no new messages (there are no unread messages).");
    struct Step {
        int32 files;   // "New" files in all
        int32 fetched;
        const char* text;
    } steps[] = {
        {1, 1, "You have 1 new message (there is 1 unread message)."},
        {3, 2, "You have 2 new messages (there are 3 unread messages)."},
        {14, 0, "You have no new messages (there are 14 unread messages)."},
        {20, 6, "You have 6 new messages (there are quite a few unread messages)."},
    };
    // Carries over from step to step, since files is a running total: the second step adds two
    // files to the one already there, the third adds eleven.
    int32 made = 0;
    for (const Step& s : steps) {
        for (; made < s.files; made++) {
            std::string path = home + "/new" + std::to_string(made);
            std::ofstream(path) << "x";
            // The length 4 counts the terminating zero of "New". The unnamed stream above is
            // closed at the end of its statement, so the file exists before the attribute is
            // written.
            YNode(path.c_str()).WriteAttr("MAIL:status", Y_STRING_TYPE, 0, "New", 4);
        }
        // UpdateUnreadCount is not called again, so the expected texts need the unread count to
        // follow the new files without it.
        model.SetFetchedCount(s.fetched);
        EXPECT_EQ(model.CountText(), s.text);
    }
    // The last step leaves 20 files. 14 is still printed as a number, while a count that has
    // reached 15 reads "quite a few".
    EXPECT_EQ(model.UnreadCount(), 15);   // counted up to 15
}

TEST(StatusModel, StatusTextsByState)
{
    // The expected clock times and day names are local time, so the zone is fixed before a text is
    // made.
    setenv("TZ", "UTC", 1);
    tzset();
    const time_t wednesday = 1797984000;   // 2026-12-23 00:00 UTC
    StatusModel model(82, 25, false);
    // The total comes first: 7 and 3 read "3 of 7".
    model.SetProgress(7, 3);
    struct Case {
        int32 state;
        int32 next;
        time_t now;
        const char* text;
    } cases[] = {
        {0, 0, wednesday, ""},
        {1, 0, wednesday, "Checking for new messages..."},
        {2, 0, wednesday, "Receiving 3 of 7\xE2\x80\xA6"},
        {3, 0, wednesday, "Sending 3 of 7\xE2\x80\xA6"},
        {4, 0, wednesday, "An error occurred accessing POP host."},
        {5, 0, wednesday, "An error occurred accessing SMTP host."},
        {6, 0, wednesday, "Some messages failed to be sent."},
        {7, 0, wednesday, "An error occurred reading mail"},
        {8, -1, wednesday, ""},
        {8, (int32)wednesday + 15 * 3600 + 300, wednesday + 9 * 3600, "Next check: 03:05 PM"},
        {8, (int32)wednesday + 86400 + 9 * 3600, wednesday + 23 * 3600 + 60, "Next check: Tomorrow at 09:00 AM"},
        {8, (int32)wednesday + 4 * 86400 + 9 * 3600, wednesday, "Next check: Sunday at 09:00 AM"},
    };
    // The "Tomorrow" row has its check only 9 hours 59 minutes ahead, from 23:01 to 09:00, so the
    // calendar day decides and not a span of 24 hours.
    for (const Case& c : cases) {
        model.SetState(c.state);
        model.SetNextCheck(c.next);
        EXPECT_EQ(model.StatusText(c.now), c.text) << c.state;
    }
}

TEST(StatusModel, LogBoxGrowsTheWindowAndTheLogKeepsItsNewestLines)
{
    StatusModel model(82, 25, false);
    float left, top, right, bottom;
    model.GetFrame(&left, &top, &right, &bottom);
    EXPECT_EQ(right - left, 224);
    EXPECT_EQ(bottom - top, 93);
    model.AppendLog("POP: ", 1, "dropped", 7, true);   // the box is off
    EXPECT_TRUE(model.Log().empty());
    // Several rounds show that the height does not drift: the box adds 101 to 93 and takes the
    // same 101 away.
    for (int i = 0; i < 3; i++) {
        model.SetLogBox(true);
        model.GetFrame(&left, &top, &right, &bottom);
        EXPECT_EQ(bottom - top, 194);
        model.SetLogBox(false);
        model.GetFrame(&left, &top, &right, &bottom);
        EXPECT_EQ(bottom - top, 93);
    }
    model.SetLogBox(true);
    // Only the last of the three calls passes true, which ends the line. Until then the pieces
    // join into one entry that keeps the first call's prefix.
    model.AppendLog("Verdan: ", 2, "Connecting to \"", 15, false);
    model.AppendLog("", 2, "host", 4, false);
    model.AppendLog("", 2, "\"", 1, true);
    std::vector<StatusModel::LogLine> log = model.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].prefix, "Verdan: ");
    EXPECT_EQ(log[0].colour, 2);
    EXPECT_EQ(log[0].text, "Connecting to \"host\"");
    for (int i = 0; i < 6000; i++) {
        std::string text = "line " + std::to_string(i);
        model.AppendLog("SMTP: ", 2, text.data(), (int32)text.size(), true);
    }
    log = model.Log();
    // An upper bound and not an exact size, so the model may trim in larger steps; the newest line
    // must survive.
    EXPECT_LE(log.size(), 5001u);
    EXPECT_EQ(log.back().text, "line 5999");
    // Switching the box on again starts an empty log.
    model.SetLogBox(false);
    model.SetLogBox(true);
    EXPECT_TRUE(model.Log().empty());
}
