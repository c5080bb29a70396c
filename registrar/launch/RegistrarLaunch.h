#pragma once
// Starting the registrar as the system does (the launcher's and the tests'
// step): the program is installed as "registrar" in the servers folder
// (find_directory 1006) and started from there; the call returns once its
// port serves.

#include <ground/Status.h>
#include <ground/Types.h>

#include <string>

// Links `program` into the servers folder as `name`; the installed path.
status_t install_server(const char* program, const char* name, std::string* installed);
// Installs and starts the registrar and waits (at most ten seconds) for its
// port; the calling team becomes the machine's boot team when none is. A
// registrar that already serves this root is kept: Y_OK and *team -1.
status_t start_registrar(const char* registrarProgram, team_id* team);
// Ends the registrar team and waits for it.
void stop_registrar(team_id team);
