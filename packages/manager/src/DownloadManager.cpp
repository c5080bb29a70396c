/*
 * Queues downloads and runs them one at a time, each in a worker thread that writes an HTTP body
 * into a partial file. Messages drive it: a URL, a descriptor or a partial file becomes a DlItem
 * in fItems, StartNext picks the first queued one, and its worker posts kMsgStatus and kMsgDone
 * back with the item's pointer. Both threads share the item, so its counters are read with load()
 * and its failure text sits behind a lock. A worker must be waited for before it or its item is
 * freed, which ReleaseWorker does.
 */
#include "manager/DownloadManager.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "Directory.h"
#include "File.h"
#include "NodeInfo.h"
#include "Path.h"
#include "YApplication.h"
#include "YUTF8.h"
#include "ground/Kernel.h"
#include "ground/SystemRoot.h"
#include "ground/Status.h"
#include "installer/Alerts.h"
#include "installer/LogFile.h"
#include "manager/HTConnection.h"
#include "manager/StoreProtocol.h"
#include "manager/StoreSettings.h"

using installer::ShowAlert;

// A file carries this type from its creation in Start until Execute has the whole body.
const char* const kPartialType = "application/x-gvar-VPart";
const char* const kPackageType = "application/x-gvar-UPkg";
const char* const kDescriptorType = "application/x-gvar-VDwn";
// Holds the flattened request with the URL, so the partial file alone is enough to resume a
// download.
const char* const kDownloadInfoAttr = "download_info";
// Holds the size of the whole file as an int64; on a resume Execute compares it with the length of
// the new reply.
const char* const kDownloadSizeAttr = "download_size";

namespace {

constexpr type_code kMessageAttrType = 'MSGG';

// A system path as the host's calls reach it: its links resolved as the
// system means them; empty when one leads out of the root from a volume.
std::string host_path(const std::string& systemPath, LeafLink leaf)
{
    // An empty result makes fopen and unlink fail without touching a file, so those callers need
    // no check of their own.
    std::string resolved;
    return map_path_in_root(systemPath, leaf, &resolved) == Y_OK ? resolved : std::string();
}
constexpr int32 kReadSize = 8192;

bool set_type(YNode* node, const char* type)
{
    YNodeInfo info(node);
    return info.SetType(type) == Y_OK;
}

}   // namespace

// The reason is stored before the state, so that a reader who sees kDownloadError and then asks
// for Reason() does not get an older text. Both the worker and the manager call this.
void DlItem::Fail(const std::string& reason)
{
    {
        std::lock_guard<std::mutex> lock(fReasonLock);
        fReason = reason;
    }
    SetState(kDownloadError);
}

// Returns a copy made under the lock; a reference would be read after the lock is gone.
std::string DlItem::Reason() const
{
    std::lock_guard<std::mutex> lock(fReasonLock);
    return fReason;
}

const char* DownloadStateName(int32 state)
{
    switch (state) {
    case kDownloadActive: return "Downloading...";
    case kDownloadQueued: return "Queued";
    case kDownloadDeferred: return "Deferred";
    case kDownloadCompleted: return "Completed";
    case kDownloadCanceled: return "Canceled";
    case kDownloadError: return "Error";
    default: return "Unknown";
    }
}

// Takes what follows the last slash, query included: "host/a/pkg.zip?x=1" gives "pkg.zip?x=1". A
// URL that ends in a slash gives an empty name, which Start refuses.
std::string DownloadFileName(const char* url)
{
    const char* slash = strrchr(url, '/');
    std::string name = slash ? slash + 1 : url;
    // A plain name inside the download folder, whatever the URL holds.
    for (char& c : name) {
        // The cast keeps UTF-8 bytes of 128 and up from counting as control characters where char
        // is signed.
        if ((unsigned char)c < 32 || c == 127 || c == '/')
            c = '_';
    }
    if (name == "." || name == "..")
        name = "_" + name;
    // At most 251 bytes, cut between characters.
    name.resize(utf8_cut_length(name.data(), name.size(), 251));
    // Start may still append ".1", ".2" and so on, so the name on disk can be a few bytes longer
    // than this one.
    return name;
}

// #pragma mark - DlItem

DlItem::DlItem(int32 id, YLooper* manager)
    : fRequest(kMsgUrl)
    , fId(id)
    , fManager(manager)
{
}

