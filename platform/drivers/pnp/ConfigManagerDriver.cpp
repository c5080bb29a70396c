// The Plug-and-Play configuration manager "/pnp/config_mgr": the cards of
// the machine description ("pnp" lines) and reservations of the resources
// of jumpered devices, logged in the root for hwctl.
//
//   pnp NAME id1=HEX id2=HEX name1="..." name2="..." irq=N io=HEX iolen=N
//       counts=a,b,c,d [serial=1]

#include "ground/DeviceDriver.h"
#include "ground/Machine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/eventfd.h>

namespace {

// Answers Plug-and-Play requests from the "pnp" lines of the machine description. Open gives out a
// handle whose Control reads the cards afresh on each call, so no card list is kept between calls.
// Configure requests and granted reservations are appended to a log file in the hardware state
// folder, and Describe reads that file back as records. A reservation is refused as busy when it
// collides with a card's interrupt or port range.
enum {
    CM_CONFIGURE_DEVICES = 10000,
    CM_GET_CARD_INFO = 10001,
    CM_RESERVE_IRQ = 10002,
    CM_RESERVE_IO = 10004,
};
const size_t kCardInfoSize = 216;
const char* kNode = "/pnp/config_mgr";

struct Card {
    uint32 id1 = 0, id2 = 0;
    std::string name1, name2;
    // As the reservation checks use them, entry 0 counts interrupts and entry 2 port ranges; a
    // card with 0 there blocks nothing of that kind.
    uint16 counts[4] = {1, 0, 1, 0};
    uint8 irq = 0;
    uint16 io = 0;
    uint16 ioLength = 8;
};

std::vector<Card> read_cards()
{
    MachineDescription machine;
    load_machine_description(&machine);
    std::vector<Card> cards;
    for (const MachineDevice* device : machine.OfKind("pnp")) {
        Card card;
        card.id1 = uint32(device->GetNumber("id1"));
        card.id2 = uint32(device->GetNumber("id2"));
        card.name1 = device->Get("name1", device->name);
        card.name2 = device->Get("name2");
        card.irq = uint8(device->GetNumber("irq"));
        card.io = uint16(device->GetNumber("io"));
        card.ioLength = uint16(device->GetNumber("iolen", 8));
        unsigned a, b, c, d;
        // All four numbers must parse; otherwise the card keeps its defaults of 1,0,1,0.
        if (sscanf(device->Get("counts", "1,0,1,0").c_str(), "%u,%u,%u,%u", &a, &b, &c, &d) == 4) {
            card.counts[0] = uint16(a);
            card.counts[1] = uint16(b);
            card.counts[2] = uint16(c);
            card.counts[3] = uint16(d);
        }
        cards.push_back(card);
    }
    return cards;
}

std::string log_file()
{
    return hardware_state_folder() + "/pnp-reservations";
}

void log_line(const std::string& line)
{
    // Append mode keeps the earlier lines. If the file can't be opened the line is lost, and the
    // request still succeeds.
    FILE* out = fopen(log_file().c_str(), "ae");
    if (out == nullptr)
        return;
    fprintf(out, "%s\n", line.c_str());
    fclose(out);
}

class ConfigManagerHandle : public DeviceHandle {
public:
    explicit ConfigManagerHandle(int fd) : DeviceHandle(fd) {}

