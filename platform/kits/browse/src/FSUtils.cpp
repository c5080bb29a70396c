/*
 * Copies a file, link or folder tree into a destination folder, asking a loop control about
 * errors, name conflicts, entries to leave out and whether to stop. FSCopyFile and FSCopyFolder
 * check their arguments, resolve the destination's real path and hand over to a Copier, whose
 * CopyInto, CopyItem and CopyFolderContents call each other down the tree. A file copy runs wholly
 * on the calling thread; a folder copy queues regular files for workers, which share the queue,
 * counters and failure list under one lock. Drain must therefore run before a folder's mode and
 * times are set and before success is returned, and Abandon after a failure.
 */
#include "FSUtils.h"

#include "Directory.h"
#include "Entry.h"
#include "Node.h"
#include "FsAttr.h"
#include "StorageDefs.h"
#include "StoragePrivate.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/sendfile.h>
#include <unistd.h>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// ---- the default loop control

CopyLoopControl::~CopyLoopControl() = default;

// With this answer the first error ends the copy, even one that could have been passed over.
bool CopyLoopControl::AskAfterError(const char*, const char*, bool)
{
    return false;
}

void CopyLoopControl::ShowProgress(const char*) {}

bool CopyLoopControl::StopRequested()
{
    return false;
}

// Two folders of the same name are merged and anything else already there is kept, so a copy
// without a loop control of its own never replaces an item.
int32 CopyLoopControl::ResolveConflict(const YEntry*, const char*, const YDirectory*, bool sourceIsFolder,
    bool existingIsFolder)
{
    return sourceIsFolder && existingIsFolder ? kMergeFolders : kKeepExisting;
}

bool CopyLoopControl::LeaveOut(const YEntry*, bool)
{
    return false;
}

namespace {

status_t FromErrno(int error)
{
    return status_from_errno(error);
}

// "/a/b" gives "b" and a path without a slash comes back whole; one that ends in a slash gives an
// empty string.
std::string Leaf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool RealPath(const std::string& path, std::string* out);

// Walks the source on the calling thread, where every question to the loop
// control is asked; with `parallel`, the files' data, attributes and times
// are copied by a few worker threads meanwhile. A folder's own mode and
// times are set once the files in it are done.
class Copier {
public:
    // A null loop selects the Copier's own default control, so fLoop can be called without a
    // check.
    Copier(CopyLoopControl* loop, bool flag, bool parallel)
        : fLoop(loop != nullptr ? loop : &fDefault), fFlag(flag), fParallel(parallel)
    {
    }
    ~Copier();

    status_t CopyInto(const std::string& source, const std::string& destFolder, bool top);
    // Waits for the queued files; reports their failures to the loop control.
    // Whether to stop is asked first and after each file done: a stop ends
    // the copy once the files being copied are whole, and the queued ones
    // are not begun.
    status_t Drain();
    // The copy has ended: the queued files are not begun, nothing is asked.
    void Abandon();

private:
    // An error: the loop control decides whether the copy goes on (Y_OK)
    // or ends with the error.
    status_t Failed(const char* format, const std::string& name, status_t error, bool mayContinue)
    {
        // The loop control is told of the error even when mayContinue is false, but its answer
        // then changes nothing. Y_OK here means "passed over", not "copied": callers return it as
        // it is and the walk goes on with the next item.
        if (fLoop->AskAfterError(format, name.c_str(), mayContinue) && mayContinue)
            return Y_OK;
        return error;
    }
    status_t CopyItem(const std::string& source, const struct stat& st, const std::string& target);
    status_t CopyData(const std::string& source, const struct stat& st, const std::string& target,
        std::vector<char>* buffer);
    status_t CopyFolderContents(const std::string& source, const std::string& target);
    status_t CopyAttributes(const std::string& source, const std::string& target);
    status_t RemoveTree(const std::string& path);
    void CopyTimes(const std::string& target, const struct stat& st, bool link);

