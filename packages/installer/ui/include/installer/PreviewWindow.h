#pragma once
// The windows the install looper waits for before it installs: the
// preview of what an install will create ("Preview Install"), and the list
// of files a package's patches change ("Patching Status"). Each writes its
// answer into the caller's variables; the caller waits in Go().

#include <memory>
#include <string>
#include <vector>

#include "View.h"
#include "Window.h"
#include "YList.h"
#include "installer/SimpleListView.h"
#include "installer/TreeView.h"

namespace installer {

struct ArchivePatchItem;
struct PTreeItem;
struct StringItem;

// The preview's tree: clicks add to or take from the selection, the keys
// scroll.
class FileTree : public TreeView {
public:
    explicit FileTree(YRect frame);
    void MessageReceived(YMessage* message) override;
    void MouseDown(YPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
};

// Fills the tree with one row per row of the preview's tree: folders with
// the folder icon, files with the file icon.
void FillFileTree(TreeView* tree, const PTreeItem& root);

class PreviewWind : public YWindow {
public:
    // Takes the tree. cancelled stays true unless "Continue" is pressed.
    PreviewWind(FileTree* tree, bool* cancelled);
    void Go();
    bool QuitRequested() override;
    void Continue() { *fCancelled = false; }

private:
    bool* fCancelled;
};

class PreviewView : public YView {
public:
    PreviewView(YRect frame, FileTree* tree);
    void AttachedToWindow() override;
    void MessageReceived(YMessage* message) override;
    void Draw(YRect update) override;

private:
    FileTree* fTree;
};

class PatchListView : public SimpleListView {
public:
    PatchListView(YRect frame, std::vector<std::string> paths);
    ~PatchListView() override;
    void MouseDown(YPoint where) override;
    void SelectionChanged() override;
    void InvokeItem(int32 index) override;
    void DrawItem(YRect update, int32 index, YRect* frame) override;

private:
    std::vector<std::unique_ptr<StringItem>> fRows;
    YList fList;
};

class PatchInfoWind : public YWindow {
public:
    PatchInfoWind(const std::vector<ArchivePatchItem>& patches, bool* accepted,
        bool* deleteOriginals);
    void Go();
    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

private:
    bool* fAccepted;
    bool* fDelete;
};

class PatchInfoView : public YView {
public:
    PatchInfoView(YRect frame, const std::vector<ArchivePatchItem>& patches);
    void AllAttached() override;
};

}   // namespace installer
