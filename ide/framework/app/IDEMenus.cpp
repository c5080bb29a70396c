/*
 * Builds the menu bars of the text, project and message windows from constant tables of labels and
 * command numbers, keeps their shortcuts in step with the key bindings, and routes the commands
 * that do not depend on the kind of window. Shortcuts come from the current key binding manager,
 * both when a bar is built and when it is refreshed later. Items are found again by command
 * number, so the numbers in the tables, the alternate groups and HandleCommonCommand have to
 * agree.
 */
#include "IDEMenus.h"

#include "IDEApp.h"
#include "VWindowsMenu.h"

#include "VKeyBindingManager.h"

#include "InterfaceDefs.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Window.h"
#include "YApplication.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <cctype>

namespace {

// In each of these tables an empty label makes a separator and a null label ends the list. Without
// the last row AddMenuItems would run past the array.
const MenuItemRow kTextFileItems[] = {{"New Text", 2}, {"New Project", 1000}, {"Open…", 1006},
    {"Open File…", 1001}, {"Close", 4}, {"", 0}, {"Save", 5}, {"Save As…", 6},
    {"Save A Copy As…", 18}, {"Revert…", 7}, {"", 0}, {"Print…", 9}, {"Page Setup…", 8}, {"", 0},
    {"About Tavik", 1}, {"", 0}, {"Quit", 10}, {nullptr, 0}};
const MenuItemRow kTextEditItems[] = {{"Undo", 11}, {"Redo", 1105}, {"", 0}, {"Cut", 12}, {"Copy", 13},
    {"Paste", 14}, {"Clear", 15}, {"Select All", 16}, {"", 0}, {"Balance", 1100}, {"Shift Left", 1101},
    {"Shift Right", 1102}, {nullptr, 0}};
const MenuItemRow kTextSearchItems[] = {{"Find", 1200}, {"Find Next", 1201}, {"Find in Next File", 1202},
    {"Enter 'Find' String", 1203}, {"Find Selection", 1204}, {"Replace", 1205},
    {"Replace & Find Next", 1206}, {"Replace All", 1207}, {"", 0}, {"Find Definition…", 1215}, {"", 0},
    {"Go To Line…", 1209}, {nullptr, 0}};
const MenuItemRow kTextProjectItems[] = {{"Add to Project", 1450}, {"", 0}, {"Compile", 1403},
    {"Check Syntax", 1400}, {"Bring Up to Date", 1405}, {"Link", 5005}, {"Make", 1406}, {"", 0},
    {"Precompile", 1402}, {"Preprocess", 1401}, {"Disassemble", 1404}, {nullptr, 0}};

const MenuItemRow kProjectFileItems[] = {{"New Text", 2}, {"New Project", 1000}, {"Open…", 1006},
    {"Open File…", 1001}, {"Close", 4}, {"", 0}, {"Save A Copy As", 18}, {"", 0}, {"About Tavik", 1},
    {"", 0}, {"Quit", 10}, {nullptr, 0}};
const MenuItemRow kProjectProjectItems[] = {{"Add Files…", 1451}, {"New Group", 1452},
    {"Remove Selected Items", 1453}, {"", 0}, {"Compile", 1403}, {"Check Syntax", 1400},
    {"Bring Up to Date", 1405}, {"Link", 5005}, {"Make", 1406}, {"", 0}, {"Precompile", 1402},
    {"Preprocess", 1401}, {"Disassemble", 1404}, {"", 0}, {"Remove Objects", 1407},
    {"Reset File Paths", 1409}, {"", 0}, {"Enable Debugger", 1411}, {"Run", 1412}, {nullptr, 0}};

const MenuItemRow kMessageFileItems[] = {{"Save A Copy As", 18}, {"Close", 4}, {nullptr, 0}};
const MenuItemRow kMessageEditItems[] = {{"Undo", 11}, {"", 0}, {"Cut", 12}, {"Copy", 13}, {"Paste", 14},
    {"Clear", 15}, {"Select All", 16}, {nullptr, 0}};

// The alternate-command groups: {count; commands}.
struct AlternateGroup {
    int32 count;
    uint32 commands[3];
};
// The first command of each group is the one the menu tables contain; the others appear only when
// UpdateAlternateMenuItems swaps them in. The count keeps the loops off the unused third slot.
const AlternateGroup kAlternateGroups[] = {{2, {5, 1004}}, {2, {4, 1003}}, {2, {1201, 1210}},
    {2, {1202, 1211}}, {2, {1203, 1212}}, {2, {1204, 1213}}, {2, {1206, 1214}}, {2, {1407, 1408}},
    {2, {1412, 1413}}};

constexpr int32 kMenuContext = 1;

// Succeeds only when there is a manager, the command has a binding and that binding holds a key.
// On false the contents of key are not to be used.
bool PrimaryKey(uint32 command, KeyBinding* key)
{
    VKeyBindingManager* manager = VKeyBindingManager::Current();
    return manager != nullptr && manager->GetPrimaryKey(kMenuContext, int32(command), key) && key->HasKey();
}

char ShortcutChar(const KeyBinding& key)
{
    // The mask keeps the low byte, which also keeps the argument within the range tolower accepts.
    // An upper-case 'N' becomes 'n'.
    return char(std::tolower(key.key & 0xff));
}

// Searches depth first and returns the first match, testing an item before its submenu. Items
// without a message are passed over.
YMenuItem* FindItemDeep(YMenu* menu, uint32 command)
{
    for (int32 i = 0; i < menu->CountItems(); ++i) {
        YMenuItem* item = menu->ItemAt(i);
        if (item->Message() != nullptr && item->Message()->what == command)
            return item;
        if (item->Submenu() != nullptr) {
            if (YMenuItem* found = FindItemDeep(item->Submenu(), command))
                return found;
        }
    }
    return nullptr;
}

void AddRecentProjectsMenu(YMenuBar* bar)
{
    YMenu* windowMenu = WindowMenuOf(bar);
    if (windowMenu == nullptr)
        return;
    auto* recent = new YMenu("Recent Projects");
    auto* none = new YMenuItem("No Projects", new YMessage('RecP'));
    none->SetEnabled(false);
    recent->AddItem(none);
    recent->SetEnabled(false);
    // Index 5 puts the submenu after the separator at 4 and before Settings, counting Stack as 0.
    // Moving rows in kWindowMenuItems moves this place too.
    windowMenu->AddItem(recent, 5);
}

YMenuBar* MakeBar(YRect frame, const char* name, const MenuRow* rows)
{
    auto* bar = new YMenuBar(frame, name, Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP, Y_ITEMS_IN_ROW, true);
    // The menus must be added first, because the Recent Projects submenu goes into a Window menu
    // that is looked up in the finished bar.
    AddMenus(bar, rows);
    AddRecentProjectsMenu(bar);
    return bar;
}

} // namespace

