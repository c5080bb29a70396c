/*
 * Keeps the list of configured serial devices, as text in one file and as a binary port table
 * written to another path. At boot, configure_at_boot reads the text, reserves what the jumpered
 * devices use, lists the PnP cards and writes the table. Later changes go through
 * write_serialconf, which saves the text and then either rewrites the table or asks for a reboot.
 * The add functions check a device before it enters the list. Messages and questions go through a
 * Reporter, whose callbacks may be empty.
 */
#include "SerialConfig.h"

#include "ground/FileCalls.h"
#include "ground/SaveFile.h"
#include "ground/SystemRoot.h"

#include <cerrno>
#include <cstdlib>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace serial {

namespace {

// Cuts the result at 1023 characters. A pattern with one placeholder simply ignores b.
std::string format(const char* pattern, const char* a, const char* b = nullptr)
{
    char text[1024];
    snprintf(text, sizeof(text), pattern, a, b);
    return text;
}

}   // namespace

// PnP devices are told apart by their two ids, jumpered ones by port and IRQ. The description
// counts for both, so a renamed device is a different one.
bool Device::SameDevice(const Device& other) const
{
    if (pnp != other.pnp || description != other.description)
        return false;
    return pnp ? (pnpID1 == other.pnpID1 && pnpID2 == other.pnpID2) : (port == other.port && irq == other.irq);
}

// Order counts, because a device's place in the list is also its place in the port table.
bool same_device_list(const DeviceList& a, const DeviceList& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (!a[i].SameDevice(b[i]))
            return false;
    }
    return true;
}

// An index below 0 or past the end appends.
void insert_device(DeviceList* list, Device device, int32 index)
{
    if (index < 0 || size_t(index) > list->size())
        list->push_back(std::move(device));
    else
        list->insert(list->begin() + index, std::move(device));
}

// The index must lie within the list; it isn't checked here.
Device unlink_device(DeviceList* list, int32 index)
{
    Device device = std::move((*list)[size_t(index)]);
    list->erase(list->begin() + index);
    return device;
}

// Writes one line per device, such as "JMP:0x3F8:4:1st built-in", with the port in hex and the IRQ
// in decimal. The description comes last, so it may contain colons.
std::string serialconf_text(const DeviceList& list)
{
    std::string text;
    char line[4200];
    for (const Device& device : list) {
        if (device.pnp)
            snprintf(line, sizeof(line), "PNP:0x%X:0x%X:%s\n", unsigned(device.pnpID1), unsigned(device.pnpID2),
                device.description.c_str());
        else
            snprintf(line, sizeof(line), "JMP:0x%X:%u:%s\n", unsigned(device.port), unsigned(device.irq),
                device.description.c_str());
        text += line;
    }
    return text;
}

// Appends to the list without clearing it. The first bad line ends the work with false, and
// devices from earlier lines stay in the list. A blank line or a missing description is a syntax
// error; empty text is not.
bool parse_serialconf(const std::string& text, DeviceList* list, const Reporter& reporter)
{
    int lineNumber = 0;
    size_t at = 0;
    while (at < text.size()) {
        // Lines of at most 4095 characters; a longer one goes on as the next.
        size_t end = text.find('\n', at);
        size_t length = (end == std::string::npos ? text.size() : end + 1) - at;
        if (length > 4095)
            length = 4095;
        std::string line = text.substr(at, length);
        at += length;
        lineNumber++;
        unsigned a = 0, b = 0;
        // As long as the line plus a terminator, because %[ has no width limit of its own.
        std::vector<char> description(line.size() + 1, '\0');
        Device device;
        if (sscanf(line.c_str(), "PNP:0x%x:0x%x:%[^\n]", &a, &b, description.data()) == 3) {
            device.pnp = true;
            device.pnpID1 = a;
            device.pnpID2 = b;
        } else if (sscanf(line.c_str(), "JMP:0x%x:%u:%[^\n]", &a, &b, description.data()) == 3) {
            device.port = int32(a);
            device.irq = int32(b);
        } else {
            char message[128];
            snprintf(message, sizeof(message), "Syntax error in %s, line %d.", kSerialconfPath, lineNumber);
            if (reporter.error)
                reporter.error(message);
            return false;
        }
        device.description = description.data();
        list->push_back(std::move(device));
    }
    return true;
}

