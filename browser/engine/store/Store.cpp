/*
 * Holds bytes behind one Store interface, plus a ring buffer that stands apart from it. Store
 * supplies do-nothing defaults, BucketStore collects writes in memory, and BufferedStore wraps
 * another store, which it owns. Opening a BufferedStore for reading loads content below
 * kMemoryLimit whole and drops the inner store, after which calls are answered from memory;
 * otherwise they pass through. Buffer is used in pairs of calls: GetWritePtr then WriteDone to
 * fill it, GetReadPtr then ReadDone, or GetLine, to empty it.
 */
#include "store/Store.h"

#include <cstdlib>
#include <cstring>

#include "base/Debug.h"

Store::~Store() = default;
// These defaults report 0 without doing anything, so a subclass that leaves one out gets no error
// from it.
int32_t Store::Open(bool) { return 0; }
int32_t Store::Close() { return 0; }
int32_t Store::GetLength() { return 0; }
int32_t Store::GetPos() { return 0; }
int32_t Store::SetPos(int32_t) { return 0; }
int32_t Store::Read(void*, int32_t) { return 0; }
int32_t Store::Write(const void*, int32_t) { return 0; }
StoreStatus Store::GetStatus() { return StoreStatus(0); }
void Store::SetStatus(StoreStatus) {}
const void* Store::GetData(int32_t, int32_t) { return nullptr; }
int32_t Store::ReleaseData(const void*, int32_t) { return 0; }
int32_t Store::Delete() { return 0; }

CString& Store::GetURL(CString& url)
{
    url = "";
    return url;
}

BucketStore::~BucketStore() = default;

int32_t BucketStore::GetLength()
{
    return fBucket.GetCount();
}

// Returns 0 as a status, not the number of bytes written.
int32_t BucketStore::Write(const void* data, int32_t count)
{
    fBucket.AddData(data, count);
    return 0;
}

StoreStatus BucketStore::GetStatus()
{
    return fStatus;
}

void BucketStore::SetStatus(StoreStatus status)
{
    fBucket.Compact();
    fStatus = status;
}

const void* BucketStore::GetData(int32_t position, int32_t count)
{
    // Comparing count with what is left avoids adding position and count, which could overflow. Of
    // 100 bytes, position 90 allows a count of up to 10.
    auto* data = static_cast<const uint8_t*>(fBucket.GetData());
    // A range outside the bytes held gives null rather than a wild pointer.
    if (!data || position < 0 || count < 0 || position > fBucket.GetCount() || count > fBucket.GetCount() - position)
        return nullptr;
    return data + position;
}

// Takes ownership of the inner store. The length is read once here and not updated by later
// writes.
BufferedStore::BufferedStore(Store* inner)
    : fInner(inner), fLength(inner ? inner->GetLength() : 0)
{
}

BufferedStore::~BufferedStore()
{
    delete fInner;
    free(fData);
    free(fScratch);
}

int32_t BufferedStore::Open(bool forReading)
{
    if (forReading && fLength < kMemoryLimit && fInner) {
        int32_t status = fInner->Open(true);
        if (status == 0 && fLength > 0) {
            fData = static_cast<uint8_t*>(malloc(size_t(fLength)));
            if (!fData) {
                status = -1;
            } else {
                fInner->SetPos(0);
                int32_t read = fInner->Read(fData, fLength);
                if (read < 0) {
                    free(fData);
                    fData = nullptr;
                    status = read;
                }
            }
        }
        // The inner store goes even when loading failed; a null fData then makes GetData return
        // null.
        delete fInner;
        fInner = nullptr;
        fPosition = 0;
        return status;
    }
    // A second Open after loading also ends here and returns 0, leaving the position alone.
    return fInner ? fInner->Open(forReading) : 0;
}

int32_t BufferedStore::Close()
{
    return fInner ? fInner->Close() : 0;
}

int32_t BufferedStore::GetPos()
{
    return fInner ? fInner->GetPos() : fPosition;
}

int32_t BufferedStore::SetPos(int32_t position)
{
    if (fInner)
        return fInner->SetPos(position);
    // Clamped to the content: with 100 bytes, 150 becomes 100 and -5 becomes 0.
    fPosition = position < 0 ? 0 : position > fLength ? fLength : position;
    return 0;
}

int32_t BufferedStore::Read(void* destination, int32_t count)
{
    if (fInner)
        return fInner->Read(destination, count);
    if (fData && count > 0) {
        int32_t n = fLength - fPosition < count ? fLength - fPosition : count;
        memcpy(destination, fData + fPosition, size_t(n));
    }
    return 0;
}

int32_t BufferedStore::Write(const void* data, int32_t count)
{
    // Writing needs the inner store, so it fails once the content has been loaded into memory.
    LBAssert(fInner != nullptr, "mFile", "STORE", __LINE__);
    return fInner ? fInner->Write(data, count) : -1;
}

StoreStatus BufferedStore::GetStatus()
{
    return kStoreComplete;
}

void BufferedStore::SetStatus(StoreStatus) {}

