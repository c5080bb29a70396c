// Pellam Transceiver: the schedule as a table with a given clock, one run
// of the program under Debian's faketime where a due check reaches the
// store server, and a quit request that waits for a running check.

#include "transceiver/TrollSchedule.h"

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>

#include "Peers.h"
#include "YMessenger.h"
#include "YRoster.h"
#include "ground/Kernel.h"
#include "ground/Status.h"
#include "installer/LogFile.h"
#include "installer/PackageRoster.h"
#include "installer/Settings.h"
#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>

using namespace verdan_test;
namespace fs = std::filesystem;

namespace {

// Seconds since 1970 of a UTC date (the tests run with TZ=UTC).
int32 utc(int year, int month, int day, int hour, int minute = 0, int second = 0)
{
    // struct tm counts years from 1900 and months from 0, so 2027-03-01 10:00 goes in as tm_year
    // 127, tm_mon 2, tm_mday 1, tm_hour 10. timegm reads the fields as UTC whatever TZ says, which
    // mktime would not.
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return (int32)timegm(&t);
}

// Pins the time zone, so that hours of the day worked out by the schedule in local time agree with
// the dates that utc() builds.
class ScheduleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // tzset makes the C library take up the changed TZ; setenv alone only changes the
        // environment.
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// A pulse of the table: the clock, the last-connect record as read, the
// settings, and what must follow.
struct Pulse {
    int32 now;
    int32 lastConnect;   // -1: the record cannot be read
    ScheduleSettings settings;
    // Whether this pulse must ask for a check. When it does, the test also expects the pulse's own
    // clock to be written as the new last connect.
    bool check;
    int32 dueFrom;   // the due time afterwards lies in [dueFrom, dueTo]
    int32 dueTo;     // (0 0: not examined)
};

// One schedule created at `start` and the pulses fed to it in order. A later pulse depends on the
// state the earlier ones left, such as a postponement already used up, so the order within a case
// matters.
struct ScheduleCase {
    const char* name;
    int32 start;
    std::vector<Pulse> pulses;
};

TEST_F(ScheduleTest, DueTimes)
{
    const int32 mon10 = utc(2027, 3, 1, 10);   // a Monday
    // The settings are the frequency, the hour and the day of the week: 0 is hourly, 1 daily, 2
    // weekly (day 1 is Monday) and 3 never. 7 stands outside the known frequencies.
    const ScheduleSettings hourly {0, 0, 0}, daily10 {1, 10, 0}, weekly {2, 12, 1}, never {3, 0, 0},
        odd {7, 0, 0};
    // The hourly due time is the last connect plus 3600. With the clock set back to mon10 - 500
    // and a record of mon10 - 4000, that gives mon10 - 400. An overdue start is different: the
    // first pulse at mon10 + 120 moves the check to 60 seconds after itself, mon10 + 180, and the
    // pulse at mon10 + 240 fires. Daily and weekly times may fall up to 19:59 minutes after the
    // set hour.
    const ScheduleCase cases[] = {
        {"hourly: an hour after the last connect, no spread", mon10,
            {{mon10 + 60, mon10, hourly, false, mon10 + 3600, mon10 + 3600},
                {mon10 + 3600, mon10, hourly, true, 0, 0},
                {mon10 + 3660, mon10 + 3600, hourly, false, mon10 + 7200, mon10 + 7200}}},
        {"daily at 10 started at 15:00: tomorrow 10:00 to 10:19:59", utc(2027, 3, 1, 15),
            {{utc(2027, 3, 1, 15, 2), utc(2027, 3, 1, 14), daily10, false, utc(2027, 3, 2, 10),
                utc(2027, 3, 2, 10, 19, 59)}}},
        {"daily at 10 started at 09:00: today in the same window", utc(2027, 3, 1, 9),
            {{utc(2027, 3, 1, 9, 2), utc(2027, 3, 1, 8), daily10, false, utc(2027, 3, 1, 10),
                utc(2027, 3, 1, 10, 19, 59)}}},
        {"weekly on Monday 12:00 after a Monday check: a week later", mon10,
            {{mon10 + 120, mon10, weekly, false, utc(2027, 3, 8, 12), utc(2027, 3, 8, 12, 19, 59)}}},
        {"weekly on Monday from a Saturday: two days later", utc(2027, 3, 6, 9),
            {{utc(2027, 3, 6, 9, 2), utc(2027, 3, 6, 8), weekly, false, utc(2027, 3, 8, 12),
                utc(2027, 3, 8, 12, 19, 59)}}},
        {"overdue at start: postponed once by 60 seconds", mon10,
            {{mon10 + 120, mon10 - 7200, hourly, false, mon10 + 180, mon10 + 180},
                {mon10 + 240, mon10 - 7200, hourly, true, 0, 0}}},
        {"no record: written as 0, due at once after the postponement", mon10,
            {{mon10 + 120, -1, hourly, false, mon10 + 180, mon10 + 180},
                {mon10 + 240, 0, hourly, true, 0, 0}}},
        {"a record in the future counts as none", mon10,
            {{mon10 + 120, mon10 + 99999, hourly, false, mon10 + 180, mon10 + 180}}},
        {"never", mon10, {{mon10 + 120, 0, never, false, 0, 0}, {mon10 + 99999, 0, never, false, 0, 0}}},
        {"an unknown frequency never fires", mon10,
            {{mon10 + 120, 0, odd, false, 0, 0}, {mon10 + 240, 0, odd, false, 0, 0}}},
        {"a changed hour takes effect at the next pulse", utc(2027, 3, 1, 9),
            {{utc(2027, 3, 1, 9, 2), utc(2027, 3, 1, 8), daily10, false, utc(2027, 3, 1, 10),
                 utc(2027, 3, 1, 10, 19, 59)},
                {utc(2027, 3, 1, 9, 4), utc(2027, 3, 1, 8), {1, 11, 0}, false, utc(2027, 3, 1, 11),
                    utc(2027, 3, 1, 11, 19, 59)}}},
        {"a clock set back recomputes", mon10,
            {{mon10 + 120, mon10, hourly, false, mon10 + 3600, mon10 + 3600},
                {mon10 - 500, mon10 - 4000, hourly, false, mon10 - 400, mon10 - 400}}},
    };
    for (const ScheduleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new schedule for each case, so no due time or postponement carries over from the case
        // before.
        TrollSchedule schedule(c.start);
        long spread = 0;
        for (size_t i = 0; i < c.pulses.size(); i++) {
            SCOPED_TRACE(i);
            const Pulse& p = c.pulses[i];
            spread = (spread + 337) % 5000;
            // A record of -1 is passed as "not read" with the value 0, so the schedule has to go
            // by the flag and not by the number.
            TrollSchedule::Result r = schedule.Evaluate(p.now, p.lastConnect >= 0, p.lastConnect < 0 ? 0 : p.lastConnect,
                p.settings, [&] { return spread; });
            EXPECT_EQ(r.check, p.check);
            if (r.check) {
                EXPECT_TRUE(r.writeLastConnect);
                // An unreadable record, or one later than the clock, must be reset to 0. The
                // second pulse of the "no record" case carries on from that 0.
                EXPECT_EQ(r.lastConnect, p.now);
            } else if (p.lastConnect < 0 || p.lastConnect > p.now) {
                EXPECT_TRUE(r.writeLastConnect);
                EXPECT_EQ(r.lastConnect, 0);
            }
            // Pulses that fire, and the cases that never do, leave both bounds at 0; their due
            // time is not looked at.
            if (p.dueFrom || p.dueTo) {
                EXPECT_FALSE(schedule.Never());
                EXPECT_GE(schedule.NextCheck(), p.dueFrom);
                EXPECT_LE(schedule.NextCheck(), p.dueTo);
            }
        }
    }
}

// Runs the real program against a local store server, registrar and display. SetUp writes the
// catalog the server hands out; Prepare then starts the server and writes the settings and the
// package record, and has to come before the program is started.
class TransceiverRunTest : public NetServerSuite {
protected:
    static void SetUpTestSuite()
    {
        // The base suite goes first: the lines after it start further services through sServices.
        NetServerSuite::SetUpTestSuite();
        ASSERT_EQ(sServices->StartRegistrar(), Y_OK);
        // The notice of found updates is a window.
        ASSERT_EQ(sServices->StartDisplay("800x600"), Y_OK);
    }

