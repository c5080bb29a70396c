/*
 * Runs update checks in the background with two threads sharing the work. Each pulse on the
 * application thread reloads the settings, asks the schedule whether a check is due and posts
 * kMsgTroll to the looper, whose thread does the slow part. A kMsgReport that reaches the
 * application is passed to the same looper, which plays the tune, raises the notice and writes the
 * log line. The atomic fBusy is how the application thread learns that a check is running.
 * gSettings must exist before the first pulse.
 */
#include "transceiver/TrollApp.h"
#include "transceiver/TrollWindow.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Beep.h"
#include "YMessenger.h"
#include "ground/Kernel.h"
#include "ground/Status.h"
#include "installer/LogFile.h"
#include "installer/Settings.h"
#include "manager/TransceiverControl.h"
#include "manager/UpdateCheck.h"
#include "tonal/MidiSynth.h"

using installer::gSettings;

namespace {

constexpr type_code kLastConnectResource = 'Tran';

void log_search(const std::string& text)
{
    YMessage entry((uint32)installer::kLogSearchFinished);
    entry.AddString("strings", text.c_str());
    installer::LogFile log;
    log.AddEntry(&entry);
}

// The "notify sound" thread: the notice tune.
status_t notify_sound(void*)
{
    bool beeped = false;
    status_t r = PlayNoticeTune(&beeped);
    if (r != Y_OK)
        fprintf(stderr, "Pellam Transceiver: no notice sound: %s\n", status_string(r));
    return r;
}

}   // namespace

// Blocks its caller for the whole tune, 3 x 130 ms + 520 ms = 910 ms, so Report() gives it a
// thread of its own.
status_t PlayNoticeTune(bool* beeped)
{
    if (beeped != nullptr)
        *beeped = false;
    // A synthesizer made for the tune goes with it: it would otherwise keep
    // a stream of the audio server running.
    bool ownSynth = yeb_synth == nullptr;
    YMidiSynth* synth = new YMidiSynth;
    status_t r = synth->EnableInput(true, true);
    if (r == Y_OK) {
        synth->SetVolume(0.8);
        r = synth->Start();
    }
    // A failed EnableInput() skips Start() and lands here too; from then on the status returned is
    // that of beep().
    if (r != Y_OK) {
        delete synth;
        if (ownSynth)
            delete yeb_synth;
        if (beeped != nullptr)
            *beeped = true;
        return beep();
    }
    auto now = [] { return uint32(system_time() / 1000); };
    synth->ProgramChange(1, 55, now());
    synth->NoteOn(1, 60, 65, now());
    snooze(130000);
    synth->NoteOn(1, 65, 70, now());
    snooze(130000);
    synth->NoteOff(1, 60, 0, now());
    synth->NoteOn(1, 70, 75, now());
    snooze(130000);
    // Note 65 still sounds from the second step, so it is ended before being struck again; 60 was
    // already ended a step earlier.
    synth->NoteOff(1, 65, 0, now());
    synth->NoteOff(1, 70, 0, now());
    synth->NoteOn(1, 65, 80, now());
    synth->NoteOn(1, 60, 80, now());
    snooze(520000);
    synth->NoteOff(1, 65, 0, now());
    synth->NoteOff(1, 60, 0, now());
    synth->Stop();
    delete synth;
    if (ownSynth)
        delete yeb_synth;
    return Y_OK;
}

status_t WriteLastConnect(int32 time)
{
    if (!gSettings)
        return Y_NO_INIT;
    YMessage record;
    record.AddInt32("lastconnect", time);
    return gSettings->WriteMessage(kLastConnectResource, 0, record);
}

status_t ReadLastConnect(int32* time)
{
    if (!gSettings)
        return Y_NO_INIT;
    YMessage record;
    status_t r = gSettings->ReadMessage(kLastConnectResource, 0, &record);
    if (r != Y_OK)
        return r;
    // A record without the field also returns an error, which Pulse() treats like a missing
    // record.
    return record.FindInt32("lastconnect", time);
}

// #pragma mark - TrollLooper

TrollLooper::TrollLooper()
    : YLooper("troll looper", 10, 100)
{
}

