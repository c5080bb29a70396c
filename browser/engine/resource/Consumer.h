#pragma once
// Base of everything that reads a resource's bytes as they arrive (the HTML
// parser, the image decoders). The owner calls Consume on each turn until
// IsComplete; Consume hands at most the chunk size per call to Write.

#include <cstdint>

#include "base/CLinkable.h"
#include "store/Store.h"

class UResource;

class Consumer : public CLinkable {
public:
    Consumer() = default;
    ~Consumer() override;

    // The resource is not owned.
    virtual void SetResource(UResource* resource);
    virtual void Reset();
    // Bytes taken; negative for an error. The base takes everything.
    virtual int32_t Write(const uint8_t* data, int32_t count);
    virtual bool Consume();
    virtual bool IsComplete();

    StoreStatus GetProgress(int32_t* consumed, int32_t* expected);
    void SetChunkSize(int32_t size) { fChunkSize = size > 0 ? size : 1; }
    int32_t ChunkSize() const { return fChunkSize; }
    UResource* GetResource() const { return fResource; }
    int32_t Position() const { return fPosition; }
    bool HasError() const { return fError; }

protected:
    UResource* fResource = nullptr;
    int32_t fPosition = 0;
    int32_t fChunkSize = 0x4000;
    bool fError = false;
};
