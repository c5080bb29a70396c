// The node table, handles, binding, connecting, delivery and the process-exit
// clean-up of the message-node library.

#include "RNode.h"

#include "YLooper.h"
#include "YMessage.h"
#include "YMessageQueue.h"
#include "ground/Kernel.h"

namespace {

struct RNodeSlot {
    YHandler* handler;
    YLooper* looper;
    thread_id looperThread;
    YMessageQueue* inputQueue;
    YMessageQueue* outputQueue;
    int32 referenceCount;
    int32 sourceCount;
    int32 destination;
    int32 trafficIn;
    int32 trafficOut;
    int32 errorCount;
    const RNode* owner;
    const char* label;

    void Deliver(YMessage* message);
};

// All zero at start; guarded by the RNodeManager instance.
RNodeSlot gSlots[RNODE_TABLE_SIZE];
int32 gNextId = 1;

// Lets go of the (recursive) table lock completely around a call that may
// block or lock a looper, and takes it again to the same depth.
class TableUnlocked {
public:
    TableUnlocked()
        : fDepth(0)
    {
        RNodeManager& manager = RNodeManager::Instance();
        while (manager.IsLocked()) {
            manager.Unlock();
            fDepth++;
        }
    }
    ~TableUnlocked()
    {
        RNodeManager& manager = RNodeManager::Instance();
        for (int32 i = 0; i < fDepth; i++)
            manager.Lock();
    }

private:
    int32 fDepth;
};

class TableLocked {
public:
    TableLocked() { RNodeManager::Instance().Lock(); }
    ~TableLocked() { RNodeManager::Instance().Unlock(); }
};

YLooper* gSharedLooper = nullptr;   // guarded by the table lock
bool gExiting = false;              // guarded by the table lock

RNodeSlot* SlotFor(int32 id)
{
    if (id < 0 || id >= RNODE_TABLE_SIZE)
        return nullptr;
    return &gSlots[id];
}

void CloseSlot(int32 id);

// Message owned by the library; table lock held on entry and on return.
void RNodeSlot::Deliver(YMessage* message)
{
    if (referenceCount == 0) {
        delete message;
        return;
    }
    YLooper* target = looper;
    YHandler* targetHandler = handler;
    if (target == nullptr && targetHandler != nullptr) {
        // At exit the shared looper is not made again.
        if (gExiting && gSharedLooper == nullptr) {
            delete message;
            return;
        }
        target = RNodeManager::Looper();
    }
    if (target == nullptr) {
        if (inputQueue == nullptr)
            inputQueue = new YMessageQueue;
        inputQueue->AddMessage(message);
        return;
    }
    trafficIn++;
    {
        TableUnlocked unlocked;
        // The looper posts its own copy.
        if (targetHandler != nullptr)
            target->PostMessage(message, targetHandler);
        else
            target->PostMessage(message);
    }
    delete message;
}

void PostThrough(int32 id, YMessage* message)
{
    RNodeSlot* slot = SlotFor(id);
    if (slot == nullptr || slot->referenceCount == 0) {
        delete message;
        return;
    }
    slot->trafficOut++;
    RNodeSlot* destination = SlotFor(slot->destination);
    if (slot->destination != 0 && destination != nullptr) {
        destination->Deliver(message);
        return;
    }
    if (slot->outputQueue == nullptr)
        slot->outputQueue = new YMessageQueue;
    slot->outputQueue->AddMessage(message);
}

void CloseSlot(int32 id)
{
    RNodeSlot* slot = SlotFor(id);
    if (slot == nullptr || slot->referenceCount == 0)
        return;
    RNodeSlot* destination = SlotFor(slot->destination);
    if (slot->destination != 0 && destination != nullptr) {
        destination->sourceCount--;
        if (destination->sourceCount == 0)
            PostThrough(id, new YMessage(RNODE_END_OF_INPUT));
    }
    slot->referenceCount = 0;
}

void Retain(int32 id)
{
    RNodeSlot* slot = SlotFor(id);
    if (slot != nullptr && slot->referenceCount != 0)
        slot->referenceCount++;
}

void Release(const RNode* handle, int32 id)
{
    RNodeSlot* slot = SlotFor(id);
    if (slot == nullptr)
        return;
    if (slot->owner == handle) {
        slot->owner = nullptr;
        CloseSlot(id);
        return;
    }
    if (slot->referenceCount == 0)
        return;
    if (slot->referenceCount == 1)
        CloseSlot(id);
    else
        slot->referenceCount--;
}

}   // namespace

// ---- RNode

RNode::RNode()
    : fId(0)
{
    TableLocked locked;
    if (gNextId < RNODE_TABLE_SIZE) {
        fId = gNextId++;
        gSlots[fId].referenceCount = 1;
    }
}

RNode::RNode(const RNode& other)
    : fId(other.fId)
{
    TableLocked locked;
    Retain(fId);
}

RNode::~RNode()
{
    TableLocked locked;
    Release(this, fId);
}

RNode RNode::operator=(const RNode& other)
{
    TableLocked locked;
    if (fId != other.fId) {
        Release(this, fId);
        fId = other.fId;
        Retain(fId);
    }
    return *this;
}

