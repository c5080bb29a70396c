#pragma once
// Helpers shared by the support kit's sources.

#include "ground/Types.h"

namespace yeb_internal {

// The calling thread's id (the platform thread id of ground's threads).
thread_id current_thread();
bigtime_t monotonic_time();

}   // namespace yeb_internal
