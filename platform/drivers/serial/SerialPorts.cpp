/*
 * Turns the machine description and the saved port table into the list of ports that show, and
 * builds the host paths of their state files. The table file is read afresh at each listing, so a
 * newly written table takes effect at the next call.
 */
#include "SerialPorts.h"

#include "ground/DeviceDriver.h"
#include "ground/Machine.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

std::string ports_folder()
{
    std::string folder = hardware_state_folder() + "/ports";
    // The result is ignored because the folder usually exists already; mkdir makes one level only,
    // so the state folder must be there first.
    mkdir(folder.c_str(), 0700);
    return folder;
}

}   // namespace

std::string serial_far_end_link(const std::string& name)
{
    return ports_folder() + "/" + name;
}

std::string serial_lines_file(const std::string& name)
{
    return ports_folder() + "/" + name + ".lines";
}

std::string serconfig_table_file()
{
    return hardware_state_folder() + "/serconfig";
}

std::vector<SerialPortInfo> current_serial_ports()
{
    MachineDescription machine;
    load_machine_description(&machine);
    std::vector<SerialPortInfo> uarts;
    for (const MachineDevice* port : machine.OfKind("port"))
        uarts.push_back({port->name, uint32(port->GetNumber("io")), uint32(port->GetNumber("irq"))});
    for (const MachineDevice* card : machine.OfKind("pnp"))
        if (card->GetNumber("serial") != 0)
            uarts.push_back({card->name, uint32(card->GetNumber("io")), uint32(card->GetNumber("irq"))});

    std::ifstream in(serconfig_table_file(), std::ios::binary);
    if (!in)
        return uarts;
    // Zeroed so that a short file reads as a table that ends early.
    unsigned char table[SERCONFIG_SIZE] = {};
    in.read(reinterpret_cast<char*>(table), sizeof(table));
    std::vector<SerialPortInfo> ports;
    for (int i = 0; i < SERCONFIG_SIZE / 4; i++) {
        // Both values are little-endian: bytes F8 03 04 00 give io 0x3F8 and irq 4.
        uint32 io = table[i * 4] | (table[i * 4 + 1] << 8);
        uint32 irq = table[i * 4 + 2] | (table[i * 4 + 3] << 8);
        if (io == 0 && irq == 0)
            break;   // entries after the last device are zero
        if (io == SERCONFIG_ABSENT)
            continue;
        for (const SerialPortInfo& uart : uarts) {
            if (uart.io == io) {
                // The number follows the table slot, so an absent entry leaves a gap: slots 0 and
                // 2 give serial1 and serial3. The irq reported is the table's, not the UART's own.
                ports.push_back({"serial" + std::to_string(i + 1), io, irq});
                break;
            }
        }
    }
    return ports;
}
