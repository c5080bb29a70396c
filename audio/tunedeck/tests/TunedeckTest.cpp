// Tunedeck: the drive search and the player on simulated drives made from
// sox-made cue sheets, in one team; then the program across processes: the
// no-drive alert, the about alert, the buttons clicked through the display controls and the
// window's goldens.

#include "CdViews.h"
#include "Tunedeck.h"

#include "DisplayControl.h"
#include "Menu.h"
#include "MenuItem.h"
#include "YMessage.h"
#include "ground/DeviceDriver.h"
#include "ground/FileCalls.h"
#include "ground/Kernel.h"
#include "ground/FindDirectory.h"
#include "stream/YAudioStream.h"
#include "stream/YSubscriber.h"

#include <testing/LabelFits.h>
#include <testing/Alerts.h>
#include <testing/Goldens.h>
#include <testing/ProgramTest.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

using namespace verdan_test;
using namespace yeb::display;

namespace {

const char* kIdeDrive = "/dev/disk/ide/1/master";

// A disc of `tracks` sox-made tone tracks of `seconds` each, put into the
// simulated drive at `folder` (under "/dev/disk"); the first track may have
// a pregap of `pregapSeconds` before it.
void make_disc(const std::string& name, const std::string& folder, int tracks, int seconds, int pregapSeconds = 0)
{
    ASSERT_TRUE(have_tool("sox", "sox"));
    const std::string dir = root_path() + "/" + name;
    mkdir(dir.c_str(), 0700);
    std::string cue = "FILE \"disc.bin\" BINARY\n";
    std::string cat = "cat";
    for (int t = 1; t <= tracks; t++) {
        int status = -1;
        const std::string raw = dir + "/t" + std::to_string(t) + ".raw";
        std::string out = run_command("sox -R -n -r 44100 -c 2 -b 16 -e signed -t raw " + raw + " synth "
            + std::to_string(seconds) + " sine " + std::to_string(220 * t) + " vol 0.5", &status);
        ASSERT_EQ(status, 0) << out;
        cat += " " + raw;
        char index[64];
        const int at = (t - 1) * seconds;
        snprintf(index, sizeof(index), "  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:00\n", t, at / 60, at % 60);
        if (t == 1 && pregapSeconds > 0) {
            char pregap[64];
            snprintf(pregap, sizeof(pregap), "  TRACK 01 AUDIO\n    PREGAP 00:%02d:00\n    INDEX 01 00:00:00\n",
                pregapSeconds);
            cue += pregap;
            continue;
        }
        cue += index;
    }
    int status = -1;
    run_command(cat + " > " + dir + "/disc.bin", &status);
    ASSERT_EQ(status, 0);
    std::ofstream(dir + "/disc.cue") << cue;
    std::string out = run_command(bin_path("hwctl") + " add-cd " + dir + "/disc.cue " + folder, &status);
    ASSERT_EQ(status, 0) << out;
}

// Puts the drive's play head where another program's commands would have
// left it: the audio status and the block it stands at, play ending at
// `end`.
void set_play_state(const std::string& folder, int status, int block, int end)
{
    run_hwctl("set " + folder + "/raw play " + std::to_string(status) + "," + std::to_string(block) + ","
        + std::to_string(end) + ",0");
}

class CdAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        fNew = new YMenu("New Player");
        fDevice = new YMenu("Device");
        cd_device_menu = fDevice;
        cd_sem = create_sem(1, "cd_sem");
    }
    void TearDown() override
    {
        cd_device_menu = nullptr;
        delete_sem(cd_sem);
        delete fNew;
        delete fDevice;
    }
    std::vector<std::string> Labels(YMenu* menu)
    {
        std::vector<std::string> labels;
        for (int32 i = 0; i < menu->CountItems(); i++)
            labels.push_back(menu->ItemAt(i)->Label());
        return labels;
    }
    void Find()
    {
        fCount = 0;
        FindCDDrives("/dev/disk", fNew, fDevice, &fCount);
    }
    // Polls until the player's state is `state`.
    bool AwaitState(TCDView& view, int16 state)
    {
        return wait_until([&] {
            view.Pulse();
            return view.State() == state;
        }, 30000000);
    }

    YMenu* fNew;
    YMenu* fDevice;
    int32 fCount = 0;
};

TEST_F(CdAccess, TheDrivesFoundAreInBothMenusInOrder)
{
    Find();
    EXPECT_EQ(fCount, 0);
    make_disc("a", kIdeDrive, 2, 3);
    make_disc("b", "/dev/disk/ide/0/slave", 1, 2);
    Find();
    ASSERT_EQ(fCount, 2);
    const std::vector<std::string> labels = Labels(fDevice);
    EXPECT_EQ(labels, Labels(fNew));
    for (const std::string& label : labels)
        EXPECT_TRUE(label.find("/raw") != std::string::npos) << label;
    // Depth first, in the folder's order: each drive once, its own path.
    EXPECT_EQ(std::count(labels.begin(), labels.end(), std::string(kIdeDrive) + "/raw"), 1);
    EXPECT_EQ(std::count(labels.begin(), labels.end(), std::string("/dev/disk/ide/0/slave/raw")), 1);
    EXPECT_EQ(fDevice->ItemAt(0)->Message()->what, uint32(kDeviceItem));
    EXPECT_EQ(fNew->ItemAt(0)->Message()->what, uint32(kNewPlayerItem));
}

