/*
 * Supplies the calling thread's id, looked up once per thread and then cached, and a microsecond
 * clock that changes to the wall clock do not move.
 */
#include "SupportInternal.h"

#include <ctime>
#include <unistd.h>

#include "ground/Kernel.h"

namespace yeb_internal {

void (*gSendAutoReply)(YMessage* message) = nullptr;

thread_id current_thread()
{
    static thread_local thread_id sId = -1;
    if (sId < 0) {
        sId = find_thread(nullptr);
        // A thread that find_thread has no id for gets the kernel's thread id.
        if (sId < 0)
            sId = (thread_id)gettid();
    }
    return sId;
}

bigtime_t monotonic_time()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (bigtime_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

}   // namespace yeb_internal
