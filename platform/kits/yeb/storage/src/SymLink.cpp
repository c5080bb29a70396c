// YSymLink.

#include "SymLink.h"

#include "Directory.h"
#include "Entry.h"
#include "Path.h"
#include "StoragePrivate.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace storage;

// Opens a symbolic link as a node of its own and reads the target text stored in it. The
// constructors hand over to SetTo(), which turns its argument into a host path, opens it and
// leaves the outcome in fStatus. ReadLink() works on that descriptor, and MakeLinkedPath() and
// IsAbsolute() build on ReadLink().
YSymLink::YSymLink() = default;

YSymLink::YSymLink(const entry_ref* ref)
{
    SetTo(ref);
}

YSymLink::YSymLink(const YEntry* entry)
{
    SetTo(entry);
}

YSymLink::YSymLink(const char* path)
{
    SetTo(path);
}

YSymLink::YSymLink(const YDirectory* dir, const char* path)
{
    SetTo(dir, path);
}

YSymLink::~YSymLink() = default;

status_t YSymLink::SetTo(const entry_ref* ref)
{
    YEntry entry(ref);
    return SetTo(&entry);
}

status_t YSymLink::SetTo(const YEntry* entry)
{
    // Failure also closes the node held before, so the object does not go on pointing at the old
    // link.
    if (entry == nullptr || entry->InitCheck() != Y_OK) {
        close_node();
        return fStatus = Y_BAD_VALUE;
    }
    // O_PATH with O_NOFOLLOW opens the link itself, not its target.
    return open_node(entry->HostPath(), O_PATH | O_NOFOLLOW);
}

status_t YSymLink::SetTo(const char* path)
{
    if (path == nullptr) {
        close_node();
        return fStatus = Y_BAD_VALUE;
    }
    std::string hp;
    if (status_t status = host_path(path, &hp); status != Y_OK) {
        close_node();
        return fStatus = status;
    }
    return open_node(hp, O_PATH | O_NOFOLLOW);
}

status_t YSymLink::SetTo(const YDirectory* dir, const char* path)
{
    if (dir == nullptr || path == nullptr || dir->InitCheck() != Y_OK) {
        close_node();
        return fStatus = Y_BAD_VALUE;
    }
    // An absolute path makes `dir` irrelevant.
    if (path[0] == '/')
        return SetTo(path);
    std::string hp = normalize_path(join_path(dir->HostPath(), path));
    if (status_t status = contain_path(&hp); status != Y_OK) {
        close_node();
        return fStatus = status;
    }
    return open_node(hp, O_PATH | O_NOFOLLOW);
}

ssize_t YSymLink::ReadLink(char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    // One byte is kept for the zero that readlinkat does not write. With size 8, the target
    // /boot/home is cut to /boot/h and 7 is returned.
    ssize_t n = readlinkat(fFd, "", buffer, size - 1);
    if (n < 0)
        return errno == ENOENT || errno == EINVAL ? Y_BAD_VALUE : status_from_errno(errno);
    buffer[n] = '\0';
    return n;
}

ssize_t YSymLink::MakeLinkedPath(const char* dirPath, YPath* path)
{
    if (dirPath == nullptr || path == nullptr)
        return Y_BAD_VALUE;
    char target[Y_PATH_NAME_LENGTH * 4];
    ssize_t n = ReadLink(target, sizeof(target));
    if (n < 0)
        return n;
    // `dirPath` matters only for a relative target.
    status_t status = target[0] == '/' ? path->SetTo(target) : path->SetTo(dirPath, target, true);
    if (status != Y_OK)
        return status;
    return (ssize_t)strlen(path->Path());
}

ssize_t YSymLink::MakeLinkedPath(const YDirectory* dir, YPath* path)
{
    if (dir == nullptr || dir->InitCheck() != Y_OK)
        return Y_BAD_VALUE;
    return MakeLinkedPath(dir->HostPath().c_str(), path);
}

bool YSymLink::IsAbsolute()
{
    char target[Y_PATH_NAME_LENGTH * 4];
    // The length test comes first, so `target` is not looked at after a failed read.
    return ReadLink(target, sizeof(target)) > 0 && target[0] == '/';
}
