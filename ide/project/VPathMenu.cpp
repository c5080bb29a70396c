/*
 * Turns a file's place on disk into menu items and carries out the chosen one. BuildPathMenu gives
 * each item a message holding its folder's ref, and HandlePathItem routes that message by its code
 * alone, so the two must agree on '_RRC'. VFilePopUp hangs the chain under an item for the file
 * itself.
 */
#include "VPathMenu.h"

#include "IDEWindowHooks.h"
#include "VIconMenuItem.h"
#include "VProjectView.h"

#include "Directory.h"
#include "Menu.h"
#include "MenuItem.h"
#include "Window.h"
#include "YApplication.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <string>

namespace {

const char kFileManager[] = "application/x-vnd.Yeb-NAVR";

}  // namespace

void BuildPathMenu(const entry_ref& ref, YMenu* menu)
{
    YEntry entry(&ref);
    YEntry folder;
    if (entry.InitCheck() != Y_OK || entry.GetParent(&folder) != Y_OK)
        return;
    // Climbs one folder per pass: for a file in b, inside a, on a volume, the items are b, a and
    // the volume. If a folder's ref cannot be had, the menu keeps the items added so far.
    for (;;) {
        entry_ref folderRef;
        if (folder.GetRef(&folderRef) != Y_OK)
            return;
        auto* message = new YMessage('_RRC');
        message->AddRef("refs", &folderRef);
        YEntry parent;
        // The volume's root ends the chain, as the volume's item.
        YDirectory directory(&folderRef);
        if (directory.IsRootDirectory() || folder.GetParent(&parent) != Y_OK) {
            // The root's own node names the volume (its entry lies in the
            // folder the volume is mounted on).
            node_ref node;
            menu->AddItem(
                VIconMenuItem::ForVolume(directory.GetNodeRef(&node) == Y_OK ? node.device : folderRef.device, message));
            return;
        }
        menu->AddItem(new VIconMenuItem(folderRef, folder.Name(), message));
        folder = parent;
    }
}

void HandlePathItem(YMenuItem* item, YWindow* window)
{
    if (item == nullptr || item->Message() == nullptr)
        return;
    // A copy is sent, since the original belongs to the menu item.
    YMessage copy(*item->Message());
    if (copy.what == '_RRC') {
        // Nothing happens when the file manager is not running.
        YMessenger manager(kFileManager);
        if (manager.IsValid())
            manager.SendMessage(&copy);
    } else if (copy.what == 'OpFi') {
        // The IDE's own application looper is preferred; yeb_app is used only without one.
        if (YLooper* app = IDEApplicationLooper())
            app->PostMessage(&copy);
        else if (yeb_app != nullptr)
            yeb_app->PostMessage(&copy);
    } else if (window != nullptr) {
        window->PostMessage(&copy);
    }
}

VFilePopUp::VFilePopUp(const entry_ref& ref, YWindow* window) : YPopUpMenu("", false, false)
{
    if (TheIDEWindowHooks().addFilePopUpItems != nullptr)
        TheIDEWindowHooks().addFilePopUpItems(this);
    auto* path = new YMenu("File Path");
    BuildPathMenu(ref, path);
    YEntry file(&ref);
    YEntry folder;
    entry_ref folderRef;
    auto* open = new YMessage('_RRC');
    // Without a reachable folder the message goes without refs.
    if (file.GetParent(&folder) == Y_OK && folder.GetRef(&folderRef) == Y_OK)
        open->AddRef("refs", &folderRef);
    AddItem(new VIconMenuItem(ref, ref.name != nullptr ? ref.name : "", path, open), 0);
    (void)window;
}
