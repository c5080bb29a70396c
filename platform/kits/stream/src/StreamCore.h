#pragma once
// The state of one buffer stream, in shared areas so that subscribers in
// other teams take and give back buffers without asking the server.
//
// The stream's team (the audio server) creates the two areas: a control
// area (this record: a robust process-shared lock, the subscriber table, the
// chain of entered subscribers and the buffer table) and a data area with
// one fixed-size slot per buffer. The control area's id is the stream's
// identifier; a client attaches by cloning both areas.
//
// Buffers travel the chain of entered subscribers in order, from its head
// to its end, where the stream's manager takes them back. A buffer that
// reaches a subscriber is counted in its `waiting` and its semaphore is
// released once; the subscriber acquires the semaphore, takes the oldest
// waiting buffer, works on it and releases it to the next subscriber. A
// subscriber that leaves passes every buffer it has on; one whose team has
// died is removed the same way by the next sweep (or at once, when its
// semaphore has gone).
//
// Every record read from shared memory is checked before use: a broken
// client can stall a stream but not make the server read out of bounds.

#include "ground/Kernel.h"

#include <atomic>
#include <pthread.h>
#include <string>

namespace stream_internal {

constexpr int32 kMaxSubscribers = 16;
constexpr int32 kMaxBuffers = 32;
constexpr size_t kMaxBufferSize = 65536;   // header included
constexpr uint32 kStreamMagic = 0x5653544D;   // 'VSTM'
constexpr uint32 kStreamVersion = 1;

enum SubscriberRole : int32 { kClient = 0, kManager = 1 };
enum SubscriberPlace : int32 { kAnywhere = 0, kFirst = 1, kLast = 2 };

struct SharedSubscriber {
    int32 id;           // 0: free slot
    team_id team;
    sem_id sem;
    int32 entered;
    int32 next;         // next entered slot, -1 at the end of the chain
    int32 waiting;      // buffers that reached it and are not taken yet
    int32 held;         // buffers it took and has not released
    int32 role;
    int32 place;
    char name[32];
};

struct SharedBuffer {
    int32 inUse;        // created
    int32 added;        // in the stream
    int32 stage;        // slot of the subscriber it is at, -1 when back with nobody
    int32 held;         // taken by that subscriber
    int32 final;
    int32 size;         // whole size, header included
    int64 arrival;      // when it reached its stage (a counter), for oldest-first
};

struct SharedStream {
    uint32 magic;
    uint32 version;
    pthread_mutex_t lock;
    team_id ownerTeam;
    area_id dataArea;
    int32 headerSize;
    int32 chainHead;    // first entered slot, -1 when none
    int64 arrivals;
    SharedSubscriber subscribers[kMaxSubscribers];
    SharedBuffer buffers[kMaxBuffers];
};

// One team's view of a stream.
class StreamCore {
public:
    StreamCore() = default;
    ~StreamCore();
    StreamCore(const StreamCore&) = delete;
    StreamCore& operator=(const StreamCore&) = delete;

    // The stream's team makes the areas; other teams attach by the id.
    status_t Create(const char* name, int32 headerSize);
    status_t Attach(area_id controlArea);
    bool IsOwner() const { return fOwner; }
    area_id ID() const { return fControlArea; }
    int32 HeaderSize() const;

    // Subscriber table. Ids come from one counter per team, so the two
    // streams of a server never give out the same id.
    status_t Subscribe(const char* name, sem_id sem, team_id team, int32 role, int32* id);
    status_t Unsubscribe(int32 id);
    status_t Enter(int32 id, int32 neighbor, bool before, int32 place = kAnywhere);
    status_t Exit(int32 id);
    bool IsSubscribed(int32 id);
    bool IsEntered(int32 id);
    int32 CountSubscribers();
    int32 CountEntered();
    // Name and position in the chain (0 at its head, -1 when not entered).
    status_t Info(int32 id, std::string* name, int32* position);
    // Removes subscribers whose team or semaphore has gone; how many.
    int32 Sweep();

    // Buffers: Take waits (at most `timeout` microseconds; 0 or less, no
    // limit) for the next buffer of the subscriber (Y_CANCELED once *cancel
    // is set and the semaphore released); Give passes its oldest held
    // buffer on.
    status_t Take(int32 id, int32* buffer, bigtime_t timeout, const std::atomic<bool>* cancel = nullptr);
    status_t Give(int32 id);
    // Manager's: a new buffer of `size` bytes (zeroed, outside the stream),
    // adding it at the chain's head, removing one that came back and
    // destroying it. CountBuffers counts the buffers in the stream.
    status_t CreateBuffer(int32 size, bool final, int32* buffer);
    status_t AddBuffer(int32 buffer);
    status_t RemoveBuffer(int32 buffer);
    status_t DestroyBuffer(int32 buffer);
    int32 CountBuffers();

    char* BufferData(int32 buffer);        // the header's start
    int32 BufferSize(int32 buffer);
    bool IsFinal(int32 buffer);

    // The stream's own print (status dump).
    std::string Describe();

    // The lock, for callers that need several steps as one (the idle check).
    status_t Lock(bigtime_t timeout = -1);
    void Unlock();

private:
    int32 SlotOf(int32 id) const;          // lock held
    void PassOn(int32 buffer, int32 from); // lock held
    void Deliver(int32 buffer, int32 slot);  // lock held
    void RemoveFromChain(int32 slot);      // lock held
    void ExitLocked(int32 slot);           // lock held: out of the chain, buffers on
    void DropSubscriber(int32 slot);       // lock held: exit and free
    int32 CountAddedLocked() const;        // lock held: buffers in the stream
    // Runs `use` on the record of `buffer` under the lock: Y_BAD_VALUE for
    // a number out of range, the lock's status when it cannot be taken.
    template <typename Use>
    status_t WithBuffer(int32 buffer, Use use);
    bool OwnerAlive();

    SharedStream* fShared = nullptr;
    char* fData = nullptr;
    area_id fControlArea = -1;
    area_id fDataArea = -1;   // this team's area (the original or a clone)
    area_id fControlClone = -1;
    bool fOwner = false;
};

}   // namespace stream_internal
