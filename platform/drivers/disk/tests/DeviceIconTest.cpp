// Device icons: every kind of drive publishes a large and a mini icon of its
// own (a partition's node the same as its disk's, an empty drive too), the
// icons side by side pixel for pixel, and the refusals: another size, a
// device without icons, a missing device.

#include <Bitmap.h>
#include <FsInfo.h>

#include "testing/PngGolden.h"

#include <testing/TestRoot.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace verdan_test;

namespace {

std::vector<uint8> icon(const std::string& device, int32 size)
{
    std::vector<uint8> bits(size_t(size * size), 0x5a);
    EXPECT_EQ(get_device_icon(device.c_str(), bits.data(), size), Y_OK) << device << " " << size;
    return bits;
}

// The drives of the machine: a floppy, a hard disk with two partitions, a
// removable disk and a CD drive, and the node whose icon each shows.
class DeviceIconTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string floppy = scratch_path("floppy.img");
        std::string disk = scratch_path("disk.img");
        std::string zip = scratch_path("zip.img");
        ASSERT_EQ(run_shell("truncate -s 1440K " + floppy + " && truncate -s 16M " + disk + " " + zip
                      + " && printf '2048,8192,83\\n,,83\\n' | sfdisk -q " + disk)
                      .status,
            0);
        run_hwctl("insert /dev/disk/floppy " + floppy);
        run_hwctl("add-disk " + disk + " /dev/disk/scsi/020");
        run_hwctl("add-disk " + zip + " /dev/disk/scsi/030 removable=1");
        std::string cue = scratch_path("disc.cue");
        ASSERT_EQ(run_shell("head -c 1228800 /dev/zero > " + scratch_path("disc.bin")
                      + " && printf 'FILE \"disc.bin\" BINARY\\n  TRACK 01 MODE1/2048\\n    INDEX 01 00:00:00\\n' > " + cue)
                      .status,
            0);
        run_hwctl("add-cd " + cue + " /dev/disk/ide/1/master");
    }
};

const char* const kKinds[] = {"/dev/disk/scsi/020/raw", "/dev/disk/scsi/030/raw", "/dev/disk/ide/1/master/raw",
    "/dev/disk/floppy/raw"};

}   // namespace

// Each kind has its own picture at each size, drawn in the system palette
// on a transparent ground: the four kinds, large above and mini below.
TEST_F(DeviceIconTest, EachKindOfDriveHasItsOwnLargeAndMiniIcon)
{
    YBitmap sheet(YRect(0, 0, 4 * 34 - 1, 32 + 2 + 16 - 1), Y_CMAP8);
    memset(sheet.Bits(), 63, size_t(sheet.BitsLength()));
    std::vector<std::vector<uint8>> larges, minis;
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(kKinds[i]);
        std::vector<uint8> large = icon(kKinds[i], 32);
        std::vector<uint8> mini = icon(kKinds[i], 16);
        for (const std::vector<uint8>* bits : {&large, &mini}) {
            size_t clear = 0, black = 0;
            for (uint8 b : *bits) {
                clear += b == 0xff;
                black += b == 0;
            }
            // A picture with an outline on a transparent ground.
            EXPECT_GT(clear, bits->size() / 8);
            EXPECT_GT(black, bits->size() / 16);
        }
        for (const auto& other : larges)
            EXPECT_NE(large, other);
        for (const auto& other : minis)
            EXPECT_NE(mini, other);
        larges.push_back(large);
        minis.push_back(mini);
        uint8* bits = static_cast<uint8*>(sheet.Bits());
        for (int y = 0; y < 32; y++)
            memcpy(bits + y * sheet.BytesPerRow() + i * 34, large.data() + y * 32, 32);
        for (int y = 0; y < 16; y++)
            memcpy(bits + (34 + y) * sheet.BytesPerRow() + i * 34 + 8, mini.data() + y * 16, 16);
    }
    EXPECT_TRUE(CompareWithGolden(sheet, "device_icons"));
}

// A partition shows its disk's icon; a drive without a medium still has
// its icon; the same kind of drive at another place draws the same.
TEST_F(DeviceIconTest, PartitionsAndEmptyDrivesShowTheirDrivesIcon)
{
    for (int32 size : {16, 32}) {
        SCOPED_TRACE(size);
        std::vector<uint8> disk = icon("/dev/disk/scsi/020/raw", size);
        EXPECT_EQ(icon("/dev/disk/scsi/020/0_0", size), disk);
        EXPECT_EQ(icon("/dev/disk/scsi/020/0_1", size), disk);
        std::vector<uint8> floppy = icon("/dev/disk/floppy/raw", size);
        run_hwctl("eject /dev/disk/floppy/raw");
        EXPECT_EQ(icon("/dev/disk/floppy/raw", size), floppy);
        run_hwctl("insert /dev/disk/floppy " + scratch_path("floppy.img"));
    }
}

TEST_F(DeviceIconTest, OtherSizesAndDevicesWithoutIconsAreRefused)
{
    std::vector<uint8> bits(64 * 64, 0x5a);
    const struct {
        const char* device;
        int32 size;
        status_t expected;
    } cases[] = {
        {"/dev/disk/scsi/020/raw", 24, Y_BAD_VALUE},
        {"/dev/disk/scsi/020/raw", 64, Y_BAD_VALUE},
        {"/dev/disk/scsi/020/raw", 0, Y_BAD_VALUE},
        {"/dev/ports/serial1", 32, Y_BAD_VALUE},   // a serial port has no icon
        {"/dev/disk/scsi/060/raw", 32, Y_ENTRY_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.size));
        EXPECT_EQ(get_device_icon(c.device, bits.data(), c.size), c.expected);
    }
    EXPECT_EQ(get_device_icon(nullptr, bits.data(), 32), Y_BAD_VALUE);
    EXPECT_EQ(get_device_icon("/dev/disk/scsi/020/raw", nullptr, 32), Y_BAD_VALUE);
    // Nothing was written by a refusal.
    EXPECT_EQ(std::count(bits.begin(), bits.end(), 0x5a), 64 * 64);
}
