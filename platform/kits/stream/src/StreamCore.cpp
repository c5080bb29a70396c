/*
 * Moves buffers along a chain of subscribers that may live in different teams, with its state in
 * shared memory under one process-shared lock. The owning team creates the areas; others clone
 * them by id. A member must subscribe, then enter the chain. An added buffer goes to the chain's
 * head, and Take and Give carry it from member to member through Deliver, which updates the
 * counters, stamps the arrival order and wakes the receiver. A buffer past the last member has
 * stage -1 but still counts as added until RemoveBuffer.
 */
#include "StreamCore.h"

#include "stream/AudioProtocol.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace stream_internal {

namespace {

// Starts at 1 because an id of 0 marks a free slot in the subscriber table.
std::atomic<int32> sNextSubscriberID {1};

bool team_alive(team_id team)
{
    team_info info;
    return get_team_info(team, &info) == Y_OK;
}

// Guards one stretch of work under the stream's lock.
class Locked {
public:
    explicit Locked(StreamCore* core) : fCore(core), fStatus(core->Lock()) {}
    ~Locked()
    {
        if (fStatus == Y_OK)
            fCore->Unlock();
    }
    status_t Status() const { return fStatus; }

private:
    StreamCore* fCore;
    status_t fStatus;
};

}   // namespace

StreamCore::~StreamCore()
{
    if (fDataArea >= 0)
        delete_area(fDataArea);
    // An attached view deletes its clone; fControlArea then names the owner's area, which is not
    // this view's to delete.
    if (fControlClone >= 0)
        delete_area(fControlClone);
    else if (fOwner && fControlArea >= 0)
        delete_area(fControlArea);
}

status_t StreamCore::Create(const char* name, int32 headerSize)
{
    if (fShared != nullptr)
        return Y_NOT_ALLOWED;
    if (headerSize < 0 || size_t(headerSize) >= kMaxBufferSize)
        return Y_BAD_VALUE;
    std::string areaName = std::string(name != nullptr ? name : "stream") + ":stream";
    void* address = nullptr;
    size_t controlSize = (sizeof(SharedStream) + 4095) & ~size_t(4095);
    area_id control = create_area(areaName.c_str(), &address, Y_ANY_ADDRESS, controlSize, Y_NO_LOCK,
        Y_READ_AREA | Y_WRITE_AREA);
    if (control < 0)
        return control;
    void* dataAddress = nullptr;
    area_id data = create_area((areaName + " buffers").c_str(), &dataAddress, Y_ANY_ADDRESS,
        kMaxBuffers * kMaxBufferSize, Y_NO_LOCK, Y_READ_AREA | Y_WRITE_AREA);
    if (data < 0) {
        delete_area(control);
        return data;
    }
    SharedStream* shared = static_cast<SharedStream*>(address);
    memset(shared, 0, sizeof(*shared));
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Shared lets other teams lock it through their clones; robust turns the death of a holder
    // into EOWNERDEAD in Lock instead of a wait without end.
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    // Recursive: the idle check holds the lock across calls that take it.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&shared->lock, &attributes);
    pthread_mutexattr_destroy(&attributes);
    shared->ownerTeam = current_team();
    shared->dataArea = data;
    shared->headerSize = headerSize;
    shared->chainHead = -1;
    // Slot 0 is a valid index, so an empty link has to be -1 and zeroed memory is not enough.
    for (SharedSubscriber& subscriber : shared->subscribers)
        subscriber.next = -1;
    for (SharedBuffer& buffer : shared->buffers)
        buffer.stage = -1;
    shared->version = kStreamVersion;
    // Stored last, with release order: a team that reads the magic with acquire order in Attach
    // also sees the finished lock and tables.
    __atomic_store_n(&shared->magic, kStreamMagic, __ATOMIC_RELEASE);
    fShared = shared;
    fData = static_cast<char*>(dataAddress);
    fControlArea = control;
    fDataArea = data;
    fOwner = true;
    return Y_OK;
}

