#pragma once
// Keymap's window: the keyboard view beside the "System" and "User" lists
// of key map files ("(Current)" is the map in force), File, Edit and Font
// menus, and "Revert" and "Use". Key map files are read with the editor's
// limits, unpacked for editing and packed afresh when written.

#include "KeyMapFile.h"

#include "Entry.h"
#include "File.h"
#include "Window.h"

#include <memory>
#include <string>
#include <vector>

class TKeymapView;
class YFilePanel;
class YListView;
class YMenuBar;
class YMenuItem;

class TKeymapWindow : public YWindow {
public:
    TKeymapWindow(YRect frame, const entry_ref* ref = nullptr);
    ~TKeymapWindow() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void WindowActivated(bool active) override;

    bool OpenRef(const entry_ref* ref, bool readOnly);
    const char* FontFamily() const { return fFontFamily.c_str(); }
    // The keyboard view's edits and undos: Save and Undo become enabled.
    void EditsChanged();

private:
    void SaveAs(const entry_ref* folder, const char* name);
    void BuildMenus();
    status_t GetUserKeymapFolder(std::string* path);
    void BuildButtons();
    bool WriteMap(const std::string& path);
    void BuildLists();
    void AddDirectory(const std::string& path, YListView* list, std::vector<std::string>* entries);
    void AddEntry(const std::string& path, YListView* list, std::vector<std::string>* entries);
    bool ReadMap(const std::string& path);
    bool MakeMapFile(const std::string& path);
    void ReadFile(const std::string& path, bool readOnly);
    void ResetFileState(bool write);
    bool AskSaveChanges();
    void ShowBusyAlert();
    void SetItemEnabled(uint32 what, bool enabled);
    void Select(bool system);

    bool fFileOpen = false;
    std::string fCurrentFile;
    bool fCurrentReadOnly = false;
    YMenuBar* fMenuBar = nullptr;
    std::string fFontFamily;
    YFilePanel* fOpenPanel = nullptr;
    YFilePanel* fSavePanel = nullptr;
    std::string fMapPath;   // Key_map
    YView* fSidePanel = nullptr;
    TKeymapView* fKeyboard = nullptr;
    YListView* fSystemList = nullptr;
    YListView* fUserList = nullptr;
    std::vector<std::string> fSystemEntries;
    std::vector<std::string> fUserEntries;
    int32 fLoadedIndex = -1;
    YListView* fLoadedList = nullptr;
    key_map fRecord;
    keymap::KeyBlock fBlock;
    keymap::UnpackedKeyMap fMap;
};

extern TKeymapWindow* gKeymapWindow;