// The walk follows no link: a folder holding a link to the drives' folder
// and a link to itself lists no drive (and ends), while the drives' folder
// lists the drive.
TEST_F(CdAccess, TheWalkFollowsNoLink)
{
    make_disc("a", kIdeDrive, 2, 3);
    const std::string walk = system_path("/boot/home/walk");
    ASSERT_EQ(mkdir(walk.c_str(), 0755), 0);
    ASSERT_EQ(symlink(system_path("/dev/disk/ide").c_str(), (walk + "/ide").c_str()), 0);
    ASSERT_EQ(symlink(".", (walk + "/loop").c_str()), 0);
    FindCDDrives("/boot/home/walk", fNew, fDevice, &fCount);
    EXPECT_EQ(fCount, 0) << testing::PrintToString(Labels(fDevice));
    Find();
    EXPECT_EQ(Labels(fDevice), std::vector<std::string>{std::string(kIdeDrive) + "/raw"});
}

// Bus, target and unit come only from digits: an entry whose three places
// after the bus folder are not all digits is not asked about, even where
// their codes would name a CD-ROM unit (':' is '0' + 10, a target of a
// 16-bit bus), while the digit-named entry of another unit is asked and
// listed. "/var/walk/scsi/" is as long as "/dev/disk/scsi/", so the walk
// reads the same three places of its entries.
TEST_F(CdAccess, OnlyDigitsNameTheBusTargetAndUnit)
{
    ASSERT_NO_FATAL_FAILURE(add_machine_devices("scsibus wide bus=0 initiator=7 width=16\n"
                                                "scsi cd10 bus=0 id=10 lun=0 type=5\n"
                                                "scsi cd5 bus=0 id=5 lun=0 type=5\n"));
    for (const char* folder : {"/var/walk/scsi/0:0", "/var/walk/scsi/050"}) {
        const std::string host = system_path(folder);
        std::filesystem::create_directories(host);
        std::ofstream(host + "/raw") << "";
    }
    FindCDDrives("/var/walk", fNew, fDevice, &fCount);
    EXPECT_EQ(Labels(fDevice), std::vector<std::string>{"/var/walk/scsi/050/raw"});
    EXPECT_EQ(fCount, 1);
    // What the bus was asked: the unit at target 5 once, target 10 never.
    EXPECT_EQ(device_setting("/dev/busview", "inquiries.0.5.0"), "1");
    EXPECT_EQ(device_setting("/dev/busview", "inquiries.0.10.0"), "");
}

TEST_F(CdAccess, PlayPauseStopPreviousNextOnADisc)
{
    make_disc("disc", kIdeDrive, 5, 8);
    Find();
    ASSERT_EQ(fCount, 1);
    TCDView view(YRect(0, 0, 96, 200), "CDView", 0);
    view.Pulse();
    ASSERT_NE(view.Device(), 0);
    EXPECT_EQ(view.FirstTrack(), 1);
    EXPECT_EQ(view.LastTrack(), 5);
    EXPECT_EQ(view.State(), TCDView::kStopped);
    EXPECT_EQ(view.CurrentTrack(), 1);

    // Stopped: Next plays track 2; the poll finds the drive playing it.
    view.Next();
    ASSERT_TRUE(AwaitState(view, TCDView::kPlaying));
    EXPECT_EQ(view.CurrentTrack(), 2);
    view.PlayPause();
    EXPECT_EQ(view.State(), TCDView::kPaused);
    view.Pulse();
    EXPECT_EQ(view.State(), TCDView::kPaused);
    view.PlayPause();
    EXPECT_EQ(view.State(), TCDView::kPlaying);
    view.Stop();
    EXPECT_EQ(view.State(), TCDView::kStopped);
    EXPECT_EQ(view.CurrentTrack(), 1);
    view.Pulse();
    EXPECT_EQ(view.State(), TCDView::kStopped);

    // Previous while stopped on track 1 plays track 1.
    view.Previous();
    ASSERT_TRUE(AwaitState(view, TCDView::kPlaying));
    EXPECT_EQ(view.CurrentTrack(), 1);

    // Track 5: Previous in its first 3 seconds plays track 4.
    view.PlayTrack(5);
    ASSERT_TRUE(wait_until([&] {
        view.Pulse();
        return view.CurrentTrack() == 5;
    }, 30000000));
    view.Previous();
    ASSERT_TRUE(wait_until([&] {
        view.Pulse();
        return view.CurrentTrack() == 4;
    }, 30000000));
    // Past 0:04 of track 4 Previous restarts it.
    ASSERT_TRUE(wait_until([&] {
        uint8 record[16] = {};
        sys_ioctl(view.Device(), kCdPosition, record, sizeof(record));
        return record[6] == 4 && record[14] >= 4;
    }, 30000000));
    view.Previous();
    uint8 record[16] = {};
    ASSERT_TRUE(wait_until([&] {
        sys_ioctl(view.Device(), kCdPosition, record, sizeof(record));
        return record[6] == 4 && record[14] < 3;
    }, 30000000));
    view.Pulse();
    EXPECT_EQ(view.CurrentTrack(), 4);

    // Next on the last track does nothing to the track shown.
    view.PlayTrack(5);
    ASSERT_TRUE(wait_until([&] {
        view.Pulse();
        return view.CurrentTrack() == 5;
    }, 30000000));

    // Eject: no disc, track 1, the drive closed; the next pulse opens the
    // drive again and, without a disc, closes it at once.
    view.Eject();
    EXPECT_EQ(view.State(), TCDView::kNoDisc);
    EXPECT_EQ(view.Device(), 0);
    EXPECT_EQ(view.CurrentTrack(), 1);
    view.Pulse();
    EXPECT_EQ(view.State(), TCDView::kNoDisc);
    EXPECT_EQ(view.Device(), 0);
    EXPECT_EQ(view.CurrentTrack(), 1);
    // The table of contents read from the empty drive holds nothing of the
    // disc before it.
    EXPECT_EQ(view.LastTrack(), 0);
}