status_t StreamCore::Attach(area_id controlArea)
{
    if (fShared != nullptr)
        return Y_NOT_ALLOWED;
    area_info info;
    status_t status = get_area_info(controlArea, &info);
    if (status != Y_OK)
        return AUDIO_NOT_FOUND;
    // The size has to be checked before the area is read as a SharedStream, or the reads below
    // could run past its end.
    if (info.size < sizeof(SharedStream))
        return Y_BAD_VALUE;
    void* address = nullptr;
    area_id clone = clone_area("stream control", &address, Y_ANY_ADDRESS, Y_READ_AREA | Y_WRITE_AREA,
        controlArea);
    if (clone < 0)
        return clone;
    SharedStream* shared = static_cast<SharedStream*>(address);
    if (__atomic_load_n(&shared->magic, __ATOMIC_ACQUIRE) != kStreamMagic || shared->version != kStreamVersion) {
        delete_area(clone);
        return Y_BAD_VALUE;
    }
    area_info dataInfo;
    if (get_area_info(shared->dataArea, &dataInfo) != Y_OK || dataInfo.size < kMaxBuffers * kMaxBufferSize) {
        delete_area(clone);
        return Y_BAD_VALUE;
    }
    void* dataAddress = nullptr;
    area_id data = clone_area("stream buffers", &dataAddress, Y_ANY_ADDRESS, Y_READ_AREA | Y_WRITE_AREA,
        shared->dataArea);
    if (data < 0) {
        delete_area(clone);
        return data;
    }
    fShared = shared;
    fData = static_cast<char*>(dataAddress);
    // Keeps the owner's id, not the clone's, so ID() gives the same stream identifier in each
    // team.
    fControlArea = controlArea;
    fControlClone = clone;
    fDataArea = data;
    fOwner = false;
    return Y_OK;
}

int32 StreamCore::HeaderSize() const
{
    if (fShared == nullptr)
        return 0;
    int32 size = fShared->headerSize;
    return size >= 0 && size_t(size) < kMaxBufferSize ? size : 0;
}

// A negative timeout waits without limit; zero or more waits at most that many microseconds. The
// lock is recursive, so each successful Lock needs its own Unlock from the same thread.
status_t StreamCore::Lock(bigtime_t timeout)
{
    if (fShared == nullptr)
        return Y_NO_INIT;
    int result;
    if (timeout < 0) {
        result = pthread_mutex_lock(&fShared->lock);
    } else {
        struct timespec until;
        // pthread_mutex_timedlock takes an absolute CLOCK_REALTIME time. A timeout of 2500000 adds
        // 2 s and 500000000 ns; if the clock stood at 700000000 ns, the sum of 1200000000 carries
        // one second and leaves 200000000.
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += timeout / 1000000;
        until.tv_nsec += (timeout % 1000000) * 1000;
        if (until.tv_nsec >= 1000000000) {
            until.tv_sec++;
            until.tv_nsec -= 1000000000;
        }
        result = pthread_mutex_timedlock(&fShared->lock, &until);
    }
    // The lock is held at this point. Without pthread_mutex_consistent the next unlock would leave
    // the mutex unusable for good.
    if (result == EOWNERDEAD) {
        // A team died inside the lock; every record is checked on use.
        pthread_mutex_consistent(&fShared->lock);
        return Y_OK;
    }
    if (result == ETIMEDOUT)
        return Y_TIMED_OUT;
    return result == 0 ? Y_OK : Y_ERROR;
}

void StreamCore::Unlock()
{
    if (fShared != nullptr)
        pthread_mutex_unlock(&fShared->lock);
}

// Rejects 0 as well as negatives, because searching for 0 would match a free slot.
int32 StreamCore::SlotOf(int32 id) const
{
    if (id <= 0)
        return -1;
    for (int32 i = 0; i < kMaxSubscribers; i++)
        if (fShared->subscribers[i].id == id)
            return i;
    return -1;
}

