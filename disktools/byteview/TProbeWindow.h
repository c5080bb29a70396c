#pragma once
// A probe window: one file or disk device shown and edited one block at a
// time, with its menus, navigation, bookmarks and search. The find panel
// that every probe window shares is here too.

#include "ByteviewModel.h"

#include "Entry.h"
#include "Node.h"
#include "YMessenger.h"
#include "Window.h"

#include <memory>
#include <sys/stat.h>
#include <string>
#include <vector>

class YBitmap;
class YFile;
class YMenu;
class YMenuItem;
class YMenuBar;
class YScrollView;
class TContentView;
class THeaderView;
class TSliderView;

namespace byteview {

enum : uint32 {
    M_OPEN_DEVICE = 0x40,
    M_OPEN_FILE_PANEL = 0x41,
    M_WINDOW_CLOSED = 0x42,
    M_SHOW_CHOOSER = 0x80,
    M_PAGE_SETUP = 129,
    M_PRINT = 130,
    M_UNDO = 131,
    M_SELECT_ALL = 132,
    M_BASE = 133,
    M_FIND = 134,
    M_FIND_AGAIN = 135,
    M_FONT_SIZE = 136,
    M_NEXT_BLOCK = 137,
    M_PREVIOUS_BLOCK = 138,
    M_BACK = 139,
    M_SELECTION_NATIVE = 140,
    M_SELECTION_SWAPPED = 141,
    M_WRITE = 142,
    M_ADD_BOOKMARK = 143,
    M_BLOCK_SIZE = 144,
    M_NAVIGATION_KEY = 145,
    M_GOTO_BOOKMARK = 146,
    M_GOTO_BLOCK = 147,
    M_NEXT_KEY = 150,
    M_PREVIOUS_KEY = 151,
    M_ACTIVATE = 152,   // the application: a window already shows the file
    M_SEARCH = 'Find',
};

enum : int32 { kNoWindow = 0, kFileWindow = 1, kDeviceWindow = 2 };

// The devices under `folder` (and its subfolders), as menu items that ask
// the application to open them; paths holding "rescan" are left out.
void BuildDeviceMenu(const std::string& folder, YMenu* menu);
// Moves a new window's frame (not resizing it) so that it starts on the
// screen: the rules for probe windows and attribute editors.
void HoldOnScreen(YRect* frame, YRect screen);

}   // namespace byteview

class TProbeWindow : public YWindow {
public:
    // `target` is an entry_ref* for a file window, a const char* path for
    // a device window.
    TProbeWindow(YRect frame, const char* title, const void* target, int32 kind, byteview::probe_settings* settings);
    ~TProbeWindow() override;

    bool QuitRequested() override;
    void MessageReceived(YMessage* message) override;
    void DispatchMessage(YMessage* message, YHandler* handler) override;
    void WindowActivated(bool active) override;
    void MenusBeginning() override;
    void FrameResized(float width, float height) override;
    void Zoom(YPoint origin, float width, float height) override;

    status_t OpenDevice(const char* path);
    status_t OpenFile(const entry_ref* ref);
    void ResetToBlock(int64 block);
    ssize_t ReadBlock(int64 block);
    ssize_t WriteBlock();
    int32 AskToWrite(const char* question);
    int32 CloseFile();
    int32 CloseDevice();
    void ShowCaretOffset(int32 offset);
    YRect IdealFrame();
    void UpdateSizeLimits();
    void Find();
    status_t PageSetup();
    void Print();

    // The probe windows of this program, in the order they were made.
    static std::vector<YMessenger> All();
    // The window that shows the file, or none; asked with each window
    // locked in turn.
    static YMessenger FindWindowForRef(const entry_ref& ref);

    int32 Kind() const { return fKind; }
    bool ShowsRef(const entry_ref& ref) const { return fRef != nullptr && *fRef == ref; }
    int64 Blocks() const;
    int64 CurrentBlock() const { return fCurrent; }
    int64 BlockSize() const { return fBlockSize; }

private:
    void BuildMenus(YRect* barFrame);
    void UpdateScrollBars();
    void ResizeBuffers();
    void MarkBlockSizeItems();
    void AddBookmark();
    void Navigate(YMessage* message);
    void ShowFindPanel(bool search);
    void BuildAttributesMenu();
    void OpenAttribute(YMessage* message);
    void EditorClosed(YMessage* message);
    // Asks every open attribute editor to close as by its close box; false
    // when one stays open.
    bool CloseAttributeEditors();
    void AttributesChanged(YMessage* message);

    // An open attribute editor.
    struct AttributeEditor {
        class TAttributesWindow* window;
        YMessenger messenger;
        uint32 type;
        std::string name;
    };
    std::vector<AttributeEditor> fEditors;
    int32 fEditorCount = 1;
    YMenu* fAttributes = nullptr;
    YMenuBar* fBar = nullptr;
    // Attribute writes of this window whose notices are still to come.
    std::vector<std::string> fOwnAttributeWrites;

    uint8 fReadOnly = 0;
    uint8* fBuffer = nullptr;
    char* fFindString = nullptr;
    uint8* fUnedited = nullptr;
    int fDevice = -1;
    int32 fSavedEnd = 0;
    int32 fFindLength = 0;
    int32 fSavedStart = 0;
    int32 fKind = byteview::kNoWindow;
    int64 fCurrent = 0;
    int64 fBlockSize = 512;
    int64 fNativeBlockSize = 512;
    int64 fBack = -1;
    int64 fSize = 0;
    int32 fValid = 0;
    YBitmap* fIcon = nullptr;
    YFile* fFile = nullptr;
    YMenu* fBookmarks = nullptr;
    YMenu* fOpenDevice = nullptr;
    YMenu* fSelection = nullptr;
    YMenuItem* fNativeItem = nullptr;
    YMenuItem* fCopyItem = nullptr;
    YMenuItem* f512Item = nullptr;
    YMenuItem* fFindAgainItem = nullptr;
    YMenuItem* fSwappedItem = nullptr;
    YMenuItem* fNativeValueItem = nullptr;
    YMenuItem* fBackItem = nullptr;
    YMenuItem* fNextItem = nullptr;
    YMenuItem* fPasteItem = nullptr;
    YMenuItem* fPreviousItem = nullptr;
    YMenuItem* fUndoItem = nullptr;
    YMenuItem* fWriteItem = nullptr;
    YRect fUserFrame;
    YScrollView* fScroll = nullptr;
    TContentView* fContent = nullptr;
    THeaderView* fHeader = nullptr;
    TSliderView* fSlider = nullptr;
    node_ref fWatched;
    // The file's change time and size after this window's own last write:
    // the status notice that write brings is no other program's change.
    struct timespec fOwnChange = {0, 0};
    off_t fOwnSize = -1;
    byteview::probe_settings* fSettings;
    entry_ref* fRef = nullptr;
};
