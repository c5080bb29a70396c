/*
 * Moves bytes through one serial port, with a read that waits in bounded slices so that it can
 * keep its own count of the time left. Open and Close flip fClosed, which Read, the writes and
 * PulseDTR check first, so they fail or do nothing on a closed line. Writes and changes of the
 * port's time-out share one lock; the waiting and reading in Read happen outside it, so a silent
 * line does not keep that lock from a writer.
 */
#include "TTY.h"

#include "ground/FindDirectory.h"
#include "ground/Kernel.h"

#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr bigtime_t kSlice = 25000000;
}

TTY::TTY() = default;

TTY::~TTY()
{
    Close();
    if (fWriteLog)
        fclose(fWriteLog);
    if (fReadLog)
        fclose(fReadLog);
}

data_rate TTY::RateCode(int32 bitsPerSecond)
{
    switch (bitsPerSecond) {
    case 1200: return Y_1200_BPS;
    case 2400: return Y_2400_BPS;
    case 19200: return Y_19200_BPS;
    case 38400: return Y_38400_BPS;
    case 57600: return Y_57600_BPS;
    case 115200: return Y_115200_BPS;
    case 230400: return Y_230400_BPS;
    default: return Y_9600_BPS;
    }
}

void TTY::Lock()
{
    // fLockCount is 1 while the lock is free: the first taker sees 1 and goes on without the
    // semaphore; a second sees 0, leaves -1 and sleeps until Unlock, seeing that -1, releases it.
    // An interrupted wait has not got the lock, so it is repeated.
    if (atomic_add(&fLockCount, -1) < 1)
        while (acquire_sem(fLockSem) == Y_INTERRUPTED) {
        }
}

void TTY::Unlock()
{
    if (atomic_add(&fLockCount, 1) < 0)
        release_sem(fLockSem);
}

status_t TTY::Open(const char* path, int32 bitsPerSecond)
{
    // A line that is already open keeps its port and speed: the call succeeds without looking at
    // its arguments.
    if (!fClosed)
        return 0;
    fDebug = 0;
    const char* slash = strrchr(path, '/');
    status_t r = fPort.Open(slash ? slash + 1 : path);
    if (r < 0)
        return r;
    fPortTimeout = Y_INFINITE_TIMEOUT;
    fPort.SetTimeout(fPortTimeout);
    fPort.SetBlocking(false);
    fPort.SetDataRate(RateCode(bitsPerSecond));
    fHasTimeout = 0;
    fLockCount = 1;
    fLockSem = create_sem(0, "ttylock");
    fClosed = 0;
    return 0;
}

void TTY::SetReadTimeout(int32 seconds)
{
    if (seconds == -1) {
        fHasTimeout = 0;
        return;
    }
    SetReadTimeoutMicroseconds((bigtime_t)seconds * 1000000);
}

void TTY::SetReadTimeoutMicroseconds(bigtime_t timeout)
{
    fReadTimeout = timeout;
    fHasTimeout = 1;
}

void TTY::SetPortTimeout(bigtime_t timeout)
{
    if (timeout == fPortTimeout)
        return;
    Lock();
    fPortTimeout = timeout;
    fPort.SetTimeout(timeout);
    Unlock();
}

bool TTY::HasCarrier()
{
    return fPort.IsDCD();
}

void TTY::PulseDTR()
{
    if (fClosed)
        return;
    fPort.SetDTR(false);
    snooze(500000);
    fPort.SetDTR(true);
}

ssize_t TTY::Read(void* buffer, size_t length)
{
    if (fClosed)
        return -1;
    bigtime_t remaining = fReadTimeout;
    SetPortTimeout(fHasTimeout && fReadTimeout <= kSlice ? fReadTimeout : kSlice);
    for (;;) {
        ssize_t waiting = fPort.WaitForInput();
        if (waiting < 0)
            return -1;
        if (waiting == 0) {
            if (!fHasTimeout)
                continue;
            // With a 60-second limit the waits are 25, 25 and 10 seconds: remaining falls to 35,
            // then to 10, which becomes the port's time-out, then to 0, and Read returns 0.
            remaining -= fPortTimeout;
            if (remaining <= 0)
                return 0;
            if (remaining <= kSlice)
                SetPortTimeout(remaining);
            continue;
        }
        ssize_t n = fPort.Read(buffer, (size_t)waiting < length ? (size_t)waiting : length);
        if (n < 0)
            return n;
        // Back to waiting, since returning 0 would tell the caller that the time-out had run out.
        if (n == 0)
            continue;
        if (fDebug)
            Log(&fReadLog, "ppp-read.log", buffer, (size_t)n, 0, 0);
        return n;
    }
}

ssize_t TTY::Write(const void* buffer, size_t length)
{
    return WriteSecret(buffer, length, 0, 0);
}

ssize_t TTY::WriteSecret(const void* buffer, size_t length, size_t secretStart, size_t secretLength)
{
    if (fClosed)
        return -1;
    if (fDebug)
        Log(&fWriteLog, "ppp-write.log", buffer, length, secretStart, secretLength);
    Lock();
    ssize_t n = fPort.Write(buffer, length);
    Unlock();
    return n < 0 ? -1 : n;
}

void TTY::Log(FILE** file, const char* name, const void* bytes, size_t length, size_t secretStart,
    size_t secretLength)
{
    if (!*file) {
        std::string folder;
        if (find_directory(Y_COMMON_LOG_DIRECTORY, &folder, true) != Y_OK)
            return;
        *file = fopen((folder + "/" + name).c_str(), "w");
        if (!*file)
            return;
    }
    // The asterisks go into a copy because the caller's buffer must still reach the port
    // unaltered; a range that runs past the end stops at length.
    std::vector<char> copy((const char*)bytes, (const char*)bytes + length);
    for (size_t i = secretStart; i < secretStart + secretLength && i < length; i++)
        copy[i] = '*';
    fwrite(copy.data(), 1, copy.size(), *file);
    fflush(*file);
}

void TTY::Close()
{
    if (fClosed)
        return;
    fPort.Close();
    fClosed = 1;
    if (fLockSem >= 0)
        delete_sem(fLockSem);
    fLockSem = -1;
}
