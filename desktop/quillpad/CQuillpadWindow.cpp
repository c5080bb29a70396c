/*
 * Runs one document window: its menus, its styled text view, loading, saving, printing, and find
 * and replace. Both constructors go through Build, which enters the window in a list shared under
 * sListLock and posts kWindowAdded; the destructor leaves the list and posts kWindowRemoved. Menu
 * commands not aimed at the text view arrive in MessageReceived, which calls the other methods,
 * while MenusBeginning sets marks and enabled states before a menu opens. A null fFile means the
 * document has no file, so saving goes through SaveAs and comes back later as a kSavePanel
 * message. fDirty ties editing, Load, Save and QuitRequested together.
 */
#include "CQuillpadWindow.h"

#include "CQuillpadApp.h"
#include "CTextView.h"
#include "FindReplace.h"

#include "Alert.h"
#include "YClipboard.h"
#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "FilePanel.h"
#include "Font.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "NodeInfo.h"
#include "Path.h"
#include "PrintJob.h"
#include "ScrollView.h"
#include "TextRunArray.h"
#include "YMessage.h"

#include "ground/SaveFile.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Guards sWindows, which is read and changed from several threads: the application's and those of
// the windows.
std::mutex sListLock;
std::vector<CQuillpadWindow*> sWindows;
int32 sUntitled = 0;
int32 sPlaced = 0;

// kSave and kSavePanel differ only in letter case: 'Save' is the menu command, 'SAVE' the code
// with which the save panel reports the chosen folder and name.
enum : uint32 {
    kNew = 'NewW', kOpen = 'OpnW', kSave = 'Save', kSaveAs = 'SvAs', kRevert = 'Rvrt', kPageSetup = 'PSet',
    kPrint = 'Prnt', kClear = 'Cler', kSelectAll = 'SAll', kSize = 'SSel', kColor = 'CSel', kBackground = 'BSel',
    kFamily = 'FSel', kStyle = 'StSl', kAlignLeft = 'ALft', kAlignCenter = 'ACtr', kAlignRight = 'ARgt',
    kWrap = 'Wrap', kSavePanel = 'SAVE', kFind = 'Find', kFindAgain = 'FiAg', kFindSelection = 'FiSl',
    kReplace = 'Rplc', kReplaceSame = 'RpSm',
};

// The row is 0 for undo and 1 for redo, the column is the undo_state value, so the order of the
// labels must follow that enum. MenusBeginning reads [1][3], "Redo Paste", for a paste that can be
// redone.
const char* const kUndoLabels[2][6] = {
    {"Can't Undo", "Undo Typing", "Undo Cut", "Undo Paste", "Undo Clear", "Undo Drop"},
    {"Can't Redo", "Redo Typing", "Redo Cut", "Redo Paste", "Redo Clear", "Redo Drop"},
};

// A colour menu item, its label drawn in its colour.
class CColorMenuItem : public YMenuItem {
public:
    CColorMenuItem(const char* label, rgb_color color, YMessage* message) : YMenuItem(label, message), fColor(color) {}

protected:
    void DrawContent() override
    {
        // The high colour belongs to the menu, which its items share, so it is put back for the
        // items drawn after this one.
        rgb_color old = Menu()->HighColor();
        Menu()->SetHighColor(fColor);
        YMenuItem::DrawContent();
        Menu()->SetHighColor(old);
    }

private:
    rgb_color fColor;
};

// Successive windows step down and right from (40, 40) by 20; every ten
// the steps start again 10 further right, so that a new window does not lie
// exactly on an earlier one (until the fiftieth).
YRect NextFrame()
{
    // For the thirteenth window placed is 12: step is 2, left is 40 + 40 + 10 = 90 and top is 80.
    int32 placed = sPlaced++;
    int32 step = placed % 10;
    float left = 40 + 20 * step + 10 * (placed / 10 % 5);
    float top = 40 + 20 * step;
    return YRect(left, top, left + 500, top + 400);
}

bool Writable(const struct stat& st)
{
    // Looks at the write bits of owner, group and others together: 0644 passes and 0444 does not.
    // Whether this user is among those allowed to write is not asked.
    return (st.st_mode & 0222) != 0;
}

// Copies every attribute of `from` onto `to`; whether all were copied.
bool CopyAttributes(YNode& from, YNode& to)
{
    bool copied = true;
    std::vector<char> buffer;
    char name[Y_ATTR_NAME_LENGTH];
    // GetNextAttrName goes on from where the node last stopped, so the walk is first set back to
    // the beginning.
    from.RewindAttrs();
    while (from.GetNextAttrName(name) == Y_OK) {
        attr_info info;
        if (from.GetAttrInfo(name, &info) != Y_OK || info.size < 0)
            continue;
        buffer.resize(size_t(info.size));
        ssize_t got = from.ReadAttr(name, info.type, 0, buffer.data(), buffer.size());
        // A failure is remembered but the remaining attributes are still tried; Save gives up the
        // new file when the result is false.
        if (got < 0 || to.WriteAttr(name, info.type, 0, buffer.data(), size_t(got)) != got)
            copied = false;
    }
    return copied;
}

// A name in the document's folder for the file a save writes first.
constexpr const char* kSavingPrefix = ".quillpad-";

