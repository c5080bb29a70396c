// The text window's file: reading with its line-end kind, the safe save
// (a temporary file in the file's own folder, renamed over it, keeping the
// file's mode, attributes and, for a link, the link), Save As, Save A Copy
// As, Revert, the prompts before closing, "NFontPrefs", the lock state, the
// fonts and the hand-over of the text.

#include "VTextWindow.h"

#include "IDEApp.h"
#include "VWindowsMenu.h"

#include "AccessPaths.h"
#include "FileKinds.h"
#include "TextRoutines.h"
#include "VIDETextView.h"

#include "Alert.h"
#include "VAlert.h"
#include "Directory.h"
#include "File.h"
#include "FilePanel.h"
#include "Font.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Node.h"
#include "NodeInfo.h"
#include "Path.h"
#include "Screen.h"
#include "YApplication.h"
#include "YLocker.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "ground/SaveFile.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32 kFontAttrType = 0x70726566;   // 'pref' as it lies in memory
// This equals the size of FileFontRecord, which the header asserts. Only a read of exactly this
// many bytes counts as a whole record.
constexpr size_t kFontAttrSize = 164;

// Together with the process id this makes each temporary's name unique within the process: process
// 1234 names its first two 1234_0 and 1234_1 after the prefix. It is atomic so that two windows
// saving at once cannot draw the same number.
std::atomic<int32> sTempCounter{0};

// Swaps the numbers in place. The same call serves both directions, since swapping twice gives
// back the start: after a read it makes host order, before a write big-endian. The single-byte
// fields and the names have no byte order and are left alone.
void SwapFileFontRecord(FileFontRecord* record)
{
    // The bits travel through an integer by memcpy, because a swapped float may be a bit pattern
    // that floating-point handling would not keep unchanged.
    auto swapFloat = [](float* f) {
        uint32 bits;
        std::memcpy(&bits, f, 4);
        bits = __builtin_bswap32(bits);
        std::memcpy(f, &bits, 4);
    };
    swapFloat(&record->left);
    swapFloat(&record->top);
    swapFloat(&record->right);
    swapFloat(&record->bottom);
    record->selectionStart = int32(__builtin_bswap32(uint32(record->selectionStart)));
    record->selectionEnd = int32(__builtin_bswap32(uint32(record->selectionEnd)));
    record->tabWidth = int32(__builtin_bswap32(uint32(record->tabWidth)));
    record->fontSize = int32(__builtin_bswap32(uint32(record->fontSize)));
}

// LF text in the file's line ends (kind 1 CR, 2 CR LF); "" for kind 0.
std::string FromLineFeeds(const char* text, int32 length, int32 kind)
{
    // Kind 0 falls through both branches and gives an empty string, so callers test the kind first
    // and use the view's own text for it.
    std::string out;
    if (kind == 1) {
        // One byte replaces one byte, so the length stays the same and the copy can be changed in
        // place.
        out.assign(text, size_t(length));
        for (char& c : out) {
            if (c == '\n')
                c = '\r';
        }
    } else if (kind == 2) {
        // The extra sixteenth allows for one line end in 16 characters: 1600 bytes reserve 1700.
        // Text with shorter lines only costs a reallocation.
        out.reserve(size_t(length) + size_t(length) / 16);
        for (int32 i = 0; i < length; ++i) {
            if (text[i] == '\n')
                out += '\r';
            // The line feed itself is added here after its CR, so "a\nb" grows from 3 bytes to 4.
            out += text[i];
        }
    }
    return out;
}

std::string Quoted(const char* what, const char* title)
{
    return std::string(what) + " “" + title + "”";
}

} // namespace

// ---- Reading ----

void VTextWindow::ShowError(const char* what, status_t error)
{
    std::string text = Quoted(what, Title()) + "." + std::to_string(error);
    (new YAlert("", text.c_str(), "OK"))->Go();
}

