#pragma once
// VPopupMenu: the info bar's pop-up menus, which open above an anchor.
// VFunctionPopup: the function button's menu: the definitions the function
// scanner finds in the text, the one holding the caret marked; choosing
// one selects its name.

#include "VFunctionScanner.h"

#include "PopUpMenu.h"

class VIDETextView;
class YWindow;

class VPopupMenu : public YPopUpMenu {
public:
    VPopupMenu(const char* name, bool radioMode, bool labelFromMarked);
    void SetAnchor(YPoint screenPoint) { fAnchor = screenPoint; }
    YPoint ScreenLocation() override;

private:
    YPoint fAnchor;
};

class VFunctionPopup : public VPopupMenu {
public:
    VFunctionPopup(VIDETextView* view, const char* windowTitle, bool sortSwitch);

    static void SetSortPopup(bool sort);
    static bool SortPopup();
    void ItemChosen(YMenuItem* item);
    const VFunctionScanner& Scanner() const { return fScanner; }

private:
    VIDETextView* fView;
    VFunctionScanner fScanner;
};
