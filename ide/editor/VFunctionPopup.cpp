/*
 * Fills the menu from one scan of the view's text at construction, adding one item per scanner
 * entry in the same order. A chosen item's index therefore finds its entry, and the offsets from
 * that scan are selected in the view.
 */
#include "VFunctionPopup.h"

#include "FileKinds.h"
#include "VIDETextView.h"

#include "Font.h"
#include "MenuItem.h"
#include "YMessage.h"

#include <atomic>

namespace {

std::atomic<bool> sSortPopup{false};

} // namespace

VPopupMenu::VPopupMenu(const char* name, bool radioMode, bool labelFromMarked)
    : YPopUpMenu(name, radioMode, labelFromMarked), fAnchor(0, 0)
{
    SetFont(yeb_plain_font);
}

YPoint VPopupMenu::ScreenLocation()
{
    // An anchor of (0, 0) counts as unset. Otherwise the menu's bottom edge sits on the anchor: y
    // 500 and height 120 put the top at 380.
    if (fAnchor == YPoint(0, 0))
        return YPopUpMenu::ScreenLocation();
    return YPoint(fAnchor.x, fAnchor.y - Bounds().Height());
}

void VFunctionPopup::SetSortPopup(bool sort)
{
    sSortPopup = sort;
}

bool VFunctionPopup::SortPopup()
{
    return sSortPopup;
}

VFunctionPopup::VFunctionPopup(VIDETextView* view, const char* windowTitle, bool sortSwitch)
    : VPopupMenu("functionpopup", true, true), fView(view)
{
    int32 kind = FileKindOfName(windowTitle);
    int32 start, end;
    view->GetSelection(&start, &end);
    int32 count = fScanner.Scan(view->Text(), start, kind, true);
    if (count <= 0) {
        auto* item = new YMenuItem(count < 0 ? "Not a source file" : "No functions defined", new YMessage('nuLL'));
        item->SetEnabled(false);
        AddItem(item);
        return;
    }
    // The switch inverts the shared setting: sorting happens when exactly one of the two is true.
    if (sortSwitch != SortPopup())
        fScanner.Sort();
    for (int32 i = 0; i < fScanner.CountEntries(); ++i) {
        const FunctionEntry& entry = fScanner.EntryAt(i);
        YMenuItem* item;
        if (std::string(entry.name) == "-") {
            item = new YSeparatorItem();
        } else {
            item = new YMenuItem(entry.name, new YMessage('nuLL'));
        }
        AddItem(item);
        if ((entry.flags & FUNCTION_HOLDS_CARET) != 0)
            item->SetMarked(true);
    }
}

void VFunctionPopup::ItemChosen(YMenuItem* item)
{
    // The disabled placeholder has index 0 while the count is 0 or -1, so it selects nothing.
    int32 index = IndexOf(item);
    if (index < 0 || index >= fScanner.CountEntries())
        return;
    const FunctionEntry& entry = fScanner.EntryAt(index);
    fView->Select(entry.nameStart, entry.nameEnd);
    fView->ScrollToSelection();
}
