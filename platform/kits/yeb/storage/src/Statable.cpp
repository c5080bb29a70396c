// YStatable: answers built on GetStat and set_stat.

#include "Statable.h"

#include "Entry.h"
#include "Node.h"

#include "StoragePrivate.h"
#include "Volume.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

// Answers single questions about a node (its kind, owner, size, times or volume) by taking a whole
// stat through GetStat and handing back one part of it. The setters go the other way: they fill
// one field of a zeroed stat and pass set_stat the mask bit naming that field, so the remaining
// zeros are not values to store. Getters check their out pointer before the stat and write to it
// only once GetStat has succeeded. set_stat_times works on a host path instead, turning the same
// kind of mask into one utimensat call.
status_t storage::set_stat_times(const std::string& hostPath, const struct stat& st, uint32 which,
    int flags)
{
    // With neither time bit set the path is not touched, so even a missing file gives Y_OK here.
    if (!(which & (Y_STAT_ACCESS_TIME | Y_STAT_MODIFICATION_TIME)))
        return Y_OK;
    struct timespec times[2];
    // UTIME_OMIT makes the kernel keep a time as it is. With only Y_STAT_MODIFICATION_TIME in the
    // mask, times[0] stays omitted and times[1] takes st_mtim, nanoseconds included.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    if (which & Y_STAT_ACCESS_TIME)
        times[0] = st.st_atim;
    if (which & Y_STAT_MODIFICATION_TIME)
        times[1] = st.st_mtim;
    if (utimensat(AT_FDCWD, hostPath.c_str(), times, flags) != 0)
        return status_from_errno(errno);
    return Y_OK;
}

YStatable::~YStatable() = default;

bool YStatable::IsFile() const
{
    struct stat st;
    return GetStat(&st) == Y_OK && S_ISREG(st.st_mode);
}

bool YStatable::IsDirectory() const
{
    struct stat st;
    return GetStat(&st) == Y_OK && S_ISDIR(st.st_mode);
}

bool YStatable::IsSymLink() const
{
    struct stat st;
    return GetStat(&st) == Y_OK && S_ISLNK(st.st_mode);
}

// Declares st in the caller's own scope, so it fits once per function, and returns from that
// function when GetStat fails.
#define STAT_OR_RETURN(st)                  \
    struct stat st;                         \
    do {                                    \
        status_t s_ = GetStat(&st);         \
        if (s_ != Y_OK)                     \
            return s_;                      \
    } while (0)

status_t YStatable::GetNodeRef(node_ref* ref) const
{
    if (ref == nullptr)
        return Y_BAD_VALUE;
    STAT_OR_RETURN(st);
    ref->device = st.st_dev;
    ref->node = st.st_ino;
    return Y_OK;
}

status_t YStatable::GetOwner(uid_t* owner) const
{
    if (owner == nullptr)
        return Y_BAD_VALUE;
    STAT_OR_RETURN(st);
    *owner = st.st_uid;
    return Y_OK;
}

status_t YStatable::SetOwner(uid_t owner)
{
    struct stat st = {};
    st.st_uid = owner;
    return set_stat(st, Y_STAT_UID);
}

status_t YStatable::GetGroup(gid_t* group) const
{
    if (group == nullptr)
        return Y_BAD_VALUE;
    STAT_OR_RETURN(st);
    *group = st.st_gid;
    return Y_OK;
}

status_t YStatable::SetGroup(gid_t group)
{
    struct stat st = {};
    st.st_gid = group;
    return set_stat(st, Y_STAT_GID);
}

// The mask drops the file type bits: a regular file's 0100644 comes back as 0644.
status_t YStatable::GetPermissions(mode_t* perms) const
{
    if (perms == nullptr)
        return Y_BAD_VALUE;
    STAT_OR_RETURN(st);
    *perms = st.st_mode & 07777;
    return Y_OK;
}

status_t YStatable::SetPermissions(mode_t perms)
{
    struct stat st = {};
    st.st_mode = perms;
    return set_stat(st, Y_STAT_MODE);
}

status_t YStatable::GetSize(off_t* size) const
{
    if (size == nullptr)
        return Y_BAD_VALUE;
    STAT_OR_RETURN(st);
    *size = st.st_size;
    return Y_OK;
}

status_t YStatable::GetModificationTime(time_t* mtime) const
{
    if (mtime == nullptr)
        return Y_BAD_VALUE;
    STAT_OR_RETURN(st);
    *mtime = st.st_mtime;
    return Y_OK;
}

status_t YStatable::SetModificationTime(time_t mtime)
{
    struct stat st = {};
    // The nanoseconds stay 0 from the initialiser, so the time is set to a whole second.
    st.st_mtim.tv_sec = mtime;
    return set_stat(st, Y_STAT_MODIFICATION_TIME);
}

status_t YStatable::GetCreationTime(time_t* ctime) const
{
    if (ctime == nullptr)
        return Y_BAD_VALUE;
    STAT_OR_RETURN(st);
    // The birth time where the file system keeps one, else the change time.
    *ctime = st.st_ctime;
    struct statx sx;
    // Stays -1 when the object is neither a YEntry nor a YNode, which leaves the change time as
    // the answer.
    int rc = -1;
    if (auto entry = dynamic_cast<const YEntry*>(this))
        rc = statx(AT_FDCWD, entry->HostPath().c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx);
    else if (auto node = dynamic_cast<const YNode*>(this))
        rc = statx(node->FD(), "", AT_EMPTY_PATH, STATX_BTIME, &sx);
    // statx can succeed without supplying a birth time, so the returned mask is tested too; a
    // birth time of 0 seconds counts as none.
    if (rc == 0 && (sx.stx_mask & STATX_BTIME) != 0 && sx.stx_btime.tv_sec != 0)
        *ctime = sx.stx_btime.tv_sec;
    return Y_OK;
}

status_t YStatable::SetCreationTime(time_t)
{
    return Y_UNSUPPORTED;
}

status_t YStatable::GetAccessTime(time_t* atime) const
{
    if (atime == nullptr)
        return Y_BAD_VALUE;
    STAT_OR_RETURN(st);
    *atime = st.st_atime;
    return Y_OK;
}

status_t YStatable::SetAccessTime(time_t atime)
{
    struct stat st = {};
    st.st_atim.tv_sec = atime;
    return set_stat(st, Y_STAT_ACCESS_TIME);
}

status_t YStatable::GetVolume(YVolume* volume) const
{
    if (volume == nullptr)
        return Y_BAD_VALUE;
    STAT_OR_RETURN(st);
    return volume->SetTo(st.st_dev);
}
