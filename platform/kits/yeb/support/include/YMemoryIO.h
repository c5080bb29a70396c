#pragma once
// YMemoryIO: a YPositionIO over a caller's buffer of fixed capacity. Writes
// past the capacity are cut; a buffer given as const is read-only.

#include "YPositionIO.h"

class YMemoryIO : public YPositionIO {
public:
    YMemoryIO(void* buffer, size_t length);
    YMemoryIO(const void* buffer, size_t length);
    ~YMemoryIO() override;

    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override { return fPosition; }
    // Sets the readable length within the capacity.
    status_t SetSize(off_t size) override;
    status_t GetSize(off_t* size) const override;

private:
    uint8* fBuffer;
    size_t fLength;     // bytes that hold data
    size_t fCapacity;
    off_t fPosition = 0;
    bool fReadOnly;
};
