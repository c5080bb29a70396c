#pragma once
// The MIME workers: loopers that serve the MIME requests (180 to 220), so
// that slow work on the disk never holds up the roster. The main worker
// ("main_mime") receives every MIME request, answers most itself, hands a
// recursive update to a "mime updater" worker of its own, and runs the
// idle-time tasks on a further worker while the machine is idle.
//
// Thread safety: each worker is a looper; the worker list is guarded by
// "worker_lock"; the MIME table by its own lock.

#include "YLooper.h"

#include <memory>
#include <vector>

class YVolumeRoster;

namespace registrar {

class MimeTable;
class TTask;

class TMimeWorker : public YLooper {
public:
    TMimeWorker(const char* name, int32 priority);
    ~TMimeWorker() override;

    void MessageReceived(YMessage* message) override;
    virtual void TaskPulse();

    void SetTask(TTask* task) { fTask = task; }
    TTask* Task() const { return fTask; }
    int32 PulseCountdown() const { return fPulseCountdown; }
    void SetPulseCountdown(int32 countdown) { fPulseCountdown = countdown; }
    int32 PulsePeriod() const { return fPulsePeriod; }

protected:
    // The requests that any worker serves; false when the code is not one.
    bool HandleCommon(YMessage* message);
    // Request 183.
    void Update(YMessage* message);

    int32 fPulsePeriod = 5;
    int32 fPulseCountdown = 5;
    TTask* fTask = nullptr;   // not owned
};

// What the idle test looks at.
struct IdleSample {
    bigtime_t cpuActive;    // the processors' mean active time (microseconds)
    bigtime_t now;          // system_time
    int32 seconds;          // the real time clock
    bigtime_t userIdle;     // time since the last input (microseconds)
};

struct IdleState {
    bigtime_t cpuSample = 0;
    bigtime_t timeSample = 0;
    bigtime_t quietSince = 0;
};

// The idle test: true when the last full cycle of idle-time tasks ended
// more than 1800 s ago, the user has not touched the input for 1200 s and
// the load has stayed at or below 0.25 for 1200 s. Renews the samples.
bool idle_test(IdleState* state, const IdleSample& sample, bool hasIdleWorker, int32 lastCycle);

class TMainMimeWorker : public TMimeWorker {
public:
    TMainMimeWorker(const char* name, int32 priority);
    ~TMainMimeWorker() override;

    void MessageReceived(YMessage* message) override;
    void TaskPulse() override;

    const std::vector<TTask*>& Tasks() const { return fTasks; }
    TTask* CurrentTask() const { return fCurrentTask; }
    TMimeWorker* IdleWorker() const { return fIdleWorker; }

    // The samples of the idle test; tests replace the source.
    using SampleSource = IdleSample (*)();
    static void SetSampleSource(SampleSource source);

private:
    void StartupWork();
    void TaskEnded();
    void ConvertDatabaseNames();
    void RetypeApplications();
    static void EnsureSignatureIndex(dev_t device);

    std::vector<TTask*> fTasks;
    std::unique_ptr<YVolumeRoster> fVolumes;
    TMimeWorker* fIdleWorker = nullptr;
    TTask* fCurrentTask = nullptr;
    std::unique_ptr<MimeTable> fTable;
    int32 fTaskIndex = 0;
    int32 fSaveCountdown = 10;
    IdleState fIdle;
};

// The worker factory: the first worker made is the main one.
TMimeWorker* new_worker(const char* name, int32 priority);
TMainMimeWorker* main_worker();
// Asks every worker to quit, the main one last (the shutdown sequence).
void stop_all_workers();

// The processors' mean active time, and the user's idle time.
bigtime_t mean_cpu_active_time();
bigtime_t user_idle_time();

}   // namespace registrar
