/*
 * Runs the MIME service on looper threads: requests arrive at the main worker, which answers them
 * itself or starts an updater with its own thread for a recursive update. The main worker also
 * samples the processor load and the user's input on each pulse, and while the machine is idle it
 * feeds pulses to one more worker that steps through a cycle of background tasks. The workers
 * share a list under worker_lock and the MIME table under its own lock. The main worker owns the
 * table and the tasks, so the other workers have to end before it does.
 */
#include "MimeWorker.h"

#include "FileTyping.h"
#include "MimeTable.h"
#include "RegistrarRecord.h"
#include "Sniffer.h"
#include "Tasks.h"

#include "AppFileInfo.h"
#include "AttrGroup.h"
#include "Entry.h"
#include "File.h"
#include "FsIndex.h"
#include "FsInfo.h"
#include "MimeType.h"
#include "NodeWalker.h"
#include "Node.h"
#include "Path.h"
#include "QueryWalker.h"
#include "RegistrarDefs.h"
#include "Volume.h"
#include "VolumeRoster.h"
#include "YAutolock.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "ground/FindDirectory.h"
#include "ground/Kernel.h"

#include <algorithm>
#include <functional>
#include <cctype>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ground/Idle.h"

namespace registrar {

namespace {

// Allocated once and never deleted, so a worker that ends while the process is shutting down still
// finds a live lock.
YLocker& worker_lock()
{
    static YLocker* lock = new YLocker("worker_lock");
    return *lock;
}

// Use it only with worker_lock held. An empty list makes new_worker build the main worker. Never
// deleted, like the lock.
std::vector<TMimeWorker*>& workers()
{
    static auto* list = new std::vector<TMimeWorker*>;
    return *list;
}

// Set by the main worker's constructor and cleared by its destructor or by stop_all_workers, so
// main_worker may return nullptr.
TMainMimeWorker* sMainWorker = nullptr;

IdleSample live_sample()
{
    return IdleSample{mean_cpu_active_time(), system_time(), (int32)time(nullptr), user_idle_time()};
}

TMainMimeWorker::SampleSource sSampleSource = live_sample;

constexpr uint32 kNodeMonitorOpcodeMounted = 6;
// Both limits are compared with whole seconds, while the samples are in microseconds; idle_test
// divides before it compares.
constexpr bigtime_t kQuietLimit = 1200;        // seconds of low load
constexpr bigtime_t kUserIdleLimit = 1200;     // seconds without input
constexpr int32 kCycleInterval = 1800;         // seconds after a full cycle

// The volume asked is the one holding the node itself: a link's is that
// of its folder, wherever (or whether) it points.
bool volume_knows_attributes(const char* path, bool link)
{
    // With a link, "/boot/home/link" gives "/boot/home", "/link" gives "/" and a bare "link" gives
    // ".". Any other path is asked about as it stands.
    std::string holder = path;
    if (link) {
        size_t slash = holder.find_last_of('/');
        holder = slash == std::string::npos ? "." : slash == 0 ? "/" : holder.substr(0, slash);
    }
    dev_t device = dev_for_path(holder.c_str());
    if ((int64)device < 0)
        return false;
    YVolume volume(device);
    return volume.InitCheck() == Y_OK && volume.KnowsAttr();
}

// Types one path (a folder's files too when recursive), or enters the
// application there.
status_t update_one(const char* item, bool recurse, bool appMetaMime, bool force,
    const std::function<bool()>& stopped)
{
    // lstat looks at a link itself, so a link whose target is gone still counts as present.
    struct stat st;
    if (lstat(item, &st) != 0)
        return Y_ENTRY_NOT_FOUND;
    if (!volume_knows_attributes(item, S_ISLNK(st.st_mode)))
        return Y_UNSUPPORTED;
    // A folder without the recurse flag is typed as a single item; a plain file with the flag
    // takes this way too.
    if (!recurse || !S_ISDIR(st.st_mode)) {
        // A file's attributes and its database entries are many small
        // changes: one commit on each volume. (Only a plain file is opened
        // for that: opening a FIFO would let its writer on.)
        YAttrGroup group;
        struct stat target;
        if (stat(item, &target) == 0 && S_ISREG(target.st_mode)) {
            YNode node(item);
            YNode database(YMimeType::DatabasePath().c_str());
            if (node.InitCheck() == Y_OK && database.InitCheck() == Y_OK) {
                group.Begin(&node);
                group.Begin(&database);
            }
        }
        status_t status = appMetaMime ? update_app_mime(item, force) : set_file_type(item, force);
        status_t committed = group.Commit();
        // The commit runs whether or not the typing worked. An error of the typing itself is the
        // one reported, and the commit's status counts only after a success.
        return status == Y_OK ? committed : status;
    }
    // appMetaMime plays no part in the walk, as Update refuses it together with recurse. The
    // result for a single file is dropped, so one file that can't be typed doesn't end the walk.
    // Running out of paths leaves the status at Y_OK; a cancelled request gives -1.
    TNodeWalker walker(item);
    status_t status = walker.InitCheck();
    std::string next;
    while (status == Y_OK) {
        if (stopped())
            return -1;
        if (walker.GetNextPath(&next) != Y_OK)
            break;
        set_file_type(next.c_str(), force);
    }
    return status;
}

}   // namespace

bigtime_t mean_cpu_active_time()
{
    system_info info;
    if (get_system_info(&info) != Y_OK || info.cpu_count <= 0)
        return 0;
    bigtime_t sum = 0;
    // The count is capped at the size of the cpu_infos array, so the loop can't read past its end.
    // With two processors active for 300 and 500 microseconds the result is 400.
    int32 count = std::min<int32>(info.cpu_count, Y_MAX_CPU_COUNT);
    for (int32 i = 0; i < count; i++)
        sum += info.cpu_infos[i].active_time;
    return sum / count;
}

bigtime_t user_idle_time()
{
    return idle_time();
}

// Call it once per pulse: each call measures the load since the previous call and then replaces
// the samples. If the processors were active for 1,000,000 of 5,000,000 microseconds, the load is
// 0.2. A span of zero or less counts as no load, which avoids a division by zero.
bool idle_test(IdleState* state, const IdleSample& sample, bool hasIdleWorker, int32 lastCycle)
{
    bigtime_t userIdleSeconds = sample.userIdle / 1000000;
    bigtime_t span = sample.now - state->timeSample;
    float load = span > 0 ? (float)(sample.cpuActive - state->cpuSample) / (float)span : 0.0f;
    // Allows for the load that the idle worker makes itself, which might otherwise end the idle
    // time it depends on. A measured 0.33 counts as 0.23 and stays quiet, while without an idle
    // worker it would restart the quiet time.
    if (hasIdleWorker)
        load -= 0.1f;
    state->cpuSample = sample.cpuActive;
    state->timeSample = sample.now;
    bool quiet = false;
    // One busy sample restarts the whole quiet period. Because of the whole-second division and
    // the strict comparison, quiet starts at 1201 full seconds.
    if (load > 0.25f)
        state->quietSince = sample.now;
    else
        quiet = (sample.now - state->quietSince) / 1000000 > kQuietLimit;
    // All three conditions must hold. A lastCycle of 0, which the caller passes when there is no
    // record, lets the first one pass with any normally set clock.
    return sample.seconds - lastCycle > kCycleInterval && userIdleSeconds > kUserIdleLimit && quiet;
}

TMimeWorker* new_worker(const char* name, int32 priority)
{
    // The test for an empty list and the insertion share one hold of the lock, so two callers
    // can't both make a main worker. The worker isn't running yet: the caller gives it its message
    // or task and then calls Run.
    YAutolock lock(worker_lock());
    TMimeWorker* worker = workers().empty() ? new TMainMimeWorker(name, priority) : new TMimeWorker(name, priority);
    workers().push_back(worker);
    return worker;
}

TMainMimeWorker* main_worker()
{
    return sMainWorker;
}

// A worker ends by itself once asked to quit, on its own thread, so it is
// reached only through a messenger made while the list holds it: a pointer
// kept past the list's lock may name a freed worker. Invalid when `worker`
// has left the list.
static YMessenger listed_worker(const TMimeWorker* worker)
{
    // The pointer is only compared with the list entries, not followed, so a caller may pass one
    // whose worker has already been freed.
    YAutolock lock(worker_lock());
    const auto& list = workers();
    if (worker == nullptr || std::find(list.begin(), list.end(), worker) == list.end())
        return YMessenger();
    return YMessenger(nullptr, worker);
}

// The worker of `messenger`, locked; nullptr when it has gone or is ending.
static TMimeWorker* lock_worker(const YMessenger& messenger)
{
    // On success the caller holds the looper's lock and must either call Quit or Unlock. The cast
    // holds because the messengers passed in are made from entries of the worker list.
    YLooper* looper = nullptr;
    if (!messenger.IsValid() || !messenger.LockTarget())
        return nullptr;
    messenger.Target(&looper);
    return static_cast<TMimeWorker*>(looper);
}

// Does nothing for nullptr or for a worker that has left the list, so callers needn't check first.
static void quit_worker(const TMimeWorker* worker)
{
    if (TMimeWorker* locked = lock_worker(listed_worker(worker)))
        locked->Quit();
}

// Each round takes one worker other than the main one and asks it to quit, until none is left. The
// list is read afresh each time because workers also leave it by themselves.
void stop_all_workers()
{
    for (;;) {
        YMessenger other;
        {
            // The lock is dropped before Quit, since a worker's destructor needs the same lock to
            // leave the list.
            YAutolock lock(worker_lock());
            for (TMimeWorker* worker : workers())
                if (worker != sMainWorker)
                    other = YMessenger(nullptr, worker);
        }
        if (!other.IsValid())
            break;
        if (TMimeWorker* locked = lock_worker(other))
            locked->Quit();
        else
            snooze(1000);   // ending already: it leaves the list in a moment
    }
    // The main worker goes last because its destructor frees the table and the tasks that the
    // others may still be using.
    quit_worker(sMainWorker);
    sMainWorker = nullptr;
}

// #pragma mark - TMimeWorker

TMimeWorker::TMimeWorker(const char* name, int32 priority) : YLooper(name, priority, 100) {}

TMimeWorker::~TMimeWorker()
{
    // Held to the end of the destructor, so whoever walks the list under this lock can't meet a
    // worker that is half gone.
    YAutolock lock(worker_lock());
    auto& list = workers();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (fTask != nullptr) {
        // The task belongs to the main worker and outlives this one. It is told that its worker
        // has gone, not deleted, so that a later idle worker can take it up.
        fTask->Released();
        fTask = nullptr;
    }
}

// True means that the code was recognised, even when a field was missing or invalid and nothing
// was done. Callers must then not pass the message on.
bool TMimeWorker::HandleCommon(YMessage* message)
{
    MimeTable* table = mime_table();
    switch (message->what) {
        case MIME_GET_WORKER: {
            YMessage reply(MIME_REPLY);
            reply.AddMessenger("messenger", YMessenger(this, this));
            message->SendReply(&reply, (YHandler*)nullptr);
            return true;
        }
        case MIME_SAVE_TABLE:
            if (table != nullptr)
                table->Save();
            return true;
        case MIME_WALK_TABLE:
            if (table != nullptr) {
                YAutolock lock(table);
                table->Message(0);
                table->Message(1);
            }
            return true;
        case MIME_SET_DESCRIPTION: {
            const char* type;
            if (message->FindString("type", &type) == Y_OK && YMimeType::IsValid(type)) {
                if (const TSniffer* rule = rule_of_type(type))
                    YMimeType(type).SetShortDescription(rule->Description());
            }
            return true;
        }
        // A reply goes out even for an invalid type or without a table, just with no applications
        // in it, so the asker isn't left waiting. SupportingApps takes the table's lock itself,
        // hence none is taken here.
        case MIME_SUPPORTING_APPS: {
            YMessage reply(MIME_REPLY);
            const char* type;
            if (table != nullptr && message->FindString("type", &type) == Y_OK && YMimeType::IsValid(type))
                table->SupportingApps(type, &reply);
            message->SendReply(&reply, (YHandler*)nullptr);
            return true;
        }
        case MIME_SET_SUPPORTED_TYPES: {
            const char* signature;
            if (table == nullptr || message->FindString("sig", &signature) != Y_OK || !YMimeType::IsValid(signature))
                return true;
            YMessage types;
            bool haveTypes = message->FindMessage("new", &types) == Y_OK;
            YAutolock lock(table);
            // Without a "new" message the types are passed as nullptr. The request's "force" field
            // becomes the replace argument.
            table->SetSupportedTypes(signature, haveTypes ? &types : nullptr, message->GetBool("force", false));
            return true;
        }
        case MIME_SET_EXTENSIONS: {
            const char* type;
            if (table == nullptr || message->FindString("type", &type) != Y_OK || !YMimeType::IsValid(type))
                return true;
            // The notice's old extensions are what its team read before its
            // write; another team may have set others between (its notice
            // may even come first). So the table drops the type wherever it
            // lists it and takes the extensions the database holds now.
            YMessage extensions;
            bool have = YMimeType(type).GetFileExtensions(&extensions) == Y_OK;
            YAutolock lock(table);
            // The removal comes first because SetExtensions gets no old extensions to drop. If the
            // type was listed under "jpg" and "jpeg" and the database now holds only "jpg", this
            // is what takes it off "jpeg".
            table->RemoveValueEverywhere(MimeTable::kExtensions, type);
            table->SetExtensions(type, have ? &extensions : nullptr, nullptr);
            return true;
        }
        case Y_PULSE:
            // A virtual call: a plain worker advances its task by one step, while the main worker
            // does its periodic scheduling.
            TaskPulse();
            return true;
        default:
            return false;
    }
}

void TMimeWorker::MessageReceived(YMessage* message)
{
    if (HandleCommon(message))
        return;
    if (message->what == MIME_UPDATE) {
        // A "mime updater": one recursive update, then it quits.
        Update(message);
        // Posted rather than called, so the quit goes through the message queue after this update
        // has returned.
        PostMessage(Y_QUIT_REQUESTED);
        return;
    }
    YLooper::MessageReceived(message);
}

// One pulse makes one Step, which leaves the looper free for other messages in between. Any status
// but Y_OK ends the task, a failure as much as a normal finish, so a failing task doesn't hold up
// the cycle.
void TMimeWorker::TaskPulse()
{
    if (fTask == nullptr)
        return;
    status_t status = fTask->Step();
    if (status == Y_OK)
        return;
    // Cleared before the main worker is told, so pulses that arrive before it hands over the next
    // task do nothing.
    fTask = nullptr;
    if (TMainMimeWorker* main = main_worker()) {
        YMessage ended(MIME_TASK_ENDED);
        ended.AddInt32("worker", Thread());
        main->PostMessage(&ended);
    }
}

// Serves three kinds of request: everything at once through the tasks, application data with
// recurse (refused), or a list of paths. The work runs on the calling worker's thread and ends in
// at most one reply.
void TMimeWorker::Update(YMessage* message)
{
    bool recurse = message->GetBool("recurse", false);
    bool all = message->GetBool("all", false);
    bool force = message->GetBool("force", false);
    bool appMetaMime = message->GetBool("app_meta_mime", false);
    // The requester cancels the work by deleting this semaphore.
    sem_id hangup = message->GetInt32("hangup_sem", Y_NO_MORE_SEMS);
    status_t status = Y_OK;
    MimeTable* table = mime_table();
    // For a task, Y_ENTRY_NOT_FOUND means that it ran to its end, so it is reported as success.
    auto ended = [](status_t s) { return s == Y_ENTRY_NOT_FOUND ? Y_OK : s; };
    YMessage reply(MIME_REPLY);

    if (all) {
        if (!appMetaMime) {
            TMimeSetTask task(-1, 0, false, force, hangup);
            status = ended(task.Step());
        } else {
            // A forced rebuild starts from empty maps, so entries of applications that no longer
            // exist don't survive it.
            if (force && table != nullptr)
                table->MakeEmpty();
            TUpdateAppsTask apps(-1, 0, force, hangup);
            status = ended(apps.Step());
            if (status == Y_OK) {
                TUpdateSuffixTask suffixes(-1, 0, hangup);
                status = ended(suffixes.Step());
            }
        }
        // Saved after a failure or a cancel too, which keeps what was gathered up to then.
        if (table != nullptr)
            table->Save();
    } else if (appMetaMime && recurse) {
        status = Y_BAD_VALUE;
    } else {
        // Paths come first and refs after them, and the "errors" of the reply follow that order. A
        // ref that gives no path is skipped and has no entry there.
        std::vector<std::string> paths;
        const char* path;
        for (int32 i = 0; message->FindString("path", i, &path) == Y_OK; i++)
            paths.push_back(path);
        entry_ref ref;
        for (int32 i = 0; message->FindRef("ref", i, &ref) == Y_OK; i++) {
            YPath refPath(&ref);
            if (refPath.InitCheck() == Y_OK)
                paths.push_back(refPath.Path());
        }
        // Each path's own status too, in order, for a request of several.
        std::vector<status_t> each;
        // A negative id means that the request can't be cancelled. Otherwise a failing
        // get_sem_count shows that the requester has deleted the semaphore.
        auto stopped = [hangup] {
            int32 count;
            return hangup >= 0 && get_sem_count(hangup, &count) != Y_OK;
        };
        for (const std::string& item : paths) {
            if (stopped()) {
                status = -1;
                break;
            }
            // Each path overwrites the status, so "error" ends up as that of the last path. For
            // three paths where only the second fails, "error" is Y_OK and the failure shows in
            // the second of the "errors". A request without paths gives Y_OK.
            status = update_one(item.c_str(), recurse, appMetaMime, force, stopped);
            each.push_back(status);
        }
        if (each.size() > 1) {
            for (status_t one : each)
                reply.AddInt32("errors", one);
        }
    }
    if (message->IsSourceWaiting()) {
        reply.AddInt32("error", status);
        message->SendReply(&reply, (YHandler*)nullptr);
    }
}

// #pragma mark - TMainMimeWorker

void TMainMimeWorker::SetSampleSource(SampleSource source)
{
    // Passing nullptr brings the live samples back.
    sSampleSource = source != nullptr ? source : live_sample;
}

TMainMimeWorker::TMainMimeWorker(const char* name, int32 priority)
    : TMimeWorker(name, priority), fVolumes(std::make_unique<YVolumeRoster>())
{
    sMainWorker = this;
    // The first idle test measures its load from here, and the quiet time starts here too, so no
    // idle work begins in the first 1200 seconds after construction.
    IdleSample sample = sSampleSource();
    fIdle.cpuSample = sample.cpuActive;
    fIdle.timeSample = fIdle.quietSince = sample.now;
    YVolume boot;
    if (fVolumes->GetBootVolume(&boot) == Y_OK && boot.KnowsQuery())
        EnsureSignatureIndex(boot.Device());
    // The order here is the order of the cycle, as TaskEnded moves through the list by index. The
    // final -1 stands where Update passes its semaphore: these tasks have none to be cancelled by.
    fTasks.push_back(new TUpdateAppsTask(10, fPulsePeriod, false, -1));
    fTasks.push_back(new TMimeSetTask(10, fPulsePeriod, true, false, -1));
    fTasks.push_back(new TUpdateSuffixTask(10, fPulsePeriod, -1));
    fCurrentTask = fTasks[0];
    fTable = std::make_unique<MimeTable>();
    // From here on mime_table() gives this table to all workers; the pointer is lent, and fTable
    // keeps the ownership.
    set_mime_table(fTable.get());
    sniffer_rules();
}

TMainMimeWorker::~TMainMimeWorker()
{
    fVolumes->StopWatching();
    // The idle worker has to end while its task and the table still exist, so this comes before
    // both are freed.
    quit_worker(fIdleWorker);
    fIdleWorker = nullptr;
    // Withdrawn before the table is freed, so mime_table() doesn't hand out a dangling pointer.
    set_mime_table(nullptr);
    fTable.reset();
    if (sMainWorker == this)
        sMainWorker = nullptr;
    // The idle worker, the only other holder of a task, has gone.
    for (TTask* task : fTasks)
        delete task;
    fTasks.clear();
    fCurrentTask = nullptr;
}

// An existing index is left alone. Any failure to read it leads to an attempt to create it, whose
// result is ignored. RetypeApplications queries for this attribute.
void TMainMimeWorker::EnsureSignatureIndex(dev_t device)
{
    index_info info;
    if (fs_stat_index(device, Y_APP_SIGNATURE_ATTR, &info) != Y_OK)
        fs_create_index(device, Y_APP_SIGNATURE_ATTR, Y_MIME_STRING_TYPE, 0);
}

void TMainMimeWorker::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case MIME_UPDATE: {
            bool recurse = message->GetBool("recurse", false);
            // Update turns this combination down at once when recurse is set, so no thread is
            // started just to report the error.
            bool refused = message->GetBool("app_meta_mime", false) && !message->GetBool("all", false);
            if (recurse && !refused) {
                TMimeWorker* updater = new_worker("mime updater", Y_NORMAL_PRIORITY);
                // Queued before Run, so the request is already waiting when the updater's loop
                // starts.
                YMessenger(updater, updater).SendMessage(message, (YHandler*)nullptr);
                updater->Run();
                return;
            }
            Update(message);
            return;
        }
        case MIME_STARTUP:
            StartupWork();
            message->SendReply(Y_REPLY);
            return;
        case MIME_GUESS_TYPE: {
            YMessage reply(MIME_REPLY);
            const char* path;
            status_t status = message->FindString("path", &path);
            std::string type;
            if (status == Y_OK)
                status = guess_file_type(path, &type);
            if (status == Y_OK)
                reply.AddString("type", type.c_str());
            // The status goes into every reply; "type" is added only when the guess succeeded.
            reply.AddInt32("error", status);
            message->SendReply(&reply, (YHandler*)nullptr);
            return;
        }
        case MIME_TASK_ENDED:
            TaskEnded();
            return;
        // Sent because of the watch begun in StartupWork. A volume mounted later gets the
        // signature index just as the boot volume did.
        case Y_NODE_MONITOR: {
            int32 opcode, device;
            if (message->FindInt32("opcode", &opcode) == Y_OK && (uint32)opcode == kNodeMonitorOpcodeMounted
                && message->FindInt32("new device", &device) == Y_OK) {
                YVolume volume(device);
                if (volume.InitCheck() == Y_OK && volume.KnowsQuery())
                    EnsureSignatureIndex(device);
            }
            return;
        }
        default:
            // Y_PULSE takes this way too and comes back to this class's TaskPulse through the
            // virtual call in HandleCommon.
            TMimeWorker::MessageReceived(message);
            return;
    }
}