// Fills a free slot but does not enter the chain, so no buffers arrive until Enter. AUDIO_BUSY
// means all 16 slots are taken.
status_t StreamCore::Subscribe(const char* name, sem_id sem, team_id team, int32 role, int32* id)
{
    if (fOwner)
        Sweep();
    Locked locked(this);
    if (locked.Status() != Y_OK)
        return locked.Status();
    for (int32 i = 0; i < kMaxSubscribers; i++) {
        SharedSubscriber& subscriber = fShared->subscribers[i];
        if (subscriber.id != 0)
            continue;
        memset(&subscriber, 0, sizeof(subscriber));
        subscriber.id = sNextSubscriberID.fetch_add(1);
        subscriber.team = team;
        subscriber.sem = sem;
        subscriber.next = -1;
        subscriber.role = role;
        strncpy(subscriber.name, name != nullptr ? name : "", sizeof(subscriber.name) - 1);
        *id = subscriber.id;
        return Y_OK;
    }
    return AUDIO_BUSY;
}

status_t StreamCore::Unsubscribe(int32 id)
{
    Locked locked(this);
    if (locked.Status() != Y_OK)
        return locked.Status();
    int32 slot = SlotOf(id);
    if (slot < 0)
        return AUDIO_NOT_FOUND;
    DropSubscriber(slot);
    return Y_OK;
}

// The exit comes before the clearing: ExitLocked needs the record's link to find who receives the
// buffers, which would otherwise stay at a freed slot.
void StreamCore::DropSubscriber(int32 slot)
{
    if (fShared->subscribers[slot].entered)
        ExitLocked(slot);
    memset(&fShared->subscribers[slot], 0, sizeof(SharedSubscriber));
    fShared->subscribers[slot].next = -1;
}

// Walks the link fields themselves, so the head needs no special case: with 3 -> 5 -> 7, removing
// 5 stops at slot 3's next and sets it to 7. The step limit ends the walk if the links in shared
// memory form a loop. The buffers at the slot are left to the caller.
void StreamCore::RemoveFromChain(int32 slot)
{
    int32* link = &fShared->chainHead;
    for (int32 steps = 0; steps <= kMaxSubscribers && *link >= 0 && *link < kMaxSubscribers; steps++) {
        if (*link == slot) {
            *link = fShared->subscribers[slot].next;
            break;
        }
        link = &fShared->subscribers[*link].next;
    }
    fShared->subscribers[slot].entered = 0;
    fShared->subscribers[slot].next = -1;
}

status_t StreamCore::Enter(int32 id, int32 neighbor, bool before, int32 place)
{
    Locked locked(this);
    if (locked.Status() != Y_OK)
        return locked.Status();
    int32 slot = SlotOf(id);
    if (slot < 0)
        return AUDIO_NOT_FOUND;
    // Entering again first leaves the old place, which passes its buffers on and prevents the slot
    // from being linked twice.
    if (fShared->subscribers[slot].entered)
        ExitLocked(slot);
    std::vector<int32> chain;
    for (int32 s = fShared->chainHead; s >= 0 && s < kMaxSubscribers && int32(chain.size()) < kMaxSubscribers;
         s = fShared->subscribers[s].next)
        chain.push_back(s);
    int32 count = int32(chain.size());
    // low and high bound the places open to ordinary members: behind a kFirst head and ahead of
    // the first kLast member or manager. For the chain first, A, last, manager they are 1 and 2.
    int32 low = count > 0 && fShared->subscribers[chain[0]].place == kFirst ? 1 : 0;
    int32 high = count;
    for (int32 i = 0; i < count; i++) {
        const SharedSubscriber& other = fShared->subscribers[chain[i]];
        if (other.place == kLast || other.role == kManager) {
            high = i;
            break;
        }
    }
    int32 managerAt = count;
    for (int32 i = 0; i < count; i++)
        if (fShared->subscribers[chain[i]].role == kManager)
            managerAt = i;
    SharedSubscriber& subscriber = fShared->subscribers[slot];
    int32 position;
    // The manager goes to the end, because buffers come back to it there. A new kFirst goes ahead
    // of an older one, and a new kLast sits directly before the manager, behind an older kLast.
    if (subscriber.role == kManager) {
        position = count;
    } else if (place == kFirst) {
        position = 0;
    } else if (place == kLast) {
        position = managerAt;
    } else {
        int32 at = -1;
        int32 neighborSlot = SlotOf(neighbor);
        for (int32 i = 0; i < count && neighborSlot >= 0; i++)
            if (chain[i] == neighborSlot)
                at = i;
        // The neighbour's position is held to the bounds: in the chain above, before A gives 1,
        // while after the kLast member gives 3 and is cut to 2. A neighbour not in the chain means
        // the front or back of the allowed range.
        if (at >= 0)
            position = std::clamp(before ? at : at + 1, low, high);
        else
            position = before ? low : high;
    }
    chain.insert(chain.begin() + position, slot);
    fShared->chainHead = chain[0];
    for (size_t i = 0; i < chain.size(); i++)
        fShared->subscribers[chain[i]].next = i + 1 < chain.size() ? chain[i + 1] : -1;
    subscriber.entered = 1;
    if (place != kAnywhere)
        subscriber.place = place;
    return Y_OK;
}

