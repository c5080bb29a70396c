/*
 * Runs a window that shows a file or disk device one block at a time as an editable dump. The
 * constructor builds the menus, header, slider and dump, then opens the target; OpenFile and
 * OpenDevice set the size, block size and buffers and end by loading block 0 through ResetToBlock.
 * Moves to another block go through ReadBlock, which first offers to write pending edits and can
 * be refused. fBuffer holds the block on show and fUnedited the bytes last read or written, until
 * an undo swaps the two. A locked list of windows, shared by the whole program, tells which window
 * shows which file.
 */
#include "TProbeWindow.h"

#include "TAttributesWindow.h"
#include "TContentView.h"
#include "TFindWindow.h"
#include "THeaderView.h"

#include "Alert.h"
#include "Beep.h"
#include "Bitmap.h"
#include "Directory.h"
#include "File.h"
#include "FsInfo.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "NodeInfo.h"
#include "NodeMonitor.h"
#include "PrintJob.h"
#include "Path.h"
#include "Screen.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "TextControl.h"
#include "TextView.h"
#include "YApplication.h"
#include "YClipboard.h"
#include "YMessage.h"
#include "YMessageFilter.h"
#include "ground/FileCalls.h"
#include "ground/Kernel.h"
#include "ground/SystemRoot.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>

using namespace byteview;

