#include "QTStore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "resource/UResource.h"

QTStore::QTStore(Store* underlying)
    : fUnderlying(underlying), fOwnedStore(underlying), fRing(new (std::nothrow) uint8_t[kWindow + kBlockSize])
{
}

QTStore::QTStore(UResource* resource)
    : fResource(resource), fRing(new (std::nothrow) uint8_t[kWindow + kBlockSize])
{
    if (resource && resource->GetImp())
        fUnderlying = resource->GetImp()->GetStore();
}

QTStore::~QTStore()
{
    free(fTemporary);
}

int32_t QTStore::GetLength()
{
    return fUnderlying ? fUnderlying->GetLength() : 0;
}

// The underlying store's bytes at `position`, copied: most stores hand out
// their data by pointer (a memory store reads nothing by Read).
bool QTStore::ReadUnderlying(int32_t position, uint8_t* into, int32_t count)
{
    if (!fUnderlying)
        return false;
    if (const void* data = fUnderlying->GetData(position, count)) {
        std::memcpy(into, data, size_t(count));
        fUnderlying->ReleaseData(data, count);
    } else if (fUnderlying->SetPos(position) < 0 || fUnderlying->Read(into, count) != count) {
        // A store that only reads in turn (a file).
        return false;
    }
    fBytesRead += count;
    return true;
}

bool QTStore::ReadBlock()
{
    int64_t remaining = int64_t(GetLength()) - fEnd;
    if (remaining <= 0 || !fRing)
        return false;
    // The oldest block is given up before its slot is written again.
    if (fEnd - fStart >= kWindow)
        fStart += kBlockSize;
    int32_t count = int32_t(std::min<int64_t>(remaining, kBlockSize));
    if (!ReadUnderlying(fEnd, fRing.get() + fEnd % kWindow, count))
        return false;
    fEnd += kBlockSize;
    return true;
}

const void* QTStore::GetData(int32_t position, int32_t count)
{
    int32_t length = GetLength();
    if (position < 0 || count < 0 || position > length || count > length - position)
        return nullptr;
    if (position < fStart)
        fStart = fEnd = 0;
    if (count > kBlockSize || int64_t(position) > int64_t(fEnd) + kWindow || !fRing) {
        free(fTemporary);
        fTemporary = static_cast<uint8_t*>(malloc(size_t(std::max(count, 1))));
        if (!fTemporary)
            return nullptr;
        if (!ReadUnderlying(position, fTemporary, count)) {
            free(fTemporary);
            fTemporary = nullptr;
            return nullptr;
        }
        return fTemporary;
    }
    while (fEnd < position + count)
        if (!ReadBlock())
            return nullptr;
    // Reading ahead may have given up the blocks before the range.
    if (position < fStart)
        return nullptr;
    int32_t at = position % kWindow;
    if (at + count > kWindow)
        std::memcpy(fRing.get() + kWindow, fRing.get(), size_t(at + count - kWindow));
    return fRing.get() + at;
}

int32_t QTStore::ReleaseData(const void* pointer, int32_t)
{
    if (pointer && pointer == fTemporary) {
        free(fTemporary);
        fTemporary = nullptr;
    }
    return 0;
}
