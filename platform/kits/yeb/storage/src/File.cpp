// YFile.

#include "File.h"

#include "Directory.h"
#include "Entry.h"
#include "StoragePrivate.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace storage;

namespace {

// Opens a file named by path, entry_ref, entry or folder and name, then reads, writes, seeks and
// resizes it through one descriptor. The SetTo overloads reduce their argument to a path and end
// in the path overload, which resolves it, checks the leaf's length and opens it with the flags
// that linux_flags derives from the open mode. Later calls depend on fStatus and fMode: I/O is
// refused with Y_NO_INIT unless fStatus is Y_OK. Errors share the return value with byte counts
// and positions, so callers must test for them before using the number.
int linux_flags(uint32 mode)
{
    int flags = 0;
    switch (mode & Y_OPEN_ACCESS_MASK) {
    case Y_WRITE_ONLY: flags = O_WRONLY; break;
    case Y_READ_WRITE: flags = O_RDWR; break;
    default: flags = O_RDONLY; break;
    }
    if (mode & Y_CREATE_FILE) {
        flags |= O_CREAT;
        // Exclusive creation has a defined meaning in open() only together with O_CREAT, so
        // Y_FAIL_IF_EXISTS counts only inside this branch.
        if (mode & Y_FAIL_IF_EXISTS)
            flags |= O_EXCL;
    }
    // Truncating through a read-only descriptor is unspecified in POSIX, so Y_ERASE_FILE is
    // ignored for read-only opens. Y_READ_WRITE with Y_ERASE_FILE gives O_RDWR | O_TRUNC.
    if ((mode & Y_ERASE_FILE) && (flags & O_ACCMODE) != O_RDONLY)
        flags |= O_TRUNC;
    if (mode & Y_OPEN_AT_END)
        flags |= O_APPEND;
    // With O_NOFOLLOW, opening fails when the last part of the path is a symbolic link; links in
    // earlier parts are still followed.
    if (mode & Y_OPEN_NO_TRAVERSE)
        flags |= O_NOFOLLOW;
    return flags;
}

} // namespace

YFile::YFile() : fMode(0) {}

YFile::YFile(const entry_ref* ref, uint32 openMode) : fMode(0)
{
    SetTo(ref, openMode);
}

YFile::YFile(const YEntry* entry, uint32 openMode) : fMode(0)
{
    SetTo(entry, openMode);
}

YFile::YFile(const char* path, uint32 openMode) : fMode(0)
{
    SetTo(path, openMode);
}

YFile::YFile(const YDirectory* dir, const char* path, uint32 openMode) : fMode(0)
{
    SetTo(dir, path, openMode);
}

YFile::YFile(const YFile& other) : YNode(other), YPositionIO(), fMode(other.fMode) {}

YFile& YFile::operator=(const YFile& other)
{
    // Assigning an object to itself is skipped, since the base assignment would otherwise replace
    // the node it is copying from.
    if (this != &other) {
        YNode::operator=(other);
        fMode = other.fMode;
    }
    return *this;
}

YFile::~YFile() = default;

status_t YFile::SetTo(const entry_ref* ref, uint32 openMode)
{
    if (ref == nullptr) {
        Unset();
        // The status is set after Unset, so the reason for the refusal is what remains in fStatus
        // whatever close_node leaves there. The other overloads keep the same order.
        return fStatus = Y_BAD_VALUE;
    }
    // The entry may not exist yet (creating opens); its folder must.
    YEntry entry(ref, (openMode & Y_OPEN_NO_TRAVERSE) == 0);
    if (entry.InitCheck() != Y_OK) {
        Unset();
        return fStatus = entry.InitCheck();
    }
    return SetTo(entry.HostPath().c_str(), openMode);
}

status_t YFile::SetTo(const YEntry* entry, uint32 openMode)
{
    if (entry == nullptr || entry->InitCheck() != Y_OK) {
        Unset();
        return fStatus = Y_BAD_VALUE;
    }
    return SetTo(entry->HostPath().c_str(), openMode);
}