bool read_serialconf(DeviceList* list, const Reporter& reporter)
{
    FILE* file = fopen(map_system_path(kSerialconfPath).c_str(), "r");
    // A missing file fails without a message; configure_at_boot looks for it first and treats its
    // absence as success.
    if (file == nullptr)
        return false;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, n);
    fclose(file);
    return parse_serialconf(text, list, reporter);
}

// Fills a table of 200 bytes, four per device: port, then IRQ, low byte first. Port 0x3F8 with IRQ
// 4 becomes F8 03 04 00. The count is set only on success.
bool serconfig_table(const DeviceList& list, std::vector<PnpCard>* cards, const Reporter& reporter,
    std::string* table, int32* count)
{
    // The marks outlive a call, so they are cleared first. Within a call a card is matched once,
    // which gives two identical cards an entry each.
    for (PnpCard& card : *cards)
        card.used = false;
    table->assign(200, '\0');
    int32 n = 0;
    auto put = [&](int32 index, uint16 port, uint16 irq) {
        (*table)[size_t(4 * index)] = char(port & 0xff);
        (*table)[size_t(4 * index + 1)] = char(port >> 8);
        (*table)[size_t(4 * index + 2)] = char(irq & 0xff);
        (*table)[size_t(4 * index + 3)] = char(irq >> 8);
    };
    for (const Device& device : list) {
        if (n == kMaxPorts) {
            if (reporter.error)
                reporter.error("Too many serial devices to configure.");
            return false;
        }
        if (!device.pnp) {
            put(n, uint16(device.port), uint16(device.irq));
        } else {
            PnpCard* found = nullptr;
            for (PnpCard& card : *cards) {
                if (!card.used && card.id1 == device.pnpID1 && card.id2 == device.pnpID2
                    && card.description == device.description) {
                    found = &card;
                    break;
                }
            }
            if (found != nullptr) {
                put(n, found->ioBase, found->irq);
                found->used = true;
            } else {
                if (reporter.warning)
                    reporter.warning(format("Could not find a PnP card (%s).", device.description.c_str()));
                // A missing card still takes its entry, so the devices after it keep their places.
                put(n, kAbsentPort, 0);
            }
        }
        n++;
    }
    // An empty list yields one absent entry, so the count is at least 1.
    if (n == 0) {
        put(0, kAbsentPort, 0);
        n = 1;
    }
    *count = n;
    return true;
}

bool write_serconfig(const DeviceList& list, std::vector<PnpCard>* cards, const Reporter& reporter)
{
    std::string table;
    int32 count = 0;
    if (!serconfig_table(list, cards, reporter, &table, &count))
        return false;
    int fd = sys_open(kSerconfigPath, O_RDWR);
    if (fd < 0) {
        if (reporter.error)
            reporter.error(format("Cannot open %s (%s).", kSerconfigPath, strerror(errno)));
        return false;
    }
    ssize_t written = sys_write(fd, table.data(), table.size());
    sys_close(fd);
    // The whole table is offered, but a short write is accepted if it covers the entries in use:
    // two devices need 8 bytes. A failed write returns -1 and is caught here too.
    if (written < 4 * count) {
        if (reporter.error)
            reporter.error("Too many serial devices to configure.");
        return false;
    }
    if (DIR* dev = sys_opendir("/dev"))
        sys_closedir(dev);
    return true;
}