// The track range the player reads is the one cd-info reads from the cue
// sheet; a SCSI drive is found through the probe driver.
TEST_F(CdAccess, TheTrackRangeIsCdInfosOnAScsiDrive)
{
    if (!have_tool("cd-info", "libcdio-utils"))
        GTEST_SKIP() << "no cd-info";
    make_disc("scsi", "/dev/disk/scsi/020", 4, 2);
    Find();
    ASSERT_EQ(fCount, 1);
    EXPECT_STREQ(fDevice->ItemAt(0)->Label(), "/dev/disk/scsi/020/raw");
    TCDView view(YRect(0, 0, 96, 200), "CDView", 0);
    view.Pulse();
    ASSERT_NE(view.Device(), 0);
    int status = -1;
    const std::string out = run_command("cd-info --no-header --no-device-info --cue-file " + root_path()
        + "/scsi/disc.cue", &status);
    ASSERT_EQ(status, 0) << out;
    int first = 0, last = 0;
    const size_t at = out.find("Track List (");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(sscanf(out.c_str() + at, "Track List (%d - %d)", &first, &last), 2);
    EXPECT_EQ(view.FirstTrack(), first);
    EXPECT_EQ(view.LastTrack(), last);
    EXPECT_EQ(last, 4);
}

// The state each audio status of the drive's position reply gives, polled
// in turn: a pause with the head still in the first track's pregap reports
// track 0 and counts as stopped, a pause in a track as paused. (What the
// window shows for each is tested with the window below.)
TEST_F(CdAccess, TheDrivesAudioStatusGivesTheState)
{
    const int kSeconds = 3;
    make_disc("disc", kIdeDrive, 4, kSeconds, 2);
    Find();
    ASSERT_EQ(fCount, 1);
    TCDView view(YRect(0, 0, 96, 200), "CDView", 0);
    view.Pulse();
    ASSERT_NE(view.Device(), 0);
    // Blocks: the pregap is 0 to 149, track N starts at 150 + (N - 1) * 3 s.
    auto inTrack = [&](int track) { return 150 + (track - 1) * kSeconds * 75 + 30; };
    const int end = 150 + 4 * kSeconds * 75;
    struct Case {
        int status;
        int block;
        int reportedTrack;
        int16 state;
    } cases[] = {
        {0x12, inTrack(2), 2, TCDView::kPaused},
        {0x12, 0, 0, TCDView::kStopped},          // paused in no track
        {0x12, inTrack(3), 3, TCDView::kPaused},
        {0x13, end, 4, TCDView::kStopped},        // play completed
        {0x12, inTrack(4), 4, TCDView::kPaused},
        {0x14, inTrack(2), 0, TCDView::kStopped}, // stopped by an error
        {0x12, inTrack(1), 1, TCDView::kPaused},
        {0x15, 0, 0, TCDView::kStopped},          // nothing to report
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("status " + std::to_string(c.status) + " at block " + std::to_string(c.block));
        set_play_state(kIdeDrive, c.status, c.block, end);
        uint8 record[16] = {};
        ASSERT_EQ(sys_ioctl(view.Device(), kCdPosition, record, sizeof(record)), Y_OK);
        EXPECT_EQ(record[1], c.status);
        EXPECT_EQ(record[6], c.reportedTrack);
        view.Pulse();
        EXPECT_EQ(view.State(), c.state);
        EXPECT_NE(view.Device(), 0);
    }
}

