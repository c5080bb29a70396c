#pragma once
// Starting the audio server as the system does (the launcher's and the
// tests' step): the program is installed as "Soundhub" in the servers
// folder and started from there; the call returns once its streams serve.

#include <ground/Status.h>
#include <ground/Types.h>

// Installs and starts Soundhub and waits (at most ten seconds) until its
// DAC stream exists. A Soundhub that already serves this root is kept: Y_OK
// and *team -1. Needs the registrar (clients find the server by signature).
status_t start_soundhub(const char* soundhubProgram, team_id* team);
// Asks Soundhub to quit (it saves its settings and plays out its streams),
// kills it when it has not ended after a few seconds, and waits for it.
void stop_soundhub(team_id team);