// Blocks until the worker has ended; without a Cancel() before it, that can take as long as the
// rest of the transfer.
DlItem::~DlItem()
{
    ReleaseWorker();
}

// Must not run in the worker's own thread, which would then wait for itself. The fields are
// cleared at the end, so a second call does nothing.
void DlItem::ReleaseWorker()
{
    if (!fWorker)
        return;
    // The worker posts 'Done' just before its thread ends: wait for that
    // end, so the object is never freed under the running thread.
    if (fWorkerThread >= 0) {
        status_t exitValue;
        wait_for_thread(fWorkerThread, &exitValue);
    }
    delete fWorker;
    fWorker = nullptr;
    fWorkerThread = -1;
}

// Gives the real ref once a file exists. Before that it gives a ref with only a name (device -1,
// directory 0), enough to show the item but not to open it. False means there is neither path nor
// name.
bool DlItem::GetRef(entry_ref* ref) const
{
    if (!fPath.empty())
        return get_ref_for_path(fPath.c_str(), ref) == Y_OK;
    if (fName.empty())
        return false;
    *ref = entry_ref(-1, 0, fName.c_str());
    return true;
}

// Only keeps the request and derives the name; the file is made later, in Start. Without a URL the
// name stays empty, and Start then fails the item.
status_t DlItem::Prepare(const YMessage& request)
{
    fRequest = request;
    const char* url = nullptr;
    if (fRequest.FindString("url", &url) != Y_OK || !*url) {
        ShowAlert("Cannot prepare download. No url specified!");
        return -1;
    }
    fName = DownloadFileName(url);
    return Y_OK;
}

// Rebuilds an item from a partial file through the request stored in its attribute. Path and name
// are set first, so an item whose attribute cannot be read still shows its name; its request has
// no URL, and Start refuses it.
status_t DlItem::Load(const entry_ref& ref)
{
    YPath path(&ref);
    if (path.InitCheck() != Y_OK)
        return -1;
    fPath = path.Path();
    fName = ref.name ? ref.name : "";
    YNode node(fPath.c_str());
    attr_info info;
    // The size decides how much memory is taken below, so it is held between 1 byte and 1 MiB (1
    // << 20).
    if (node.GetAttrInfo(kDownloadInfoAttr, &info) != Y_OK || info.size <= 0 || info.size > (1 << 20))
        return -1;
    std::string data((size_t)info.size, '\0');
    if (node.ReadAttr(kDownloadInfoAttr, kMessageAttrType, 0, data.data(), data.size()) != (ssize_t)data.size())
        return -1;
    // Unflattened into a local message, so that a failure leaves fRequest as it was.
    YMessage request;
    if (request.Unflatten(data.data(), (ssize_t)data.size()) != Y_OK)
        return -1;
    fRequest = request;
    // Removing first leaves exactly one "resume" value, even if the stored request already had
    // one.
    fRequest.RemoveName("resume");
    fRequest.AddBool("resume", true);
    return Y_OK;
}