TEST_F(CdAccess, TrackNumbersAndNoDrive)
{
    // No drive at the index: the player stays without a disc.
    TCDView none(YRect(0, 0, 96, 200), "CDView", -1);
    none.Pulse();
    EXPECT_EQ(none.State(), TCDView::kNoDisc);
    EXPECT_EQ(none.Device(), 0);
    TCDView missing(YRect(0, 0, 96, 200), "CDView", 3);
    missing.Pulse();
    EXPECT_EQ(missing.Device(), 0);
    // Track 100 or a negative one shows as 00.
    none.ShowTrack(100);
    EXPECT_EQ(none.CurrentTrack(), 0);
    none.ShowTrack(-2);
    EXPECT_EQ(none.CurrentTrack(), 0);
    none.ShowTrack(99);
    EXPECT_EQ(none.CurrentTrack(), 99);
}

TEST_F(CdAccess, TheSliderSetsAndFollowsTheDriveVolume)
{
    make_disc("disc", kIdeDrive, 1, 2);
    Find();
    TCDView view(YRect(0, 0, 96, 200), "CDView", 0);
    view.Pulse();
    ASSERT_NE(view.Device(), 0);
    TSliderView slider(YRect(11, 176, 85, 191), "SliderView", &view);
    slider.SetValue(0.5f);
    uint8 record[9] = {};
    sys_ioctl(view.Device(), kCdGetVolume, record, sizeof(record));
    EXPECT_EQ(record[2], 127);
    // Another program changes the drive's volume: the slider follows.
    const int other = sys_open((std::string(kIdeDrive) + "/raw").c_str(), O_RDONLY);
    ASSERT_GT(other, 0);
    uint8 set[9] = {0x0A, 0, 51, 0, 51, 0, 0, 0, 0};
    sys_ioctl(other, kCdSetVolume, set, sizeof(set));
    sys_close(other);
    slider.Pulse();
    EXPECT_FLOAT_EQ(slider.Value(), 51 / 255.0f);
    EXPECT_FLOAT_EQ(TSliderView::ClickValue(30), 30 / 53.0f - 0.11486486486486487f);
    EXPECT_FLOAT_EQ(TSliderView::ClickValue(1), 0);
    EXPECT_FLOAT_EQ(TSliderView::ClickValue(70), 1);
}

// ---- the program across processes

class TunedeckWindow : public ProgramTest<> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay(Screen()), Y_OK);
        ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    }
    virtual const char* Screen() const { return "640x480"; }
    team_id Launch()
    {
        return ProgramTest::Start(bin_path("Tunedeck"));
    }
    // Starts the program and waits for its player window.
    void Start()
    {
        Launch();
        ASSERT_EQ(fControl.WaitForWindow("Tunedeck", 30000000, &fWindow), Y_OK);
        EXPECT_TRUE(verdan_test::labels_fit(fControl, fWindow));
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    }
    YPoint At(float x, float y, const WindowInfo& window) const
    {
        return YPoint(window.frame.left + x, window.frame.top + y);
    }
    YPoint At(float x, float y) const { return At(x, y, fWindow); }
    // The drive's audio status and track, as another program asks it.
    std::pair<int, int> Status(const std::string& drive)
    {
        const int fd = sys_open((drive + "/raw").c_str(), O_RDONLY);
        uint8 record[16] = {};
        if (fd <= 0 || sys_ioctl(fd, kCdPosition, record, sizeof(record)) != 0)
            record[1] = 0xFF;
        if (fd > 0)
            sys_close(fd);
        return {record[1], record[6]};
    }
    bool WaitFor(const std::function<bool()>& condition) { return wait_until(condition, 60000000); }
    // The windows titled "Tunedeck" that have a player view.
    std::vector<WindowInfo> Players()
    {
        std::vector<WindowInfo> all, players;
        fControl.ListWindows(&all);
        for (const WindowInfo& w : all) {
            ViewInfo view;
            if (w.title == "Tunedeck" && !w.hidden && find_view(fControl, w, "CDView", &view))
                players.push_back(w);
        }
        return players;
    }
    // Opens the pop-up menu with a secondary click and chooses a path of
    // items through its sub-menus.
    void ChooseFromPopUp(const WindowInfo& window, const std::vector<std::string>& path)
    {
        ASSERT_EQ(fControl.Activate(window), Y_OK);
        ASSERT_EQ(fControl.Click(At(48, 140, window), 2), Y_OK);
        std::string title = "Tunedeck";
        for (size_t i = 0; i < path.size(); i++) {
            WindowInfo menu;
            YPoint where;
            ASSERT_TRUE(WaitFor([&] {
                std::vector<WindowInfo> all;
                fControl.ListWindows(&all);
                for (const WindowInfo& w : all) {
                    std::vector<ViewInfo> views;
                    if (w.title != title || w.hidden || fControl.ListViews(w, &views) != Y_OK)
                        continue;
                    for (const ViewInfo& v : views)
                        for (const MenuItemInfo& entry : v.items)
                            if (entry.label == path[i]) {
                                where = YPoint(w.frame.left + (entry.frame.left + entry.frame.right) / 2,
                                    w.frame.top + (entry.frame.top + entry.frame.bottom) / 2);
                                return true;
                            }
                }
                return false;
            })) << "no menu item " << path[i];
            ASSERT_EQ(fControl.Click(where), Y_OK);
            title = path[i];
        }
    }

    WindowInfo fWindow;
};

