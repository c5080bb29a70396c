/*
 * Implements byte streams in layers. The base class refuses Read and Write, and its exact variants
 * repeat partial transfers until the whole size is moved or a call makes no progress. YPositionIO
 * builds Read and Write from a subclass's ReadAt, WriteAt, Position and Seek. YMemoryIO serves
 * these from a caller's fixed buffer, YMallocIO from a heap buffer it owns and grows. Both keep
 * fLength, the bytes in use, no greater than fCapacity.
 */
#include "YDataIO.h"

#include "YMallocIO.h"
#include "YMemoryIO.h"
#include "YPositionIO.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

YDataIO::~YDataIO() = default;

// A subclass that works in one direction overrides just that method; the other keeps answering
// Y_NOT_ALLOWED.
ssize_t YDataIO::Read(void*, size_t)
{
    return Y_NOT_ALLOWED;
}

ssize_t YDataIO::Write(const void*, size_t)
{
    return Y_NOT_ALLOWED;
}

status_t YDataIO::ReadExactly(void* buffer, size_t size, size_t* bytesRead)
{
    size_t done = 0;
    status_t status = Y_OK;
    while (done < size) {
        // Read may return less than asked. For 10 bytes, a first result of 4 leads to a second
        // call for 6 at offset 4.
        ssize_t got = Read((char*)buffer + done, size - done);
        if (got < 0) {
            status = (status_t)got;
            break;
        }
        // Zero means the data ended early. A size of 0 never gets here and succeeds without
        // calling Read.
        if (got == 0) {
            status = Y_BAD_DATA;
            break;
        }
        done += got;
    }
    // The count is reported on failure too, so the caller knows how much of the buffer is filled.
    if (bytesRead != nullptr)
        *bytesRead = done;
    return status;
}

status_t YDataIO::WriteExactly(const void* buffer, size_t size, size_t* bytesWritten)
{
    size_t done = 0;
    status_t status = Y_OK;
    while (done < size) {
        ssize_t put = Write((const char*)buffer + done, size - done);
        if (put < 0) {
            status = (status_t)put;
            break;
        }
        // A write that accepts nothing would repeat forever, so it ends the loop as an error.
        if (put == 0) {
            status = Y_IO_ERROR;
            break;
        }
        done += put;
    }
    if (bytesWritten != nullptr)
        *bytesWritten = done;
    return status;
}

// #pragma mark - YPositionIO

YPositionIO::~YPositionIO() = default;

ssize_t YPositionIO::Read(void* buffer, size_t size)
{
    off_t position = Position();
    ssize_t got = ReadAt(position, buffer, size);
    // The position moves by the bytes actually read: 20 bytes read at 100 leave it at 120. An
    // error or the end of the data leaves it alone.
    if (got > 0)
        Seek(position + got, Y_SEEK_SET);
    return got;
}

ssize_t YPositionIO::Write(const void* buffer, size_t size)
{
    off_t position = Position();
    ssize_t put = WriteAt(position, buffer, size);
    if (put > 0)
        Seek(position + put, Y_SEEK_SET);
    return put;
}

// The default for streams that cannot be resized.
status_t YPositionIO::SetSize(off_t)
{
    return Y_ERROR;
}

status_t YPositionIO::GetSize(off_t* size) const
{
    if (size == nullptr)
        return Y_BAD_VALUE;
    // Seek is not const; find the end through a copy of our view.
    YPositionIO* self = const_cast<YPositionIO*>(this);
    off_t position = self->Position();
    // The end is found by seeking there, so the position is saved before and restored after.
    // Subclasses that know their length override this.
    off_t end = self->Seek(0, Y_SEEK_END);
    if (end < 0)
        return (status_t)end;
    self->Seek(position, Y_SEEK_SET);
    *size = end;
    return Y_OK;
}

// Passes its own advancing offset to ReadAt and does not use or move the stream's position itself.
status_t YPositionIO::ReadAtExactly(off_t position, void* buffer, size_t size, size_t* bytesRead)
{
    size_t done = 0;
    status_t status = Y_OK;
    while (done < size) {
        ssize_t got = ReadAt(position + done, (char*)buffer + done, size - done);
        if (got < 0) {
            status = (status_t)got;
            break;
        }
        if (got == 0) {
            status = Y_BAD_DATA;
            break;
        }
        done += got;
    }
    if (bytesRead != nullptr)
        *bytesRead = done;
    return status;
}

status_t YPositionIO::WriteAtExactly(off_t position, const void* buffer, size_t size,
    size_t* bytesWritten)
{
    size_t done = 0;
    status_t status = Y_OK;
    while (done < size) {
        ssize_t put = WriteAt(position + done, (const char*)buffer + done, size - done);
        if (put < 0) {
            status = (status_t)put;
            break;
        }
        if (put == 0) {
            status = Y_IO_ERROR;
            break;
        }
        done += put;
    }
    if (bytesWritten != nullptr)
        *bytesWritten = done;
    return status;
}

// #pragma mark - YMemoryIO

YMemoryIO::YMemoryIO(void* buffer, size_t length)
    : fBuffer((uint8*)buffer), fLength(length), fCapacity(length), fReadOnly(false)
{
}

// The const is cast away only so both constructors can share fBuffer; fReadOnly then makes WriteAt
// and SetSize refuse. The memory remains the caller's, and nothing here frees it.
YMemoryIO::YMemoryIO(const void* buffer, size_t length)
    : fBuffer((uint8*)const_cast<void*>(buffer)), fLength(length), fCapacity(length), fReadOnly(true)
{
}

YMemoryIO::~YMemoryIO() = default;

