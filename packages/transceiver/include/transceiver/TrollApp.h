#pragma once
// Pellam Transceiver ("application/x-gvar-PwList"): at every pulse (120
// seconds) it reloads the shared settings, works out from the schedule and
// the last connect when the next update check is due, and hands a due
// check to its looper, which runs the update check, plays the notice
// sound and logs what it found. Package-changed notices go on to Pellam.
//
// Threads: the application thread (pulses, forwarding), the looper "troll
// looper" (the check and its report, one at a time) and the short "notify
// sound" thread.

#include <atomic>
#include <ctime>
#include <functional>

#include "YApplication.h"
#include "YLooper.h"
#include "YMessenger.h"
#include "transceiver/TrollSchedule.h"

class TrollLooper : public YLooper {
public:
    TrollLooper();
    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    bool Busy() const { return fBusy.load(); }

private:
    void Report(int32 count);

    std::atomic<bool> fBusy {false};
    YMessenger fNotice;   // the notice window, once made
};

class TrollApp : public YApplication {
public:
    // pulseRate in microseconds (120 seconds for the program).
    explicit TrollApp(bigtime_t pulseRate = 120000000);
    ~TrollApp() override;

    void Pulse() override;
    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

private:
    TrollLooper* fLooper;
    TrollSchedule fSchedule;
};

// The notice tune on the team's software synthesizer (Orchestra Hit, 0.9
// seconds); the system beep instead when the synthesizer cannot play, which
// *beeped tells. Y_OK, or the beep's error.
status_t PlayNoticeTune(bool* beeped = nullptr);

// The last-connect record ('Tran' 0 of the settings file): 0 or a status.
status_t WriteLastConnect(int32 time);
status_t ReadLastConnect(int32* time);

// Messages of the transceiver.
enum : uint32 {
    kMsgTroll = 'Trol',
};