TEST_F(TunedeckWindow, NoDriveAlertQuitsOrContinues)
{
    team_id team = Launch();
    ASSERT_TRUE(answer_alert(fControl, "There is no CD-ROM drive connected", "Quit", 30000000));
    status_t exit = -1;
    EXPECT_EQ(wait_team(team, 30000000, &exit), Y_OK);
    std::vector<WindowInfo> all;
    fControl.ListWindows(&all);
    for (const WindowInfo& w : all)
        EXPECT_NE(w.title, "Tunedeck");

    // Continue: a player without a disc; its menus offer a disabled "None".
    Launch();
    ASSERT_TRUE(answer_alert(fControl, "There is no CD-ROM drive connected", "Continue", 30000000));
    ASSERT_EQ(fControl.WaitForWindow("Tunedeck", 30000000, &fWindow), Y_OK);
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    ASSERT_EQ(fControl.Click(At(48, 140), 2), Y_OK);
    ASSERT_TRUE(WaitFor([&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows) {
            std::vector<ViewInfo> views;
            if (w.title == "Tunedeck" && w.id != fWindow.id && fControl.ListViews(w, &views) == Y_OK)
                for (const ViewInfo& v : views)
                    for (const MenuItemInfo& entry : v.items)
                        if (entry.label == "Device")
                            return true;
        }
        return false;
    }));
}

// "About Tunedeck..." in the pop-up menu: an alert with no title, the
// credit line and the one button "Big Deal", which closes it; the player
// goes on as it was.
TEST_F(TunedeckWindow, TheAboutAlertShowsTheCreditAndCloses)
{
    make_disc("disc", kIdeDrive, 2, 10);
    Start();
    ASSERT_TRUE(WaitFor([&] { return Status(kIdeDrive).first != 0xFF; }));
    ChooseFromPopUp(fWindow, {"About Tunedeck..."});
    WindowInfo about;
    ASSERT_TRUE(window_showing(fControl, "Tunedeck, the audio CD player.", 30000000, true, &about));
    EXPECT_EQ(about.title, "");
    EXPECT_EQ(about.team, fWindow.team);
    std::vector<ViewInfo> views;
    ASSERT_EQ(fControl.ListViews(about, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
    std::vector<std::string> buttons;
    for (const ViewInfo& v : views)
        if (v.className == "YButton")
            buttons.push_back(v.label);
    EXPECT_EQ(buttons, std::vector<std::string>{"Big Deal"});
    ASSERT_TRUE(answer_alert(fControl, "Tunedeck, the audio CD player.", "Big Deal", 30000000));
    EXPECT_TRUE(window_gone(fControl, about, 60000000));
    // The player still answers its buttons.
    ASSERT_EQ(Players().size(), 1u);
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    ASSERT_EQ(fControl.Click(At(66, 62)), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return Status(kIdeDrive) == std::make_pair(0x11, 1); }));
}

TEST_F(TunedeckWindow, ButtonsCommandTheDrive)
{
    make_disc("disc", kIdeDrive, 3, 20);
    Start();
    // Play: the drive plays track 1.
    ASSERT_TRUE(WaitFor([&] { return Status(kIdeDrive).first != 0xFF; }));
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    ASSERT_EQ(fControl.Click(At(66, 62)), Y_OK);
    ASSERT_TRUE(WaitFor([&] { return Status(kIdeDrive) == std::make_pair(0x11, 1); }));
    // Next: track 2; Play/Pause: paused there; again: playing.
    ASSERT_EQ(fControl.Click(At(66, 83)), Y_OK);
    ASSERT_TRUE(WaitFor([&] { return Status(kIdeDrive) == std::make_pair(0x11, 2); }));
    // The window shows it without an update: track 02 and the pause face.
    ASSERT_TRUE(WaitFor([&] {
        Screenshot shot = settled_screenshot(fControl, fWindow.id, 30000000);
        return bool(CompareWithGolden(*screenshot_bitmap(shot), "tunedeck_playing_32"));
    }));
    ASSERT_EQ(fControl.Click(At(66, 62)), Y_OK);
    ASSERT_TRUE(WaitFor([&] { return Status(kIdeDrive).first == 0x12; }));
    ASSERT_EQ(fControl.Click(At(66, 62)), Y_OK);
    ASSERT_TRUE(WaitFor([&] { return Status(kIdeDrive).first == 0x11; }));
    // Pressed, moved out and released: no command.
    ASSERT_EQ(fControl.Drag(At(30, 62), At(30, 150)), Y_OK);
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_EQ(Status(kIdeDrive).first, 0x11);
    // Stop.
    ASSERT_EQ(fControl.Click(At(30, 62)), Y_OK);
    ASSERT_TRUE(WaitFor([&] { return Status(kIdeDrive).first != 0x11 && Status(kIdeDrive).first != 0x12; }));
    // Eject: the drive has no disc.
    ASSERT_EQ(fControl.Click(At(48, 104)), Y_OK);
    ASSERT_TRUE(WaitFor([&] { return Status(kIdeDrive).first == 0xFF; }));
}