// Loads the file into the view. Each failure returns before SetText and before fLineEndKind is
// set, so the view's text and the kind that belongs to it stay together.
void VTextWindow::ReadFile()
{
    if (fFile == nullptr)
        return;
    YFile file(fFile, Y_READ_ONLY);
    off_t size = 0;
    status_t status = file.InitCheck();
    if (status == Y_OK)
        status = file.GetSize(&size);
    if (status != Y_OK) {
        ShowError("An error ocurred while reading the file", status);
        return;
    }
    if (size < 0)
        size = 0;
    // The extra byte holds the closing NUL, which GetLineEndKind needs because it is given no
    // length. It also means an empty file asks for one byte, so a null result really is a lack of
    // memory.
    char* buffer = static_cast<char*>(std::malloc(size_t(size) + 1));
    if (buffer == nullptr) {
        YAlert* alert = new YAlert("Too large!", "The file you want to open is larger than available memory.",
            "Oops!", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT);
        alert->Go();
        return;
    }
    // An empty file is not read at all and counts as a full read of 0 bytes. A short read is an
    // error too, shown as -1 because there is no status for it.
    ssize_t read = size > 0 ? file.Read(buffer, size_t(size)) : 0;
    if (read != ssize_t(size)) {
        std::free(buffer);
        ShowError("An error ocurred while reading the file", read < 0 ? status_t(read) : -1);
        return;
    }
    buffer[size] = '\0';
    int64 length = size;
    // The kind must be taken from the raw bytes, before they are converted. WriteFile and GetText
    // use it later to turn the view's line feeds back into the file's line ends.
    fLineEndKind = GetLineEndKind(buffer);
    // A CR LF pair is one line end whichever kind the first line end gives.
    if (fLineEndKind != 0)
        ConvertLineEnds(buffer, &length, 2);
    fView->SetText(buffer, int32(length));
    fView->RestyleAll();
    std::free(buffer);
}

// ---- Saving ----

bool VTextWindow::Save(bool sync)
{
    // Unchanged text counts as saved: neither the file nor its attributes are touched.
    if (!fView->Changed())
        return true;
    if (fFile == nullptr) {
        // The panel answers later, through SaveRequested, so nothing is saved yet when this
        // returns. The false result keeps a caller such as AskSaveChanges from letting the window
        // close.
        SaveAs();
        return false;
    }
    status_t status = WriteFile(sync);
    // The attributes are written after WriteFile because the rename puts a new file under the
    // name, and the record has to land on that one.
    if (status == Y_OK)
        WriteFileAttributes();
    return status == Y_OK;
}

// Each step runs only while status is still Y_OK, so the first failure falls through to the
// clean-up at the end. The old file keeps its contents until the rename. Failures past the first
// test are shown to the user here, so a caller need not report them again.
status_t VTextWindow::WriteFile(bool sync)
{
    // The file a link names is the one replaced; the link stays.
    if (fFile == nullptr)
        return -1;
    YEntry target(fFile->HostPath().c_str(), true);
    YDirectory folder;
    status_t status = target.InitCheck();
    if (status == Y_OK)
        status = target.GetParent(&folder);
    if (status == Y_OK) {
        // What saves cut short here left, of Taviks that have ended.
        const std::string hostPath = target.HostPath();
        // The folder is the path up to its last slash: "/home/me/a.cpp" gives "/home/me".
        remove_stale_temporaries(hostPath.substr(0, hostPath.rfind('/')), kSavingPrefix);
    }
    std::string tempName = kSavingPrefix + std::to_string(getpid()) + "_" + std::to_string(sTempCounter++);
    YFile temp;
    YEntry tempEntry;
    if (status == Y_OK)
        status = folder.CreateFile(tempName.c_str(), &temp, true);
    // Known from its making on, so that a write that fails removes it too.
    if (status == Y_OK)
        status = tempEntry.SetTo(&folder, tempName.c_str());
    if (status == Y_OK) {
        const char* text = fView->Text();
        int32 length = fView->TextLength();
        // Declared outside the branch because text points into it until the write is done.
        std::string converted;
        if (fLineEndKind != 0) {
            converted = FromLineFeeds(text, length, fLineEndKind);
            text = converted.data();
            length = int32(converted.size());
        }
        // Empty text skips the write and leaves the temporary empty, which is a valid save. A
        // short write is a failure, so a truncated file never replaces the good one.
        ssize_t written = length > 0 ? temp.Write(text, size_t(length)) : 0;
        if (written != ssize_t(length))
            status = written < 0 ? status_t(written) : -1;
    }
    if (status == Y_OK) {
        // The contents are synced before the rename, so that after a crash the name does not lead
        // to data that never reached the disk.
        if (temp.InitCheck() == Y_OK && sync)
            temp.Sync();
        mode_t mode = 0;
        // The mask drops the file type bits: 0100644 becomes 0644. If the mode cannot be read, the
        // save goes on with the temporary's own mode.
        if (target.GetPermissions(&mode) == Y_OK)
            temp.SetPermissions(mode & 07777);
        // This has to come before the rename, while the target's name still leads to the old file
        // and its attributes.
        YNode original(&target);
        if (original.InitCheck() == Y_OK)
            CopyAttributes(&original, &temp);
        temp.Unset();
        status = tempEntry.Rename(target.Name(), true);
        if (status == Y_OK && sync)
            folder.Sync();   // the rename itself on the disk too
    }
    if (status != Y_OK) {
        temp.Unset();
        // tempEntry is set only once the temporary has been created, so a failure before that
        // point removes nothing.
        if (tempEntry.InitCheck() == Y_OK)
            tempEntry.Remove();
        ShowError("An error ocurred while saving the file", status);
        return status;
    }
    fView->SetChanged(false);
    // Only a window without a project window reports its save to the application.
    if (fProjectWindow == nullptr) {
        YMessage saved('FSav');
        saved.AddPointer("TextWindow", this);
        yeb_app_messenger.SendMessage(&saved);
    }
    return Y_OK;
}

