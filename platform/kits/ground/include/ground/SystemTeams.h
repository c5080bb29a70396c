#pragma once
// The machine's own teams: servers that keep their output in the root's
// log, and the end of every process of the root when the machine stops.
//
// The processes of a root are the teams its kernel service started
// (load_image) and everything they start in turn, however far they detach:
// the service collects what they leave behind. Host processes that only
// talk to the root (a shell tool with VERDAN_ROOT set, a test) are not among
// them and are never signalled.

#include "ground/Types.h"

#include <string>

// load_image for a server: standard input from /dev/null, standard output
// and error appended to the root's "/var/log/<logName>.log" (made when
// missing), so nothing it prints reaches the output of the program that
// started it. The server starts in the user's home folder (/boot/home), so
// that neither it nor what it starts works in the starter's host folder.
thread_id load_server_image(int32 argc, const char** argv, const char* logName);
// The host path of a server's log.
std::string server_log_path(const char* logName);

// Sends a platform signal (0: none) to every process of the root except the
// caller; *count (may be null) is how many there were.
status_t signal_system_processes(uint32 platformSignal, int32* count);
// Ends every process of the root except the caller: each is asked with
// SIGTERM, and whatever still runs after `grace` microseconds is killed.
// Returns once none is left (Y_OK), or Y_TIMED_OUT when some would not die.
status_t end_system_processes(bigtime_t grace);