// Takes the slot out of the chain, then hands on its waiting and held buffers, oldest first.
// Deliver stamps a new arrival on each, so buffers with arrivals 5 and 9 get, say, 12 and 13 and
// keep their order.
void StreamCore::ExitLocked(int32 slot)
{
    SharedSubscriber& subscriber = fShared->subscribers[slot];
    // Saved first, since RemoveFromChain resets the link to -1.
    int32 next = subscriber.next;
    RemoveFromChain(slot);
    for (;;) {
        int32 oldest = -1;
        for (int32 b = 0; b < kMaxBuffers; b++) {
            const SharedBuffer& buffer = fShared->buffers[b];
            if (buffer.added && buffer.stage == slot
                && (oldest < 0 || buffer.arrival < fShared->buffers[oldest].arrival))
                oldest = b;
        }
        if (oldest < 0)
            break;
        Deliver(oldest, next >= 0 && next < kMaxSubscribers && fShared->subscribers[next].entered ? next : -1);
    }
    subscriber.waiting = 0;
    subscriber.held = 0;
}

status_t StreamCore::Exit(int32 id)
{
    Locked locked(this);
    if (locked.Status() != Y_OK)
        return locked.Status();
    int32 slot = SlotOf(id);
    if (slot < 0)
        return AUDIO_NOT_FOUND;
    if (fShared->subscribers[slot].entered)
        ExitLocked(slot);
    return Y_OK;
}

bool StreamCore::IsSubscribed(int32 id)
{
    Locked locked(this);
    return locked.Status() == Y_OK && SlotOf(id) >= 0;
}

bool StreamCore::IsEntered(int32 id)
{
    Locked locked(this);
    if (locked.Status() != Y_OK)
        return false;
    int32 slot = SlotOf(id);
    return slot >= 0 && fShared->subscribers[slot].entered;
}

int32 StreamCore::CountSubscribers()
{
    Locked locked(this);
    if (locked.Status() != Y_OK)
        return 0;
    int32 count = 0;
    for (const SharedSubscriber& subscriber : fShared->subscribers)
        count += subscriber.id != 0;
    return count;
}

int32 StreamCore::CountEntered()
{
    Locked locked(this);
    if (locked.Status() != Y_OK)
        return 0;
    int32 count = 0;
    for (const SharedSubscriber& subscriber : fShared->subscribers)
        count += subscriber.id != 0 && subscriber.entered;
    return count;
}

status_t StreamCore::Info(int32 id, std::string* name, int32* position)
{
    Locked locked(this);
    if (locked.Status() != Y_OK)
        return locked.Status();
    int32 slot = SlotOf(id);
    if (slot < 0)
        return AUDIO_NOT_FOUND;
    // The length is bounded because a name in shared memory may lack its closing zero.
    const SharedSubscriber& subscriber = fShared->subscribers[slot];
    *name = std::string(subscriber.name, strnlen(subscriber.name, sizeof(subscriber.name)));
    *position = -1;
    int32 index = 0;
    for (int32 s = fShared->chainHead; s >= 0 && s < kMaxSubscribers && index < kMaxSubscribers;
         s = fShared->subscribers[s].next, index++)
        if (s == slot)
            *position = index;
    return Y_OK;
}