// The result tells whether the text was saved. A table that can't be written is reported by
// write_serconfig but doesn't turn it into false.
bool write_serialconf(const DeviceList& list, DeviceList* snapshot, std::vector<PnpCard>* cards,
    const Reporter& reporter)
{
    // A temporary file renamed over the old one: a failed write keeps it.
    std::string path = map_system_path(kSerialconfPath);
    status_t saved = save_file_whole(path, serialconf_text(list), 0666);
    if (saved != Y_OK) {
        int error = errno_from_status(saved);
        if (reporter.error)
            reporter.error(format("Cannot write %s (%s).", kSerialconfPath, strerror(error)));
        return false;
    }
    // Must run before the snapshot is overwritten below, or the lists would always match.
    if (reboot_needed(list, *snapshot)) {
        if (reporter.warning)
            reporter.warning("Reboot machine before using serial devices.");
    } else if (write_serconfig(list, cards, reporter)) {
        if (reporter.warning)
            reporter.warning("PnP hardware is ready for use (no need to reboot).");
    }
    *snapshot = list;
    return true;
}

void use_default_configuration(DeviceList* list)
{
    list->clear();
    Device first;
    first.port = 0x3F8;
    first.irq = 4;
    first.description = "1st built-in";
    Device second;
    second.port = 0x2F8;
    second.irq = 3;
    second.description = "2nd built-in";
    list->push_back(first);
    list->push_back(second);
}

// False in one case only: current begins with all of snapshot and goes on with one or more
// devices, all of them PnP. With snapshot [A], adding PnP card B gives false, while adding a
// jumpered device or removing A gives true.
bool reboot_needed(const DeviceList& current, const DeviceList& snapshot)
{
    size_t i = 0;
    for (; i < current.size() && i < snapshot.size(); i++) {
        if (!current[i].SameDevice(snapshot[i]))
            return true;
    }
    if (i >= current.size())
        return true;
    for (; i < current.size(); i++) {
        if (!current[i].pnp)
            return true;
    }
    return false;
}

// ---- the PnP configuration manager and the device rules

namespace {

// The range is half open: end is the first port after it.
struct Reserved {
    uint32 first, end;
    const char* owner;
};
const Reserved kReservedPorts[] = {
    {0x000, 0x020, "1st DMA controller"}, {0x020, 0x040, "1st interrupt controller"},
    {0x040, 0x060, "system timer"}, {0x060, 0x070, "keyboard"}, {0x070, 0x072, "realtime clock"},
    {0x080, 0x0A0, "DMA page registers"}, {0x0A0, 0x0C0, "2nd interrupt controller"},
    {0x0C0, 0x0E0, "2nd DMA controller"}, {0x0F0, 0x100, "math coprocessor"}, {0x170, 0x178, "2nd IDE controller"},
    {0x1F0, 0x1F8, "1st IDE controller"}, {0x376, 0x377, "2nd IDE controller"}, {0x378, 0x380, "2nd parallel port"},
    {0x3BC, 0x3C0, "1st parallel port"}, {0x3C0, 0x3E0, "VGA display registers"}, {0x3F0, 0x3F6, "floppy"},
    {0x3F6, 0x3F7, "1st IDE controller"}, {0x3F7, 0x3F8, "floppy"},
};

const char* ReservedIrqOwner(uint32 irq)
{
    switch (irq) {
        case 0: return "the system timer";
        case 1: return "the keyboard";
        case 12: return "a PS/2 mouse (if you have one)";
        case 13: return "the math library";
        case 14:
        case 15: return "the IDE drive";
        default: return nullptr;
    }
}

uint16 le16(const uint8* p) { return uint16(p[0] | (p[1] << 8)); }
// Each byte is widened before shifting; as a plain int, a high byte of 0x80 or more shifted by 24
// would run into the sign bit.
uint32 le32(const uint8* p) { return uint32(p[0]) | (uint32(p[1]) << 8) | (uint32(p[2]) << 16) | (uint32(p[3]) << 24); }

// A NUL-terminated text that must end within its field.
std::string FieldText(const uint8* record, size_t offset, size_t size)
{
    const char* text = reinterpret_cast<const char*>(record + offset);
    return std::string(text, strnlen(text, size));
}

// Always returns false, so a caller can report and fail in one return statement.
bool Error(const Reporter& reporter, const std::string& text)
{
    if (reporter.error)
        reporter.error(text);
    return false;
}

}   // namespace

