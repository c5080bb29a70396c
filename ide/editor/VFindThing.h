#pragma once
// VFindThing: the find window's search object. It keeps a copy of the find
// settings and runs every single-text search and replacement: find next or
// previous (wrapping or not), test the selection, replace, replace and find,
// replace all, and the batch find that lists every occurrence of a text.
// Its regular-expression matcher is its own, so searches in two find objects
// never share state. It runs on the thread of the window that asked.

#include "RegexMatcher.h"
#include "VThread.h"

#include <ground/Kernel.h>
#include <ground/Types.h>

#include "Entry.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class VFindThing;
class VIDETextView;
class VMultiFindThread;

struct FindSettings {
    bool batch = false;
    bool wrap = false;
    bool ignoreCase = false;
    bool entireWord = false;
    bool regularExpression = false;
    bool multiFile = false;
    bool stopAtEndOfFile = false;
    bool freshStart = false;
    bool stopInEffect = false;
    bool forward = true;
    bool replaceAll = false;
    char findString[256] = {};
    char replaceString[256] = {};
    // Set when the find text given was longer than findString holds: such a
    // search is refused with the engine's size error rather than cut.
    bool findStringTooLong = false;

    void SetFindString(const char* text);
    void SetReplaceString(const char* text);
};

// One occurrence a batch find lists: the fields of a message-window record.
struct BatchFindRecord {
    int32 line = 0;            // 0-based line of the occurrence
    char name[256] = {};       // the text's name (the window title)
    char lineText[256] = {};   // its line, up to the line end, at most 255 bytes
    int32 offset = 0;          // token: where the occurrence lies
    int32 length = 0;
    int32 tokenTextLength = 0; // min(length, 31)
    char tokenText[32] = {};
    bool hasRef = false;       // the file searched, when the text is one
    entry_ref ref;
};

// What a search over a list of files needs of the windows around it: the
// find window gives the list and the arrow, the application opens files and
// the text windows show them. All calls come from the search thread except
// SearchDone, which comes from whoever ends the search.
class VMultiFindHooks {
public:
    virtual ~VMultiFindHooks() = default;

    virtual int32 CountFiles() = 0;
    // False when there is no file at the index or it cannot be found.
    virtual bool GetFileRef(int32 index, entry_ref* ref, std::string* displayName) = 0;
    // Moves the find window's arrow to the file (under the window's lock).
    virtual void SetCurrentFile(int32 index) = 0;
    // The line the file list's arrow is on.
    virtual int32 ListCurrentFile() = 0;
    virtual void SearchDone(bool found) = 0;

    // The view of a text window showing the file, locked; nullptr when no
    // window shows it or it cannot be locked.
    virtual VIDETextView* LockTextWindow(const entry_ref& ref) = 0;
    virtual void UnlockTextWindow(VIDETextView* view, bool activate) = 0;
    // 'OpFi' to the application, delivered without awaiting a reply: the
    // place found (or nullptr) and the semaphore to release once the file's
    // window is ready (or -1).
    virtual void OpenFile(const entry_ref& ref, const BatchFindRecord* place, sem_id semaphore) = 0;

    // The message window: clear the information records and hide errors
    // and warnings, without waiting; show and activate it.
    virtual void PrepareMessages() = 0;
    virtual void ShowMessages() = 0;
    // The search thread could not be started.
    virtual void ReportStartFailure(status_t error) = 0;
};

// The thread a search over a list of files runs on. It deletes itself when
// the search ends.
class VMultiFindThread : public VThread {
public:
    explicit VMultiFindThread(VFindThing* engine);
    ~VMultiFindThread() override;

protected:
    int32 Execute() override;

private:
    VFindThing* fEngine;
};

class VFindThing {
public:
    VFindThing();
    virtual ~VFindThing();

    void SetSettings(const FindSettings& settings) { fSettings = settings; }
    const FindSettings& Settings() const { return fSettings; }

    bool FindInText(const char* text, int32 length, int32 startPosition, int32* matchStart,
        int32* matchLength, bool wrap);
    bool FindInView(VIDETextView* view, bool beepWhenNotFound);
    bool SelectionMatches(const char* text, int32 selectionStart, int32 selectionEnd);
    bool ReplaceSelection(VIDETextView* view);
    bool ReplaceAndFind(VIDETextView* view);
    // Answers how many occurrences were replaced.
    int32 ReplaceAll(VIDETextView* view, bool beepWhenReadOnly);
    // Lists every occurrence; each batch of at most 20 records goes to the
    // sink (the message window's 'AddI' posting). Answers whether any was found.
    bool BatchFindInText(const char* text, int32 length, const char* name);
    bool BatchFindInText(const char* text, int32 length, const entry_ref* ref, const char* name);