// Loaded content is handed out in place. Otherwise the range is read into a single scratch block,
// so each such call ends the life of the pointer given before, and it also moves the inner store's
// position.
const void* BufferedStore::GetData(int32_t position, int32_t count)
{
    if (fLength == 0 || position < 0 || count < 0 || position > fLength || count > fLength - position)
        return nullptr;
    if (fData)
        return fData + position;
    if (!fInner)
        return nullptr; // the whole-file read failed: nothing to hand out
    free(fScratch);
    // At least one byte is asked for, so that a count of 0 does not depend on what malloc(0)
    // returns.
    fScratch = static_cast<uint8_t*>(malloc(count > 0 ? size_t(count) : 1));
    if (!fScratch)
        return nullptr;
    fInner->SetPos(position);
    if (fInner->Read(fScratch, count) < 0) {
        free(fScratch);
        fScratch = nullptr;
    }
    return fScratch;
}

int32_t BufferedStore::ReleaseData(const void* pointer, int32_t)
{
    // Pointers into the loaded content match nothing here and live until the store is destroyed.
    if (pointer && pointer == fScratch) {
        free(fScratch);
        fScratch = nullptr;
    }
    return 0;
}

static uint32_t RoundUpToPowerOfTwo(uint32_t size)
{
    uint32_t n = 1;
    // The upper bound stops the shift before it turns n into 0, which would loop forever. A size
    // of 5 gives 8, and 8 stays 8.
    while (n < size && n < 0x80000000u)
        n <<= 1;
    return n;
}

// With a power of two, masking a running counter gives its place in the ring: for size 8, counter
// 10 is at index 2. If the allocation fails, the size becomes 0 and there is no room to write.
Buffer::Buffer(uint32_t size)
    : fSize(RoundUpToPowerOfTwo(size == 0 ? 1 : size)), fMask(fSize - 1)
{
    LBAssert(size == fSize, "size == bufferSize", "BUFFER", __LINE__);
    fRing = static_cast<uint8_t*>(malloc(fSize));
    LBAssert(fRing != nullptr, "mBuffer", "BUFFER", __LINE__);
    if (!fRing)
        fSize = fMask = 0;
}

Buffer::~Buffer()
{
    free(fRing);
}

// Offers just the bytes up to the physical end of the ring. With size 8, tail 6 and head 11, the
// count is 2; after ReadDone(2) the next call gives the other 3 from index 0.
const uint8_t* Buffer::GetReadPtr(uint32_t* count)
{
    LBAssert(fRing != nullptr, "mBuffer", "BUFFER", __LINE__);
    LBAssert(fTail <= fHead, "mTail <= mHead", "BUFFER", __LINE__);
    if (!fRing) {
        *count = 0;
        return nullptr;
    }
    uint32_t start = fTail & fMask;
    uint32_t unread = fHead - fTail;
    uint32_t toEnd = fSize - start;
    *count = unread < toEnd ? unread : toEnd;
    LBAssert(*count <= fSize, "*maxSize <= mBufferSize", "BUFFER", __LINE__);
    return fRing + start;
}

void Buffer::ReadDone(uint32_t n)
{
    uint32_t unread = fHead - fTail;
    fTail += n < unread ? n : unread;
}

uint8_t* Buffer::GetWritePtr(uint32_t* count)
{
    if (!fRing) {
        *count = 0;
        return nullptr;
    }
    uint32_t start = fHead & fMask;
    // Head minus tail is the number of unread bytes. With size 8, head 11 and tail 6, 3 bytes are
    // free from index 3.
    uint32_t free = fSize - (fHead - fTail);
    uint32_t toEnd = fSize - start;
    *count = free < toEnd ? free : toEnd;
    return fRing + start;
}

void Buffer::WriteDone(uint32_t n)
{
    uint32_t free = fSize - (fHead - fTail);
    // Capped at the free space, so unread bytes never exceed the ring.
    fHead += n < free ? n : free;
}

// Returns 0 when a line was taken and 1 when more bytes are needed, in which case nothing is
// consumed. Bytes are fetched one by one through the mask, so a line may run across the end of the
// ring.
int32_t Buffer::GetLine(char* destination, uint32_t capacity)
{
    uint32_t unread = fHead - fTail;
    uint32_t i = 0;
    uint8_t end = 0;
    for (; i < unread; i++) {
        uint8_t c = fRing[(fTail + i) & fMask];
        if (c == '\r' || c == '\n') {
            end = c;
            break;
        }
    }
    if (end == 0)
        return 1; // no line end buffered yet
    if (i + 1 >= unread)
        return 1; // the end is the last byte: a CR LF pair may be split
    if (capacity > 0) {
        // A longer line is cut but still consumed whole: "abcdef" with a capacity of 4 gives
        // "abc".
        uint32_t n = i < capacity - 1 ? i : capacity - 1;
        for (uint32_t k = 0; k < n; k++)
            destination[k] = char(fRing[(fTail + k) & fMask]);
        destination[n] = 0;
    }
    uint32_t consumed = i + 1;
    uint8_t next = fRing[(fTail + consumed) & fMask];
    // Two different end characters form one line end; two equal ones are two ends, so an empty
    // line survives.
    if ((next == '\r' || next == '\n') && next != end)
        consumed++;
    fTail += consumed;
    return 0;
}
