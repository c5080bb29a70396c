#pragma once
// YApplication: the team's main looper, run in the main thread by Run. It
// turns the platform's application messages into hooks: '_ARG' into
// ArgvReceived (with "cwd" in the current message), '_RRC' into
// RefsReceived, '_RTR' into ReadyToRun, '_ABR' into AboutRequested, '_ACT'
// into AppActivated, '_PUL' into Pulse (at the rate SetPulseRate gives) and
// '_QRQ' into QuitRequested and Quit. There is one per team: yeb_app, with
// yeb_app_messenger addressing it.
//
// The constructor registers the application with the registrar (see
// RegistrarDefs.h) and the destructor removes it; with no registrar the
// application runs unregistered. A single or exclusive launch application
// that already runs hands its command line to the running one, and
// InitCheck gives Y_ALREADY_RUNNING.

#include "YLooper.h"
#include "YMessenger.h"

#include <atomic>
#include <string>

class YMessageRunner;
class YWindow;

class YApplication : public YLooper {
public:
    // The signature must be an application MIME type ("application/...").
    explicit YApplication(const char* signature);
    YApplication(const char* signature, status_t* error);
    ~YApplication() override;

    status_t InitCheck() const { return fInitStatus; }
    const char* Signature() const { return fSignature.c_str(); }

    // Runs the message loop in the calling thread until Quit; returns the
    // thread's id. The command line becomes '_ARG' first when it has
    // arguments, then '_RTR', before any message sent meanwhile.
    thread_id Run() override;
    // From the application's thread: ends Run after the current message.
    // From another thread: asks the loop to end and returns.
    void Quit() override;
    bool QuitRequested() override;

    virtual void ReadyToRun();
    virtual void ArgvReceived(int32 argc, char** argv);
    // In ArgvReceived: the path an argument names. A relative one is taken
    // from the folder the start was made in (the message's "cwd"), which is
    // not this program's own when a later start hands its command line
    // over; an absolute one, or one in a message that tells no folder, as
    // given.
    std::string ArgumentPath(const char* argument) const;
    virtual void RefsReceived(YMessage* message);
    virtual void AboutRequested();
    virtual void AppActivated(bool active);
    virtual void Pulse();

    // The screen's cursor, through the display server (see Cursor.h).
    void SetCursor(const void* cursorData);
    void HideCursor();
    void ShowCursor();
    void ObscureCursor();
    bool IsCursorHidden() const;

    // For a program whose windows come only when it is asked for them and
    // that is of no use without them: Run ends it, saying why, when no
    // display server runs, as it ends one that shows a window at its start.
    void RequireDisplay() { fRequiresDisplay = true; }

    void SetPulseRate(bigtime_t rate);   // 0 stops the pulse
    bigtime_t PulseRate() const { return fPulseRate; }
    bool IsLaunching() const { return !fReadyToRunCalled; }

    // The team's windows in the order they were made (those not yet
    // deleted); WindowAt is null past the last.
    int32 CountWindows() const;
    YWindow* WindowAt(int32 index) const;

    void DispatchMessage(YMessage* message, YHandler* handler) override;

private:
    void Init(const char* signature, status_t* error);
    YMessage* ArgvMessage();
    void DispatchLaunchMessages();
    // Ends the program, saying why, when it shows windows and no display
    // server runs: from Run once the program is ready, and from a window's
    // first show after that.
    void EndWithoutDisplay();
    friend class YWindow;
    bool QuitWindows(bool ask);

    std::string fSignature;
    status_t fInitStatus = Y_NO_INIT;
    // Messages the roster hands over after the start, to come before
    // ReadyToRun (taken from the environment as the application is made).
    size_t fLaunchMessages = 0;
    bigtime_t fPulseRate = 0;
    YMessageRunner* fPulseRunner = nullptr;
    bool fReadyToRunCalled = false;
    bool fRegistered = false;
    // Set once Run has seen the program ready (EndWithoutDisplay).
    std::atomic<bool> fWatchesDisplay {false};
    bool fRequiresDisplay = false;
};

extern YApplication* yeb_app;
extern YMessenger yeb_app_messenger;
