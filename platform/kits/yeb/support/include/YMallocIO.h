#pragma once
// YMallocIO: a YPositionIO over a heap buffer it owns, growing in blocks as
// it is written. Buffer() stays valid until the next write or SetSize.

#include "YPositionIO.h"

class YMallocIO : public YPositionIO {
public:
    YMallocIO();
    YMallocIO(const YMallocIO&) = delete;
    YMallocIO& operator=(const YMallocIO&) = delete;
    ~YMallocIO() override;

    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override { return fPosition; }
    status_t SetSize(off_t size) override;
    status_t GetSize(off_t* size) const override;

    void SetBlockSize(size_t blockSize);
    const void* Buffer() const { return fData; }
    size_t BufferLength() const { return fLength; }

private:
    status_t Grow(size_t length);

    size_t fBlockSize = 256;
    size_t fCapacity = 0;
    size_t fLength = 0;
    off_t fPosition = 0;
    char* fData = nullptr;
};