    void SetUp() override
    {
        fFiles = root_path() + "/store";
        // The folder must exist before the catalog is written, as ofstream creates files but no
        // folders. The stream is a temporary, so the file is complete and closed at the end of its
        // statement.
        fs::create_directories(fFiles);
        std::ofstream(fFiles + "/catalog.json") << R"({"update": {"PT": {"status": 0, "upservice": 1,
            "versions": [{"versionid": "42", "upgradeprice": "5"}]}}})";
    }

    void Prepare(int32 lastConnect, const std::vector<std::string>& storeArgs = {})
    {
        // Started before the settings are written, because its URL goes into them.
        ASSERT_TRUE(fStore.Start(fFiles, storeArgs));
        installer::SettingsFile settings(false);
        // Each name is removed before it is added, so that it holds just the one value meant for
        // this test.
        settings.settings.RemoveName("comm/servername");
        settings.settings.AddString("comm/servername", fStore.Url().c_str());
        settings.settings.RemoveName("comm/checkfreq");
        settings.settings.AddInt32("comm/checkfreq", 0);
        settings.Save();
        YMessage record;
        record.AddInt32("lastconnect", lastConnect);
        ASSERT_EQ(settings.WriteMessage('Tran', 0, record), Y_OK);
        // An installed package whose pid, PT, is the key of the catalog's one update entry.
        // Without that match the check would have nothing to report.
        installer::PackageRoster roster;
        installer::PackageItem item;
        item.record.ReplaceString("package", "Tuned");
        item.record.ReplaceString("version", "1.0");
        item.record.ReplaceString("sid", "ST");
        item.record.ReplaceString("pid", "PT");
        ASSERT_EQ(roster.CreateRecord(&item), Y_OK);
    }

    // Opens the settings anew at each call, to see what the program wrote meanwhile. A missing
    // record or field gives -1, which fails the range test of the caller.
    int32 LastConnect()
    {
        installer::SettingsFile settings(true);
        YMessage record;
        int32 value = -1;
        if (settings.ReadMessage('Tran', 0, &record) == Y_OK)
            record.FindInt32("lastconnect", &value);
        return value;
    }

    // The texts of the finished searches in the log's order. Callers compare the count with an
    // earlier one to notice a new search, and take the last element as the newest.
    std::vector<std::string> SearchLines()
    {
        std::vector<std::string> lines;
        installer::LogFile log;
        while (auto entry = log.NextEntry()) {
            const char* text;
            if (entry->what == installer::kLogSearchFinished && entry->FindString("strings", &text) == Y_OK)
                lines.push_back(text);
        }
        return lines;
    }

    std::string fFiles;
    peers::StoreServer fStore;
};

