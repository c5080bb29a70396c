/*
 * Works through long jobs a slice at a time. Step() runs DoWork(), which in the tasks here is
 * RunItems(): it calls PrepareSource() when there is no walker, then NextItem() until the budget,
 * a hang-up or the end stops it. fWalker carries the position from slice to slice and is dropped
 * on a negative status, so that the next Step() prepares a new source.
 */
#include "Tasks.h"

#include "FileTyping.h"
#include "MimeTable.h"
#include "RegistrarRecord.h"

#include "Entry.h"
#include "MimeType.h"
#include "Path.h"
#include "QueryWalker.h"
#include "VolWalker.h"
#include "YAutolock.h"
#include "YStopWatch.h"
#include "ground/Kernel.h"

#include <cstdio>
#include <ctime>

namespace registrar {

TTask::~TTask() = default;

status_t TTask::Released()
{
    return Y_OK;
}

TAutoStoppingTask::TAutoStoppingTask(int32 budget, int32 sliceSeconds, sem_id hangupSem)
    : fItemsPerSlice(budget), fSliceSeconds(sliceSeconds), fUnlimited(budget < 0), fHangupSem(hangupSem)
{
}

TAutoStoppingTask::~TAutoStoppingTask() = default;

// Deleting the semaphore is the signal, as get_sem_count() then fails; the count itself is not
// used.
bool TAutoStoppingTask::HungUp() const
{
    int32 count;
    return fHangupSem >= 0 && get_sem_count(fHangupSem, &count) != Y_OK;
}

// Between 10 and 20 percent of the slice time the budget stays; outside, it is scaled back into
// that band. With 100 items and 10 seconds, a slice of 4 seconds gives 100 * 0.2 / 0.4 = 50 items,
// one of 0.5 seconds 100 * 0.15 / 0.05 = 300.
int32 TAutoStoppingTask::AdaptBudget(int32 budget, bigtime_t elapsed, int32 sliceSeconds)
{
    if (sliceSeconds <= 0)
        return budget;
    double ratio = (double)elapsed / ((double)sliceSeconds * 1000000.0);
    double next = budget;
    if (ratio > 0.2)
        next = budget * 0.2 / ratio;
    else if (ratio < 0.1)
        next = ratio > 0 ? budget * 0.15 / ratio : budget * 1.5;
    // Clamped before the cast, which is undefined for a double outside the int32 range.
    if (next > 1000000)
        next = 1000000;
    int32 result = (int32)next;
    return result < 1 ? 1 : result;
}

status_t TAutoStoppingTask::Step()
{
    bigtime_t elapsed = 0;
    status_t status = DoWork(&elapsed);
    // A slice that ended early leaves the budget alone, since its time does not stand for
    // fItemsPerSlice items.
    if (status < 0)
        fWalker.reset();
    else if (status == Y_OK && !fUnlimited)
        fItemsPerSlice = AdaptBudget(fItemsPerSlice, elapsed, fSliceSeconds);
    return status;
}

status_t TAutoStoppingTask::RunItems(bigtime_t* elapsed)
{
    bigtime_t start = system_time();
    status_t status = Y_OK;
    if (!fWalker) {
        status = PrepareSource();
        if (status != Y_OK) {
            *elapsed = system_time() - start;
            return status;
        }
    }
    for (int32 done = 0;; done++) {
        // Tested before an item is taken, so none is fetched and then dropped when the budget is
        // used up.
        if (!fUnlimited && done >= fItemsPerSlice) {
            status = Y_OK;
            break;
        }
        if (HungUp()) {
            status = -1;
            break;
        }
        status = NextItem();
        if (status == Y_ENTRY_NOT_FOUND) {
            // A hang-up does not get here, so a pass cut short by one leaves modifiedBound where
            // it was.
            EndAction();
            break;
        }
        if (status != Y_OK)
            break;
    }
    *elapsed = system_time() - start;
    return status;
}

// #pragma mark - mime_set

TMimeSetTask::TMimeSetTask(int32 budget, int32 sliceSeconds, bool useQuery, bool force, sem_id hangupSem)
    : TAutoStoppingTask(budget, sliceSeconds, hangupSem), fUseQuery(useQuery), fForce(force)
{
}

status_t TMimeSetTask::PrepareSource()
{
    if (fUseQuery) {
        RegistrarRecord* record = registrar::record();
        int32 bound = record != nullptr ? record->modifiedBound : kDefaultModifiedBound;
        // Noted before the query is made, so files changed later during this pass come up again in
        // the next.
        if (record != nullptr)
            record->passStart = (int32)time(nullptr);
        char predicate[64];
        snprintf(predicate, sizeof(predicate), "last_modified > %d", (int)bound);
        fWalker = std::make_unique<TQueryWalker>(predicate);
    } else {
        fWalker = std::make_unique<TVolWalker>(true, true);
    }
    return Y_OK;
}

status_t TMimeSetTask::NextItem()
{
    entry_ref ref;
    status_t status = fWalker->GetNextRef(&ref);
    if (status != Y_OK)
        return Y_ENTRY_NOT_FOUND;
    YPath path(&ref);
    // An entry without a usable path is passed over, and the walk goes on.
    if (path.InitCheck() == Y_OK)
        set_file_type(path.Path(), fForce);
    return Y_OK;
}

void TMimeSetTask::EndAction()
{
    RegistrarRecord* record = registrar::record();
    // Only the query pass sets passStart, so only it may move the bound.
    if (fUseQuery && record != nullptr)
        record->modifiedBound = record->passStart;
}

// #pragma mark - update_apps

TUpdateAppsTask::TUpdateAppsTask(int32 budget, int32 sliceSeconds, bool force, sem_id hangupSem)
    : TAutoStoppingTask(budget, sliceSeconds, hangupSem), fForce(force)
{
}

status_t TUpdateAppsTask::PrepareSource()
{
    fWalker = std::make_unique<TQueryWalker>(Y_APP_SIGNATURE_ATTR " = *");
    return Y_OK;
}

status_t TUpdateAppsTask::NextItem()
{
    entry_ref ref;
    if (fWalker->GetNextRef(&ref) != Y_OK)
        return Y_ENTRY_NOT_FOUND;
    YPath path(&ref);
    if (path.InitCheck() == Y_OK)
        update_app_mime(path.Path(), fForce);
    return Y_OK;
}

// #pragma mark - update_suffix

// The walk of this task is over the installed types, not entries: a
// placeholder walker marks a walk in progress.
namespace {
// RunItems() takes a null fWalker as the call to prepare. This empty list only fills that pointer;
// NextItem() reads fTypes instead.
class TypeWalkMarker : public YEntryList {
public:
    status_t GetNextEntry(YEntry*, bool) override { return Y_ENTRY_NOT_FOUND; }
    status_t GetNextRef(entry_ref*) override { return Y_ENTRY_NOT_FOUND; }
    int32 GetNextDirents(struct dirent*, size_t, int32) override { return 0; }
    status_t Rewind() override { return Y_OK; }
    int32 CountEntries() override { return 0; }
};
}   // namespace

TUpdateSuffixTask::TUpdateSuffixTask(int32 budget, int32 sliceSeconds, sem_id hangupSem)
    : TAutoStoppingTask(budget, sliceSeconds, hangupSem)
{
}

status_t TUpdateSuffixTask::PrepareSource()
{
    // After a hang-up fTypeIndex may be above 0, and the walk then resumes in the list already
    // fetched.
    if (fTypeIndex == 0) {
        fTypes.MakeEmpty();
        YMimeType::GetInstalledTypes(&fTypes);
    }
    fWalker = std::make_unique<TypeWalkMarker>();
    return Y_OK;
}

status_t TUpdateSuffixTask::NextItem()
{
    const char* type;
    if (fTypes.FindString("types", fTypeIndex, &type) != Y_OK) {
        // Back at 0, the next walk fetches the installed types afresh.
        fTypeIndex = 0;
        fTypes.MakeEmpty();
        return Y_ENTRY_NOT_FOUND;
    }
    fTypeIndex++;
    YMimeType mime(type);
    YMessage extensions;
    if (mime.IsValid() && mime.GetFileExtensions(&extensions) == Y_OK) {
        if (MimeTable* table = mime_table()) {
            // Locked anew for each type, so other users of the table can get in between.
            YAutolock lock(table);
            table->SetExtensions(type, &extensions, nullptr);
        }
    }
    return Y_OK;
}

}   // namespace registrar
