#pragma once
// The folder-chain menus of a file: one item per folder from the file's own
// up to its volume, innermost first, each asking the file manager to open
// that folder ('_RRC'). The project lines' folder pop-up puts such a menu
// under an item with the file's name, after the file commands.

#include "Entry.h"
#include "PopUpMenu.h"

class YMenuItem;
class YWindow;

// Fills `menu` with the folders of the file at `ref` (nothing when the file
// has no folder that can be named).
void BuildPathMenu(const entry_ref& ref, YMenu* menu);

// A chosen item of a folder-chain menu: '_RRC' goes to the file manager,
// 'OpFi' to the application; `window` gets every other command.
void HandlePathItem(YMenuItem* item, YWindow* window);

// The pop-up of a project file line: the file commands (from the
// application, when it gives them), then the file's name over the menu of
// its folders. Chosen items are carried out by HandlePathItem.
class VFilePopUp : public YPopUpMenu {
public:
    VFilePopUp(const entry_ref& ref, YWindow* window);
};