// The order matters beyond looks: the Recent Projects submenu is inserted by position,
// HandleCommonCommand counts the fixed entries, and command 1416 is how WindowMenuOf recognises
// this menu.
const MenuItemRow kWindowMenuItems[] = {{"Stack", 1300}, {"Tile", 1301}, {"Tile Vertical", 1302},
    {"Zoom Window", 1303}, {"", 0}, {"Settings", 1104}, {"Message Window", 1416}, {"", 0},
    {"No Project", 2000}, {"", 0}, {nullptr, 0}};

// Begins with a separator because these rows are appended to a pop-up menu that already has items.
const MenuItemRow kFilePopUpItems[] = {{"", 0}, {"Compile", 1403}, {"Check Syntax", 1400},
    {"Precompile", 1402}, {"Preprocess", 1401}, {"Disassemble", 1404}, {"", 0},
    {"Remove Selected Items", 1453}, {nullptr, 0}};

const MenuRow kTextWindowMenus[] = {{"File", kTextFileItems}, {"Edit", kTextEditItems},
    {"Search", kTextSearchItems}, {"Project", kTextProjectItems}, {"Window", kWindowMenuItems},
    {nullptr, nullptr}};
const MenuRow kProjectWindowMenus[] = {{"File", kProjectFileItems}, {"Project", kProjectProjectItems},
    {"Window", kWindowMenuItems}, {nullptr, nullptr}};
const MenuRow kMessageWindowMenus[] = {{"File", kMessageFileItems}, {"Edit", kMessageEditItems},
    {"Window", kWindowMenuItems}, {nullptr, nullptr}};

void AddMenuItems(YMenu* menu, const MenuItemRow* rows)
{
    for (const MenuItemRow* row = rows; row->label != nullptr; ++row) {
        if (row->label[0] == '\0') {
            menu->AddSeparatorItem();
            continue;
        }
        KeyBinding key{};
        char shortcut = 0;
        uint32 modifiers = 0;
        // A menu item holds one character with its modifiers, so a binding that needs a prefix key
        // cannot be shown there. Bindings without Command are left out as well, and the item then
        // has no shortcut.
        if (PrimaryKey(row->command, &key) && key.prefix == 0 && (key.modifiers & Y_COMMAND_KEY) != 0) {
            shortcut = ShortcutChar(key);
            modifiers = uint32(key.modifiers);
        }
        menu->AddItem(new YMenuItem(row->label, new YMessage(row->command), shortcut, modifiers));
    }
}

void AddMenus(YMenuBar* bar, const MenuRow* rows)
{
    for (const MenuRow* row = rows; row->title != nullptr; ++row) {
        auto* menu = new YMenu(row->title);
        AddMenuItems(menu, row->items);
        bar->AddItem(menu);
    }
}

YMenuBar* MakeTextWindowMenuBar(YRect frame)
{
    return MakeBar(frame, "Text Window", kTextWindowMenus);
}

YMenuBar* MakeProjectMenuBar(YRect frame)
{
    return MakeBar(frame, "ProjectBar", kProjectWindowMenus);
}

YMenuBar* MakeMessageWindowMenuBar(YRect frame)
{
    return MakeBar(frame, "Message Window", kMessageWindowMenus);
}

