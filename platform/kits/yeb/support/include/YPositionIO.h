#pragma once
// YPositionIO: a stream with a position that can be read and written at any
// offset. Read and Write work at the position and move it.

#include "YDataIO.h"

enum : uint32 {
    Y_SEEK_SET = 0,   // from the start
    Y_SEEK_CUR = 1,   // from the position
    Y_SEEK_END = 2,   // from the end
};

class YPositionIO : public YDataIO {
public:
    YPositionIO() = default;
    ~YPositionIO() override;

    ssize_t Read(void* buffer, size_t size) override;
    ssize_t Write(const void* buffer, size_t size) override;

    virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) = 0;
    virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) = 0;
    // Returns the new position or a negative status code.
    virtual off_t Seek(off_t position, uint32 seekMode) = 0;
    virtual off_t Position() const = 0;
    virtual status_t SetSize(off_t size);
    virtual status_t GetSize(off_t* size) const;

    status_t ReadAtExactly(off_t position, void* buffer, size_t size, size_t* bytesRead = nullptr);
    status_t WriteAtExactly(off_t position, const void* buffer, size_t size,
        size_t* bytesWritten = nullptr);
};