int32 StreamCore::Sweep()
{
    if (!fOwner)
        return 0;
    Locked locked(this);
    if (locked.Status() != Y_OK)
        return 0;
    int32 removed = 0;
    for (int32 i = 0; i < kMaxSubscribers; i++) {
        const SharedSubscriber& subscriber = fShared->subscribers[i];
        if (subscriber.id == 0)
            continue;
        int32 count;
        // A missing semaphore is enough, whatever the team. Subscribers of the stream's own team
        // skip the team check, since that team is the one running this code.
        bool gone = get_sem_count(subscriber.sem, &count) != Y_OK
            || (subscriber.team != fShared->ownerTeam && !team_alive(subscriber.team));
        if (gone) {
            DropSubscriber(i);
            removed++;
        }
    }
    return removed;
}

// Takes a buffer off the counters of its old stage, stamps its arrival and counts it in at the new
// one. A slot that is out of range or not entered leaves it with nobody, at stage -1, and no
// semaphore is released.
void StreamCore::Deliver(int32 buffer, int32 slot)
{
    SharedBuffer& record = fShared->buffers[buffer];
    int32 from = record.stage;
    if (from >= 0 && from < kMaxSubscribers) {
        SharedSubscriber& previous = fShared->subscribers[from];
        if (record.held)
            previous.held = std::max(0, previous.held - 1);
        else
            previous.waiting = std::max(0, previous.waiting - 1);
    }
    record.held = 0;
    record.arrival = ++fShared->arrivals;
    if (slot < 0 || slot >= kMaxSubscribers || !fShared->subscribers[slot].entered) {
        record.stage = -1;
        return;
    }
    SharedSubscriber& target = fShared->subscribers[slot];
    record.stage = slot;
    target.waiting++;
    // The stage and counter are set before this, so that ExitLocked finds the buffer if the drop
    // follows. The drop calls back into Deliver for the next member; the recursion ends because
    // each dropped member is out of the chain by then.
    if (release_sem(target.sem) != Y_OK) {
        // Its semaphore went with its team: it leaves, and the buffer with
        // everything else it had goes on.
        DropSubscriber(slot);
    }
}

void StreamCore::PassOn(int32 buffer, int32 from)
{
    int32 next = fShared->subscribers[from].next;
    Deliver(buffer, next);
}

// Waits only when the table shows no waiting buffer. The table decides and the semaphore only
// wakes: a buffer taken without waiting leaves its count behind, and a later wait uses that up,
// finds nothing and goes round again. Because the search comes first, a buffer that is ready is
// returned even when cancel is set.
status_t StreamCore::Take(int32 id, int32* buffer, bigtime_t timeout, const std::atomic<bool>* cancel)
{
    const bigtime_t deadline = timeout > 0 ? system_time() + timeout : -1;
    for (;;) {
        sem_id sem;
        {
            // The lock covers only the search. It must be free during the wait, or no one could
            // deliver a buffer.
            Locked locked(this);
            if (locked.Status() != Y_OK)
                return locked.Status();
            int32 slot = SlotOf(id);
            if (slot < 0)
                return AUDIO_NOT_FOUND;
            SharedSubscriber& subscriber = fShared->subscribers[slot];
            if (!subscriber.entered)
                return AUDIO_BUSY;
            int32 oldest = -1;
            for (int32 b = 0; b < kMaxBuffers; b++) {
                const SharedBuffer& record = fShared->buffers[b];
                if (record.added && record.stage == slot && !record.held
                    && (oldest < 0 || record.arrival < fShared->buffers[oldest].arrival))
                    oldest = b;
            }
            if (oldest >= 0) {
                fShared->buffers[oldest].held = 1;
                subscriber.waiting = std::max(0, subscriber.waiting - 1);
                subscriber.held++;
                *buffer = oldest;
                return Y_OK;
            }
            sem = subscriber.sem;
        }
        if (cancel != nullptr && cancel->load())
            return Y_CANCELED;
        // Waits in slices: the stream's team sweeps out subscribers of dead
        // teams meanwhile, the others notice a server that has gone.
        bigtime_t slice = fOwner ? 100000 : 250000;
        // The last slice is cut to the time left: with 30000 microseconds to go, the wait is 30000
        // rather than 100000.
        if (deadline >= 0)
            slice = std::min(slice, std::max<bigtime_t>(deadline - system_time(), 0));
        status_t status = acquire_sem_etc(sem, 1, Y_RELATIVE_TIMEOUT, slice);
        // Checked again after the wait, since releasing the semaphore is how a caller wakes this
        // thread to see the flag.
        if (cancel != nullptr && cancel->load())
            return Y_CANCELED;
        if (status == Y_TIMED_OUT || status == Y_WOULD_BLOCK) {
            if (deadline >= 0 && system_time() >= deadline)
                return Y_TIMED_OUT;
            if (fOwner)
                Sweep();
            else if (!OwnerAlive())
                return Y_NO_INIT;
            continue;
        }
        // An interrupted wait is retried; other errors, such as a deleted semaphore, end the call.
        if (status != Y_OK && status != Y_INTERRUPTED)
            return status;
    }
}

