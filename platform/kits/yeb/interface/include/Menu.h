#pragma once
// YMenu: a list of items (YMenuItem) shown in a column or in a row. A menu
// is a view: a menu bar lives in a window like any other view, while every
// other menu is put into a window of its own while it is open and taken out
// again when it closes. A menu owns its items; an item owns its submenu.
//
// Opening, tracking (pointer and keys) and closing are done by the kit's
// menu tracker on a thread of its own (YMenuBar) or on the caller's thread
// (YPopUpMenu::Go); see MenuTracker. The look follows menu_info, which the
// display server keeps for the whole system.

#include "Font.h"
#include "GraphicsDefs.h"
#include "View.h"
#include "YMessenger.h"

#include <vector>

class YMenuItem;
class YHandler;

namespace yeb::menus {
class MenuTracker;
}

enum menu_layout : int32 {
    Y_ITEMS_IN_ROW = 0,
    Y_ITEMS_IN_COLUMN = 1,
};

// How every menu looks and behaves (144 bytes, host byte order).
struct menu_info {
    float font_size;
    char font_family[Y_FONT_FAMILY_LENGTH + 1];
    char font_style[Y_FONT_STYLE_LENGTH + 1];
    rgb_color background_color;
    int32 separator_style;   // 0, 1 or 2
    bool click_to_open;      // a click opens a menu that stays open
    bool always_show_triggers;
    uint8 _reserved[2];
};
static_assert(sizeof(menu_info) == 144, "menu_info is 144 bytes");

// The system's menu settings. Without a display server get_menu_info gives
// the factory settings and set_menu_info fails with Y_NO_INIT.
status_t get_menu_info(menu_info* info);
status_t set_menu_info(menu_info* info);
// The factory settings: 12 points of the plain font, grey 219, separator
// style 0, click to open, triggers shown only while navigating by keys.
void get_default_menu_info(menu_info* info);

class YMenu : public YView {
public:
    explicit YMenu(const char* name, menu_layout layout = Y_ITEMS_IN_COLUMN);
    ~YMenu() override;

    // Items. AddItem takes ownership; false (and the item is not taken) when
    // it already belongs to a menu.
    bool AddItem(YMenuItem* item);
    bool AddItem(YMenuItem* item, int32 index);
    bool AddItem(YMenu* submenu);
    bool AddItem(YMenu* submenu, int32 index);
    bool AddSeparatorItem();
    // Takes the item out without deleting it.
    bool RemoveItem(YMenuItem* item);
    YMenuItem* RemoveItem(int32 index);
    bool RemoveItem(YMenu* submenu);
    bool RemoveItems(int32 index, int32 count, bool deleteItems = false);

    YMenuItem* ItemAt(int32 index) const;
    YMenu* SubmenuAt(int32 index) const;
    int32 CountItems() const { return static_cast<int32>(fItems.size()); }
    int32 IndexOf(const YMenuItem* item) const;
    int32 IndexOf(const YMenu* submenu) const;
    // Searches this menu and its submenus.
    YMenuItem* FindItem(const char* label) const;
    YMenuItem* FindItem(uint32 command) const;
    YMenuItem* FindMarked() const;

    YMenu* Supermenu() const;
    YMenuItem* Superitem() const { return fSuperitem; }

    // Sets the target of every item (and of the submenus' items).
    status_t SetTargetForItems(YHandler* target);
    status_t SetTargetForItems(YMessenger messenger);

    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const;
    // Radio mode: marking an item (by choosing it) unmarks the others.
    virtual void SetRadioMode(bool on);
    bool IsRadioMode() const { return fRadioMode; }
    // The superitem shows the label of the marked item (implies radio mode).
    virtual void SetLabelFromMarked(bool on);
    bool IsLabelFromMarked() const { return fLabelFromMarked; }
    void SetTriggersEnabled(bool enabled) { fTriggersEnabled = enabled; }
    bool AreTriggersEnabled() const { return fTriggersEnabled; }
    void SetMaxContentWidth(float width);
    float MaxContentWidth() const { return fMaxContentWidth; }
    menu_layout Layout() const { return fLayout; }

    // The item under a point in the menu's own coordinates, or null.
    YMenuItem* ItemAtPoint(YPoint where) const;
    // The item shown as selected (highlighted), or null.
    YMenuItem* CurrentSelection() const;

    // The settings the menu draws with (read when it is attached).
    const menu_info& Info() const { return fInfo; }

    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void GetPreferredSize(float* width, float* height) override;
    void ResizeToPreferred() override;
    void FrameResized(float width, float height) override;
    void MessageReceived(YMessage* message) override;

protected:
    // Where a menu opened below or beside its superitem shows (screen).
    virtual YPoint ScreenLocation();
    // Lays the items out (their frames) and, when asked to, resizes the
    // view to fit them.
    void LayoutItems(int32 startIndex = 0);
    void SetResizeToFit(bool resize) { fResizeToFit = resize; }
    bool ResizesToFit() const { return fResizeToFit; }
    // The size the items need.
    void ComputeSize(float* width, float* height) const;
    // Reads menu_info and sets the colours and the font from it; a font the
    // program gave the menu (even one equal to the settings' or to the one
    // it was made with) stays.
    void ApplyInfo();
    // Opens this menu as the top of a tracking session, the pointer at
    // `screenWhere` (a pop-up menu, a menu bar); returns the chosen item.
    YMenuItem* Track(YPoint screenWhere, bool sticky, bool keyboard, YRect* stickyRect);

private:
    friend class YMenuItem;
    friend class YMenuBar;
    friend class YWindow;   // applies changed menu settings
    friend class yeb::menus::MenuTracker;

    void Select(YMenuItem* item);
    void ItemChanged(YMenuItem* item, bool layout);
    bool LaysOutLater() const;
    void MarkChanged(YMenuItem* item);
    void InvalidateItem(YMenuItem* item);
    void UpdateSuperitemLabel();
    float ItemHeight() const;

    std::vector<YMenuItem*> fItems;
    YMenuItem* fSuperitem = nullptr;
    YMenuItem* fSelected = nullptr;
    menu_layout fLayout;
    menu_info fInfo;
    // The view's count of font sets when the font was last the menu's own
    // (made with, or set by ApplyInfo): a later set is the program's.
    uint32 fOwnFontSets = 0;
    bool fEnabled = true;
    bool fRadioMode = false;
    bool fLabelFromMarked = false;
    bool fTriggersEnabled = true;
    bool fResizeToFit = true;
    bool fShowTriggers = false;
    float fMaxContentWidth = 0;
    bool fLayoutValid = false;
};
