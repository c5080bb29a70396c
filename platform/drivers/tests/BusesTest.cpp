// The SCSI probe device against sg_inq, and the PnP configuration manager
// with the serial port table.

#include "ground/DeviceDriver.h"
#include "ground/FileCalls.h"

#include <testing/TestRoot.h>

#include <cstdio>
#include <cstring>
#include <sys/wait.h>

using namespace verdan_test;

namespace {

// Both tests write devices into the machine description, open the driver's node and drive it with
// numbered controls whose records are checked at fixed byte offsets. The SCSI test adds a CD image
// and a tape, fetches their inquiry data through this record and lets sg_inq decode the bytes. The
// plug and play test reads three cards back by index, reserves resources around them, then writes
// a port table and looks for the serial nodes it produces. Devices must be added before the node
// is opened, and the later checks rely on reservations and table entries made earlier in the same
// test.
struct Inquiry {
    uint8 bus, target, lun, length;
    unsigned char data[256];
};
// Four single bytes plus 256 data bytes make 260 with no padding. The size is passed to the
// control along with the record, so a changed field would alter both.
static_assert(sizeof(Inquiry) == 260, "the inquiry record is 260 bytes");

}   // namespace

TEST(Busview, InquiryDataDecodedBySgInq)
{
    // The shell prints a path only when the tool exists, so empty output means it is missing. That
    // counts as a failure, not a skip.
    if (run_command("command -v sg_inq").empty()) {
        ADD_FAILURE() << "sg_inq is missing (install the package sg3-utils)";
        return;
    }
    std::string cue = root_path() + "/disc.cue";
    FILE* out = fopen(cue.c_str(), "w");
    fputs("FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n", out);
    fclose(out);
    out = fopen((root_path() + "/disc.bin").c_str(), "w");
    // 2048 * 4 gives 8192 bytes, four whole sectors of the MODE1/2048 track named in the cue
    // sheet. The filler holds no zero byte, so fputs writes all of it.
    fputs(std::string(2048 * 4, 'x').c_str(), out);
    fclose(out);
    int status;
    run_command(bin_path("hwctl") + " add-cd " + cue + " /dev/disk/scsi/020", &status);
    ASSERT_EQ(status, 0);
    // The CD added at scsi/020 is asked for below at bus 0, target 2, and this tape at target 4.
    // The buses are numbered 0 and 2, which leaves bus 1 free for the missing bus check.
    add_machine_devices("scsibus wide bus=0 initiator=7 width=16 sim_vendor=Verdan hba_vendor=Adaptec family=AIC type=7880\n"
                        "scsi tape bus=0 id=4 lun=0 type=1 vendor=ACME product=\"TAPE 9000\" revision=2.1\n"
                        "scsibus second bus=2\n");

    int fd = sys_open("/dev/busview", O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sys_ioctl(fd, 10002), 4);
    EXPECT_EQ(sys_ioctl(fd, 10003), 2);
    EXPECT_EQ(sys_ioctl(fd, 10005), 2);
    const struct {
        uint8 target;
        const char* type;
        const char* vendor;
        const char* product;
    } cases[] = {
        {2, "cd/dvd", "VERDAN", "VIRTUAL CD-ROM"},
        {4, "tape", "ACME", "TAPE 9000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.target));
        // The 36 bytes asked for reach past the vendor and product texts that sg_inq has to print.
        Inquiry record = {0, c.target, 0, 36, {}};
        ASSERT_EQ(sys_ioctl(fd, 10000, &record, sizeof(record)), Y_OK);
        std::string hex = root_path() + "/inquiry.hex";
        FILE* file = fopen(hex.c_str(), "w");
        // The reply is written as hex text, such as "05 80 ", because --inhex reads a text file
        // and not raw bytes.
        for (int i = 0; i < 36; i++)
            fprintf(file, "%02x ", record.data[i]);
        fputs("\n", file);
        fclose(file);
        std::string decoded = run_command("sg_inq --page=sinq --inhex=" + hex, &status);
        EXPECT_EQ(status, 0) << decoded;
        EXPECT_NE(decoded.find(std::string("Peripheral device type: ") + c.type), std::string::npos) << decoded;
        EXPECT_NE(decoded.find(std::string("Vendor identification: ") + c.vendor), std::string::npos) << decoded;
        EXPECT_NE(decoded.find(std::string("Product identification: ") + c.product), std::string::npos) << decoded;
    }
    // Nobody answers at a free target, at the adapter's own id or on a
    // missing bus.
    for (Inquiry record : {Inquiry{0, 3, 0, 36, {}}, Inquiry{0, 7, 0, 36, {}}, Inquiry{1, 2, 0, 36, {}}})
        EXPECT_NE(sys_ioctl(fd, 10000, &record, sizeof(record)), Y_OK);
    // A short allocation length gives only that much.
    Inquiry shortRecord = {0, 2, 0, 5, {}};
    // The filler shows where the driver stopped writing: with a length of 5, bytes 0 to 4 are
    // replied and byte 5 must still be 0xEE.
    memset(shortRecord.data, 0xEE, sizeof(shortRecord.data));
    ASSERT_EQ(sys_ioctl(fd, 10000, &shortRecord, sizeof(shortRecord)), Y_OK);
    // Device type 5 is the CD/DVD type, the same one sg_inq names in the loop above.
    EXPECT_EQ(shortRecord.data[0], 5);
    EXPECT_EQ(shortRecord.data[5], 0xEE);

    unsigned char bus[136] = {0};
    // The reply describes the bus added with bus=0. Byte 49 holds its initiator, and the texts at
    // 52, 68, 104 and 120 are its sim_vendor, hba_vendor, family and type. Each must end in a zero
    // byte for the string comparisons to hold.
    ASSERT_EQ(sys_ioctl(fd, 10006, bus, sizeof(bus)), Y_OK);
    EXPECT_EQ(bus[21], 0x20);   // 16 bits wide
    EXPECT_EQ(bus[49], 7);
    EXPECT_STREQ(reinterpret_cast<char*>(bus + 52), "Verdan");
    EXPECT_STREQ(reinterpret_cast<char*>(bus + 68), "Adaptec");
    EXPECT_STREQ(reinterpret_cast<char*>(bus + 104), "AIC");
    EXPECT_STREQ(reinterpret_cast<char*>(bus + 120), "7880");
    uint8 number = 0;
    EXPECT_EQ(sys_ioctl(fd, 10001, &number, 1), Y_OK);
    sys_close(fd);
}

TEST(ConfigManager, CardsReservationsAndThePortTable)
{
    // The two modems share ids and names and differ only in irq and io, so those values alone tell
    // them apart, both in the card records and in the port table further down.
    add_machine_devices("pnp modem1 id1=0x1234ABCD id2=0x7 name1=\"Hayes\" name2=\"ACCURA 56K\" irq=5 io=0x3E8 iolen=8"
                        " counts=1,0,1,0 serial=1\n"
                        "pnp modem2 id1=0x1234ABCD id2=0x7 name1=\"Hayes\" name2=\"ACCURA 56K\" irq=10 io=0x2E8 iolen=8"
                        " counts=1,0,1,0 serial=1\n"
                        "pnp sound id1=0x5678 id2=0x9 name1=\"Sound\" name2=\"Card\" irq=7 io=0x220 iolen=16 counts=1,1,2,0\n");
    int fd = sys_open("/pnp/config_mgr", O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sys_ioctl(fd, 10000), Y_OK);
    unsigned char record[216];
    const struct {
        uint32 id1;
        const char* name2;
        uint8 irq;
        uint16 io, length, counts[4];
    } expected[] = {
        {0x1234ABCD, "ACCURA 56K", 5, 0x3E8, 8, {1, 0, 1, 0}},
        {0x1234ABCD, "ACCURA 56K", 10, 0x2E8, 8, {1, 0, 1, 0}},
        {0x5678, "Card", 7, 0x220, 16, {1, 1, 2, 0}},
    };
    for (int32 i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        // Clearing the record keeps one card's reply from satisfying the checks for the next.
        memset(record, 0, sizeof(record));
        // The first four bytes carry the card index in and id1 out. For i = 2 the control receives
        // 2 and leaves 0x5678 in the same place.
        memcpy(record, &i, 4);
        ASSERT_EQ(sys_ioctl(fd, 10001, record, sizeof(record)), Y_OK);
        uint32 id1;
        uint16 io, length, counts[4];
        memcpy(&id1, record, 4);
        memcpy(&io, record + 136, 2);
        memcpy(&length, record + 138, 2);
        memcpy(counts, record + 106, 8);
        EXPECT_EQ(id1, expected[i].id1);
        EXPECT_STREQ(reinterpret_cast<char*>(record + 72), expected[i].name2);
        EXPECT_EQ(record[116], expected[i].irq);
        EXPECT_EQ(io, expected[i].io);
        EXPECT_EQ(length, expected[i].length);
        EXPECT_EQ(memcmp(counts, expected[i].counts, 8), 0);
    }
    // Indexes run from 0 to 2 for the three cards, so 3 is the first one that must be refused.
    int32 past = 3;
    memcpy(record, &past, 4);
    EXPECT_NE(sys_ioctl(fd, 10001, record, sizeof(record)), Y_OK);

    // Jumpered resources: free ones are reserved and logged; a card's are not.
    unsigned char irq[8] = {4, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(sys_ioctl(fd, 10002, irq, sizeof(irq)), Y_OK);
    // Interrupt 5 belongs to the first modem, while 4 above belonged to no card.
    irq[0] = 5;
    EXPECT_EQ(sys_ioctl(fd, 10002, irq, sizeof(irq)), Y_BUSY);
    // The control returns the status itself and also leaves it in errno; both are checked.
    EXPECT_EQ(errno, Y_BUSY);
    // Both numbers are little-endian: 0xF8, 0x03 is 0x3F8 and 0x20, 0x00 is 32. The range 0x3F8 to
    // 0x417 misses the modem's 0x3E8 to 0x3EF.
    unsigned char io[4] = {0xF8, 0x03, 0x20, 0x00};   // 0x3F8, 32 ports
    EXPECT_EQ(sys_ioctl(fd, 10004, io, sizeof(io)), Y_OK);
    io[0] = 0xE0;   // 0x3E0..0x3FF covers the first modem
    EXPECT_EQ(sys_ioctl(fd, 10004, io, sizeof(io)), Y_BUSY);
    sys_close(fd);
    int status;
    // hwctl runs as a process of its own after the descriptor is closed, so the granted
    // reservations have to outlive the open that made them.
    std::string info = run_command(bin_path("hwctl") + " info /pnp/config_mgr", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(info.find("cards=3\n"), std::string::npos) << info;
    EXPECT_NE(info.find("=irq 4\n"), std::string::npos) << info;
    EXPECT_NE(info.find("=io 0x3F8 32\n"), std::string::npos) << info;

    // The port table names the second modem card, then a built-in port.
    unsigned char table[200] = {};
    // Entries lie eight bytes apart. Bytes 0 to 2 give io 0x2E8 and irq 10, the second modem's
    // values; bytes 8 to 10 give io 0x3F8 and irq 4.
    table[0] = 0xE8;
    table[1] = 0x02;
    table[2] = 10;
    table[4] = 0xBA;
    table[5] = 0xAB;
    table[8] = 0xF8;
    table[9] = 0x03;
    table[10] = 4;
    int serconfig = sys_open("/dev/serconfig", O_RDWR);
    ASSERT_GE(serconfig, 0);
    EXPECT_EQ(sys_write(serconfig, table, sizeof(table)), 200);
    sys_close(serconfig);
    // The folder is opened only for its effect: pending republish requests reach the drivers at a
    // folder open, so the nodes are looked up after it.
    int dev = sys_open("/dev", O_RDONLY);
    sys_close(dev);
    struct stat entry;
    // Two entries lead to serial1 and serial3 with no serial2, so a port's number is not simply
    // its position in the table. The info text below ties serial1 to 0x2E8, the first entry.
    EXPECT_EQ(sys_stat("/dev/ports/serial1", &entry), 0);
    EXPECT_NE(sys_stat("/dev/ports/serial2", &entry), 0);
    EXPECT_EQ(sys_stat("/dev/ports/serial3", &entry), 0);
    info = run_command(bin_path("hwctl") + " info /dev/ports/serial1", &status);
    EXPECT_NE(info.find("io=0x2E8\n"), std::string::npos) << info;
}
