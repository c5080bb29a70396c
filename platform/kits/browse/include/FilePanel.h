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
// "Folder" menu goes to the folders above, to the volumes and to the user's
// favourite folders (entries of the favourites folder, links followed). An
// open panel that allows multiple selection sends every chosen entry. A
// panel whose flavours include folders sends the shown folder when its
// default button is pressed with nothing selected.
// A modal panel keeps the application's other windows from the user while
// it is shown. Each application's open and save panels reopen where the last
// one was when it was hidden or deleted.

#include "Entry.h"
#include "StorageDefs.h"
#include "YMessenger.h"

#include <sys/stat.h>
#include <vector>

class YMessage;
class YNode;
class YWindow;

enum file_panel_mode { Y_OPEN_PANEL = 0, Y_SAVE_PANEL = 1 };
enum file_panel_button { Y_CANCEL_BUTTON = 0, Y_DEFAULT_BUTTON = 1 };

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
    bool IsModal() const { return fModal; }
    bool AllowsMultipleSelection() const { return fMultiple; }
    void SetButtonLabel(file_panel_button button, const char* label);
    void Refresh();

    // The selected entries, one a call (Y_ENTRY_NOT_FOUND after the last).
    void Rewind();
    status_t GetNextSelectedRef(entry_ref* ref);
    // Called on the panel window's thread after the selection changed.
    virtual void SelectionChanged() {}

protected:
    // Room a subclass adds to the window for views of its own: left out of
    // the frame remembered for the application's next panel, which may be
    // a plain one.
    void SetAddedRoom(float width, float height)
    {
        fAddedWidth = width;
        fAddedHeight = height;
    }

private:
    friend class yeb::browse::PanelWindow;

    void Chosen(const std::vector<entry_ref>& refs);
    void SaveChosen(const char* name);
    void Cancelled();
    void RememberFrame();

    file_panel_mode fMode;
    YMessenger fTarget;
    uint32 fFlavors;
    YMessage* fMessage = nullptr;
    YRefFilter* fFilter;
    bool fHideWhenDone;
    bool fModal;
    bool fMultiple;
    int32 fNextSelected = 0;
    float fAddedWidth = 0;
    float fAddedHeight = 0;
    yeb::browse::PanelWindow* fWindow;
};

// Shows the application's open panel (made on first use).
void run_open_panel();
