#pragma once
// YMenuItem: one entry of a menu: a label, the message it sends when
// chosen (it is an invoker), an optional Command-key shortcut, a mark, an
// enabled state and an optional submenu. YSeparatorItem is the line between
// groups of items. Subclasses that draw something else than a label
// override GetContentSize and DrawContent.

#include "Invoker.h"
#include "Rect.h"

#include <string>

class YMenu;
class YMessage;

namespace yeb::menus {
class MenuTracker;
}

class YMenuItem : public YInvoker {
public:
    YMenuItem(const char* label, YMessage* message, char shortcut = 0, uint32 modifiers = 0);
    explicit YMenuItem(YMenu* submenu, YMessage* message = nullptr);
    ~YMenuItem() override;

    virtual void SetLabel(const char* label);
    const char* Label() const { return fLabel.c_str(); }
    virtual void SetEnabled(bool enabled);
    // False also when its menu (or a menu above it) is disabled.
    bool IsEnabled() const;
    virtual void SetMarked(bool marked);
    bool IsMarked() const { return fMarked; }
    // The character that chooses the item from the keyboard while its menu
    // is open (0: the first letter of the label that no other item has).
    virtual void SetTrigger(char trigger);
    char Trigger() const { return fTrigger; }
    virtual void SetShortcut(char shortcut, uint32 modifiers);
    char Shortcut(uint32* modifiers = nullptr) const;

    YMenu* Submenu() const { return fSubmenu; }
    YMenu* Menu() const { return fMenu; }
    // In the menu's coordinates (a menu outside any window lays its items
    // out when they are asked for).
    YRect Frame() const;
    bool IsSelected() const;

    status_t Invoke(YMessage* message = nullptr) override;

protected:
    virtual void GetContentSize(float* width, float* height);
    virtual void DrawContent();
    virtual void Draw();
    virtual void Highlight(bool on);
    // Where DrawContent starts: the left of the label and the top of the
    // content in the menu's coordinates.
    YPoint ContentLocation() const;
    void AddInvokeFields(YMessage* copy) override;
    // The trigger shown for this item (its own or the one its menu chose),
    // and where in the label it stands (-1: not in the label).
    char ShownTrigger(int32* offset) const;

private:
    friend class YMenu;
    friend class YMenuBar;
    friend class yeb::menus::MenuTracker;

    void Install(YMenu* menu);
    void Uninstall();

    std::string fLabel;
    YMenu* fSubmenu = nullptr;
    YMenu* fMenu = nullptr;
    YRect fFrame;
    char fShortcut = 0;
    uint32 fModifiers = 0;
    char fTrigger = 0;
    char fChosenTrigger = 0;   // picked by the menu when fTrigger is 0
    bool fEnabled = true;
    bool fMarked = false;
};

class YSeparatorItem : public YMenuItem {
public:
    YSeparatorItem();
    void SetEnabled(bool enabled) override;

protected:
    void GetContentSize(float* width, float* height) override;
    void Draw() override;
};