void VTextWindow::ShowSavePanel(const char* title, const char* name)
{
    // A panel still open is closed first. That also remembers its folder and frame, which are
    // looked up again below for the new one.
    CloseSavePanel();
    YMessenger self(this);
    entry_ref folder;
    bool hasFolder = DefaultSaveFolder(&folder);
    // The panel sends its answer to this window through the messenger. Without a remembered folder
    // it gets a null pointer and no starting place from here.
    fSavePanel = new YFilePanel(Y_SAVE_PANEL, &self, hasFolder ? &folder : nullptr, 0, true, nullptr, nullptr,
        false, true);
    if (YWindow* window = fSavePanel->Window()) {
        if (window->Lock()) {
            if (title != nullptr)
                window->SetTitle(title);
            YRect frame = SavePanelFrame();
            if (frame.IsValid()) {
                window->MoveTo(frame.LeftTop());
                window->ResizeTo(frame.Width(), frame.Height());
            }
            window->Unlock();
        }
    }
    if (name != nullptr)
        fSavePanel->SetSaveText(name);
    fSavePanel->Show();
}

void VTextWindow::CloseSavePanel()
{
    if (fSavePanel == nullptr)
        return;
    entry_ref folder;
    fSavePanel->GetPanelDirectory(&folder);
    // This rectangle is invalid, with its right edge left of its left edge. It stays so if the
    // panel's window cannot be locked, and so cannot pass for a real frame.
    YRect frame(0, 0, -1, -1);
    if (YWindow* window = fSavePanel->Window()) {
        if (window->Lock()) {
            frame = window->Frame();
            window->Unlock();
        }
    }
    RememberSavePanel(folder, frame);
    delete fSavePanel;
    fSavePanel = nullptr;
}

void VTextWindow::SaveAs()
{
    // Save As and Save A Copy As share one panel, and this flag is what tells SaveRequested which
    // of them is being answered.
    fCopyMode = false;
    const char* name = fFile != nullptr ? fFile->Name() : Title();
    std::string title = std::string("Save “") + Title() + "”";
    ShowSavePanel(title.c_str(), name);
}

void VTextWindow::SaveACopyAs()
{
    fCopyMode = true;
    ShowSavePanel("Save a Copy As", Title());
}

