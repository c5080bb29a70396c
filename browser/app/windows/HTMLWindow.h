#pragma once
// HTMLWindow: the browser window. A menu bar over an LBBaseView holding the
// location strip, the page view (mHTMLView) and the status strip; the
// window turns its menu commands into work for the page view, the
// application, or the find, open-location and preferences windows.
// BookmarkMenu rebuilds its bookmark items each time it opens.

#include <Menu.h>

#include "LBWindow.h"

class HTMLView;
class LBBaseView;
class LinkHistory;
class UResource;
class URLView;
class YMenuBar;

class BookmarkMenu : public YMenu {
public:
    explicit BookmarkMenu(const char* name);
    void AttachedToWindow() override;
};

class HTMLWindow : public LBWindow {
public:
    HTMLWindow(YRect frame, UResource* resource, bool openAsText, uint32 encoding);
    ~HTMLWindow() override;

    void MessageReceived(YMessage* message) override;
    bool CanClose() override;

    HTMLView* PageView() const { return mHTMLView; }
    // Posts `what` to every HTMLView under `view` (the whole window when
    // null), frames included, each before its own children.
    void PostToHTMLViews(uint32 what, YView* view = nullptr);

private:
    YMenuBar* fMenuBar = nullptr;
    LBBaseView* fBaseView = nullptr;
    HTMLView* mHTMLView = nullptr;
    URLView* fURLView = nullptr;
    LinkHistory* fHistory = nullptr;
};