    // The stat is the one CopyInto took while walking, so a worker copies the size, mode and times
    // seen then.
    struct Job {
        std::string source;
        std::string target;
        struct stat st;
    };
    // A worker only records what went wrong; Drain puts it to the loop control later on the
    // calling thread. The format points to a string literal set by CopyFileWhole, so nobody has to
    // free it.
    struct Failure {
        std::string name;
        const char* format;
        status_t status;
    };
    status_t CopyFileWhole(const std::string& source, const struct stat& st, const std::string& target,
        std::vector<char>* buffer, const char** format);
    void Queue(Job job);
    void Work();

    // fLoop points here when the caller gave no loop control, and CopyInto compares the two
    // addresses to skip work that only a caller's control needs.
    CopyLoopControl fDefault;
    CopyLoopControl* fLoop;
    // Passed on unchanged to LeaveOut.
    bool fFlag;
    bool fParallel;
    // Used for copies on the calling thread only; each worker has a buffer of its own, so no lock
    // is needed.
    std::vector<char> fBuffer;

    static constexpr int kWorkers = 4;
    std::vector<std::thread> fWorkers;
    std::mutex fQueueLock;
    std::condition_variable fHasJob;
    // Signalled after each file done, not just when all are, so that Drain can ask about stopping
    // between files.
    std::condition_variable fIdle;
    std::deque<Job> fJobs;             // guarded by fQueueLock
    std::vector<Failure> fFailures;    // guarded by fQueueLock
    // Jobs taken off the queue and not yet finished. The queued work is complete only when this is
    // 0 and fJobs is empty.
    int32 fBusy = 0;                   // guarded by fQueueLock
    uint64 fFinished = 0;              // files done; guarded by fQueueLock
    bool fQuit = false;                // guarded by fQueueLock
};

// Workers leave their loop only when the queue is empty, so it is cleared along with setting
// fQuit. A file already being copied is finished before join returns, and the members the workers
// use outlive them.
Copier::~Copier()
{
    {
        std::lock_guard<std::mutex> guard(fQueueLock);
        fQuit = true;
        fJobs.clear();   // what was not started when the copy ended stays undone
    }
    fHasJob.notify_all();
    for (std::thread& worker : fWorkers)
        worker.join();
}

void Copier::Queue(Job job)
{
    {
        std::lock_guard<std::mutex> guard(fQueueLock);
        fJobs.push_back(std::move(job));
    }
    // The threads start with the first job, so a copy that queues nothing makes none. Only the
    // calling thread touches fWorkers, hence no lock. A worker that starts late misses no job,
    // because it tests the queue before it sleeps.
    if (fWorkers.empty()) {
        for (int i = 0; i < kWorkers; i++)
            fWorkers.emplace_back([this] { Work(); });
    }
    fHasJob.notify_one();
}

void Copier::Work()
{
    std::vector<char> buffer;
    std::unique_lock<std::mutex> guard(fQueueLock);
    for (;;) {
        fHasJob.wait(guard, [&] { return fQuit || !fJobs.empty(); });
        // Woken with an empty queue means fQuit is set.
        if (fJobs.empty())
            return;
        Job job = std::move(fJobs.front());
        fJobs.pop_front();
        // Raised under the same hold of the lock that took the job off; otherwise Drain could see
        // an empty queue and nobody busy while this file was still to be copied.
        fBusy++;
        guard.unlock();
        const char* format = nullptr;
        status_t status = CopyFileWhole(job.source, job.st, job.target, &buffer, &format);
        guard.lock();
        if (status != Y_OK)
            fFailures.push_back({Leaf(job.source), format, status});
        fBusy--;
        fFinished++;
        fIdle.notify_all();
    }
}

// Waits for the files in hand, so no worker is still writing when the caller gets its error back.
// Their failures are dropped, since the copy already has a result.
void Copier::Abandon()
{
    std::unique_lock<std::mutex> guard(fQueueLock);
    fJobs.clear();
    fIdle.wait(guard, [&] { return fBusy == 0; });
    fFailures.clear();
}

status_t Copier::Drain()
{
    std::vector<Failure> failures;
    {
        std::unique_lock<std::mutex> guard(fQueueLock);
        for (;;) {
            // The loop control is asked without the lock: it may take its
            // time (a question to the user) while the files go on.
            const uint64 finished = fFinished;
            // The count was noted before the lock is let go. If it was 7 and a worker finishes a
            // file during the question, fFinished is 8 and the wait below returns at once, so the
            // wakeup is not lost and the question is asked again.
            guard.unlock();
            const bool stop = fLoop->StopRequested();
            guard.lock();
            if (stop) {
                fJobs.clear();
                fIdle.wait(guard, [&] { return fBusy == 0; });
                fFailures.clear();
                return Y_CANCELED;
            }
            if (fBusy == 0 && fJobs.empty())
                break;
            fIdle.wait(guard, [&] { return (fBusy == 0 && fJobs.empty()) || fFinished != finished; });
            if (fBusy == 0 && fJobs.empty())
                break;
        }
        // The failures are taken out so that the loop control is asked without the lock. They come
        // up only after the whole queue is done, and the first one it does not pass over ends the
        // copy with that status.
        failures.swap(fFailures);
    }
    for (const Failure& failure : failures) {
        status_t status = Failed(failure.format, failure.name, failure.status, true);
        if (status != Y_OK)
            return status;
    }
    return Y_OK;
}

// Data, attributes and times of one file; `format` tells what failed.
status_t Copier::CopyFileWhole(const std::string& source, const struct stat& st, const std::string& target,
    std::vector<char>* buffer, const char** format)
{
    *format = "Could not copy \"%s\".";
    // The format is set before each step, so on failure it names the step that failed. Times come
    // last because writing the data would change them again.
    status_t status = CopyData(source, st, target, buffer);
    if (status != Y_OK)
        return status;
    *format = "Could not copy the attributes of \"%s\".";
    status = CopyAttributes(source, target);
    if (status != Y_OK)
        return status;
    CopyTimes(target, st, false);
    return Y_OK;
}

// The stop request comes first, then LeaveOut, then the conflict. Y_OK covers items left out, kept
// or passed over as well as copied ones, and in a parallel copy also files that are merely queued.
status_t Copier::CopyInto(const std::string& source, const std::string& destFolder, bool)
{
    if (fLoop->StopRequested())
        return Y_CANCELED;
    struct stat st;
    if (lstat(source.c_str(), &st) != 0)
        return Failed("Could not read \"%s\".", Leaf(source), FromErrno(errno), true);
    // The default loop control leaves nothing out and needs no entry.
    YEntry entry;
    if (fLoop != &fDefault) {
        entry.SetTo(source.c_str());
        if (fLoop->LeaveOut(&entry, fFlag))
            return Y_OK;
    }
    std::string name = Leaf(source);
    std::string target = destFolder + "/" + name;
    fLoop->ShowProgress(name.c_str());

    struct stat existing;
    // lstat sees a link itself, so even a link whose target is gone counts as an existing item.
    if (lstat(target.c_str(), &existing) == 0) {
        // The same device and node means the same item, as when a file is copied into the folder
        // it is already in. Replacing it would remove the source, so this error cannot be passed
        // over.
        if (existing.st_dev == st.st_dev && existing.st_ino == st.st_ino)
            return Failed("\"%s\" cannot be copied onto itself.", name, Y_NOT_ALLOWED, false);
        if (entry.InitCheck() != Y_OK)
            entry.SetTo(source.c_str());
        YDirectory destination(destFolder.c_str());
        int32 answer = fLoop->ResolveConflict(&entry, name.c_str(), &destination, S_ISDIR(st.st_mode),
            S_ISDIR(existing.st_mode));
        // Only the contents are merged: the existing folder keeps its own mode and attributes.
        // Files queued here are waited for by the Drain of an enclosing new folder or the one that
        // ends FSCopyFolder.
        if (answer == kMergeFolders && S_ISDIR(st.st_mode) && S_ISDIR(existing.st_mode))
            return CopyFolderContents(source, target);
        if (answer != kReplaceExisting)
            return Y_OK;   // kept (a merge of anything but two folders keeps too)
        // The folder replaced goes first: never one that holds the source.
        std::string realSource, realTarget;
        // Copying /a/b/b into /a makes the target /a/b, and the source starts with "/a/b/", so
        // removing the target would remove the source too. The added slash keeps a mere shared
        // beginning, such as /a/bc, from matching.
        if (S_ISDIR(existing.st_mode) && RealPath(source, &realSource) && RealPath(target, &realTarget)
            && realSource.compare(0, realTarget.size() + 1, realTarget + "/") == 0)
            return Failed("\"%s\" cannot replace the folder that holds it.", name, Y_NOT_ALLOWED, true);
        // The old item has to be gone before the copy starts, because mkdir, symlink and the
        // exclusive open in CopyData all fail on a name that exists.
        status_t status = S_ISDIR(existing.st_mode) ? RemoveTree(target)
                                                     : YEntry(target.c_str()).Remove();
        if (status != Y_OK)
            return Failed("Could not replace \"%s\".", name, status, true);
    }
    return CopyItem(source, st, target);
}

status_t Copier::CopyItem(const std::string& source, const struct stat& st, const std::string& target)
{
    std::string name = Leaf(source);
    if (S_ISLNK(st.st_mode)) {
        // A link stays a link to what it names; it is never followed.
        std::vector<char> to(st.st_size > 0 ? st.st_size + 1 : PATH_MAX);
        // readlink adds no terminating null and cuts a long target silently, so the buffer has a
        // byte to spare. A link of 10 bytes gets 11, and an answer that fills all 11 may have been
        // cut and is refused.
        ssize_t length = readlink(source.c_str(), to.data(), to.size());
        if (length < 0 || static_cast<size_t>(length) >= to.size())
            return Failed("Could not read the link \"%s\".", name, FromErrno(errno), true);
        std::string linked(to.data(), length);
        if (symlink(linked.c_str(), target.c_str()) != 0)
            return Failed("Could not make the link \"%s\".", name, FromErrno(errno), true);
        CopyTimes(target, st, true);
        return Y_OK;
    }
    if (S_ISDIR(st.st_mode)) {
        // The folder starts writable for its owner so that a copy of a read-only one (0555, say)
        // can be filled; its real mode is set afterwards.
        if (mkdir(target.c_str(), 0700) != 0)
            return Failed("Could not make the folder \"%s\".", name, FromErrno(errno), true);
        status_t status = CopyFolderContents(source, target);
        // Files still being made in the folder would change its modification time and need write
        // permission there, so the queue is emptied first. This waits for everything queued so
        // far, not just this folder's files.
        if (status == Y_OK)
            status = Drain();
        if (status != Y_OK)
            return status;
        status = CopyAttributes(source, target);
        // When the loop control passes over the failure, status becomes Y_OK and the mode and
        // times are still set.
        if (status != Y_OK && (status = Failed("Could not copy the attributes of \"%s\".", name, status, true)) != Y_OK)
            return status;
        chmod(target.c_str(), st.st_mode & 07777);
        CopyTimes(target, st, false);
        return Y_OK;
    }
    // Pipes, sockets and devices end up here.
    if (!S_ISREG(st.st_mode))
        return Failed("\"%s\" is no file, folder or link.", name, Y_NOT_ALLOWED, true);
    // Y_OK says only that the file is queued; a failure to copy it comes up in Drain.
    if (fParallel) {
        Queue({source, target, st});
        return Y_OK;
    }
    const char* format = nullptr;
    status_t status = CopyFileWhole(source, st, target, &fBuffer, &format);
    return status == Y_OK ? Y_OK : Failed(format, name, status, true);
}

status_t Copier::CopyData(const std::string& source, const struct stat& st, const std::string& target,
    std::vector<char>* buffer)
{
    // CopyItem sends only regular files here, and O_NOFOLLOW makes the open fail if a link has
    // taken the path's place since.
    int in = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return FromErrno(errno);
    // O_EXCL means the file is always one made by this call, which is why the unlink on failure
    // below cannot remove someone else's.
    int out = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        int error = errno;
        close(in);
        return FromErrno(error);
    }
    status_t status = Y_OK;
    off_t left = st.st_size;
    // The kernel copies (and may share extents); a plain loop where it cannot.
    while (left > 0) {
        // Null offsets make the kernel move both file positions. If it copies 4 MB of 10 and then
        // gives up, the loop below carries on from the 4 MB mark.
        ssize_t done = copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
        if (done <= 0)
            break;
        left -= done;
    }
    // A size of 0 is read as well, since some file systems, such as proc, report 0 for files that
    // have content.
    if (left > 0 || st.st_size == 0) {
        // 1 MiB, allocated only when first needed and kept by the caller for its next files.
        if (buffer->empty())
            buffer->resize(1 << 20);
        for (;;) {
            ssize_t got = read(in, buffer->data(), buffer->size());
            if (got < 0) {
                status = FromErrno(errno);
                break;
            }
            if (got == 0)
                break;
            for (ssize_t written = 0; written < got;) {
                // write may take fewer bytes than offered, so the rest is offered again from where
                // it stopped.
                ssize_t n = write(out, buffer->data() + written, got - written);
                if (n < 0) {
                    status = FromErrno(errno);
                    break;
                }
                written += n;
            }
            // The break after a failed write leaves only the inner loop; this one ends the
            // reading.
            if (status != Y_OK)
                break;
        }
    }
    // The mode given to open was narrowed by the umask and had no set-ID bits, which writing could
    // also clear, so the full mode is set after the data.
    if (status == Y_OK && fchmod(out, st.st_mode & 07777) != 0)
        status = FromErrno(errno);
    // Some file systems report a failed write only at close. An earlier error is kept as the more
    // telling one.
    if (close(out) != 0 && status == Y_OK)
        status = FromErrno(errno);
    close(in);
    if (status != Y_OK)
        unlink(target.c_str());
    return status;
}