// Handles the save panel's answer. In copy mode the window stays with its own file; otherwise it
// moves to the new one, taking over title, shared reference, lock state and language.
void VTextWindow::SaveRequested(const entry_ref& folderRef, const char* name)
{
    if (fCopyMode) {
        if (WriteCopy(folderRef, name) != Y_OK) {
            std::string text = Quoted("An error ocurred while saving the file", name) + ".";
            (new YAlert("", text.c_str(), "OK"))->Go();
        }
        return;
    }
    YDirectory folder(&folderRef);
    YFile created;
    if (folder.InitCheck() != Y_OK || folder.CreateFile(name, &created, false) != Y_OK)
        return;
    // The file only had to come into being, so that the entry, the type and the lock state have
    // something to refer to. WriteFile then replaces it with the text.
    created.Unset();
    // The old reference is taken before fFile is replaced, since the project is told of both
    // places below.
    entry_ref oldRef;
    bool hadRef = GetRef(&oldRef) == Y_OK;
    auto* entry = new YEntry(&folder, name);
    delete fFile;
    fFile = entry;
    if (entry->InitCheck() == Y_OK) {
        YNode node(entry);
        YNodeInfo info(&node);
        info.SetType("text/x-source-code");
        SetWindowTitle(name);
        entry_ref ref;
        if (entry->GetRef(&ref) == Y_OK) {
            // The window list reads these two from other threads without the window's lock.
            // Setting them under one guard keeps it from seeing the flag without the matching
            // reference.
            std::lock_guard<std::mutex> guard(fSharedLock);
            fSharedRef = ref;
            fHasSharedRef = true;
        }
        ReadLockState();
        // Marked as changed before the write: WriteFile clears the mark only on success, so after
        // a failure the text still counts as unsaved.
        fView->SetChanged(true);
        if (WriteFile(true) == Y_OK) {
            WriteFileAttributes();
            if (fProjectWindow != nullptr && hadRef) {
                YMessage moved('SAFf');
                // Both references go under one name, so their order carries the meaning: first the
                // old place, then the new.
                moved.AddRef("TextRef", &oldRef);
                moved.AddRef("TextRef", &ref);
                fProjectWindow->PostMessage(&moved);
            }
        }
    }
    // The new name may mean another kind of file, for example when "notes.txt" is saved as
    // "notes.cpp".
    fView->SetLanguage(FileKindOfName(name));
}

status_t VTextWindow::WriteCopy(const entry_ref& folderRef, const char* name)
{
    // Whole or not at all: the copy goes into a new file that then takes
    // the name, so a save cut short leaves a file of that name as it was.
    YDirectory folder(&folderRef);
    status_t status = folder.InitCheck();
    YEntry copy(&folder, name);
    if (status == Y_OK)
        status = copy.InitCheck();
    if (status != Y_OK)
        return status;
    // The window's file's attributes go with the copy.
    auto giveAttributes = [this](const std::string& temporary) {
        YNode written(temporary.c_str());
        if (fFile != nullptr && written.InitCheck() == Y_OK) {
            YNode original(fFile);
            if (original.InitCheck() == Y_OK)
                CopyAttributes(&original, &written);
        }
        return status_t(Y_OK);
    };
    const std::string_view text(fView->Text(), size_t(fView->TextLength()));
    status = save_file_whole(copy.HostPath(), text, 0644, giveAttributes);
    if (status != Y_OK)
        return status;
    // WriteFileAttributes works on fFile, so the copy's entry stands in for it during the call.
    // The entry is a local object, so fFile must be put back before returning or it would point at
    // a dead one. fFontChanged is forced on for the same call, since otherwise an unmoved
    // selection would make it return without writing.
    YEntry* own = fFile;
    fFile = &copy;
    bool changedFont = fFontChanged;
    fFontChanged = true;
    WriteFileAttributes();
    fFontChanged = changedFont;
    fFile = own;
    return Y_OK;
}

void VTextWindow::Revert()
{
    std::string text = std::string("Revert to the last saved version of “") + Title() + "”?";
    // Cancel, the default, also answers Escape.
    auto* alert = new YAlert("", text.c_str(), "OK", "Cancel");
    alert->SetShortcut(1, Y_ESCAPE);
    // Button 0 is OK. Any other answer, including an alert closed without a button, keeps the
    // text.
    if (alert->Go() != 0)
        return;
    ReadFile();
    fView->RestyleAll();
    fView->SetChanged(false);
    // The recorded steps belong to the text just replaced and would not fit the new one.
    fView->ClearUndo();
}

