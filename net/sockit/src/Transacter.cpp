// Transactions on a channel: the client's send and receive with signals
// held back, the server's checked receive and its mapping of caller areas.

#include "sockit/Transacter.h"

#include "Direct.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <pthread.h>

namespace {

// The waits of a transaction go in slices whose time-outs set errno (to
// the host's value): a call that succeeds must leave the caller's errno as
// it found it (a connect's outcome is read from errno alone). Failures
// are told by the status returned; the socket calls set errno from it.
struct KeptErrno {
    int saved = errno;
    ~KeptErrno() { errno = saved; }
};

_Allocator& transacter_allocator()
{
    static _Allocator allocator(sizeof(_Transacter));
    return allocator;
}

// ---- client mapping cache: area id -> base and size

struct ClientMapping {
    area_id area = -1;
    char* base = nullptr;
    size_t size = 0;
};

_LazyLock gMapLock;
ClientMapping gClientCache[10];
int32 gClientNext = 0;
int32 gClientCount = 0;

_LazyLock& map_lock()
{
    static bool made = (gMapLock.Create("sockit-map"), true);
    (void)made;
    return gMapLock;
}

// The area that holds the buffer and the buffer's offset in it: a real area,
// or the team's address space.
status_t locate_buffer(const void* buffer, area_id* area, uint64* offset)
{
    area_id id = area_for((void*)buffer);
    if (id < 0) {
        id = _kget_address_space_area_();
        if (id < 0)
            return id;
        *area = id;
        *offset = (uint64)(uintptr_t)buffer;
        return Y_OK;
    }
    _LazyLock& lock = map_lock();
    lock.Lock();
    for (int32 i = 0; i < gClientCount; i++) {
        if (gClientCache[i].area == id) {
            *area = id;
            *offset = (uint64)((const char*)buffer - gClientCache[i].base);
            lock.Unlock();
            return Y_OK;
        }
    }
    lock.Unlock();
    area_info info;
    status_t r = get_area_info(id, &info);
    if (r != Y_OK)
        return r;
    lock.Lock();
    ClientMapping& m = gClientCache[gClientNext];
    m.area = id;
    m.base = (char*)info.address;
    m.size = info.size;
    gClientNext = (gClientNext + 1) % 10;
    if (gClientCount < 10)
        gClientCount++;
    lock.Unlock();
    *area = id;
    *offset = (uint64)((const char*)buffer - (char*)info.address);
    return Y_OK;
}

// ---- server mapping table

constexpr int32 kMaxMappings = 1024;
_LazyLock gRefLock;
memory_map gMappings[kMaxMappings];
int32 gMappingCount = 0;
int32 gRotor = 0;

_LazyLock& ref_lock()
{
    static bool made = (gRefLock.Create("sockit-ref"), true);
    (void)made;
    return gRefLock;
}

status_t map_caller_area(area_id area, memory_map** result)
{
    _LazyLock& lock = ref_lock();
    lock.Lock();
    for (int32 i = 0; i < gMappingCount; i++) {
        if (gMappings[i].area == area && gMappings[i].clone >= 0) {
            atomic_add(&gMappings[i].refs, 1);
            *result = &gMappings[i];
            lock.Unlock();
            return Y_OK;
        }
    }
    int32 chosen = -1;
    for (int32 n = 0; n < gMappingCount; n++) {
        int32 i = (gRotor + n) % gMappingCount;
        if (atomic_get(&gMappings[i].refs) == 0) {
            chosen = i;
            break;
        }
    }
    if (chosen < 0) {
        if (gMappingCount >= kMaxMappings) {
            lock.Unlock();
            return -1;
        }
        chosen = gMappingCount++;
        gMappings[chosen] = memory_map {-1, -1, 0, nullptr, 0};
    }
    memory_map& m = gMappings[chosen];
    if (m.clone >= 0)
        delete_area(m.clone);
    m.clone = -1;
    m.area = -1;
    void* base = (void*)(uintptr_t)(uint32)(0x90000000u + (uint32)chosen * 16u * 1024u * 1024u);
    area_id clone = clone_area("sockit-shared-view", &base, Y_BASE_ADDRESS, Y_READ_AREA | Y_WRITE_AREA, area);
    if (clone < 0) {
        lock.Unlock();
        return clone;
    }
    area_info info;
    get_area_info(clone, &info);
    m.area = area;
    m.clone = clone;
    m.base = (char*)base;
    m.size = (uint32)info.size;
    m.refs = 1;
    gRotor = (chosen + 1) % gMappingCount;
    *result = &m;
    lock.Unlock();
    return Y_OK;
}

// ---- signals held back during a transaction
//
// Handlers belong to the process, not to a thread: the first thread to
// enter a transaction saves the program's actions and puts the noting
// handler in, the last one to leave puts them back. (Each thread saving and
// restoring on its own let two overlapping transactions leave the noting
// handler in for good, and a later SIGCHLD then ignored for the process.)
// A signal that interrupts a transaction is noted for its thread and
// delivered when the transaction ends.

struct SignalSave {
    struct sigaction actions[32];
    bool saved[32];
    int32 holders;
};

std::mutex gSignalLock;
SignalSave gSignals;
thread_local int32 tPending;
thread_local bool tHolding;

void note_signal(int linuxSignal, siginfo_t* info, void* context)
{
    int32 n = signal_from_linux(linuxSignal);
    if (n < 1 || n > 32)
        return;
    if (tHolding) {
        __atomic_fetch_or(&tPending, (int32)(1u << (n - 1)), __ATOMIC_SEQ_CST);
        return;
    }
    // A thread outside any transaction gets the program's own action. The
    // saved actions stay in place while the noting handler is in.
    const struct sigaction& own = gSignals.actions[n - 1];
    if (own.sa_flags & SA_SIGINFO) {
        if (own.sa_sigaction != nullptr)
            own.sa_sigaction(linuxSignal, info, context);
    } else if (own.sa_handler == SIG_DFL) {
        if (linuxSignal == SIGCHLD || linuxSignal == SIGCONT || linuxSignal == SIGURG || linuxSignal == SIGWINCH)
            return;
        // Ends or stops the process, as it would have: the signal is
        // blocked in its handler and comes back on return.
        signal(linuxSignal, SIG_DFL);
        raise(linuxSignal);
    } else if (own.sa_handler != SIG_IGN) {
        own.sa_handler(linuxSignal);
    }
}

void hold_signals(int32 mask)
{
    tPending = 0;
    tHolding = true;
    struct sigaction note {};
    note.sa_sigaction = note_signal;
    sigemptyset(&note.sa_mask);
    note.sa_flags = SA_SIGINFO;   // no restart: a wait ends and is examined
    std::lock_guard<std::mutex> lock(gSignalLock);
    gSignals.holders++;
    for (int32 n = 1; n <= 32; n++) {
        if (gSignals.saved[n - 1] || !(mask & (int32)(1u << (n - 1))))
            continue;
        int sig = signal_to_linux(n);
        if (sig <= 0 || sig == SIGKILL || sig == SIGSTOP)
            continue;
        if (sigaction(sig, &note, &gSignals.actions[n - 1]) == 0)
            gSignals.saved[n - 1] = true;
    }
}

// Whether the program's own action for signal n is to ignore it. Caller
// holds gSignalLock.
bool saved_ignores_locked(int32 n)
{
    return gSignals.saved[n - 1] && !(gSignals.actions[n - 1].sa_flags & SA_SIGINFO)
        && gSignals.actions[n - 1].sa_handler == SIG_IGN;
}

// Drops noted signals that the program ignores: whether any was dropped.
bool drop_ignorable()
{
    bool dropped = false;
    int32 pending = __atomic_load_n(&tPending, __ATOMIC_SEQ_CST);
    std::lock_guard<std::mutex> lock(gSignalLock);
    for (int32 n = 1; n <= 32; n++) {
        int32 bit = (int32)(1u << (n - 1));
        if ((pending & bit) && saved_ignores_locked(n)) {
            __atomic_fetch_and(&tPending, ~bit, __ATOMIC_SEQ_CST);
            dropped = true;
        }
    }
    return dropped;
}

void restore_signals(bool held)
{
    if (!held)
        return;
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    tHolding = false;
    int32 pending = tPending, deliver = 0;
    tPending = 0;
    {
        std::lock_guard<std::mutex> lock(gSignalLock);
        for (int32 n = 1; n <= 32; n++)
            if ((pending & (int32)(1u << (n - 1))) && !saved_ignores_locked(n))
                deliver |= (int32)(1u << (n - 1));
        if (--gSignals.holders == 0) {
            for (int32 n = 1; n <= 32; n++) {
                if (gSignals.saved[n - 1])
                    sigaction(signal_to_linux(n), &gSignals.actions[n - 1], nullptr);
                gSignals.saved[n - 1] = false;
            }
        }
    }
    // Blocked here, the signals wait for the old mask and then reach the
    // program's own action, directly or through the noting handler while
    // another thread's transaction runs.
    for (int32 n = 1; n <= 32; n++)
        if (deliver & (int32)(1u << (n - 1)))
            pthread_kill(pthread_self(), signal_to_linux(n));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}   // namespace

// ---- the transacter

_Transacter::_Transacter(_FastIPC receive, _FastIPC send)
    : fReceive(receive), fSend(send)
{
    char name[Y_OS_NAME_LENGTH];
    snprintf(name, sizeof name, "intr_sem1[%d]", (int)find_thread(nullptr));
    fSendStage.Create(name);
    snprintf(name, sizeof name, "intr_sem2[%d]", (int)find_thread(nullptr));
    fReceiveStage.Create(name);
}

_Transacter::~_Transacter()
{
    direct_destroy(fDirect.load());
    fReceive.Close();
    fSend.Close();
    fSendStage.Delete();
    fReceiveStage.Delete();
}

bool _Transacter::PeerAlive() const
{
    fastipc_cookie cookie;
    fReceive.GetCookie(&cookie);
    sem_info info;
    return get_sem_info(cookie.read_sem, &info) == Y_OK && info.team != current_team();
}

void* _Transacter::operator new(size_t size)
{
    if (size != sizeof(_Transacter))
        return ::operator new(size);
    void* unit = transacter_allocator().Alloc();
    if (!unit)
        throw std::bad_alloc();
    return unit;
}

void _Transacter::operator delete(void* unit)
{
    transacter_allocator().Dispose(unit);
}

ssize_t _Transacter::ClientSend(long code, const void* block, size_t blockLength, const void* data,
    size_t dataLength)
{
    if (blockLength > kMailboxRoom - 4 || dataLength > 0xFFFFFFFFu || (blockLength && !block))
        return Y_BAD_VALUE;
    area_id area = -1;
    uint64 offset = 0;
    if (data && dataLength > 0) {
        status_t r = locate_buffer(data, &area, &offset);
        if (r != Y_OK)
            return r;
    } else {
        dataLength = 0;
    }
    fServerMayHold = true;
    // A server that has gone never takes the slot: the wait ends with it.
    status_t r = fSend.WriteLockWhile(fPeer, Y_CAN_INTERRUPT);
    if (r != Y_OK)
        return r;
    fastipc_header* h = fSend.Header();
    h->code = (int32)code;
    h->block_length = (uint32)blockLength;
    h->data_length = (uint32)dataLength;
    h->data_area = area;
    h->data_offset = (uint32)offset;
    char* room = (char*)h + kMailboxHeader;
    if (blockLength)
        memcpy(room, block, blockLength);
    if (area >= 0) {
        uint32 high = (uint32)(offset >> 32);
        memcpy(room + blockLength, &high, 4);
    }
    fSend.WriteUnlock();
    return (ssize_t)dataLength;
}

status_t _Transacter::ClientReceive(int32* code, void* reply, size_t replyLength)
{
    status_t r = fReceive.ReadLockWhile(fPeer, Y_CAN_INTERRUPT);
    if (r != Y_OK)
        return r;
    fastipc_header* h = fReceive.Header();
    if (code)
        *code = h->code;
    if (h->block_length != 0 && reply && replyLength)
        memcpy(reply, (char*)h + kMailboxHeader, replyLength < kMailboxRoom ? replyLength : kMailboxRoom);
    fReceive.ReadUnlock();
    return Y_OK;
}

status_t _Transacter::Transact(long code, const void* block, size_t blockLength, const void* data,
    size_t dataLength, void* reply, size_t replyLength)
{
    KeptErrno kept;
    status_t r = fSendStage.Lock();
    if (r != Y_OK)
        return r;
    int32 mask = _socket_signals;
    bool held = mask != 0;
    if (held)
        hold_signals(mask);
    ssize_t sent;
    do
        sent = ClientSend(code, block, blockLength, data, dataLength);
    while (sent == Y_INTERRUPTED && held && drop_ignorable());
    if (sent < 0) {
        fSendStage.Unlock();
        restore_signals(held);
        return (status_t)sent;
    }
    bool interrupted = false;
    auto onInterrupt = [&]() {
        if (held && drop_ignorable())
            return;
        if (!interrupted) {
            interrupted = true;
            interrupt();
        }
    };
    // The receive stage is taken before the send stage is left, so replies
    // are collected in the order of the requests.
    while ((r = fReceiveStage.Lock()) == Y_INTERRUPTED)
        onInterrupt();
    if (r != Y_OK) {
        fSendStage.Unlock();
        restore_signals(held);
        return r;
    }
    fSendStage.Unlock();
    int32 replyCode;
    while ((r = ClientReceive(&replyCode, reply, replyLength)) == Y_INTERRUPTED)
        onInterrupt();
    fReceiveStage.Unlock();
    restore_signals(held);
    return r;
}

status_t _Transacter::QuickTransact(long code, const void* block, size_t blockLength, void* reply,
    size_t replyLength)
{
    KeptErrno kept;
    int32 mask = _socket_signals;
    sigset_t held, old;
    if (mask != 0) {
        linux_signal_set(mask, &held);
        pthread_sigmask(SIG_BLOCK, &held, &old);
    }
    // Interruptions now come only from the kernel kit's own wake-ups (kill
    // and suspend requests, honoured by the next wait): wait on.
    status_t r = fSendStage.Lock();
    if (r == Y_OK) {
        ssize_t sent;
        do
            sent = ClientSend(code, block, blockLength, nullptr, 0);
        while (sent == Y_INTERRUPTED);
        if (sent < 0) {
            fSendStage.Unlock();
            r = (status_t)sent;
        } else {
            r = fReceiveStage.Lock();
            fSendStage.Unlock();
            if (r == Y_OK) {
                int32 replyCode;
                while ((r = ClientReceive(&replyCode, reply, replyLength)) == Y_INTERRUPTED) {
                }
                fReceiveStage.Unlock();
            }
        }
    }
    if (mask != 0)
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return r;
}

status_t _Transacter::interrupt()
{
    // A server that has gone never reads the slot again: the wait for it
    // ends then.
    status_t r;
    while ((r = fSend.WriteLockWhile(fPeer)) == Y_INTERRUPTED) {
    }
    if (r != Y_OK)
        return r;
    fastipc_header* h = fSend.Header();
    h->code = 0;
    h->block_length = 0;
    h->data_length = 0;
    h->data_area = -1;
    h->data_offset = 0;
    return fSend.WriteUnlock();
}

long _Transacter::InterruptSelf()
{
    if (fReceive.WouldBlock())
        return Y_WOULD_BLOCK;
    status_t r = fReceive.WriteLock();
    if (r != Y_OK)
        return r;
    fastipc_header* h = fReceive.Header();
    h->code = 0;
    h->block_length = 0;
    h->data_length = 0;
    h->data_area = -1;
    h->data_offset = 0;
    fReceive.WriteUnlock();
    return Y_OK;
}

status_t _Transacter::ServerReceive(int32* code, void* block, size_t blockSize, size_t* blockLength,
    void* inlineBuffer, _ServerData* data)
{
    status_t r;
    while ((r = fReceive.ReadLock()) == Y_INTERRUPTED) {
    }
    if (r != Y_OK)
        return r;
    // The slot is the caller's memory: every field is read once and checked.
    fastipc_header h;
    memcpy(&h, fReceive.Header(), sizeof h);
    const char* room = (const char*)fReceive.Header() + kMailboxHeader;
    *code = h.code;
    *data = _ServerData {};
    *blockLength = 0;
    bool byReference = h.data_area != -1;
    if (h.block_length > kMailboxRoom || h.block_length > blockSize
        || (!byReference && (size_t)h.block_length + h.data_length > kMailboxRoom)
        || (byReference && (h.block_length + 4 > kMailboxRoom || h.data_length == 0))) {
        fReceive.ReadUnlock();
        return Y_BAD_VALUE;
    }
    memcpy(block, room, h.block_length);
    *blockLength = h.block_length;
    if (!byReference) {
        if (h.data_length) {
            memcpy(inlineBuffer, room + h.block_length, h.data_length);
            data->local = (char*)inlineBuffer;
            data->length = h.data_length;
        }
        fReceive.ReadUnlock();
        return Y_OK;
    }
    uint32 high;
    memcpy(&high, room + h.block_length, 4);
    fReceive.ReadUnlock();
    uint64 offset = ((uint64)high << 32) | h.data_offset;
    area_info info;
    if (get_area_info(h.data_area, &info) != Y_OK || (fPeer >= 0 && info.team != fPeer))
        return Y_BAD_VALUE;
    if (offset > info.size || h.data_length > info.size - offset)
        return Y_BAD_VALUE;
    data->length = h.data_length;
    if (_kis_address_space_area_(h.data_area)) {
        data->space = h.data_area;
        data->address = offset;
        return Y_OK;
    }
    memory_map* map = nullptr;
    r = map_caller_area(h.data_area, &map);
    if (r != Y_OK)
        return r;
    if (offset + h.data_length > map->size) {
        _unref_memory(map);
        return Y_BAD_VALUE;
    }
    data->map = map;
    data->local = map->base + offset;
    return Y_OK;
}

status_t _Transacter::ServerSend(long code, const void* reply, size_t length)
{
    if (length > kMailboxRoom)
        return Y_BAD_VALUE;
    status_t r = fSend.WriteLockWhile(fPeer);
    if (r != Y_OK)
        return r;
    fastipc_header* h = fSend.Header();
    h->code = (int32)code;
    h->block_length = (uint32)length;
    h->data_length = 0;
    h->data_area = -1;
    h->data_offset = 0;
    if (length)
        memcpy((char*)h + kMailboxHeader, reply, length);
    return fSend.WriteUnlock();
}

int32 _Transacter::_unref_memory(memory_map* map)
{
    if (map)
        atomic_add(&map->refs, -1);
    return 0;
}

ssize_t _ServerData::Read(size_t offset, void* buffer, size_t size) const
{
    if (offset > length)
        return Y_BAD_VALUE;
    if (size > length - offset)
        size = length - offset;
    if (local) {
        memcpy(buffer, local + offset, size);
        return (ssize_t)size;
    }
    return _kread_area_memory_(space, address + offset, buffer, size);
}

ssize_t _ServerData::Write(size_t offset, const void* buffer, size_t size) const
{
    if (offset > length)
        return Y_BAD_VALUE;
    if (size > length - offset)
        size = length - offset;
    if (local) {
        memcpy(local + offset, buffer, size);
        return (ssize_t)size;
    }
    return _kwrite_area_memory_(space, address + offset, buffer, size);
}
