#pragma once
// Containers of the bytes of one resource. Readers use GetData/ReleaseData,
// usually without copying; the pointer stays valid until the matching
// ReleaseData or the next Write. BucketStore keeps the bytes in memory;
// BufferedStore is a read-only view that pulls a small store into memory.

#include <cstdint>

#include "base/CBucket.h"
#include "base/CString.h"
#include "base/LBObject.h"

enum StoreStatus : int32_t {
    kStoreIdle = 1,
    kStoreLookingUp = 2,
    kStoreConnecting = 3,
    kStoreWaiting = 4,
    kStoreComplete = 6,
    kStoreLoadingText = 7,
    kStoreLoadingImages = 8,
    kStoreUnusable = 10,
    kStoreFailed = 11,
};

class Store : public LBObject {
public:
    Store() = default;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    virtual ~Store();

    virtual int32_t Open(bool forReading);
    virtual int32_t Close();
    virtual int32_t GetLength();
    virtual int32_t GetPos();
    virtual int32_t SetPos(int32_t position);
    virtual int32_t Read(void* destination, int32_t count);
    virtual int32_t Write(const void* data, int32_t count);
    virtual StoreStatus GetStatus();
    virtual void SetStatus(StoreStatus status);
    virtual const void* GetData(int32_t position, int32_t count);
    virtual int32_t ReleaseData(const void* pointer, int32_t count);
    virtual int32_t Delete();
    virtual CString& GetURL(CString& url);
};

class BucketStore : public Store {
public:
    BucketStore() = default;
    ~BucketStore() override;

    int32_t GetLength() override;
    int32_t Write(const void* data, int32_t count) override;
    StoreStatus GetStatus() override;
    void SetStatus(StoreStatus status) override;
    const void* GetData(int32_t position, int32_t count) override;
    // Room for a body whose length is announced; the bytes held stay.
    bool Reserve(int32_t length) { return fBucket.Reserve(length); }

private:
    StoreStatus fStatus = kStoreIdle;
    CBucket fBucket;
};

class BufferedStore : public Store {
public:
    // Takes ownership of `inner`.
    explicit BufferedStore(Store* inner);
    ~BufferedStore() override;

    int32_t Open(bool forReading) override;
    int32_t Close() override;
    int32_t GetLength() override { return fLength; }
    int32_t GetPos() override;
    int32_t SetPos(int32_t position) override;
    int32_t Read(void* destination, int32_t count) override;
    int32_t Write(const void* data, int32_t count) override;
    StoreStatus GetStatus() override;
    void SetStatus(StoreStatus status) override;
    const void* GetData(int32_t position, int32_t count) override;
    int32_t ReleaseData(const void* pointer, int32_t count) override;

    // Stores shorter than this are read into memory by Open.
    static constexpr int32_t kMemoryLimit = 0x8000;

private:
    Store* fInner;
    uint8_t* fData = nullptr;
    int32_t fPosition = 0;
    uint8_t* fScratch = nullptr;
    int32_t fLength;
};

// Ring buffer of received bytes with line extraction. The size is a power of
// two; head and tail count every byte ever written and read.
class Buffer {
public:
    explicit Buffer(uint32_t size);
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    virtual ~Buffer();

    // 0 when a whole line was copied into `destination` (NUL-terminated, cut
    // to capacity - 1 bytes when longer), 1 when no complete line is buffered.
    virtual int32_t GetLine(char* destination, uint32_t capacity);
    virtual const uint8_t* GetReadPtr(uint32_t* count);
    virtual void ReadDone(uint32_t n);
    virtual uint8_t* GetWritePtr(uint32_t* count);
    virtual void WriteDone(uint32_t n);
    void Reset() { fHead = fTail = 0; }

    uint32_t Size() const { return fSize; }
    uint32_t Buffered() const { return fHead - fTail; }

private:
    uint8_t* fRing = nullptr;
    uint32_t fSize;
    uint32_t fMask;
    uint32_t fHead = 0;
    uint32_t fTail = 0;
};
