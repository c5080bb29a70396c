#pragma once
// The Configurations section's windows: BackupWindow writes the shown
// configuration as "network.<name>" beside the settings file, RestoreWindow
// loads one into the main window, DeleteWindow removes them. Each runs in
// its own thread; what touches the main window's model locks that window.

#include "ListView.h"
#include "Window.h"

class NTextControl;
class NWindow;
class NetSettings;
class StringList;

// A list that hands its selection message straight to its target's
// MessageReceived on every change of selection (the same message object
// every time); its invocation message stays the list's own.
class RListView : public YListView {
public:
    explicit RListView(YRect frame);
    ~RListView() override;
    void SetSelectionNotice(YMessage* message);
    void SelectionChanged() override;

private:
    YMessage* fSelectionMessage = nullptr;
};

class BackupWindow : public YWindow {
public:
    BackupWindow(NetSettings* model, YWindow* owner);
    ~BackupWindow() override;
    void MessageReceived(YMessage* message) override;

private:
    // Whether the backup was written (the window then quits).
    bool MakeBackup();

    NetSettings* fModel;
    YWindow* fOwner;
    NTextControl* fName = nullptr;
    RListView* fList = nullptr;
    StringList* fNames = nullptr;
};

class RestoreWindow : public YWindow {
public:
    explicit RestoreWindow(NWindow* owner);
    ~RestoreWindow() override;
    void MessageReceived(YMessage* message) override;

private:
    StringList* fNames = nullptr;
    YListView* fList = nullptr;
    NWindow* fOwner;
};

class DeleteWindow : public YWindow {
public:
    DeleteWindow();
    ~DeleteWindow() override;
    void MessageReceived(YMessage* message) override;

private:
    void DeleteSelected();

    YListView* fList = nullptr;
    StringList* fNames = nullptr;
};

// The backup names ("network." files of the common settings folder), or
// null when that folder cannot be found.
StringList* ListBackups();
void OpenBackupWindow(NetSettings* model, YWindow* owner);
void OpenRestoreWindow(NWindow* owner);
void OpenDeleteWindow();
