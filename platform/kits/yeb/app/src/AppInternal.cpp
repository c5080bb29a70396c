#include "AppInternal.h"

#include "ground/Kernel.h"

namespace app_internal {

HandlerTable& HandlerTable::Default()
{
    static HandlerTable* sTable = new HandlerTable;   // outlives static destructors
    return *sTable;
}

int32 HandlerTable::Add(YHandler* handler)
{
    std::lock_guard lock(fLock);
    int32 token = fNext++;
    fHandlers[token] = handler;
    return token;
}

void HandlerTable::Remove(int32 token)
{
    std::lock_guard lock(fLock);
    fHandlers.erase(token);
}

YHandler* HandlerTable::Get(int32 token) const
{
    auto it = fHandlers.find(token);
    return it != fHandlers.end() ? it->second : nullptr;
}

LooperTable& LooperTable::Default()
{
    static LooperTable* sTable = new LooperTable;
    return *sTable;
}

void LooperTable::AddPort(port_id port, YLooper* looper)
{
    std::lock_guard lock(fLock);
    fByPort[port] = looper;
}

void LooperTable::AddThread(thread_id thread, YLooper* looper)
{
    std::lock_guard lock(fLock);
    fByThread[thread] = looper;
}

void LooperTable::Remove(YLooper* looper)
{
    std::lock_guard lock(fLock);
    for (auto it = fByPort.begin(); it != fByPort.end();)
        it = it->second == looper ? fByPort.erase(it) : std::next(it);
    for (auto it = fByThread.begin(); it != fByThread.end();)
        it = it->second == looper ? fByThread.erase(it) : std::next(it);
}

YLooper* LooperTable::ForPort(port_id port) const
{
    auto it = fByPort.find(port);
    return it != fByPort.end() ? it->second : nullptr;
}

YLooper* LooperTable::ForThread(thread_id thread) const
{
    auto it = fByThread.find(thread);
    return it != fByThread.end() ? it->second : nullptr;
}

}   // namespace app_internal
