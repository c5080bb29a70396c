// CD drives from cue sheets: the table of contents against libcdio's
// cd-info, the data track, and audio play over time.

#include "ground/DeviceDriver.h"
#include "ground/FileCalls.h"
#include "ground/Kernel.h"

#include <testing/TestRoot.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace verdan_test;

namespace {

// Builds a mixed disc from a generated ISO image and two tones, puts it in a drive through hwctl,
// and checks what the drive's node answers to ioctl, seek and read calls. SetUp runs before each
// test and keeps the ISO image as the reference that the data track is compared with. When a tool
// is missing it sets a skip flag and returns; the test body still runs after that, so each test
// has to look at the flag first. Tests that change the disc use hwctl, a separate process, on the
// drive that SetUp added.
const char* kDrive = "/dev/disk/ide/1/master/raw";

// Puts one decimal digit in each half of the byte, the form a sector header stores its address in:
// 47 gives 4 << 4 | 7 = 0x47. Valid for 0 to 99.
uint8 bcd(int value)
{
    return uint8((value / 10) << 4 | value % 10);
}

// A disc image as one raw BIN file of 2352-byte sectors and its cue sheet:
// a data track made by xorriso, then two audio tracks made by sox (3 s and
// 2.4 s of tone).
class Disc : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!have_tool("xorriso", "xorriso") || !have_tool("sox", "sox") || !have_tool("cd-info", "libcdio-utils")) {
            fSkip = true;
            return;
        }
        fFolder = root_path() + "/scratch";   // removed with the root
        mkdir(fFolder.c_str(), 0700);
        mkdir((fFolder + "/files").c_str(), 0700);
        FILE* note = fopen((fFolder + "/files/hello.txt").c_str(), "w");
        fputs("hello from the data track\n", note);
        fclose(note);
        ASSERT_EQ(run_shell("xorriso -as mkisofs -quiet -V VERDANCD -o " + fFolder + "/data.iso " + fFolder + "/files").status, 0);
        // Raw output has no header, so the file is samples and nothing else: 44100 samples x 2
        // channels x 2 bytes = 176400 bytes a second, which is 75 sectors of 2352 bytes.
        ASSERT_EQ(run_shell("sox -n -r 44100 -c 2 -b 16 -e signed -t raw " + fFolder + "/a1.raw synth 3 sine 440").status, 0);
        ASSERT_EQ(run_shell("sox -n -r 44100 -c 2 -b 16 -e signed -t raw " + fFolder + "/a2.raw synth 2.4 sine 880").status, 0);
        fIso = read_file(fFolder + "/data.iso");
        std::string a1 = read_file(fFolder + "/a1.raw");
        std::string a2 = read_file(fFolder + "/a2.raw");
        // The loop below copies whole 2048-byte blocks, so a remainder would be lost from the
        // disc.
        ASSERT_EQ(fIso.size() % 2048, 0u);
        // 3 s x 75 sectors = 225, and 2.4 s x 75 = 180. Whole sectors are needed because the cue
        // sheet's index times count sectors.
        ASSERT_EQ(a1.size(), 225u * 2352);
        ASSERT_EQ(a2.size(), 180u * 2352);
        fDataBlocks = uint32(fIso.size() / 2048);
        std::string bin;
        for (uint32 block = 0; block < fDataBlocks; block++) {
            // Sector layout: 12 sync bytes (00, ten FF, 00), a three-byte address, the mode byte,
            // 2048 bytes of data, and 288 bytes that stay zero.
            std::string sector(2352, '\0');
            memset(&sector[1], 0xFF, 10);
            // Header addresses count from two seconds (150 sectors) before the first block: block
            // 0 is 00:02:00, and block 4500 gives 4650, which is 01:02:00.
            uint32 address = block + 150;
            sector[12] = char(bcd(int(address / 4500)));
            sector[13] = char(bcd(int(address / 75 % 60)));
            sector[14] = char(bcd(int(address % 75)));
            sector[15] = 1;
            memcpy(&sector[16], fIso.data() + block * 2048, 2048);
            bin += sector;
        }
        bin += a1;
        bin += a2;
        FILE* out = fopen((fFolder + "/disc.bin").c_str(), "wb");
        fwrite(bin.data(), 1, bin.size(), out);
        fclose(out);
        // Cue times count from the start of the BIN file, so the 150 sectors are not added here,
        // and the digits are plain decimal: 225 frames give "00:03:00".
        auto msf = [](uint32 frames) {
            char text[16];
            snprintf(text, sizeof(text), "%02u:%02u:%02u", frames / 4500, frames / 75 % 60, frames % 75);
            return std::string(text);
        };
        std::string cue = "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                          "  TRACK 02 AUDIO\n    INDEX 01 " + msf(fDataBlocks) + "\n"
                          "  TRACK 03 AUDIO\n    INDEX 01 " + msf(fDataBlocks + 225) + "\n";
        out = fopen((fFolder + "/disc.cue").c_str(), "w");
        fputs(cue.c_str(), out);
        fclose(out);
        // Both files must be closed by now, or hwctl could read them before their buffered ends
        // are written.
        CommandRun added = run_shell(bin_path("hwctl") + " add-cd " + fFolder + "/disc.cue /dev/disk/ide/1/master");
        ASSERT_EQ(added.status, 0) << added.output;
    }

    // A failed open is recorded but does not end the test, since ASSERT macros cannot be used in a
    // function that returns a value.
    int Open()
    {
        int fd = sys_open(kDrive, O_RDONLY);
        EXPECT_GE(fd, 0);
        return fd;
    }

    struct Position {
        uint8 status, track, minutes, seconds;
        // Leaves the frames out, so positions compare in whole seconds.
        uint32 Seconds() const { return minutes * 60u + seconds; }
    };
    // Picks the status, the track and the time within the track out of the 16-byte position
    // record. The record starts zeroed, so the fields have defined values even if the call fails.
    Position Where(int fd)
    {
        unsigned char record[16] = {};
        EXPECT_EQ(sys_ioctl(fd, 10205, record, sizeof(record)), Y_OK);
        return {record[1], record[6], record[13], record[14]};
    }

    bool fSkip = false;
    std::string fFolder;
    std::string fIso;
    uint32 fDataBlocks = 0;
};

}   // namespace

