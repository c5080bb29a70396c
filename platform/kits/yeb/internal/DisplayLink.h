#pragma once
// The kit's side of the display server's protocol: finds the server by its
// port name and sends requests to it.

#include "YMessenger.h"

#include <ground/Status.h>
#include <ground/Types.h>

class YMessage;

namespace yeb::display {

// The server's messenger; invalid while no server runs. A missing server is
// looked for again only after a short while (a fifth of a second).
YMessenger ServerMessenger();
// Looks for the server again at the next call: for a program that has just
// started one.
void ForgetServerAbsence();
// Sends and waits for the answer: Y_NO_INIT without a server, else the
// answer's "status".
status_t Ask(YMessage* request, YMessage* reply, bigtime_t timeout = 5000000);
// Sends without waiting for an answer.
status_t Tell(YMessage* request);

}   // namespace yeb::display
