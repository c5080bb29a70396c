#include "YLooper.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "SupportInternal.h"
#include "YMessageFormat.h"
#include "AppInternal.h"
#include "MessageFormat.h"
#include "YAutolock.h"
#include "YList.h"
#include "YMessage.h"
#include "YMessageFilter.h"
#include "YMessageQueue.h"
#include "YMessenger.h"

using app_internal::HandlerTable;
using app_internal::LooperTable;
using yeb_internal::current_thread;

namespace {

// Wakes a looper's thread that waits on its port; carries nothing.
constexpr int32 kWakeCode = 'YmWk';

// How long a reader waits for a record the port is known to hold (only
// when the port's lock is held by a writer the host has put aside).
constexpr bigtime_t kRecordWait = 1000000;

}   // namespace

struct YLooper::PortState {
    std::vector<char> buffer = std::vector<char>(4096);
    app_internal::PortAssembler assembler;
    std::atomic<bool> gone{false};   // the port was deleted under the looper
};

struct YLooper::LockState {
    explicit LockState(const char* name) : lock(name) {}
    YLocker lock;
    std::atomic<bool> gone{false};   // the looper was deleted
};

YLooper::YLooper(const char* name, int32 priority, int32 portCapacity)
    : YHandler(name != nullptr ? name : "some YLooper"),
      fLockState(std::make_shared<LockState>(name != nullptr ? name : "some YLooper")),
      fLock(fLockState->lock),
      fQueue(new YMessageQueue),
      fHandlers(new YList),
      fPriority(priority)
{
    if (portCapacity <= 0)
        portCapacity = Y_LOOPER_PORT_DEFAULT_CAPACITY;
    fPort = create_port(portCapacity, Name());
    fPortState = new PortState;
    LooperTable::Default().AddLooper(this);
    if (fPort >= 0)
        LooperTable::Default().AddPort(fPort, this);
    // A looper holds itself as its first handler.
    fHandlers->AddItem(this);
    SetLooper(this);
    // The creating thread holds the lock until Run.
    fLock.Lock();
}

YLooper::~YLooper()
{
    // Leave the tables first: from here on nothing new is delivered locally.
    LooperTable::Default().Remove(this);
    if (fPort >= 0) {
        // What still waits in the port joins the queue, whose messages
        // answer their waiting senders as they go.
        close_port(fPort);
        std::lock_guard lock(fPortLock);
        while (!fPortState->gone && ReadPortRecord(kRecordWait)) {
        }
        delete_port(fPort);
    }
    delete fPortState;
    fPortState = nullptr;
    for (int32 i = 0; i < fHandlers->CountItems(); i++) {
        YHandler* handler = (YHandler*)fHandlers->ItemAt(i);
        if (handler != this)
            handler->SetLooper(nullptr);
    }
    delete fHandlers;
    fHandlers = nullptr;
    SetCommonFilterList(nullptr);
    delete fCurrentMessage;
    fCurrentMessage = nullptr;
    delete fQueue;
    fQueue = nullptr;
    SetLooper(nullptr);
    // Threads waiting for the lock find the looper gone when they get it.
    fLockState->gone = true;
    // The last Unlock may hand the lock to a waiter: held no more by us,
    // whatever its count then says.
    while (fLock.IsLocked())
        fLock.Unlock();
}

// #pragma mark - posting

status_t YLooper::PostMessage(uint32 command)
{
    YMessage message(command);
    return PostMessage(&message, nullptr, nullptr);
}

status_t YLooper::PostMessage(YMessage* message)
{
    return PostMessage(message, nullptr, nullptr);
}

status_t YLooper::PostMessage(uint32 command, YHandler* handler, YHandler* replyTo)
{
    YMessage message(command);
    return PostMessage(&message, handler, replyTo);
}

status_t YLooper::PostMessage(YMessage* message, YHandler* handler, YHandler* replyTo)
{
    if (message == nullptr)
        return Y_BAD_VALUE;
    if (handler != nullptr && handler->Looper() != this)
        return Y_MISMATCHED_VALUES;
    YMessenger target = handler != nullptr ? YMessenger(current_team(), fPort, handler->Token())
                                           : YMessenger(current_team(), fPort, Y_PREFERRED_TOKEN);
    return target.SendMessage(message, replyTo);
}