TEST_F(Disc, TableOfContentsEqualsCdInfo)
{
    if (fSkip)
        return;
    CommandRun info = run_shell("cd-info --no-header --no-device-info --no-analyze --cue-file=" + fFolder + "/disc.cue");
    ASSERT_EQ(info.status, 0) << info.output;
    // "  1: 00:02:00  000000 data ..." and "170: 00:09:47  000572 leadout ..."
    struct Entry {
        int number;
        int m, s, f;
        bool audio;
    };
    std::vector<Entry> expected;
    std::istringstream lines(info.output);
    std::string line;
    while (std::getline(lines, line)) {
        int number, m, s, f;
        unsigned lsn;
        char type[16];
        // Lines without all six fields are passed over, which drops cd-info's other text. The
        // width 15 leaves room for the terminator in type.
        if (sscanf(line.c_str(), " %d: %d:%d:%d %u %15s", &number, &m, &s, &f, &lsn, type) == 6)
            expected.push_back({number, m, s, f, strcmp(type, "audio") == 0});
    }
    // Three tracks and the lead-out, which cd-info numbers 170, that is 0xAA.
    ASSERT_EQ(expected.size(), 4u) << info.output;

    int fd = Open();
    unsigned char toc[804];
    // The filler makes a byte the driver leaves unwritten differ from the values expected below.
    memset(toc, 0xEE, sizeof(toc));
    ASSERT_EQ(sys_ioctl(fd, 10199, toc, sizeof(toc)), Y_OK);
    EXPECT_EQ(toc[2], 1);
    EXPECT_EQ(toc[3], 3);
    // The big-endian length does not count its own two bytes: 2 for the first and last track
    // numbers plus four 8-byte descriptors make 34.
    EXPECT_EQ((toc[0] << 8 | toc[1]), 2 + 8 * 4);
    for (size_t i = 0; i < expected.size(); i++) {
        const unsigned char* descriptor = toc + 4 + 8 * i;
        SCOPED_TRACE(expected[i].number);
        EXPECT_EQ(descriptor[2], expected[i].number == 170 ? 0xAA : expected[i].number);
        // The bit 0x04 marks a data track. The lead-out's type is not "audio", so it is expected
        // to carry the bit too.
        EXPECT_EQ(descriptor[1], expected[i].audio ? 0x10 : 0x14);
        EXPECT_EQ(descriptor[5], expected[i].m);
        EXPECT_EQ(descriptor[6], expected[i].s);
        EXPECT_EQ(descriptor[7], expected[i].f);
    }
    sys_close(fd);
}

