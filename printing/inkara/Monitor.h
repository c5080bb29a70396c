#pragma once
// The job monitor: while a job prints, WMonitor shows the elapsed and
// remaining time, the page and copy counters, a per-cent bar, an animated
// status icon and the page progress (VPageProgress), and puts a printer
// icon on the task bar's shelf: the status replicant DKRLView, whose menu
// aborts the job, brings the monitor back or opens the printers folder.
// The replicant leaves the shelf at its first pulse after the monitor went.

#include "DialogBase.h"

#include "View.h"
#include "YMessenger.h"

#include <ground/Types.h>

class YBitmap;
class YPopUpMenu;

namespace inkara {

class VPageProgress : public YView {
public:
    VPageProgress();
    ~VPageProgress() override;
    void Draw(YRect updateRect) override;
    void Pulse() override;
    // A new total redraws later; a new current draws at once.
    void Set(uint32 total, uint32 current);

private:
    uint32 fTotal = 0;
    uint32 fCurrent = 1;
};

class WMonitor : public XIEWindow {
public:
    WMonitor();
    ~WMonitor() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void Minimize(bool minimize) override;
    void Zoom(YPoint origin, float width, float height) override;
    void WindowActivated(bool active) override;

    YPoint Home() const { return fHome; }
    // The clock the times are read from (whole seconds); tests set it.
    static uint32 (*sNow)();

private:
    void UpdateTimes();

    YPoint fHome;
    uint32 fStartTime;
    VPageProgress* fPageProgress = nullptr;
    YMessenger fDriver;
    uint32 fRemainingTotal = 1;
    uint32 fRemainingCurrent = 1;
    int32 fFrame = 0;
    bool fAnimating = false;
};

// "mm:ss" of a count of seconds.
std::string minutes_seconds(uint32 seconds);

}   // namespace inkara

// Global: the task bar finds it by this name in the driver's library.
class DKRLView : public YView {
public:
    DKRLView();
    explicit DKRLView(YMessage* archive);
    ~DKRLView() override;

    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* archive);
    void MessageReceived(YMessage* message) override;
    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void Pulse() override;

    // Sends the view's archive, with a messenger to the monitor, to the task bar.
    void InstallReplicant(YMessenger monitor);
    bool HasIcon() const { return fIcon != nullptr; }

private:
    YMessenger fMonitor;
    YBitmap* fIcon = nullptr;
    YPopUpMenu* fMenu = nullptr;
};