void RNode::Bind(YHandler* handler, const char* label)
{
    Bind(handler, nullptr, label);
}

void RNode::Bind(YHandler* handler, YLooper* looper, const char* label)
{
    TableLocked locked;
    RNodeSlot* slot = SlotFor(fId);
    if (slot->owner != nullptr) {
        slot->errorCount++;
#ifdef RNODE_BIND_ONCE
        // The build calah and Life carry: the first binding stays.
        return;
#endif
    }
    slot->owner = this;
    slot->handler = handler;
    slot->looper = looper;
    slot->label = label;
    if (looper != nullptr)
        slot->looperThread = looper->Thread();
    if (handler != nullptr) {
        TableUnlocked unlocked;
        YLooper* host = looper != nullptr ? looper : RNodeManager::Looper();
        if (host->Lock()) {
            if (handler->Looper() == nullptr)
                host->AddHandler(handler);
            host->Unlock();
        }
    }
    // The slot may have been rebound meanwhile; deliver to what it holds now.
    while ((slot->handler != nullptr || slot->looper != nullptr) && slot->inputQueue != nullptr
        && !slot->inputQueue->IsEmpty()) {
        slot->Deliver(slot->inputQueue->NextMessage());
    }
    delete slot->inputQueue;
    slot->inputQueue = nullptr;
}

bool RNode::Connect(const RNode& destination)
{
    TableLocked locked;
    RNodeSlot* slot = SlotFor(fId);
    if (slot->referenceCount == 0 || slot->destination != 0) {
        slot->errorCount++;
        return false;
    }
    slot->destination = destination.fId;
    RNodeSlot* target = SlotFor(destination.fId);
    target->sourceCount++;
    if (slot->outputQueue != nullptr) {
        while (YMessage* message = slot->outputQueue->NextMessage())
            target->Deliver(message);
        delete slot->outputQueue;
        slot->outputQueue = nullptr;
    }
    return true;
}

void RNode::PostMessage(YMessage* message)
{
    TableLocked locked;
    PostThrough(fId, message);
}

void RNode::PostMessage(uint32 what)
{
    PostMessage(new YMessage(what));
}

void RNode::Close()
{
    TableLocked locked;
    CloseSlot(fId);
}

bool get_rnode_info(int32 id, RNodeInfo* info)
{
    TableLocked locked;
    RNodeSlot* slot = SlotFor(id);
    if (slot == nullptr || info == nullptr)
        return false;
    info->handler = slot->handler;
    info->looper = slot->looper;
    info->referenceCount = slot->referenceCount;
    info->sourceCount = slot->sourceCount;
    info->destination = slot->destination;
    info->trafficIn = slot->trafficIn;
    info->trafficOut = slot->trafficOut;
    info->errorCount = slot->errorCount;
    info->inputQueued = slot->inputQueue ? slot->inputQueue->CountMessages() : 0;
    info->outputQueued = slot->outputQueue ? slot->outputQueue->CountMessages() : 0;
    info->label = slot->label;
    return true;
}

// ---- RNodeHandler

RNodeHandler::RNodeHandler() = default;

RNodeHandler::RNodeHandler(const RNode& node)
    : fNode(node)
{
}

RNodeHandler::~RNodeHandler() = default;

// ---- RNodeManager

RNodeManager::RNodeManager()
    : YLocker("RNodeManager")
{
}

RNodeManager& RNodeManager::Instance()
{
    static RNodeManager manager;
    return manager;
}

YLooper* RNodeManager::Looper()
{
    TableLocked locked;
    if (gSharedLooper == nullptr) {
        gSharedLooper = new YLooper(nullptr, Y_NORMAL_PRIORITY, 100);
        thread_id thread = gSharedLooper->Run();
        if (thread >= 0)
            rename_thread(thread, "RNodeManager");
    }
    return gSharedLooper;
}

RNodeManager::~RNodeManager()
{
    Lock();
    gExiting = true;
    int32 count = gNextId;
    bool wasOpen[RNODE_TABLE_SIZE] = {};
    for (int32 id = 0; id < count; id++) {
        wasOpen[id] = gSlots[id].referenceCount != 0;
        gSlots[id].Deliver(new YMessage(RNODE_END_OF_INPUT));
    }
    thread_id self = find_thread(nullptr);
    for (int32 id = 0; id < count; id++) {
        RNodeSlot& slot = gSlots[id];
        slot.referenceCount = 0;
        // Only loopers that were told input has ended have reason to quit.
        if (!wasOpen[id] || slot.looper == nullptr || slot.looperThread < 0
            || slot.looperThread == self)
            continue;
        thread_id thread = slot.looperThread;
        resume_thread(thread);
        thread_info info;
        int32 tries = 0;
        while (get_thread_info(thread, &info) == Y_OK) {
            if (++tries > 1000) {
                kill_thread(thread);
                break;
            }
            Unlock();
            snooze(10000);
            Lock();
        }
    }
    YLooper* shared = gSharedLooper;
    gSharedLooper = nullptr;
    Unlock();
    if (shared != nullptr && shared->Lock())
        shared->Quit();
}
