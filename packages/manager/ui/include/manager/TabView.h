#pragma once
// TTabView: a row of tabs over a stack of panels (the settings window's).
// Tab i starts where the previous one ended plus 15; the selected tab opens
// into the panel below it, the others sit 2 pixels lower. A press tracks the
// pointer: the tab under it shows while the button is held, and letting go
// outside every tab returns to the tab the press began on.

#include <string>
#include <vector>

#include "ReportedText.h"
#include "View.h"

namespace pellam {

class TTabView : public YView, public YReportedText {
public:
    TTabView(YRect frame, const char* name, uint32 resizingMode, uint32 flags);
    ~TTabView() override;

    void AttachedToWindow() override;
    void Draw(YRect update) override;
    void MouseDown(YPoint where) override;

    virtual void AddTab(YView* view, const char* label);
    virtual void AddTab(YView* view);
    // An index that names no tab is ignored.
    virtual void Select(int32 index);
    int32 CurrentIndex() const { return fCurrent; }
    int32 CountTabs() const { return (int32)fViews.size(); }

    // The tab under the point (its hit rectangle), or -1.
    int32 TabAt(YPoint where) const;

    // The labels, one a line, and the selected tab's index.
    std::string ReportedText() const override;
    std::string ReportedValue() const override { return std::to_string(fCurrent); }

private:
    float TabLeft(int32 index) const;
    float LabelWidth(int32 index) const;

    std::vector<std::string> fLabels;
    std::vector<YView*> fViews;
    int32 fCurrent = 0;
};

}   // namespace pellam