// The names are gathered and the folder closed before anything is copied, so a deep tree does not
// hold one open folder per level.
status_t Copier::CopyFolderContents(const std::string& source, const std::string& target)
{
    DIR* dir = opendir(source.c_str());
    if (dir == nullptr)
        return Failed("Could not read the folder \"%s\".", Leaf(source), FromErrno(errno), true);
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        // A yfs volume's own attribute store is none of its contents: the
        // copies' attributes are written through the kit.
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0
            && !(storage::is_volume_store_name(entry->d_name) && storage::is_volume_store(source + "/" + entry->d_name)))
            names.push_back(entry->d_name);
    }
    closedir(dir);
    for (const std::string& name : names) {
        status_t status = CopyInto(source + "/" + name, target, false);
        if (status != Y_OK)
            return status;
    }
    return Y_OK;
}

status_t Copier::CopyAttributes(const std::string& source, const std::string& target)
{
    YNode from(source.c_str());
    if (from.InitCheck() != Y_OK)
        return from.InitCheck();
    char name[Y_ATTR_NAME_LENGTH];
    YNode to;
    bool opened = false;
    std::vector<char> value;
    while (from.GetNextAttrName(name) == Y_OK) {
        attr_info info;
        // An attribute that went away since it was listed is skipped.
        if (from.GetAttrInfo(name, &info) != Y_OK)
            continue;
        // The target is opened at the first attribute found, so a file without attributes costs no
        // second open.
        if (!opened) {
            status_t status = to.SetTo(target.c_str());
            if (status != Y_OK)
                return status;
            opened = true;
        }
        value.resize(static_cast<size_t>(info.size));
        ssize_t read = from.ReadAttr(name, info.type, 0, value.data(), value.size());
        if (read < 0)
            return static_cast<status_t>(read);
        // Writes as many bytes as were read, which may be fewer than info.size if the attribute
        // shrank in between.
        ssize_t written = to.WriteAttr(name, info.type, 0, value.data(), static_cast<size_t>(read));
        if (written < 0)
            return static_cast<status_t>(written);
    }
    return Y_OK;
}