    status_t Control(uint32 op, void* buffer, size_t size) override
    {
        unsigned char* data = static_cast<unsigned char*>(buffer);
        std::vector<Card> cards = read_cards();
        switch (op) {
        case CM_CONFIGURE_DEVICES:
            log_line("configure");
            return Y_OK;
        case CM_GET_CARD_INFO: {
            // A size of 0 passes as not stated; any other must cover the whole record.
            if (data == nullptr || (size != 0 && size < kCardInfoSize))
                return Y_BAD_VALUE;
            int32 index;
            // The index arrives in the first four bytes of the buffer that receives the record, so
            // it is copied out before the memset.
            memcpy(&index, data, 4);
            // A caller can count up from 0 until this error to list the cards.
            if (index < 0 || size_t(index) >= cards.size())
                return Y_BAD_INDEX;
            const Card& card = cards[size_t(index)];
            memset(data, 0, kCardInfoSize);
            memcpy(data, &card.id1, 4);
            memcpy(data + 4, &card.id2, 4);
            // Each name gets 32 bytes, so longer ones are cut to 31 characters and a closing zero.
            snprintf(reinterpret_cast<char*>(data + 40), 32, "%s", card.name1.c_str());
            snprintf(reinterpret_cast<char*>(data + 72), 32, "%s", card.name2.c_str());
            for (int i = 0; i < 4; i++)
                memcpy(data + 106 + 2 * i, &card.counts[i], 2);
            data[116] = card.irq;
            memcpy(data + 136, &card.io, 2);
            memcpy(data + 138, &card.ioLength, 2);
            return Y_OK;
        }
        case CM_RESERVE_IRQ: {
            if (data == nullptr || (size != 0 && size < 8))
                return Y_BAD_VALUE;
            uint8 irq = data[0];
            if (irq > 15)
                return Y_BAD_VALUE;
            for (const Card& card : cards)
                if (card.irq == irq && card.counts[0] > 0)
                    return Y_BUSY;   // a card holds it
            log_line("irq " + std::to_string(irq));
            return Y_OK;
        }
        case CM_RESERVE_IO: {
            if (data == nullptr || (size != 0 && size < 4))
                return Y_BAD_VALUE;
            uint16 base, length;
            memcpy(&base, data, 2);
            memcpy(&length, data + 2, 2);
            // The range may end exactly at the top of the 64K port space: base 0xFFF8 with length
            // 8 passes, length 9 doesn't.
            if (length == 0 || uint32(base) + length > 0x10000)
                return Y_BAD_VALUE;
            // Two ranges overlap when each starts before the other ends. A card at 0x220 with
            // length 16 blocks a base of 0x22F but not 0x230.
            for (const Card& card : cards)
                if (card.counts[2] > 0 && base < card.io + card.ioLength && card.io < base + length)
                    return Y_BUSY;
            char line[48];
            snprintf(line, sizeof(line), "io 0x%X %u", base, length);
            log_line(line);
            return Y_OK;
        }
        default:
            return Y_BAD_VALUE;
        }
    }
};

class ConfigManagerDriver : public DeviceDriver {
public:
    const char* Name() const override { return "pnp"; }
    std::vector<std::string> Paths() const override { return {kNode}; }
    void Publish() override { publish_device_node(kNode); }
    status_t Open(const std::string& path, int, std::unique_ptr<DeviceHandle>* handle) override
    {
        if (path != kNode)
            return Y_ENTRY_NOT_FOUND;
        // The handle is built around a descriptor; the eventfd supplies one, and no events are
        // signalled through it here.
        int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd < 0)
            return status_from_errno(errno);
        handle->reset(new ConfigManagerHandle(fd));
        return Y_OK;
    }
    std::vector<std::pair<std::string, std::string>> Describe(const std::string&) override
    {
        std::vector<std::pair<std::string, std::string>> records;
        std::vector<Card> cards = read_cards();
        records.emplace_back("cards", std::to_string(cards.size()));
        std::ifstream in(log_file());
        std::string line;
        int n = 0;
        // Lines are numbered from 0 in log order, "configure" lines included. Without a log file
        // the loop ends at once and only the card count is returned.
        while (std::getline(in, line))
            records.emplace_back("reservation." + std::to_string(n++), line);
        return records;
    }
};

}   // namespace

extern "C" DeviceDriver* verdan_device_driver()
{
    // One driver object serves every call and stays owned by this function, so the caller must not
    // delete it.
    static ConfigManagerDriver driver;
    return &driver;
}
