// Serial's configuration without a window: "/etc/serialconf" read and
// written, the 200-byte port table (absent ports, 51 devices, identical
// cards), the reboot rule as a table, and the table handed to the serial
// driver, which republishes "/dev/ports".

#include "SerialConfig.h"

#include "ground/FileCalls.h"
#include "ground/SystemRoot.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <unistd.h>

using namespace serial;
using namespace verdan_test;

namespace {

// Collects what the code under test reports, so that a test can compare whole message lists. The
// lambdas hold the address of this object: a copy's reporter would still fill the lists of the
// original, so pass it on by reference and keep it alive as long as its reporter is in use.
struct Messages {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::vector<std::string> questions;
    // The answer to every question. It is read when a question comes, so a test can change it
    // after construction.
    bool proceed = true;
    Reporter reporter{[this](const std::string& m) { errors.push_back(m); },
        [this](const std::string& m) { warnings.push_back(m); },
        [this](const std::string& m) {
            questions.push_back(m);
            return proceed;
        }};
};

Device Jumpered(int32 port, int32 irq, const char* description)
{
    Device d;
    d.port = port;
    d.irq = irq;
    d.description = description;
    return d;
}

Device Pnp(uint32 id1, uint32 id2, const char* description)
{
    Device d;
    d.pnp = true;
    d.pnpID1 = id1;
    d.pnpID2 = id2;
    d.description = description;
    return d;
}

// Reads a little-endian word: the bytes F8 03 give 0xF8 | 0x03 << 8 = 0x3F8. The casts to uint8
// come first because char may be signed; 0xF8 would then widen to a negative number and its sign
// bits would cover the high byte.
uint16 Word(const std::string& table, size_t at)
{
    return uint16(uint8(table[at]) | (uint8(table[at + 1]) << 8));
}

}   // namespace

TEST(SerialConfigTest, SerialconfLinesReadAndWrittenBack)
{
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        size_t devices;
        std::string error;
    };
    const Case cases[] = {
        {"both kinds", "PNP:0x1234ABCD:0x5:Modem card\nJMP:0x3f8:4:1st built-in\n", true, 2, ""},
        {"empty", "", true, 0, ""},
        {"blank line", "JMP:0x3F8:4:a\n\nJMP:0x2F8:3:b\n", false, 1, "Syntax error in /etc/serialconf, line 2."},
        {"empty description", "PNP:0x1:0x2:\n", false, 0, "Syntax error in /etc/serialconf, line 1."},
        {"no newline at the end", "JMP:0x2F8:3:2nd built-in", true, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Messages messages;
        DeviceList list;
        EXPECT_EQ(parse_serialconf(c.text, &list, messages.reporter), c.ok);
        EXPECT_EQ(list.size(), c.devices);
        // The message is compared only for cases that expect one; the others are judged by the
        // result and the device count.
        if (!c.error.empty()) {
            ASSERT_EQ(messages.errors.size(), 1u);
            EXPECT_EQ(messages.errors[0], c.error);
        }
    }
    Messages messages;
    DeviceList list;
    // An assertion, not an expectation, since the entries are indexed right after it.
    ASSERT_TRUE(parse_serialconf("JMP:0x3f8:4:1st built-in\nPNP:0xabc:0x0:Modem\n", &list, messages.reporter));
    EXPECT_EQ(list[0].port, 0x3F8);
    EXPECT_EQ(list[1].pnpID1, 0xABCu);
    // Lower-case hex is read, upper-case written.
    EXPECT_EQ(serialconf_text(list), "JMP:0x3F8:4:1st built-in\nPNP:0xABC:0x0:Modem\n");
}

