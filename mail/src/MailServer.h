#pragma once
// YMServer: Postwick's application object. It keeps the mail settings of
// the "mail" section, fetches and sends on the schedule and on request,
// answers the mail kit's settings requests and drives the status window's
// model. The sessions run on the application thread, so while one runs no
// further request or pulse is handled.

#include "MailLog.h"
#include "MailSchedule.h"
#include "MailStatus.h"
#include "StatusModel.h"

#include "YApplication.h"

#include <ctime>
#include <functional>
#include <memory>

class YMServer : public YApplication, private MailStatus {
public:
    YMServer();
    ~YMServer() override;

    void ReadyToRun() override;
    void ArgvReceived(int32 argc, char** argv) override;
    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void Pulse() override;

    status_t CheckMail(YMessage* request);
    // `queued`, when given, tells whether any message was waiting.
    status_t SendMail(bool* queued = nullptr);
    // The next check at or after now, and never before `earliest`.
    int32 NextCheckTime(bool show, time_t earliest = 0);
    bool AskPassword(int32 mode, char* buffer) override;

    StatusModel* StatusWindow() const { return fStatusWindow.get(); }
    // The time of the next scheduled check, -1 for none (with the looper
    // locked).
    int32 NextCheck() const { return fNextCheck; }
    // The clock of the schedule (time(nullptr) unless replaced).
    void SetClock(std::function<time_t()> clock) { fClock = std::move(clock); }

private:
    // What the sessions tell the status window.
    void SetStatus(int32 state) override;
    void SetViewState(int32 state) override;
    void SetProgress(int32 count, int32 index) override;
    void SetFraction(float fraction) override;
    void ShowFetchedCount(int32 count);
    void Beep();

    void HandleAccountRequest(YMessage* message);
    void HandleSmtpRequest(YMessage* message);
    void HandleNotifyRequest(YMessage* message);
    void Answer(YMessage* request);

    // The log: the status window's log, and standard output until the
    // window exists.
    class Log : public MailLog {
    public:
        explicit Log(YMServer& server) : fServer(server) {}
        void Append(const char* prefix, int32 colour, const char* text, int32 length, bool endLine) override;

    private:
        YMServer& fServer;
        StandardMailLog fStandard;
    };

    char fSmtpHost[64] = {};
    int32 fLogShown = 0;
    float fWindowLeft = 82, fWindowTop = 25;
    char fPopUser[32] = {};
    char fPopPassword[32] = {};
    char fPopHost[64] = {};
    char fFullName[128] = {};
    char fReplyTo[128] = {};
    MailSchedule fSchedule;
    bool fAlert = false;
    bool fBeep = true;
    int32 fNextCheck = -1;
    int32 fLastPulse = 0;
    std::unique_ptr<StatusModel> fStatusWindow;
    // The model's window on the screen, when there is one; it goes before
    // the model it shows.
    YMessenger fWindow;
    Log fLog {*this};
    std::function<time_t()> fClock;
    bool fQuitting = false;
};
