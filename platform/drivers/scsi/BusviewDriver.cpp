// The SCSI probe device "/dev/busview": the SCSI buses of the machine
// description and the units on them.
//
// Buses are "scsibus" lines (scsibus NAME bus=N initiator=7 width=8|16|32
// sim_vendor= hba_vendor= sim_version= hba_version= family= type=); units
// are "scsi" lines (scsi NAME bus= id= lun= type= vendor= product=
// revision= removable=) and every disk or CD drive under
// "/dev/disk/scsi/BTL". A bus that only units name gets default adapter
// records.

#include "ground/DeviceDriver.h"
#include "ground/Machine.h"
#include "ground/SystemRoot.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <sys/eventfd.h>

namespace {

enum {
    BUSVIEW_INQUIRY = 10000,
    BUSVIEW_RESET_BUS = 10001,
    BUSVIEW_GET_VERSION = 10002,
    BUSVIEW_GET_LAST_BUS = 10003,
    BUSVIEW_GET_PLATFORM = 10005,
    BUSVIEW_GET_BUS_INFO = 10006,
};
// This number is the reply to BUSVIEW_GET_VERSION as long as no "version" setting overrides it.
const int kVersion = 4;
// The last field of the bus record, 16 bytes at offset 120, ends exactly here: 120 + 16 = 136.
const size_t kBusInfoSize = 136;

// One logical unit, taken from a "scsi" line or from the path of a disk or CD drive. Two entries
// may name the same bus, id and lun; an inquiry then answers for the later one.
struct Unit {
    int bus = 0, id = 0, lun = 0;
    int type = 0;
    bool removable = false;
    std::string vendor, product, revision;
};

// The defaults serve for a bus that only units name and for text keys a "scsibus" line leaves out.
// The 7 and 8 are repeated in read_machine, so change them in both places.
struct Bus {
    int number = 0;
    int initiator = 7;
    int width = 8;
    std::string simVendor = "Verdan", hbaVendor = "Verdan", simVersion = "1.0", hbaVersion = "1.0";
    std::string family = "simulated", type = "SCSI-2";
};

// The map is ordered by bus number, and BUSVIEW_GET_LAST_BUS relies on that to find the highest
// one.
struct Machine {
    std::map<int, Bus> buses;
    std::vector<Unit> units;
    int platform = 2;
};

// Builds a new Machine on each call and hands it back by value, so handles and Describe share no
// parsed state. The buses and units are gathered first, and the missing buses are filled in
// afterwards.
Machine read_machine()
{
    MachineDescription description;
    load_machine_description(&description);
    Machine machine;
    for (const MachineDevice& device : description.devices) {
        if (device.kind == "machine") {
            // With several "machine" lines the last one counts, and one without a platform key
            // sets it back to 2.
            machine.platform = int(device.GetNumber("platform", 2));
        } else if (device.kind == "scsibus") {
            Bus bus;
            bus.number = int(device.GetNumber("bus", 0));
            bus.initiator = int(device.GetNumber("initiator", 7));
            bus.width = int(device.GetNumber("width", 8));
            bus.simVendor = device.Get("sim_vendor", bus.simVendor);
            bus.hbaVendor = device.Get("hba_vendor", bus.hbaVendor);
            bus.simVersion = device.Get("sim_version", bus.simVersion);
            bus.hbaVersion = device.Get("hba_version", bus.hbaVersion);
            bus.family = device.Get("family", bus.family);
            bus.type = device.Get("type", bus.type);
            // A second line for the same bus replaces the whole record, not just the keys it
            // gives. Numbers outside 0 to 15 are dropped.
            if (bus.number >= 0 && bus.number < 16)
                machine.buses[bus.number] = bus;
        } else if (device.kind == "scsi") {
            // The bus number is not checked here. A unit on bus 20 stays in the list and shows in
            // Describe, but it gets no bus record, so an inquiry to it times out.
            Unit unit;
            unit.bus = int(device.GetNumber("bus", 0));
            unit.id = int(device.GetNumber("id", 0));
            unit.lun = int(device.GetNumber("lun", 0));
            // The device type fills only the low five bits of the first INQUIRY byte; the mask
            // keeps the upper three clear, so 0x25 becomes 5.
            unit.type = int(device.GetNumber("type", 0)) & 0x1F;
            // Must follow the type: without a "removable" key, type 5 (CD-ROM) counts as removable
            // and the others do not.
            unit.removable = device.GetNumber("removable", unit.type == 5) != 0;
            unit.vendor = device.Get("vendor", "VERDAN");
            unit.product = device.Get("product", "SCSI DEVICE");
            unit.revision = device.Get("revision", "1.0");
            machine.units.push_back(unit);
        } else if ((device.kind == "disk" || device.kind == "cd")) {
            // "/dev/disk/scsi/BTL": bus, target and unit one digit each.
            std::string folder = normalize_path(device.name);
            const std::string prefix = "/dev/disk/scsi/";
            // Exactly three characters may follow the prefix. "/dev/disk/scsi/030" gives bus 0, id
            // 3, lun 0; drives with other paths are skipped without an error.
            if (folder.size() != prefix.size() + 3 || folder.compare(0, prefix.size(), prefix) != 0)
                continue;
            Unit unit;
            unit.bus = folder[prefix.size()] - '0';
            unit.id = folder[prefix.size() + 1] - '0';
            unit.lun = folder[prefix.size() + 2] - '0';
            // This also rejects characters that are not digits: 'a' - '0' is 49, and characters
            // below '0' come out negative.
            if (unit.bus < 0 || unit.bus > 9 || unit.id < 0 || unit.id > 9 || unit.lun < 0 || unit.lun > 9)
                continue;
            bool cd = device.kind == "cd";
            unit.type = cd ? 5 : 0;
            unit.removable = device.GetNumber("removable", cd ? 1 : 0) != 0;
            unit.vendor = device.Get("vendor", "VERDAN");
            unit.product = device.Get("product", cd ? "VIRTUAL CD-ROM" : "VIRTUAL DISK");
            unit.revision = device.Get("revision", "1.0");
            machine.units.push_back(unit);
        }
    }
    // Has to wait until all lines are read, as a "scsibus" line may come after the units on it. An
    // existing record is left alone.
    for (const Unit& unit : machine.units) {
        if (unit.bus >= 0 && unit.bus < 16 && !machine.buses.count(unit.bus)) {
            Bus bus;
            bus.number = unit.bus;
            machine.buses[unit.bus] = bus;
        }
    }
    return machine;
}

// Longer text is cut and no zero byte ends the field. "VIRTUAL CD-ROM" has 14 characters, so in a
// 16-byte field it gets two spaces.
void put_text(unsigned char* at, size_t size, const std::string& text)
{
    // Space-padded, as INQUIRY fields are.
    memset(at, ' ', size);
    memcpy(at, text.data(), std::min(size, text.size()));
}

// Keeps the last byte zero, so a 16-byte field holds at most 15 characters. The size must be at
// least 1, or size - 1 would wrap around.
void put_string(unsigned char* at, size_t size, const std::string& text)
{
    memset(at, 0, size);
    memcpy(at, text.data(), std::min(size - 1, text.size()));
}

class BusviewHandle : public DeviceHandle {
public:
    explicit BusviewHandle(int fd) : DeviceHandle(fd) {}

