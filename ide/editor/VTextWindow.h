#pragma once
// VTextWindow: the document window of one source text: the editing view,
// the menu bar of the text window table, two scroll bars and room for the
// info bar. It turns menu commands into calls on the view, the project and
// the application, follows the project, and goes to places named by a line
// or a token. Its file side (reading with the line-end kind, the safe save,
// Save As, Save A Copy As, Revert, the close prompts, the per-file
// attribute "NFontPrefs" and the lock state) is in VTextWindowFiles.cpp.

#include "PrefsRecords.h"

#include "Entry.h"
#include "Window.h"

#include <mutex>
#include <string>

class VIDETextView;
class VTextInfoView;
class YFilePanel;
class YMenu;
class YMenuBar;
class YMenuItem;
class YScrollBar;

// A findable place in a text ("Token", type 'Toke'): 56 bytes, host order.
struct TokenRec {
    int32 line;
    int32 offset;
    int32 length;
    int32 textLength;
    int32 textOffset;
    char text[32];
    uint8 definition;
    uint8 reserved[3];
};
static_assert(sizeof(TokenRec) == 56);

// "NFontPrefs" ('pref', 164 bytes, big-endian numbers).
struct FileFontRecord {
    float left, top, right, bottom;
    int32 selectionStart;
    int32 selectionEnd;
    int32 tabWidth;
    uint8 autoIndent;
    uint8 styling;
    uint8 reserved[2];
    int32 fontSize;
    char family[64];
    char style[64];
};
static_assert(sizeof(FileFontRecord) == 164);

class VTextWindow : public YWindow {
public:
    explicit VTextWindow(const char* title);
    VTextWindow(YEntry* file, const char* title);
    VTextWindow(const char* title, const char* text, int32 length);
    ~VTextWindow() override;

    void MessageReceived(YMessage* message) override;
    void DispatchMessage(YMessage* message, YHandler* handler) override;
    bool QuitRequested() override;
    void Zoom(YPoint origin, float width, float height) override;
    void ScreenChanged(YRect screenFrame, color_space space) override;
    void MenusBeginning() override;
    void WindowActivated(bool active) override;

    VIDETextView* View() const { return fView; }
    status_t GetRef(entry_ref* ref) const;
    bool RefersTo(const entry_ref* ref) const;
    bool HasSelection();
    bool Save(bool sync);
    status_t GetText(char* buffer, int64* size);
    void GetPrefs(YMessage* message);
    void SetPrefs(YMessage* message, bool ownFont);
    void ToggleLock();
    // The info bar's header menu: the project's entries for the file, or
    // one disabled "Not a project file".
    void BuildIncludesMenu(YMenu* menu);
    int32 LockState() const { return fLockState; }
    int32 LineEndKind() const { return fLineEndKind; }

    // Read without the window's lock (by the window list).
    std::string SharedTitle();
    bool SharedRefersTo(const entry_ref& ref);

    static void SetRememberSelection(bool remember);
    static bool RememberSelection();
    static void RememberFolder(YEntry* entry);
    static void RememberPosition(VTextWindow* window);
    static void GoBack();
    static bool CanGoBack();

    // The frame every new window starts from.
    static YRect NewWindowFrame() { return YRect(70, 25, 640, 470); }

private:
    void Initialize(const char* title);
    void BuildContents(int32 fileKind);
    void SetWindowTitle(const char* title);
    void CloseWindow();
    void OpenGoToLine();
    void SearchCommand(YMessage* message);
    void UpdateSearchItems();
    void GoToPlace(YMessage* message);
    void OpenSelection();
    void FindDefinition();
    void SendFileCommand(uint32 code);
    void ProjectOpened(YMessage* message);
    void ProjectClosed(YMessage* message);
    void SetItemEnabled(uint32 command, bool enabled);
    void ReadLockState();

    // Files (VTextWindowFiles.cpp).
    void ReadFile();
    status_t WriteFile(bool sync);
    void SaveAs();
    void SaveACopyAs();
    void SaveRequested(const entry_ref& folder, const char* name);
    status_t WriteCopy(const entry_ref& folder, const char* name);
    void Revert();
    bool AskSaveChanges();
    void ReadFileAttributes();
    void WriteFileAttributes();
    void ApplyLockState();
    void ApplyFont(bool ownFont);
    void UseDefaultFont();
    void ApplySyntaxPrefs(const SyntaxPrefs& prefs);
    void ToggleSyntaxStyling();
    void ShowSavePanel(const char* title, const char* name);
    void CloseSavePanel();
    void ShowError(const char* what, status_t error);
    // The save panels' folder and frame, under "savelock".
    static bool DefaultSaveFolder(entry_ref* folder);
    static YRect SavePanelFrame();
    static void RememberSavePanel(const entry_ref& folder, YRect frame);

    VIDETextView* fView = nullptr;
    YEntry* fFile = nullptr;
    YMenuBar* fMenuBar = nullptr;
    YMenu* fWindowMenu = nullptr;
    YMenuItem* fUndoItem = nullptr;
    YMenuItem* fRedoItem = nullptr;
    YWindow* fGoToLine = nullptr;
    VTextInfoView* fInfoBar = nullptr;
    YFilePanel* fSavePanel = nullptr;
    YWindow* fProjectWindow = nullptr;
    int32 fRestoreStart = 0;
    int32 fRestoreEnd = 0;
    bool fProjectOpen = false;
    bool fCopyMode = false;
    bool fFontChanged = false;
    FontPrefs fOwnFont;
    FontPrefs fDefaultFont;
    bool fUsesOwnFont = true;
    int32 fLineEndKind = 0;
    YRect fUserFrame;
    bool fAtUserFrame = true;
    bool fWriteAttribute = true;
    bool fWritable = true;
    int32 fLockState = 3;

    // What the window list reads from other threads.
    std::mutex fSharedLock;
    std::string fSharedTitle;
    entry_ref fSharedRef;
    bool fHasSharedRef = false;
};