// The names are converted before anything else here. Retyping runs only when the record that was
// read has an older version than kRecordVersion, and not at all without a record.
void TMainMimeWorker::StartupWork()
{
    ConvertDatabaseNames();
    RegistrarRecord* record = registrar::record();
    if (record != nullptr && record->versionRead < kRecordVersion)
        RetypeApplications();
    fVolumes->StartWatching(YMessenger(this, this));
}

// The registrar's own entry under its original spelling marks a folder that hasn't been converted.
// It is renamed last, so a conversion cut short runs again at the next startup, and one that
// finished is not repeated.
void TMainMimeWorker::ConvertDatabaseNames()
{
    std::string folder = YMimeType::DatabasePath();
    std::string own = folder + "/" ROSTER_MIME_SIG;
    struct stat st;
    if (lstat(own.c_str(), &st) != 0)
        return;
    YMessage types;
    YMimeType::GetInstalledTypes(&types);
    const char* type;
    for (int32 i = 0; types.FindString("types", i, &type) == Y_OK; i++) {
        if (std::strcmp(type, ROSTER_MIME_SIG) == 0)
            continue;
        std::string oldPath = folder + "/" + type;
        std::string newPath = oldPath;
        // Only the part after the folder is lowered, as the folder's own path must stay as it is.
        // "image/X-Foo" becomes "image/x-foo".
        std::transform(newPath.begin() + (ptrdiff_t)folder.size(), newPath.end(),
            newPath.begin() + (ptrdiff_t)folder.size(), [](unsigned char c) { return std::tolower(c); });
        // When both spellings exist, the lower-case entry is kept and the other one is removed; a
        // rename would have replaced the lower-case one.
        if (oldPath != newPath && lstat(newPath.c_str(), &st) == 0) {
            unlink(oldPath.c_str());
            continue;
        }
        YNode node(oldPath.c_str());
        if (node.InitCheck() != Y_OK)
            continue;
        // The rename loses the original spelling, so it is first stored in an attribute, with its
        // terminating zero included in the length.
        node.WriteAttr(META_TYPE_ATTR, Y_STRING_TYPE, 0, type, std::strlen(type) + 1);
        if (oldPath != newPath)
            rename(oldPath.c_str(), newPath.c_str());
    }
    // Brings the other entries to the disk before the marking entry is renamed. Otherwise a crash
    // could leave the folder looking converted with changes lost.
    sync();
    YNode node(own.c_str());
    if (node.InitCheck() == Y_OK)
        node.WriteAttr(META_TYPE_ATTR, Y_STRING_TYPE, 0, ROSTER_MIME_SIG, std::strlen(ROSTER_MIME_SIG) + 1);
    std::string lowerOwn = folder + "/application/x-vnd.yeb-rost";
    rename(own.c_str(), lowerOwn.c_str());
    sync();
}