// Queues a message of this team behind everything that reached the
// looper before it, the records waiting in its port included (a message
// posted here must not overtake, say, a mouse-up the display server wrote
// earlier). The port is read without waiting for room or a writer, so a
// full port never blocks a post.
void YLooper::EnqueueLocal(YMessage* message)
{
    // A port that holds no message (wake records at most), and no reader
    // that has just taken one: the end of the queue is the end of what
    // came. A reader marks itself before it takes a record, and the count
    // drops after the take, so a count read after the take sees the mark
    // until the record is queued (and the wake records counted down).
    ssize_t count = port_count(fPort);
    if (!fReadingPort.load(std::memory_order_acquire)
        && count <= fWakesInPort.load(std::memory_order_acquire)) {
        Enqueue(message);
        return;
    }
    bool wake = false;
    {
        std::lock_guard lock(fPortLock);
        DrainPortLocked();
        message->DeliveryInfo().flags |= message_format::kMessageDelivered;
        fQueue->AddMessage(message);
        if (fWaitingOnPort && !fWakeSent)
            wake = fWakeSent = true;
    }
    if (wake)
        SendWake();
}

// Queues a message at the end of the queue (a quit the looper makes for
// itself goes there as it is).
void YLooper::Enqueue(YMessage* message)
{
    message->DeliveryInfo().flags |= message_format::kMessageDelivered;
    fQueue->AddMessage(message);
    bool wake = false;
    {
        std::lock_guard lock(fPortLock);
        if (fWaitingOnPort && !fWakeSent)
            wake = fWakeSent = true;
    }
    if (wake)
        SendWake();
}

// A full port wakes the thread by itself. A poll can also be refused while
// the port's lock is held by a thread the host has put aside (a loaded
// machine); that wake must not be lost, or the message waits unseen: no
// later post sends another while this one counts as sent.
void YLooper::SendWake()
{
    for (;;) {
        status_t status = write_port_etc(fPort, kWakeCode, nullptr, 0, Y_RELATIVE_TIMEOUT, 0);
        if (status == Y_OK) {
            // Counted once it is there: a post that counts it too early
            // would take a message beside it for a wake.
            fWakesInPort.fetch_add(1, std::memory_order_release);
            return;
        }
        if (status != Y_WOULD_BLOCK || port_count(fPort) != 0)
            return;
    }
}

YMessageQueue* YLooper::MessageQueue() const
{
    // On the looper's thread the queue holds what came to the port too.
    if (current_thread() == fThread)
        const_cast<YLooper*>(this)->DrainPort();
    return fQueue;
}

// #pragma mark - dispatching

void YLooper::DispatchMessage(YMessage* message, YHandler* handler)
{
    if (message == nullptr || handler == nullptr)
        return;
    if (message->what == Y_QUIT_REQUESTED && handler == this) {
        if (QuitRequested())
            Quit();
        return;
    }
    handler->MessageReceived(message);
}

void YLooper::MessageReceived(YMessage* message)
{
    YHandler::MessageReceived(message);
}

YMessage* YLooper::DetachCurrentMessage()
{
    YMessage* message = fCurrentMessage;
    fCurrentMessage = nullptr;
    return message;
}

bool YLooper::IsMessageWaiting() const
{
    return !fQueue->IsEmpty() || (fPort >= 0 && port_count(fPort) > 0);
}

YHandler* YLooper::ResolveTarget(YMessage* message)
{
    int32 token = message->DeliveryInfo().target;
    if (token == Y_PREFERRED_TOKEN || token == Y_NULL_TOKEN)
        return fPreferred != nullptr ? fPreferred : this;
    std::lock_guard lock(HandlerTable::Default().Lock());
    YHandler* handler = HandlerTable::Default().Get(token);
    if (handler == nullptr || handler->Looper() != this)
        return nullptr;
    return handler;
}