ssize_t YMemoryIO::ReadAt(off_t position, void* buffer, size_t size)
{
    if (position < 0 || buffer == nullptr)
        return Y_BAD_VALUE;
    if ((size_t)position >= fLength)
        return 0;
    // The test above guarantees position < fLength, so the subtraction cannot wrap. With length
    // 100, a read of 20 at 90 returns 10.
    size_t count = std::min(size, fLength - (size_t)position);
    std::memcpy(buffer, fBuffer + position, count);
    return count;
}

ssize_t YMemoryIO::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (fReadOnly)
        return Y_NOT_ALLOWED;
    if (position < 0 || buffer == nullptr)
        return Y_BAD_VALUE;
    // Writes are bounded by the capacity, not the length. With capacity 64, writing 10 bytes at 60
    // stores 4, and the next write at 64 returns 0, which WriteExactly turns into Y_IO_ERROR.
    if ((size_t)position >= fCapacity)
        return 0;
    size_t count = std::min(size, fCapacity - (size_t)position);
    std::memcpy(fBuffer + position, buffer, count);
    fLength = std::max(fLength, (size_t)position + count);
    return count;
}

off_t YMemoryIO::Seek(off_t position, uint32 seekMode)
{
    off_t base;
    switch (seekMode) {
        case Y_SEEK_SET: base = 0; break;
        case Y_SEEK_CUR: base = fPosition; break;
        case Y_SEEK_END: base = fLength; break;
        default: return Y_BAD_VALUE;
    }
    // Only positions before the start are refused, leaving fPosition unchanged. Going past the end
    // is allowed, and reads there return 0.
    if (base + position < 0)
        return Y_BAD_VALUE;
    fPosition = base + position;
    return fPosition;
}

status_t YMemoryIO::SetSize(off_t size)
{
    if (fReadOnly)
        return Y_NOT_ALLOWED;
    // The buffer cannot be reallocated here, so its original length is the limit.
    if (size < 0 || (size_t)size > fCapacity)
        return Y_BAD_VALUE;
    fLength = size;
    return Y_OK;
}

status_t YMemoryIO::GetSize(off_t* size) const
{
    if (size == nullptr)
        return Y_BAD_VALUE;
    *size = fLength;
    return Y_OK;
}

// #pragma mark - YMallocIO

YMallocIO::YMallocIO() = default;

YMallocIO::~YMallocIO()
{
    std::free(fData);
}

status_t YMallocIO::Grow(size_t length)
{
    if (length <= fCapacity)
        return Y_OK;
    // Rounds up to whole blocks so that small appends do not each reallocate: with a block size of
    // 256, length 300 gives 512.
    size_t capacity = (length + fBlockSize - 1) / fBlockSize * fBlockSize;
    char* data = (char*)std::realloc(fData, capacity);
    // A failed realloc leaves the old block valid, so fData and fCapacity are changed only after
    // success.
    if (data == nullptr)
        return Y_NO_MEMORY;
    fData = data;
    fCapacity = capacity;
    return Y_OK;
}

ssize_t YMallocIO::ReadAt(off_t position, void* buffer, size_t size)
{
    if (position < 0 || buffer == nullptr)
        return Y_BAD_VALUE;
    if ((size_t)position >= fLength)
        return 0;
    size_t count = std::min(size, fLength - (size_t)position);
    std::memcpy(buffer, fData + position, count);
    return count;
}

ssize_t YMallocIO::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (position < 0 || buffer == nullptr)
        return Y_BAD_VALUE;
    // Returning before Grow means an empty write past the end does not extend the data.
    if (size == 0)
        return 0;
    size_t end = (size_t)position + size;
    // An unsigned sum that wrapped is smaller than either operand, so this catches an end too
    // large for size_t.
    if (end < size)
        return Y_BAD_VALUE;
    if (status_t status = Grow(end); status != Y_OK)
        return status;
    // A write past the end leaves a gap, which must not expose uninitialized memory: with length
    // 10 and position 16, bytes 10 to 15 become zero.
    if ((size_t)position > fLength)
        std::memset(fData + fLength, 0, position - fLength);
    std::memcpy(fData + position, buffer, size);
    fLength = std::max(fLength, end);
    return size;
}

off_t YMallocIO::Seek(off_t position, uint32 seekMode)
{
    off_t base;
    switch (seekMode) {
        case Y_SEEK_SET: base = 0; break;
        case Y_SEEK_CUR: base = fPosition; break;
        case Y_SEEK_END: base = fLength; break;
        default: return Y_BAD_VALUE;
    }
    // Seeking past the end allocates nothing; the buffer grows when something is written there.
    if (base + position < 0)
        return Y_BAD_VALUE;
    fPosition = base + position;
    return fPosition;
}

status_t YMallocIO::SetSize(off_t size)
{
    if (size < 0)
        return Y_BAD_VALUE;
    // Growth is zero-filled, and if Grow fails the old length stands. Shrinking only lowers
    // fLength and keeps the memory for later writes.
    if ((size_t)size > fLength) {
        if (status_t status = Grow(size); status != Y_OK)
            return status;
        std::memset(fData + fLength, 0, size - fLength);
    }
    fLength = size;
    return Y_OK;
}

status_t YMallocIO::GetSize(off_t* size) const
{
    if (size == nullptr)
        return Y_BAD_VALUE;
    *size = fLength;
    return Y_OK;
}

void YMallocIO::SetBlockSize(size_t blockSize)
{
    // Grow divides by the block size, so 0 becomes 1. The new value applies from the next growth
    // on.
    fBlockSize = blockSize > 0 ? blockSize : 1;
}