// The application thread calls this directly as well, without the looper's lock, so it may read
// nothing but the atomic flag.
bool TrollLooper::QuitRequested()
{
    return !fBusy.load();
}

void TrollLooper::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kMsgTroll: {
        fBusy = true;
        int32 checked = 0;
        TrollForUpdates(TrollWalk::StopAtFailure, &checked);
        // A check that reached nothing posts no report: say so in the log.
        if (checked == 0)
            log_search("Error while trolling for updates.");
        fBusy = false;
        return;
    }
    case kMsgReport: {
        int32 count = 0;
        message->FindInt32("count", &count);
        Report(count);
        return;
    }
    default:
        YLooper::MessageReceived(message);
    }
}

void TrollLooper::Report(int32 count)
{
    if (count > 0) {
        thread_id sound = spawn_thread(notify_sound, "notify sound", 10, nullptr);
        if (sound >= 0)
            resume_thread(sound);
        // Outlasts the 910 ms of the tune, so the notice comes up about when the sound ends.
        snooze(1000000);
        // A notice already on screen comes forward; else a new one.
        YLooper* looper = nullptr;
        fNotice.Target(&looper);
        if (auto* window = dynamic_cast<YWindow*>(looper); window != nullptr && window->Lock()) {
            window->Activate();
            window->Unlock();
        } else {
            // The window shows itself in its constructor. Only a messenger is kept, so no pointer
            // is left dangling once the user closes the notice.
            fNotice = YMessenger(new TrollWindow);
        }
    }
    log_search("Found " + std::to_string(count) + " new updates");
}

// #pragma mark - TrollApp

TrollApp::TrollApp(bigtime_t pulseRate)
    : YApplication(kTransceiverSignature)
    , fLooper(new TrollLooper)
    , fSchedule((int32)time(nullptr))
{
    fLooper->Run();
    // Pulse() uses gSettings without a null check.
    if (!gSettings)
        gSettings = new installer::SettingsFile(true);
    srandom((unsigned)time(nullptr));
    SetPulseRate(pulseRate);
}

TrollApp::~TrollApp()
{
    // No delete follows: as in the Be API, Quit() on a locked looper ends its thread and frees the
    // object.
    if (fLooper->Lock())
        fLooper->Quit();
}

void TrollApp::Pulse()
{

    int32 now = (int32)time(nullptr);
    gSettings->Load();
    int32 lastConnect = 0;
    bool have = ReadLastConnect(&lastConnect) == Y_OK;
    ScheduleSettings settings {2, 0, 0};
    const YMessage& s = gSettings->settings;
    s.FindInt32("comm/checkfreq", &settings.frequency);
    s.FindInt16("comm/checkhr", &settings.hour);
    s.FindInt16("comm/checkday", &settings.weekday);
    TrollSchedule::Result result = fSchedule.Evaluate(now, have, lastConnect, settings, [] { return random(); });
    // Stored before the check is handed over, so the record holds the time a check fell due, even
    // if that check fails or is dropped.
    if (result.writeLastConnect)
        WriteLastConnect(result.lastConnect);
    if (!result.check)
        return;
    // A check is not queued behind a running one: three tries, then this
    // one is dropped.
    for (int i = 0; i < 3; i++) {
        // Busy() covers a running check; the zero-timeout lock also catches a looper occupied with
        // a report, which does not set fBusy.
        if (!fLooper->Busy() && fLooper->LockWithTimeout(0) == Y_OK) {
            fLooper->Unlock();
            fLooper->PostMessage(kMsgTroll);
            return;
        }
        snooze(500000);
    }
}

void TrollApp::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kMsgReport:
        fLooper->PostMessage(message);
        return;
    case kMsgPackageChanged: {
        YMessenger pellam(kPellamSignature);
        if (pellam.IsValid())
            pellam.SendMessage(message);
        return;
    }
    default:
        YApplication::MessageReceived(message);
    }
}

bool TrollApp::QuitRequested()
{
    // Gives a running check up to eight seconds to finish, then refuses to quit.
    for (int i = 0; i < 8; i++) {
        if (fLooper->QuitRequested())
            return true;
        snooze(1000000);
    }
    return false;
}
