#pragma once
// The "Pellam Log" viewer: the shared event log read once when the window
// opens, one row per entry of a kind the "logging/flags" setting shows,
// newest last and selected.

#include <memory>

#include "ListItem.h"
#include "ListView.h"
#include "View.h"
#include "Window.h"
#include "YMessage.h"

namespace pellam {

class LogEntry : public YListItem {
public:
    LogEntry();
    ~LogEntry() override;

    void SetMessage(std::unique_ptr<YMessage> entry);
    const YMessage* Message() const { return fEntry.get(); }
    // Whether "logging/flags" shows the kind.
    static bool IsShown(int32 kind);

    void DrawItem(YView* owner, YRect frame, bool complete = false) override;
    void Update(YView* owner, const YFont* font) override;
    // "timestamp  headline  first line  second line".
    std::string ReportedText() const override;

private:
    std::unique_ptr<YMessage> fEntry;
};

class LogListView : public YListView {
public:
    explicit LogListView(YRect frame);

    void AttachedToWindow() override;
};

class LogView : public YView {
public:
    explicit LogView(YRect frame);

    void AttachedToWindow() override;
};

class LogWindow : public YWindow {
public:
    // The frame is not used: the window is always 420 by 280.
    explicit LogWindow(YRect frame);

    bool QuitRequested() override;
};

}   // namespace pellam