std::string SavingName()
{
    // Windows can save at the same time, each from its own thread, so the number is atomic; the
    // process id keeps two running programs apart. The first save of process 4711 writes
    // ".quillpad-4711-0".
    static std::atomic<int32> sNumber {0};
    return kSavingPrefix + std::to_string(getpid()) + "-" + std::to_string(sNumber.fetch_add(1));
}

}   // namespace

int32 count_quillpad_windows()
{
    // The count can be out of date as soon as the lock is released, so a caller that loops up to
    // it must expect null from quillpad_window_at.
    std::lock_guard lock(sListLock);
    return int32(sWindows.size());
}

std::vector<YMessenger> quillpad_window_messengers()
{
    // A closing window needs this lock to leave the list, so the pointers found here still belong
    // to existing windows while the messengers are made.
    std::lock_guard lock(sListLock);
    std::vector<YMessenger> messengers;
    for (CQuillpadWindow* window : sWindows)
        messengers.emplace_back(window);
    return messengers;
}

CQuillpadWindow* quillpad_window_at(int32 index)
{
    std::lock_guard lock(sListLock);
    // Later windows move down when an earlier one closes, so an index holds only for the list as
    // it stands during this call.
    return index >= 0 && index < int32(sWindows.size()) ? sWindows[size_t(index)] : nullptr;
}

CQuillpadWindow::CQuillpadWindow(const entry_ref* folder) : YWindow(NextFrame(), "", Y_DOCUMENT_WINDOW, 0)
{
    // No file is set here: the window has a folder for its panels and a numbered title, and a
    // first save has to ask for a name.
    Build(folder);
    char title[64];
    snprintf(title, sizeof title, "%s %ld", "Untitled", long(++sUntitled));
    SetTitle(title);
}

CQuillpadWindow::CQuillpadWindow(const entry_ref* file, const entry_ref* folder)
    : YWindow(NextFrame(), "", Y_DOCUMENT_WINDOW, 0)
{
    // Build has to come before Load, which fills the text view and marks menu items made there.
    // The title stays as set even when Load drops fFile.
    Build(folder);
    fFile = new YEntry(file, false);
    SetTitle(file->name);
    Load();
}