bool YLooper::ApplyFilters(YList* filters, YMessage* message, YHandler** target)
{
    if (filters == nullptr)
        return true;
    for (int32 i = 0; i < filters->CountItems(); i++) {
        YMessageFilter* filter = (YMessageFilter*)filters->ItemAt(i);
        if (!filter->Matches(message))
            continue;
        filter_result result = Y_DISPATCH_MESSAGE;
        if (filter->FilterFunction() != nullptr)
            result = filter->FilterFunction()(message, target, filter);
        if (result == Y_DISPATCH_MESSAGE)
            result = filter->Filter(message, target);
        if (result == Y_SKIP_MESSAGE)
            return false;
        if (*target == nullptr)
            return false;
    }
    return true;
}

void YLooper::DispatchOne(YMessage* message)
{
    fLock.Lock();
    fCurrentMessage = message;
    if (message->what == app_internal::kQuitLooper
        && message->DeliveryInfo().target == Y_NULL_TOKEN && !message->IsSourceRemote()) {
        fTerminating = true;
    } else if (message->what == app_internal::kQuitFromOwnThread
        && message->DeliveryInfo().target == Y_NULL_TOKEN && !message->IsSourceRemote()) {
        Quit();
    } else {
        YHandler* target = ResolveTarget(message);
        if (target != nullptr)
            target = MessageTarget(message, target);
        bool dispatch = target != nullptr && ApplyFilters(fCommonFilters, message, &target);
        // Each handler's filters may hand the message on to another handler,
        // whose filters then run too.
        for (int hops = 0; dispatch && hops < 32; hops++) {
            if (target->Looper() != this) {
                dispatch = false;
                break;
            }
            YHandler* before = target;
            dispatch = ApplyFilters(target->FilterList(), message, &target);
            if (!dispatch || target == before)
                break;
        }
        if (dispatch && target != nullptr && target->Looper() == this)
            DispatchMessage(message, target);
        if (!fTerminating)
            MessageDispatched();
    }
    // The handler may have detached the message (and deleted itself, or
    // quit the looper): touch only the looper's own state.
    YMessage* done = fCurrentMessage;
    fCurrentMessage = nullptr;
    delete done;
    Unlock();
}

void YLooper::Loop()
{
    // The thread reads its port itself: a message from another team costs
    // one wake-up, not one for a reader and one for this thread.
    PortState& state = *fPortState;
    while (!fTerminating) {
        // What waits in the port came after everything queued (a local post
        // moves the port's records into the queue first), so the port is
        // read only once the queue is empty.
        YMessage* message = fQueue->NextMessage();
        if (message == nullptr) {
            DrainPort();
            message = fQueue->NextMessage();
        }
        if (message == nullptr) {
            if (!state.gone) {
                WaitOnPort();
                continue;
            }
            message = fQueue->WaitForMessage(Y_INFINITE_TIMEOUT);
            if (message == nullptr)
                continue;
        }
        DispatchOne(message);
    }
}

// Reads one record of the port, with fPortLock held, waiting up to
// `timeout` for it; a whole message goes into the queue. False when there
// was none.
bool YLooper::ReadPortRecord(bigtime_t timeout)
{
    PortState& state = *fPortState;
    fReadingPort.store(true, std::memory_order_relaxed);
    struct Done {
        std::atomic<bool>& reading;
        ~Done() { reading.store(false, std::memory_order_release); }
    } done{fReadingPort};
    auto failed = [&](ssize_t status) {
        if (status != Y_WOULD_BLOCK && status != Y_TIMED_OUT && status != Y_INTERRUPTED)
            state.gone = true;
        return false;
    };
    ssize_t size = port_buffer_size_etc(fPort, Y_RELATIVE_TIMEOUT, timeout);
    if (size < 0)
        return failed(size);
    if ((size_t)size > state.buffer.size())
        state.buffer.resize(size);
    int32 code;
    ssize_t got = read_port_etc(fPort, &code, state.buffer.data(), state.buffer.size(), Y_RELATIVE_TIMEOUT,
        timeout);
    if (got < 0)
        return failed(got);
    if (code == kWakeCode) {
        // Whoever read it, the wake is spent: a thread still waiting needs
        // another.
        fWakesInPort.fetch_sub(1, std::memory_order_release);
        fWakeSent = false;
        return true;
    }
    size_t wholeSize;
    const char* whole = state.assembler.Add(code, state.buffer.data(), got, &wholeSize);
    if (whole == nullptr)
        return true;
    auto message = std::make_unique<YMessage>();
    if (YMessageFormat::Unflatten(*message, whole, wholeSize) != Y_OK) {
        std::fprintf(stderr, "looper \"%s\": dropped a malformed message\n", Name());
        return true;
    }
    // The quit code is honoured only from this team.
    if (message->what == app_internal::kQuitLooper && message->IsSourceRemote())
        message->DeliveryInfo().target = Y_PREFERRED_TOKEN;
    // No wake: the reader is the looper's thread, or a post that wakes it.
    message->DeliveryInfo().flags |= message_format::kMessageDelivered;
    fQueue->AddMessage(message.release());
    return true;
}

