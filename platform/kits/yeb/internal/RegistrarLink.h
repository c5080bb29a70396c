#pragma once
// The kit's way to the registrar: a messenger to its application looper,
// found by the registrar's port name, and synchronous requests to it. Used
// by the roster, clipboard and MIME clients.

#include "YMessenger.h"
#include "ground/Types.h"

class YMessage;

namespace registrar_link {

// The registrar's messenger; invalid when no registrar runs.
YMessenger registrar();
// True while a registrar serves this system.
bool registrar_running();
// Sends the request to the registrar and waits for the answer. Y_NO_INIT
// when no registrar runs; a registrar that dies meanwhile ends the wait.
status_t ask(YMessage* request, YMessage* reply, bigtime_t replyTimeout = Y_INFINITE_TIMEOUT);
// The "error" field of an answer (`fallback` when it has none).
status_t answer_error(const YMessage& reply, status_t fallback = Y_OK);

}   // namespace registrar_link