void Copier::CopyTimes(const std::string& target, const struct stat& st, bool link)
{
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    // For a link the times are set on the link itself, not on what it names. The result is not
    // looked at: times that cannot be set do not fail the copy.
    utimensat(AT_FDCWD, target.c_str(), times, link ? AT_SYMLINK_NOFOLLOW : 0);
}

// Goes by lstat, so a link to a folder is removed as a link and the folder it names is left alone.
// Contents go before their folder, which must be empty to be removed; the first failure stops the
// removal and leaves the rest in place.
status_t Copier::RemoveTree(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return FromErrno(errno);
    if (S_ISDIR(st.st_mode)) {
        DIR* dir = opendir(path.c_str());
        if (dir == nullptr)
            return FromErrno(errno);
        std::vector<std::string> names;
        while (dirent* entry = readdir(dir)) {
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        }
        closedir(dir);
        for (const std::string& name : names) {
            status_t status = RemoveTree(path + "/" + name);
            if (status != Y_OK)
                return status;
        }
        YEntry entry(path.c_str());
        return entry.Remove();
    }
    YEntry entry(path.c_str());
    return entry.Remove();
}

// The real path of an existing item (links of its folders resolved, its own
// name kept).
bool RealPath(const std::string& path, std::string* out)
{
    // realpath needs PATH_MAX bytes in a buffer of the caller's. It follows every link in the
    // path, the last part included, and fails when the item does not exist.
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer) == nullptr)
        return false;
    *out = buffer;
    return true;
}

}   // namespace

