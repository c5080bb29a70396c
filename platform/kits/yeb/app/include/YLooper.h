#pragma once
// YLooper: a thread with a message queue. Messages posted or sent to it are
// dispatched one by one, in its own thread and with the looper locked, to
// the handler each is addressed to, after the looper's common filters and
// the handler's own filters.
//
// A looper is locked by the thread that creates it until Run starts its
// thread. Other threads lock it (Lock, LockWithTimeout) to touch its
// handlers or state. Quit from the looper's thread ends the loop after the
// current message and deletes the looper; from another thread (holding the
// lock) it waits for the thread to end. The dispatcher survives a handler
// that deletes itself or quits the looper while it handles a message.
//
// The looper's port receives messages from other teams; the looper's thread
// reads it while its queue is empty. Messages of this team go to the queue
// directly, behind what already waits in the port: the looper handles
// messages in the order they reached it, whichever way they came.

#include "AppDefs.h"
#include "YHandler.h"
#include "YLocker.h"
#include "ground/Kernel.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class YMessage;
class YMessageFilter;
class YMessageQueue;
class YList;

class YLooper : public YHandler {
public:
    explicit YLooper(const char* name = nullptr, int32 priority = Y_NORMAL_PRIORITY,
        int32 portCapacity = Y_LOOPER_PORT_DEFAULT_CAPACITY);
    ~YLooper() override;

    status_t PostMessage(uint32 command);
    status_t PostMessage(YMessage* message);
    status_t PostMessage(uint32 command, YHandler* handler, YHandler* replyTo = nullptr);
    status_t PostMessage(YMessage* message, YHandler* handler, YHandler* replyTo = nullptr);

    // Called in the looper's thread for each message that passed the
    // filters. The default handles Y_QUIT_REQUESTED (QuitRequested, then
    // Quit) and gives everything else to handler->MessageReceived.
    virtual void DispatchMessage(YMessage* message, YHandler* handler);
    void MessageReceived(YMessage* message) override;

    // The message being dispatched; after DetachCurrentMessage the caller
    // owns it (and may answer it later, from any thread).
    YMessage* CurrentMessage() const { return fCurrentMessage; }
    YMessage* DetachCurrentMessage();
    YMessageQueue* MessageQueue() const;
    bool IsMessageWaiting() const;

    void AddHandler(YHandler* handler);
    bool RemoveHandler(YHandler* handler);
    int32 CountHandlers() const;
    YHandler* HandlerAt(int32 index) const;
    int32 IndexOf(YHandler* handler) const;
    YHandler* PreferredHandler() const { return fPreferred; }
    void SetPreferredHandler(YHandler* handler);

    virtual thread_id Run();
    virtual void Quit();
    virtual bool QuitRequested();

    bool Lock();
    status_t LockWithTimeout(bigtime_t timeout);
    void Unlock();
    bool IsLocked() const;
    thread_id LockingThread() const;
    int32 CountLocks() const;
    int32 CountLockRequests() const;

    thread_id Thread() const { return fThread; }
    team_id Team() const;
    port_id Port() const { return fPort; }
    static YLooper* LooperForThread(thread_id thread);

    // Common filters see every message before the handler's filters. The
    // looper owns them.
    virtual void AddCommonFilter(YMessageFilter* filter);
    virtual bool RemoveCommonFilter(YMessageFilter* filter);
    virtual void SetCommonFilterList(YList* filters);
    YList* CommonFilterList() const { return fCommonFilters; }

protected:
    // The loop of the looper's thread (YApplication runs it in the main thread).
    void Loop();
    // Ends the loop after the current message without deleting the looper.
    void StopLoop() { fTerminating = true; }
    bool IsTerminating() const { return fTerminating; }
    // Called in the looper's thread, still locked, once a message has been
    // dispatched (a window sends what its handlers drew).
    virtual void MessageDispatched() {}
    // The handler a message goes to, chosen before any filter sees it, from
    // the one it was sent to (a window sends a drop on to the view under
    // the drop point, whose filters then see it).
    virtual YHandler* MessageTarget(YMessage*, YHandler* handler) { return handler; }

private:
    friend class YApplication;
    friend class YHandler;
    friend class YMessenger;

    static int32 ThreadEntry(void* data);
    static status_t LockLooper(YLooper* looper, bigtime_t timeout);
    struct PortState;
    bool ReadPortRecord(bigtime_t timeout);
    void DrainPort();
    void DrainPortLocked();
    void WaitOnPort();
    void DispatchOne(YMessage* message);
    YHandler* ResolveTarget(YMessage* message);
    bool ApplyFilters(YList* filters, YMessage* message, YHandler** target);
    void Enqueue(YMessage* message);
    void EnqueueLocal(YMessage* message);
    void SendWake();

    // The lock lives as long as a thread waits on it, so that waiters wake
    // safely (and fail) when the looper is deleted.
    struct LockState;
    std::shared_ptr<LockState> fLockState;
    YLocker& fLock;
    YMessageQueue* fQueue;
    YList* fHandlers;
    YList* fCommonFilters = nullptr;
    YHandler* fPreferred = nullptr;
    YMessage* fCurrentMessage = nullptr;
    port_id fPort = -1;
    thread_id fThread = -1;
    // The looper's thread reads its port itself, and a message posted
    // locally while it waits there wakes it with a record. A local post
    // first moves what waits in the port into the queue; fPortLock keeps
    // each record's read and queueing whole against it.
    PortState* fPortState;   // guarded by fPortLock
    std::mutex fPortLock;
    bool fWaitingOnPort = false;   // guarded by fPortLock
    bool fWakeSent = false;        // guarded by fPortLock
    // Set while a holder of fPortLock reads a record: a post that finds the
    // port empty then still takes the lock, to queue behind that record.
    std::atomic<bool> fReadingPort{false};
    // Wake records written and not yet read: a port holding only those
    // holds nothing a post must queue behind.
    std::atomic<int32> fWakesInPort{0};
    int32 fPriority;
    std::atomic<bool> fTerminating{false};
    std::atomic<bool> fQuitAsked{false};   // Quit from another thread
    bool fRunCalled = false;
};
