#pragma once
// YMenuBar: the menus of a window in a row (or a column) at its edge. A
// click (or the menu key, or Command-Escape) opens the menu of a title; the
// tracking runs on a thread of its own so the window keeps drawing. The
// first menu bar added to a window becomes its key menu bar: Command-key
// shortcuts of its items reach their targets.

#include "Menu.h"

enum menu_bar_border : int32 {
    Y_BORDER_FRAME = 0,
    Y_BORDER_CONTENTS = 1,
    Y_BORDER_EACH_ITEM = 2,
};

class YMenuBar : public YMenu {
public:
    YMenuBar(YRect frame, const char* name,
        uint32 resizingMode = Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP,
        menu_layout layout = Y_ITEMS_IN_ROW, bool resizeToFit = true);
    ~YMenuBar() override;

    void SetBorder(menu_bar_border border) { fBorder = border; }
    menu_bar_border Border() const { return fBorder; }

    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;

    // Opens the menus from the keyboard with the first title selected.
    void StartMenuBar(int32 index = 0);
    // True while the menus of the bar are open.
    bool IsTracking() const { return fTracking; }

    // Invokes the enabled item of the bar's menus whose shortcut is `key`
    // with `modifiers` (after MenusBeginning); false when there is none.
    bool InvokeShortcut(uint32 key, uint32 modifiers);

private:
    friend class YMenuField;
    friend class YMenuItem;   // draws its label inside a menu field's face
    friend class YWindow;     // offers its events to the session (HandOnToTracker)

    static int32 TrackThread(void* data);
    void StartTracking(YPoint screenWhere, bool keyboard, int32 index);
    void RunTracking(YPoint screenWhere, bool keyboard, int32 index);
    // A pointer or key event of the bar's window that the running session
    // takes (while no menu of it is open); true when taken.
    bool HandOnToTracker(YMessage* message);

    menu_bar_border fBorder = Y_BORDER_FRAME;
    bool fTracking = false;
    bool fPopUpMarker = false;   // drawn as a menu field's face
    thread_id fThread = -1;
    yeb::menus::MenuTracker* fTracker = nullptr;   // while tracking; guarded by the window lock
};
