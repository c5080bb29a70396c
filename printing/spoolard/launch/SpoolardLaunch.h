#pragma once
// Installing printer drivers and starting the print server (the launcher's
// and the tests' step).

#include <ground/Status.h>
#include <ground/Types.h>

#include <string>

// Copies a driver add-on into the driver folder under `name` and types it
// as an application, so the print server lists it. A driver already there
// is replaced.
status_t install_print_driver(const std::string& addOn, const std::string& name);
// Starts Spoolard and waits (at most twenty seconds) until it answers by
// its signature. A print server that already serves this root is kept:
// Y_OK and *team -1.
status_t start_spoolard(const std::string& program, team_id* team);
