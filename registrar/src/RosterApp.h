#pragma once
// TRosterApp: the registrar's application object. Its looper serves the
// roster and clipboard requests; the common filter TFilter sends clipboard
// look-ups (150) to the "system" clipboard and the MIME requests (180 to
// 220) to the main MIME worker, keeping their reply addresses, and every
// other request to the roster handler. A pulse every five seconds checks
// the roster and drives the MIME workers' idle-time work.

#include "YApplication.h"
#include "YMessageFilter.h"
#include "YMessenger.h"

#include <memory>

namespace registrar {

class Roster;
class TClipHandler;
class TMainMimeWorker;
class TRegistrar;
struct RegistrarRecordHolder;

class TFilter : public YMessageFilter {
public:
    TFilter(TRegistrar* registrar, const YMessenger& clipboard, const YMessenger& mimeWorker);
    filter_result Filter(YMessage* message, YHandler** target) override;

private:
    TRegistrar* fRegistrar;   // not owned
    YMessenger fClipboard;
    YMessenger fMimeWorker;
};

class TRosterApp : public YApplication {
public:
    TRosterApp();
    ~TRosterApp() override;

    void ReadyToRun() override;
    void Pulse() override;

private:
    std::unique_ptr<Roster> fRoster;
    TRegistrar* fRegistrar;
    TClipHandler* fClipboard;
    TMainMimeWorker* fMimeWorker;
};

}   // namespace registrar
