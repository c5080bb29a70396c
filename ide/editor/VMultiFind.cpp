// The search over a list of files: the engine's side. The loop runs on the
// "multifind" thread; it reaches the windows only through the hooks, locks a
// text window only while it reads or changes that window's text, and never
// holds two window locks at once.

#include "VFindThing.h"

#include "TextRoutines.h"
#include "VIDETextView.h"

#include "File.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Smallest allocation for reading files from disk, so that a run of small files shares one buffer
// instead of growing it each time.
constexpr int64 kMinimumReadBuffer = 16383;

// Set only while Execute runs the loop on this thread. Other threads see null here, so
// SearchStopped answers false for a search made outside the loop.
thread_local VMultiFindThread* sCurrentSearch = nullptr;

} // namespace

VMultiFindThread::VMultiFindThread(VFindThing* engine)
    : VThread("multifind", 10), fEngine(engine)
{
}

VMultiFindThread::~VMultiFindThread() = default;

int32 VMultiFindThread::Execute()
{
    VFindThing* engine = fEngine;
    sCurrentSearch = this;
    const bool found = engine->MultiFind(this);
    // Both this thread and Cancel can end the search, and ClaimEnd lets just one of them call
    // MultiFindDone.
    if (!IsCancelled() && engine->ClaimEnd(this))
        engine->MultiFindDone(found);
    // The engine may go away from here on.
    sCurrentSearch = nullptr;
    // This has to be the last use of the engine: once the count drops, whoever waits in
    // WaitForThreads may go on and destroy it.
    engine->ThreadEnded();
    return 0;
}

bool VFindThing::SearchStopped()
{
    return sCurrentSearch != nullptr && sCurrentSearch->IsCancelled();
}

// Idle means that the end of the last search was reported, not that its thread is gone. After
// Cancel the engine is idle while the loop may still be busy with its file, which is why
// StartMultiFind also waits for the running threads.
bool VFindThing::IsIdle()
{
    std::lock_guard lock(fMultiLock);
    return fThread == nullptr;
}

// A negative timeout waits without limit. Otherwise it is in microseconds, and false means that a
// thread was still running when it ran out.
bool VFindThing::WaitForThreads(bigtime_t timeout)
{
    std::unique_lock lock(fMultiLock);
    if (timeout < 0) {
        fThreadsGone.wait(lock, [this] { return fRunningThreads == 0; });
        return true;
    }
    return fThreadsGone.wait_for(lock, std::chrono::microseconds(timeout),
        [this] { return fRunningThreads == 0; });
}

bool VFindThing::ClaimEnd(VMultiFindThread* thread)
{
    std::lock_guard lock(fMultiLock);
    // Comparing the thread matters after a stop: a new search clears fEndClaimed, and the old
    // thread must not claim the end of the new one.
    if (fThread != thread || fEndClaimed)
        return false;
    fEndClaimed = true;
    return true;
}

void VFindThing::ThreadEnded()
{
    std::lock_guard lock(fMultiLock);
    --fRunningThreads;
    // Notified under the lock, so a waiter cannot return before notify_all is through with the
    // condition variable.
    fThreadsGone.notify_all();
}

bool VFindThing::StartMultiFind()
{
    if (fHooks == nullptr)
        return false;
    if (!IsIdle())
        return false;
    // A stopped search may still be finishing its file; two loops never
    // run at once on one engine.
    if (!WaitForThreads(fStoppedSearchWait)) {
        // The flag belongs to the start that failed; left set, it would make the next ordinary
        // search count as a "next file" command.
        fNextFileCommand = false;
        fHooks->ReportStartFailure(Y_BUSY);
        return false;
    }
    if (fSettings.batch)
        fHooks->PrepareMessages();
    // Staying in one file applies only to a single find that continues where it was: a batch, a
    // fresh start and the next-file command go on through the list.
    fSettings.stopInEffect = fSettings.stopAtEndOfFile && !fSettings.batch
        && !fSettings.freshStart && !fNextFileCommand;
    // The loop ends when the index comes back to this file.
    fStartFile = fCurrentFile;
    fReplacedAny = false;
    VMultiFindThread* thread = new VMultiFindThread(this);
    {
        std::lock_guard lock(fMultiLock);
        fThread = thread;
        fEndClaimed = false;
        // Registered before Resume, since the thread may run to its end before Resume returns, and
        // ClaimEnd and ThreadEnded rely on these fields.
        ++fRunningThreads;
    }
    const status_t status = thread->Resume();
    if (status != Y_OK) {
        {
            // The thread never ran, so nobody else will call ThreadEnded for it: the registration
            // is taken back here.
            std::lock_guard lock(fMultiLock);
            fThread = nullptr;
            --fRunningThreads;
            fThreadsGone.notify_all();
        }
        delete thread;
        fNextFileCommand = false;
        fHooks->ReportStartFailure(status);
        return false;
    }
    return true;
}

// The index moves before the start, so the new file also becomes fStartFile, and the flag makes
// MultiFind ignore the selection there.
bool VFindThing::FindInNextFile()
{
    NextFile();
    fNextFileCommand = true;
    return StartMultiFind();
}