// Moves what the port holds now into the queue, with fPortLock held. Only
// holders of that lock read the port, so each record counted is there to
// read: a poll refused while a writer holds the port's lock is waited out
// rather than leaving the record behind a later local post.
void YLooper::DrainPortLocked()
{
    for (ssize_t count = port_count(fPort); count > 0 && !fPortState->gone; count--) {
        if (!ReadPortRecord(kRecordWait))
            break;
    }
}

// The looper's thread moves what its port holds into the queue.
void YLooper::DrainPort()
{
    if (port_count(fPort) <= 0)
        return;
    std::lock_guard lock(fPortLock);
    DrainPortLocked();
}

// Waits on the port while the queue is empty; a local post wakes it. The
// wait itself holds no lock: a post may read the record it woke for first,
// and then queues its own message and wakes the thread.
void YLooper::WaitOnPort()
{
    {
        std::lock_guard lock(fPortLock);
        if (!fQueue->IsEmpty())
            return;
        fWaitingOnPort = true;
    }
    ssize_t size = port_buffer_size(fPort);
    std::lock_guard lock(fPortLock);
    if (size >= 0)
        ReadPortRecord(0);
    else if (size != Y_WOULD_BLOCK && size != Y_TIMED_OUT && size != Y_INTERRUPTED)
        fPortState->gone = true;
    fWaitingOnPort = false;
    fWakeSent = false;
}

int32 YLooper::ThreadEntry(void* data)
{
    YLooper* looper = (YLooper*)data;
    looper->Loop();
    // Quit from the looper's own thread, or a quit message: the looper
    // goes with its thread.
    looper->fLock.Lock();
    delete looper;
    return 0;
}

// #pragma mark - handlers

void YLooper::AddHandler(YHandler* handler)
{
    if (handler == nullptr || handler->Looper() != nullptr)
        return;
    fHandlers->AddItem(handler);
    handler->SetLooper(this);
    if (handler->NextHandler() == nullptr)
        handler->SetNextHandler(this);
}

bool YLooper::RemoveHandler(YHandler* handler)
{
    if (handler == nullptr || handler == this || handler->Looper() != this)
        return false;
    if (!fHandlers->RemoveItem(handler))
        return false;
    handler->SetLooper(nullptr);
    if (handler->NextHandler() == this)
        handler->SetNextHandler(nullptr);
    if (fPreferred == handler)
        fPreferred = nullptr;
    return true;
}

int32 YLooper::CountHandlers() const
{
    return fHandlers->CountItems();
}

YHandler* YLooper::HandlerAt(int32 index) const
{
    return (YHandler*)fHandlers->ItemAt(index);
}

int32 YLooper::IndexOf(YHandler* handler) const
{
    return fHandlers->IndexOf(handler);
}

void YLooper::SetPreferredHandler(YHandler* handler)
{
    if (handler != nullptr && handler->Looper() != this)
        return;
    fPreferred = handler;
}

// #pragma mark - running and quitting

thread_id YLooper::Run()
{
    if (fRunCalled)
        return Y_ALREADY_RUNNING;
    if (fPort < 0)
        return fPort;
    fRunCalled = true;
    fThread = spawn_thread(ThreadEntry, Name(), fPriority, this);
    if (fThread < 0) {
        fRunCalled = false;
        return fThread;
    }
    LooperTable::Default().AddThread(fThread, this);
    thread_id thread = fThread;
    status_t status = resume_thread(thread);
    Unlock();
    return status == Y_OK ? thread : status;
}

