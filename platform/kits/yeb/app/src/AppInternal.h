#pragma once
// The application kit's team-wide tables: handler tokens and loopers by
// port and thread. Each table has its own lock; code that uses a looper
// it found holds the table lock, because a looper leaves the table before it
// is destroyed.

#include <mutex>
#include <unordered_map>

#include "ground/Types.h"

class YHandler;
class YLooper;

namespace app_internal {

// Code of the port messages that carry a flattened YMessage.
constexpr int32 kPortMessageCode = 'YmSg';
// Internal what code that ends a looper's loop.
constexpr uint32 kQuitLooper = '_QIT';

class HandlerTable {
public:
    static HandlerTable& Default();
    int32 Add(YHandler* handler);
    void Remove(int32 token);
    // Requires Lock(); the handler stays alive while it is held.
    YHandler* Get(int32 token) const;
    std::recursive_mutex& Lock() { return fLock; }

private:
    mutable std::recursive_mutex fLock;
    std::unordered_map<int32, YHandler*> fHandlers;
    int32 fNext = 1;
};

class LooperTable {
public:
    static LooperTable& Default();
    void AddPort(port_id port, YLooper* looper);
    void AddThread(thread_id thread, YLooper* looper);
    void Remove(YLooper* looper);
    // Require Lock().
    YLooper* ForPort(port_id port) const;
    YLooper* ForThread(thread_id thread) const;
    std::recursive_mutex& Lock() { return fLock; }

private:
    mutable std::recursive_mutex fLock;
    std::unordered_map<port_id, YLooper*> fByPort;
    std::unordered_map<thread_id, YLooper*> fByThread;
};

}   // namespace app_internal