// Runs in the manager's thread and returns Y_OK once the worker has been set going. A fresh
// download gets a new file here; one with the "resume" flag goes on in the file at fPath.
status_t DlItem::Start(const std::string& folder)
{
    const char* url = nullptr;
    if (fRequest.FindString("url", &url) != Y_OK || !*url || fName.empty()) {
        ShowAlert("no url");
        return -1;
    }
    bool resume = false;
    fRequest.FindBool("resume", &resume);
    if (resume) {
        // Opened only to see that it can be; the worker opens the file again by its path.
        YFile file(fPath.c_str(), Y_READ_WRITE);
        if (file.InitCheck() != Y_OK) {
            ShowAlert("Couldn't open resume file.");
            return -1;
        }
    } else {
        // Each try starts from fName: with "a.zip" taken it looks at "a.zip.1", then "a.zip.2".
        // symlink_status does not follow a link, so a dangling one also counts as taken.
        std::string name = fName;
        // The folder is a system path ("/boot/home/Downloads"): looked at
        // inside the system root, never on the host.
        for (int32 n = 1;
             std::filesystem::exists(std::filesystem::symlink_status(map_system_path(folder + "/" + name)));
             n++)
            name = fName + "." + std::to_string(n);
        std::string path = folder + "/" + name;
        YFile file(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE | Y_ERASE_FILE);
        if (file.InitCheck() != Y_OK)
            return file.InitCheck();
        // Only the URL is stored; Load adds the "resume" flag when it reads the request back.
        YMessage info(kMsgUrl);
        info.AddString("url", url);
        ssize_t size = info.FlattenedSize();
        if (size <= 0)
            return -1;
        std::string flat((size_t)size, '\0');
        if (info.Flatten(flat.data(), size) != Y_OK)
            return -1;
        file.RemoveAttr(kDownloadInfoAttr);
        if (file.WriteAttr(kDownloadInfoAttr, kMessageAttrType, 0, flat.data(), flat.size()) != size)
            return -1;
        set_type(&file, kPartialType);
        fPath = path;
        fName = name;
        // Started again after a defer or an error, the item now goes on in this file instead of
        // making a numbered one.
        fRequest.AddBool("resume", true);
    }
    // An item that ran before may still hold its old worker, which has to end before fWorker is
    // overwritten.
    ReleaseWorker();
    fWorker = new DownloadThread(this, fPath);
    // Taken before Resume(): the worker may end at once, and ReleaseWorker needs the id to wait
    // for it.
    fWorkerThread = fWorker->Thread();
    status_t r = fWorker->Resume();
    if (r != Y_OK) {
        // The thread was not set going, so there is no end to wait for and the object is deleted
        // directly.
        delete fWorker;
        fWorker = nullptr;
        fWorkerThread = -1;
    }
    return r;
}

// Only asks the worker to stop and returns at once; the worker is released when its kMsgDone
// reaches Finished, or when the item is deleted.
void DlItem::Cancel()
{
    if (fWorker)
        fWorker->Cancel();
}

// #pragma mark - DownloadThread

DownloadThread::DownloadThread(DlItem* item, const std::string& path)
    : VThread("download thread", 10)
    , fPath(path)
    , fConnection(std::make_unique<PwHTConnection>())
    , fItem(item)
{
}

DownloadThread::~DownloadThread()
{
    Kill();
}

// The cancel is noted before the connection is interrupted, so that when the broken read returns,
// Execute finds IsCancelled() true and does not report a failure.
void DownloadThread::Cancel()
{
    VThread::Cancel();
    fConnection->Interrupt();
}

// The pointer serves as an identity: the manager looks for it in fItems before it uses the item.
void DownloadThread::Report()
{
    YMessage report(kMsgStatus);
    report.AddPointer("item", fItem);
    fItem->fManager->PostMessage(&report);
}

// Changing the size does not move the file position; without the Seek the next write would land at
// the old offset and leave a hole before it.
bool DownloadThread::Restart(YFile* file)
{
    if (file->SetSize(0) != Y_OK)
        return false;
    return file->Seek(0, SEEK_SET) == 0;
}

// The return value is negative whatever comes in: a status of 0 or more turns into -1, so a
// failure cannot pass for success.
int32 DownloadThread::Fail(int32 status, const std::string& reason)
{
    fItem->Fail(reason);
    return status < 0 ? status : -1;
}

