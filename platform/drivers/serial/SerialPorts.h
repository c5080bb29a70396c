#pragma once
// The serial ports of the simulated machine and their shared state.
//
// The machine's UARTs are its built-in ports (the description's "port"
// lines) and the serial cards of its PnP bus ("pnp" lines with serial=1).
// Which of them show as "/dev/ports/serialN" follows the port table last
// written to "/dev/serconfig" (kept in the root as .hw/serconfig): entry i
// names port serial(i+1) by its I/O base; 0xABBA, or a base no UART of the
// machine has, leaves that port absent. Without a table the built-in ports
// show under their own names.
//
// While a port is open its far end is a host pty whose slave is linked as
// .hw/ports/serialN in the root, for socat, pppd or a fake modem. The line
// state the system sets (rate, data bits, DTR, RTS) is written beside it as
// serialN.lines; the carrier is present unless the port's device setting
// "carrier" is 0 (hwctl drops and raises it). The setting "read_error" (a
// count of reads, or "on") makes reads fail with an I/O error.

#include "ground/Types.h"

#include <string>
#include <vector>

struct SerialPortInfo {
    std::string name;   // "serial1"
    uint32 io = 0;
    uint32 irq = 0;
};

// The ports as they show now.
std::vector<SerialPortInfo> current_serial_ports();

// Files of a port's shared state.
std::string serial_far_end_link(const std::string& name);
std::string serial_lines_file(const std::string& name);
std::string serconfig_table_file();

enum { SERCONFIG_SIZE = 200, SERCONFIG_ABSENT = 0xABBA };