void CQuillpadWindow::Build(const entry_ref* folder)
{
    {
        std::lock_guard lock(sListLock);
        sWindows.push_back(this);
    }
    yeb_app->PostMessage(kWindowAdded);
    Lock();
    float maxWidth, maxHeight, minWidth, minHeight;
    GetSizeLimits(&minWidth, &maxWidth, &minHeight, &maxHeight);
    SetSizeLimits(100, maxWidth, 100, maxHeight);
    fFolder = new YEntry(folder, false);

    YRect bounds = Bounds();
    auto* bar = new YMenuBar(YRect(bounds.left, bounds.top, bounds.right, bounds.top + 15), "mbar");
    AddChild(bar);
    // The 14 taken off the right and the bottom leaves room for the scroll bars. The top is read
    // back from the bar after it was added: with a bar ending at 15 in a 500 by 400 window, the
    // text view covers (0, 16) to (486, 386).
    YRect frame(0, bar->Frame().bottom + 1, bounds.right - 14, bounds.bottom - 14);
    YRect textRect = frame.OffsetToCopy(0, 0).InsetByCopy(3, 3);
    fTextView = new CTextView(frame, "text", textRect);
    fTextView->SetStylable(true);
    // Whatever change the view reports makes the document dirty; Load and Save clear the flag
    // again. Font, colour, alignment and wrap commands set it themselves in MessageReceived.
    fTextView->SetChanged([this] { fDirty = true; });
    auto* scroller = new YScrollView("scroller", fTextView, Y_FOLLOW_ALL_SIDES, 0, true, true, Y_PLAIN_BORDER);
    AddChild(scroller);
    fTextView->MakeFocus(true);

    fFileMenu = new YMenu("File");
    fFileMenu->AddItem(new YMenuItem("New", new YMessage(kNew), 'N'));
    fFileMenu->AddItem(new YMenuItem("Open\xE2\x80\xA6", new YMessage(kOpen), 'O'));
    fFileMenu->AddSeparatorItem();
    fFileMenu->AddItem(new YMenuItem("Save", new YMessage(kSave), 'S'));
    fFileMenu->AddItem(new YMenuItem("Save As\xE2\x80\xA6", new YMessage(kSaveAs)));
    fFileMenu->AddItem(new YMenuItem("Revert to Saved", new YMessage(kRevert)));
    fFileMenu->AddSeparatorItem();
    fFileMenu->AddItem(new YMenuItem("Page Setup\xE2\x80\xA6", new YMessage(kPageSetup)));
    fFileMenu->AddItem(new YMenuItem("Print\xE2\x80\xA6", new YMessage(kPrint), 'P'));
    fFileMenu->AddSeparatorItem();
    fFileMenu->AddItem(new YMenuItem("Close", new YMessage(Y_QUIT_REQUESTED), 'W'));
    bar->AddItem(fFileMenu);

    fEditMenu = new YMenu("Edit");
    YMenuItem* targeted[4] = {
        new YMenuItem("Can't Undo", new YMessage(Y_UNDO), 'Z'),
        new YMenuItem("Cut", new YMessage(Y_CUT), 'X'),
        new YMenuItem("Copy", new YMessage(Y_COPY), 'C'),
        new YMenuItem("Paste", new YMessage(Y_PASTE), 'V'),
    };
    fEditMenu->AddItem(targeted[0]);
    fEditMenu->AddSeparatorItem();
    for (int i = 1; i < 4; i++)
        fEditMenu->AddItem(targeted[i]);
    fEditMenu->AddItem(new YMenuItem("Clear", new YMessage(kClear)));
    fEditMenu->AddSeparatorItem();
    fEditMenu->AddItem(new YMenuItem("Select All", new YMessage(kSelectAll), 'A'));
    fEditMenu->AddSeparatorItem();
    fEditMenu->AddItem(new YMenuItem("Find\xE2\x80\xA6", new YMessage(kFind), 'F'));
    fEditMenu->AddItem(new YMenuItem("Find Again", new YMessage(kFindAgain), 'G'));
    fEditMenu->AddItem(new YMenuItem("Find Selection", new YMessage(kFindSelection), 'H'));
    fEditMenu->AddItem(new YMenuItem("Replace\xE2\x80\xA6", new YMessage(kReplace), 'R'));
    fEditMenu->AddItem(new YMenuItem("Replace Same", new YMessage(kReplaceSame), 'T'));
    bar->AddItem(fEditMenu);
    // These four go straight to the text view, which is already in the window by now;
    // MessageReceived has no case for them. Clear and Select All have codes of their own and pass
    // through the window.
    for (YMenuItem* item : targeted)
        item->SetTarget(fTextView);

    fFontMenu = new YMenu("Font");
    fSizeMenu = new YMenu("Size");
    for (const char* size : {"9", "10", "12", "14", "18", "24", "36", "48", "72"})
        fSizeMenu->AddItem(new YMenuItem(size, new YMessage(kSize)));
    fFontMenu->AddItem(fSizeMenu);
    fColorMenu = new YMenu("Color");
    const struct {
        const char* name;
        rgb_color color;
    } colors[] = {{"Black", {0, 0, 0, 255}}, {"Red", {255, 0, 0, 255}}, {"Green", {0, 255, 0, 255}},
        {"Blue", {0, 0, 255, 255}}, {"Cyan", {0, 255, 255, 255}}, {"Magenta", {255, 0, 255, 255}},
        {"Yellow", {255, 255, 0, 255}}};
    for (const auto& c : colors) {
        auto* message = new YMessage(kColor);
        // The colour travels inside the item's message: the kColor case applies it from there, and
        // MenusBeginning compares it with the colour at the selection to place the mark.
        message->AddData("color", Y_RGB_COLOR_TYPE, &c.color, sizeof(rgb_color));
        fColorMenu->AddItem(new CColorMenuItem(c.name, c.color, message));
    }
    fFontMenu->AddItem(fColorMenu);
    fFontMenu->AddSeparatorItem();
    int32 families = count_font_families();
    // Families start at index 3 of the Font menu, after Size, Color and the separator, and
    // MenusBeginning counts on that. The labels are data too: the kFamily and kStyle cases build
    // the font from them, so they must stay the exact font names.
    for (int32 i = 0; i < families; i++) {
        font_family family;
        if (get_font_family(i, &family) != Y_OK)
            continue;
        auto* styles = new YMenu(family);
        int32 count = count_font_styles(family);
        for (int32 j = 0; j < count; j++) {
            font_style style;
            if (get_font_style(family, j, &style) == Y_OK)
                styles->AddItem(new YMenuItem(style, new YMessage(kStyle)));
        }
        fFontMenu->AddItem(new YMenuItem(styles, new YMessage(kFamily)));
    }
    bar->AddItem(fFontMenu);

    fDocumentMenu = new YMenu("Document");
    fAlignMenu = new YMenu("Align");
    // In radio mode marking one item takes the mark off the others, so Load has to mark only the
    // new one.
    fAlignMenu->SetRadioMode(true);
    fAlignMenu->AddItem(new YMenuItem("Left", new YMessage(kAlignLeft)));
    fAlignMenu->AddItem(new YMenuItem("Center", new YMessage(kAlignCenter)));
    fAlignMenu->AddItem(new YMenuItem("Right", new YMessage(kAlignRight)));
    fAlignMenu->ItemAt(0)->SetMarked(true);
    fDocumentMenu->AddItem(fAlignMenu);
    fWrapItem = new YMenuItem("Wrap Lines", new YMessage(kWrap));
    fWrapItem->SetMarked(fTextView->DoesWordWrap());
    fDocumentMenu->AddItem(fWrapItem);
    bar->AddItem(fDocumentMenu);
    Unlock();
}

CQuillpadWindow::~CQuillpadWindow()
{
    delete fFile;
    delete fFolder;
    delete fOpenPanel;
    delete fSavePanel;
    delete fPageSettings;
    {
        // The window leaves the list before kWindowRemoved is posted. In the other order the
        // application could still count the last window and would not quit.
        std::lock_guard lock(sListLock);
        sWindows.erase(std::remove(sWindows.begin(), sWindows.end(), this), sWindows.end());
    }
    yeb_app->PostMessage(kWindowRemoved);
}

