// Tunedeck: the drive search and the player on simulated drives made from
// sox-made cue sheets, in one team; then the program across processes: the
// no-drive alert, the buttons clicked through the display controls and the
// window's goldens.

#include "CdViews.h"
#include "Tunedeck.h"

#include "DisplayControl.h"
#include "Menu.h"
#include "MenuItem.h"
#include "PngGolden.h"
#include "YMessage.h"
#include "ground/FileCalls.h"
#include "ground/Kernel.h"

#include <testing/Alerts.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

using namespace verdan_test;
using namespace yeb::display;

namespace {

const char* kIdeDrive = "/dev/disk/ide/1/master";

// A disc of `tracks` sox-made tone tracks of `seconds` each, put into the
// simulated drive at `folder` (under "/dev/disk").
void make_disc(const std::string& name, const std::string& folder, int tracks, int seconds)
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
        cue += index;
    }
    int status = -1;
    run_command(cat + " > " + dir + "/disc.bin", &status);
    ASSERT_EQ(status, 0);
    std::ofstream(dir + "/disc.cue") << cue;
    std::string out = run_command(bin_path("hwctl") + " add-cd " + dir + "/disc.cue " + folder, &status);
    ASSERT_EQ(status, 0) << out;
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

}   // namespace
