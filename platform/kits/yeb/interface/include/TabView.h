#pragma once
// YTabView and YTab: pages on top of each other, one shown at a time, with
// a row of tabs to pick the page. Each tab owns its page view; the tab view
// owns its tabs. A click on a tab selects it; with the keyboard, the arrows
// move the focus from tab to tab and Space or Enter selects the focused one.

#include "InterfaceDefs.h"
#include "View.h"
#include "YArchivable.h"

#include <memory>
#include <string>
#include <vector>

class YTabView;

enum tab_position : int32 {
    Y_TAB_FIRST = 999,
    Y_TAB_FRONT = 1000,
    Y_TAB_ANY = 1001,
};

class YTab : public YArchivable {
public:
    explicit YTab(YView* contents = nullptr);
    explicit YTab(YMessage* archive);
    ~YTab() override;

    // "_label" (string), "_disable" (bool) and, deep, the page as "_view".
    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);

    const char* Label() const { return fLabel.c_str(); }
    virtual void SetLabel(const char* label);
    bool IsSelected() const { return fSelected; }
    virtual void Select(YView* owner);
    virtual void Deselect();
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return fEnabled; }
    bool IsFocus() const { return fFocus; }
    void MakeFocus(bool focus = true) { fFocus = focus; }
    // The tab takes ownership of the page (the old one is deleted).
    virtual void SetView(YView* view);
    YView* View() const { return fView; }

    virtual void DrawTab(YView* owner, YRect frame, tab_position position, bool full = true);
    virtual void DrawLabel(YView* owner, YRect frame);
    virtual void DrawFocusMark(YView* owner, YRect frame);

private:
    friend class YTabView;
    std::string fLabel;
    YView* fView = nullptr;
    bool fSelected = false;
    bool fEnabled = true;
    bool fFocus = false;
    YTabView* fOwner = nullptr;
};

class YTabView : public YView {
public:
    YTabView(YRect frame, const char* name, button_width width = Y_WIDTH_AS_USUAL,
        uint32 resizingMode = Y_FOLLOW_ALL_SIDES,
        uint32 flags = Y_FULL_UPDATE_ON_RESIZE | Y_WILL_DRAW | Y_NAVIGABLE_JUMP | Y_FRAME_EVENTS | Y_NAVIGABLE);
    explicit YTabView(YMessage* archive);
    ~YTabView() override;

    // "_but_width" (int32), "_sel" (int32), "_tab_height" (float) and,
    // deep, the tabs as "_l_items".
    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MakeFocus(bool focus = true) override;
    void WindowActivated(bool active) override;
    void FrameResized(float width, float height) override;
    void GetPreferredSize(float* width, float* height) override;

    // Adds a page with a tab (a new one labelled with the page's name when
    // none); the tab view owns the tab.
    virtual void AddTab(YView* target, YTab* tab = nullptr);
    // Takes the tab out (the caller owns it, with its page).
    virtual YTab* RemoveTab(int32 index);
    YTab* TabAt(int32 index) const;
    int32 CountTabs() const { return static_cast<int32>(fTabs.size()); }
    int32 IndexOf(const YTab* tab) const;
    virtual void Select(int32 index);
    int32 Selection() const { return fSelection; }
    virtual void SetFocusTab(int32 index, bool focus);
    int32 FocusTab() const { return fFocusTab; }
    YView* ContainerView() const { return fContainer; }
    YView* ViewForTab(int32 index) const;
    YRect TabFrame(int32 index) const;
    void SetTabWidth(button_width width);
    button_width TabWidth() const { return fTabWidth; }
    void SetTabHeight(float height);
    float TabHeight() const { return fTabHeight; }

private:
    void Init();
    void LayOutContainer();

    std::vector<std::unique_ptr<YTab>> fTabs;
    YView* fContainer = nullptr;
    button_width fTabWidth;
    float fTabHeight;
    int32 fSelection = -1;
    int32 fFocusTab = -1;
};
