#pragma once
// The roster client's side of an application's life: YApplication
// registers through it when constructed and leaves the roster when
// destroyed; YMessenger finds applications by signature through it.

#include "ground/Types.h"

#include <string>

struct entry_ref;

namespace roster_client {

// Registers the starting application with the registrar. Launched by the
// roster, it completes its pending entry; otherwise it registers itself with
// the launch flags of its own file. Y_ALREADY_RUNNING when a single or
// exclusive launch application already runs (its command line then went to
// that one). *registered tells whether the roster now lists it.
status_t register_app(const char* signature, team_id team, thread_id thread, port_id port,
    bool* registered);
void unregister_app(team_id team);
// The team and looper port of a running application with the signature (and
// team, when not -1).
status_t find_app(const char* signature, team_id team, team_id* foundTeam, port_id* port);

// The signature (empty when none) and launch flags of an executable, from
// its attributes, else from its resources; files without flags launch as
// multiple launch applications.
void read_app_data(const char* path, std::string* signature, uint32* flags);

}   // namespace roster_client
