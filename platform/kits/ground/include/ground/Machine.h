#pragma once
// The machine description: the simulated machine's hardware, a text file in
// the system root ("/etc/machine"), written with defaults at first use.
//
// One device a line: its kind, its name, then settings as key=value words
// (a value with spaces in double quotes, \" and \\ inside). '#' starts a
// comment line. Kinds the drivers read:
//   machine   NAME id=HEX,HEX platform=N memory=KB  (the memory system_info reports)
//   processors cpus count=N clock=HZ bus=HZ type=CODE (the processor type, cpu_type)
//   port      serialN io=HEX irq=N                  (a built-in serial port)
//   parallel  parallelN
//   disk      NODE-FOLDER image=PATH [read_only=1] [removable=1] ...
//   cd        NODE-FOLDER [cue=PATH]
//   scsi      NAME bus=N id=N lun=N type=N vendor=".." product=".." ...
//   pnp       NAME id1=HEX id2=HEX name1=".." name2=".." irq=N io=HEX ...
//   card      NAME model=imagine|twinfire device=HEX memory=KB ...
//   display   screen workspaces=N                   (1 to 32; the display server's count)
// Unknown kinds and keys are kept, so tools of later drivers can add theirs.

#include "ground/Status.h"
#include "ground/Types.h"

#include <map>
#include <string>
#include <vector>

struct MachineDevice {
    std::string kind;
    std::string name;
    std::vector<std::pair<std::string, std::string>> settings;   // in file order

    bool Has(const std::string& key) const;
    std::string Get(const std::string& key, const std::string& otherwise = "") const;
    // Decimal, or hexadecimal with 0x; `otherwise` when missing or malformed.
    int64 GetNumber(const std::string& key, int64 otherwise = 0) const;
    void Set(const std::string& key, const std::string& value);
    void Remove(const std::string& key);
};

class MachineDescription {
public:
    std::vector<MachineDevice> devices;

    // Parses the text; Y_BAD_DATA with the line number for a malformed line.
    status_t Parse(const std::string& text, int* badLine = nullptr);
    std::string Format() const;

    std::vector<const MachineDevice*> OfKind(const std::string& kind) const;
    const MachineDevice* Find(const std::string& kind, const std::string& name) const;
    MachineDevice* Find(const std::string& kind, const std::string& name);
    // Adds a device or replaces the one of the same kind and name.
    void Put(const MachineDevice& device);
    bool Erase(const std::string& kind, const std::string& name);
};

// The description file's host path.
std::string machine_description_path();
// The default description of a new machine (processors as the host's, at
// most eight; two built-in serial ports; an empty floppy drive).
MachineDescription default_machine_description();
// Reads the description, writing the defaults first when there is none.
status_t load_machine_description(MachineDescription* description);
// Writes it whole (a temporary file renamed over the old one).
status_t save_machine_description(const MachineDescription& description);

// The processor count of the description (1 to 8).
int32 machine_cpu_count();
// Links the host's time zone regions into the system's "timezones" folder.
status_t install_timezones();
// First boot of a root: the description (defaults written when missing),
// the time zones, and every driver's nodes published.
status_t boot_machine();