// What the window shows for the drive's audio status, as another program
// leaves the drive: a pause inside a track shows that track; a pause with
// the head in the first track's pregap (track 0) shows the stopped player
// on the first track, as it was before.
TEST_F(TunedeckWindow, APauseInNoTrackShowsTheStoppedPlayer)
{
    make_disc("disc", kIdeDrive, 3, 20, 2);
    Start();
    ASSERT_TRUE(WaitFor([&] { return Status(kIdeDrive).first != 0xFF; }));
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    const auto picture = [&] { return settled_screenshot(fControl, fWindow.id, 30000000).pixels; };
    const std::vector<uint8> stopped = picture();
    const int end = 150 + 3 * 20 * 75;
    const auto inTrack = [](int track) { return 150 + (track - 1) * 20 * 75 + 300; };
    // Paused in track 2, then in track 3: each shows its track.
    set_play_state(kIdeDrive, 0x12, inTrack(2), end);
    std::vector<uint8> second, third;
    ASSERT_TRUE(WaitFor([&] {
        second = picture();
        return second != stopped;
    }));
    set_play_state(kIdeDrive, 0x12, inTrack(3), end);
    ASSERT_TRUE(WaitFor([&] {
        third = picture();
        return third != second && third != stopped;
    }));
    // Paused in the pregap, in no track: the stopped player on track 01.
    set_play_state(kIdeDrive, 0x12, 0, end);
    ASSERT_EQ(Status(kIdeDrive), std::make_pair(0x12, 0));
    EXPECT_TRUE(WaitFor([&] { return picture() == stopped; }));
    // Paused in track 2 again: the same picture as the first time.
    set_play_state(kIdeDrive, 0x12, inTrack(2), end);
    EXPECT_TRUE(WaitFor([&] { return picture() == second; }));
}

// The card's output file as left-channel samples after its 44-byte header.
std::vector<int16> recorded_left()
{
    const std::string data = read_file(system_path("/var/sound/output.wav"));
    std::vector<int16> left;
    for (size_t at = 44; at + 4 <= data.size(); at += 4)
        left.push_back(int16(uint8(data[at]) | uint8(data[at + 1]) << 8));
    return left;
}

// The tone's frequency in [from, to) at 44.1 kHz, from its rising zero
// crossings; the loudness as the largest sample.
double tone_of(const std::vector<int16>& s, size_t from, size_t to, int* peak)
{
    int crossings = 0;
    *peak = 0;
    for (size_t i = from + 1; i < to; i++) {
        crossings += s[i - 1] < 0 && s[i] >= 0;
        *peak = std::max(*peak, std::abs(int(s[i])));
    }
    return crossings * 44100.0 / double(to - from);
}

// Keeps the card playing: a subscriber of the server's output stream that
// adds nothing to its buffers.
bool leave_buffer(void*, char*, size_t, void*)
{
    return true;
}

// Next from the stopped player plays track 2, whose 440 Hz tone reaches
// the card's output; the mixer's CD mute silences it while the drive plays.
TEST_F(TunedeckWindow, TrackTwosToneReachesTheCardAndTheCdMuteSilencesIt)
{
    ASSERT_EQ(fServices.StartSoundhub(), Y_OK);
    YDACStream dac;
    ASSERT_EQ(dac.InitCheck(), Y_OK);
    YSubscriber silence("silence");
    ASSERT_EQ(silence.Subscribe(&dac), Y_OK);
    ASSERT_EQ(silence.EnterStream(nullptr, true, nullptr, leave_buffer, nullptr, true), Y_OK);
    make_disc("disc", kIdeDrive, 3, 30);
    Start();
    ASSERT_TRUE(WaitFor([&] { return Status(kIdeDrive).first != 0xFF; }));
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    ASSERT_EQ(fControl.Click(At(66, 83)), Y_OK);
    ASSERT_TRUE(WaitFor([&] { return Status(kIdeDrive) == std::make_pair(0x11, 2); }));
    const size_t played = recorded_left().size();
    std::vector<int16> s;
    ASSERT_TRUE(WaitFor([&] {
        s = recorded_left();
        return s.size() > played + 44100;
    }));
    int peak = 0;
    const double hertz = tone_of(s, s.size() - 22050, s.size(), &peak);
    EXPECT_NEAR(hertz, 440, 12);
    EXPECT_GT(peak, 4000);

    ASSERT_EQ(dac.EnableDevice(AUDIO_CD_DEVICE, false), Y_OK);
    // Past what the card had queued when the mute came: silence.
    const size_t muted = recorded_left().size() + 22050;
    ASSERT_TRUE(WaitFor([&] {
        s = recorded_left();
        return s.size() > muted + 22050;
    }));
    tone_of(s, muted, s.size(), &peak);
    EXPECT_LT(peak, 50);
    EXPECT_EQ(Status(kIdeDrive).first, 0x11);
    silence.ExitStream(true);
    silence.Unsubscribe();
}