bool VTextWindow::AskSaveChanges()
{
    // True tells the caller that the window may close, false that it must stay.
    if (!fView->Changed())
        return true;
    Activate(true);
    UpdateIfNeeded();
    std::string text = std::string("Save changes to the document “") + Title() + "”?";
    // Left to right: Don't Save (key d), Cancel (Escape), Save (Enter).
    VAlert alert(text.c_str(), "Save", "Cancel", "Don't Save", Y_WARNING_ALERT);
    // VAlert counts its buttons from 1 in the order given, so 3 is "Don't Save". The YAlert in
    // Revert counts from 0.
    alert.SetShortcut(3, 'd');
    switch (alert.Go()) {
    case 1:
        // For a window without a file, Save only opens the panel and returns false, so the window
        // stays open until the user has answered.
        return Save(true);
    case 3:
        // Turns WriteFileAttributes off, so the selection of the discarded text is not recorded
        // with the file.
        fWriteAttribute = false;
        return true;
    default:
        // Cancel, or the alert closed without an answer: the text stays.
        return false;
    }
}

status_t VTextWindow::GetText(char* buffer, int64* size)
{
    // On success *size changes from the room in the buffer to the bytes used, closing NUL
    // included. On failure both buffer and *size stay as they were. The lock keeps the view's text
    // from changing while it is copied.
    if (!Lock())
        return -1;
    const char* text = fView->Text();
    int64 length = fView->TextLength();
    std::string converted;
    // The caller gets the text as it would lie in the file, so with CR LF it is longer than the
    // view's own length by one byte a line end.
    if (fLineEndKind != 0) {
        converted = FromLineFeeds(text, int32(length), fLineEndKind);
        text = converted.data();
        length = int64(converted.size());
    }
    status_t result = -1;
    if (length + 1 < *size) {
        std::memcpy(buffer, text, size_t(length));
        buffer[length] = '\0';
        *size = length + 1;
        result = Y_OK;
    }
    Unlock();
    return result;
}

// ---- "NFontPrefs" ----

void VTextWindow::UseDefaultFont()
{
    DefaultFontPrefs(&fOwnFont);
    // Marks the font as changed so that the next WriteFileAttributes stores a record even if the
    // selection has not moved.
    fFontChanged = true;
}

// Takes the record from "NFontPrefs", or else from "FontPrefs", which is then moved to the other
// name. Anything but a full-length record gives the default font and leaves selection and frame
// alone.
void VTextWindow::ReadFileAttributes()
{
    if (fFile == nullptr) {
        UseDefaultFont();
        return;
    }
    YNode node(fFile);
    FileFontRecord record;
    std::memset(&record, 0, sizeof record);
    ssize_t read = node.InitCheck() == Y_OK ? node.ReadAttr("NFontPrefs", kFontAttrType, 0, &record, kFontAttrSize) : -1;
    bool fromNew = read == ssize_t(kFontAttrSize);
    if (read <= 0) {
        read = node.ReadAttr("FontPrefs", kFontAttrType, 0, &record, kFontAttrSize);
        if (read > 0) {
            node.RemoveAttr("FontPrefs");
            // A single byte, so it can be set before the swap. The record goes back in the byte
            // order it was read in, as SwapFileFontRecord runs only further down.
            record.styling = 1;
            node.WriteAttr("NFontPrefs", kFontAttrType, 0, &record, size_t(read));
        }
    }
    if (read != ssize_t(kFontAttrSize)) {
        UseDefaultFont();
        return;
    }
    SwapFileFontRecord(&record);
    // The names may fill all 64 bytes, so the last one is forced to NUL before they are used as
    // strings.
    record.family[63] = '\0';
    record.style[63] = '\0';
    std::memcpy(fOwnFont.fontFamily, record.family, 64);
    std::memcpy(fOwnFont.fontStyle, record.style, 64);
    // A value outside the range leaves the font's present setting: sizes 1 to 999 are taken, 0 and
    // 1000 are not. The tab width below works the same way.
    if (record.fontSize > 0 && record.fontSize < 1000)
        fOwnFont.fontSize = float(record.fontSize);
    if (record.tabWidth > 0 && record.tabWidth < 100)
        fOwnFont.tabWidth = record.tabWidth;
    fOwnFont.autoIndent = record.autoIndent != 0;
    // Kept for WriteFileAttributes, which compares the selection with these to see whether there
    // is anything to write.
    fRestoreStart = record.selectionStart;
    fRestoreEnd = record.selectionEnd;
    if (fromNew)
        fView->SetSyntaxStyling((record.styling & 1) != 0);
    if (RememberSelection()) {
        fView->Select(record.selectionStart, record.selectionEnd);
        // Read back because the view may not select exactly what was asked, for instance when the
        // text has become shorter. Comparing with the stored numbers would then look like a move
        // by the user.
        fView->GetSelection(&fRestoreStart, &fRestoreEnd);
        fView->ScrollToSelection();
    }
    YRect frame(record.left, record.top, record.right, record.bottom);
    // Refuses inverted and absurdly large frames. A NaN in the record fails as well, because every
    // comparison with it is false.
    if (frame.IsValid() && frame.Width() < 10000 && frame.Height() < 10000) {
        MoveTo(frame.LeftTop());
        ResizeTo(frame.Width(), frame.Height());
        // The frame may come from a larger or differently arranged screen, so the window is
        // shifted back by whatever lies outside the present one.
        YPoint offset = OffsetIntoScreen(Frame(), YScreen(this).Frame());
        if (offset.x != 0 || offset.y != 0)
            MoveBy(offset.x, offset.y);
    }
}