// The caller names no buffer: the held one with the lowest arrival goes on, so buffers leave in
// the order they came. With 7 and 9 held, 7 goes first. Holding none gives Y_BAD_VALUE.
status_t StreamCore::Give(int32 id)
{
    Locked locked(this);
    if (locked.Status() != Y_OK)
        return locked.Status();
    int32 slot = SlotOf(id);
    if (slot < 0)
        return AUDIO_NOT_FOUND;
    int32 oldest = -1;
    for (int32 b = 0; b < kMaxBuffers; b++) {
        const SharedBuffer& record = fShared->buffers[b];
        if (record.added && record.stage == slot && record.held
            && (oldest < 0 || record.arrival < fShared->buffers[oldest].arrival))
            oldest = b;
    }
    if (oldest < 0)
        return Y_BAD_VALUE;
    PassOn(oldest, slot);
    return Y_OK;
}

status_t StreamCore::CreateBuffer(int32 size, bool final, int32* buffer)
{
    // HeaderSize is never negative, so this also refuses negative sizes before the casts.
    if (size < HeaderSize() || size_t(size) > kMaxBufferSize)
        return Y_BAD_VALUE;
    Locked locked(this);
    if (locked.Status() != Y_OK)
        return locked.Status();
    for (int32 b = 0; b < kMaxBuffers; b++) {
        SharedBuffer& record = fShared->buffers[b];
        if (record.inUse)
            continue;
        memset(fData + size_t(b) * kMaxBufferSize, 0, size_t(size));
        memset(&record, 0, sizeof(record));
        record.inUse = 1;
        record.stage = -1;
        record.final = final ? 1 : 0;
        record.size = size;
        *buffer = b;
        return Y_OK;
    }
    return Y_NO_MEMORY;
}

template <typename Use>
status_t StreamCore::WithBuffer(int32 buffer, Use use)
{
    if (buffer < 0 || buffer >= kMaxBuffers)
        return Y_BAD_VALUE;
    Locked locked(this);
    if (locked.Status() != Y_OK)
        return locked.Status();
    return use(fShared->buffers[buffer]);
}

// A buffer must be created and not yet added. Clearing its stage first keeps Deliver from lowering
// another member's counters. With an empty chain the buffer counts as added but is with nobody.
status_t StreamCore::AddBuffer(int32 buffer)
{
    return WithBuffer(buffer, [&](SharedBuffer& record) -> status_t {
        if (!record.inUse || record.added)
            return Y_BAD_VALUE;
        record.added = 1;
        record.stage = -1;
        Deliver(buffer, fShared->chainHead);
        return Y_OK;
    });
}

