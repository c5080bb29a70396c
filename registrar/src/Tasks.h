#pragma once
// The long jobs of the MIME database, each worked through in slices:
// "mime_set" types files (changed since the last pass, by query, or every
// file of every volume), "update_apps" updates the database entries of the
// applications, "update_suffix" rebuilds the extension map. A budgeted task
// adapts its items per slice so that a slice takes 10 to 20 percent of its
// slice time; an unbudgeted one runs to the end of its walk in one slice.
//
// Thread safety: a task runs on the worker that holds it; the main worker
// only swaps tasks between slices, under that worker's lock.

#include "YMessage.h"
#include "ground/Types.h"

#include <memory>

class YEntryList;

namespace registrar {

class TTask {
public:
    virtual ~TTask();
    // One slice: 0 when the budget ran out and work remains, else the
    // status that ended the work (Y_ENTRY_NOT_FOUND: the walk is done).
    virtual status_t Step() = 0;
    virtual const char* Name() const = 0;
    virtual status_t Released();
};

class TAutoStoppingTask : public TTask {
public:
    // A negative budget means none; hangupSem < 0 means none.
    TAutoStoppingTask(int32 budget, int32 sliceSeconds, sem_id hangupSem);
    ~TAutoStoppingTask() override;

    status_t Step() override;
    bool HungUp() const;
    int32 Budget() const { return fItemsPerSlice; }

    // The adaptive budget after a slice of `elapsed` microseconds; never
    // below one item.
    static int32 AdaptBudget(int32 budget, bigtime_t elapsed, int32 sliceSeconds);

protected:
    virtual status_t DoWork(bigtime_t* elapsed) = 0;
    // The shared loop of DoWork: prepares the source when there is none,
    // then takes items until the budget, a hang-up or the end.
    status_t RunItems(bigtime_t* elapsed);
    virtual status_t PrepareSource() = 0;
    // The next item; Y_ENTRY_NOT_FOUND at the end.
    virtual status_t NextItem() = 0;
    virtual void EndAction() {}

    std::unique_ptr<YEntryList> fWalker;
    int32 fItemsPerSlice;
    int32 fSliceSeconds;
    bool fUnlimited;
    sem_id fHangupSem;
};

class TMimeSetTask : public TAutoStoppingTask {
public:
    TMimeSetTask(int32 budget, int32 sliceSeconds, bool useQuery, bool force, sem_id hangupSem);
    const char* Name() const override { return "mime_set"; }

protected:
    status_t DoWork(bigtime_t* elapsed) override { return RunItems(elapsed); }
    status_t PrepareSource() override;
    status_t NextItem() override;
    void EndAction() override;

private:
    bool fUseQuery;
    bool fForce;
};

class TUpdateAppsTask : public TAutoStoppingTask {
public:
    TUpdateAppsTask(int32 budget, int32 sliceSeconds, bool force, sem_id hangupSem);
    const char* Name() const override { return "update_apps"; }

protected:
    status_t DoWork(bigtime_t* elapsed) override { return RunItems(elapsed); }
    status_t PrepareSource() override;
    status_t NextItem() override;

private:
    bool fForce;
};

class TUpdateSuffixTask : public TAutoStoppingTask {
public:
    TUpdateSuffixTask(int32 budget, int32 sliceSeconds, sem_id hangupSem);
    const char* Name() const override { return "update_suffix"; }

protected:
    status_t DoWork(bigtime_t* elapsed) override { return RunItems(elapsed); }
    status_t PrepareSource() override;
    status_t NextItem() override;

private:
    YMessage fTypes;
    int32 fTypeIndex = 0;
};

}   // namespace registrar