// Returns the number of data bytes read, 0 after the last chunk, or a negative error. Between
// calls fChunkLeft holds what is left of the current chunk, and fChunkStarted tells whether a
// first size line has been read. A chunk of 10000 bytes read into a buffer of 8192 comes out as
// 8192 and then 1808.
int32 DownloadThread::ReadChunk(char* buffer, int32 size, std::string* reason)
{
    if (fChunkLeft == 0) {
        char line[HTHeaders::kLineSize];
        if (fChunkStarted) {
            // The CR LF that ends the previous chunk's data.
            int32 n = fConnection->ReadLine(line, sizeof line);
            if (n != 0) {
                *reason = "broken chunked reply";
                return n < 0 ? n : Y_BAD_DATA;
            }
        }
        fChunkStarted = true;
        int32 n = fConnection->ReadLine(line, sizeof line);
        if (n < 0) {
            *reason = "cut off inside the chunked reply";
            return n;
        }
        char* end = nullptr;
        // strtoull reports an overflow only through errno and does not clear it on success, so an
        // older value would look like an error.
        errno = 0;
        unsigned long long chunk = strtoull(line, &end, 16);
        while (end != nullptr && (*end == ' ' || *end == '\t'))
            end++;
        // A size line such as "1F40;name=v" gives 8000 and stops at the semicolon. Signs are
        // refused here because strtoull would accept them, and the limit is INT64_MAX because
        // fChunkLeft is signed.
        if (end == line || (*end != '\0' && *end != ';') || errno == ERANGE || chunk > (unsigned long long)INT64_MAX
            || line[0] == '-' || line[0] == '+') {
            *reason = "broken chunked reply";
            return Y_BAD_DATA;
        }
        if (chunk == 0) {
            // The trailer lines, up to the empty one.
            while ((n = fConnection->ReadLine(line, sizeof line)) > 0) {
            }
            if (n < 0) {
                *reason = "cut off inside the chunked reply";
                return n;
            }
            return 0;
        }
        fChunkLeft = (int64)chunk;
    }
    // Compared in 64 bits before narrowing, as a chunk may be larger than an int32 can hold.
    int32 want = fChunkLeft < size ? (int32)fChunkLeft : size;
    int32 n = fConnection->Read(buffer, want);
    // A close inside a chunk is turned into an error, since 0 tells Execute that the body ended
    // properly.
    if (n == 0) {
        *reason = "cut off inside the chunked reply";
        return Y_ECONNABORTED;
    }
    if (n > 0)
        fChunkLeft -= n;
    return n;
}

