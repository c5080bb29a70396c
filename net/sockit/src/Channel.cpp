// Lazy locks, the unit allocator, mailboxes and transacters.

#include "sockit/Transacter.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
int32 _allocator_allocs = 0;
int32 _allocator_frees = 0;
int32 _allocator_mallocs = 0;
int32 _allocator_freelistsize = 0;
int32 _allocator_totalsize = 0;
int32 _socket_signals = (int32)0xFFEFF4FF;
int32 _socket_direct = 1;
}

// ---- lazy lock

status_t _LazyLock::Create(const char* name)
{
    sem_id sem = create_sem(0, name);
    if (sem < 0)
        return sem;
    fCount = 1;
    fSem = sem;
    return Y_OK;
}

status_t _LazyLock::Lock()
{
    if (atomic_add(&fCount, -1) >= 1)
        return Y_OK;
    status_t r;
    do
        r = acquire_sem(fSem);
    while (r == Y_INTERRUPTED);
    if (r != Y_OK)
        atomic_add(&fCount, 1);
    return r;
}

void _LazyLock::Unlock()
{
    if (atomic_add(&fCount, 1) < 0)
        release_sem(fSem);
}

void _LazyLock::Delete()
{
    if (fSem >= 0)
        delete_sem(fSem);
    fSem = -1;
}

// ---- allocator

_Allocator::_Allocator(unsigned long unitSize)
    : fUnitSize((uint32)(unitSize < sizeof(void*) ? (unitSize ? sizeof(void*) : 0) : unitSize))
{
    fLock.Create("allocator");
}

void* _Allocator::Alloc()
{
    void* unit = nullptr;
    fLock.Lock();
    if (fFree) {
        unit = fFree;
        fFree = *(void**)unit;
        atomic_add(&_allocator_freelistsize, -(int32)fUnitSize);
    } else if (fUnitSize != 0) {
        unit = malloc(fUnitSize);
        if (unit) {
            atomic_add(&_allocator_mallocs, 1);
            atomic_add(&_allocator_totalsize, (int32)fUnitSize);
            fUnits++;
        }
    }
    fLock.Unlock();
    if (unit)
        atomic_add(&_allocator_allocs, 1);
    return unit;
}

void _Allocator::Dispose(void* unit)
{
    if (!unit)
        return;
    fLock.Lock();
    *(void**)unit = fFree;
    fFree = unit;
    fLock.Unlock();
    atomic_add(&_allocator_frees, 1);
    atomic_add(&_allocator_freelistsize, (int32)fUnitSize);
}

// ---- mailbox

static int32* slot_word(char* base) { return (int32*)base; }

status_t _FastIPC::Create(const char* name)
{
    char text[Y_OS_NAME_LENGTH + 8];
    snprintf(text, sizeof text, "%s-read", name);
    fReadSem = create_sem(0, text);
    status_t r = fReadSem;
    if (r >= 0) {
        snprintf(text, sizeof text, "%s-write", name);
        fWriteSem = create_sem(0, text);
        r = fWriteSem;
    }
    if (r >= 0) {
        snprintf(text, sizeof text, "%s-area", name);
        void* base = nullptr;
        fArea = create_area(text, &base, Y_ANY_ADDRESS, kMailboxArea, Y_NO_LOCK, Y_READ_AREA | Y_WRITE_AREA);
        r = fArea;
        fBase = (char*)base;
        fSize = kMailboxArea;
    }
    if (r < 0) {
        if (fReadSem >= 0)
            delete_sem(fReadSem);
        if (fWriteSem >= 0)
            delete_sem(fWriteSem);
        fReadSem = fWriteSem = fArea = -1;
        fBase = fMessage = nullptr;
        return r;
    }
    *slot_word(fBase) = 1;
    fMessage = fBase + 4;
    return Y_OK;
}