TEST_F(Disc, DataTrackAndGeometry)
{
    if (fSkip)
        return;
    int fd = Open();
    unsigned char geometry[20];
    ASSERT_EQ(sys_ioctl(fd, 7, geometry, sizeof(geometry)), Y_OK);
    uint32 bytesPerSector;
    memcpy(&bytesPerSector, geometry, 4);
    EXPECT_EQ(bytesPerSector, 2048u);
    EXPECT_EQ(geometry[16], 5);   // CD-ROM
    EXPECT_EQ(geometry[17], 1);   // removable
    EXPECT_EQ(geometry[18], 1);   // read-only
    // The node's size covers the data track alone, in 2048-byte blocks without the sector headers;
    // the audio sectors are not counted.
    EXPECT_EQ(sys_lseek(fd, 0, SEEK_END), off_t(fIso.size()));
    std::string data(fIso.size(), '\0');
    ASSERT_EQ(sys_read_at(fd, 0, data.data(), data.size()), ssize_t(data.size()));
    EXPECT_TRUE(data == fIso);
    char c;
    EXPECT_EQ(sys_read_at(fd, off_t(fIso.size()), &c, 1), 0);   // past the data track
    sys_close(fd);
}

// A disc of audio tracks only is a medium all the same: its geometry spans
// the disc up to the lead-out, though it has no data block to read.
TEST_F(Disc, AnAudioDiscHasAGeometryButNoDataBlocks)
{
    if (fSkip)
        return;
    // Reuses the tone files SetUp left in the same folder, where the cue sheet's relative names
    // are looked up.
    FILE* cue = fopen((fFolder + "/audio.cue").c_str(), "w");
    ASSERT_NE(cue, nullptr);
    fputs("FILE \"a1.raw\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
          "FILE \"a2.raw\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n", cue);
    fclose(cue);
    CommandRun inserted = run_shell(bin_path("hwctl") + " insert " + kDrive + " " + fFolder + "/audio.cue");
    ASSERT_EQ(inserted.status, 0) << inserted.output;
    int fd = Open();
    unsigned char geometry[20];
    ASSERT_EQ(sys_ioctl(fd, 7, geometry, sizeof(geometry)), Y_OK);
    uint32 values[4];
    memcpy(values, geometry, sizeof values);
    EXPECT_EQ(values[0], 2048u);
    // Only the product is fixed, 405 blocks; how it splits into sectors, cylinders and heads is
    // left open. The cast makes the multiplication 64 bits wide.
    EXPECT_EQ(uint64(values[1]) * values[2] * values[3], 225u + 180u);
    EXPECT_EQ(geometry[16], 5);
    unsigned char toc[804];
    ASSERT_EQ(sys_ioctl(fd, 10199, toc, sizeof(toc)), Y_OK);
    EXPECT_EQ(toc[2], 1);
    EXPECT_EQ(toc[3], 2);
    char c;
    EXPECT_LE(sys_read_at(fd, 0, &c, 1), 0);
    sys_close(fd);
}

