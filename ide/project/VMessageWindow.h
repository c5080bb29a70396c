#pragma once
// VMessageWindow: the IDE's one message window, "Message Window". It
// collects the errors and warnings of builds and the information records of
// the IDE, counts them per kind and filters them. Anyone posts records to it
// (it is a looper); the build asks it whether errors were reported.
//
// This is the window's model and message handling; its views come with the
// windows of the IDE. It stays hidden until shown.

#include "MessageRecords.h"
#include "PrefsRecords.h"

#include "Entry.h"
#include "Window.h"

#include <mutex>
#include <string>
#include <vector>

class VMessageWindow : public YWindow {
public:
    struct Item {
        int32 kind;          // kErrorMessages, kWarningMessages or kInfoMessages
        bool hasLocation;
        std::string path;
        int32 line;          // from 1; 0 without a place
        std::string text;
        entry_ref ref;       // information records
        InfoStruct info;     // information records
        bool multipleDefinition;
    };

    VMessageWindow();
    ~VMessageWindow() override;

    static VMessageWindow* Shared();

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

    static void PostErrorMessage(const ErrorRec& record, bool show);
    static void PostInfo(const InfoStruct& record, const entry_ref* ref, bool show);
    static void ClearMessages(int32 kind, bool synchronous);
    static void HideMessages(int32 kind, bool synchronous);
    static void ShowMessages();

    bool HasErrors();
    bool HasWarnings();
    int32 CountErrors();
    int32 CountWarnings();
    int32 CountInfos();
    // The messages of the kind shown, in order.
    std::vector<Item> ShownItems();
    std::vector<Item> AllItems();
    int32 ShownKind();
    bool IsShowRequested();

    void GetPrefs(YMessage* message);
    void SetPrefs(YMessage* message);
    static void RemovePreferences();

private:
    void AddItem(Item item);
    void RemoveKind(int32 kind, bool destroy);
    void ApplyFilter();
    void SaveSettings();
    void RestoreSettings();

    std::mutex fLock;   // guards the lists and counts, read from any thread
    std::vector<Item> fItems;
    std::vector<Item> fHidden;
    bool fErrorsBox = true;
    bool fWarningsBox = true;
    bool fInfoBox = false;
    bool fShowRequested = false;
    FontPrefs fFont;
    YRect fFrame;
};