// The worker's whole transfer: connect, ask for what the file lacks, append the body, then set the
// item's end state. A cancelled run leaves the state alone, because the manager has already set it
// to deferred or cancelled.
int32 DownloadThread::Execute()
{
    const char* url = nullptr;
    if (fItem->fRequest.FindString("url", &url) != Y_OK || !*url)
        return Fail(-1, "no URL");
    std::string target = url;
    status_t r = fConnection->Connect(target.c_str());
    if (r < 0)
        return Fail(r, "cannot connect to " + std::string(fConnection->Host() ? fConnection->Host() : "") + ":" + std::to_string(fConnection->Port())
            + ": " + status_string(r));
    // Opened without erasing, as the bytes already there are the part to resume from.
    YFile file(fPath.c_str(), Y_READ_WRITE);
    if (file.InitCheck() != Y_OK)
        return Fail(file.InitCheck(), "cannot open " + fPath + ": " + status_string(file.InitCheck()));
    // One seek gives both the number of bytes held and the place to append. With 3000 bytes in the
    // file the query becomes "off=3000".
    off_t end = file.Seek(0, SEEK_END);
    int64 done = end < 0 ? 0 : (int64)end;
    // The size the first reply gave for the whole file, kept with it.
    int64 knownTotal = -1;
    if (file.ReadAttr(kDownloadSizeAttr, Y_INT64_TYPE, 0, &knownTotal, sizeof knownTotal) != sizeof knownTotal)
        knownTotal = -1;
    std::string query;
    if (done > 0)
        query = "off=" + std::to_string(done);
    int32 status = fConnection->Get(done > 0 ? query.c_str() : nullptr);
    if (status < 0) {
        // A header that could not be accepted has its own text; other failures have only the
        // status code.
        if (*fConnection->Headers().Error())
            return Fail(status, std::string("bad reply: ") + fConnection->Headers().Error());
        return Fail(status, std::string("no reply: ") + status_string(status));
    }
    // Anything but 200 ends here, before a byte of the reply could be written into the file.
    if (status != 200) {
        char text[512];
        ReadErrorText(fConnection.get(), text, sizeof text);
        ShowAlert(text);
        return Fail(-1, "HTTP status " + std::to_string(status));
    }
    bool chunked = fConnection->Headers().Chunked();
    // A chunked body brings its own end; any length beside it is ignored.
    bool hasLength = !chunked && fConnection->Headers().HasContentLength();
    int64 length = hasLength ? fConnection->ContentLength() : 0;
    // With a known total of 10000 and 3000 bytes held, a length of 7000 is the missing rest and is
    // appended; a length of 10000 does not match, so the file is emptied first.
    if (done > 0 && hasLength && knownTotal >= 0 && length != knownTotal - done) {
        // The server ignored the offset and sends the whole file again.
        if (!Restart(&file))
            return Fail(-1, "cannot empty " + fPath);
        done = 0;
    }
    // For an empty or just emptied file the length is that of the whole file; it is stored now so
    // that a later resume can compare against it.
    if (done == 0 && hasLength) {
        knownTotal = length;
        file.WriteAttr(kDownloadSizeAttr, Y_INT64_TYPE, 0, &knownTotal, sizeof knownTotal);
    }
    // bytesDone includes what earlier runs fetched, bytesDown counts this run only. Without a
    // length the total starts at what is held and grows with each read.
    fItem->bytesDone = done;
    fItem->totalBytes = done + (hasLength ? length : 0);
    fItem->bytesDown = 0;
    Report();
    fItem->time = 0;
    bigtime_t start = system_time();
    bigtime_t lastReport = start;
    int64 sinceReport = 0;
    int32 result = 0;
    std::string reason;
    char buffer[kReadSize];
    // Without a length (or chunks) the body ends when the server closes.
    int64 remaining = hasLength ? length : INT64_MAX;
    // A length of 0 skips the loop, and the empty file counts as complete.
    while (remaining > 0) {
        int32 want = remaining < kReadSize ? (int32)remaining : kReadSize;
        int32 n = chunked ? ReadChunk(buffer, want, &reason) : fConnection->Read(buffer, want);
        // Zero bytes before a promised length is reached mean the connection broke; with no length
        // they are the normal end, also for chunks.
        if (n == 0) {
            if (!hasLength)
                break;
            result = Y_ECONNABORTED;
            break;
        }
        if (n < 0) {
            result = n;
            break;
        }
        // A short write, as on a full disk, counts as a failure too, since the file would no
        // longer match the counters.
        if (file.Write(buffer, (size_t)n) != n) {
            result = -1;
            reason = "cannot write " + fPath;
            break;
        }
        remaining -= n;
        fItem->bytesDown += n;
        fItem->bytesDone += n;
        if (!hasLength)
            fItem->totalBytes = fItem->bytesDone.load();
        sinceReport += n;
        bigtime_t now = system_time();
        int64 total = fItem->totalBytes.load();
        // Reports after more than 2% of the total or more than a second, whichever comes first, to
        // keep the manager's queue short. For 1000000 bytes read in full buffers that is every
        // third read: 24576 is the first sum above 20000.
        if ((total > 0 && (double)sinceReport / (double)total > 0.02) || now - lastReport > 1000000) {
            sinceReport = 0;
            lastReport = now;
            fItem->time = (float)(now - start) / 1000000.0f;
            Report();
        }
    }
    fItem->time = (float)(system_time() - start) / 1000000.0f;
    // A cancel that arrives after the last byte still counts, so the state the manager set is not
    // overwritten with completed.
    if (result == 0 && IsCancelled())
        result = Y_CANCELED;
    if (result == 0) {
        // Only now is the size of a body without a length known.
        if (!hasLength) {
            int64 total = fItem->bytesDone.load();
            file.WriteAttr(kDownloadSizeAttr, Y_INT64_TYPE, 0, &total, sizeof total);
        }
        // The type changes before the state, so whoever sees kDownloadCompleted finds the file
        // already marked as a package.
        set_type(&file, kPackageType);
        fItem->SetState(kDownloadCompleted);
    } else if (result != Y_CANCELED && !IsCancelled()) {
        // A reason set in the loop is more exact and is kept. Otherwise a resumed run with 3000
        // bytes held and 7000 expected that breaks after 1000 says "cut off at 4000 of 10000
        // bytes".
        if (reason.empty() && hasLength)
            reason = "cut off at " + std::to_string(fItem->bytesDone.load()) + " of "
                + std::to_string(done + length) + " bytes";
        else if (reason.empty())
            reason = std::string("cut off: ") + status_string(result);
        fItem->Fail(reason);
    }
    return result;
}

// The item is still valid here, because it is not freed before its worker's thread has ended.
void DownloadThread::Done(int32 result)
{
    YMessage done(kMsgDone);
    done.AddInt32("status", result);
    done.AddPointer("item", fItem);
    fItem->fManager->PostMessage(&done);
}

// #pragma mark - DownloadManager

DownloadManager::DownloadManager()
    : YLooper(nullptr, 10, 100)
{
}

// Each item is cancelled before it is deleted, as the delete waits for the worker and would
// otherwise last until the transfer is over.
DownloadManager::~DownloadManager()
{
    for (DlItem* item : fItems) {
        item->Cancel();
        delete item;
    }
}

