/*
 * Pulls the bytes that have arrived in a resource and pushes them through the virtual Write,
 * keeping the read position between calls. Consume works against one reading of the received
 * length, so bytes that arrive meanwhile wait for the next call. An error from Write lasts until
 * Reset: Consume then refuses to run and IsComplete answers true.
 */
#include "resource/Consumer.h"

#include "base/Debug.h"
#include "resource/UResource.h"

Consumer::~Consumer() = default;

void Consumer::SetResource(UResource* resource)
{
    // Position and error carry over to the new resource; Reset is what clears them.
    fResource = resource;
}

void Consumer::Reset()
{
    fPosition = 0;
    fError = false;
}

int32_t Consumer::Write(const uint8_t*, int32_t count)
{
    return count;
}

bool Consumer::Consume()
{
    if (!fResource || fError)
        return false;
    int32_t received = 0;
    int32_t expected = 0;
    fResource->GetProgress(&received, &expected);
    int32_t total = 0;
    int32_t result = 0;
    while (total < fChunkSize && fPosition < received) {
        int32_t n = received - fPosition;
        // With 40000 bytes received and the default chunk of 16384, three calls take 16384, 16384
        // and 7232 bytes if Write accepts everything.
        if (n > fChunkSize - total)
            n = fChunkSize - total;
        auto* data = static_cast<const uint8_t*>(fResource->GetData(fPosition, n));
        // A null needs no ReleaseData, because UResourceImp::GetData has already dropped its lock.
        if (!data)
            return total > 0;
        result = Write(data, n);
        fResource->ReleaseData(data, n);
        // Zero only ends this turn, and the same bytes are offered again next time; a negative
        // result is recorded as an error below.
        if (result <= 0)
            break;
        if (result > n)
            result = n;
        fPosition += result;
        total += result;
    }
    if (result < 0) {
        fError = true;
        DebugTrace("Consumer 0x%lX: Error at %d of '%s' (Current: %d, Expected %d)",
            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)), fPosition,
            fResource->GetURL() ? fResource->GetURL() : "", received, expected);
    }
    return total > 0;
}

bool Consumer::IsComplete()
{
    if (fError)
        return true;
    if (!fResource)
        return false;
    StoreStatus status = fResource->GetStatus();
    if (status == kStoreUnusable || status == kStoreFailed)
        return true;
    int32_t length = fResource->GetContentLength();
    // A length of 0 counts as unknown, so such a resource is not complete by position.
    return length != 0 && fPosition >= length;
}

StoreStatus Consumer::GetProgress(int32_t* consumed, int32_t* expected)
{
    *consumed = fPosition;
    *expected = 0;
    if (!fResource)
        return kStoreIdle;
    int32_t received = 0;
    int32_t contentLength = 0;
    StoreStatus status = fResource->GetProgress(&received, &contentLength);
    *expected = contentLength;
    // The load is over but bytes are still unread, so completion is held back until the position
    // catches up.
    if (status == kStoreComplete && received > fPosition)
        return kStoreIdle;
    return status;
}