// Works wherever the buffer is, so the counters of the member it is at are corrected here; with
// added at 0, Take and Give no longer find it.
status_t StreamCore::RemoveBuffer(int32 buffer)
{
    return WithBuffer(buffer, [&](SharedBuffer& record) -> status_t {
        if (!record.inUse || !record.added)
            return Y_BAD_VALUE;
        if (record.stage >= 0 && record.stage < kMaxSubscribers) {
            SharedSubscriber& at = fShared->subscribers[record.stage];
            if (record.held)
                at.held = std::max(0, at.held - 1);
            else
                at.waiting = std::max(0, at.waiting - 1);
        }
        record.added = 0;
        record.held = 0;
        record.stage = -1;
        return Y_OK;
    });
}

// Refused while the buffer is in the stream, so RemoveBuffer has to come first. Clearing inUse
// lets CreateBuffer reuse the slot.
status_t StreamCore::DestroyBuffer(int32 buffer)
{
    return WithBuffer(buffer, [](SharedBuffer& record) -> status_t {
        if (!record.inUse || record.added)
            return Y_BAD_VALUE;
        memset(&record, 0, sizeof(record));
        record.stage = -1;
        return Y_OK;
    });
}

int32 StreamCore::CountAddedLocked() const
{
    int32 count = 0;
    for (const SharedBuffer& record : fShared->buffers)
        count += record.added != 0;
    return count;
}

int32 StreamCore::CountBuffers()
{
    Locked locked(this);
    if (locked.Status() != Y_OK)
        return 0;
    return CountAddedLocked();
}

// Slots have a fixed size, so buffer 3 starts at offset 196608. The pointer belongs to this team's
// mapping; another team reaches the same bytes through its own.
char* StreamCore::BufferData(int32 buffer)
{
    if (fData == nullptr || buffer < 0 || buffer >= kMaxBuffers)
        return nullptr;
    return fData + size_t(buffer) * kMaxBufferSize;
}

int32 StreamCore::BufferSize(int32 buffer)
{
    if (fShared == nullptr || buffer < 0 || buffer >= kMaxBuffers)
        return 0;
    // Copied once and then checked, because another team can write the shared field; a size beyond
    // the slot is reported as 0.
    int32 size = fShared->buffers[buffer].size;
    return size >= 0 && size_t(size) <= kMaxBufferSize ? size : 0;
}

bool StreamCore::IsFinal(int32 buffer)
{
    if (fShared == nullptr || buffer < 0 || buffer >= kMaxBuffers)
        return false;
    return fShared->buffers[buffer].final != 0;
}

bool StreamCore::OwnerAlive()
{
    return fShared != nullptr && team_alive(fShared->ownerTeam);
}

// Lists the chain from its head, then subscribers that have not entered, then the buffer count.
// The index limit ends the walk even if the links form a loop, and snprintf cuts a line that would
// not fit.
std::string StreamCore::Describe()
{
    Locked locked(this);
    if (locked.Status() != Y_OK)
        return "  (stream not available)\n";
    std::string text;
    char line[160];
    int32 index = 0;
    for (int32 s = fShared->chainHead; s >= 0 && s < kMaxSubscribers && index < kMaxSubscribers;
         s = fShared->subscribers[s].next, index++) {
        const SharedSubscriber& subscriber = fShared->subscribers[s];
        snprintf(line, sizeof(line), "  [%d] \"%.*s\" id %d team %d: %d waiting, %d held\n", (int)index,
            (int)strnlen(subscriber.name, sizeof(subscriber.name)), subscriber.name, (int)subscriber.id,
            (int)subscriber.team, (int)subscriber.waiting, (int)subscriber.held);
        text += line;
    }
    for (const SharedSubscriber& subscriber : fShared->subscribers) {
        if (subscriber.id == 0 || subscriber.entered)
            continue;
        snprintf(line, sizeof(line), "  [-] \"%.*s\" id %d team %d: not in the stream\n",
            (int)strnlen(subscriber.name, sizeof(subscriber.name)), subscriber.name, (int)subscriber.id,
            (int)subscriber.team);
        text += line;
    }
    snprintf(line, sizeof(line), "  %d buffers in the stream\n", (int)CountAddedLocked());
    text += line;
    return text;
}

}   // namespace stream_internal