// Searches from the newest item back; ids rise with each new item, so recent ones are found first.
// Null means the item is gone.
DlItem* DownloadManager::Find(int32 id) const
{
    for (auto it = fItems.rbegin(); it != fItems.rend(); ++it) {
        if ((*it)->Id() == id)
            return *it;
    }
    return nullptr;
}

int32 DownloadManager::StateOf(int32 id) const
{
    DlItem* item = Find(id);
    return item != nullptr ? item->State() : kDownloadUnknown;
}

// Takes the item out of the list before deleting it, so that messages still queued with its
// pointer find no match. fActive is cleared as well, or StartNext would go on holding back for a
// deleted item.
void DownloadManager::Remove(DlItem* item)
{
    for (auto it = fItems.begin(); it != fItems.end(); ++it) {
        if (*it == item) {
            fItems.erase(it);
            break;
        }
    }
    if (fActive == item)
        fActive = nullptr;
    delete item;
}

// The messenger comes first, then the application object of this process; with neither the message
// is dropped.
void DownloadManager::PostToApplication(YMessage* message)
{
    if (fApplication.IsValid()) {
        fApplication.SendMessage(message);
        return;
    }
    if (yeb_app)
        yeb_app->PostMessage(message);
}

// The list changes only in response to messages handled here, so it needs no lock; workers reach
// it by posting.
void DownloadManager::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kMsgUrl: {
        type_code type;
        if (message->GetInfo("url", &type) != Y_OK || type != Y_STRING_TYPE)
            return;
        AddUrls(message);
        StartNext();
        YMessage down(kMsgShowDownloads);
        PostToApplication(&down);
        return;
    }
    case kMsgNewDownload:
        // Nothing is started here: the descriptor's content comes back as a kMsgUrl message, which
        // does the queueing.
        ReadDescriptor(message);
        return;
    case Y_REFS_RECEIVED:
        AddPartials(message);
        StartNext();
        {
            YMessage down(kMsgShowDownloads);
            PostToApplication(&down);
        }
        return;
    case kMsgGetAll: {
        YMessage report(kMsgStatus);
        for (DlItem* item : fItems) {
            AddStatusFields(&report, item, true);
            if (fWindow.IsValid())
                fWindow.SendMessage(&report);
        }
        if (!fWindow.IsValid())
            return;
        // Downloads that ended before this window opened are shown now.
        std::vector<DlItem*> shown;
        // Collected first, because Remove erases from fItems and would break a loop running over
        // it.
        for (DlItem* item : fItems) {
            if (item->awaitsWindow)
                shown.push_back(item);
        }
        for (DlItem* item : shown)
            Remove(item);
        return;
    }
    case kMsgActivate: {
        int32 id;
        if (message->FindInt32("id", &id) != Y_OK)
            return;
        DlItem* item = Find(id);
        if (!item)
            return;
        // Only a deferred or failed item goes back into the queue: one that
        // runs, or has finished and waits for its worker's end, keeps its
        // state (re-queued, a finished download was dropped as unfinished).
        if (item->State() == kDownloadDeferred || item->State() == kDownloadError) {
            item->SetState(kDownloadQueued);
            SendStatus(item, false);
        }
        StartNext();
        return;
    }
    case kMsgDefer:
    case (uint32)Y_CANCELED: {
        int32 id;
        if (message->FindInt32("id", &id) != Y_OK)
            return;
        DlItem* item = Find(id);
        if (!item)
            return;
        // This state decides in Finished, once the worker's kMsgDone arrives, what becomes of the
        // file: deferred keeps it, cancelled deletes it.
        item->SetState(message->what == kMsgDefer ? kDownloadDeferred : kDownloadCanceled);
        item->Cancel();
        SendStatus(item, false);
        return;
    }
    case kMsgStatus: {
        void* pointer = nullptr;
        if (message->FindPointer("item", &pointer) != Y_OK)
            return;
        // The pointer is only compared, not followed: the message may have waited in the queue
        // while its item was deleted.
        for (DlItem* item : fItems) {
            if (item == pointer) {
                SendStatus(item, false);
                break;
            }
        }
        return;
    }
    case kMsgDone: {
        void* pointer = nullptr;
        if (message->FindPointer("item", &pointer) != Y_OK)
            return;
        for (DlItem* item : fItems) {
            if (item == pointer) {
                Finished(item);
                break;
            }
        }
        // Finished has freed the active slot, so the next queued item can begin.
        StartNext();
        return;
    }
    default:
        YLooper::MessageReceived(message);
    }
}