TEST(SerialConfigTest, PortTableRules)
{
    // Both cards match the same device and differ only in their resources, so the port found in
    // the table tells which card was taken.
    std::vector<PnpCard> cards = {{0x11, 0x22, "Modem", 0x2E8, 10}, {0x11, 0x22, "Modem", 0x3E8, 11}};
    struct Case {
        const char* name;
        DeviceList list;
        bool ok;
        std::vector<std::pair<uint16, uint16>> entries;
        size_t warnings;
    };
    DeviceList many;
    // 51 is one more than kMaxPorts. The ports overlap, yet the only error expected is the one
    // about the number of devices.
    for (int i = 0; i < 51; i++)
        many.push_back(Jumpered(0x100 + i, 3, "port"));
    // With three identical devices the first gets 0x2E8, the second 0x3E8, and the third finds no
    // card left: it becomes an absent entry with interrupt 0 and one warning. That entry still
    // takes its place, so the jumpered device stays fourth. An empty list gives one absent entry
    // and a count of 1, not 0.
    const Case cases[] = {
        {"empty list", {}, true, {{kAbsentPort, 0}}, 0},
        {"jumpered", {Jumpered(0x3F8, 4, "a"), Jumpered(0x2F8, 3, "b")}, true, {{0x3F8, 4}, {0x2F8, 3}}, 0},
        {"three identical cards, two present",
            {Pnp(0x11, 0x22, "Modem"), Pnp(0x11, 0x22, "Modem"), Pnp(0x11, 0x22, "Modem"), Jumpered(0x3F8, 4, "a")},
            true, {{0x2E8, 10}, {0x3E8, 11}, {kAbsentPort, 0}, {0x3F8, 4}}, 1},
        {"51 devices", many, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Messages messages;
        std::string table;
        int32 count = 0;
        // A fresh copy for each case, because the call can change the cards through the pointer
        // and a card used up in one case must not be missing in the next.
        std::vector<PnpCard> ours = cards;
        EXPECT_EQ(serconfig_table(c.list, &ours, messages.reporter, &table, &count), c.ok);
        if (!c.ok) {
            ASSERT_EQ(messages.errors.size(), 1u);
            EXPECT_EQ(messages.errors[0], "Too many serial devices to configure.");
            continue;
        }
        ASSERT_EQ(table.size(), 200u);
        EXPECT_EQ(count, int32(c.entries.size()));
        for (size_t i = 0; i < c.entries.size(); i++) {
            // An entry is four bytes, the port and then the interrupt: the fourth entry has its
            // words at bytes 12 and 14.
            EXPECT_EQ(Word(table, 4 * i), c.entries[i].first) << i;
            EXPECT_EQ(Word(table, 4 * i + 2), c.entries[i].second) << i;
        }
        // Whatever follows the counted entries must be zero; for the empty list that is everything
        // from byte 4 on.
        for (size_t at = 4 * c.entries.size(); at < 200; at++)
            EXPECT_EQ(table[at], '\0');
        EXPECT_EQ(messages.warnings.size(), c.warnings);
        if (c.warnings != 0) {
            EXPECT_EQ(messages.warnings[0], "Could not find a PnP card (Modem).");
        }
    }
}

TEST(SerialConfigTest, RebootRule)
{
    DeviceList saved = {Jumpered(0x3F8, 4, "a"), Pnp(1, 2, "Modem")};
    struct Case {
        const char* name;
        DeviceList current;
        bool reboot;
    };
    // No reboot is expected only where the snapshot stands unchanged at the front and just PnP
    // cards follow it. An unchanged list is expected to need one, as nothing was appended.
    const Case cases[] = {
        {"unchanged", saved, true},
        {"one PnP card appended", {saved[0], saved[1], Pnp(3, 4, "Fax")}, false},
        {"two PnP cards appended", {saved[0], saved[1], Pnp(3, 4, "Fax"), Pnp(5, 6, "Fax")}, false},
        {"a jumpered device appended", {saved[0], saved[1], Jumpered(0x2F8, 3, "b")}, true},
        {"an entry deleted", {saved[0]}, true},
        {"reordered", {saved[1], saved[0]}, true},
        {"a description changed", {Jumpered(0x3F8, 4, "A"), saved[1]}, true},
        {"an empty snapshot and a card", {Pnp(3, 4, "Fax")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The snapshot is chosen by the case's name, so renaming that case means changing it here
        // too. The std::string makes this a comparison of characters instead of pointers.
        EXPECT_EQ(reboot_needed(c.current, c.name == std::string("an empty snapshot and a card") ? DeviceList{} : saved),
            c.reboot);
    }
    DeviceList list;
    use_default_configuration(&list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(serialconf_text(list), "JMP:0x3F8:4:1st built-in\nJMP:0x2F8:3:2nd built-in\n");
    // From the two defaults the list becomes Modem, 1st built-in, 2nd built-in, then Fax by -1 and
    // Past by 99, both appended. Unlinking index 1 therefore returns the first built-in port and
    // leaves four.
    insert_device(&list, Pnp(1, 2, "Modem"), 0);
    insert_device(&list, Pnp(3, 4, "Fax"), -1);
    insert_device(&list, Pnp(5, 6, "Past"), 99);
    EXPECT_EQ(list[0].description, "Modem");
    EXPECT_EQ(list[4].description, "Past");
    EXPECT_EQ(unlink_device(&list, 1).description, "1st built-in");
    EXPECT_EQ(list.size(), 4u);
}

TEST(SerialConfigTest, SavingWritesTheFileAndAppliesAnAddedCardAtOnce)
{
    ASSERT_EQ(system(("mkdir -p '" + system_path("/etc") + "'").c_str()), 0);
    Messages messages;
    DeviceList snapshot, list;
    use_default_configuration(&list);
    std::vector<PnpCard> cards;
    // Against the empty snapshot the two defaults are added jumpered devices, hence the reboot
    // warning and no other message.
    ASSERT_TRUE(write_serialconf(list, &snapshot, &cards, messages.reporter));
    EXPECT_EQ(read_file(system_path(kSerialconfPath)), serialconf_text(list));
    EXPECT_EQ(messages.warnings, std::vector<std::string>{"Reboot machine before using serial devices."});
    EXPECT_TRUE(same_device_list(snapshot, list));
    DeviceList back;
    ASSERT_TRUE(read_serialconf(&back, messages.reporter));
    EXPECT_TRUE(same_device_list(back, list));

    // The port table reaches the driver, which republishes the ports: a
    // port whose card is missing keeps its number but is absent.
    messages.warnings.clear();
    // At index 1 the card takes the number serial2 and pushes the second built-in port to serial3.
    // The card list is empty, so no match is possible.
    list.insert(list.begin() + 1, Pnp(7, 8, "Missing card"));
    ASSERT_TRUE(write_serconfig(list, &cards, messages.reporter)) << (messages.errors.empty() ? "" : messages.errors[0]);
    EXPECT_EQ(messages.warnings, std::vector<std::string>{"Could not find a PnP card (Missing card)."});
    struct stat entry;
    EXPECT_EQ(sys_stat("/dev/ports/serial1", &entry), 0);
    EXPECT_NE(sys_stat("/dev/ports/serial2", &entry), 0);
    EXPECT_EQ(sys_stat("/dev/ports/serial3", &entry), 0);

    // A file that cannot be written is reported and keeps the snapshot.
    ASSERT_EQ(system(("chmod 0500 '" + system_path("/etc") + "'").c_str()), 0);
    // The superuser can write in spite of the mode bits, so the failure can't be provoked there
    // and the checks are skipped.
    if (access(system_path("/etc").c_str(), W_OK) != 0) {
        DeviceList before = snapshot;
        // Saving an empty list makes a wrongly updated snapshot visible, since it would no longer
        // equal the copy taken before.
        EXPECT_FALSE(write_serialconf(DeviceList{}, &snapshot, &cards, messages.reporter));
        // A search from position 0 that must return 0 tests the beginning only; the text in the
        // parentheses is left open.
        EXPECT_EQ(messages.errors.back().rfind("Cannot write /etc/serialconf (", 0), 0u);
        EXPECT_TRUE(same_device_list(snapshot, before));
    }
    // Later tests write to this folder, so the mode has to come back. The checks above are
    // expectations, which don't leave the test before this line.
    EXPECT_EQ(system(("chmod 0755 '" + system_path("/etc") + "'").c_str()), 0);
}

TEST(SerialConfigTest, JumperedDeviceChecks)
{
    struct Case {
        const char* intr;
        const char* base;
        bool added;
        std::string error;
        std::vector<std::string> questions;
    };
    // A device covers eight ports, so the one in the list holds 0x3F8 to 0x3FF. A base of 0x3F1
    // reaches 0x3F8 and clashes, while 0x3F0 ends at 0x3F7 and only raises the floppy question;
    // 0x3FF clashes and 0x400 is free. In the texts a leading blank is accepted but not a trailing
    // letter, and the base needs a lower-case 0x before digits of either case.
    const Case cases[] = {
        {" 5", "0x2E8", true, "", {}},
        {"5x", "0x2E8", false, "5x is not a valid device IRQ.", {}},
        {"", "0x2E8", false, " is not a valid device IRQ.", {}},
        {"5", "2E8", false, "2E8 is not a valid I/O port.", {}},
        {"5", "0X2E8", false, "0X2E8 is not a valid I/O port.", {}},
        {"5", "0x2e8", true, "", {}},
        {"2", "0x2E8", false, "Interrupt 2 is not available.", {}},
        {"16", "0x2E8", false, "Interrupts must lie between 0 and 15.", {}},
        {"5", "0xFFF8", false, "I/O addresses must lie between 0 and 0xFFF8.", {}},
        {"5", "0xFFF7", true, "", {}},
        {"5", "0x3FF", false, "Two jumpered serial devices have conflicting I/O ports.", {}},
        {"5", "0x400", true, "", {}},
        {"5", "0x3F1", false, "Two jumpered serial devices have conflicting I/O ports.", {}},
        {"5", "0x3F0", true, "", {"I/O port 0x3F0 is normally reserved for the floppy."}},
        {"5", "0x3E8", true, "", {}},
        {"5", "0x3D8", true, "", {"I/O port 0x3D8 is normally reserved for the VGA display registers."}},
        {"4", "0x2E8", true, "",
            {"Two jumpered serial devices require the same IRQ.  Except amongst PCI cards and multi-port serial "
             "cards, this is usually a mistake."}},
        {"14", "0x2E8", true, "", {"14 is usually an interrupt for the IDE drive."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.intr) + " " + c.base);
        // Each case starts again from this one device, which provides both the port to clash with
        // and the shared interrupt 4.
        DeviceList list = {Jumpered(0x3F8, 4, "1st built-in")};
        Messages messages;
        EXPECT_EQ(add_jumpered_device(&list, c.intr, c.base, "modem", messages.reporter), c.added);
        EXPECT_EQ(list.size(), c.added ? 2u : 1u);
        if (!c.error.empty()) {
            ASSERT_EQ(messages.errors.size(), 1u);
            EXPECT_EQ(messages.errors[0], c.error);
        }
        // Compared in every case, so a question that was not expected fails too. Here each
        // question is answered with Proceed.
        EXPECT_EQ(messages.questions, c.questions);
    }
    // A floppy range asks; Cancel drops the device.
    DeviceList list;
    Messages messages;
    messages.proceed = false;
    EXPECT_FALSE(add_jumpered_device(&list, "5", "0x3F0", "x", messages.reporter));
    EXPECT_EQ(messages.questions, std::vector<std::string>{"I/O port 0x3F0 is normally reserved for the floppy."});
    EXPECT_TRUE(list.empty());

    // Cards: a single card is added once.
    std::vector<PnpCard> cards = {{0x11, 0x22, "Modem / Card", 0x2E8, 10}};
    // This relies on the list being empty after the cancelled device. The second call finds as
    // many such devices in the list as there are cards, one, and refuses.
    EXPECT_TRUE(add_pnp_device(&list, cards, 0, messages.reporter));
    EXPECT_FALSE(add_pnp_device(&list, cards, 0, messages.reporter));
    EXPECT_EQ(messages.errors.back(), "This card is already configured.");
    uint8 record[kCardRecordSize] = {};
    record[0] = 0x44;
    // The field ends at byte 72, where the next name starts, so reading on to a terminator would
    // run into "Fax". The expected text has exactly 32 letters.
    memset(record + 40, 'A', 32);   // a name filling its field, no terminator
    memcpy(record + 72, "Fax", 4);
    // The counts that must be 0 are already so from the cleared record; only the two of 1 and the
    // eight ports are set.
    record[106] = 1;
    record[110] = 1;
    record[138] = 8;
    PnpCard card = card_from_record(record);
    EXPECT_EQ(card.description, std::string(32, 'A') + " / Fax");
    EXPECT_TRUE(card_selectable(record));
    // Nothing but the number of ports changes, so the refusal can only come from it.
    record[138] = 16;
    EXPECT_FALSE(card_selectable(record));
}

TEST(SerialConfigTest, TheBootRunAppliesTheSavedConfiguration)
{
    ASSERT_EQ(system(("mkdir -p '" + system_path("/etc") + "'").c_str()), 0);
    std::string conf = system_path(kSerialconfPath);
    // An earlier test in the same root may have left a file; this first run needs none, and must
    // then succeed silently.
    unlink(conf.c_str());
    CommandRun run = run_shell(bin_path("Serial") + " -l -a");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");

    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // program starts.
    std::ofstream(conf, std::ios::trunc) << "JMP:0x3F8:4:1st built-in\nbroken\n";
    run = run_shell(bin_path("Serial") + " -la");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "Serial: Syntax error in /etc/serialconf, line 2.\n");

    std::ofstream(conf, std::ios::trunc) << "JMP:0x2F8:3:2nd built-in\n";
    run = run_shell(bin_path("Serial") + " -a -l");
    EXPECT_EQ(run.status, 0) << run.output;
    struct stat entry;
    // The single device at 0x2F8 appears as serial1: the number follows the place in the list, not
    // the address.
    EXPECT_EQ(sys_stat("/dev/ports/serial1", &entry), 0);

    // With -a the usage text is printed, so it can be read from the output instead of an alert.
    run = run_shell(bin_path("Serial") + " -a -q");
    EXPECT_EQ(run.output, "usage: Serial [ -l ] [ -a ]\n");
}