bool CQuillpadWindow::ShowsFile(const entry_ref* ref) const
{
    // The ref is asked of fFile on every call, so a document without a file, or one whose folder
    // is gone, matches nothing.
    entry_ref mine;
    return fFile != nullptr && fFile->GetRef(&mine) == Y_OK && mine == *ref;
}

void CQuillpadWindow::Alert(const char* text)
{
    (new YAlert("", text, "OK"))->Go(nullptr);
}

void CQuillpadWindow::SetWrapping(bool wrap)
{
    // The menu mark doubles as the current setting, which the kWrap case reads to toggle it.
    // Without wrapping the text rectangle is made 1500 wide, from 3 to 1503 for a left edge of 3,
    // so that long lines run on past the view. fDirty is left alone because Load calls this as
    // well.
    fWrapItem->SetMarked(wrap);
    fTextView->SetWordWrap(wrap);
    YRect rect = fTextView->TextRect();
    if (!wrap)
        rect.right = rect.left + 1500;
    else
        rect = fTextView->WrappedTextRect();
    fTextView->SetTextRect(rect);
}

void CQuillpadWindow::Load()
{
    if (fFile == nullptr)
        return;
    entry_ref ref;
    fFile->GetRef(&ref);
    YFile file(&ref, Y_READ_ONLY);
    if (file.InitCheck() != Y_OK) {
        // With fFile gone the window goes on as a document without a file, and the next Save asks
        // for a name.
        delete fFile;
        fFile = nullptr;
        return;
    }
    struct stat st;
    if (file.GetStat(&st) == Y_OK && !Writable(st))
        fTextView->MakeEditable(false);   // read-only: shown, not edited
    off_t size = 0;
    if (file.GetSize(&size) != Y_OK)
        return;
    if (size == 0) {
        // Empty now: the document is empty too.
        fTextView->SetText("", 0, nullptr);
        fDirty = false;
        return;
    }
    int32 value;
    attr_info info;
    // The size is checked first because value has room for exactly 4 bytes; an attribute of
    // another size is ignored and the present setting stays.
    if (file.GetAttrInfo("wrap", &info) == Y_OK && info.size == 4
        && file.ReadAttr("wrap", Y_INT32_TYPE, 0, &value, 4) == 4)
        SetWrapping(value != 0);
    if (file.GetAttrInfo("alignment", &info) == Y_OK && info.size == 4
        && file.ReadAttr("alignment", Y_INT32_TYPE, 0, &value, 4) == 4 && value >= 0 && value <= 2) {
        fTextView->SetAlignment(alignment(value));
        // The menu order is Left, Center, Right, but the stored values are 0 for left, 1 for right
        // and 2 for center, so 1 marks item 2 and 2 marks item 1. The range check above keeps both
        // the cast and the index valid.
        fAlignMenu->ItemAt(value == 0 ? 0 : value == 1 ? 2 : 1)->SetMarked(true);
    }
    text_run_array* runs = nullptr;
    if (file.GetAttrInfo("styles", &info) == Y_OK && info.size > 0) {
        std::vector<char> data(size_t(info.size));
        // Only a complete read is unflattened; otherwise runs stays null and the text is set
        // without styles.
        if (file.ReadAttr("styles", Y_RAW_TYPE, 0, data.data(), data.size()) == ssize_t(data.size()))
            runs = YTextView::UnflattenRunArray(data.data(), data.size());   // none when the kit refuses it
    }
    // The view holds at most INT32_MAX bytes, and only what memory allows.
    // A file it cannot hold whole is not shown in part: the window drops it,
    // so that no save writes the part over it.
    std::unique_ptr<char[]> text;
    // A file of 3 GiB, 3221225472 bytes, is over the limit of 2147483647: text stays null, got
    // becomes -1 and length 0. A refused allocation takes the same path, as nothrow gives null
    // instead of an exception.
    if (size <= INT32_MAX)
        text.reset(new (std::nothrow) char[size_t(size)]);
    ssize_t got = text != nullptr ? file.ReadAt(0, text.get(), size_t(size)) : -1;
    int32 length = int32(got == size ? got : 0);
    if (length > 0)
        fTextView->SetText(text.get(), length, runs);
    YTextView::FreeRunArray(runs);
    // Empty files have returned above, so a length of 0 here means the text was not held or not
    // read whole. An empty view after SetText counts as the same failure.
    if (length == 0 || fTextView->TextLength() == 0) {
        fTextView->SetText("", 0, nullptr);
        delete fFile;
        fFile = nullptr;
        fRecodedFile = entry_ref();
        fDirty = false;
        Alert((std::string("\xE2\x80\x9C") + ref.name
            + "\xE2\x80\x9D could not be read whole: it is too large or unreadable. It is left as it is.").c_str());
        return;
    }
    // The view keeps UTF-8 text only: other bytes are shown replaced, and a
    // save would write the replacements over the file's own bytes.
    if (fTextView->TextLength() != length || memcmp(fTextView->Text(), text.get(), size_t(length)) != 0)
        fRecodedFile = ref;
    else
        fRecodedFile = entry_ref();
    fDirty = false;
}

