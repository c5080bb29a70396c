#pragma once
// VMessageWindow: the IDE's one message window, "Message Window". It
// collects the errors and warnings of builds and the information records of
// the IDE, shows them in its message view with counts per kind, filters them
// by kind with its check boxes and picture buttons, copies and saves them as
// text. Anyone posts records to it (it is a looper); the build asks it
// whether errors were reported. It starts hidden and shows itself when a
// message arrives or it is asked to.

#include "MessageRecords.h"
#include "PrefsRecords.h"
#include "VMessageItem.h"

#include "Entry.h"
#include "Window.h"

#include <memory>
#include <string>
#include <vector>

class YCheckBox;
class YFilePanel;
class YMenuBar;
class YPictureButton;
class YStringView;
class YView;
class VMessageView;

class VMessageWindow : public YWindow {
public:
    typedef VMessageItem::Record Item;

    VMessageWindow();
    ~VMessageWindow() override;

    static VMessageWindow* Shared();

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void Zoom(YPoint origin, float width, float height) override;
    void MenusBeginning() override;
    void WindowActivated(bool active) override;

    static void PostErrorMessage(const ErrorRec& record, bool show);
    static void PostInfo(const InfoStruct& record, const entry_ref* ref, bool show);
    static void ClearMessages(int32 kind, bool synchronous);
    static void HideMessages(int32 kind, bool synchronous);
    static void ShowMessages();
    // Closing hides the window until the application quits.
    static void SetQuitting(bool quitting);

    bool HasErrors();
    bool HasWarnings();
    int32 CountErrors();
    int32 CountWarnings();
    int32 CountInfos();
    // The records of every message, in arrival order (locks the window).
    std::vector<Item> AllItems();
    // The kind the check boxes choose.
    int32 ShownKind();
    bool IsShowRequested();

    void ShowWindow();
    void CopyAll();
    void SaveACopy();
    status_t WriteCopy(const entry_ref& directory, const char* name);

    void GetPrefs(YMessage* message);
    void SetPrefs(YMessage* message);
    static void RemovePreferences();

private:
    void BuildViews();
    void ApplyFilter(YView* changed, bool pressedButton);
    void UpdateCounts();
    int32 KindFromBoxes() const;
    void SaveSettings();
    void RestoreSettings();

    VMessageView* fView = nullptr;
    YView* fHeader = nullptr;
    YCheckBox* fBoxes[3] = {};
    YPictureButton* fButtons[3] = {};
    YStringView* fCountViews[3] = {};
    int32 fShownCounts[3] = {};
    YMenuBar* fMenuBar = nullptr;
    std::unique_ptr<YFilePanel> fSavePanel;
    YRect fZoomFrame;
    bool fZoomed = false;
    bool fBuilt = false;
    bool fShowRequested = false;
    FontPrefs fFont;
    YRect fFrame;
};