void VTextWindow::WriteFileAttributes()
{
    if (!fWritable || !fWriteAttribute || fFile == nullptr || !fFile->Exists())
        return;
    int32 start, end;
    fView->GetSelection(&start, &end);
    // Only a changed font or styling, or a moved selection, leads to a write. Moving or resizing
    // the window alone does not, though the frame is stored whenever a write happens.
    if (!fFontChanged && start == fRestoreStart && end == fRestoreEnd)
        return;
    FileFontRecord record;
    // The zeros also end the names: only 63 of the 64 bytes are copied below, so the last one
    // stays NUL.
    std::memset(&record, 0, sizeof record);
    YRect frame = Frame();
    record.left = frame.left;
    record.top = frame.top;
    record.right = frame.right;
    record.bottom = frame.bottom;
    record.selectionStart = start;
    record.selectionEnd = end;
    record.tabWidth = fOwnFont.tabWidth;
    record.autoIndent = fOwnFont.autoIndent ? 1 : 0;
    std::memcpy(record.family, fOwnFont.fontFamily, 63);
    std::memcpy(record.style, fOwnFont.fontStyle, 63);
    // The record holds whole sizes, so 10.5 is stored as 10.
    record.fontSize = int32(fOwnFont.fontSize);
    record.styling = fView->SyntaxStyling() ? 1 : 0;
    SwapFileFontRecord(&record);
    YNode node(fFile);
    if (node.InitCheck() == Y_OK)
        node.WriteAttr("NFontPrefs", kFontAttrType, 0, &record, kFontAttrSize);
}

// ---- Fonts and preferences ----

void VTextWindow::ApplyFont(bool ownFont)
{
    // The window keeps two fonts: its own, stored with the file, and the default one handed in
    // through SetPrefs. fUsesOwnFont remembers which was applied last, for ToggleSyntaxStyling.
    const FontPrefs& font = ownFont ? fOwnFont : fDefaultFont;
    fView->SetFontAndTabs(font.fontFamily, font.fontStyle, font.fontSize, float(font.tabWidth), font.autoIndent);
    fUsesOwnFont = ownFont;
    fView->Invalidate();
}

void VTextWindow::GetPrefs(YMessage* message)
{
    if (!Lock())
        return;
    // The field must already be in the message, as it is replaced and not added. The answer is the
    // window's own font, even while the default one is shown.
    if (message->HasData("FontPrefs", kPrefsType)) {
        FontPrefs font = fOwnFont;
        message->ReplaceData("FontPrefs", kPrefsType, &font, sizeof font);
    }
    Unlock();
}