namespace {

// The request OpenDevice hands to sys_ioctl to have a Geometry filled in.
const uint32 kGetGeometry = 7;
// TFilter compares these with the first byte a key produces and passes that byte on, and Navigate
// compares it with the same constants again.
const char kHome = 1, kEnd = 4, kPageUp = 11, kPageDown = 12;

// The ioctl fills this in as raw memory, so the order and width of the fields are fixed: four
// 4-byte counts and four single bytes make the 20 bytes asserted below.
struct Geometry {
    uint32 bytesPerSector;
    uint32 sectorsPerTrack;
    uint32 cylinders;
    uint32 heads;
    uint8 type;
    uint8 removable;
    uint8 readOnly;
    uint8 writeOnce;
};
static_assert(sizeof(Geometry) == 20);

// The format must hold exactly one %s, as one string is passed for it. A longer result is cut to
// 1023 characters, because snprintf keeps room for the closing zero.
std::string Format(const char* format, const std::string& value)
{
    char text[1024];
    snprintf(text, sizeof text, format, value.c_str());
    return text;
}

// Go waits for the button, so the calling window handles no further messages until the alert is
// answered.
void StopAlert(const std::string& text)
{
    (new YAlert("", text.c_str(), "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_STOP_ALERT))->Go();
}

// Asks for the state of the keyboard now, not when a message was sent. Key repeats still queued
// after the key has been let go are thus recognised and can be dropped.
bool KeyDown(uint32 rawKey)
{
    key_info info;
    // Codes below 128 need 128 / 8 = 16 bytes of key_states. A negative code cast to uint32
    // becomes huge and is refused here too.
    if (rawKey >= 128 || get_key_info(&info) != Y_OK)
        return false;
    // Each byte holds eight keys, the lowest code in the highest bit. Code 0x63 is 99: byte 99 / 8
    // = 12, remainder 3, so the mask is 1 << 4.
    return (info.key_states[rawKey / 8] & (1u << (7 - rawKey % 8))) != 0;
}

// Home, End, Page Up and Page Down become window commands.
class TFilter : public YMessageFilter {
public:
    TFilter() : YMessageFilter(Y_KEY_DOWN) {}
    // Works for whichever view has the focus. The key is posted again as M_NAVIGATION_KEY and the
    // original is skipped, so the focused view does not act on it as well.
    filter_result Filter(YMessage* message, YHandler**) override
    {
        const char* bytes = nullptr;
        if (message->FindString("bytes", &bytes) != Y_OK || bytes == nullptr)
            return Y_DISPATCH_MESSAGE;
        char key = bytes[0];
        if (key != kHome && key != kEnd && key != kPageUp && key != kPageDown)
            return Y_DISPATCH_MESSAGE;
        YMessage navigate(M_NAVIGATION_KEY);
        // The raw code travels along because Navigate needs it to ask whether the key is still
        // held.
        navigate.AddInt32("key", key);
        int32 raw = 0, modifiers = 0;
        message->FindInt32("key", &raw);
        message->FindInt32("modifiers", &modifiers);
        navigate.AddInt32("raw", raw);
        navigate.AddInt32("modifiers", modifiers);
        Looper()->PostMessage(&navigate);
        return Y_SKIP_MESSAGE;
    }
};

// The menu owns the item and the item owns its message. The pointer returned is for enabling,
// marking or retargeting, not for deleting.
YMenuItem* Item(YMenu* menu, const char* label, uint32 what, char shortcut = 0, uint32 modifiers = 0)
{
    auto* item = new YMenuItem(label, new YMessage(what), shortcut, modifiers);
    menu->AddItem(item);
    return item;
}

// The probe windows and the files they show, kept by the windows, so the
// application asks without locking a window that may be going.
struct Shown {
    TProbeWindow* window;
    // While this is false, ref is empty and must not be compared.
    bool hasRef;
    entry_ref ref;
};
// Guards gWindows. Windows run in their own threads, and each adds, changes and removes its entry
// under this lock.
std::mutex gWindowsLock;
std::vector<Shown> gWindows;

// Keeps a copy of the ref, because the window deletes and replaces its own fRef while others may
// be searching the list. A null ref marks the window as showing no file.
void NoteRef(TProbeWindow* window, const entry_ref* ref)
{
    std::lock_guard<std::mutex> lock(gWindowsLock);
    for (Shown& shown : gWindows)
        if (shown.window == window) {
            shown.hasRef = ref != nullptr;
            shown.ref = ref != nullptr ? *ref : entry_ref();
        }
}

}   // namespace

// Gives messengers and not pointers: a window may close as soon as the lock is released, and
// sending to it then fails instead of touching a deleted object.
std::vector<YMessenger> TProbeWindow::All()
{
    std::lock_guard<std::mutex> lock(gWindowsLock);
    std::vector<YMessenger> all;
    for (const Shown& shown : gWindows)
        all.emplace_back(shown.window);
    return all;
}

// Returns an invalid messenger when no window shows the file. A window that shows a device is not
// matched, since hasRef is set only once a file has been opened.
YMessenger TProbeWindow::FindWindowForRef(const entry_ref& ref)
{
    std::lock_guard<std::mutex> lock(gWindowsLock);
    for (const Shown& shown : gWindows)
        if (shown.hasRef && shown.ref == ref)
            return YMessenger(shown.window);
    return YMessenger();
}

namespace byteview {

// Moves the frame without resizing it, and only makes sure that its top left part is on the
// screen; the right and bottom may still hang over. Each test sees the frame as the one before
// left it. On a screen 0 to 1023 wide, a left of 3 becomes 8 and a left of 1010 becomes 6.
void HoldOnScreen(YRect* frame, YRect screen)
{
    if (frame->left - 6 < screen.left)
        frame->OffsetTo(screen.left + 8, frame->top);
    if (frame->left + 20 > screen.right)
        frame->OffsetTo(6, frame->top);
    if (frame->top - 26 < screen.top)
        frame->OffsetTo(frame->left, screen.top + 26);
    if (frame->top + 20 > screen.bottom)
        frame->OffsetTo(frame->left, 25);
}

// Walks the folder and those below it and puts what it finds into one flat menu, labelled by full
// path. A folder that cannot be opened adds nothing.
void BuildDeviceMenu(const std::string& folder, YMenu* menu)
{
    DIR* dir = sys_opendir(folder.c_str());
    if (dir == nullptr)
        return;
    // The names are gathered and the directory closed before going deeper, so nested folders do
    // not each keep a directory open.
    std::vector<std::string> names;
    while (dirent* entry = sys_readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    }
    sys_closedir(dir);
    for (const std::string& name : names) {
        std::string path = folder + "/" + name;
        struct stat st;
        // An entry whose stat fails is treated like a device and still gets an item.
        if (sys_stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            BuildDeviceMenu(path, menu);
            continue;
        }
        // Looks at the whole path, so anything inside a folder with this word in its name is left
        // out too.
        if (path.find("rescan") != std::string::npos)
            continue;
        auto* message = new YMessage(M_OPEN_DEVICE);
        message->AddString("path", path.c_str());
        menu->AddItem(new YMenuItem(path.c_str(), message));
    }
}

}   // namespace byteview

// What target points to depends on kind: an entry_ref for a file window, a path string for a
// device window. The views and both buffers must exist before the target is opened, as OpenFile
// and OpenDevice fill the header, the slider and the dump.
TProbeWindow::TProbeWindow(YRect frame, const char* title, const void* target, int32 kind, probe_settings* settings)
    : YWindow(frame, title, Y_DOCUMENT_WINDOW, 0), fSettings(settings)
{
    {
        // Listed before the target is opened, because NoteRef only updates an entry that is
        // already there.
        std::lock_guard<std::mutex> lock(gWindowsLock);
        gWindows.push_back({this, false, entry_ref()});
    }
    YRect bar;
    BuildMenus(&bar);
    YRect bounds = Bounds();
    // Each view is placed below the one before. With a menu bar ending at 15, the header takes 17
    // to 60, the slider 61 to 85, and the dump starts at 88.
    fHeader = new THeaderView(YRect(0, bar.bottom + 2, 32767, bar.bottom + 2 + 43), fSettings->base, kind);
    AddChild(fHeader);
    fSlider = new TSliderView(YRect(0, fHeader->Frame().bottom + 1, bounds.right, fHeader->Frame().bottom + 25));
    AddChild(fSlider);
    // The 14 taken off the right and bottom is the room for the two scroll bars, and the same
    // number returns wherever the window is fitted to the dump.
    fContent = new TContentView(YRect(0, fSlider->Frame().bottom + 3, bounds.right - 14, bounds.bottom - 14), nullptr,
        0, fSettings->base, false, fSettings->font_size);
    fScroll = new YScrollView("d_scroll", fContent, Y_FOLLOW_ALL_SIDES, 0, true, true, Y_NO_BORDER);
    AddChild(fScroll);
    AddCommonFilter(new TFilter);
    // Gives Zoom a frame to go back to before the user has chosen one.
    fUserFrame = IdealFrame();
    fBuffer = static_cast<uint8*>(calloc(size_t(fBlockSize), 1));
    fUnedited = static_cast<uint8*>(calloc(size_t(fBlockSize), 1));
    if (kind == kFileWindow) {
        // The window cannot go away inside its own constructor, so the quit is queued as a message
        // and the window is hidden until it is handled.
        if (OpenFile(static_cast<const entry_ref*>(target)) != Y_OK) {
            PostMessage(Y_QUIT_REQUESTED);
            Hide();
        }
    } else if (kind == kDeviceWindow) {
        OpenDevice(static_cast<const char*>(target));
    }
    fContent->MakeFocus(true);
    // These send other codes than the Block menu's items, so that MessageReceived can test whether
    // the key is still down. A choice made with the mouse has no key to test.
    AddShortcut(Y_RIGHT_ARROW, Y_COMMAND_KEY, new YMessage(M_NEXT_KEY));
    AddShortcut(Y_LEFT_ARROW, Y_COMMAND_KEY, new YMessage(M_PREVIOUS_KEY));
}

TProbeWindow::~TProbeWindow()
{
    {
        // The entry goes first, so that FindWindowForRef and All stop handing out this window
        // before its parts are freed.
        std::lock_guard<std::mutex> lock(gWindowsLock);
        gWindows.erase(std::remove_if(gWindows.begin(), gWindows.end(),
                           [this](const Shown& shown) { return shown.window == this; }),
            gWindows.end());
    }
    free(fBuffer);
    free(fUnedited);
    free(fFindString);
    delete fIcon;
    delete fFile;
    delete fRef;
    // CloseDevice sets fDevice to -1, so a device already closed is not closed a second time.
    if (fDevice >= 0)
        sys_close(fDevice);
    // Posted, not sent, so the closing window does not wait for the application to take its last
    // frame.
    YMessage closed(M_WINDOW_CLOSED);
    closed.AddInt32("kind", 3);
    closed.AddRect("frame", Frame());
    yeb_app->PostMessage(&closed);
}

// Items about the program as a whole are aimed at yeb_app; the rest go to this window. The bar's
// frame is read after AddChild, and the constructor places the other views by it.
void TProbeWindow::BuildMenus(YRect* barFrame)
{
    auto* bar = new YMenuBar(YRect(0, 0, 32767, 15), "menu");
    auto* file = new YMenu("File");
    YMenuItem* item = Item(file, "New\xE2\x80\xA6", M_SHOW_CHOOSER, 'N');
    item->SetTarget(yeb_app);
    fOpenDevice = new YMenu("Open Device");
    BuildDeviceMenu("/dev/disk", fOpenDevice);
    fOpenDevice->SetTargetForItems(yeb_app);
    file->AddItem(fOpenDevice);
    Item(file, "Open File", M_OPEN_FILE_PANEL, 'O')->SetTarget(yeb_app);
    file->AddSeparatorItem();
    Item(file, "Page Setup\xE2\x80\xA6", M_PAGE_SETUP);
    Item(file, "Print\xE2\x80\xA6", M_PRINT, 'P');
    file->AddSeparatorItem();
    Item(file, "About Byte View\xE2\x80\xA6", Y_ABOUT_REQUESTED)->SetTarget(yeb_app);
    file->AddSeparatorItem();
    Item(file, "Quit", Y_QUIT_REQUESTED, 'Q')->SetTarget(yeb_app);
    bar->AddItem(file);

    auto* edit = new YMenu("Edit");
    fUndoItem = Item(edit, "Undo", M_UNDO, 'Z');
    edit->AddSeparatorItem();
    fCopyItem = Item(edit, "Copy", Y_COPY, 'C');
    fPasteItem = Item(edit, "Paste", Y_PASTE, 'V');
    Item(edit, "Select All", M_SELECT_ALL, 'A');
    // Copy, Paste and Select All come to the window, which hands them to
    // the focused view (MessageReceived).
    for (YMenuItem* focused : {fCopyItem, fPasteItem, edit->ItemAt(edit->CountItems() - 1)})
        focused->SetTarget(nullptr, this);
    edit->AddSeparatorItem();
    Item(edit, "Find\xE2\x80\xA6", M_FIND, 'F');
    fFindAgainItem = Item(edit, "Find Again", M_FIND_AGAIN, 'G');
    edit->AddSeparatorItem();
    auto* base = new YMenu("Base");
    base->SetRadioMode(true);
    for (auto [label, value, key] : {std::tuple{"Decimal", 10, 'D'}, std::tuple{"Hex", 16, 'H'}}) {
        auto* message = new YMessage(M_BASE);
        message->AddInt32("base", value);
        auto* choice = new YMenuItem(label, message, key);
        choice->SetMarked(fSettings->base == value);
        base->AddItem(choice);
    }
    edit->AddItem(base);
    // The handler of M_BLOCK_SIZE looks at which item is marked, not at "size". Radio mode moves
    // the mark when an item is chosen, so the mark carries the choice.
    auto* blockSize = new YMenu("Block Size");
    blockSize->SetRadioMode(true);
    auto* size512 = new YMessage(M_BLOCK_SIZE);
    size512->AddInt32("size", 512);
    f512Item = new YMenuItem("512", size512);
    f512Item->SetMarked(true);
    blockSize->AddItem(f512Item);
    auto* native = new YMessage(M_BLOCK_SIZE);
    native->AddInt32("size", 0);
    // The label is a placeholder until ResetToBlock puts in the block size of what was opened.
    fNativeItem = new YMenuItem("512", native);
    blockSize->AddItem(fNativeItem);
    edit->AddItem(blockSize);
    edit->AddSeparatorItem();
    auto* fontSize = new YMenu("Font Size");
    fontSize->SetRadioMode(true);
    for (int32 size : {9, 10, 12, 14, 18, 24, 36, 48, 72}) {
        auto* message = new YMessage(M_FONT_SIZE);
        message->AddInt32("font_size", size);
        auto* choice = new YMenuItem(std::to_string(size).c_str(), message);
        choice->SetMarked(fSettings->font_size == size);
        fontSize->AddItem(choice);
    }
    fontSize->AddSeparatorItem();
    // This message has no "font_size", which the M_FONT_SIZE handler takes as 0, the value for
    // fitting the text to the window.
    auto* fit = new YMessage(M_FONT_SIZE);
    fit->AddInt32("size", 0);
    auto* fitItem = new YMenuItem("Fit", fit);
    fitItem->SetMarked(fSettings->font_size == 0);
    fontSize->AddItem(fitItem);
    edit->AddItem(fontSize);
    bar->AddItem(edit);

    auto* block = new YMenu("Block");
    fNextItem = Item(block, "Next", M_NEXT_BLOCK, Y_RIGHT_ARROW);
    fPreviousItem = Item(block, "Previous", M_PREVIOUS_BLOCK, Y_LEFT_ARROW);
    fBackItem = Item(block, "Back", M_BACK, 'J');
    fSelection = new YMenu("Selection");
    fNativeValueItem = Item(fSelection, "Native: 0x0", M_SELECTION_NATIVE, 'K');
    fSwappedItem = Item(fSelection, "Swapped: 0x0", M_SELECTION_SWAPPED, 'L');
    block->AddItem(fSelection);
    block->AddSeparatorItem();
    fWriteItem = Item(block, "Write", M_WRITE, 'S');
    block->AddSeparatorItem();
    // "Add" must stay the first item: ResetToBlock removes everything after it, and AddBookmark
    // counts from it.
    fBookmarks = new YMenu("Bookmarks");
    Item(fBookmarks, "Add", M_ADD_BOOKMARK, 'B');
    block->AddItem(fBookmarks);
    bar->AddItem(block);
    AddChild(bar);
    fBar = bar;
    *barFrame = bar->Frame();
}

// Rounds up, so a short last block counts. With blocks of 512, 1024 bytes give 2 blocks, 1025 give
// 3 and an empty file gives 0. fBlockSize must not be 0.
int64 TProbeWindow::Blocks() const
{
    return (fSize + fBlockSize - 1) / fBlockSize;
}

// Drops what both buffers held, so pending edits must be settled before the call.
void TProbeWindow::ResizeBuffers()
{
    fBuffer = static_cast<uint8*>(realloc(fBuffer, size_t(fBlockSize)));
    fUnedited = static_cast<uint8*>(realloc(fUnedited, size_t(fBlockSize)));
    // All bytes are cleared, as realloc leaves added ones undefined and undo swaps whole blocks,
    // including what lies past fValid in a short last block.
    memset(fBuffer, 0, size_t(fBlockSize));
    memset(fUnedited, 0, size_t(fBlockSize));
}

// Tries to open for writing first. On failure the user is told, the window hides and a quit is
// queued.
status_t TProbeWindow::OpenDevice(const char* path)
{
    Geometry geometry {};
    bool readOnly = false;
    int fd = sys_open(path, O_RDWR);
    if (fd < 0) {
        // A read-only device opens to be looked at.
        fd = sys_open(path, O_RDONLY);
        readOnly = true;
    }
    // A sector size of 0 is refused because it would become the divisor in Blocks.
    if (fd < 0 || sys_ioctl(fd, kGetGeometry, &geometry, sizeof geometry) != Y_OK || geometry.bytesPerSector == 0) {
        if (fd >= 0)
            sys_close(fd);
        StopAlert(Format("Sorry, error trying to open device '%s'.  Is there media in the device?", path));
        PostMessage(Y_QUIT_REQUESTED);
        Hide();
        // With no kind set, QuitRequested agrees at once and asks nothing about edits.
        fKind = kNoWindow;
        return Y_ERROR;
    }
    fDevice = fd;
    fKind = kDeviceWindow;
    fNativeBlockSize = geometry.bytesPerSector;
    // The mark on the native item outlives a change of target, so a window set to native blocks
    // takes the native size of the new one.
    fBlockSize = fNativeItem->IsMarked() ? fNativeBlockSize : 512;
    fReadOnly = (geometry.readOnly != 0 || readOnly) ? 1 : 0;
    ResizeBuffers();
    // Every factor is widened before multiplying. 512 bytes, 63 sectors, 1024 cylinders and 255
    // heads make 8,422,686,720 bytes, more than 32 bits can hold.
    fSize = int64(geometry.bytesPerSector) * int64(geometry.sectorsPerTrack) * int64(geometry.cylinders)
        * int64(geometry.heads);
    delete fIcon;
    fIcon = new YBitmap(YRect(0, 0, 31, 31), Y_CMAP8);
    // Without an icon the null pointer is passed on to the header by ResetToBlock.
    if (get_device_icon(path, fIcon->Bits(), 32) != Y_OK) {
        delete fIcon;
        fIcon = nullptr;
    }
    SetTitle(path);
    fHeader->SetInfo(path, Blocks(), true);
    ResetToBlock(0);
    UpdateSizeLimits();
    return Y_OK;
}

// Serves the constructor and files dropped on the window. The new file is opened and checked
// before the old one is closed, so a file that cannot be opened leaves what was on show in place.
status_t TProbeWindow::OpenFile(const entry_ref* ref)
{
    auto* file = new YFile(ref, Y_READ_WRITE);
    YEntry entry(ref);
    if (file->InitCheck() != Y_OK || !entry.IsFile()) {
        bool notFile = entry.Exists() && !entry.IsFile();
        StopAlert(notFile ? std::string("Sorry, only files and devices can be opened.")
                          : Format("Sorry, error trying to open file '%s'.", ref->name != nullptr ? ref->name : ""));
        delete file;
        return Y_ERROR;
    }
    // Closing may ask about edits or open attribute editors. If the user cancels, the new file is
    // given up.
    if ((fKind == kFileWindow && CloseFile() != 0) || (fKind == kDeviceWindow && CloseDevice() != 0)) {
        delete file;
        return Y_ERROR;
    }
    fFile = file;
    // The watch follows the node and not the name, so it goes on after a rename. CloseFile ends
    // it.
    entry.GetNodeRef(&fWatched);
    watch_node(&fWatched, Y_WATCH_NAME | Y_WATCH_STAT | Y_WATCH_ATTR | Y_WATCH_DIRECTORY, this);
    delete fRef;
    // A copy is kept, since the caller's ref may be a local variable, as it is for a dropped file.
    fRef = new entry_ref(*ref);
    NoteRef(this, fRef);
    fKind = kFileWindow;
    fReadOnly = 0;
    // Stands if the file system cannot be asked or reports no block size.
    fNativeBlockSize = 512;
    struct stat st;
    if (entry.GetStat(&st) == Y_OK) {
        fs_info info;
        if (fs_stat_dev(st.st_dev, &info) == Y_OK) {
            if (info.block_size > 0)
                fNativeBlockSize = info.block_size;
            if (info.flags & Y_FS_IS_READONLY)
                fReadOnly = 1;
        }
    }
    // The size must be settled before ResizeBuffers, which allocates by it, and before Blocks,
    // which divides by it.
    fBlockSize = fNativeItem->IsMarked() ? fNativeBlockSize : 512;
    ResizeBuffers();
    SetTitle(ref->name);
    delete fIcon;
    fIcon = new YBitmap(YRect(0, 0, 31, 31), Y_CMAP8);
    YNodeInfo nodeInfo(fFile);
    if (nodeInfo.GetNavoraIcon(static_cast<uint8*>(fIcon->Bits()), Y_LARGE_ICON) != Y_OK) {
        delete fIcon;
        fIcon = nullptr;
    }
    off_t size = 0;
    fFile->GetSize(&size);
    fSize = size;
    YPath path(&entry);
    fHeader->SetInfo(unmap_system_path(path.Path()).c_str(), Blocks(), false);
    ResetToBlock(0);
    BuildAttributesMenu();
    return Y_OK;
}

// The menu is added to the bar when the first file is opened, so a window that has shown only a
// device has none. It is emptied and filled anew on each call.
void TProbeWindow::BuildAttributesMenu()
{
    if (fAttributes == nullptr) {
        fAttributes = new YMenu("Attributes");
        fBar->AddItem(fAttributes);
    }
    while (fAttributes->CountItems() > 0)
        delete fAttributes->RemoveItem(int32(0));
    char name[Y_ATTR_NAME_LENGTH];
    if (fFile != nullptr) {
        fFile->RewindAttrs();
        while (fFile->GetNextAttrName(name) == Y_OK) {
            attr_info info;
            // An attribute can vanish between being listed and being looked up; it is then passed
            // over.
            if (fFile->GetAttrInfo(name, &info) != Y_OK)
                continue;
            auto* message = new YMessage(M_OPEN_ATTRIBUTE);
            message->AddString("name", name);
            message->AddInt32("type", int32(info.type));
            std::string label = "[" + TypeName(info.type) + "] '" + name + "'";
            fAttributes->AddItem(new YMenuItem(label.c_str(), message));
        }
    }
    if (fAttributes->CountItems() == 0) {
        auto* none = new YMenuItem("none", nullptr);
        none->SetEnabled(false);
        fAttributes->AddItem(none);
    }
}

// Keeps to one editor for each pair of name and type: asking again brings the open one to the
// front. Otherwise the value is read here and handed to a new editor window.
void TProbeWindow::OpenAttribute(YMessage* message)
{
    const char* name = nullptr;
    int32 type = 0;
    if (message->FindString("name", &name) != Y_OK || message->FindInt32("type", &type) != Y_OK || fFile == nullptr)
        return;
    for (const AttributeEditor& editor : fEditors) {
        if (editor.type == uint32(type) && editor.name == name) {
            editor.messenger.SendMessage(uint32(M_EDITOR_ACTIVATE));
            return;
        }
    }
    YRect frame = Frame();
    frame.right = frame.left + 300;
    frame.bottom = frame.top + 150;
    // Steps each new editor down and to the right. A count of 1 shifts it by 20 from this window,
    // a count of 2 by 40.
    frame.OffsetBy(20.0f * float(fEditorCount), 20.0f * float(fEditorCount));
    HoldOnScreen(&frame, YScreen(this).Frame());
    attr_info info;
    if (fFile->GetAttrInfo(name, &info) != Y_OK) {
        beep();
        return;
    }
    std::vector<uint8> value(size_t(info.size));
    ssize_t got = fFile->ReadAttr(name, uint32(type), 0, value.data(), value.size());
    if (got < 0) {
        beep();
        return;
    }
    // The value may have become shorter since its size was asked, so only the bytes really read
    // are kept.
    value.resize(size_t(got));
    std::string title = std::string(Title()) + " - " + name;
    auto* window = new TAttributesWindow(frame, title, uint32(type), name, std::move(value), YMessenger(this),
        fReadOnly != 0);
    // The window pointer serves only as an identity for EditorClosed to compare. Messages go
    // through the messenger, which copes with an editor that has gone.
    fEditors.push_back({window, YMessenger(window), uint32(type), name});
    fEditorCount++;
    window->Show();
}

// Takes both the message of an editor that closed by itself and the answer CloseAttributeEditors
// gets. The value is written here, because this window holds the open file.
void TProbeWindow::EditorClosed(YMessage* message)
{
    int64 editor = 0;
    message->FindInt64("editor", &editor);
    auto found = std::find_if(fEditors.begin(), fEditors.end(),
        [&](const AttributeEditor& e) { return int64(reinterpret_cast<intptr_t>(e.window)) == editor; });
    // Editors dropped from the list, as by AttributesChanged, are ignored here, so a late message
    // from one of them writes nothing.
    if (found == fEditors.end())
        return;
    const char* name = nullptr;
    int32 type = 0;
    const void* data = nullptr;
    ssize_t size = 0;
    if (message->GetBool("save", false) && fFile != nullptr && message->FindString("name", &name) == Y_OK
        && message->FindInt32("type", &type) == Y_OK && message->FindData("data", Y_RAW_TYPE, &data, &size) == Y_OK) {
        // Noted so that AttributesChanged takes the coming notification as this window's own. A
        // failed write brings no notification, so the name is taken back.
        fOwnAttributeWrites.push_back(name);
        if (fFile->WriteAttr(name, uint32(type), 0, data, size_t(size)) < 0)
            fOwnAttributeWrites.pop_back();
    }
    fEditors.erase(found);
    // Stays at 1 or more, which keeps the next editor shifted from the window's corner.
    if (fEditorCount > 1)
        fEditorCount--;
}

// Asks the editors one after another and waits for each answer. The first refusal stops it and
// returns false, with the editors before that one already closed. It ends because each round
// removes the front entry.
bool TProbeWindow::CloseAttributeEditors()
{
    while (!fEditors.empty()) {
        AttributeEditor editor = fEditors.front();
        YMessage ask(M_ASK_CLOSE), answer;
        if (editor.messenger.SendMessage(&ask, &answer) != Y_OK) {
            fEditors.erase(fEditors.begin());   // gone already
            continue;
        }
        if (!answer.GetBool("closed", false))
            return false;
        // The answer carries what to write, as a closed editor's message does.
        EditorClosed(&answer);
    }
    fEditorCount = 1;
    return true;
}

void TProbeWindow::AttributesChanged(YMessage* message)
{
    const char* attr = nullptr;
    message->FindString("attr", &attr);
    auto own = attr != nullptr ? std::find(fOwnAttributeWrites.begin(), fOwnAttributeWrites.end(), std::string(attr))
                               : fOwnAttributeWrites.end();
    // Each noted name is used up by one notification, so a later change to the same attribute from
    // elsewhere is still reported.
    if (own != fOwnAttributeWrites.end()) {
        // This window's own write.
        fOwnAttributeWrites.erase(own);
    } else {
        const char* fileName = fRef != nullptr && fRef->name != nullptr ? fRef->name : "";
        for (size_t i = 0; i < fEditors.size(); i++) {
            auto* alert = new YAlert("",
                Format("Byteview:  The file \"%s's\" attributes have just been modified by another application.  "
                       "Would you like to close all attribute windows?",
                    fileName)
                    .c_str(),
                "No", "Yes", nullptr, Y_WIDTH_AS_USUAL, Y_STOP_ALERT);
            if (alert->Go() == 1) {
                for (const AttributeEditor& editor : fEditors)
                    editor.messenger.SendMessage(uint32(M_CLOSE_UNSAVED));
                // Cleared at once, without waiting for the editors. What they send on closing then
                // finds no entry.
                fEditors.clear();
                fEditorCount = 1;
                break;
            }
        }
    }
    // Done after own writes too, since a write may have changed an attribute's type.
    BuildAttributesMenu();
}

namespace {

// The page set-up, one for the whole program, kept from the first that was
// confirmed.
std::mutex gPrintLock;
std::unique_ptr<YMessage> gPrintSettings;

}   // namespace

// Starts from the kept set-up, if there is one, and a newly confirmed one replaces it. The lock is
// not held while the dialog is open, so other windows are not stopped by it.
status_t TProbeWindow::PageSetup()
{
    YPrintJob job(Title());
    {
        std::lock_guard<std::mutex> lock(gPrintLock);
        if (gPrintSettings)
            job.SetSettings(gPrintSettings.get());
    }
    status_t status = job.ConfigPage();
    if (status == Y_OK) {
        std::lock_guard<std::mutex> lock(gPrintLock);
        // The unique_ptr takes over the message from Settings and deletes the one kept before.
        gPrintSettings.reset(job.Settings());
    }
    return status;
}

// The first print in the program goes through the page set-up. Giving up either dialog ends it
// without a word.
void TProbeWindow::Print()
{
    // Looked up in a block of its own, because PageSetup takes the same lock and a std::mutex
    // cannot be locked twice by one thread.
    bool haveSettings;
    {
        std::lock_guard<std::mutex> lock(gPrintLock);
        haveSettings = gPrintSettings != nullptr;
    }
    if (!haveSettings && PageSetup() != Y_OK)
        return;
    YPrintJob job(Title());
    {
        std::lock_guard<std::mutex> lock(gPrintLock);
        job.SetSettings(gPrintSettings.get());
    }
    if (job.ConfigJob() != Y_OK)
        return;
    // One page: the dump unscaled, from its top, as much as the printable
    // part holds.
    job.BeginJob();
    YRect printable = job.PrintableRect();
    job.DrawView(fContent, printable.OffsetToCopy(0, 0), YPoint(0, 0));
    job.SpoolPage();
    job.CommitJob();
    // A job that could not be written or handed to the print server is
    // told: nothing will come out of the printer.
    const status_t status = job.InitCheck();
    if (status != Y_OK && status != Y_CANCELED)
        StopAlert(Format("Sorry, the dump could not be printed: %s.", status_string(status)));
}

// Starts afresh after a new target, a reload or a new block size. The Back position and the
// bookmarks are block numbers that may no longer fit, so they are dropped.
void TProbeWindow::ResetToBlock(int64 block)
{
    // The slider runs to the last block's number, 2 for three blocks, and to 0 when there are
    // none.
    fSlider->SetRange(std::max<int64>(Blocks() - 1, 0), block);
    ReadBlock(block);
    fHeader->SetIcon(fIcon);
    UpdateSizeLimits();
    // Must follow ReadBlock, which has just stored the former block as the one to go back to.
    fBack = -1;
    fBackItem->SetEnabled(false);
    fNativeItem->SetLabel(std::to_string(fNativeBlockSize).c_str());
    while (fBookmarks->CountItems() > 1)
        delete fBookmarks->RemoveItem(fBookmarks->CountItems() - 1);
}

// Returns -1 when the pending edits keep the window where it is: the user cancelled or the write
// failed. Otherwise it returns the number of bytes read, or 0 if nothing could be read.
ssize_t TProbeWindow::ReadBlock(int64 block)
{
    if (AskToWrite("Write changes before reading next block?") != 0)
        return -1;
    ssize_t got = 0;
    const off_t at = off_t(block * fBlockSize);
    if (fKind == kFileWindow && fFile != nullptr)
        got = fFile->ReadAt(at, fBuffer, size_t(fBlockSize));
    else if (fKind == kDeviceWindow)
        got = sys_read_at(fDevice, at, fBuffer, size_t(fBlockSize));
    else
        return 0;
    // Tested before any field changes, so the current block, Back and the header stay as they
    // were.
    if (got < 0)
        return 0;
    if (fBack < 0)
        fBackItem->SetEnabled(true);
    // Only one step is remembered. Going back stores the block just left, so Back pressed twice
    // returns to it. The selection must be taken before SetData replaces the dump.
    fBack = fCurrent;
    fContent->GetSelection(&fSavedStart, &fSavedEnd);
    // The last block may be short: block 2 of a 1025-byte file with blocks of 512 has 1 valid
    // byte.
    fValid = int32(got);
    fCurrent = block;
    fHeader->SetBlock(block);
    fContent->SetData(fBuffer, fValid, fReadOnly != 0, false);
    // The copy that undo brings back.
    memcpy(fUnedited, fBuffer, size_t(fValid));
    if (YScrollBar* bar = fScroll->ScrollBar(Y_VERTICAL))
        bar->SetValue(0);
    fSlider->SetValue(block);
    return got;
}

// Writes fValid bytes and not the whole block, so a short last block does not make the file
// longer. Callers take a negative result as failure and then keep the dump marked as edited.
ssize_t TProbeWindow::WriteBlock()
{
    const off_t at = off_t(fCurrent * fBlockSize);
    ssize_t written = -1;
    if (fKind == kFileWindow && fFile != nullptr)
        written = fFile->WriteAt(at, fBuffer, size_t(fValid));
    else if (fKind == kDeviceWindow)
        written = sys_write_at(fDevice, at, fBuffer, size_t(fValid));
    if (written == ssize_t(fValid)) {
        // From here undo leads back to what was written, not to what was first read.
        memcpy(fUnedited, fBuffer, size_t(fValid));
        struct stat st;
        if (fFile != nullptr && fFile->GetStat(&st) == Y_OK) {
            // Remembered so that the Y_STAT_CHANGED caused by this write is not reported as
            // another program's change.
            fOwnChange = st.st_mtim;
            fOwnSize = st.st_size;
        }
        return written;
    }
    // A device write fails as the file calls do, with -1 and the status in
    // errno; a file's write gives the status itself.
    status_t error = written >= 0 ? Y_IO_ERROR : fKind == kDeviceWindow ? status_t(errno) : status_t(written);
    char text[128];
    if (fSettings->base == 16)
        snprintf(text, sizeof text, "Error writing block 0x%" PRIx64 " (0x%x)", uint64(fCurrent), unsigned(error));
    else
        snprintf(text, sizeof text, "Error writing block %" PRId64 " (%d)", fCurrent, int(error));
    StopAlert(text);
    return error;
}

// Returns 0 when the caller may go on and -1 when it must stop. With no edits it returns 0 without
// asking.
int32 TProbeWindow::AskToWrite(const char* question)
{
    if (!fContent->IsDirty())
        return 0;
    auto* alert = new YAlert("", question, "Don't Write", "Cancel", "Write", Y_WIDTH_AS_USUAL, Y_WARNING_ALERT);
    switch (alert->Go()) {
        case 0:
            // Clearing the flag gives the edits up, so a second call on the way, as when quitting,
            // does not ask again. The bytes themselves are replaced by the next read.
            fContent->SetDirty(false);
            return 0;
        case 1:
            return -1;
        default:
            // A write that failed has said so; the edits stay and what was
            // asked for is not done.
            if (WriteBlock() < 0)
                return -1;
            fContent->SetDirty(false);
            return 0;
    }
}

// Leaves the device open if the user cancels or the write fails.
int32 TProbeWindow::CloseDevice()
{
    if (AskToWrite("Write changes before closing?") != 0)
        return -1;
    if (fDevice >= 0)
        sys_close(fDevice);
    fDevice = -1;
    return 0;
}

// The order matters: the editors' last values and the edited block are both written through fFile,
// so it can be deleted only after them.
int32 TProbeWindow::CloseFile()
{
    if (!CloseAttributeEditors())
        return -1;
    if (AskToWrite("Write changes before closing?") != 0)
        return -1;
    stop_watching(this);
    delete fFile;
    fFile = nullptr;
    delete fRef;
    fRef = nullptr;
    // From here FindWindowForRef no longer offers this window for the file.
    NoteRef(this, nullptr);
    if (fAttributes != nullptr)
        while (fAttributes->CountItems() > 0)
            delete fAttributes->RemoveItem(int32(0));
    return 0;
}

// Asks about the block first, so cancelling leaves the attribute editors open. CloseFile or
// CloseDevice asks again, but by then the dump is no longer marked as edited.
bool TProbeWindow::QuitRequested()
{
    if (fKind == kNoWindow)
        return true;
    if (AskToWrite("Write changes before closing?") != 0)
        return false;
    return (fKind == kFileWindow ? CloseFile() : CloseDevice()) == 0;
}

// The second number counts from the start of the file or device: offset 10 in block 3 of 512 bytes
// is 3 * 512 + 10 = 1546.
void TProbeWindow::ShowCaretOffset(int32 offset)
{
    fHeader->SetOffsets(offset, fCurrent * fBlockSize + offset);
}

void TProbeWindow::WindowActivated(bool active)
{
    fContent->SetWindowActive(active);
    YWindow::WindowActivated(active);
}

// When the native size is itself 512, both items fit. The mark already on the native item then
// decides, so that only one ends up marked.
void TProbeWindow::MarkBlockSizeItems()
{
    f512Item->SetMarked(fBlockSize == 512 && !(fNativeBlockSize == 512 && fNativeItem->IsMarked()));
    fNativeItem->SetMarked(fBlockSize == fNativeBlockSize && !f512Item->IsMarked());
}

// Sets the items from the present state just before a menu opens, so the rest of the code need not
// keep them up to date. Back is the exception, handled by ReadBlock and ResetToBlock.
void TProbeWindow::MenusBeginning()
{
    const bool dirty = fContent->IsDirty();
    fUndoItem->SetEnabled(dirty);
    fWriteItem->SetEnabled(dirty);
    bool clipText = false;
    // If the clipboard cannot be locked, Paste stays off.
    if (yeb_clipboard->Lock()) {
        const void* data = nullptr;
        ssize_t size = 0;
        clipText = yeb_clipboard->Data()->FindData("text/plain", Y_MIME_TYPE, &data, &size) == Y_OK;
        yeb_clipboard->Unlock();
    }
    if (CurrentFocus() == fContent) {
        fCopyItem->SetEnabled(fValid > 0);
        fPasteItem->SetEnabled(clipText && !fReadOnly && fValid > 0);
    } else {
        int32 start = 0, end = 0;
        fHeader->GetSelection(&start, &end);
        // The header's selection ends after its last character, so equal ends mean that nothing is
        // selected.
        fCopyItem->SetEnabled(end > start);
        fPasteItem->SetEnabled(clipText);
    }
    uint64 native = 0, swapped = 0;
    int32 start = 0, end = 0;
    fContent->GetSelection(&start, &end);
    // The dump's selection includes its end: 4 to 7 is 7 - 4 + 1 = 4 bytes. In the result, bit 1
    // allows the native reading and bit 2 the swapped one. An empty block has no bytes to read.
    int bits = fValid > 0 ? SelectionAsBlock(fBuffer + start, end - start + 1, Blocks(), &native, &swapped) : 0;
    fSelection->SetEnabled(bits != 0);
    char label[64];
    snprintf(label, sizeof label, "Native: 0x%" PRIx64, native);
    fNativeValueItem->SetLabel(label);
    fNativeValueItem->SetEnabled(bits & 1);
    snprintf(label, sizeof label, "Swapped: 0x%" PRIx64, swapped);
    fSwappedItem->SetLabel(label);
    fSwappedItem->SetEnabled(bits & 2);
    fFindAgainItem->SetEnabled(fFindString != nullptr);
    fNextItem->SetEnabled(fCurrent + 1 < Blocks());
    fPreviousItem->SetEnabled(fCurrent != 0);
}

// Remembers the block and the selection in it. A block whose label is already in the menu is not
// added again.
void TProbeWindow::AddBookmark()
{
    std::string label = "Block " + FormatNumber(fCurrent, fSettings->base);
    for (int32 i = 0; i < fBookmarks->CountItems(); i++)
        if (label == fBookmarks->ItemAt(i)->Label())
            return;
    if (fBookmarks->CountItems() == 1)
        fBookmarks->AddSeparatorItem();
    // "Add" and the separator come first, so the first bookmark finds 2 items and gets key 0. The
    // tenth finds 11 and gets key 9; later ones have no key.
    int32 k = fBookmarks->CountItems() - 2;
    auto* message = new YMessage(M_GOTO_BOOKMARK);
    int32 start = 0, end = 0;
    fContent->GetSelection(&start, &end);
    message->AddInt64("bookmark", fCurrent);
    message->AddInt32("start", start);
    message->AddInt32("end", end);
    fBookmarks->AddItem(new YMenuItem(label.c_str(), message, k < 10 ? char('0' + k) : 0));
}

// With Command held the keys move between blocks; without it they scroll the dump. A key already
// let go does nothing, so the window does not run on after a long press.
void TProbeWindow::Navigate(YMessage* message)
{
    int32 key = 0, raw = 0, modifiers = 0;
    message->FindInt32("key", &key);
    message->FindInt32("raw", &raw);
    message->FindInt32("modifiers", &modifiers);
    if (!KeyDown(uint32(raw)))
        return;
    if (modifiers & Y_COMMAND_KEY) {
        // The last block is held at 0 when there are none, so End and Page Down cannot give -1.
        int64 last = std::max<int64>(Blocks() - 1, 0), block = fCurrent;
        if (key == kHome)
            block = 0;
        else if (key == kEnd)
            block = last;
        else if (key == kPageUp)
            block = std::max<int64>(fCurrent - 1, 0);
        else
            block = std::min(fCurrent + 1, last);
        // At either end the block is not read again, which would ask about edits for no move.
        if (block != fCurrent)
            ReadBlock(block);
        return;
    }
    YScrollBar* bar = fScroll->ScrollBar(Y_VERTICAL);
    if (bar == nullptr)
        return;
    float minimum, maximum, small, big;
    bar->GetRange(&minimum, &maximum);
    bar->GetSteps(&small, &big);
    if (key == kHome)
        bar->SetValue(minimum);
    else if (key == kEnd)
        bar->SetValue(maximum);
    else if (key == kPageUp)
        bar->SetValue(std::max(bar->Value() - big, minimum));
    else
        bar->SetValue(std::min(bar->Value() + big, maximum));
}

// Must be called when the dump's content or the window changes size, since ranges and steps come
// from both.
void TProbeWindow::UpdateScrollBars()
{
    float w, h;
    fContent->GetContentSize(&w, &h);
    YRect view = fScroll->Bounds();
    if (YScrollBar* bar = fScroll->ScrollBar(Y_HORIZONTAL)) {
        // The range is what does not fit, plus the scroll bar's 14 and a margin of 4. Content 600
        // wide in a view of 500 scrolls by 118.
        bar->SetRange(0, std::max(0.0f, w - view.Width() + 14 + 4));
        bar->SetProportion((view.Width() - 14) / w);
    }
    if (YScrollBar* bar = fScroll->ScrollBar(Y_VERTICAL)) {
        float lh = fContent->LineHeight();
        bar->SetRange(0, std::max(0.0f, h - view.Height() + 14 + 2));
        bar->SetProportion(view.Height() / h);
        // A page is the whole lines in view less one, so one line stays as a guide. A height of
        // 214 and lines of 15 give 13 lines, or 195, and a step of 180.
        bar->SetSteps(lh, float(int((view.Height() - 14) / lh)) * lh - lh);
    }
}

void TProbeWindow::FrameResized(float width, float height)
{
    YWindow::FrameResized(width, height);
    UpdateScrollBars();
}

// The frame that just holds the dump, cut to the screen and pushed back onto it. Left and top are
// put right last, so the top left corner wins if both sides cannot fit.
YRect TProbeWindow::IdealFrame()
{
    float w, h;
    fContent->GetContentSize(&w, &h);
    YRect frame = Frame();
    frame.right = frame.left + w + 14;
    frame.bottom = frame.top + fScroll->Frame().top + h + 14;
    // A screen of 0 to 1023 by 0 to 767 leaves 6 to 1017 across and, with 19 more taken from the
    // top, 25 to 761 down.
    YRect area = YScreen(this).Frame().InsetByCopy(6, 6);
    area.top += 19;
    if (frame.Width() > area.Width())
        frame.right = frame.left + area.Width();
    if (frame.Height() > area.Height())
        frame.bottom = frame.top + area.Height();
    if (frame.right > area.right)
        frame.OffsetBy(area.right - frame.right, 0);
    if (frame.bottom > area.bottom)
        frame.OffsetBy(0, area.bottom - frame.bottom);
    if (frame.left < area.left)
        frame.OffsetBy(area.left - frame.left, 0);
    if (frame.top < area.top)
        frame.OffsetBy(0, area.top - frame.top);
    return frame;
}

// Switches between the ideal size and the one the user had. The proposed frame is ignored.
void TProbeWindow::Zoom(YPoint, float, float)
{
    YRect ideal = IdealFrame(), frame = Frame(), chosen;
    // Differences under 5 count as ideal already, so small roundings do not make the window save
    // the ideal frame as the user's own.
    if (std::abs(int(frame.Width()) - int(ideal.Width())) < 5 && std::abs(int(frame.Height()) - int(ideal.Height())) < 5) {
        // Only the saved size is used; the window stays where it is now.
        chosen = fUserFrame.OffsetToCopy(frame.left, frame.top);
    } else {
        fUserFrame = frame;
        chosen = ideal;
    }
    MoveTo(chosen.LeftTop());
    ResizeTo(chosen.Width(), chosen.Height());
}

// With a fixed font the window may not grow past the dump. With font size 0 the text follows the
// window, so there is no such bound.
void TProbeWindow::UpdateSizeLimits()
{
    float w, h;
    fContent->GetContentSize(&w, &h);
    const float top = fScroll->Frame().top;
    if (fSettings->font_size != 0)
        SetSizeLimits(248, w + 14, fSlider->Frame().bottom + 100, top + h + 14);
    else
        SetSizeLimits(250, 32767, fSlider->Frame().bottom + 100, 32767);
    YRect frame = Frame();
    // A window already larger than the new limits is brought back through Zoom.
    if (fSettings->font_size != 0 && (frame.Width() > w + 14 || frame.Height() > top + h + 14))
        Zoom(frame.LeftTop(), frame.Width(), frame.Height());
    UpdateScrollBars();
}

// The program has one find panel, which is aimed at whichever window asked last. With search set,
// an open panel searches at once; without an open panel a new one is shown instead.
void TProbeWindow::ShowFindPanel(bool search)
{
    TFindWindow* panel = TFindWindow::Open();
    if (panel == nullptr) {
        panel = new TFindWindow(fSettings);
        panel->SetTarget(this);
        panel->Show();
        return;
    }
    panel->SetTarget(this);
    if (search)
        panel->DoFind();
    else
        panel->Activate();
}

// Searches the file or device itself, not fBuffer, so edits not yet written are not seen. On
// success it loads the block of the match and selects it.
void TProbeWindow::Find()
{
    if (fFindString == nullptr || fFindLength <= 0 || fSize <= 0)
        return;
    int32 start = 0, end = 0;
    fContent->GetSelection(&start, &end);
    auto read = [&](int64 position, uint8* into, size_t size) -> ssize_t {
        if (position >= fSize)
            return 0;
        // Cuts the request at the end: at position 1000 of 1025 bytes, no more than 25 are read.
        size = size_t(std::min<int64>(int64(size), fSize - position));
        if (fKind == kFileWindow)
            return fFile->ReadAt(off_t(position), into, size);
        return sys_read_at(fDevice, off_t(position), into, size);
    };
    // After each chunk: the header and slider follow; a click in the
    // window stops the search. Only an active window can be clicked, so
    // the mouse (a round trip to the display server) is read only then.
    auto progress = [&](int64 position) {
        // Moves only the display; fCurrent stays, so the search can be stopped without a block
        // being loaded. A result of true stops it.
        int64 block = position / fBlockSize;
        fHeader->SetBlock(block);
        fSlider->SetValue(block);
        UpdateIfNeeded();
        if (!IsActive())
            return false;
        YPoint where;
        uint32 buttons = 0;
        fHeader->GetMouse(&where, &buttons, false);
        return buttons != 0 && Bounds().Contains(fHeader->ConvertToParent(where));
    };
    // Starts one byte past the start of the selection, so searching again finds the next match and
    // not the same one. Block 2 of 512 bytes with the selection at 10 gives 1035.
    const int64 from = fCurrent * fBlockSize + start + 1;
    int64 found = Search(read, fSize, from, std::string(fFindString, size_t(fFindLength)),
        fSettings->case_sensitive != 0, progress);
    // Puts back what progress moved, before it is known whether there is a match.
    fHeader->SetBlock(fCurrent);
    fSlider->SetValue(fCurrent);
    if (found < 0) {
        beep();
        return;
    }
    int64 block = found / fBlockSize;
    // A match in the block on show needs no reading, so pending edits there are left alone.
    if (block != fCurrent && ReadBlock(block) < 0)
        return;
    // A match at 1300 with blocks of 512 lies in block 2 at offset 1300 - 1024 = 276. The end
    // passed to Select is the last byte itself, hence the - 1.
    int32 offset = int32(found % fBlockSize);
    fContent->Select(offset, offset + fFindLength - 1);
    fContent->ScrollToOffset(offset);
}

// Tab goes to the dump first: it moves between the dump's two columns and
// hands the focus on only when it leaves them (the window's navigation
// would move the focus before the dump saw the key).
void TProbeWindow::DispatchMessage(YMessage* message, YHandler* handler)
{
    const char* bytes = nullptr;
    int32 modifiers = 0;
    message->FindInt32("modifiers", &modifiers);
    // Shift is not among the keys ruled out, so Shift and Tab reaches the dump as well. With
    // Command, Control or Option the window handles Tab as usual.
    if (message->what == Y_KEY_DOWN && fContent != nullptr && CurrentFocus() == fContent
        && message->FindString("bytes", &bytes) == Y_OK && bytes[0] == Y_TAB && bytes[1] == '\0'
        && !(modifiers & (Y_COMMAND_KEY | Y_CONTROL_KEY | Y_OPTION_KEY))) {
        fContent->KeyDown(bytes, 1);
        return;
    }
    YWindow::DispatchMessage(message, handler);
}

void TProbeWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
        // Swapping, and not copying, makes a second undo bring the edits back. The selection is
        // read first and set again, as the data is handed to the dump anew.
        case M_UNDO: {
            int32 start = 0, end = 0;
            fContent->GetSelection(&start, &end);
            std::swap_ranges(fBuffer, fBuffer + fBlockSize, fUnedited);
            fContent->SetData(fBuffer, fValid, fReadOnly != 0, true);
            fContent->Select(start, end);
            return;
        }
        case M_WRITE:
            if (WriteBlock() >= 0)
                fContent->SetDirty(false);
            return;
        case M_BLOCK_SIZE: {
            if (AskToWrite("Write changes before changing block size?") != 0) {
                // The menu has already moved the mark to the item chosen, so a refusal must put it
                // back to the size still in use.
                f512Item->SetMarked(fBlockSize == 512);
                fNativeItem->SetMarked(fBlockSize != 512 && fBlockSize == fNativeBlockSize);
                return;
            }
            int64 block;
            if (fNativeItem->IsMarked()) {
                block = fCurrent * 512 / fNativeBlockSize;
                fBlockSize = fNativeBlockSize;
            } else {
                // Keeps the place in the file: block 2 of 2048 bytes starts at 4096, which is
                // block 8 of 512. This must be worked out before fBlockSize changes.
                block = fCurrent * fBlockSize / 512;
                fBlockSize = 512;
            }
            ResizeBuffers();
            fHeader->SetInfo(nullptr, Blocks(), true);
            ResetToBlock(block);
            return;
        }
        case Y_NODE_MONITOR: {
            int32 opcode = 0;
            message->FindInt32("opcode", &opcode);
            const char* name = fRef != nullptr && fRef->name != nullptr ? fRef->name : "";
            if (opcode == Y_ENTRY_REMOVED) {
                StopAlert(Format("Byteview:  The file \"%s\" has just been deleted.  All changes will be lost when "
                                 "this window is closed.",
                    name));
            } else if (opcode == Y_ENTRY_MOVED) {
                int32 device = 0;
                int64 directory = 0;
                const char* newName = nullptr;
                if (message->FindInt32("device", &device) == Y_OK && message->FindInt64("to directory", &directory) == Y_OK
                    && message->FindString("name", &newName) == Y_OK) {
                    // The file stays open through a rename. Only the ref, the list entry, the
                    // titles and the path shown have to follow.
                    delete fRef;
                    fRef = new entry_ref(device, directory, newName);
                    NoteRef(this, fRef);
                    SetTitle(newName);
                    for (const AttributeEditor& editor : fEditors) {
                        YMessage title(M_EDITOR_TITLE);
                        title.AddString("title", (std::string(newName) + " - " + editor.name).c_str());
                        editor.messenger.SendMessage(&title);
                    }
                    YPath path(fRef);
                    fHeader->SetInfo(unmap_system_path(path.Path()).c_str(), Blocks(), false);
                }
            } else if (opcode == Y_ATTR_CHANGED) {
                AttributesChanged(message);
            } else if (opcode == Y_STAT_CHANGED) {
                struct stat st;
                // Size and time must both match what WriteBlock noted, down to the nanosecond;
                // otherwise the change is taken as another program's.
                if (fFile != nullptr && fFile->GetStat(&st) == Y_OK && st.st_size == fOwnSize
                    && st.st_mtim.tv_sec == fOwnChange.tv_sec && st.st_mtim.tv_nsec == fOwnChange.tv_nsec)
                    return;   // this window's own write
                auto* alert = new YAlert("",
                    Format("Byteview:  The file \"%s\" has just been modified by another application.  Would you "
                           "like to reload the file?",
                        name)
                        .c_str(),
                    "No", "Yes", nullptr, Y_WIDTH_AS_USUAL, Y_STOP_ALERT);
                if (alert->Go() == 1 && fFile != nullptr) {
                    // The user has agreed to reload, so the edits are given up here; otherwise
                    // ReadBlock would ask about them.
                    fContent->SetDirty(false);
                    off_t size = 0;
                    fFile->GetSize(&size);
                    fSize = size;
                    fHeader->SetInfo(nullptr, Blocks(), true);
                    ResetToBlock(0);
                }
            }
            return;
        }
        case Y_SIMPLE_DATA: {
            entry_ref ref;
            if (message->FindRef("refs", &ref) == Y_OK)
                OpenFile(&ref);
            return;
        }
        case M_BASE: {
            int32 base = 16;
            message->FindInt32("base", &base);
            fSettings->base = base;
            fHeader->SetBase(base);
            fContent->SetBase(base);
            return;
        }
        case M_FONT_SIZE: {
            int32 size = 0;
            if (message->FindInt32("font_size", &size) != Y_OK)
                size = 0;
            fSettings->font_size = size;
            fContent->SetFontSize(size);
            // Follows SetFontSize, because the limits come from the size the dump now needs.
            UpdateSizeLimits();
            return;
        }
        // Drops a repeat that was still queued when the key came up. The menu's own message enters
        // at the next case and skips the test.
        case M_NEXT_KEY:
            if (!KeyDown(0x63))
                return;
            [[fallthrough]];
        case M_NEXT_BLOCK:
            if (fCurrent + 1 < Blocks())
                ReadBlock(fCurrent + 1);
            return;
        case M_PREVIOUS_KEY:
            if (!KeyDown(0x61))
                return;
            [[fallthrough]];
        case M_PREVIOUS_BLOCK:
            if (fCurrent != 0)
                ReadBlock(fCurrent - 1);
            return;
        case M_BACK: {
            if (fBack < 0)
                return;
            // Copied first, because ReadBlock overwrites both with the selection of the block
            // being left.
            int32 start = fSavedStart, end = fSavedEnd;
            if (ReadBlock(fBack) >= 0)
                fContent->Select(start, end);
            return;
        }
        case M_SELECTION_NATIVE:
        // The value is worked out again here, since a shortcut can come when the labels in the
        // menu are out of date.
        case M_SELECTION_SWAPPED: {
            uint64 native = 0, swapped = 0;
            int32 start = 0, end = 0;
            fContent->GetSelection(&start, &end);
            int bits = fValid > 0 ? SelectionAsBlock(fBuffer + start, end - start + 1, Blocks(), &native, &swapped) : 0;
            bool nativeWanted = message->what == M_SELECTION_NATIVE;
            if (!(bits & (nativeWanted ? 1 : 2))) {
                beep();
                return;
            }
            ReadBlock(int64(nativeWanted ? native : swapped));
            return;
        }
        case M_ADD_BOOKMARK:
            AddBookmark();
            return;
        case M_GOTO_BOOKMARK: {
            int64 block = 0;
            int32 start = 0, end = 0;
            message->FindInt64("bookmark", &block);
            message->FindInt32("start", &start);
            message->FindInt32("end", &end);
            if (ReadBlock(block) >= 0)
                fContent->Select(start, end);
            return;
        }
        // The number comes with the message or else from the header's text field, read in the
        // current base. Text that is no number and a block out of range are treated alike: a beep,
        // and the header shows the current block again.
        case M_GOTO_BLOCK: {
            int64 block = -1;
            if (message->FindInt64("block", &block) != Y_OK
                && !ParseNumber(fHeader->BlockField()->Text(), fSettings->base, &block))
                block = -1;
            if (block < 0 || block >= Blocks()) {
                beep();
                fHeader->SetBlock(fCurrent);
                return;
            }
            ReadBlock(block);
            // Takes the focus from the block field, so that the next keys go to the dump.
            fContent->MakeFocus(true);
            return;
        }
        case M_NAVIGATION_KEY:
            Navigate(message);
            return;
        case M_PAGE_SETUP:
            PageSetup();
            return;
        case M_PRINT:
            Print();
            return;
        case M_FIND:
            ShowFindPanel(false);
            return;
        case M_FIND_AGAIN:
            ShowFindPanel(true);
            return;
        case M_SEARCH: {
            const char* text = nullptr;
            if (message->FindString("find_string", &text) != Y_OK || text == nullptr)
                return;
            free(fFindString);
            // The text belongs to the message, which goes away after this call, so the window
            // keeps its own copy for searching again.
            fFindString = strdup(text);
            fFindLength = int32(strlen(text));
            fSettings->case_sensitive = message->GetBool("case", false) ? 1 : 0;
            // Comes before Find, whose progress lets a click stop the search only while the window
            // is active.
            Activate();
            Find();
            return;
        }
        case Y_COPY:
        case Y_PASTE:
        case M_SELECT_ALL: {
            // The Edit items that act on the focused view: the dump, or the
            // header's block field (whose Select All the header does).
            YView* focus = CurrentFocus();
            if (focus == fContent)
                fContent->MessageReceived(message);
            else if (focus != nullptr && focus == fHeader->BlockField()->TextView())
                (message->what == M_SELECT_ALL ? static_cast<YView*>(fHeader) : focus)->MessageReceived(message);
            return;
        }
        case M_ACTIVATE:
            Activate();
            return;
        case M_OPEN_ATTRIBUTE:
            OpenAttribute(message);
            return;
        case M_EDITOR_CLOSED:
            EditorClosed(message);
            return;
        default:
            YWindow::MessageReceived(message);
    }
}