status_t _FastIPC::Open(fastipc_cookie cookie)
{
    fReadSem = cookie.read_sem;
    fWriteSem = cookie.write_sem;
    void* base = nullptr;
    area_id clone = clone_area("sockclone", &base, Y_ANY_ADDRESS, Y_READ_AREA | Y_WRITE_AREA, cookie.area);
    if (clone < 0) {
        fReadSem = fWriteSem = -1;
        return clone;
    }
    area_info info;
    if (get_area_info(clone, &info) != Y_OK || info.size < kMailboxSize) {
        delete_area(clone);
        fReadSem = fWriteSem = -1;
        return Y_BAD_VALUE;
    }
    fArea = clone;
    fBase = (char*)base;
    fMessage = fBase + 4;
    fSize = (size_t)info.size;
    return Y_OK;
}

void _FastIPC::GetCookie(fastipc_cookie* cookie) const
{
    cookie->read_sem = fReadSem;
    cookie->write_sem = fWriteSem;
    cookie->area = fArea;
}

void _FastIPC::Close()
{
    team_id me = current_team();
    sem_info info;
    if (fReadSem >= 0 && get_sem_info(fReadSem, &info) == Y_OK && info.team == me)
        delete_sem(fReadSem);
    if (fWriteSem >= 0 && get_sem_info(fWriteSem, &info) == Y_OK && info.team == me)
        delete_sem(fWriteSem);
    if (fArea >= 0)
        delete_area(fArea);
    fReadSem = fWriteSem = fArea = -1;
    fBase = fMessage = nullptr;
    fSize = 0;
}

status_t _FastIPC::WriteLock(uint32 flags)
{
    if (atomic_add(slot_word(fBase), -1) >= 1)
        return Y_OK;
    status_t r = acquire_sem_etc(fWriteSem, 1, flags, 0);
    if (r != Y_OK)
        atomic_add(slot_word(fBase), 1);
    return r;
}

namespace {

bool team_gone(team_id peer)
{
    team_info info;
    return peer >= 0 && get_team_info(peer, &info) != Y_OK;
}

}   // namespace

status_t _FastIPC::WriteLockWhile(team_id peer, uint32 flags)
{
    if (atomic_add(slot_word(fBase), -1) >= 1)
        return Y_OK;
    // Still counted as a waiter after a time-out, so the reader's release
    // is ours when it comes.
    for (;;) {
        status_t r = acquire_sem_etc(fWriteSem, 1, Y_RELATIVE_TIMEOUT | (flags & Y_CAN_INTERRUPT), 1000000);
        if (r == Y_OK)
            return r;
        if (r == Y_INTERRUPTED && (flags & Y_CAN_INTERRUPT) != 0) {
            atomic_add(slot_word(fBase), 1);
            return r;
        }
        if (r != Y_TIMED_OUT && r != Y_INTERRUPTED)
            return r;
        if (team_gone(peer))
            return Y_BAD_TEAM_ID;
    }
}

status_t _FastIPC::WriteUnlock()
{
    return release_sem_etc(fReadSem, 1, Y_DO_NOT_RESCHEDULE);
}

status_t _FastIPC::ReadLock(uint32 flags, bigtime_t timeout)
{
    return acquire_sem_etc(fReadSem, 1, flags, timeout);
}

status_t _FastIPC::ReadLockWhile(team_id peer, uint32 flags)
{
    for (;;) {
        status_t r = acquire_sem_etc(fReadSem, 1, Y_RELATIVE_TIMEOUT | (flags & Y_CAN_INTERRUPT), 1000000);
        if (r != Y_TIMED_OUT)
            return r;
        if (team_gone(peer))
            return Y_BAD_TEAM_ID;
    }
}

status_t _FastIPC::ReadUnlock()
{
    if (atomic_add(slot_word(fBase), 1) < 0)
        return release_sem_etc(fWriteSem, 1, Y_DO_NOT_RESCHEDULE);
    return Y_OK;
}

bool _FastIPC::WouldBlock() const
{
    return atomic_get(slot_word(fBase)) < 1;
}
