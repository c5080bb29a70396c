#pragma once
// VNewProjectWindow: "New Project": the stationery beside the application
// (folders holding a project file, in groups) and an "Empty Project" row;
// Create asks the application ('CrPr') for a save panel, whose answer
// makes the project with CreateProjectFromStationery.

#include "Entry.h"
#include "Window.h"

#include <string>
#include <vector>

class YCheckBox;
class YButton;
class YOutlineListView;

struct StationeryRowInfo {
    entry_ref folder;
    std::string name;   // the project file's name ("" for a group, the Empty Project row)
    bool emptyProject = false;
    bool hasProject = false;
    bool group = false;
    int32 level = 0;
};

// The rows for a stationery folder, depth first and each level in the order
// of the folders' names, the Empty Project row first.
std::vector<StationeryRowInfo> ListStationery(const entry_ref* stationeryFolder);

// Makes the project in `directory` (in a new folder named after it when
// asked: "Name", "Name copy", "Name copy 1", ...): an empty typed project
// file, or a copy of the stationery folder with its project file renamed.
// `made`: the project file; `empty`: whether it still needs its contents.
status_t CreateProjectFromStationery(const char* projectName, const char* stationeryName,
    const entry_ref& directory, const entry_ref* stationeryFolder, bool newFolder, bool emptyProject,
    entry_ref* made);

class VNewProjectWindow : public YWindow {
public:
    explicit VNewProjectWindow(const entry_ref* stationeryFolder);
    ~VNewProjectWindow() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void WindowActivated(bool active) override;

private:
    bool CreateProject(YMessage* message);
    void SelectionChanged();

    YOutlineListView* fList = nullptr;
    YCheckBox* fFolderBox = nullptr;
    YButton* fCreate = nullptr;
    std::vector<StationeryRowInfo> fRows;
};