bool CQuillpadWindow::Save()
{
    if (fFile == nullptr)
        return false;
    entry_ref ref;
    if (fFile->GetRef(&ref) != Y_OK) {
        // No file can be made there (its folder is gone): as a failed
        // creation, the window forgets the name it was given.
        delete fFile;
        fFile = nullptr;
        Alert("An error occured while saving the file.");
        return false;
    }
    YFile file(&ref, Y_READ_WRITE);
    struct stat st;
    // Only a file that could be opened is tested here; a name with no file behind it yet goes on
    // to be created below.
    if (file.InitCheck() == Y_OK && file.GetStat(&st) == Y_OK && !Writable(st)) {
        Alert("File is read-only.");
        return false;
    }
    // The ref is compared because the question concerns one file only: after Save As under another
    // name the original bytes are still on disk, and nothing is asked. Consent clears
    // fRecodedFile, so later saves do not ask again.
    if (fRecodedFile.name != nullptr && fRecodedFile == ref) {
        std::string text = std::string("\xE2\x80\x9C") + ref.name
            + "\xE2\x80\x9D holds bytes that are not UTF-8 text; they are shown as \xE2\x80\x9C\xEF\xBF\xBD\xE2\x80\x9D. "
              "Saving writes them so, and the file's own bytes are lost.";
        if ((new YAlert("", text.c_str(), "Cancel", "Save", nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT))->Go() != 1)
            return false;
        fRecodedFile = entry_ref();
    }
    // A new name gets an empty file first. The steps below then treat it like an old one, taking
    // its permissions for the file that replaces it.
    if (file.InitCheck() != Y_OK) {
        YEntry parentEntry;
        YDirectory parent;
        if (fFile->GetParent(&parent) != Y_OK
            || parent.CreateFile(fFile->Name(), &file, false) != Y_OK) {
            delete fFile;
            fFile = nullptr;
            Alert("An error occured while saving the file.");
            return false;
        }
    }
    // The document is written whole, attributes included, into a new file
    // beside the old one, which then takes the old one's name: a save cut
    // short (a full disk, the program ended part-way) leaves the old text
    // and attributes as they were, never part old and part new. The new
    // file keeps the old one's permissions and other attributes; a link
    // stays a link (the file it names is the one replaced).
    YEntry target(&ref, true);
    if (target.InitCheck() == Y_OK) {
        // What saves cut short here left, of Quillpads that have ended.
        const std::string hostPath = target.HostPath();
        remove_stale_temporaries(hostPath.substr(0, hostPath.rfind('/')), kSavingPrefix);
    }
    YDirectory folder;
    YFile saving;
    YEntry savingEntry;
    const std::string savingName = SavingName();
    // From here on saved carries the result, and each step runs only if those before it succeeded.
    // CreateFile is told to fail on an existing name, and savingEntry is set only after it
    // succeeds, so the clean-up below cannot remove a file this save did not create.
    bool saved = target.InitCheck() == Y_OK && target.GetParent(&folder) == Y_OK
        && folder.CreateFile(savingName.c_str(), &saving, true) == Y_OK
        && savingEntry.SetTo(&folder, savingName.c_str()) == Y_OK;
    // A text that is not written whole is no save: the document stays dirty.
    int32 length = fTextView->TextLength();
    if (saved && length > 0)
        saved = saving.Write(fTextView->Text(), size_t(length)) == ssize_t(length);
    mode_t mode = 0;
    // The mask keeps the permission bits and drops the file type: 0100644 becomes 0644.
    if (saved && file.GetPermissions(&mode) == Y_OK)
        saved = saving.SetPermissions(mode & 07777) == Y_OK;
    // The old attributes are copied before the document's own are written; the other way round,
    // the old wrap, alignment and styles would replace the new ones.
    if (saved)
        saved = CopyAttributes(file, saving);
    if (saved) {
        int32 wrap = fTextView->DoesWordWrap() ? 1 : 0;
        int32 align = int32(fTextView->Alignment());
        saving.RemoveAttr("wrap");
        saving.WriteAttr("wrap", Y_INT32_TYPE, 0, &wrap, 4);
        saving.RemoveAttr("alignment");
        saving.WriteAttr("alignment", Y_INT32_TYPE, 0, &align, 4);
        int32 runSize = 0;
        text_run_array* runs = fTextView->RunArray(0, length);
        void* flat = YTextView::FlattenRunArray(runs, &runSize);
        YTextView::FreeRunArray(runs);
        // Removed even when there is nothing to write in its place: the copied styles belong to
        // the old text and would be applied to the new one on loading.
        saving.RemoveAttr("styles");
        if (flat != nullptr)
            saving.WriteAttr("styles", Y_RAW_TYPE, 0, flat, size_t(runSize));
        free(flat);
        YNodeInfo info(&saving);
        char type[Y_MIME_TYPE_LENGTH];
        // Only a file that has no type yet becomes plain text; a type it already has is kept.
        if (info.InitCheck() == Y_OK && info.GetType(type) != Y_OK)
            info.SetType("text/plain");
        // The contents must reach the disk before the rename. Otherwise a crash could leave the
        // document's name on a file whose text was never stored.
        saved = saving.Sync() == Y_OK;
    }
    saving.Unset();
    file.Unset();
    if (saved)
        saved = savingEntry.Rename(target.Name(), true) == Y_OK;
    if (!saved) {
        // The temporary file goes and fDirty stays as it was, so the window still offers to save.
        // The false result also keeps QuitRequested from closing it.
        if (savingEntry.InitCheck() == Y_OK)
            savingEntry.Remove();
        Alert("An error occured while saving the file.");
        return false;
    }
    // The rename is a change to the folder, so the folder is synced too before the document counts
    // as saved.
    folder.Sync();
    fDirty = false;
    return true;
}