void TMainMimeWorker::RetypeApplications()
{
    YVolume boot;
    if (fVolumes->GetBootVolume(&boot) != Y_OK || boot.IsReadOnly())
        return;
    TQueryWalker walker(Y_APP_SIGNATURE_ATTR " = *");
    entry_ref ref;
    while (walker.GetNextRef(&ref) == Y_OK) {
        // Only applications on the boot volume are retyped, whatever else the query finds.
        if (ref.device != boot.Device())
            continue;
        YPath path(&ref);
        if (path.InitCheck() != Y_OK)
            continue;
        // Read-only, as for typing: a program must stay startable.
        YFile file(path.Path(), Y_READ_ONLY);
        if (file.InitCheck() != Y_OK)
            continue;
        YAppFileInfo info(&file);
        // Starts out empty and the result of GetType isn't checked, so a file without a type goes
        // on to the sniffing.
        char type[Y_MIME_TYPE_LENGTH] = "";
        info.GetType(type);
        if (strcasecmp(type, Y_PE_APP_MIME_TYPE) == 0)
            continue;
        uint8 head[32];
        ssize_t got = file.ReadAt(0, head, sizeof(head));
        // A file shorter than 32 bytes is passed over, as is one that can't be read.
        if (got != (ssize_t)sizeof(head))
            continue;
        std::string sniffed;
        sniff(path.Path(), head, sizeof(head), mime_table(), &sniffed);
        // The type is changed only when the content agrees; other applications keep the type they
        // have.
        if (strcasecmp(sniffed.c_str(), Y_PE_APP_MIME_TYPE) == 0)
            info.SetType(Y_PE_APP_MIME_TYPE);
    }
}

