#pragma once
// YDataIO: a stream of bytes that can be read and written. Read and Write
// return the number of bytes moved or a negative status code.

#include <sys/types.h>

#include "ground/Status.h"
#include "ground/Types.h"

class YDataIO {
public:
    YDataIO() = default;
    virtual ~YDataIO();

    virtual ssize_t Read(void* buffer, size_t size);
    virtual ssize_t Write(const void* buffer, size_t size);

    // Loop until `size` bytes moved: Y_OK, the stream's error, or
    // Y_BAD_DATA when the stream ends early.
    status_t ReadExactly(void* buffer, size_t size, size_t* bytesRead = nullptr);
    status_t WriteExactly(const void* buffer, size_t size, size_t* bytesWritten = nullptr);
};
