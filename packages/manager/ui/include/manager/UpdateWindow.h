#pragma once
// The "Software Updates Report" window: the upgrade report the update check
// left in the settings file, one package a page, each page listing the
// newly offered versions with a "Download" or "Purchase" button that starts
// the get-update request. The window removes the report as it reads it.
// UpdateDisplayView and its UpItemsView also show the updates of the
// selected package in the manager window, whose view then takes the
// buttons' 'GetU'.

#include <memory>
#include <string>
#include <vector>

#include "ReportedText.h"
#include "View.h"
#include "Window.h"
#include "YMessage.h"
#include "YMessenger.h"

class YButton;
class YStringView;
class UpgradeItemList;

namespace installer {
class LabelView;
}

namespace pellam {

class UpItemsView : public YView {
public:
    explicit UpItemsView(YRect frame);
    ~UpItemsView() override;

    void AttachedToWindow() override;
    void Draw(YRect update) override;
    void MouseDown(YPoint where) override;
    void WindowActivated(bool active) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void FrameResized(float width, float height) override;
    void MakeFocus(bool focus = true) override;

    // Shows the list (not owned; null for none); without rows the empty
    // text stands alone ("" for nothing at all).
    void SetItems(const UpgradeItemList* list, const char* emptyText = "None available...");
    // One line a row ("package version price"), or the empty text.
    std::string Summary() const;

private:
    void UpdateScrollBar();
    void Highlight();

    const UpgradeItemList* fList = nullptr;
    std::string fEmptyText;
    int32 fRows = 0;
    int32 fRowHeight = 100;
    int32 fWidth = 0;
    int32 fTotalHeight = 0;
};

class UpdateDisplayView : public YView, public YReportedText {
public:
    explicit UpdateDisplayView(YRect frame);
    ~UpdateDisplayView() override;

    void AttachedToWindow() override;
    void SetList(const UpgradeItemList* list, const char* emptyText = "None available...");
    std::string ReportedText() const override;

private:
    UpItemsView* fItems;
};

class UpdateWindow : public YWindow {
public:
    // Reads and removes the report; with pages, a new window showing the
    // first; without, the "No newly available" alert and no window. The
    // argument says whether the request came from another program; it
    // changes nothing.
    static YMessenger Open(bool fromOtherProgram);
    ~UpdateWindow() override;

    void MessageReceived(YMessage* message) override;

private:
    explicit UpdateWindow(const YMessage& report);
    void ShowPage();

    UpdateDisplayView* fDisplay = nullptr;
    YStringView* fCount = nullptr;
    installer::LabelView* fHeader = nullptr;
    std::vector<std::unique_ptr<UpgradeItemList>> fPages;
    YMessage fEntries;   // "package", "version", "sid", "pid" per page
    int32 fIndex = -1;
    int32 fPageCount = 0;
};

}   // namespace pellam
