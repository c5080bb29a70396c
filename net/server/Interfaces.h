#pragma once
// The net server's network add-ons: for every interface section of the
// network settings file that names one (DEVICECONFIG), the add-on is loaded
// from the "Wirehold" folder of the system add-ons, its device opened, and
// its frames carried to a TAP of the server's namespace with the section's
// IPADDRESS, NETMASK and ROUTER applied. Never in the host's namespace.

#include "YMessage.h"
#include "YMessenger.h"

#include <string>

namespace netserver {

// Brings up every interface; returns how many came up. `enteredNamespace`:
// the server moved into a namespace of its own at start.
int start_interfaces(bool enteredNamespace);
// Adds one string field per interface: named by its hardware address as
// twelve hexadecimal digits, holding the interface's section name. The
// asker, when given, is sent 0x5004 ("interface", "hwaddr" as that text)
// for every interface that comes up later.
int describe_interfaces(YMessage* message, const YMessenger* asker = nullptr);
// Ends every interface in order as the server quits: no more come up, each
// device is closed (the links' lines hung up) and, once their carriers have
// left, freed.
void stop_interfaces();

}   // namespace netserver
