#pragma once
// Powering the simulated machine off or restarting it. Every team of this
// system root ends but the caller, the kernel's own team, the display server
// (the machine's screen, "Paneward") and the team that booted the machine
// (the launcher, or a test that starts the servers), which then powers off
// or boots again. Nothing outside the system root is touched.

#include "ground/Types.h"

#include <string>

status_t _kshutdown_(bool reboot);

// What the last _kshutdown_ asked for: "off", "restart", or "" when none
// (the launcher's question after its program ended); clear_power_request
// forgets it.
std::string power_request();
void clear_power_request();

// The team that booted the machine (recorded in the system root); -1 when
// none did or it has ended.
void set_boot_team(team_id team);
team_id boot_team();
// Makes the caller the boot team unless a live one is recorded, in one step
// that two launchers starting at once cannot both win: whether it did.
bool claim_boot_team();
