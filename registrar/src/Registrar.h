#pragma once
// TRegistrar: the handler of the roster requests (110 to 123, 160, 161,
// 301, 302). The main handler ("main_reg") sits on the application looper
// and never waits: a look-up that meets a launch in progress is handed to a
// temporary looper with a handler of its own ("sub_reg"), which waits for
// the launch and answers the sender itself.

#include "YHandler.h"

class YMessage;

namespace registrar {

class Roster;

class TRegistrar : public YHandler {
public:
    TRegistrar(Roster* roster, bool main);
    ~TRegistrar() override;

    void MessageReceived(YMessage* message) override;

    // The shutdown sequence's entry (requests 301 and 302); set by the
    // application object.
    using ShutdownHook = void (*)(Roster* roster, bool restart);
    static void SetShutdownHook(ShutdownHook hook);

private:
    // Hands the request to a temporary looper; the main handler answers
    // nothing itself then.
    void Defer(YMessage* message);

    Roster* fRoster;   // not owned
    bool fMain;
};

}   // namespace registrar
