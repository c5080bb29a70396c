#pragma once
// YShell::Obj: the terminal's connection to the shell. It finds a free
// pseudo-terminal pair, starts the shell on the slave side as a team of the
// system (the leader of a session of its own, with the pty as its
// controlling terminal) and moves bytes between
// the master side and three nodes: data (bytes to and from the shell),
// request (flow control) and control (window size). A reader and a writer
// looper own the master's blocking reads and writes, so no handler ever
// blocks on the device: one read happens per request, one write per data
// message, each acknowledged.
//
// Threads: Data, Req, Ctl, TR and TW run on the node library's shared
// looper; the reader and the writer each have their own thread.

#include "RNode.h"
#include "YHandler.h"
#include "YLooper.h"
#include "ground/Types.h"

#include <memory>

class YMessage;

namespace YShell {

// The command the shell objects start; by default {"/bin/sh", "-login"}.
void SetCommand(int32 argc, const char* const* argv);

// The state shared by all parts of one shell object.
class V {
public:
    V();
    virtual ~V();

    virtual void PostDataOut(YMessage* message) = 0;
    virtual void PostRequestOut(YMessage* message) = 0;
    virtual void PassToReader(YMessage* message) = 0;
    virtual void PassToWriter(YMessage* message) = 0;

    int32 fMasterFD;
    thread_id fShellThread;   // the shell team's main thread
    // Keeps the master open while the object, the reader or the writer
    // still uses it; the last one to go closes it.
    std::shared_ptr<void> fMasterHold;
};

class Data : public YHandler, public virtual V {
public:
    explicit Data(const RNode& node);
    void MessageReceived(YMessage* message) override;
    void PostDataOut(YMessage* message) override;

    RNode fNode;
};

class Req : public YHandler, public virtual V {
public:
    explicit Req(const RNode& node);
    void MessageReceived(YMessage* message) override;
    void PostRequestOut(YMessage* message) override;

    RNode fNode;
};

class Ctl : public YHandler, public virtual V {
public:
    explicit Ctl(const RNode& node);
    void MessageReceived(YMessage* message) override;

    RNode fNode;
};

class TR : public YHandler, public virtual V {
public:
    TR();
    void MessageReceived(YMessage* message) override;
    void PassToReader(YMessage* message) override;
    void Start();

    RNode fNode;
};

class TW : public YHandler, public virtual V {
public:
    TW();
    void MessageReceived(YMessage* message) override;
    void PassToWriter(YMessage* message) override;
    void Start();

    RNode fNode;
};

class Obj : public Data, public Req, public Ctl, public TR, public TW {
public:
    Obj(const RNode& data, const RNode& request, const RNode& control);
    ~Obj() override;

private:
    void Report(const char* text);
};

// The master's reader: one read of at most 1024 bytes per message.
class ttyReader : public YLooper {
public:
    ttyReader(const RNode& node, int32 masterFD, std::shared_ptr<void> hold);
    void MessageReceived(YMessage* message) override;

    RNode fNode;
    int32 fMasterFD;
    std::shared_ptr<void> fMasterHold;
};

// The master's writer: one write per data message, each acknowledged.
class ttyWriter : public YLooper {
public:
    ttyWriter(const RNode& node, int32 masterFD, std::shared_ptr<void> hold);
    void MessageReceived(YMessage* message) override;

    RNode fNode;
    int32 fMasterFD;
    std::shared_ptr<void> fMasterHold;
};

}   // namespace YShell