YMenu* WindowMenuOf(YMenuBar* bar)
{
    // Finds the Message Window item and returns the menu that contains it, so the title plays no
    // part. A bar without that command gives null, which callers must check.
    YMenuItem* item = FindItemDeep(bar, 1416);
    return item != nullptr ? item->Menu() : nullptr;
}

namespace {

void UpdateMenuShortcuts(YMenu* menu)
{
    for (int32 i = 0; i < menu->CountItems(); ++i) {
        YMenuItem* item = menu->ItemAt(i);
        if (item->Submenu() != nullptr) {
            UpdateMenuShortcuts(item->Submenu());
            continue;
        }
        if (item->Message() == nullptr)
            continue;
        KeyBinding key{};
        char shortcut = 0;
        uint32 modifiers = 0;
        // When the command no longer has a key, both values stay 0 and the old shortcut is
        // cleared.
        if (PrimaryKey(item->Message()->what, &key)) {
            shortcut = ShortcutChar(key);
            modifiers = uint32(key.modifiers);
        }
        uint32 old = 0;
        // The item is touched only when the character or the modifiers differ, so unchanged menus
        // are left alone.
        if (item->Shortcut(&old) != shortcut || old != modifiers)
            item->SetShortcut(shortcut, modifiers);
    }
}

} // namespace

void UpdateMenuBarShortcuts(YMenuBar* bar)
{
    UpdateMenuShortcuts(bar);
}

void UpdateAlternateMenuItems(YMenuBar* bar)
{
    // Command is added whether or not it is held, so with no other modifier down the held state
    // equals plain Command and the command bound to that comes back.
    uint32 held = (modifiers() & 0x47) | Y_COMMAND_KEY;
    for (const AlternateGroup& group : kAlternateGroups) {
        YMenuItem* item = nullptr;
        // The item may carry any command of its group from an earlier swap, so each is tried until
        // one is found. A bar without the group is skipped.
        for (int32 i = 0; i < group.count && item == nullptr; ++i)
            item = FindItemDeep(bar, group.commands[i]);
        if (item == nullptr)
            continue;
        for (int32 i = 0; i < group.count; ++i) {
            KeyBinding key{};
            // The modifiers must match exactly. If no command of the group matches, the item keeps
            // its present command, shortcut and label.
            if (!PrimaryKey(group.commands[i], &key) || uint32(key.modifiers) != held)
                continue;
            item->SetMessage(new YMessage(group.commands[i]));
            item->SetShortcut(ShortcutChar(key), uint32(key.modifiers));
            KeyCommandRecord info{};
            if (VKeyBindingManager::GetCommandInfo(int32(group.commands[i]), &info))
                item->SetLabel(info.name);
        }
    }
}

// True means the command needs no further handling, even where nothing could be done, such as when
// there is no application object. False leaves it to the caller. Find Definition sees every
// message first.
bool HandleCommonCommand(YMessage* message, YWindow* window)
{
    IDEApp* app = IDEApp::Shared();
    if (HandleFindDefinition(message, window))
        return true;
    switch (message->what) {
    case 1: case 2: case 1000: case 1001: case 1003: case 1004: case 1006: case 1104: case 1405:
    case 1406: case 1412: case 1413:
        // These commands belong to the application and are sent on to it rather than run in the
        // window.
        yeb_app_messenger.SendMessage(message, static_cast<YHandler*>(nullptr));
        return true;
    case 10:
        yeb_app_messenger.SendMessage(Y_QUIT_REQUESTED);
        return true;
    case 1416:
        if (app != nullptr)
            app->PostToMessageWindow(message);
        return true;
    case 2000:
        VWindowsMenu::ActivateProject(message);
        return true;
    case 1200:
        if (app != nullptr)
            app->ShowFindWindow();
        return true;
    case 4:
        // Posted as a quit request rather than closing directly, so the window can still refuse or
        // ask about changes.
        window->PostMessage(Y_QUIT_REQUESTED);
        return true;
    case 1303:
        window->PostMessage(Y_ZOOM);
        return true;
    default:
        break;
    }
    if (message->what >= 2001 && message->what <= 2498) {
        // The copy leaves the caller's message unchanged while the index and the new code are put
        // in. A message that already has an index is forwarded with it.
        YMessage copy(*message);
        int32 given = 0;
        if (copy.FindInt32("index", &given) != Y_OK) {
            // Command 2003 asks for window number 3. A number that is no longer in the list is
            // dropped, yet still counts as handled.
            int32 index = VWindowsMenu::IndexOfNumber(int32(message->what) - 2000);
            if (index < 0)
                return true;
            // The Window menu has eleven fixed entries, the ten table rows plus Recent Projects,
            // so list index 0 becomes menu index 11.
            copy.AddInt32("index", index + 11);
        }
        copy.what = 'WMen';
        yeb_app_messenger.SendMessage(&copy, static_cast<YHandler*>(nullptr));
        return true;
    }
    return false;
}
