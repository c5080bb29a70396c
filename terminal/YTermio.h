#pragma once
// YTermio: the tty layer between the terminal view and the shell. Six node
// handlers carry typed input towards the shell, output back to the view,
// flow-control requests in both directions and control messages. It keeps a
// termios record of its own and applies that line discipline (editing,
// echo, signal characters, CR and NL mapping); the record starts raw, so by
// default bytes pass unchanged and the pseudo-terminal's own discipline does
// the work.
//
// The window joins view, tty layer and shell in three rings:
//   data:    view data -> DataIn -> shell data -> DataOut -> view data
//   request: view ack  -> ReqIn  -> shell request -> ReqOut -> view ack
//   control: view ctl  -> CtlIn  -> shell control -> CtlOut -> view ctl
// At most one data message is in flight in each direction.
//
// Threads: all six handlers run on the node library's shared looper, so
// they never run at the same time and need no lock of their own.

#include "PseudoTerminal.h"
#include "RNode.h"
#include "YByteQueue.h"

class YMessage;
struct YTermio;

namespace YTermioParts {

class DataIn : public RNodeHandler {
public:
    DataIn(YTermio* owner, const RNode& node);
    void MessageReceived(YMessage* message) override;
    void Flush();

    YTermio* fTermio;
    bool fDataPending = false;
    bool fWaiting = false;
    YByteQueue fQueue;

private:
    void Discipline(uint8 byte);
    void Echo(uint8 byte);
};

class DataOut : public RNodeHandler {
public:
    DataOut(YTermio* owner, const RNode& node);
    void MessageReceived(YMessage* message) override;
    void Flush();
    // Puts a byte as shell output is put: CR first before NL under ONLCR.
    void Put(uint8 byte);

    YTermio* fTermio;
    bool fDataPending = false;
    bool fWaiting = false;
    YByteQueue fQueue;
};

class ReqIn : public RNodeHandler {
public:
    ReqIn(YTermio* owner, const RNode& node);
    void MessageReceived(YMessage* message) override;

    YTermio* fTermio;
};

class ReqOut : public RNodeHandler {
public:
    ReqOut(YTermio* owner, const RNode& node);
    void MessageReceived(YMessage* message) override;

    YTermio* fTermio;
};

class CtlIn : public RNodeHandler {
public:
    explicit CtlIn(const RNode& node);
    void MessageReceived(YMessage* message) override;
};

class CtlOut : public RNodeHandler {
public:
    CtlOut(YTermio* owner, const RNode& node);
    void MessageReceived(YMessage* message) override;

    pty_termios fTermios;
    YTermio* fTermio;
};

}   // namespace YTermioParts

struct YTermio {
    YTermio(const RNode& dataIn, const RNode& dataOut, const RNode& reqIn, const RNode& reqOut,
        const RNode& ctlIn, const RNode& ctlOut);
    ~YTermio();
    YTermio(const YTermio&) = delete;
    YTermio& operator=(const YTermio&) = delete;

    YTermioParts::DataIn DataIn;
    YTermioParts::DataOut DataOut;
    YTermioParts::ReqIn ReqIn;
    YTermioParts::ReqOut ReqOut;
    YTermioParts::CtlIn CtlIn;
    YTermioParts::CtlOut CtlOut;
};
