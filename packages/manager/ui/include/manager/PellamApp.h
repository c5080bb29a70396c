#pragma once
// PellamApp: the package installer, manager and store client. It opens an
// install window for each package file it gets, hands installed-package
// records to the manager window, forwards record notices there, and will
// not quit while an installation runs.

#include "YApplication.h"
#include "YMessenger.h"

class YMessage;

namespace pellam {

class PellamWindow;

class PellamApp : public YApplication {
public:
    PellamApp();
    ~PellamApp() override;

    void MessageReceived(YMessage* message) override;
    void DispatchMessage(YMessage* message, YHandler* handler) override;
    void RefsReceived(YMessage* message) override;
    void ArgvReceived(int32 argc, char** argv) override;
    bool QuitRequested() override;
    void AboutRequested() override;

    // The download manager looper, made at start and kept for the program's life.
    YLooper* Downloads() const { return fDownloads; }

private:
    void ForwardToManager(YMessage* message);

    YMessenger fMainMessenger;
    YMessenger fReportMessenger;
    YMessenger fLogMessenger;
    PellamWindow* fMainWindow = nullptr;
    YLooper* fDownloads = nullptr;
};

}   // namespace pellam
