// QTStore: the movie player's read-ahead store over a downloaded movie. It
// keeps a window of ten 64 KB blocks of the underlying store in a ring (one
// block more, so that a range running over the ring's end can be made
// contiguous), reads forward block by block as the player asks, and serves
// large or far ranges from a temporary buffer. A range before the window
// starts the ring over from the beginning.

#pragma once

#include <cstdint>
#include <memory>

#include "store/Store.h"

class UResource;

class QTStore : public Store {
public:
    static constexpr int32_t kBlockSize = 65536;
    static constexpr int32_t kBlocks = 10;
    static constexpr int32_t kWindow = kBlockSize * kBlocks;

    // Over `underlying`, owned.
    explicit QTStore(Store* underlying);
    // Over a loaded resource's store; the resource (a counted handle) is
    // owned and keeps the store alive.
    explicit QTStore(UResource* resource);
    ~QTStore() override;

    int32_t GetLength() override;
    const void* GetData(int32_t position, int32_t count) override;
    int32_t ReleaseData(const void* pointer, int32_t count) override;

    // Bytes read from the underlying store so far (ring and temporary reads).
    int64_t BytesRead() const { return fBytesRead; }
    int32_t WindowStart() const { return fStart; }
    int32_t ReadEnd() const { return fEnd; }

private:
    bool ReadBlock();
    bool ReadUnderlying(int32_t position, uint8_t* into, int32_t count);

    Store* fUnderlying = nullptr;
    std::unique_ptr<Store> fOwnedStore;
    std::unique_ptr<UResource> fResource;
    int32_t fEnd = 0;
    int32_t fStart = 0;
    std::unique_ptr<uint8_t[]> fRing;
    uint8_t* fTemporary = nullptr;
    int64_t fBytesRead = 0;
};
