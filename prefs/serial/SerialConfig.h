#pragma once
// Serial's device list and its two files: "/etc/serialconf", the text list
// of the user's serial devices in port order, and "/dev/serconfig", the
// serial driver's 200-byte table of the active ports. Also the built-in
// default configuration and the rule whether a saved change needs a
// reboot. Messages go through a reporter the caller gives (the program
// shows them as alerts or prints them).

#include <ground/Types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace serial {

struct Device {
    bool pnp = false;
    uint32 pnpID1 = 0;   // PnP: the card record's first two words
    uint32 pnpID2 = 0;
    int32 port = 0;      // jumpered: I/O base and interrupt
    int32 irq = 0;
    std::string description;

    bool SameDevice(const Device& other) const;
};

// The list in port order: entry 0 is "serial1".
using DeviceList = std::vector<Device>;

bool same_device_list(const DeviceList& a, const DeviceList& b);
// Inserts at an index; -1 or past the end appends.
void insert_device(DeviceList* list, Device device, int32 index);
Device unlink_device(DeviceList* list, int32 index);

// A PnP card of the configuration manager: its identifiers, description
// and the resources it was given.
struct PnpCard {
    uint32 id1 = 0;
    uint32 id2 = 0;
    std::string description;
    uint16 ioBase = 0;
    uint8 irq = 0;
    bool used = false;
};

struct Reporter {
    std::function<void(const std::string&)> error;
    std::function<void(const std::string&)> warning;
    // A question with Cancel and Proceed: true for Proceed.
    std::function<bool(const std::string&)> query;
};

constexpr const char* kSerialconfPath = "/etc/serialconf";
constexpr const char* kSerconfigPath = "/dev/serconfig";
constexpr int kMaxPorts = 50;
constexpr uint16 kAbsentPort = 0xABBA;

// The text of a list as "/etc/serialconf" holds it.
std::string serialconf_text(const DeviceList& list);
// Appends the devices of a text; on the first line that is neither form,
// reports "Syntax error in /etc/serialconf, line N." and fails (the lines
// before it stay appended).
bool parse_serialconf(const std::string& text, DeviceList* list, const Reporter& reporter);
bool read_serialconf(DeviceList* list, const Reporter& reporter);
// Writes the file through a temporary file and a rename; then either warns
// that a reboot is needed or writes the port table at once. On success the
// snapshot becomes a copy of the list.
bool write_serialconf(const DeviceList& list, DeviceList* snapshot, std::vector<PnpCard>* cards,
    const Reporter& reporter);

// The 200-byte table for a list (cards matched by identifiers and
// description, each used once); false (and "Too many serial devices to
// configure.") past 50 devices.
bool serconfig_table(const DeviceList& list, std::vector<PnpCard>* cards, const Reporter& reporter,
    std::string* table, int32* count);
bool write_serconfig(const DeviceList& list, std::vector<PnpCard>* cards, const Reporter& reporter);

void use_default_configuration(DeviceList* list);
bool reboot_needed(const DeviceList& current, const DeviceList& snapshot);

// ---- the PnP configuration manager and the device rules

constexpr const char* kConfigManagerPath = "/pnp/config_mgr";
constexpr uint32 kConfigureDevices = 10000;
constexpr uint32 kGetCardInfo = 10001;
constexpr uint32 kReserveIRQ = 10002;
constexpr uint32 kReserveIO = 10004;
constexpr size_t kCardRecordSize = 216;

// A card from its 216-byte record (the names read within their fields).
PnpCard card_from_record(const uint8* record);
// Whether a card can be chosen: resource counts 1, 0, 1, 0 and 8 I/O ports.
bool card_selectable(const uint8* record);
// The cards the manager has, once per run (a filled list is kept).
bool list_pnp_cards(int manager, std::vector<PnpCard>* cards, std::vector<std::vector<uint8>>* records,
    const Reporter& reporter);
// Appends card `index` as a PnP device unless all such cards are in the list.
bool add_pnp_device(DeviceList* list, const std::vector<PnpCard>& cards, int32 index, const Reporter& reporter);
// Checks and appends a jumpered device from the dialog's texts.
bool add_jumpered_device(DeviceList* list, const char* intr, const char* base, const char* desc,
    const Reporter& reporter);
bool reserve_jumpered_resources(int manager, const DeviceList& list, const Reporter& reporter);
// The start-up run: reserves the jumpered devices' resources, lists the
// cards and writes the port table for the saved configuration.
bool configure_at_boot(const Reporter& reporter);

}   // namespace serial
