#pragma once
// The application kit's team-wide tables: handler tokens and loopers by
// port and thread. Each table has its own lock; code that uses a looper
// it found holds the table lock, because a looper leaves the table before it
// is destroyed.

#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ground/Types.h"

class YHandler;
class YLooper;

namespace app_internal {

// Code of the port messages that carry a flattened YMessage.
constexpr int32 kPortMessageCode = 'YmSg';
// Code of the pieces of a flattened message too large for one port message.
// Each piece starts with kChunkHeaderSize bytes: int32 sending team,
// uint32 serial, uint32 total size, uint32 offset (little-endian).
constexpr int32 kPortChunkCode = 'YmSc';
constexpr size_t kChunkHeaderSize = 16;
constexpr size_t kChunkSize = 64 * 1024;
// The largest message that is put together from pieces.
constexpr size_t kMaxAssembledSize = 256 * 1024 * 1024;

// Writes a flattened message to a port, in pieces when it is large; the
// time-out covers all of them. Y_TIMED_OUT when it runs out.
status_t write_flattened(port_id port, const char* data, size_t size, bigtime_t timeout);

// Puts pieces back together on the reading side of a port.
class PortAssembler {
public:
    // Takes one port message. Returns the whole flattened message it
    // completes (valid until the next call), or nullptr when there is none
    // yet or the message is not one of ours.
    const char* Add(int32 code, const char* data, size_t size, size_t* wholeSize);

private:
    struct Pending {
        std::vector<char> data;   // grows with the pieces that came: never the announced size at once
        size_t total = 0;
        size_t received = 0;
        uint64 age = 0;
    };
    std::map<std::pair<int32, uint32>, Pending> fPending;
    std::vector<char> fDone;
    uint64 fClock = 0;
};

// Internal what code that ends a looper's loop.
constexpr uint32 kQuitLooper = '_QIT';
// Internal what code that has a looper's thread call the looper's Quit
// (the application quitting its windows): each window quits as it does
// from its own close, overrides of Quit included.
constexpr uint32 kQuitFromOwnThread = '_QIO';

// Set in the environment of an application the roster starts with
// messages to hand over (a document's refs, the launch's own): how many.
// The application takes them before its ReadyToRun, as launch messages.
constexpr const char* kLaunchMessagesVariable = "VERDAN_LAUNCH_MESSAGES";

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
    // Every looper from its construction until its destructor begins.
    void AddLooper(YLooper* looper);
    void AddPort(port_id port, YLooper* looper);
    void AddThread(thread_id thread, YLooper* looper);
    void Remove(YLooper* looper);
    // Require Lock(). A looper that Exists() is not deleted while the
    // lock is held.
    bool Exists(const YLooper* looper) const { return fAll.count(looper) > 0; }
    YLooper* ForPort(port_id port) const;
    YLooper* ForThread(thread_id thread) const;
    // The loopers with a port, in the order they were made.
    const std::vector<YLooper*>& InOrder() const { return fInOrder; }
    // The thread of a running looper, or -1.
    thread_id ThreadOf(const YLooper* looper) const;
    std::recursive_mutex& Lock() { return fLock; }
    // Threads of loopers that left the table from their own thread: they
    // may still be finishing. Taken once; the ended ones are dropped as new
    // ones come.
    std::vector<thread_id> TakeEndingThreads();

private:
    mutable std::recursive_mutex fLock;
    std::vector<YLooper*> fInOrder;
    std::unordered_set<const YLooper*> fAll;
    std::unordered_map<port_id, YLooper*> fByPort;
    std::unordered_map<thread_id, YLooper*> fByThread;
    std::vector<thread_id> fEnding;
};

}   // namespace app_internal
