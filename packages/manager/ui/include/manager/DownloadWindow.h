#pragma once
// The "Download Manager" window: one row per download of the download
// manager (icon, file name, state, progress bar and, while bytes arrive,
// the time left) and the buttons "Cancel", "Defer", "Activate" and
// "Install" for the selected row. It keeps nothing but its rows: it asks
// the manager for every download when it opens ('GetA') and follows the
// manager's 'Stat' reports.

#include <string>

#include "Entry.h"
#include "ListItem.h"
#include "View.h"
#include "Window.h"
#include "YMessenger.h"

class YListView;

namespace pellam {

class ProgressBar;

// The time-left text for a number of seconds ("ETA: 2 hr 5 min").
std::string EtaText(int64 seconds);

class DlListItem : public YListItem {
public:
    explicit DlListItem(int32 id);
    ~DlListItem() override;

    void DrawItem(YView* owner, YRect frame, bool complete = false) override;
    void Update(YView* owner, const YFont* font) override;
    std::string ReportedText() const override;

    // Takes entry `index` of a 'Stat' report; a missing field keeps its value.
    void SetFrom(const YMessage* report, int32 index);
    // The part DrawProgress paints, in the row's frame.
    static YRect ProgressFrame(YRect frame);
    void DrawProgress(YView* owner, YRect frame);

    int32 Id() const { return fId; }
    int32 Status() const { return fStatus; }
    const entry_ref& Ref() const { return fRef; }
    const std::string& Name() const { return fName; }

private:
    std::string StateText() const;
    bool ShowsTime() const;
    std::string TimeText() const;

    int32 fId;
    entry_ref fRef;
    std::string fName;
    int32 fStatus = 0;
    int64 fTotalBytes = 0;
    int64 fBytesDone = 0;
    int64 fBytesDown = 0;
    float fTime = 0;
};

class DownloadView : public YView {
public:
    explicit DownloadView(YRect frame);
    ~DownloadView() override;

    void AttachedToWindow() override;
    void FrameResized(float width, float height) override;
};

class DownloadWindow : public YWindow {
public:
    // The manager's reports reach the window once the caller points the
    // manager at it; 'GetA' is posted to the manager as the window opens.
    explicit DownloadWindow(const YMessenger& manager);
    ~DownloadWindow() override;

    void MessageReceived(YMessage* message) override;

private:
    YListView* List() const;
    DlListItem* Selected() const;
    void UpdateButtons(YMessage* selection);
    void TakeReport(YMessage* report);

    YMessenger fManager;
};

}   // namespace pellam