TEST_F(Disc, PlayPauseResumeAndStopOverTime)
{
    if (fSkip)
        return;
    int fd = Open();
    EXPECT_EQ(Where(fd).status, 0x15);   // nothing played yet
    // The first byte is the track to start from; the other three stay the same for the plays
    // below.
    unsigned char play[4] = {1, 1, 99, 1};
    EXPECT_EQ(sys_ioctl(fd, 10200, play, sizeof(play)), Y_BAD_VALUE);   // the data track
    play[0] = 2;
    ASSERT_EQ(sys_ioctl(fd, 10200, play, sizeof(play)), Y_OK);
    Position started = Where(fd);
    EXPECT_EQ(started.status, 0x11);
    EXPECT_EQ(started.track, 2);
    // Time within the track goes on at the disc's pace.
    EXPECT_TRUE(wait_until([&] { return Where(fd).Seconds() >= 1; }, 30000000));

    ASSERT_EQ(sys_ioctl(fd, 10203), Y_OK);
    Position paused = Where(fd);
    EXPECT_EQ(paused.status, 0x12);
    snooze(300000);
    Position still = Where(fd);
    EXPECT_EQ(still.status, 0x12);
    EXPECT_EQ(still.Seconds(), paused.Seconds());
    EXPECT_EQ(still.track, paused.track);

    ASSERT_EQ(sys_ioctl(fd, 10204), Y_OK);
    EXPECT_EQ(Where(fd).status, 0x11);
    // Track 3 follows track 2, and the play completes at the lead-out.
    EXPECT_TRUE(wait_until([&] { return Where(fd).track == 3; }, 30000000));
    EXPECT_TRUE(wait_until([&] { return Where(fd).status == 0x13; }, 30000000));

    // Play track 3 alone, then stop.
    play[0] = 3;
    // A new play must be accepted after the previous one has completed, with no stop in between.
    ASSERT_EQ(sys_ioctl(fd, 10200, play, sizeof(play)), Y_OK);
    EXPECT_EQ(Where(fd).track, 3);
    ASSERT_EQ(sys_ioctl(fd, 10202), Y_OK);
    EXPECT_EQ(Where(fd).status, 0x15);
    // Stop leaves the same status as before the first play, so there is no paused position to
    // resume from.
    EXPECT_EQ(sys_ioctl(fd, 10204), Y_NOT_ALLOWED);   // nothing paused
    sys_close(fd);
}

TEST_F(Disc, VolumeAndEject)
{
    if (fSkip)
        return;
    int fd = Open();
    unsigned char volume[9] = {0x0A, 0, 100, 1, 100, 0, 0, 0, 0};
    ASSERT_EQ(sys_ioctl(fd, 10206, volume, sizeof(volume)), Y_OK);
    unsigned char back[9] = {};
    ASSERT_EQ(sys_ioctl(fd, 10207, back, sizeof(back)), Y_OK);
    EXPECT_EQ(back[2], 100);
    EXPECT_EQ(back[4], 100);
    // Another team sees the same drive state.
    EXPECT_NE(read_file(root_path() + "/.hw/settings/!dev!disk!ide!1!master!raw").find("volume=100"),
        std::string::npos);

    // The descriptor stays open over the eject: the drive is still there, but calls that need a
    // disc now fail.
    ASSERT_EQ(sys_ioctl(fd, 10100), Y_OK);
    unsigned char toc[804];
    EXPECT_EQ(sys_ioctl(fd, 10199, toc, sizeof(toc)), Y_DEV_UNREADABLE);
    unsigned char geometry[20];
    EXPECT_EQ(sys_ioctl(fd, 7, geometry, sizeof(geometry)), Y_DEV_UNREADABLE);
    sys_close(fd);
    CommandRun inserted = run_shell(bin_path("hwctl") + " insert " + kDrive + " " + fFolder + "/disc.cue");
    ASSERT_EQ(inserted.status, 0) << inserted.output;
    fd = Open();
    EXPECT_EQ(sys_ioctl(fd, 10199, toc, sizeof(toc)), Y_OK);
    sys_close(fd);
    // The IDE table names the drive a CD-ROM.
    int rescan = sys_open("/dev/disk/ide/rescan", O_RDONLY);
    // Entry 4 stands for the second bus's master, the position SetUp used; the value 5 is also the
    // device type in the CD's geometry.
    int32 table[6];
    ASSERT_EQ(sys_ioctl(rescan, 10049, table, sizeof(table)), Y_OK);
    EXPECT_EQ(table[4], 5);
    sys_close(rescan);
}