TEST_F(TransceiverRunTest, ADueCheckUnderFaketime)
{
    const char* library = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
    ASSERT_TRUE(fs::exists(library)) << "libfaketime is missing: install the Debian package faketime";
    setenv("TZ", "UTC", 1);
    tzset();
    const int32 fakeStart = utc(2027, 3, 1, 10);
    // A record two hours old makes the hourly check overdue at the start, so it is postponed by 60
    // seconds of the fake clock, about 3 real seconds at 20 times the speed.
    Prepare(fakeStart - 7200);
    // Both counts are taken before the program starts, so that requests and log lines already
    // there are not taken for its own.
    size_t requests = fStore.Requests().size();
    size_t lines = SearchLines().size();
    // Pellam runs: the changed record is passed on to it.
    std::string changed = root_path() + "/pellam-changed.txt";
    team_id pellam = start_team(test_bin_path("pellam_standin"), {changed});
    ASSERT_GE(pellam, 0);
    ASSERT_TRUE(wait_until([] { return yeb_roster->IsRunning("application/x-gvar-Pellam"); }, 20000000));
    // The clock of the transceiver alone runs from 2027-03-01 10:00 UTC, 20
    // times faster; its pulse comes every half second.
    team_id team = start_team(bin_path("PellamTransceiver"), {"--pulse-rate", "500000"},
        {std::string("LD_PRELOAD=") + library, "FAKETIME=@2027-03-01 10:00:00 x20", "FAKETIME_DONT_FAKE_MONOTONIC=1",
            "TZ=UTC"});
    ASSERT_GE(team, 0);
    ASSERT_TRUE(wait_until([&] { return SearchLines().size() > lines; }, 60000000));
    EXPECT_EQ(SearchLines().back(), "Found 1 new updates");
    int32 last = LastConnect();
    // The postponed check ran a minute (of the fake clock) after the start.
    EXPECT_GE(last, fakeStart + 60);
    // The record carries the fake clock's time, which shows that the program ran on it: a stamp
    // from the real clock would have to fall into this very hour of 2027 to pass.
    EXPECT_LT(last, fakeStart + 3600);
    installer::SettingsFile settings(true);
    YMessage report;
    ASSERT_EQ(settings.ReadMessage('Rept', 0, &report), Y_OK);
    const char* package;
    ASSERT_EQ(report.FindString("package", &package), Y_OK);
    EXPECT_STREQ(package, "Tuned");
    // A single check makes a single request; a second pulse must not have asked again.
    EXPECT_EQ(fStore.Requests().size(), requests + 1);
    EXPECT_TRUE(wait_for_line(changed, "Tuned1.0.db", 20000000));

    // The notice at the top right of the screen; "No" closes it.
    yeb::display::DisplayControl control;
    yeb::display::WindowInfo notice;
    // Polls until the program's own notice is shown and Sync succeeds for it. The team is compared
    // too, so that a window of the same title from another program is not taken.
    ASSERT_TRUE(wait_until([&] {
        std::vector<yeb::display::WindowInfo> windows;
        control.ListWindows(&windows);
        for (const auto& w : windows)
            if (w.title == "Update Notice" && !w.hidden && w.team == team) {
                notice = w;
                return control.Sync(w) == Y_OK;
            }
        return false;
    }, 30000000));
    // On the 800 pixel wide screen the left edge must lie right of 540 and the right edge left of
    // 792.
    EXPECT_GT(notice.frame.left, 800 - 260);
    EXPECT_LT(notice.frame.right, 800 - 8);
    EXPECT_LT(notice.frame.top, 60);
    std::vector<yeb::display::ViewInfo> views;
    ASSERT_EQ(control.ListViews(notice, &views, nullptr, yeb::display::DisplayControl::kWholeTexts), Y_OK);
    std::string texts;
    // The "|" after each view's label marks where it ends, so that looking for "No|" is not
    // satisfied by the "No" at the start of a longer word such as "Notice".
    for (const auto& v : views)
        texts += v.text + v.label + "|";
    EXPECT_NE(texts.find("Software updates were found. Would you like to view them now?"), std::string::npos)
        << texts;
    EXPECT_NE(texts.find("No|"), std::string::npos) << texts;
    EXPECT_NE(texts.find("Yes|"), std::string::npos) << texts;
    click_view(control, notice, "later");
    // Looks for the window by its id, so another window with the same title would not keep the
    // wait going.
    EXPECT_TRUE(wait_until([&] {
        std::vector<yeb::display::WindowInfo> windows;
        control.ListWindows(&windows);
        return std::none_of(windows.begin(), windows.end(),
            [&](const yeb::display::WindowInfo& w) { return w.id == notice.id; });
    }, 20000000));
    stop_team(pellam);
    // Closing the notice must not end the program: it is still registered, under this signature,
    // and ends only on the quit request below.
    EXPECT_TRUE(wait_until([] { return yeb_roster->IsRunning("application/x-gvar-PwList"); }, 10000000));
    YMessenger transceiver("application/x-gvar-PwList");
    ASSERT_TRUE(transceiver.IsValid());
    EXPECT_EQ(transceiver.SendMessage(Y_QUIT_REQUESTED), Y_OK);
    EXPECT_EQ(wait_team(team, 20000000), Y_OK);
}

