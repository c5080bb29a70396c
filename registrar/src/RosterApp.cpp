/*
 * Routes the registrar's incoming messages and ties the lives of its parts to the application
 * object. The constructor publishes the roster and the loaded record, builds the handlers and the
 * MIME worker, and installs a filter that picks a destination before the looper dispatches a
 * message. ReadyToRun then waits for the worker's startup and enters the registrar in its own
 * roster, and Pulse drives both from then on. The destructor takes this down and saves the record
 * on the way.
 */
#include "RosterApp.h"

#include "ClipHandler.h"
#include "MimeWorker.h"
#include "Registrar.h"
#include "RegistrarRecord.h"
#include "Roster.h"
#include "Shutdown.h"

#include "Entry.h"
#include "RegistrarDefs.h"
#include "YMessage.h"
#include "ground/FindDirectory.h"
#include "ground/Kernel.h"

#include <ctime>

namespace registrar {

namespace {

constexpr bigtime_t kPulseRate = 5000000;

}   // namespace

TFilter::TFilter(TRegistrar* registrar, const YMessenger& clipboard, const YMessenger& mimeWorker)
    : YMessageFilter(Y_ANY_DELIVERY, Y_ANY_SOURCE), fRegistrar(registrar), fClipboard(clipboard),
      fMimeWorker(mimeWorker)
{
}

filter_result TFilter::Filter(YMessage* message, YHandler** target)
{
    uint32 what = message->what;
    if (what == CLIPBOARD_FIND) {
        fClipboard.SendMessage(message, (YHandler*)nullptr);
        return Y_SKIP_MESSAGE;
    }
    if (what >= MIME_FIRST_REQUEST && what <= MIME_LAST_REQUEST) {
        fMimeWorker.SendMessage(message, (YHandler*)nullptr);
        return Y_SKIP_MESSAGE;
    }
    // These two stay with the application object; retargeted like the rest, they would go to
    // fRegistrar instead of reaching ReadyToRun and Pulse.
    if (what == Y_READY_TO_RUN || what == Y_PULSE)
        return Y_DISPATCH_MESSAGE;
    *target = fRegistrar;
    return Y_DISPATCH_MESSAGE;
}

TRosterApp::TRosterApp()
    : YApplication(ROSTER_MIME_SIG), fRoster(std::make_unique<Roster>())
{
    set_roster(fRoster.get());
    RegistrarRecord* record = new RegistrarRecord(load_record((int32)time(nullptr)));
    set_record(record);
    fRoster->SetVisible(record->visible != 0);
    fRegistrar = new TRegistrar(fRoster.get(), true);
    fClipboard = new TClipHandler("system", false);
    fMimeWorker = static_cast<TMainMimeWorker*>(new_worker("main_mime", Y_NORMAL_PRIORITY));
    AddHandler(fRegistrar);
    AddHandler(fClipboard);
    YMessenger clipboard(fClipboard, this);
    YMessenger mime(fMimeWorker, fMimeWorker);
    AddFilter(new TFilter(fRegistrar, clipboard, mime));
    TRegistrar::SetShutdownHook(start_shutdown);
    SetPulseRate(kPulseRate);
    fMimeWorker->Run();
}

TRosterApp::~TRosterApp()
{
    stop_all_workers();
    // The record is null here when the shutdown sequence has already saved and deleted it, so it
    // is neither written nor freed twice.
    if (RegistrarRecord* record = registrar::record()) {
        record->visible = fRoster->Visible() ? 1 : 0;
        save_record(*record, (int32)time(nullptr));
        set_record(nullptr);
        delete record;
    }
    RemoveHandler(fClipboard);
    RemoveHandler(fRegistrar);
    delete fClipboard;
    delete fRegistrar;
    set_roster(nullptr);
}

void TRosterApp::ReadyToRun()
{
    if (TMainMimeWorker* worker = main_worker()) {
        YMessage startup(MIME_STARTUP);
        YMessage reply;
        // Passing a reply makes this call wait for the worker's answer, so the registrar's own
        // roster entry comes after the startup request.
        YMessenger(worker, worker).SendMessage(&startup, &reply);
    }
    port_id port = find_port(ROSTER_PORT_NAME);
    std::string servers;
    entry_ref ref;
    if (find_directory(Y_SYSTEM_SERVERS_DIRECTORY, &servers, false) == Y_OK)
        get_ref_for_path((servers + "/registrar").c_str(), &ref);
    fRoster->AddApplication(ROSTER_MIME_SIG, ref, 6, current_team(), find_thread(nullptr), port, true);
    rename_thread(find_thread(nullptr), ROSTER_THREAD_NAME);
}

void TRosterApp::Pulse()
{
    fRoster->PulseCheck();
    if (TMainMimeWorker* worker = main_worker())
        worker->PostMessage(Y_PULSE);
}

}   // namespace registrar