void TMainMimeWorker::TaskPulse()
{
    // Starting from 10, the count passes 0 on the tenth pulse and falls below it on the eleventh,
    // so the table is saved on every eleventh pulse.
    if (--fSaveCountdown < 0) {
        fSaveCountdown = 10;
        if (fTable)
            fTable->Save();
    }
    RegistrarRecord* record = registrar::record();
    bool idle = idle_test(&fIdle, sSampleSource(), fIdleWorker != nullptr,
        record != nullptr ? record->lastCycle : 0);
    if (idle && fIdleWorker == nullptr && fCurrentTask != nullptr) {
        fIdleWorker = new_worker(fCurrentTask->Name(), Y_NORMAL_PRIORITY);
        // The task is set before Run, while no other thread is using the worker yet.
        fIdleWorker->SetTask(fCurrentTask);
        fIdleWorker->Run();
    }
    // Holding the list's lock keeps the workers alive during the loop, since a destructor must
    // take it first.
    YAutolock lock(worker_lock());
    for (TMimeWorker* worker : workers()) {
        if (worker == this)
            continue;
        if (!idle) {
            // When the machine gets busy only the idle worker is sent away; updaters finish their
            // requests. fCurrentTask stays, so the next idle time goes on with the same task.
            if (worker == fIdleWorker) {
                fIdleWorker = nullptr;
                worker->PostMessage(Y_QUIT_REQUESTED);
            }
            continue;
        }
        // With the default period of 5 the count drops from 5 to 0, a pulse is posted and the
        // count is 5 again: one pulse for each of the main worker's. A period of 10 would give one
        // for every second pulse.
        int32 countdown = worker->PulseCountdown() - 5;
        if (countdown < 1) {
            countdown = worker->PulsePeriod();
            worker->PostMessage(Y_PULSE);
        }
        worker->SetPulseCountdown(countdown);
    }
}

void TMainMimeWorker::TaskEnded()
{
    // With three tasks the index goes 0, 1, 2 and then back to 0, which completes a cycle.
    fTaskIndex++;
    if (fTaskIndex >= (int32)fTasks.size()) {
        fTaskIndex = 0;
        fCurrentTask = fTasks[0];
        if (RegistrarRecord* record = registrar::record())
            record->lastCycle = (int32)time(nullptr);
        quit_worker(fIdleWorker);
        fIdleWorker = nullptr;
        return;
    }
    // Set even if the idle worker has been sent away meanwhile; the next one then starts with this
    // task.
    fCurrentTask = fTasks[fTaskIndex];
    if (TMimeWorker* idle = lock_worker(listed_worker(fIdleWorker))) {
        // Done under the worker's own lock because its thread reads the task pointer on each
        // pulse. The lock must be given back here, as the worker goes on running.
        idle->SetTask(fCurrentTask);
        idle->Unlock();
    }
}

}   // namespace registrar