void CQuillpadWindow::SaveAs()
{
    // The panel is made once and shown again later. This method returns before anything is
    // written: the answer arrives as a kSavePanel message, where the file is set and Save is
    // called.
    if (fSavePanel == nullptr) {
        YMessenger self(this);
        entry_ref folder;
        fFolder->GetRef(&folder);
        fSavePanel = new YFilePanel(Y_SAVE_PANEL, &self, &folder, 0, true, nullptr, nullptr, false, true);
        fSavePanel->SetSaveText(Title());
        if (fFile != nullptr && fSavePanel->Window()->Lock()) {
            fSavePanel->Window()->SetTitle("Save As");
            fSavePanel->Window()->Unlock();
        }
    }
    fSavePanel->Show();
}

status_t CQuillpadWindow::PageSetup()
{
    YPrintJob job(Title());
    if (fPageSettings != nullptr)
        job.SetSettings(fPageSettings);
    // The old settings are replaced only when the dialog was confirmed. fPageSettings owns the
    // message from Settings(), and the destructor deletes the last one.
    status_t status = job.ConfigPage();
    if (status == Y_OK) {
        delete fPageSettings;
        fPageSettings = job.Settings();
    }
    return status;
}

void CQuillpadWindow::Print()
{
    if (fPageSettings == nullptr && PageSetup() != Y_OK)
        return;
    YPrintJob job(Title());
    job.SetSettings(fPageSettings);
    if (job.ConfigJob() != Y_OK)
        return;
    int32 lastLine = fTextView->CountLines() - 1;
    YRect printable = job.PrintableRect();
    YRect page = printable;
    // Pages are laid out from the first line on; only those of the range
    // the job dialog chose (its first to its last page) are spooled.
    const int32 firstPage = job.FirstPage(), lastPage = job.LastPage();
    job.BeginJob();
    for (int32 first = 0, number = 1; first <= lastLine && number <= lastPage && job.CanContinue(); number++) {
        float top = fTextView->TextRect().top + fTextView->TextHeight(0, first - 1) * (first > 0 ? 1 : 0);
        page.OffsetTo(0, top);
        int32 last = fTextView->LineAt(YPoint(0, page.bottom));
        // Every page takes at least one line, even one taller than the page; otherwise first would
        // not advance and the loop could go on without end.
        if (last < first)
            last = first;
        float height = fTextView->TextHeight(first, last);
        if (height > printable.Height() && last > first) {
            last--;
            height = fTextView->TextHeight(first, last);
        }
        // The page ends with its last whole line, so the line pushed to the next page is not also
        // printed in part on this one.
        page.bottom = page.top + height - 1;
        if (number >= firstPage) {
            // At the page's origin: the drivers print from the printable
            // area's corner, so a page placed at the printable rectangle's
            // left-top lost a margin's worth of its last lines.
            job.DrawView(fTextView, page, YPoint(0, 0));
            job.SpoolPage();
        }
        first = last + 1;
        // The bottom was cut to this page's lines, so the next page starts again from the full
        // printable size.
        page = printable;
    }
    if (job.CanContinue())
        job.CommitJob();
    else
        job.CancelJob();
    // A job that could not be written or handed to the print server is
    // told: nothing will come out of the printer.
    const status_t status = job.InitCheck();
    if (status != Y_OK && status != Y_CANCELED)
        Alert((std::string("The document could not be printed: ") + status_string(status) + ".").c_str());
}

void CQuillpadWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kNew: {
            entry_ref folder;
            fFolder->GetRef(&folder);
            (new CQuillpadWindow(&folder))->Show();
            break;
        }
        case kOpen:
            if (fOpenPanel == nullptr) {
                entry_ref folder;
                fFolder->GetRef(&folder);
                // With no target given, the panel sends the chosen files to the application, where
                // RefsReceived opens each one or brings its window forward.
                fOpenPanel = new YFilePanel(Y_OPEN_PANEL, nullptr, &folder, 0, true, nullptr, nullptr, false, true);
            }
            fOpenPanel->Show();
            break;
        case kSave:
            if (fFile != nullptr)
                Save();
            else
                SaveAs();
            break;
        case kSaveAs:
            SaveAs();
            break;
        case kSavePanel: {
            entry_ref directory;
            const char* name;
            if (message->FindRef("directory", &directory) != Y_OK || message->FindString("name", &name) != Y_OK)
                break;
            SetTitle(name);
            YDirectory dir(&directory);
            // Both entries are replaced before Save, which writes to whatever fFile names. The new
            // fFolder is where New and panels not yet made will start.
            delete fFile;
            fFile = new YEntry(&dir, name, false);
            delete fFolder;
            fFolder = new YEntry(&directory, false);
            bool saved = Save();
            // Set by QuitRequested when closing had to wait for a name. The document is clean
            // after the save, so the repeated request closes the window without asking again.
            if (saved && fCloseAfterSave)
                PostMessage(Y_QUIT_REQUESTED);
            break;
        }
        case kRevert: {
            std::string text = std::string("Revert to the last version of \xE2\x80\x9C") + Title() + "\xE2\x80\x9D?";
            // Go() without an argument waits and returns the button's index: 0 for Cancel, 1 for
            // OK.
            if ((new YAlert("", text.c_str(), "Cancel", "OK"))->Go() == 1)
                Load();
            break;
        }
        case kPageSetup:
            PageSetup();
            break;
        case kPrint:
            Print();
            break;
        case kClear:
            fTextView->Clear();
            break;
        case kSelectAll:
            fTextView->SelectAll();
            break;
        case kFind:
            if (run_find_dialog(false, this)) {
                UpdateIfNeeded();
                FindAgain();
            }
            break;
        case kFindAgain:
            FindAgain();
            break;
        case kFindSelection: {
            int32 start, end;
            fTextView->GetSelection(&start, &end);
            if (start == end)
                break;
            std::string text = cut_utf8(fTextView->Text() + start, size_t(end - start), 40);
            {
                FindState& state = find_state();
                std::lock_guard lock(state.lock);
                // The extra byte is the terminating zero, which FindAgain needs when it turns
                // state.find into a string. The lock is released before that call, because
                // FindAgain takes it itself.
                memcpy(state.find, text.c_str(), text.size() + 1);
            }
            FindAgain();
            break;
        }
        case kReplace:
            if (run_find_dialog(true, this)) {
                UpdateIfNeeded();
                FindState& state = find_state();
                bool all;
                {
                    std::lock_guard lock(state.lock);
                    all = state.replaceAll;
                }
                if (all)
                    fTextView->Select(0, 0);
                // For all, this is ReplaceWith(false, true), every occurrence starting from the
                // caret just put at 0; otherwise it is ReplaceWith(true, false), a single one from
                // the present selection.
                ReplaceWith(!all, all);
            }
            break;
        case kReplaceSame:
            ReplaceSame();
            break;
        case kFamily:
        case kStyle: {
            YMenuItem* item = nullptr;
            // A menu item adds itself to its message as "source"; its label names the family or
            // style. The font goes to the view that has the focus, and nothing happens when that
            // is not a text view.
            message->FindPointer("source", reinterpret_cast<void**>(&item));
            auto* focus = dynamic_cast<YTextView*>(CurrentFocus());
            if (item == nullptr || focus == nullptr)
                break;
            YFont font;
            if (message->what == kFamily) {
                font.SetFamilyAndStyle(item->Label(), nullptr);
            } else {
                // A style name alone does not say which font is meant, so the family comes from
                // the item whose submenu holds the style.
                YMenuItem* family = item->Menu() != nullptr ? item->Menu()->Superitem() : nullptr;
                if (family == nullptr)
                    break;
                font.SetFamilyAndStyle(family->Label(), item->Label());
            }
            // The mask limits the change to family and style, so sizes within the selection stay
            // as they are. Styles are saved with the document, hence the dirty flag.
            focus->SetFontAndColor(&font, Y_FONT_FAMILY_AND_STYLE);
            fDirty = true;
            break;
        }
        case kSize: {
            YMenuItem* item = nullptr;
            message->FindPointer("source", reinterpret_cast<void**>(&item));
            auto* focus = dynamic_cast<YTextView*>(CurrentFocus());
            if (item == nullptr || focus == nullptr)
                break;
            YFont font;
            font.SetSize(float(atof(item->Label())));
            focus->SetFontAndColor(&font, Y_FONT_SIZE);
            fDirty = true;
            break;
        }
        case kColor:
        case kBackground: {
            const void* data;
            ssize_t size;
            auto* focus = dynamic_cast<YTextView*>(CurrentFocus());
            // The size is checked before the data is read as an rgb_color, so a message with fewer
            // bytes is ignored.
            if (focus == nullptr || message->FindData("color", Y_RGB_COLOR_TYPE, &data, &size) != Y_OK
                || size != ssize_t(sizeof(rgb_color)))
                break;
            rgb_color color = *static_cast<const rgb_color*>(data);
            if (message->what == kColor) {
                focus->SetFontAndColor(nullptr, 0, &color);
                fDirty = true;
            } else {
                focus->SetViewColor(color);
                focus->Invalidate();
            }
            break;
        }
        case kAlignLeft:
        case kAlignCenter:
        case kAlignRight: {
            alignment wanted = message->what == kAlignLeft ? Y_ALIGN_LEFT
                : message->what == kAlignCenter            ? Y_ALIGN_CENTER
                                                           : Y_ALIGN_RIGHT;
            // Choosing the alignment already in force changes nothing and leaves the document
            // clean.
            if (fTextView->Alignment() != wanted) {
                fTextView->SetAlignment(wanted);
                fDirty = true;
            }
            break;
        }
        case kWrap:
            SetWrapping(!fWrapItem->IsMarked());
            fDirty = true;
            break;
        default:
            YWindow::MessageReceived(message);
    }
}

