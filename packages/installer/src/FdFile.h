#pragma once
// A plain file written through its descriptor: files without attributes or
// a type need nothing of the storage kit, which keeps unpacking fast.

#include <unistd.h>

#include <cerrno>

#include "YPositionIO.h"

namespace installer {

// A plain file opened for writing: files without attributes or a type need
// nothing of the storage kit.
class FdFile : public YPositionIO {
public:
    explicit FdFile(int fd) : fFd(fd) {}
    ssize_t ReadAt(off_t position, void* buffer, size_t size) override
    {
        ssize_t n = pread(fFd, buffer, size, position);
        return n < 0 ? (ssize_t)Y_ERROR : n;
    }
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override
    {
        size_t done = 0;
        while (done < size) {
            ssize_t n = pwrite(fFd, (const char*)buffer + done, size - done, position + (off_t)done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return done > 0 ? (ssize_t)done : (ssize_t)Y_ERROR;
            done += (size_t)n;
        }
        return (ssize_t)done;
    }
    ssize_t Write(const void* buffer, size_t size) override
    {
        ssize_t n = WriteAt(fPosition, buffer, size);
        if (n > 0)
            fPosition += n;
        return n;
    }
    ssize_t Read(void* buffer, size_t size) override
    {
        ssize_t n = ReadAt(fPosition, buffer, size);
        if (n > 0)
            fPosition += n;
        return n;
    }
    off_t Seek(off_t position, uint32 seekMode) override
    {
        if (seekMode != Y_SEEK_SET || position < 0)
            return Y_BAD_VALUE;
        fPosition = position;
        return fPosition;
    }
    off_t Position() const override { return fPosition; }
    status_t SetSize(off_t size) override { return ftruncate(fFd, size) == 0 ? Y_OK : Y_ERROR; }

private:
    int fFd;
    off_t fPosition = 0;
};

}   // namespace installer
