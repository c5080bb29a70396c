#pragma once
// The net server's "socket server" thread and its channels. Each channel is
// one socket of a client team served on a Linux socket of the server's
// network namespace: a reader thread takes requests from the channel (and
// turns code 0 into an interruption of the operation under way), a worker
// thread runs them one after another and replies in their order.

#include "ground/Kernel.h"

#include <string>

namespace netserver {

// Linux interface names by the system's interface number (0.0.0.N selector
// addresses bind to interface N). Set by the add-on host.
void set_interface_device(int number, const std::string& linuxName);
// Told when every interface of the settings is up or given up: until then
// a bind to a selector not yet set waits for it.
void set_interfaces_started();

// Whether the server runs in the host's network namespace, where the
// machine's sockets listen on loopback only. Set before the socket server.
void set_host_namespace(bool host);
// Spawns the thread "socket server"; its id or a status.
thread_id start_socket_server();
// The text of the channel table (netstat).
std::string channel_table();

}   // namespace netserver