status_t FSCopyFolder(YEntry* source, YDirectory* destination, CopyLoopControl* loop, YPoint*, bool flag)
{
    if (source == nullptr || destination == nullptr || source->InitCheck() != Y_OK
        || destination->InitCheck() != Y_OK)
        return Y_BAD_VALUE;
    YEntry destEntry;
    status_t status = destination->GetEntry(&destEntry);
    if (status != Y_OK)
        return status;
    std::string from = source->HostPath();
    struct stat st;
    if (lstat(from.c_str(), &st) != 0)
        return FromErrno(errno);
    // The stat comes from lstat, so a link to a folder is refused here too.
    if (!S_ISDIR(st.st_mode))
        return Y_NOT_A_DIRECTORY;
    // A folder cannot go into itself or into a folder inside it.
    std::string realFrom, realTo;
    if (!RealPath(from, &realFrom) || !RealPath(destEntry.HostPath(), &realTo))
        return Y_ENTRY_NOT_FOUND;
    // Copying /a/b into /a/b/c is refused because the destination starts with "/a/b/", and the
    // walk would otherwise meet its own copies. /a/bc passes, thanks to the slash.
    if (realTo == realFrom || realTo.compare(0, realFrom.size() + 1, realFrom + "/") == 0)
        return Y_NOT_ALLOWED;
    Copier copier(loop, flag, true);
    status = copier.CopyInto(realFrom, realTo, true);
    if (status != Y_OK) {
        copier.Abandon();
        return status;
    }
    // Needed for files that no new folder waited for, as after a merge at the top. It also asks
    // about stopping once more, so even a finished walk can end in Y_CANCELED.
    return copier.Drain();
}

status_t FSCopyFile(YEntry* source, const struct stat* sourceStat, YDirectory* destination, CopyLoopControl* loop,
    YPoint*, bool flag)
{
    if (source == nullptr || destination == nullptr || source->InitCheck() != Y_OK
        || destination->InitCheck() != Y_OK)
        return Y_BAD_VALUE;
    YEntry destEntry;
    status_t status = destination->GetEntry(&destEntry);
    if (status != Y_OK)
        return status;
    std::string from = source->HostPath();
    struct stat st;
    // A stat from the caller saves the lstat and serves only the folder test below; CopyInto takes
    // its own.
    if (sourceStat != nullptr)
        st = *sourceStat;
    else if (lstat(from.c_str(), &st) != 0)
        return FromErrno(errno);
    if (S_ISDIR(st.st_mode))
        return Y_IS_A_DIRECTORY;
    std::string realTo;
    if (!RealPath(destEntry.HostPath(), &realTo))
        return Y_ENTRY_NOT_FOUND;
    Copier copier(loop, flag, false);
    // The source path is passed unresolved, so a link is copied as a link. Nothing is queued in
    // this mode, so there is nothing to drain.
    return copier.CopyInto(from, realTo, true);
}
