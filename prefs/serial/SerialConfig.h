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

}   // namespace serial