void VTextWindow::SetPrefs(YMessage* message, bool ownFont)
{
    if (!Lock())
        return;
    const void* data = nullptr;
    ssize_t size = 0;
    bool hadFont = false;
    // Each of the three records is optional, and one whose size does not match its struct is
    // passed over.
    if (message->FindData("FontPrefs", kPrefsType, &data, &size) == Y_OK && size == ssize_t(sizeof(FontPrefs))) {
        std::memcpy(ownFont ? &fOwnFont : &fDefaultFont, data, sizeof(FontPrefs));
        FontPrefs& font = ownFont ? fOwnFont : fDefaultFont;
        font.fontFamily[63] = '\0';
        font.fontStyle[63] = '\0';
        ApplyFont(ownFont);
        // Only the own font belongs to the file's record, so a new default font does not mark it
        // as changed.
        fFontChanged = fFontChanged || ownFont;
        fUsesOwnFont = ownFont;
        hadFont = true;
        if (ownFont)
            WriteFileAttributes();
    }
    (void)hadFont;
    if (message->FindData("SyntaxPrefs", kPrefsType, &data, &size) == Y_OK && size == ssize_t(sizeof(SyntaxPrefs)))
        ApplySyntaxPrefs(*static_cast<const SyntaxPrefs*>(data));
    if (message->FindData("AppEditorPrefs", kPrefsType, &data, &size) == Y_OK
        && size == ssize_t(sizeof(AppEditorPrefs))) {
        AppEditorPrefs prefs;
        std::memcpy(&prefs, data, sizeof prefs);
        fView->SetViewColor(prefs.background.red, prefs.background.green, prefs.background.blue);
        fView->Invalidate();
    }
    Unlock();
}

void VTextWindow::ApplySyntaxPrefs(const SyntaxPrefs& prefs)
{
    // The record's kinds are text, comments, keywords and strings; the
    // styler keeps text, comments, strings and keywords.
    static const int32 kStylerIndex[4] = {0, 1, 3, 2};
    for (int32 i = 0; i < 4; i++) {
        const SyntaxStyle& entry = prefs.styles[i];
        char family[64], style[64];
        std::memcpy(family, entry.fontFamily, sizeof family);
        std::memcpy(style, entry.fontStyle, sizeof style);
        family[63] = style[63] = '\0';
        YFont font(yeb_fixed_font);
        // An empty family name keeps the system's fixed font.
        if (family[0] != '\0')
            font.SetFamilyAndStyle(family, style);
        // Sizes from 1 to 200 are taken; anything else, such as 0 or 201, becomes 12.
        font.SetSize(entry.size >= 1 && entry.size <= 200 ? entry.size : 12);
        // Starts from the style in use, so whatever the record does not set stays as it is.
        STStyle styled = fView->Styler().Style(kStylerIndex[i]);
        const STFont chosen = STFont::FromFont(font);
        if (chosen.FamilyAndStyle() != styled.font.FamilyAndStyle() || chosen.size != styled.font.size) {
            // Another face or size; the spacing the editor draws with stays.
            const uint8 spacing = styled.font.spacing;
            styled.font = chosen;
            styled.font.spacing = spacing;
        }
        styled.color = {entry.color.red, entry.color.green, entry.color.blue, 255};
        fView->Styler().SetStyle(kStylerIndex[i], styled);
    }
    fView->SetSyntaxStyling(prefs.useSyntaxStyling);
    fView->RestyleAll();
    fView->Invalidate();
}

void VTextWindow::ToggleSyntaxStyling()
{
    bool on = !fView->SyntaxStyling();
    fView->SetSyntaxStyling(on);
    // The styling switch is stored in the same record as the font, so it shares the font's flag.
    // Without it WriteFileAttributes could return early and the choice would be lost.
    fFontChanged = true;
    // With styling off, the whole text goes back to the one font last applied.
    if (!on)
        ApplyFont(fUsesOwnFont);
    fView->Invalidate();
}

// ---- The lock state ----

void VTextWindow::ApplyLockState()
{
    for (uint32 command : {12u, 14u, 15u, 1101u, 1102u})
        SetItemEnabled(command, fWritable);
    fView->MakeEditable(fWritable);
    fView->SetChanged(false);
    fView->ClearUndo();
}

void VTextWindow::ToggleLock()
{
    if (fFile == nullptr)
        return;
    mode_t mode = 0;
    if (fFile->GetPermissions(&mode) != Y_OK)
        return;
    // State 0 takes away every write bit and state 1 gives back just the owner's, so a round trip
    // need not restore the mode: 0664 becomes 0444, then 0644. In other states the permissions are
    // not touched.
    if (fLockState == 0)
        fFile->SetPermissions(mode & ~mode_t(0222));
    else if (fLockState == 1)
        fFile->SetPermissions(mode | S_IWUSR);   // the owner's write bit only
    // The state is looked up again instead of flipped, because the change of permissions may have
    // failed.
    ReadLockState();
    ApplyLockState();
}