void YLooper::Quit()
{
    thread_id self = current_thread();
    if (fRunCalled && self == fThread) {
        // From the looper's own thread: after the current message.
        fTerminating = true;
        return;
    }
    if (!fRunCalled) {
        delete this;
        return;
    }
    // From another thread, which holds the lock: hand the looper to its
    // thread to end, and wait for it.
    thread_id thread = fThread;
    fQuitAsked = true;
    YMessage* quit = new YMessage(app_internal::kQuitLooper);
    quit->DeliveryInfo().target = Y_NULL_TOKEN;
    quit->DeliveryInfo().replyTeam = current_team();
    // Once the lock is free the looper's thread may delete this object, so
    // nothing of it is touched after the last Unlock.
    int32 depth = fLock.IsLocked() ? fLock.CountLocks() : 0;
    Enqueue(quit);
    for (int32 i = 0; i < depth; i++)
        fLock.Unlock();
    status_t exitValue;
    wait_for_thread(thread, &exitValue);
}

bool YLooper::QuitRequested()
{
    return true;
}

// #pragma mark - locking

bool YLooper::Lock()
{
    return LockLooper(this, Y_INFINITE_TIMEOUT) == Y_OK;
}

status_t YLooper::LockWithTimeout(bigtime_t timeout)
{
    return LockLooper(this, timeout);
}

// `looper` may already be freed: it is touched only while the looper table
// says it exists, and then only through the shared lock until the lock is
// held (so the check is a static function, not a call on the looper).
status_t YLooper::LockLooper(YLooper* looper, bigtime_t timeout)
{
    std::shared_ptr<LockState> state;
    bool own = false;
    {
        std::lock_guard lock(LooperTable::Default().Lock());
        if (!LooperTable::Default().Exists(looper))
            return Y_BAD_VALUE;
        state = looper->fLockState;
        thread_id self = current_thread();
        own = (looper->fRunCalled && self == looper->fThread) || state->lock.LockingThread() == self;
    }
    status_t status = state->lock.LockWithTimeout(timeout);
    if (status != Y_OK)
        return status == Y_BAD_SEM_ID ? Y_BAD_VALUE : status;
    if (state->gone || (!own && (looper->fTerminating || looper->fQuitAsked))) {
        state->lock.Unlock();
        return Y_BAD_VALUE;
    }
    return Y_OK;
}

void YLooper::Unlock()
{
    fLock.Unlock();
}

bool YLooper::IsLocked() const
{
    return fLock.IsLocked();
}

thread_id YLooper::LockingThread() const
{
    return fLock.LockingThread();
}

int32 YLooper::CountLocks() const
{
    return fLock.CountLocks();
}

int32 YLooper::CountLockRequests() const
{
    return fLock.CountLockRequests();
}

team_id YLooper::Team() const
{
    return current_team();
}

YLooper* YLooper::LooperForThread(thread_id thread)
{
    std::lock_guard lock(LooperTable::Default().Lock());
    return LooperTable::Default().ForThread(thread);
}

// #pragma mark - common filters

void YLooper::AddCommonFilter(YMessageFilter* filter)
{
    if (filter == nullptr)
        return;
    if (fCommonFilters == nullptr)
        fCommonFilters = new YList;
    filter->SetLooper(this);
    fCommonFilters->AddItem(filter);
}

bool YLooper::RemoveCommonFilter(YMessageFilter* filter)
{
    if (fCommonFilters == nullptr || !fCommonFilters->RemoveItem(filter))
        return false;
    filter->SetLooper(nullptr);
    return true;
}

void YLooper::SetCommonFilterList(YList* filters)
{
    if (fCommonFilters != nullptr) {
        for (int32 i = 0; i < fCommonFilters->CountItems(); i++)
            delete (YMessageFilter*)fCommonFilters->ItemAt(i);
        delete fCommonFilters;
    }
    fCommonFilters = filters;
    if (fCommonFilters != nullptr) {
        for (int32 i = 0; i < fCommonFilters->CountItems(); i++)
            ((YMessageFilter*)fCommonFilters->ItemAt(i))->SetLooper(this);
    }
}

// #pragma mark - YAutolock on a looper

static void unlock_looper(YLooper* looper)
{
    looper->Unlock();
}

YAutolock::YAutolock(YLooper* looper)
    : fLooper(looper), fUnlockLooper(unlock_looper)
{
    fLocked = fLooper != nullptr && fLooper->Lock();
}
