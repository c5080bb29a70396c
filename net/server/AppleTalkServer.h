#pragma once
// The net server's "appletalk server" thread: channels of kind 3, each a
// DDP socket of this machine's node on the simulated AppleTalk network (see
// AppleTalkLink.h). A channel serves send (1), receive (2), bind (3), wait
// (4, for select), its address (11) and close (13); an interruption (code
// 0) ends the receive or wait under way.

#include "ground/Kernel.h"

#include <string>

namespace netserver {

// Joins the network of `folder` (the root's "/var/appletalk" when empty),
// writes a pcap of its frames to `capture` when given, and spawns the
// thread "appletalk server": its id or a status.
thread_id start_appletalk_server(const std::string& folder, const std::string& capture);

}   // namespace netserver
