#pragma once
// Links whose add-on offers an IP device (PPP): the datagrams of the IP
// device travel through a TUN of the server's namespace, which takes the
// interface's address as soon as the link learns it.

#include "iface/NetDevice.h"
#include "sockit/NetSettings.h"

#include <string>

namespace netserver {

// Makes the TUN `tunName`, starts the IP device and carries datagrams both
// ways; false (the device closed) when the TUN cannot be made.
bool start_ip_link(const std::string& section, const std::string& tunName, YNetDevice* device, YIpDevice* ip,
    net_settings* settings);
// Closes every link's IP device and its device (their lines hung up); the
// server is stopping (begin_stopping), so no link starts after it.
void stop_ip_links();

}   // namespace netserver
