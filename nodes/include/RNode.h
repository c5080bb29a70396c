#pragma once
// The message-node library: components of a program are joined by numbered
// nodes instead of direct pointers. A node is an entry in one process-wide
// table of 100. A receiver binds a node to its handler and/or looper; a
// sender connects its own node to another node and posts through it.
// Messages that arrive before the receiver is bound, or are posted before
// the sender is connected, wait in per-node queues and are handed on, in
// order, once the binding or the connection is made. Closing a node tells
// its destination that input has ended (a message with what
// RNODE_END_OF_INPUT) once its last source is gone.
//
// Threads: one recursive lock (the RNodeManager instance) guards the table;
// any thread may create handles, bind, connect, post and close. The lock is
// never held while a looper is locked or posted to, so code holding a
// looper's lock may call into the library. Receivers get every message as a
// posted copy on their looper's thread, never on the sender's.

#include "YHandler.h"
#include "YLocker.h"
#include "ground/Types.h"

class YLooper;
class YMessage;
class YMessageQueue;

// The end-of-input code.
#define RNODE_END_OF_INPUT 0xFFFFFFFFu

// How many ids a process can ever hand out is one less: id 0 is the null node.
#define RNODE_TABLE_SIZE 100

// A handle on one node: exactly the node id, no virtual functions, so that
// classes can take it as an extra base. Copies share the node and raise its
// reference count.
class RNode {
public:
    RNode();
    RNode(const RNode& other);
    ~RNode();
    RNode operator=(const RNode& other);

    void Bind(YHandler* handler, YLooper* looper, const char* label);
    void Bind(YHandler* handler, const char* label);
    bool Connect(const RNode& destination);
    // Ownership of the message passes to the library.
    void PostMessage(YMessage* message);
    void PostMessage(uint32 what);
    void Close();

    int32 Id() const { return fId; }

private:
    int32 fId;
};

// The table's lock and the owner of the shared looper. One global instance,
// built before first use and torn down at process exit, when every node
// learns that input has ended and the loopers bound to nodes are waited for.
class RNodeManager : public YLocker {
public:
    RNodeManager();
    ~RNodeManager() override;

    // The shared looper ("RNodeManager") that hosts handlers bound without a
    // looper of their own; made and run on first call.
    static YLooper* Looper();

    static RNodeManager& Instance();
};

// A handler that receives through its own node. Subclasses override
// MessageReceived and bind fNode themselves.
class RNodeHandler : public YHandler {
public:
    RNodeHandler();
    explicit RNodeHandler(const RNode& node);
    ~RNodeHandler() override;

    RNode fNode;
};

// A snapshot of one table entry, for tests and diagnostics.
struct RNodeInfo {
    YHandler* handler;
    YLooper* looper;
    int32 referenceCount;
    int32 sourceCount;
    int32 destination;
    int32 trafficIn;
    int32 trafficOut;
    int32 errorCount;
    int32 inputQueued;
    int32 outputQueued;
    const char* label;
};
bool get_rnode_info(int32 id, RNodeInfo* info);
