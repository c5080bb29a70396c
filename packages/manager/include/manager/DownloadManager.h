#pragma once
// The download manager: one looper holding the queue of downloads, running
// at most one at a time in a worker thread that fetches the file over HTTP
// with the store connection, and reporting every change to the download
// window by 'Stat' messages.
//
// A download is resumable through its partial file: from the first byte on
// it carries the request in the attribute "download_info" and the type
// "application/x-gvar-VPart"; opening it again ('_RRC') asks the server for
// the rest with the query "off=N".
//
// Threads: the manager's thread handles every message and every DlItem
// operation; one worker at a time writes its item's counters (atomics) and
// state. The worker's reports are messages, so the list is the manager's.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Entry.h"
#include "YLooper.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "installer/VThread.h"

class YFile;
class PwHTConnection;
class DownloadThread;

enum DownloadState : int32 {
    kDownloadUnknown = 0,
    kDownloadActive = 1,
    kDownloadQueued = 2,
    kDownloadDeferred = 3,
    kDownloadCompleted = 4,
    kDownloadCanceled = 5,
    kDownloadError = 6,
};

// The download window's text for a state ("Downloading...", "Queued", ...).
const char* DownloadStateName(int32 state);

// Message codes of the manager.
enum : uint32 {
    kMsgUrl = 'Url ',
    kMsgNewDownload = 'NwDl',
    kMsgGetAll = 'GetA',
    kMsgActivate = 'ActV',
    kMsgDefer = 'DefR',
    kMsgStatus = 'Stat',
    kMsgDone = 'Done',
    kMsgShowDownloads = 'Down',
};

extern const char* const kPartialType;     // "application/x-gvar-VPart"
extern const char* const kPackageType;     // "application/x-gvar-UPkg"
extern const char* const kDescriptorType;  // "application/x-gvar-VDwn"
extern const char* const kDownloadInfoAttr;  // "download_info"
extern const char* const kDownloadSizeAttr;  // "download_size": the whole file's size

class DlItem {
public:
    DlItem(int32 id, YLooper* manager);
    virtual ~DlItem();

    status_t Prepare(const YMessage& request);
    status_t Load(const entry_ref& ref);
    status_t Start(const std::string& folder);
    void Cancel();
    int32 Id() const { return fId; }

    // The file of the download: its name before the first start, the
    // partial file afterwards.
    const std::string& Name() const { return fName; }
    const std::string& Path() const { return fPath; }
    bool GetRef(entry_ref* ref) const;

    int32 State() const { return fStatus.load(); }
    void SetState(int32 state) { fStatus = state; }
    // Error with the reason ("cut off at 5 of 100 bytes"), for the report.
    void Fail(const std::string& reason);
    std::string Reason() const;
    const YMessage& Request() const { return fRequest; }

    // Lets go of the worker, waiting until its thread has ended.
    void ReleaseWorker();
    bool HasWorker() const { return fWorker != nullptr; }

    // Ended while no download window was open: kept until a window's
    // 'GetA' has shown it, then forgotten.
    bool awaitsWindow = false;

    std::atomic<int64> totalBytes {0};
    std::atomic<int64> bytesDone {0};
    std::atomic<int64> bytesDown {0};
    std::atomic<float> time {0};

private:
    friend class DownloadThread;

    YMessage fRequest;
    std::string fName;
    std::string fPath;
    std::atomic<int32> fStatus {kDownloadQueued};
    mutable std::mutex fReasonLock;
    std::string fReason;   // guarded by fReasonLock
    int32 fId;
    DownloadThread* fWorker = nullptr;
    thread_id fWorkerThread = -1;
    YLooper* fManager;
};

class DownloadThread : public installer::VThread {
public:
    DownloadThread(DlItem* item, const std::string& path);
    ~DownloadThread() override;
    virtual void Cancel();

protected:
    int32 Execute() override;
    void Done(int32 result) override;

private:
    // Sets the file back to empty for a server that ignored the offset.
    bool Restart(YFile* file);
    void Report();
    // The item fails with `reason`; returns `status` for Execute.
    int32 Fail(int32 status, const std::string& reason);
    // Up to `size` bytes of a chunked body: the count, 0 at its last
    // chunk, or a status (with `*reason`) for broken framing.
    int32 ReadChunk(char* buffer, int32 size, std::string* reason);

    int64 fChunkLeft = 0;     // bytes left in the current chunk
    bool fChunkStarted = false;

    std::string fPath;
    std::unique_ptr<PwHTConnection> fConnection;
    DlItem* fItem;
};

class DownloadManager : public YLooper {
public:
    DownloadManager();
    ~DownloadManager() override;

    void MessageReceived(YMessage* message) override;

    // Where status reports go (the download window). Set under the
    // looper's lock, or before Run.
    void SetWindow(const YMessenger& window) { fWindow = window; }
    // Where 'Down' and completed packages ('_RRC') go; the application
    // when not set.
    void SetApplication(const YMessenger& application) { fApplication = application; }

    int32 CountItems() const { return (int32)fItems.size(); }
    // Under the looper's lock: whether an item downloads now, and an item's
    // state (kDownloadUnknown when there is no such item).
    bool HasActiveItem() const { return fActive != nullptr; }
    int32 StateOf(int32 id) const;

private:
    void AddUrls(YMessage* message);
    void ReadDescriptor(YMessage* message);
    void AddPartials(YMessage* message);
    void StartNext();
    void Finished(DlItem* item);
    // Forgets a finished item, or keeps it for the next window's 'GetA'
    // when no window saw its end.
    void Forget(DlItem* item);
    DlItem* Find(int32 id) const;
    void Remove(DlItem* item);
    void SendStatus(DlItem* item, bool withRef);
    void AddStatusFields(YMessage* report, DlItem* item, bool withRef);
    void PostToApplication(YMessage* message);
    std::string DownloadFolder(bool create);

    std::vector<DlItem*> fItems;
    YMessenger fWindow;
    YMessenger fApplication;
    int32 fNextId = 0;
    DlItem* fActive = nullptr;
};

// A plain file name for a download from the last segment of its URL: kept
// inside the download folder ("/", control characters and the names "." and
// ".." replaced), at most 251 bytes.
std::string DownloadFileName(const char* url);
