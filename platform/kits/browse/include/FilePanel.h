#pragma once
// YFilePanel: the window in which a person chooses files to open, or a
// folder and a name to save under. An open panel sends its message
// (Y_REFS_RECEIVED unless set) with "refs" to the target; a save panel sends
// Y_SAVE_REQUESTED with "directory" (the folder's entry_ref) and "name".
// Closing or cancelling sends Y_CANCEL with "old_what" (the message's code)
// and "source" (the panel). The target is the application unless set.
//
// The list shows the current folder (folders first, then by name); a double
// click opens a folder or chooses a file, typing selects by name, and the
// "Folder" menu goes to the folders above.

#include "Entry.h"
#include "StorageDefs.h"
#include "YMessenger.h"

#include <sys/stat.h>

class YMessage;
class YNode;
class YWindow;

enum file_panel_mode { Y_OPEN_PANEL = 0, Y_SAVE_PANEL = 1 };

// Node flavours (Y_FILE_NODE, Y_DIRECTORY_NODE, Y_SYMLINK_NODE) are the
// storage kit's.
class YRefFilter {
public:
    virtual ~YRefFilter() = default;
    // True to show the entry.
    virtual bool Filter(const entry_ref* ref, YNode* node, struct stat* st, const char* mimeType) = 0;
};

namespace yeb::browse {
class PanelWindow;
}

class YFilePanel {
public:
    YFilePanel(file_panel_mode mode = Y_OPEN_PANEL, YMessenger* target = nullptr,
        const entry_ref* directory = nullptr, uint32 nodeFlavors = 0, bool allowMultipleSelection = true,
        YMessage* message = nullptr, YRefFilter* filter = nullptr, bool modal = false, bool hideWhenDone = true);
    virtual ~YFilePanel();

    void Show();
    void Hide();
    bool IsShowing() const;
    YWindow* Window() const;
    file_panel_mode PanelMode() const { return fMode; }

    void SetTarget(YMessenger target);
    void SetMessage(YMessage* message);
    void SetRefFilter(YRefFilter* filter);
    YRefFilter* RefFilter() const { return fFilter; }
    void SetPanelDirectory(const entry_ref* directory);
    void SetPanelDirectory(const char* path);
    void GetPanelDirectory(entry_ref* directory) const;
    void SetSaveText(const char* text);
    void SetHideWhenDone(bool on) { fHideWhenDone = on; }
    bool HidesWhenDone() const { return fHideWhenDone; }
    void Refresh();

private:
    friend class yeb::browse::PanelWindow;

    void Chosen(const entry_ref& ref, bool folder);
    void SaveChosen(const char* name);
    void Cancelled();

    file_panel_mode fMode;
    YMessenger fTarget;
    uint32 fFlavors;
    YMessage* fMessage = nullptr;
    YRefFilter* fFilter;
    bool fHideWhenDone;
    yeb::browse::PanelWindow* fWindow;
};

// Shows the application's open panel (made on first use).
void run_open_panel();
