#pragma once
// Flight's memory pool: one block of 4 MiB taken once, with a mark region
// growing up from its start and a block heap growing down from its end.
// Every block operation checks the whole block list first and last; an
// internal error (exhaustion, a pointer outside its region, a size out of
// range, a damaged list) stops the program with "Erreur".

#include <cstddef>
#include <cstdint>

class FlPool {
public:
    static constexpr size_t kSize = 4194304;
    static constexpr int32_t kMaxBlock = 1048576;

    FlPool();
    ~FlPool();
    FlPool(const FlPool&) = delete;
    FlPool& operator=(const FlPool&) = delete;

    void* MarkAllocate(size_t n);
    void MarkRelease(void* p);
    void* BlockAllocate(int32_t n);
    void BlockFree(void* p);

    // For tests: the low mark's offset and the heap's lowest block's offset.
    size_t LowMark() const { return size_t(fMark - fBase); }
    size_t HeapBottom() const { return size_t(fLowest - fBase); }
    // Whether the block list is consistent (what every operation checks).
    bool Check() const;

    // Called on an internal error; by default the platform's debugger call.
    static void (*gInternalError)(const char* message);

private:
    struct Header {
        int32_t size;      // positive in use, negative free, 0 the sentinel
        Header* down;      // the next block towards the start
        Header* up;        // the next block towards the end
    };
    static_assert(sizeof(int32_t) + 2 * sizeof(void*) >= 12);

    void Fail() const;
    void Validate() const;
    Header* Sentinel() const;

    uint8_t* fBase;
    uint8_t* fMark;
    uint8_t* fLowest;   // the heap's lowest block (the sentinel when empty)
};
