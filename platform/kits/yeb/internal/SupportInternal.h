#pragma once
// Helpers shared by the support kit's sources.

#include "ground/Types.h"

class YMessage;

namespace yeb_internal {

// Set by the application kit: answers a message that is deleted (or
// overwritten) while its sender still waits for the answer.
extern void (*gSendAutoReply)(YMessage* message);

// The calling thread's id (the platform thread id of ground's threads).
thread_id current_thread();
bigtime_t monotonic_time();

}   // namespace yeb_internal