// Makes one item per "url" string in the message. The status goes out after Prepare, so that it
// carries the name.
void DownloadManager::AddUrls(YMessage* message)
{
    const char* url;
    for (int32 i = 0; message->FindString("url", i, &url) == Y_OK; i++) {
        YMessage request(kMsgUrl);
        request.AddString("url", url);
        DlItem* item = new DlItem(fNextId++, this);
        item->SetState(kDownloadQueued);
        fItems.push_back(item);
        item->Prepare(request);
        SendStatus(item, true);
    }
}

// Reads lines of the form "Name: value" into a kMsgUrl message and deletes the file. A line "URL:
// host/a" becomes the string "url" with the value "host/a".
void DownloadManager::ReadDescriptor(YMessage* message)
{
    entry_ref ref;
    if (message->FindRef("refs", &ref) != Y_OK)
        return;
    YPath path(&ref);
    if (path.InitCheck() != Y_OK)
        return;
    FILE* file = fopen(host_path(path.Path(), LeafLink::Followed).c_str(), "r+");
    if (!file)
        return;
    YMessage urls(kMsgUrl);
    char line[128];
    int32 length;
    while ((length = ReadStreamLine(file, line, sizeof line)) >= 0) {
        // Split at the first colon, so the colons inside a URL stay in the value. Lines without
        // one are skipped.
        char* colon = strchr(line, ':');
        if (!colon)
            continue;
        *colon = '\0';
        // Lower case, because the fields are looked up as "url" later.
        for (char* p = line; *p; p++)
            *p = (char)tolower((unsigned char)*p);
        char* value = colon + 1;
        while (*value == ' ')
            value++;
        urls.AddString(line, value);
    }
    fclose(file);
    // Read through a link but removed without following it, so that a link to a descriptor goes
    // and not the file it names.
    unlink(host_path(path.Path(), LeafLink::Kept).c_str());
    PostMessage(&urls);
}

// A file that already has an item gets no second one, which keeps two workers from writing to the
// same file. Such an item is queued again only if it was deferred; otherwise the ref is ignored.
void DownloadManager::AddPartials(YMessage* message)
{
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++) {
        YPath path(&ref);
        std::string file = path.InitCheck() == Y_OK ? path.Path() : "";
        DlItem* found = nullptr;
        // The empty path is left out of the search, since items that have no file yet also have an
        // empty Path() and would match.
        for (auto it = fItems.rbegin(); it != fItems.rend() && !file.empty(); ++it) {
            if ((*it)->Path() == file) {
                found = *it;
                break;
            }
        }
        if (found) {
            if (found->State() != kDownloadDeferred)
                continue;
            found->SetState(kDownloadQueued);
            SendStatus(found, true);
            continue;
        }
        DlItem* item = new DlItem(fNextId++, this);
        item->SetState(kDownloadQueued);
        fItems.push_back(item);
        item->Load(ref);
        SendStatus(item, true);
    }
}

// Returns the system path and not the host path, since Start builds YFile paths from it; empty
// means there is no usable folder.
std::string DownloadManager::DownloadFolder(bool create)
{
    std::string folder = SettingString("download/path", "");
    if (folder.empty())
        return "";
    // A system path names a folder inside the system root; one whose links
    // lead out of it is not found.
    std::string host = host_path(folder, LeafLink::Followed);
    if (host.empty())
        return "";
    std::error_code error;
    if (create && !std::filesystem::is_directory(host, error)) {
        // Made for the user's downloads: not writable by others.
        if (make_folders(host, 0755) == Y_OK)
            chmod(host.c_str(), 0755);
    }
    // Looked at again after the attempt to make it, so a failed creation also gives the empty
    // result.
    return std::filesystem::is_directory(host, error) ? folder : "";
}