TEST_F(TunedeckWindow, TwoPlayersOnTwoDrivesAndTheSavedPlace)
{
    make_disc("a", kIdeDrive, 2, 20);
    make_disc("b", "/dev/disk/ide/0/slave", 2, 20);
    Start();
    ASSERT_TRUE(WaitFor([&] { return Status(kIdeDrive).first != 0xFF; }));
    // The drives are listed in the order found: learn which is first.
    YMenu newPlayer("n"), device("d");
    int32 count = 0;
    FindCDDrives("/dev/disk", &newPlayer, &device, &count);
    ASSERT_EQ(count, 2);
    const std::string first = device.ItemAt(0)->Label(), second = device.ItemAt(1)->Label();
    const std::string firstDrive = first.substr(0, first.size() - 4), secondDrive = second.substr(0, second.size() - 4);

    ChooseFromPopUp(fWindow, {"New Player", second});
    ASSERT_TRUE(WaitFor([&] { return Players().size() == 2; }));
    // Without a saved place both open at (82, 25).
    std::vector<WindowInfo> players = Players();
    EXPECT_EQ(players[0].frame.LeftTop(), players[1].frame.LeftTop());
    WindowInfo other = players[0].id == fWindow.id ? players[1] : players[0];
    ASSERT_EQ(fControl.Sync(other), Y_OK);
    // Play in the new window plays the second drive only.
    ASSERT_EQ(fControl.Activate(other), Y_OK);
    ASSERT_EQ(fControl.Click(At(66, 62, other)), Y_OK);
    ASSERT_TRUE(WaitFor([&] { return Status(secondDrive).first == 0x11; }));
    EXPECT_NE(Status(firstDrive).first, 0x11);

    // "Device" acts on the window activated last: the first window takes
    // the second drive and its Stop stops it.
    ChooseFromPopUp(fWindow, {"Device", second});
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    ASSERT_TRUE(WaitFor([&] {
        fControl.Sync(fWindow);
        fControl.Click(At(30, 62));
        return Status(secondDrive).first != 0x11;
    }));

    // Closing one of two writes nothing; closing the last writes its place.
    std::string folder;
    ASSERT_EQ(find_directory(directory_which(3006), &folder, false), Y_OK);
    const std::string data = folder + "/Tunedeck_data";
    ASSERT_EQ(fControl.Close(other), Y_OK);
    ASSERT_TRUE(WaitFor([&] { return Players().size() == 1; }));
    struct stat info;
    EXPECT_NE(stat(data.c_str(), &info), 0);
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    status_t exit = -1;
    ASSERT_EQ(wait_team(fTeams[0], 30000000, &exit), Y_OK);
    const std::string bytes = read_file(data);
    ASSERT_EQ(bytes.size(), 8u);
    float xy[2];
    memcpy(xy, bytes.data(), 8);
    EXPECT_EQ(xy[0], 82);
    EXPECT_EQ(xy[1], 25);
}

// A saved place that cannot be used (too short, not a number, off the
// screen) opens the player at its default place; closing it writes a
// good place over the bad one.
TEST_F(TunedeckWindow, ABadSavedPlaceOpensAtTheDefault)
{
    std::string folder;
    ASSERT_EQ(find_directory(directory_which(3006), &folder, true), Y_OK);
    const std::string data = folder + "/Tunedeck_data";
    const float nan = std::nanf(""), offScreen[2] = {5000, -700}, notANumber[2] = {nan, 40};
    const std::string cases[] = {
        std::string("\0\0\x48", 3),
        std::string(reinterpret_cast<const char*>(notANumber), 8),
        std::string(reinterpret_cast<const char*>(offScreen), 8),
    };
    make_disc("disc", kIdeDrive, 2, 20);
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        std::ofstream(data, std::ios::binary | std::ios::trunc) << bytes;
        ASSERT_NO_FATAL_FAILURE(Start());
        EXPECT_EQ(fWindow.frame.LeftTop(), YPoint(82, 25));
        ASSERT_EQ(fControl.Close(fWindow), Y_OK);
        status_t exit = -1;
        ASSERT_EQ(wait_team(fTeams.back(), 30000000, &exit), Y_OK);
        fTeams.pop_back();
        EXPECT_EQ(exit, 0);
        const std::string written = read_file(data);
        ASSERT_EQ(written.size(), 8u);
        float xy[2];
        memcpy(xy, written.data(), 8);
        EXPECT_EQ(YPoint(xy[0], xy[1]), YPoint(82, 25));
    }
}