    // Search over a list of files, on a thread of its own. The hooks must
    // outlive the engine's searches.
    void SetMultiFindHooks(VMultiFindHooks* hooks) { fHooks = hooks; }
    // Starts the search thread; false (reported through the hooks) when it
    // cannot run, the engine then stays idle.
    bool StartMultiFind();
    bool FindInNextFile();
    bool MultiFind(VMultiFindThread* thread);
    bool OpenFileAndWait(sem_id* semaphore, const entry_ref& ref);
    void MultiFindDone(bool found);
    void NextFile();
    void ResetFileIndex();
    // Stop: the search is told at once that it ended (as found); its thread
    // stops after the file it is on. A wait for a file to open ends too.
    void Cancel();
    bool IsIdle();
    // On a search thread: whether its search was stopped. Hooks that wait
    // for a window's lock give up then, so a stopped search never holds up
    // the window that stopped it.
    static bool SearchStopped();
    // Waits until no search thread of this engine runs any more.
    bool WaitForThreads(bigtime_t timeout);
    void SetNextFileCommand(bool on) { fNextFileCommand = on; }
    int32 CurrentFileIndex() const { return fCurrentFile; }
    int32 StartFileIndex() const { return fStartFile; }
    // How long a search waits for the application to open a file.
    void SetOpenFileTimeout(bigtime_t timeout) { fOpenFileTimeout = timeout; }
    // How long a start waits for a stopped search to finish its file.
    void SetStoppedSearchWait(bigtime_t timeout) { fStoppedSearchWait = timeout; }
    FindSettings& MutableSettings() { return fSettings; }

    // Where regular-expression errors go (the find window's alert): at most
    // one report per find, replace, replace-all or batch operation.
    void SetErrorHook(std::function<void(int16 code)> hook) { fErrorHook = std::move(hook); }
    // Where beeps and record batches go.
    void SetBeepHook(std::function<void()> beep) { fBeep = std::move(beep); }
    void SetBatchSink(std::function<void(const std::vector<BatchFindRecord>&)> sink)
    {
        fBatchSink = std::move(sink);
    }
    RegexMatcher& Matcher() { return fMatcher; }

private:
    // Marks one user operation; nested calls belong to the outermost one.
    class Operation {
    public:
        explicit Operation(VFindThing& owner) : fOwner(owner)
        {
            if (fOwner.fDepth++ == 0)
                fOwner.fErrorReported = false;
        }
        ~Operation() { --fOwner.fDepth; }

    private:
        VFindThing& fOwner;
    };

    bool SearchOnce(const char* text, int32 end, int32 start, bool forward, int32 lowerShift,
        int32* matchStart, int32* matchLength);
    bool RefuseTooLong();
    void ReportError(int16 code);
    void Beep();

    FindSettings fSettings;
    RegexMatcher fMatcher;
    std::function<void()> fBeep;
    std::function<void(int16 code)> fErrorHook;
    int32 fDepth = 0;
    bool fErrorReported = false;
    std::function<void(const std::vector<BatchFindRecord>&)> fBatchSink;

    friend class VMultiFindThread;
    // The thread's end: true when the search was still its own to end.
    bool ClaimEnd(VMultiFindThread* thread);
    void ThreadEnded();

    VMultiFindHooks* fHooks = nullptr;
    std::mutex fMultiLock;
    std::condition_variable fThreadsGone;
    VMultiFindThread* fThread = nullptr;   // guarded by fMultiLock; null when idle
    bool fEndClaimed = false;              // guarded by fMultiLock: the search is ending
    int32 fRunningThreads = 0;             // guarded by fMultiLock
    sem_id fWaitSemaphore = -1;            // guarded by fMultiLock: the open wait
    bool fWaitReleased = false;            // guarded by fMultiLock: Stop ended it
    int32 fCurrentFile = 0;
    int32 fStartFile = 0;
    bool fNextFileCommand = false;
    bool fReplacedAny = false;
    bigtime_t fOpenFileTimeout = 30'000'000;
    bigtime_t fStoppedSearchWait = 10'000'000;
};