// Starts the oldest queued item unless one is active, so it can be called after any change to the
// list.
void DownloadManager::StartNext()
{
    if (fActive)
        return;
    DlItem* next = nullptr;
    for (DlItem* item : fItems) {
        if (item->State() == kDownloadQueued) {
            next = item;
            break;
        }
    }
    if (!next)
        return;
    std::string folder = DownloadFolder(true);
    if (folder.empty()) {
        ShowAlert("Could not begin the download because the specified download directory could not be found.");
        // Only this item fails; the others stay queued until the next call.
        next->Fail("the download folder cannot be found");
        SendStatus(next, true);
        return;
    }
    // Downloading before its worker runs: a worker that ends at once (a
    // refused connection) sets the item's end state, which must not be
    // overwritten afterwards (the item would be dropped as still running).
    next->SetState(kDownloadActive);
    fActive = next;
    if (status_t started = next->Start(folder); started != Y_OK) {
        fActive = nullptr;
        next->Fail(std::string("cannot start the download: ") + status_string(started));
    }
    // Sent with the ref, as Start may have added a number to the name.
    SendStatus(next, true);
}

void DownloadManager::Finished(DlItem* item)
{
    // With its file: a download that ends before the window asked for it
    // ('GetA' finds it gone) still shows its name and can be installed.
    SendStatus(item, true);
    // Deferred and failed items stay in the list, so the slot has to be freed here or StartNext
    // would not start another.
    if (fActive == item)
        fActive = nullptr;
    switch (item->State()) {
    case kDownloadDeferred:
    case kDownloadError:
        item->ReleaseWorker();
        return;
    case kDownloadCanceled:
        // The worker has to end before its file is unlinked, so that no thread is still writing to
        // it.
        item->ReleaseWorker();
        if (!item->Path().empty())
            unlink(host_path(item->Path(), LeafLink::Kept).c_str());
        Forget(item);
        return;
    case kDownloadCompleted: {
        YMessage entry((uint32)installer::kLogDownloaded);
        entry.AddString("pkgname", item->Name().c_str());
        entry.AddString("strings", ("Size: " + std::to_string(item->totalBytes.load())).c_str());
        entry.AddString("strings", "Download Successful");
        installer::LogFile log;
        log.AddEntry(&entry);
        // With the bit of value 2 set, the file is handed to the application as if it had been
        // opened; the default of 1 leaves that bit clear.
        if (SettingInt32("download/flags", 1) & 2) {
            YMessage open(Y_REFS_RECEIVED);
            entry_ref ref;
            if (item->GetRef(&ref))
                open.AddRef("refs", &ref);
            PostToApplication(&open);
        }
        Forget(item);
        return;
    }
    default:
        Forget(item);
        return;
    }
}

// May delete the item, so callers must not touch it afterwards. Without a window the item stays in
// the list, its worker released, until kMsgGetAll has shown it.
void DownloadManager::Forget(DlItem* item)
{
    // A download is started before its window opens (the window follows
    // 'Down' through the application): one that ends first would never
    // have its row.
    if (fWindow.IsValid()) {
        Remove(item);
        return;
    }
    item->ReleaseWorker();
    item->awaitsWindow = true;
}

// Reports without a ref still carry the id, by which the receiver can tell the items apart. The
// counters are loaded one by one while the worker may be running, so they can be slightly out of
// step with each other.
void DownloadManager::AddStatusFields(YMessage* report, DlItem* item, bool withRef)
{
    entry_ref ref;
    if (withRef && item->GetRef(&ref)) {
        report->AddRef("refs", &ref);
        if (ref.name && *ref.name)
            report->AddString("name", ref.name);
    }
    report->AddInt32("status", item->State());
    if (item->State() == kDownloadError) {
        std::string reason = item->Reason();
        if (!reason.empty())
            report->AddString("reason", reason.c_str());
    }
    report->AddInt64("totalbytes", item->totalBytes.load());
    report->AddInt64("bytesdone", item->bytesDone.load());
    report->AddInt64("bytesdown", item->bytesDown.load());
    report->AddFloat("time", item->time.load());
    report->AddInt32("id", item->Id());
}

// Without a window the status is dropped; a window that opens later asks for everything with
// kMsgGetAll.
void DownloadManager::SendStatus(DlItem* item, bool withRef)
{
    if (!fWindow.IsValid())
        return;
    YMessage report(kMsgStatus);
    AddStatusFields(&report, item, withRef);
    fWindow.SendMessage(&report);
}