void CQuillpadWindow::MenusBeginning()
{
    // An unchanged document has nothing to save or revert. Save As also stays open to a clean one
    // that has a file, for making a copy, and Revert needs both changes and a file to go back to.
    fFileMenu->FindItem(kSave)->SetEnabled(fDirty);
    fFileMenu->FindItem(kSaveAs)->SetEnabled(fDirty || fFile != nullptr);
    fFileMenu->FindItem(kRevert)->SetEnabled(fDirty && fFile != nullptr);
    bool redo = false;
    undo_state state = fTextView->UndoState(&redo);
    YMenuItem* undo = fEditMenu->FindItem(Y_UNDO);
    // The clamp keeps an unexpected state inside the six labels of a row.
    undo->SetLabel(kUndoLabels[redo ? 1 : 0][std::clamp<int>(int(state), 0, 5)]);
    undo->SetEnabled(state != Y_UNDO_UNAVAILABLE);
    int32 start, end;
    fTextView->GetSelection(&start, &end);
    fEditMenu->FindItem(Y_CUT)->SetEnabled(start < end);
    fEditMenu->FindItem(Y_COPY)->SetEnabled(start < end);
    fEditMenu->FindItem(kClear)->SetEnabled(start < end);
    fEditMenu->FindItem(Y_PASTE)->SetEnabled(fTextView->AcceptsPaste(yeb_clipboard));

    YFont font;
    uint32 same = 0;
    rgb_color color = {0, 0, 0, 255};
    // Bits in same tell which properties are the same throughout the selection. With mixed fonts
    // or sizes the bit is missing, and no family, style or size is marked.
    fTextView->GetFontAndColor(&font, &same, &color);
    font_family family;
    font_style style;
    font.GetFamilyAndStyle(&family, &style);
    for (int32 i = 3; i < fFontMenu->CountItems(); i++) {
        YMenuItem* item = fFontMenu->ItemAt(i);
        bool match = (same & Y_FONT_FAMILY_AND_STYLE) != 0 && strcmp(item->Label(), family) == 0;
        item->SetMarked(match);
        if (YMenu* styles = item->Submenu())
            for (int32 j = 0; j < styles->CountItems(); j++)
                styles->ItemAt(j)->SetMarked(match && strcmp(styles->ItemAt(j)->Label(), style) == 0);
    }
    char size[32];
    // Sizes are compared as text with the menu labels: 12.0 becomes "12" and marks that item,
    // while 13 matches none.
    snprintf(size, sizeof size, "%ld", long(font.Size()));
    for (int32 i = 0; i < fSizeMenu->CountItems(); i++)
        fSizeMenu->ItemAt(i)->SetMarked((same & Y_FONT_SIZE) != 0 && strcmp(fSizeMenu->ItemAt(i)->Label(), size) == 0);
    bool marked = false;
    for (int32 i = 0; i < fColorMenu->CountItems(); i++) {
        YMenuItem* item = fColorMenu->ItemAt(i);
        const void* data = nullptr;
        ssize_t length = 0;
        // Once one item has matched, marked stops the rest, so at most one colour is shown as
        // current.
        bool match = !marked && item->Message() != nullptr
            && item->Message()->FindData("color", Y_RGB_COLOR_TYPE, &data, &length) == Y_OK
            && length == ssize_t(sizeof color) && memcmp(data, &color, sizeof color) == 0;
        item->SetMarked(match);
        marked = marked || match;
    }
}

void CQuillpadWindow::FindAgain()
{
    FindState& state = find_state();
    std::string text;
    bool forward, wrap, caseSensitive;
    {
        // The settings are copied under the lock and the search runs after its release, so a long
        // search does not hold up another window that needs them.
        std::lock_guard lock(state.lock);
        text = state.find;
        forward = state.forward, wrap = state.wrap, caseSensitive = state.caseSensitive;
    }
    fTextView->Find(text.c_str(), forward, wrap, caseSensitive);
}

void CQuillpadWindow::ReplaceWith(bool once, bool fromTop)
{
    FindState& state = find_state();
    std::string text, with;
    bool forward, wrap, caseSensitive;
    {
        // Copied under one lock, so the search text, its replacement and the options belong to the
        // same state even if another window changes them meanwhile.
        std::lock_guard lock(state.lock);
        text = state.find, with = state.replace;
        forward = state.forward, wrap = state.wrap, caseSensitive = state.caseSensitive;
    }
    // Every occurrence from the top runs down the text, whatever the
    // direction of searching.
    if (fromTop)
        forward = true;
    fTextView->Replace(once, text.c_str(), with.c_str(), forward, wrap, caseSensitive);
}

void CQuillpadWindow::ReplaceSame()
{
    // The caret goes to the start first, so the replacing covers the whole text and not just what
    // follows the selection.
    fTextView->Select(0, 0);
    ReplaceWith(false, true);
}

bool CQuillpadWindow::QuitRequested()
{
    // A new request to close starts afresh; the flag is set again below only if this one has to
    // wait for a name.
    fCloseAfterSave = false;
    if (!fDirty)
        return true;
    std::string text = std::string("Save changes to the document \xE2\x80\x9C") + Title() + "\xE2\x80\x9D?";
    int32 choice = (new YAlert("", text.c_str(), "Don't Save", "Cancel", "Save"))->Go();
    if (choice == 0)
        return true;
    // The buttons count from 0: Don't Save closes at once, Cancel (1) keeps the window, and only
    // Save (2) goes on. A document with a file closes only if Save succeeds.
    if (choice != 2)
        return false;
    if (fFile != nullptr)
        return Save();
    // The save panel answers later, so this request is refused for now; the kSavePanel case posts
    // it again after a successful save.
    fCloseAfterSave = true;
    SaveAs();
    return false;
}
