#pragma once
// The program's one pop-up menu, built from the command table, and its
// "Pause" item, which the mine field view enables and marks as the game
// goes. Made by the application; the views reach them process-wide.

class YHandler;
class YMenuItem;
class YPopUpMenu;

namespace mines {

// Builds the menu, every item aimed at `target`; it lives until DeleteMenu.
YPopUpMenu* MakeMenu(YHandler* target);
void DeleteMenu();
// The menu and its Pause item while the menu exists; null otherwise.
YPopUpMenu* Menu();
YMenuItem* PauseItem();
// Sets the Pause item's state (nothing when there is no menu).
void SetPauseItem(bool enabled, bool marked);

}   // namespace mines