    // The buffer carries both request and reply: the leading bytes name the target and must be
    // read before the reply is written over them.
    status_t Control(uint32 op, void* buffer, size_t size) override
    {
        Machine machine = read_machine();
        unsigned char* data = static_cast<unsigned char*>(buffer);
        switch (op) {
        case BUSVIEW_GET_VERSION: {
            // "version" set (hwctl set /dev/busview version N) stands for
            // an older or newer driver.
            std::string version = device_setting("/dev/busview", "version", "");
            // The number itself is the return value, not a status. A setting that is not a number
            // gives 0.
            return version.empty() ? kVersion : atoi(version.c_str());
        }
        case BUSVIEW_GET_PLATFORM:
            return machine.platform;
        case BUSVIEW_GET_LAST_BUS:
            // This is the highest bus number, not a count: with buses 0 and 3 the answer is 3.
            // Without buses it is -1.
            return machine.buses.empty() ? -1 : machine.buses.rbegin()->first;
        case BUSVIEW_RESET_BUS: {
            if (data == nullptr)
                return Y_BAD_VALUE;
            if (!machine.buses.count(data[0]))
                return Y_BAD_VALUE;
            std::string node = "/dev/busview";
            // The reset has no effect on the units; it is only counted in the settings, one key
            // for each bus, such as "resets_bus0".
            std::string key = "resets_bus" + std::to_string(data[0]);
            int count = atoi(device_setting(node, key, "0").c_str());
            set_device_setting(node, key, std::to_string(count + 1));
            return Y_OK;
        }
        case BUSVIEW_GET_BUS_INFO: {
            // A size of 0 passes the check, and the caller must then supply all 136 bytes, since
            // the whole record is written.
            if (data == nullptr || (size != 0 && size < kBusInfoSize))
                return Y_BAD_VALUE;
            auto found = machine.buses.find(data[0]);
            if (found == machine.buses.end())
                return Y_BAD_VALUE;
            const Bus& bus = found->second;
            // Saved first because the memset below clears the request byte it came from.
            uint8 number = data[0];
            memset(data, 0, kBusInfoSize);
            data[0] = number;
            // The same bits as byte 7 of the INQUIRY data below: width 32 gives 0x40 alone, width
            // 16 gives 0x20, width 8 gives 0.
            data[21] = bus.width >= 32 ? 0x40 : bus.width >= 16 ? 0x20 : 0;
            data[49] = uint8(bus.initiator);
            put_string(data + 52, 16, bus.simVendor);
            put_string(data + 68, 16, bus.hbaVendor);
            put_string(data + 88, 8, bus.simVersion);
            put_string(data + 96, 8, bus.hbaVersion);
            put_string(data + 104, 16, bus.family);
            put_string(data + 120, 16, bus.type);
            return Y_OK;
        }
        case BUSVIEW_INQUIRY: {
            // The request is four bytes: bus, id, lun and the reply length wanted. The INQUIRY
            // data goes right behind them.
            if (data == nullptr || (size != 0 && size < 4))
                return Y_BAD_VALUE;
            int busNumber = data[0], id = data[1], lun = data[2];
            {
                // Every command a unit is sent is counted (its activity
                // light blinks once for each).
                std::string key = "inquiries." + std::to_string(busNumber) + "." + std::to_string(id) + "."
                    + std::to_string(lun);
                // Counted before the target is looked up, so probes of an empty id raise a count
                // too.
                int count = atoi(device_setting("/dev/busview", key, "0").c_str());
                set_device_setting("/dev/busview", key, std::to_string(count + 1));
            }
            size_t length = std::min<size_t>(data[3], 256);
            // A nonzero size is at least 4 here, so the subtraction cannot wrap. With size 20 and
            // 36 bytes asked for, 16 are given.
            if (size != 0)
                length = std::min(length, size - 4);
            auto bus = machine.buses.find(busNumber);
            // The width is also the number of ids. With the defaults, ids 0 to 6 can answer; 7 is
            // the adapter itself and 8 is out of range.
            if (bus == machine.buses.end() || id >= bus->second.width || id == bus->second.initiator)
                return Y_TIMED_OUT;   // no such target answers the selection
            const Unit* unit = nullptr;
            // The search runs to the end on purpose of order: the last matching unit is the one
            // used.
            for (const Unit& candidate : machine.units)
                if (candidate.bus == busNumber && candidate.id == id && candidate.lun == lun)
                    unit = &candidate;
            if (unit == nullptr)
                return Y_TIMED_OUT;
            unsigned char inquiry[36] = {};
            inquiry[0] = uint8(unit->type);
            inquiry[1] = unit->removable ? 0x80 : 0;
            inquiry[2] = 2;      // SCSI-2
            inquiry[3] = 2;      // response data format
            // Counts the bytes after this one: 36 - 5 = 31.
            inquiry[4] = 31;     // additional length
            inquiry[7] = bus->second.width >= 32 ? 0x40 : bus->second.width >= 16 ? 0x20 : 0;
            put_text(inquiry + 8, 8, unit->vendor);
            put_text(inquiry + 16, 16, unit->product);
            put_text(inquiry + 32, 4, unit->revision);
            // The whole length asked for is cleared, then at most 36 bytes are filled. A request
            // for 255 gets zeros from byte 36 on; a request for 8 gets only the first 8.
            memset(data + 4, 0, length);
            memcpy(data + 4, inquiry, std::min(length, sizeof(inquiry)));
            return Y_OK;
        }
        default:
            return Y_BAD_VALUE;
        }
    }
};

class BusviewDriver : public DeviceDriver {
public:
    const char* Name() const override { return "scsi"; }
    std::vector<std::string> Paths() const override { return {"/dev/busview"}; }
    void Publish() override { publish_device_node("/dev/busview"); }
    status_t Open(const std::string& path, int, std::unique_ptr<DeviceHandle>* handle) override
    {
        if (path != "/dev/busview")
            return Y_ENTRY_NOT_FOUND;
        // "open_fail" on: as when the driver is not installed.
        if (device_setting("/dev/busview", "open_fail", "") == "on")
            return Y_ENTRY_NOT_FOUND;
        // An idle descriptor for the handle to hold; Control answers without using it.
        int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd < 0)
            return status_from_errno(errno);
        handle->reset(new BusviewHandle(fd));
        return Y_OK;
    }
    // Gives the bus count, then one record for each unit, then the stored settings, among them the
    // reset and inquiry counts that Control keeps.
    std::vector<std::pair<std::string, std::string>> Describe(const std::string&) override
    {
        std::vector<std::pair<std::string, std::string>> records;
        Machine machine = read_machine();
        records.emplace_back("buses", std::to_string(machine.buses.size()));
        for (const Unit& unit : machine.units) {
            char name[32];
            snprintf(name, sizeof(name), "unit.%d.%d.%d", unit.bus, unit.id, unit.lun);
            records.emplace_back(name, "type=" + std::to_string(unit.type) + " " + unit.vendor + " " + unit.product);
        }
        for (const auto& setting : device_settings("/dev/busview"))
            records.push_back(setting);
        return records;
    }
};

}   // namespace

// The driver is built at the first call and lives until the process ends, so the caller must not
// delete it.
extern "C" DeviceDriver* verdan_device_driver()
{
    static BusviewDriver driver;
    return &driver;
}