// Reads as far as byte 137, so the record must have at least 138 bytes.
PnpCard card_from_record(const uint8* record)
{
    PnpCard card;
    card.id1 = le32(record);
    card.id2 = le32(record + 4);
    // The two names are read within their fields (32 and 34 bytes), so a
    // record without a terminator does not run on.
    card.description = FieldText(record, 40, 32) + " / " + FieldText(record, 72, 34);
    card.irq = record[116];
    card.ioBase = le16(record + 136);
    return card;
}

bool card_selectable(const uint8* record)
{
    return le16(record + 106) == 1 && le16(record + 108) == 0 && le16(record + 110) == 1 && le16(record + 112) == 0
        && le16(record + 138) == 8;
}

// Does nothing if cards is already filled, and then leaves records alone as well. Otherwise it
// asks for card 0, 1, 2 and so on until a call fails. That failure is the normal end of the list,
// so the result is true either way.
bool list_pnp_cards(int manager, std::vector<PnpCard>* cards, std::vector<std::vector<uint8>>* records,
    const Reporter&)
{
    if (!cards->empty())
        return true;
    for (uint32 index = 0;; index++) {
        std::vector<uint8> record(kCardRecordSize, 0);
        // The request carries the index in the first four bytes; the reply comes back in the same
        // buffer, where those bytes are the card's first id.
        memcpy(record.data(), &index, 4);
        if (sys_ioctl(manager, kGetCardInfo, record.data(), record.size()) != Y_OK)
            return true;
        cards->push_back(card_from_record(record.data()));
        if (records != nullptr)
            records->push_back(std::move(record));
    }
}

bool add_pnp_device(DeviceList* list, const std::vector<PnpCard>& cards, int32 index, const Reporter& reporter)
{
    if (index < 0 || size_t(index) >= cards.size())
        return false;
    const PnpCard& card = cards[size_t(index)];
    Device device;
    device.pnp = true;
    device.pnpID1 = card.id1;
    device.pnpID2 = card.id2;
    device.description = card.description;
    // Counts the identical cards present, less the entries already listed for them. With two equal
    // cards and one entry, 2 - 1 leaves 1 and the device is added; the next attempt finds 0 and is
    // refused.
    int32 free = 0;
    for (const PnpCard& other : cards)
        free += other.id1 == card.id1 && other.id2 == card.id2 && other.description == card.description;
    for (const Device& entry : *list)
        free -= entry.pnp && entry.SameDevice(device);
    if (free <= 0)
        return Error(reporter, "This card is already configured.");
    list->push_back(std::move(device));
    return true;
}

