/*
 * Holds the commands of both game windows in one table and builds a window's menu bar from the
 * entries whose window bits match. The order of the table is the order on screen. YG_Window also
 * looks up message codes in it, so a code without a labelled entry never reaches its Command.
 */
#include "FlightMenus.h"

#include "FlightDefs.h"

#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "YMessage.h"

#include <cstring>

// Entries of one menu must stay together, because a change of name starts a new menu. Play has to
// come first, since YG_Window takes the first submenu as its Play menu. Separators carry window
// bits too, so the second window's Options holds just the two teams.
const FlMenuEntry kFlMenuTable[] = {
    {"Play", "Second Player", kFlSecondPlayer, 0, kFlInFirst},
    {"Play", nullptr, 0, 0, kFlInFirst},
    {"Play", "Play Game", kFlPlayGame, 'N', kFlInFirst},
    {"Play", "Play NetGame", kFlPlayNetGame, 0, kFlInFirst},
    {"Play", "Join NetGame", kFlJoinNetGame, 0, kFlInFirst},
    {"Play", nullptr, 0, 0, kFlInFirst},
    {"Play", "Pause", kFlPause, 'P', kFlInFirst},
    {"Play", "Resume", kFlResume, 'R', kFlInFirst},
    {"Play", "Abort", kFlAbort, 'A', kFlInFirst},
    {"Play", "Abort Second Player", kFlAbortSecondPlayer, 'Q', kFlInSecond},
    {"Options", "Yellow team", kFlYellowTeam, 'Y', kFlInBoth},
    {"Options", "Purple team", kFlPurpleTeam, 'Z', kFlInBoth},
    {"Options", nullptr, 0, 0, kFlInFirst},
    {"Options", "Small 32x32", kFlSmallWorld, '1', kFlInFirst},
    {"Options", "Medium 64x64", kFlMediumWorld, '2', kFlInFirst},
    {"Options", "Big 128x128", kFlBigWorld, '3', kFlInFirst},
    {"Options", nullptr, 0, 0, kFlInFirst},
    {"Options", "Crash on Ground", kFlCrashOnGround, 0, kFlInFirst},
    {"View", "Map", kFlMap, 'M', kFlInBoth},
    {"View", nullptr, 0, 0, kFlInBoth},
    {"View", "Widest view", kFlWidestView, '5', kFlInBoth},
    {"View", "Wide view", kFlWidestView + 1, '6', kFlInBoth},
    {"View", "Medium view", kFlWidestView + 2, '7', kFlInBoth},
    {"View", "Narrow view", kFlWidestView + 3, '8', kFlInBoth},
    {"View", "Narrowest view", kFlNarrowestView, '9', kFlInBoth},
    {"Control", "Keyboard", kFlKeyboard, 'K', kFlInBoth},
    {"Control", "Lower Joystick", kFlLowerJoystick, 0, kFlInBoth},
    {"Control", "Upper Joystick", kFlUpperJoystick, 'J', kFlInBoth},
};
// Counted here because the header declares the table without its length.
const int kFlMenuTableSize = int(sizeof kFlMenuTable / sizeof kFlMenuTable[0]);

YMenuBar* flight_menu_bar(const YRect& frame, bool first)
{
    uint8 window = first ? kFlInFirst : kFlInSecond;
    YMenuBar* bar = new YMenuBar(frame, kFlMenuBarName);
    YMenu* menu = nullptr;
    const char* menuName = nullptr;
    for (const FlMenuEntry& entry : kFlMenuTable) {
        if ((entry.windows & window) == 0)
            continue;
        // For the second window the first match is "Abort Second Player", which opens Play;
        // "Yellow team" then differs and opens Options.
        if (menuName == nullptr || strcmp(menuName, entry.menu) != 0) {
            menuName = entry.menu;
            menu = new YMenu(entry.menu);
            bar->AddItem(menu);
        }
        if (entry.label == nullptr)
            menu->AddSeparatorItem();
        else
            menu->AddItem(new YMenuItem(entry.label, new YMessage(entry.code), entry.shortcut));
    }
    return bar;
}