// Without wrap the index may come to rest at count or at -1, which MultiFind reads as the end of
// the list. Going forward from file 2 of three gives 0 with wrap and 3 without.
void VFindThing::NextFile()
{
    const int32 count = fHooks != nullptr ? fHooks->CountFiles() : 0;
    if (fSettings.forward) {
        ++fCurrentFile;
        if (fSettings.wrap && fCurrentFile >= count)
            fCurrentFile = 0;
    } else {
        --fCurrentFile;
        if (fSettings.wrap && fCurrentFile < 0)
            fCurrentFile = count - 1;
    }
}

void VFindThing::ResetFileIndex()
{
    fCurrentFile = fStartFile = fHooks != nullptr ? fHooks->ListCurrentFile() : 0;
}

// Ends the search for the user at once, while the thread finishes its file in the background. Does
// nothing when no search runs or its end is already claimed.
void VFindThing::Cancel()
{
    {
        std::lock_guard lock(fMultiLock);
        if (fThread == nullptr || fEndClaimed)
            return;
        fThread->Cancel();
        fEndClaimed = true;
        // The loop may be asleep in OpenFileAndWait. fWaitReleased tells it that this release came
        // from the stop and not from an opened window.
        if (fWaitSemaphore >= 0) {
            fWaitReleased = true;
            release_sem(fWaitSemaphore);
        }
    }
    // Called after the lock is given up, because MultiFindDone takes it again. Passing true avoids
    // the beep and, outside a batch, keeps the place in the list.
    MultiFindDone(true);
}

void VFindThing::MultiFindDone(bool found)
{
    // A finished batch or a failed search starts over at the first file next time. The place is
    // kept when the search was bound to one file, or when the next-file command ran without wrap.
    if ((fSettings.batch || !found) && !fSettings.stopInEffect
        && (!fNextFileCommand || fSettings.wrap)) {
        fStartFile = 0;
        fCurrentFile = 0;
    }
    fNextFileCommand = false;
    if (fHooks != nullptr)
        fHooks->SearchDone(found);
    if (found && fSettings.batch) {
        if (fHooks != nullptr)
            fHooks->ShowMessages();
    } else if (!found && !fReplacedAny) {
        // A Replace All that replaced something found what it looked for.
        Beep();
    }
    // Idle only now: a search asked for while this one was ending is
    // refused rather than mixed with its end.
    std::lock_guard lock(fMultiLock);
    fThread = nullptr;
}

// Has the application open the file, waits for its window and replaces there. True tells MultiFind
// to end the loop: the wait failed, ran out or was stopped, or there was no semaphore to wait on.
// The semaphore is made on first use and reused for later files; the caller deletes it.
bool VFindThing::OpenFileAndWait(sem_id* semaphore, const entry_ref& ref)
{
    if (*semaphore == 0)
        *semaphore = create_sem(0, "OpenFile");
    if (*semaphore < 0) {
        fHooks->OpenFile(ref, nullptr, -1);
        return true;
    }
    fHooks->OpenFile(ref, nullptr, *semaphore);
    {
        // Checking the claim and publishing the semaphore under one lock leaves no gap: Cancel
        // either came before and is seen here, or comes later and finds a semaphore to release.
        std::lock_guard lock(fMultiLock);
        if (fEndClaimed)
            return true;   // stopped while the request went out
        fWaitSemaphore = *semaphore;
        fWaitReleased = false;
    }
    // The wait is bounded: an application that never opens the file (or
    // not as a text window) does not hold the search for ever, and Stop
    // releases it at once.
    const status_t status = acquire_sem_etc(*semaphore, 1, Y_RELATIVE_TIMEOUT, fOpenFileTimeout);
    bool released;
    {
        std::lock_guard lock(fMultiLock);
        fWaitSemaphore = -1;
        released = fWaitReleased;
    }
    // A release by Cancel also gives Y_OK, so the status alone does not show that the window is
    // there.
    if (status != Y_OK || released)
        return true;
    if (VIDETextView* view = fHooks->LockTextWindow(ref)) {
        if (ReplaceAll(view, false) > 0)
            fReplacedAny = true;
        fHooks->UnlockTextWindow(view, false);
    }
    return false;
}