status_t YFile::SetTo(const char* path, uint32 openMode)
{
    if (path == nullptr) {
        Unset();
        return fStatus = Y_BAD_VALUE;
    }
    std::string hp;
    if (status_t status = host_path(path, &hp); status != Y_OK) {
        Unset();
        return fStatus = status;
    }
    // A leaf of exactly Y_FILE_NAME_LENGTH bytes is already refused; one byte less is the longest
    // accepted.
    if (leaf_of(hp).size() >= Y_FILE_NAME_LENGTH) {
        Unset();
        return fStatus = Y_NAME_TOO_LONG;
    }
    // The 0644 permissions matter only when the flags contain O_CREAT; an existing file keeps its
    // own.
    status_t status = open_node(hp, linux_flags(openMode), 0644);
    // The mode is kept only for a successful open, so a failed SetTo leaves no access bits of an
    // earlier file behind.
    fMode = status == Y_OK ? openMode : 0;
    return status;
}

status_t YFile::SetTo(const YDirectory* dir, const char* path, uint32 openMode)
{
    if (dir == nullptr || path == nullptr || dir->InitCheck() != Y_OK) {
        Unset();
        return fStatus = Y_BAD_VALUE;
    }
    // An absolute path stands by itself and the folder is not used, though it must still be valid
    // to get this far.
    if (path[0] == '/')
        return SetTo(path, openMode);
    return SetTo(normalize_path(join_path(dir->HostPath(), path)).c_str(), openMode);
}

void YFile::Unset()
{
    close_node();
    fMode = 0;
}

bool YFile::IsReadable() const
{
    uint32 access = fMode & Y_OPEN_ACCESS_MASK;
    return fStatus == Y_OK && (access == Y_READ_ONLY || access == Y_READ_WRITE);
}

bool YFile::IsWritable() const
{
    uint32 access = fMode & Y_OPEN_ACCESS_MASK;
    return fStatus == Y_OK && (access == Y_WRITE_ONLY || access == Y_READ_WRITE);
}

ssize_t YFile::Read(void* buffer, size_t size)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    ssize_t n = ::read(fFd, buffer, size);
    return n < 0 ? status_from_errno(errno) : n;
}

ssize_t YFile::Write(const void* buffer, size_t size)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    // Fewer bytes than asked for may be written without an error, so the caller has to compare the
    // returned count with size.
    ssize_t n = ::write(fFd, buffer, size);
    return n < 0 ? status_from_errno(errno) : n;
}

ssize_t YFile::ReadAt(off_t position, void* buffer, size_t size)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (position < 0)
        return Y_BAD_VALUE;
    // pread leaves the descriptor's own offset alone, so Position() is the same before and after.
    ssize_t n = ::pread(fFd, buffer, size, position);
    return n < 0 ? status_from_errno(errno) : n;
}

ssize_t YFile::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (position < 0)
        return Y_BAD_VALUE;
    ssize_t n = ::pwrite(fFd, buffer, size, position);
    return n < 0 ? status_from_errno(errno) : n;
}

off_t YFile::Seek(off_t position, uint32 seekMode)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    int whence = seekMode == Y_SEEK_CUR ? SEEK_CUR : seekMode == Y_SEEK_END ? SEEK_END : SEEK_SET;
    // An unknown seek mode falls through to SEEK_SET above, but is turned away here before lseek
    // can move anything.
    if (seekMode > Y_SEEK_END)
        return Y_BAD_VALUE;
    off_t r = ::lseek(fFd, position, whence);
    return r < 0 ? status_from_errno(errno) : r;
}

off_t YFile::Position() const
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    // Seeking by zero from the current offset moves nothing and returns that offset, which is why
    // this can be const.
    off_t r = ::lseek(fFd, 0, SEEK_CUR);
    return r < 0 ? status_from_errno(errno) : r;
}

status_t YFile::SetSize(off_t size)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (size < 0)
        return Y_BAD_VALUE;
    // Growing a file this way fills the new part with zeros, and the current offset stays where it
    // was, even past a new, shorter end.
    return ::ftruncate(fFd, size) == 0 ? Y_OK : status_from_errno(errno);
}

status_t YFile::GetSize(off_t* size) const
{
    return YNode::GetSize(size);
}
