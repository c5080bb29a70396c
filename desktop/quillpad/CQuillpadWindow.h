#pragma once
// CQuillpadWindow: one document of Quillpad: its text view, its menus, and
// its file with the three attributes that keep its wrapping, alignment and
// style runs beside the plain text.

#include "Entry.h"
#include "Window.h"

#include "YMessenger.h"

#include <string>
#include <vector>

class CTextView;
class YEntry;
class YFilePanel;
class YMenu;
class YMenuItem;

// The process-wide list of document windows, in creation order.
int32 count_quillpad_windows();
class CQuillpadWindow;
CQuillpadWindow* quillpad_window_at(int32 index);
// Messengers of the listed windows, taken under the list's lock.
std::vector<YMessenger> quillpad_window_messengers();
inline constexpr uint32 kReplaceSameCommand = 'RpSm';

class CQuillpadWindow : public YWindow {
public:
    // An untitled document ("Untitled N") in that folder.
    explicit CQuillpadWindow(const entry_ref* folder);
    // The document of `file`, loaded.
    CQuillpadWindow(const entry_ref* file, const entry_ref* folder);
    ~CQuillpadWindow() override;

    void MessageReceived(YMessage* message) override;
    void MenusBeginning() override;
    bool QuitRequested() override;

    // Saves into the file entry; false (after an alert) when it failed.
    bool Save();
    // Loads the file entry's text and attributes.
    void Load();
    void SetWrapping(bool wrap);
    bool IsDirty() const { return fDirty; }
    bool HasFile() const { return fFile != nullptr; }
    bool ShowsFile(const entry_ref* ref) const;
    CTextView* TextView() const { return fTextView; }
    // Every occurrence of the find text, from the start (Replace Same).
    void ReplaceSame();

private:
    void Build(const entry_ref* folder);
    void SaveAs();
    void FindAgain();
    void ReplaceWith(bool once, bool fromTop = false);
    void SetDirty(bool dirty) { fDirty = dirty; }
    void Alert(const char* text);
    status_t PageSetup();
    void Print();

    YEntry* fFile = nullptr;
    YEntry* fFolder = nullptr;
    YFilePanel* fOpenPanel = nullptr;
    YFilePanel* fSavePanel = nullptr;
    bool fDirty = false;
    bool fCloseAfterSave = false;
    // The file whose bytes the text view could not take as they are (not
    // UTF-8 text): saving over it asks first. Unset (no name) otherwise.
    entry_ref fRecodedFile;
    CTextView* fTextView = nullptr;
    YMenu* fFileMenu = nullptr;
    YMenu* fEditMenu = nullptr;
    YMenu* fSizeMenu = nullptr;
    YMenu* fColorMenu = nullptr;
    YMenu* fFontMenu = nullptr;
    YMenu* fDocumentMenu = nullptr;
    YMenu* fAlignMenu = nullptr;
    YMenuItem* fWrapItem = nullptr;
    YMessage* fPageSettings = nullptr;
};