// Handles one file per turn: the text of its open window if it has one, else the file read from
// disk. Answers whether a find or batch search hit anything; replacements are remembered in
// fReplacedAny instead.
bool VFindThing::MultiFind(VMultiFindThread* thread)
{
    // On a first visit an open window is searched from its start, or from its end when going
    // backward, instead of from the selection.
    bool firstVisit = fSettings.freshStart || fNextFileCommand;
    bool found = false;
    bool anythingFound = false;
    bool openFailed = false;
    sem_id semaphore = 0;
    char* buffer = nullptr;
    int64 capacity = 0;
    const bool forward = fSettings.forward;
    while (!thread->IsCancelled()) {
        // Asked again on each turn, as the list may change while the loop runs.
        const int32 count = fHooks->CountFiles();
        entry_ref ref;
        std::string name;
        bool hasRef = false;
        if (fCurrentFile >= 0 && fCurrentFile < count)
            hasRef = fHooks->GetFileRef(fCurrentFile, &ref, &name);
        bool regexError = false;
        if (hasRef) {
            fHooks->SetCurrentFile(fCurrentFile);
            VIDETextView* view = fHooks->LockTextWindow(ref);
            const char* text = "";
            int32 length = 0;
            if (view != nullptr) {
                // This points into the window's own text, so the window stays locked until the
                // search of this file is over.
                text = view->Text();
                length = view->TextLength();
            } else {
                YFile file(&ref, Y_READ_ONLY);
                off_t size = 0;
                if (file.InitCheck() != Y_OK || file.GetSize(&size) != Y_OK || size < 0)
                    size = 0;
                // Offsets are int32, and one more byte is needed for the terminator.
                size = std::min<off_t>(size, INT32_MAX - 1);
                if (size > 0 && (buffer == nullptr || capacity < size)) {
                    std::free(buffer);
                    capacity = std::max<int64>(size, kMinimumReadBuffer);
                    buffer = static_cast<char*>(std::malloc(size_t(capacity) + 1));
                    if (buffer == nullptr)
                        capacity = 0;
                }
                if (buffer != nullptr) {
                    int64 got = 0;
                    while (got < size) {
                        const ssize_t n = file.Read(buffer + got, size_t(size - got));
                        if (n <= 0)
                            break;   // what was read is searched
                        got += n;
                    }
                    // Ends the text at what was really read. For an empty file after a larger one,
                    // got is 0, and this keeps the previous file's text from being searched.
                    buffer[got] = '\0';
                    const int32 kind = GetLineEndKind(buffer);
                    if (kind != 0)
                        ConvertLineEnds(buffer, &got, kind);
                    text = buffer;
                    // Taken after the conversion, which can change the length through got.
                    length = int32(got);
                }
            }
            bool activate = false;
            int32 r = 0, n = 0;
            if (fSettings.batch) {
                found = BatchFindInText(text, length, &ref, name.c_str());
            } else if (fSettings.replaceAll) {
                if (view != nullptr) {
                    // Replace All changes open windows directly. A file on disk is opened only
                    // when a first search finds a match in it.
                    if (ReplaceAll(view, false) > 0)
                        fReplacedAny = true;
                } else if (FindInText(text, length, 0, &r, &n, false) && !thread->IsCancelled()) {
                    regexError = fErrorReported;
                    openFailed = OpenFileAndWait(&semaphore, ref);
                }
                // Keeps the loop going to the next file, even after a replacement.
                found = false;
            } else if (view != nullptr) {
                int32 start;
                if (firstVisit) {
                    start = forward ? 0 : length - 1;
                } else {
                    int32 s, e;
                    view->GetSelection(&s, &e);
                    // Starting beyond the selection keeps the match selected last time from being
                    // found again.
                    start = forward ? e : s;
                }
                found = FindInText(text, length, start, &r, &n, false);
                if (found) {
                    view->Select(r, r + n);
                    view->ScrollToSelection();
                    activate = true;
                }
            } else {
                found = FindInText(text, length, forward ? 0 : length - 1, &r, &n, false);
                // A stopped search opens nothing more.
                if (found && !thread->IsCancelled()) {
                    BatchFindRecord place;
                    place.line = int32(std::count(text, text + r, '\n'));
                    place.offset = r;
                    place.length = n;
                    // A match of 40 bytes leaves its first 31 in the record.
                    place.tokenTextLength = std::min(n, 31);
                    std::memcpy(place.tokenText, text + r, size_t(place.tokenTextLength));
                    std::strncpy(place.name, name.c_str(), sizeof(place.name) - 1);
                    place.hasRef = true;
                    place.ref = ref;
                    fHooks->OpenFile(ref, &place, -1);
                }
            }
            regexError = regexError || fErrorReported;
            if (view != nullptr)
                fHooks->UnlockTextWindow(view, activate);
        }
        if (thread->IsCancelled())
            break;   // stopped: the file it was on is done
        // A single find that hit keeps its index, so the next one continues in the same file. With
        // stopInEffect the index does not move at all.
        if (!fSettings.stopInEffect) {
            if (fSettings.batch || !found) {
                NextFile();
                firstVisit = true;
            } else {
                firstVisit = false;
            }
        } else {
            firstVisit = false;
        }
        const bool shown = !fSettings.batch && found && !fSettings.replaceAll;
        anythingFound = anythingFound || found;
        // With wrap and three files, a search from file 1 visits 1, 2 and 0, then comes back to 1
        // and ends. Without wrap it visits 1 and 2 and ends at index 3.
        if (shown || (forward && fCurrentFile >= count) || (!forward && fCurrentFile < 0)
            || fCurrentFile == fStartFile || fSettings.stopInEffect || regexError || openFailed)
            break;
    }
    std::free(buffer);
    // Zero means that none was needed, a negative value that creating it failed.
    if (semaphore > 0)
        delete_sem(semaphore);
    return anythingFound;
}