// Faulty input and port clashes are refused outright, while doubtful choices are put as questions.
// The list changes only after the last question is accepted.
bool add_jumpered_device(DeviceList* list, const char* intr, const char* base, const char* desc,
    const Reporter& reporter)
{
    unsigned irq = 0, port = 0;
    char rest = 0;
    // The extra %c catches trailing characters: "4" converts one item and passes, "4x" converts
    // two and is refused. The port is checked in the same way and must start with 0x.
    if (sscanf(intr, "%u %c", &irq, &rest) != 1)
        return Error(reporter, format("%s is not a valid device IRQ.", intr));
    if (sscanf(base, "0x%x %c", &port, &rest) != 1)
        return Error(reporter, format("%s is not a valid I/O port.", base));
    Device device;
    device.port = int32(port);
    device.irq = int32(irq);
    device.description = desc;
    if (irq == 2)
        return Error(reporter, "Interrupt 2 is not available.");
    if (irq >= 16)
        return Error(reporter, "Interrupts must lie between 0 and 15.");
    if (port >= 0xFFF8)
        return Error(reporter, "I/O addresses must lie between 0 and 0xFFF8.");
    for (const Device& entry : *list) {
        // A device takes 8 ports, so bases less than 8 apart overlap: 0x3F8 and 0x3FC clash, 0x3F8
        // and 0x2F8 don't. The wider type keeps the subtraction from overflowing.
        if (!entry.pnp && std::abs(int64(entry.port) - int64(port)) < 8)
            return Error(reporter, "Two jumpered serial devices have conflicting I/O ports.");
    }
    // With no query callback, the answer to each question is yes.
    auto ask = [&](const std::string& question) { return !reporter.query || reporter.query(question); };
    for (const Device& entry : *list) {
        if (!entry.pnp && entry.irq == int32(irq)) {
            if (!ask("Two jumpered serial devices require the same IRQ.  Except amongst PCI cards and multi-port "
                     "serial cards, this is usually a mistake."))
                return false;
            // One question is enough, however many entries share the IRQ.
            break;
        }
    }
    if (const char* owner = ReservedIrqOwner(irq)) {
        char question[256];
        snprintf(question, sizeof(question), "%u is usually an interrupt for %s.", irq, owner);
        if (!ask(question))
            return false;
    }
    for (const Reserved& row : kReservedPorts) {
        // Tests the 8 ports from port on against the row. For 0x3F8 the last floppy row ends just
        // below, so nothing is asked; 0x3F0 meets the first floppy row. The loop stops at the
        // first match, so at most one owner is named.
        if (row.end > port && row.first < port + 8) {
            char question[256];
            snprintf(question, sizeof(question), "I/O port 0x%03X is normally reserved for the %s.", port, row.owner);
            if (!ask(question))
                return false;
            break;
        }
    }
    list->push_back(std::move(device));
    return true;
}

// Claims the IRQ and ports of the jumpered devices before the PnP cards are configured, so that
// the manager can keep the cards off them. The configure call is made even if the list has no
// jumpered device.
bool reserve_jumpered_resources(int manager, const DeviceList& list, const Reporter& reporter)
{
    for (const Device& device : list) {
        if (device.pnp)
            continue;
        uint8 irq[8] = {uint8(device.irq), 0, 0, 0, 1, 0, 0, 0};
        if (sys_ioctl(manager, kReserveIRQ, irq, sizeof(irq)) != Y_OK)
            return Error(reporter, format("Failed to reserve an IRQ from the PnP system (%s).", strerror(errno)));
        uint8 io[4] = {uint8(device.port), uint8(device.port >> 8), 0x20, 0};
        if (sys_ioctl(manager, kReserveIO, io, sizeof(io)) != Y_OK)
            return Error(reporter, format("Failed to reserve I/O port from the PnP system (%s).", strerror(errno)));
    }
    if (sys_ioctl(manager, kConfigureDevices) != Y_OK)
        return Error(reporter, format("Failed to configure PnP devices (%s).", strerror(errno)));
    return true;
}

bool configure_at_boot(const Reporter& reporter)
{
    int manager = sys_open(kConfigManagerPath, O_RDONLY);
    if (manager < 0)
        return Error(reporter, format("Cannot open %s (%s).", kConfigManagerPath, strerror(errno)));
    struct stat info;
    // No saved configuration means there is nothing to set up, which counts as success.
    if (stat(map_system_path(kSerialconfPath).c_str(), &info) != 0) {
        sys_close(manager);
        return true;
    }
    DeviceList list;
    std::vector<PnpCard> cards;
    // The chain stops at the first failure, and its order matters: the cards are listed after they
    // have been configured, so the ports and IRQs that go into the table are read after that step.
    bool ok = read_serialconf(&list, reporter) && reserve_jumpered_resources(manager, list, reporter)
        && list_pnp_cards(manager, &cards, nullptr, reporter) && write_serconfig(list, &cards, reporter);
    sys_close(manager);
    return ok;
}

}   // namespace serial
