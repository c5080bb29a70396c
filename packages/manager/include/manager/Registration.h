#pragma once
// Product registration: the form checks and the worker that posts the
// registration data once per package to the store, records the outcome in
// the package's record and in the event log, and reports to its view.

#include <memory>

#include "YMessage.h"
#include "YMessenger.h"
#include "installer/VThread.h"

class PwHTConnection;

// Messages from the worker to its view.
enum : uint32 {
    kMsgRegConnecting = 'RgCn',
    kMsgRegSending = 'RgSn',
    kMsgRegDone = 'RgDn',
    kMsgRegError = 'RgEr',
    kMsgRegAllDone = 'RgAd',
};

// The text of the first failed check of the registration data ("Please
// enter a name.", "Invalid name.", "Invalid email address."), or null.
const char* CheckRegistrationData(const YMessage& data);
// The address test: an at sign that is not first, a full stop after it
// that is not directly after it, and a character after that full stop.
bool IsValidEmail(const char* address);

// Runs once over the packages message (pointer "items", strings "pid" and
// "vid" per package) with a copy of the registration data; deletes itself
// when done. Its result: 0, -1 (a post or the server failed), -3 (no
// connection).
class RegisterThread : public installer::VThread {
public:
    RegisterThread(const YMessage& packages, const YMessage& data, const YMessenger& view);
    ~RegisterThread() override;

    // Ends a running exchange at once (the view's "Cancel").
    void Interrupt();
    // The worker's connection, for a view that may interrupt it after the
    // worker has deleted itself.
    std::shared_ptr<PwHTConnection> Connection() const { return fConnection; }

protected:
    int32 Execute() override;

private:
    void Send(YMessage* message);
    void LogFailure(const char* package, const YMessage* reply);

    YMessage fData;
    YMessage fPackages;
    YMessenger fView;
    std::shared_ptr<PwHTConnection> fConnection;
};