TEST_F(TransceiverRunTest, AQuitRequestWaitsForARunningCheck)
{
    // Due in a few seconds (not overdue, so not postponed); the store
    // answers at 40 bytes a second, so the check lasts a few seconds.
    Prepare((int32)time(nullptr) - 3600 + 4, {"--rate", "40"});
    size_t requests = fStore.Requests().size();
    team_id team = start_team(bin_path("PellamTransceiver"), {"--pulse-rate", "500000"});
    ASSERT_GE(team, 0);
    // Once the server has counted the request, the check is under way, and the quit request below
    // arrives in the middle of it.
    ASSERT_TRUE(wait_until([&] { return fStore.Requests().size() > requests; }, 120000000));
    ASSERT_TRUE(wait_until([] { return yeb_roster->IsRunning("application/x-gvar-PwList"); }, 10000000));
    YMessenger transceiver("application/x-gvar-PwList");
    ASSERT_TRUE(transceiver.IsValid());
    // Taken before the message is sent, so that the measured time covers the whole wait for the
    // check.
    bigtime_t asked = system_time();
    EXPECT_EQ(transceiver.SendMessage(Y_QUIT_REQUESTED), Y_OK);
    EXPECT_EQ(wait_team(team, 30000000), Y_OK);
    bigtime_t took = system_time() - asked;
    // It quit only after the check had written the record.
    installer::PackageRoster roster;
    // Two steps: FindPackage gives the place of the record, and ReadRecord then loads all of it,
    // with the update data the check wrote.
    installer::PackageItem item;
    ASSERT_EQ(roster.FindPackage(&item, "Tuned", nullptr, nullptr), Y_OK);
    installer::PackageItem full;
    YEntry entry(&item.recordRef);
    ASSERT_EQ(roster.ReadRecord(&full, &entry, installer::kRecordAll), Y_OK);
    EXPECT_TRUE(full.update.HasData("lastcheckdate"));
    // More than half a second, in microseconds. A program that dropped the check and quit at once
    // would be expected to end sooner than the slow answer allows.
    EXPECT_GT(took, 500000);
}

}   // namespace