// The drive's volume byte of port 0, as another program reads it.
int drive_volume(const std::string& drive)
{
    const int fd = sys_open((drive + "/raw").c_str(), O_RDONLY);
    uint8 record[9] = {};
    if (fd <= 0 || sys_ioctl(fd, kCdGetVolume, record, sizeof(record)) != 0)
        record[2] = 0;
    if (fd > 0)
        sys_close(fd);
    return record[2];
}

// A click on the groove away from the thumb and a drag of the thumb reach
// the drive's volume; a saved place puts the next players 10 pixels apart.
TEST_F(TunedeckWindow, TheSliderAndTheSavedPlaceOfNewPlayers)
{
    std::string folder;
    ASSERT_EQ(find_directory(directory_which(3006), &folder, true), Y_OK);
    const float saved[2] = {200, 100};
    std::ofstream(folder + "/Tunedeck_data", std::ios::binary).write(reinterpret_cast<const char*>(saved), 8);
    make_disc("disc", kIdeDrive, 2, 20);
    Start();
    ASSERT_TRUE(WaitFor([&] { return Status(kIdeDrive).first != 0xFF; }));
    ASSERT_TRUE(WaitFor([&] { return drive_volume(kIdeDrive) == 255; }));

    // At x = 30 of the slider: 30 / 53 - 0.1148... of 255.
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    ASSERT_EQ(fControl.Click(At(11 + 30, 176 + 8)), Y_OK);
    const int expected = int(float(30 / 53.0 - 0.11486486486486487) * 255);
    ASSERT_TRUE(WaitFor([&] { return drive_volume(kIdeDrive) == expected; })) << drive_volume(kIdeDrive);
    // 55 pixels to the right from the thumb: the full volume.
    const float thumb = 11 + 2 + 53 * (30 / 53.0f - 0.11486486486486487f) + 8;
    ASSERT_EQ(fControl.Drag(At(thumb, 176 + 8), At(thumb + 55, 176 + 8)), Y_OK);
    ASSERT_TRUE(WaitFor([&] { return drive_volume(kIdeDrive) == 255; })) << drive_volume(kIdeDrive);

    // The first window stands at the saved place; the second 10 pixels
    // right of and below it.
    ChooseFromPopUp(fWindow, {"New Player", std::string(kIdeDrive) + "/raw"});
    ASSERT_TRUE(WaitFor([&] { return Players().size() == 2; }));
    std::vector<WindowInfo> players = Players();
    WindowInfo other = players[0].id == fWindow.id ? players[1] : players[0];
    EXPECT_EQ(other.frame.left - fWindow.frame.left, 10);
    EXPECT_EQ(other.frame.top - fWindow.frame.top, 10);
}

class TunedeckGolden : public TunedeckWindow {
protected:
    void SetUp() override {}
    // The player, or with `about` its about alert.
    void Shoot(const char* screen, const char* golden, bool about = false)
    {
        ASSERT_EQ(fServices.StartDisplay(screen), Y_OK);
        ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
        make_disc("disc", kIdeDrive, 12, 2);
        Start();
        // Stopped on a disc of 12 tracks: track 01, every button enabled.
        ASSERT_TRUE(WaitFor([&] { return Status(kIdeDrive).first != 0xFF; }));
        WindowInfo shown = fWindow;
        if (about) {
            ChooseFromPopUp(fWindow, {"About Tunedeck..."});
            ASSERT_TRUE(window_showing(fControl, "Tunedeck, the audio CD player.", 30000000, true, &shown));
        }
        Screenshot shot = settled_screenshot(fControl, shown.id, 30000000);
        std::unique_ptr<YBitmap> bitmap = screenshot_bitmap(shot);
        EXPECT_TRUE(picture_matches_golden(*bitmap, golden, std::string(screen).ends_with("x8")));
    }
};

TEST_F(TunedeckGolden, TheWindowAt32Bits)
{
    Shoot("640x480", "tunedeck_window_32");
}

TEST_F(TunedeckGolden, TheWindowAt8Bits)
{
    Shoot("640x480x8", "tunedeck_window_8");
}

TEST_F(TunedeckGolden, TheAboutAlertAt32Bits)
{
    Shoot("640x480", "tunedeck_about_32", true);
}

TEST_F(TunedeckGolden, TheAboutAlertAt8Bits)
{
    Shoot("640x480x8", "tunedeck_about_8", true);
}

}   // namespace
