/*
 * Runs a project's window: it builds the views, loads and saves the project file, and turns
 * commands, drops and scripting messages into calls on the project model and its build commander.
 * Control enters mostly through MessageReceived. A handler that changes lines works on the model
 * first, then rebuilds the displayed list, sets fDirty and in most cases posts message 5, whose
 * handler saves. The list displays lines the model owns, so it has to be rebuilt before deleted
 * lines are touched again. fStatus holds the result of the first read and decides whether closing
 * may write to the file.
 */
#include "VProjectWindow.h"

#include "AccessPaths.h"
#include "FileKinds.h"
#include "IDEWindowHooks.h"
#include "ScriptHandler.h"
#include "VKeyFilter.h"
#include "VBlockFile.h"
#include "VChooseNameWindow.h"
#include "VHeaderView.h"
#include "VMessageWindow.h"
#include "VProjectInfoView.h"
#include "VProjectLine.h"
#include "VProjectListView.h"
#include "VProjectView.h"
#include "VPlugInKeeper.h"
#include "MessageRecords.h"
#include "VBuildCommander.h"

#include "Alert.h"
#include "Button.h"
#include "Beep.h"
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
#include "ScrollBar.h"
#include "ScrollView.h"
#include "StringView.h"
#include "YApplication.h"
#include "YAutolock.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "ground/SaveFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

const YRect VProjectWindow::kDefaultFrame(80, 50, 350, 250);

namespace {

constexpr uint32 kRectType = 'RECT';
const char kFrameAttribute[] = "leframe";
const char kOldFrameAttribute[] = "frame";
const char kProjectType[] = "application/x-zq-project";
constexpr float kZoomWidth = 325;

// A null bar is accepted because the window has no menu bar when the application installs no
// makeProjectMenuBar hook. A command missing from the bar is passed over as well.
void Enable(YMenuBar* bar, uint32 command, bool enabled)
{
    if (bar == nullptr)
        return;
    if (YMenuItem* item = bar->FindItem(command))
        item->SetEnabled(enabled);
}

// Shared by the project windows of this process. Each window saves in its own thread, so the
// number is taken atomically and two saves at the same moment get different temporary names.
std::atomic<int32> sTempNumber{0};

}  // namespace

VProjectWindow::VProjectWindow(const entry_ref& ref, bool isNew)
    : YWindow(kDefaultFrame, ref.name != nullptr ? ref.name : "", Y_DOCUMENT_WINDOW, 0), fRef(ref)
{
    // The model comes before BuildLayout because the list view is constructed with it, and the
    // commander learns of its window before anything can start a build.
    fModel = new VProjectView;
    AddHandler(fModel);
    fModel->Commander().SetWindow(this);
    BuildLayout();
    // InitCheck tells whether the ref can be used as an entry, not whether the file exists.
    // ReadProject tests for existence itself.
    fHasFile = YEntry(&fRef).InitCheck() == Y_OK;
    fModel->SetProjectRef(fRef);
    if (isNew) {
        fModel->SetDefaultRecords();
        fModel->AddGroup("Sources");
    } else {
        // The status is kept for the window's lifetime: after a failed read the destructor neither
        // saves the project nor stores the frame, so a file that could not be read is left as it
        // was.
        fStatus = ReadProject();
        if (fStatus == Y_OK)
            RestoreFrame();
    }
    fDebuggerEnabled = fModel->Private().flag;
    SetDebugItems();
    fList->Rebuild();
    fList->ShowFileCount();
}

VProjectWindow::~VProjectWindow()
{
    // The last chance to save, for example after a forced close during a build, where
    // QuitRequested does not save. Failures stay silent here because the window is already going
    // away.
    if (fDirty && fHasFile && fStatus == Y_OK)
        SafeSave(fRef, false);
    fSavePanel.reset();
    fAddPanel.reset();
    // This has to follow the save: SafeSave puts a new file in place of the old one and copies the
    // old attributes to it, so a frame stored earlier would go through that copy.
    if (fStatus == Y_OK)
        StoreFrame();
    // The looper has to let go of the handler before it is deleted, or it would keep a pointer to
    // a dead object.
    RemoveHandler(fModel);
    delete fModel;
}

void VProjectWindow::BuildLayout()
{
    const YRect bounds = Bounds();
    const IDEWindowHooks& hooks = TheIDEWindowHooks();
    // Stays -1 without a menu bar, so the header starts at h + 1 = 0. With a bar whose height is
    // 16 the header covers 17 to 33 and the list frame starts at 33. The height is read back from
    // the bar, which may have changed the frame it was given.
    float h = -1;
    if (hooks.makeProjectMenuBar != nullptr) {
        fMenuBar = hooks.makeProjectMenuBar(YRect(bounds.left, bounds.top, bounds.right, bounds.top + 16));
        AddChild(fMenuBar);
        h = fMenuBar->Bounds().Height();
    }

    auto* header = new VHeaderView(YRect(bounds.left, h + 1, bounds.right, h + 17));
    AddChild(header);
    const YRect hb = header->Bounds();
    const auto label = [&](const char* name, const char* text, YRect frame, uint32 mode) {
        auto* view = new YStringView(frame, name, text, mode);
        view->SetFont(yeb_bold_font);
        view->SetViewColor(235, 235, 235);
        view->SetLowColor(235, 235, 235);
        header->AddChild(view);
    };
    const float fileWidth = yeb_bold_font->StringWidth("File");
    const float codeWidth = yeb_bold_font->StringWidth("Code");
    const float dataWidth = yeb_bold_font->StringWidth("Data");
    // File is placed from the left edge and follows it; Code and Data are measured back from the
    // right edge and follow that one, so they keep their distance to it when the window is
    // resized.
    label("file", "File", YRect(22, hb.top, 27 + fileWidth, hb.bottom - 1), Y_FOLLOW_LEFT | Y_FOLLOW_TOP);
    label("code", "Code", YRect(hb.right - 74 - codeWidth, hb.top, hb.right - 69, hb.bottom - 1),
        Y_FOLLOW_RIGHT | Y_FOLLOW_TOP);
    label("data", "Data", YRect(hb.right - 34 - dataWidth, hb.top, hb.right - 29, hb.bottom - 1),
        Y_FOLLOW_RIGHT | Y_FOLLOW_TOP);

    // The list, moved in by (1, 1) inside its borderless scroll view.
    YRect listFrame(bounds.left - 1, h + 17, bounds.right - Y_V_SCROLL_BAR_WIDTH, bounds.bottom - 14);
    fList = new VProjectListView(listFrame, fModel);
    auto* scroller = new YScrollView("scroller", fList, Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW, false, true, Y_NO_BORDER);
    AddChild(scroller);
    fList->MoveBy(1, 1);
    fList->ResizeBy(-1, -1);

    fStatusLine = new VProjectInfoView(YRect(bounds.left, bounds.bottom - 13, bounds.right - 14, bounds.bottom), "",
        Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_BOTTOM);
    AddChild(fStatusLine);

    // The list is named as the target, so these two shortcuts reach it and not this window's
    // MessageReceived.
    AddShortcut(Y_RIGHT_ARROW, Y_COMMAND_KEY, new YMessage('CMRa'), fList);
    AddShortcut(Y_LEFT_ARROW, Y_COMMAND_KEY, new YMessage('CMLa'), fList);
    fList->MakeFocus(true);
    AddCommonFilter(new VKeyFilter(this, 1));
    if (hooks.addWindowFilters != nullptr)
        hooks.addWindowFilters(this, 1);
    // The smallest width, 270, is also the width of kDefaultFrame (350 - 80), so a new window
    // opens as narrow as it can get.
    SetSizeLimits(270, 500, 100, 2000);
    SetZoomLimits(kZoomWidth, 2000);
}

// ---- the project file

status_t VProjectWindow::ReadProject()
{
    // A ref without a file gives an error status and not an empty project. The constructor then
    // skips RestoreFrame.
    if (!fHasFile || !YEntry(&fRef).Exists())
        return Y_ENTRY_NOT_FOUND;
    VBlockFile file(&fRef);
    status_t status = file.OpenFile();
    if (status == Y_OK)
        status = file.OpenForRead(0);
    if (status == Y_OK)
        status = fModel->ReadProject(&file);
    // Runs on failure too. The result of closing is dropped because nothing was written; SafeSave,
    // which writes, does take it into account.
    file.CloseFile();
    return status;
}

// Writes the project into a new file in the project's folder and moves it
// over `target`, so a failed write never touches the old file.
status_t VProjectWindow::SafeSave(const entry_ref& target, bool reportFailure)
{
    // Without a file there is nothing to write to, and this counts as success. fDirty stays set,
    // which is what message 5 reports to a waiting sender.
    if (!fHasFile)
        return Y_OK;
    YEntry targetEntry(&target);
    YPath targetPath;
    status_t status = targetEntry.GetPath(&targetPath);
    std::string temp;
    if (status == Y_OK) {
        const std::string path = targetPath.Path();
        // What saves cut short here left, of Taviks that have ended.
        remove_stale_temporaries(path.substr(0, path.rfind('/')), kSavingPrefix);
        // The temporary file has to be in the target's own folder, since rename cannot move a file
        // between volumes. For "/home/p/App" the last slash is at 7, so the folder searched for
        // leftovers is "/home/p" and the new name starts with "/home/p/", followed by the prefix,
        // the process id and the counter, such as "812-0".
        temp = path.substr(0, path.rfind('/') + 1) + kSavingPrefix + std::to_string(getpid()) + "-"
            + std::to_string(sTempNumber.fetch_add(1));
        // This only creates the file, and refuses a name already taken. The YFile closes at the
        // end of the block, before VBlockFile opens the same file by ref.
        YFile file(temp.c_str(), Y_CREATE_FILE | Y_ERASE_FILE | Y_READ_WRITE | Y_FAIL_IF_EXISTS);
        status = file.InitCheck();
    }
    if (status == Y_OK) {
        entry_ref tempRef;
        status = get_ref_for_path(temp.c_str(), &tempRef);
        VBlockFile out(&tempRef);
        if (status == Y_OK)
            status = out.OpenFile();
        if (status == Y_OK)
            status = out.OpenForWrite(0, 0);
        if (status == Y_OK)
            status = fModel->WriteProject(&out);
        // The file is closed whatever happened before. A failing close counts as a failed save,
        // because the last data may not have been written, but it does not hide an earlier error.
        const status_t closed = out.CloseFile();
        if (status == Y_OK)
            status = closed;
    }
    if (status == Y_OK && targetEntry.Exists()) {
        // The old file's attributes and mode go with the new one.
        YNode from(&target);
        YNode to(temp.c_str());
        CopyAttributes(&from, &to);
        struct stat st;
        // The mask keeps the permission bits and drops the file type: a regular file's 0100644
        // becomes 0644. A failing stat or chmod does not stop the save.
        if (::stat(targetPath.Path(), &st) == 0)
            ::chmod(temp.c_str(), st.st_mode & 07777);
    }
    // The step that makes the save take effect. Up to here the old file is complete under its
    // name, and rename replaces it in one step, so a reader finds either the old project or the
    // new one.
    if (status == Y_OK && ::rename(temp.c_str(), targetPath.Path()) != 0)
        status = Y_ERROR;
    if (status != Y_OK) {
        if (!temp.empty())
            ::unlink(temp.c_str());
        if (reportFailure)
            Alert("An error occurred while saving the project file.\n" + std::to_string(status));
        return status;
    }
    // Only a save over the project's own file clears fDirty. A copy written elsewhere leaves the
    // project as unsaved as it was.
    if (target == fRef) {
        get_ref_for_path(targetPath.Path(), &fRef);
        fDirty = false;
    }
    return Y_OK;
}

status_t VProjectWindow::Save()
{
    // Taking the window's lock lets other threads call this. When the lock cannot be had, nothing
    // is saved and the caller gets an error.
    if (!Lock())
        return Y_ERROR;
    const status_t status = SafeSave(fRef, true);
    Unlock();
    return status;
}

void VProjectWindow::SaveACopy(const entry_ref& directory, const char* name)
{
    // A slash would make the name a path into some other folder than the one chosen.
    if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr) {
        Alert("The copy of the project could not be made.\nThe name is not valid.");
        return;
    }
    YDirectory folder(&directory);
    YFile file;
    status_t status = folder.InitCheck();
    if (status == Y_OK)
        status = folder.CreateFile(name, &file, false);
    entry_ref copy;
    if (status == Y_OK) {
        // The type is set on the empty file because SafeSave carries the attributes of an existing
        // target over to the file that replaces it. In that way the copy ends up with the project
        // type.
        YNodeInfo(&file).SetType(kProjectType);
        YEntry entry(&folder, name);
        status = entry.GetRef(&copy);
    }
    if (status != Y_OK) {
        Alert("The copy of the project could not be made.\n" + std::to_string(status));
        return;
    }
    // Closes the empty file before SafeSave replaces it by renaming.
    file.Unset();
    SafeSave(copy, true);
}

void VProjectWindow::GetPrefs(YMessage* message)
{
    if (!Lock())
        return;
    fModel->GetSettingsMessage(message);
    Unlock();
}

void VProjectWindow::SetPrefs(YMessage* message)
{
    if (!Lock())
        return;
    // The records may change anything the model holds, but the window keeps its own copy of the
    // debugger flag, so that copy and the menu labels are brought in line afterwards.
    fModel->SetSettingsFromMessage(message);
    // The debugger flag may have come with the records (a new project's).
    if (fDebuggerEnabled != fModel->Private().flag) {
        fDebuggerEnabled = fModel->Private().flag;
        SetDebugItems();
    }
    Unlock();
}

bool VProjectWindow::RefersTo(const entry_ref& ref) const
{
    return fHasFile && fRef == ref;
}

status_t VProjectWindow::GetRef(entry_ref* ref)
{
    if (!fHasFile)
        return -1;
    *ref = fRef;
    return Y_OK;
}

void VProjectWindow::RestoreFrame()
{
    YNode node(&fRef);
    if (node.InitCheck() != Y_OK)
        return;
    YRect frame;
    // The older attribute is tried first. It is stored big-endian, so it is swapped to the host's
    // order and then removed; from then on the frame is kept under kFrameAttribute, which is read
    // and written without swapping.
    ssize_t size = node.ReadAttr(kOldFrameAttribute, kRectType, 0, &frame, sizeof frame);
    if (size == ssize_t(sizeof frame)) {
        SwapRectBigToHost(&frame);
        node.RemoveAttr(kOldFrameAttribute);
    } else {
        size = node.ReadAttr(kFrameAttribute, kRectType, 0, &frame, sizeof frame);
    }
    // An attribute that is absent or of another size, or a rectangle turned inside out, leaves the
    // default frame in place.
    if (size != ssize_t(sizeof frame) || frame.right < frame.left || frame.bottom < frame.top)
        return;
    MoveTo(frame.left, frame.top);
    ResizeTo(frame.Width(), frame.Height());
    // Fully onto the screen.
    const YRect screen = YScreen(this).Frame();
    const YRect now = Frame();
    if (screen.IsValid() && !screen.Contains(now)) {
        // On a screen from 0 to 1023, a window 300 wide at 900 moves to 723, so its right edge is
        // at 1023. The std::max keeps the upper bound from falling below the lower one, which
        // std::clamp does not allow; a window wider than the screen is aligned with the screen's
        // left edge.
        const float x = std::clamp(now.left, screen.left, std::max(screen.left, screen.right - now.Width()));
        const float y = std::clamp(now.top, screen.top, std::max(screen.top, screen.bottom - now.Height()));
        MoveTo(x, y);
    }
}

void VProjectWindow::StoreFrame()
{
    YNode node(&fRef);
    if (node.InitCheck() != Y_OK)
        return;
    const YRect frame = Frame();
    node.WriteAttr(kFrameAttribute, kRectType, 0, &frame, sizeof frame);
}

// ---- commands

void VProjectWindow::SetDebugItems()
{
    YMenuItem* found = fMenuBar != nullptr ? fMenuBar->FindItem(1411u) : nullptr;
    YMenu* project = found != nullptr ? found->Menu() : nullptr;
    if (project == nullptr)
        return;
    // The items are taken by position in the menu that holds command 1411, so a change in that
    // menu's order has to be matched here and in MenusBeginning.
    YMenuItem* toggle = project->ItemAt(17);
    YMenuItem* run = project->ItemAt(18);
    if (toggle != nullptr)
        toggle->SetLabel(fDebuggerEnabled ? "Disable Debugger" : "Enable Debugger");
    if (run != nullptr) {
        run->SetLabel(fDebuggerEnabled ? "Debug" : "Run");
        run->SetMessage(new YMessage(fDebuggerEnabled ? kDebugCommand : kRunCommand));
    }
}

void VProjectWindow::BuildCommand(int32 command)
{
    VBuildCommander& commander = fModel->Commander();
    switch (command) {
    case 1406:
        commander.Make();
        return;
    case 1405:
        commander.BringUpToDate();
        return;
    case 5005:
        commander.Link();
        return;
    case kRunCommand:
        commander.Run();
        return;
    case kDebugCommand:
        commander.Debug();
        return;
    default: {
        // The selected files and every file of a selected group, each once,
        // those a tool builds.
        std::vector<VSourceFileLine*> lines;
        // A snapshot, in which a group's files are expected to stand together: the loop below
        // starts at the group's first file and takes FileCount lines. With the first at 4 and a
        // count of 3 it takes 4, 5 and 6.
        const std::vector<VSourceFileLine*> all = fModel->FileLines();
        const auto add = [&](VSourceFileLine* file) {
            // The search in `lines` is what keeps a file single when both it and its group are
            // selected.
            if (file->HasBuilder() && std::find(lines.begin(), lines.end(), file) == lines.end())
                lines.push_back(file);
        };
        for (VProjectLine* line : fList->SelectedLines()) {
            if (auto* file = dynamic_cast<VSourceFileLine*>(line)) {
                add(file);
            } else if (auto* group = dynamic_cast<VSectionLine*>(line)) {
                const auto first = std::find(all.begin(), all.end(), group->FirstFileLine());
                for (auto at = first; at != all.end() && at - first < group->FileCount(); ++at)
                    add(*at);
            }
        }
        // With nothing that can be built, the commander is not called at all.
        if (lines.empty())
            return;
        switch (command) {
        case 1400: commander.CheckSyntax(lines); break;
        case 1401: commander.Preprocess(lines); break;
        case 1402: commander.Precompile(lines); break;
        case 1403: commander.Compile(lines); break;
        case 1404: commander.Disassemble(lines); break;
        default: break;
        }
        return;
    }
    }
}

// One file below `after` in `group`; a refusal is told in the message
// window as an information message.
VSourceFileLine* VProjectWindow::AddOneFile(const YEntry& entry, VSectionLine* group, VProjectLine* after)
{
    status_t error = Y_OK;
    std::string refusal;
    VSourceFileLine* line = fModel->AddFile(entry, group, true, &error, &refusal, after);
    if (line != nullptr)
        return line;
    // The model's own text is used for the two expected refusals only. Any other status, or a
    // refusal without text, gets the general sentence with the number.
    if (refusal.empty() || (error != kFileInProject && error != kNoMatchingTarget)) {
        const char* name = entry.Name();
        refusal = std::string("The file \u201c") + (name != nullptr ? name : "")
            + "\u201d wasn't added to the project because an unexpected error occurred.\n" + std::to_string(error);
    }
    InfoStruct info{};
    // strncpy adds no terminator when the text is longer than the limit, so a cut text relies on
    // the zeros that info{} put behind it.
    std::strncpy(info.text, refusal.c_str(), 511);
    info.textOnly = 1;
    VMessageWindow::HideMessages(kErrorsAndWarnings, false);
    VMessageWindow::PostInfo(info, nullptr, true);
    return nullptr;
}

// Files dropped or chosen, each below the displayed line `index` (the last
// line when there is none such) in the order given; a folder's own files
// (not its folders') below one another. Answers whether any was added.
bool VProjectWindow::AddRefsAt(YMessage* message, int32 index)
{
    VMessageWindow::ClearMessages(kInfoMessages, false);
    VMessageWindow::HideMessages(kErrorsAndWarnings, true);
    // A file has to go into some group, so a project without groups gets one first. The list is
    // rebuilt at once because the line looked up below comes from the displayed lines.
    if (fModel->Groups().empty()) {
        fModel->AddGroup("Sources");
        fList->Rebuild();
    }
    if (index < 0 || index >= fList->CountLines())
        index = fList->CountLines() - 1;
    VProjectLine* anchor = fList->LineAt(index);
    if (anchor == nullptr)
        return false;
    VSectionLine* group = anchor->Group();
    std::vector<entry_ref> refs;
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++)
        refs.push_back(ref);
    int32 added = 0;
    // From the last to the first: each goes right below the same line.
    for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
        // The false keeps a symbolic link from being followed, so the link itself is seen and is
        // what gets added. The second entry below follows it, only to check that it leads to a
        // file.
        YEntry entry(&*it, false);
        if (entry.IsSymLink()) {
            YEntry target(&*it, true);
            if (target.InitCheck() == Y_OK && target.IsFile()) {
                if (AddOneFile(entry, group, anchor) != nullptr)
                    added++;
            } else {
                Alert("Don't know how to deal with this item.");
            }
        } else if (entry.IsFile()) {
            if (AddOneFile(entry, group, anchor) != nullptr)
                added++;
        } else if (entry.IsDirectory()) {
            YDirectory folder(&*it);
            // Within a folder the place moves down with each added file, while `anchor` stays put
            // for the other refs. With A, B and C dropped on X, C goes in first, then B, then A,
            // giving X, A, B, C; a folder's files keep the order in which the directory lists
            // them.
            VProjectLine* after = anchor;
            YEntry item;
            while (folder.GetNextEntry(&item, false) == Y_OK) {
                VSourceFileLine* known = nullptr;
                const char* name = item.Name();
                // The name alone decides, so a file is also passed over when the project holds
                // another file of that name from a different folder. A file dropped directly skips
                // this test, and its refusal is shown by AddOneFile.
                const bool inProject = name != nullptr && fModel->FindLineByName(name, &known);
                bool wanted = false;
                if (item.IsSymLink()) {
                    entry_ref itemRef;
                    item.GetRef(&itemRef);
                    YEntry target(&itemRef, true);
                    wanted = !inProject && target.InitCheck() == Y_OK && target.IsFile();
                } else {
                    // A file whose name the project holds is passed over quietly.
                    wanted = item.IsFile() && !inProject;
                }
                if (!wanted)
                    continue;
                if (VSourceFileLine* line = AddOneFile(item, group, after)) {
                    after = line;
                    added++;
                }
            }
        } else {
            Alert("Don't know how to deal with this item.");
        }
    }
    return added > 0;
}

// After files were added: the list, the count, the text windows, the
// plug-ins and the link follow, and the project is saved.
void VProjectWindow::FilesAdded()
{
    FilesChanged();
    VPlugInKeeper::NotifyPlugIns(2, fModel->Project());
    if (TheIDEWindowHooks().postToTextWindows != nullptr) {
        YMessage opened('PrOp');
        opened.AddPointer("Project", this);
        TheIDEWindowHooks().postToTextWindows(&opened);
    }
}

void VProjectWindow::DropFiles(YMessage* message, int32 index)
{
    // The save and the notices happen only if at least one file got in. Otherwise the count is
    // shown again and the beep tells the user that nothing was added.
    if (AddRefsAt(message, index)) {
        FilesAdded();
        return;
    }
    fList->ShowFileCount();
    beep();
}

// Lines dragged within the list, dropped on the displayed line `index`:
// files go into that line's group below it; groups go, with their files,
// under the group boundary there; with both, the dragged groups dissolve and
// all their files go with the others.
void VProjectWindow::MoveLines(YMessage* message, int32 index)
{
    // Only this list's own lines: a drag from elsewhere names nothing here.
    if (message->IsSourceRemote())
        return;
    int32 type = 0;
    if (message->FindInt32("DragType", &type) != Y_OK || type < 1 || type > 3)
        return;
    std::vector<VProjectLine*> dragged;
    void* pointer = nullptr;
    for (int32 i = 0; message->FindPointer("ProjLine", i, &pointer) == Y_OK; i++) {
        auto* line = static_cast<VProjectLine*>(pointer);
        // The pointer comes out of a message and the line may have been removed since the drag
        // began. The model is asked before the line is used, and a single unknown line cancels the
        // whole move.
        if (!fModel->HoldsLine(line))
            return;
        dragged.push_back(line);
    }
    if (dragged.empty() || fList->CountLines() == 0)
        return;
    if (index < 0 || index >= fList->CountLines())
        index = fList->CountLines() - 1;
    // Dropping the first dragged line on itself changes nothing.
    if (fList->IndexOf(dragged.front()) == index)
        return;
    const auto isDragged = [&](const VProjectLine* line) {
        return std::find(dragged.begin(), dragged.end(), line) != dragged.end();
    };
    // The new order is worked out on this copy and given to the model in one call, so the early
    // returns below leave the project untouched.
    VProjectView::Arrangement order = fModel->CurrentArrangement();
    std::vector<VSectionLine*> gone;
    std::vector<VProjectLine*> moved;

    if (type == 2) {
        // Under the group of the line at the boundary; into a dragged group
        // nothing moves.
        const int32 boundary = fList->GroupBoundary(index);
        VProjectLine* above = fList->LineAt(boundary);
        if (above == nullptr || isDragged(above->Group()))
            return;
        VProjectView::Arrangement kept, groups;
        for (auto& entry : order)
            (isDragged(entry.first) ? groups : kept).push_back(entry);
        // In dragged order.
        VProjectView::Arrangement inOrder;
        for (VProjectLine* line : dragged)
            for (auto& entry : groups)
                if (entry.first == line)
                    inOrder.push_back(entry);
        auto at = std::find_if(kept.begin(), kept.end(), [&](const auto& e) { return e.first == above->Group(); });
        if (at == kept.end())
            return;
        // With groups A, B, C, D, and D and B dragged in that order to a boundary in A, `kept` is
        // A, C and the result is A, D, B, C.
        kept.insert(at + 1, inOrder.begin(), inOrder.end());
        order = kept;
        for (auto& entry : inOrder) {
            moved.push_back(entry.first);
            // Only lines on display can be selected, so the files of a closed group are left out.
            if (entry.first->IsExpanded())
                moved.insert(moved.end(), entry.second.begin(), entry.second.end());
        }
    } else {
        VProjectLine* drop = fList->LineAt(index);
        VSectionLine* target = drop->Group();
        // The files in dragged order, a dragged group's own in its order.
        std::vector<VSourceFileLine*> files;
        for (VProjectLine* line : dragged) {
            if (auto* group = dynamic_cast<VSectionLine*>(line)) {
                if (group == target)
                    return;   // a group dissolved into itself: nothing moves
                for (auto& entry : order)
                    if (entry.first == group)
                        files.insert(files.end(), entry.second.begin(), entry.second.end());
                gone.push_back(group);
            } else if (std::find(files.begin(), files.end(), line) == files.end()) {
                files.push_back(static_cast<VSourceFileLine*>(line));
            }
        }
        const auto isMoving = [&](const VSourceFileLine* line) {
            return std::find(files.begin(), files.end(), line) != files.end();
        };
        // Below the drop line (its nearest line above that stays, when it
        // moves itself); at the top on the group's own line; at the end of
        // a closed group.
        VSourceFileLine* after = nullptr;
        bool atEnd = !target->IsExpanded();
        for (auto& entry : order) {
            if (entry.first != target || atEnd || drop == target)
                continue;
            // Finds the line the files will follow. With a, b, c, d and a dropped on c, `after`
            // becomes c and the result is b, c, a, d. With b and c dragged and dropped on c, the
            // drop line moves itself, so `after` stays at a. If everything above the drop line
            // moves too, it stays null and the files go to the top.
            for (VSourceFileLine* line : entry.second) {
                if (line == drop && !isMoving(line)) {
                    after = line;
                    break;
                }
                if (line == drop)
                    break;
                if (!isMoving(line))
                    after = line;
            }
        }
        VProjectView::Arrangement next;
        for (auto& [group, lines] : order) {
            if (std::find(gone.begin(), gone.end(), group) != gone.end())
                continue;
            std::vector<VSourceFileLine*> staying;
            for (VSourceFileLine* line : lines)
                if (!isMoving(line))
                    staying.push_back(line);
            if (group == target) {
                // `after` is never a moving line, so it is always found in `staying` and the + 1
                // stays within the vector.
                auto at = atEnd ? staying.end()
                    : after == nullptr ? staying.begin()
                    : std::find(staying.begin(), staying.end(), after) + 1;
                // Inserted after the moving lines were taken out, so a move within one group
                // neither doubles nor loses a file. The test for `lines` below lets a group that
                // was empty before the move stay.
                staying.insert(at, files.begin(), files.end());
            } else if (staying.empty() && !lines.empty()) {
                // A group whose every file left goes (the target stays).
                gone.push_back(group);
                continue;
            }
            next.emplace_back(group, std::move(staying));
        }
        order = next;
        if (target->IsExpanded())
            moved.assign(files.begin(), files.end());
    }
    // The order from here on matters. Rearrange takes the dissolved groups out of the model and
    // leaves them to the caller, Rebuild makes the list drop them, and only then can they be
    // deleted.
    fModel->Rearrange(order);
    fList->Rebuild();
    fList->SelectOnly(moved);
    for (VSectionLine* group : gone)
        delete group;
    // No save is posted here; the new order is written with the next message 5 or when the window
    // closes.
    fDirty = true;
    VPlugInKeeper::NotifyPlugIns(4, fModel->Project());
    fModel->Commander().MarkLinkNeeded();
}

// A text window saved its file under a new name ('SAFf', the old and the
// new "TextRef"): the line of the old file follows it.
void VProjectWindow::FileSavedAs(YMessage* message)
{
    entry_ref from, to;
    // Exactly two refs are accepted: a message that also has a third is not taken as a change of
    // name.
    if (message->FindRef("TextRef", 0, &from) != Y_OK || message->FindRef("TextRef", 1, &to) != Y_OK
        || message->FindRef("TextRef", 2, &to) == Y_OK)
        return;
    // The probe for a third ref was given `to` as well, so the second ref is read again before it
    // is used.
    message->FindRef("TextRef", 1, &to);
    VSourceFileLine* line = nullptr;
    if (!fModel->FindLineByRef(from, &line))
        return;
    {
        // Other threads read the file records under this lock, so the record changes its file
        // while holding it. The lock is released before the object files and the list are dealt
        // with.
        YAutolock lock(&fModel->FileListLock());
        line->SourceFile()->SetTo(to, true);
    }
    line->RemoveObjectFiles();
    line->UpdateFileKind();
    fList->LineChanged(line);
    fDirty = true;
    PostMessage(5);
}

// Command 4000: the application opens the partner of each selected file.
void VProjectWindow::OpenPartnerFiles()
{
    for (VProjectLine* line : fList->SelectedLines()) {
        auto* file = dynamic_cast<VSourceFileLine*>(line);
        entry_ref ref;
        // Lines with another tag, or whose file has no ref, are skipped without a message. Each
        // remaining file gets a message of its own.
        if (file == nullptr || file->Tag() != 'Fil1' || file->SourceFile() == nullptr
            || file->SourceFile()->GetRef(&ref) != Y_OK)
            continue;
        YMessage partner(4000);
        partner.AddRef("TextRef", &ref);
        partner.AddString("File", file->Name());
        if (YLooper* app = IDEApplicationLooper())
            YMessenger(app).SendMessage(&partner);
    }
}

// Command 1455: the file manager shows the folder of each selected file.
void VProjectWindow::RevealInFileManager()
{
    YMessenger manager("application/x-vnd.Yeb-NAVR");
    // The messenger is valid only while that application is running. If it is not, the command
    // does nothing.
    if (!manager.IsValid())
        return;
    for (VProjectLine* line : fList->SelectedLines()) {
        auto* file = dynamic_cast<VSourceFileLine*>(line);
        entry_ref ref;
        if (file == nullptr || file->SourceFile() == nullptr || file->SourceFile()->GetRef(&ref) != Y_OK)
            continue;
        YEntry entry(&ref), folder;
        entry_ref folderRef;
        if (entry.GetParent(&folder) != Y_OK || folder.GetRef(&folderRef) != Y_OK)
            continue;
        YMessage open('_RRC');
        open.AddRef("refs", &folderRef);
        manager.SendMessage(&open);
    }
}

// Files came or went: the list, the count, the link and the project file
// follow.
void VProjectWindow::FilesChanged()
{
    fList->Rebuild();
    fList->ShowFileCount();
    fModel->Commander().MarkLinkNeeded();
    fDirty = true;
    // Posted and not called, so the save runs after the current message is finished. When several
    // are queued, the first successful save clears fDirty and the others find nothing to do.
    PostMessage(5);
}

// A new group from the first selected line down to its group's end.
void VProjectWindow::NewGroup()
{
    const int32 at = fList->FirstSelected();
    auto* first = dynamic_cast<VSourceFileLine*>(fList->LineAt(at));
    if (at < 1 || first == nullptr || dynamic_cast<VSourceFileLine*>(fList->LineAt(at - 1)) == nullptr)
        return;
    if (fModel->NewGroupAt(first) == nullptr)
        return;
    fList->Rebuild();
    fDirty = true;
    PostMessage(5);
}

void VProjectWindow::RemoveSelectedItems()
{
    bool removed = false;
    // Selected group lines are passed over; only files are removed. FilesChanged runs once after
    // the loop, which gives one rebuild and one save for the whole selection.
    for (VProjectLine* line : fList->SelectedLines()) {
        if (auto* file = dynamic_cast<VSourceFileLine*>(line)) {
            fModel->RemoveFileLine(file);
            removed = true;
        }
    }
    if (!removed)
        return;
    FilesChanged();
}

void VProjectWindow::SetStatus(const char* text)
{
    fStatusLine->SetText(text);
    fStatusLine->Invalidate();
}

void VProjectWindow::Alert(const std::string& text)
{
    auto* alert = new YAlert("", text.c_str(), "OK");
    // Go with an invoker argument returns at once, so the window's thread is not held up.
    // QuitRequested uses the other form, which waits for the answer.
    alert->Go(nullptr);
}

void VProjectWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 4:
        PostMessage(Y_QUIT_REQUESTED);
        return;
    case 5:
        if (fDirty)
            SafeSave(fRef, true);
        if (message->IsSourceWaiting()) {
            YMessage reply('done');
            // A successful save of the project clears fDirty, so the flag still being set means
            // the project is not on disk. This covers a failed save as well as a window without a
            // file.
            reply.AddInt32("error", fDirty ? Y_ERROR : Y_OK);
            message->SendReply(&reply);
        }
        return;
    case 18: {
        if (fSavePanel == nullptr) {
            YMessenger self(this);
            fSavePanel = std::make_unique<YFilePanel>(Y_SAVE_PANEL, &self);
        }
        fSavePanel->SetSaveText((std::string(Title()) + ".copy").c_str());
        fSavePanel->Show();
        return;
    }
    case Y_SAVE_REQUESTED: {
        entry_ref directory;
        const char* name = nullptr;
        if (message->FindRef("directory", &directory) == Y_OK && message->FindString("name", &name) == Y_OK)
            SaveACopy(directory, name);
        // The panel is dropped after each use and made anew by command 18, which then suggests a
        // name from the current title.
        fSavePanel.reset();
        return;
    }
    case Y_CANCEL:
        fSavePanel.reset();
        return;
    case 1300:
    case 1301:
    case 1302:
    case 1416:
    case 2000:
    case 'RecP':
    case 'WMen':
    case 'OpFi':
        // These commands belong to the application. Without its looper they are dropped, except
        // 1416, which the window can carry out itself.
        if (YLooper* app = IDEApplicationLooper())
            app->PostMessage(message);
        else if (message->what == 1416)
            VMessageWindow::ShowMessages();
        return;
    case 'UMen':
        if (fMenuBar != nullptr && TheIDEWindowHooks().updateShortcuts != nullptr)
            TheIDEWindowHooks().updateShortcuts(fMenuBar);
        return;
    case 1451: {
        // The Add Files panel answers with 'AddF'.
        if (fAddPanel == nullptr) {
            YMessenger self(this);
            YMessage add('AddF');
            // The true allows several choices, which arrive together as the "refs" that AddRefsAt
            // reads. Unlike the save panel, this one is kept and shown again.
            fAddPanel = std::make_unique<YFilePanel>(Y_OPEN_PANEL, &self, nullptr, 0, true, &add);
        }
        fAddPanel->Show();
        return;
    }
    case 'AddF': {
        // After the last selected line, or the last line.
        const std::vector<int32> selected = fList->SelectedIndexes();
        if (AddRefsAt(message, selected.empty() ? fList->CountLines() - 1 : selected.back()))
            FilesAdded();
        else
            beep();
        return;
    }
    case 1452:
        NewGroup();
        return;
    case 1453:
        RemoveSelectedItems();
        return;
    case 'GrNm': {
        VSectionLine* group = nullptr;
        if (message->FindPointer("Section", reinterpret_cast<void**>(&group)) == Y_OK) {
            auto* dialog = new VChooseNameWindow(this, group, group->Name());
            dialog->Show();
        }
        return;
    }
    case 1400:
    case 1401:
    case 1402:
    case 1403:
    case 1404:
    case 1405:
    case 1406:
        BuildCommand(int32(message->what));
        return;
    case 5005:
        Activate(true);
        VMessageWindow::ClearMessages(kErrorsAndWarnings, false);
        VMessageWindow::HideMessages(kInfoMessages, false);
        BuildCommand(5005);
        return;
    case 1407:
    case 1408:
    case 1409:
        // 1409 makes the records forget where their files were, so it is passed on only when the
        // project has a file. The list is rebuilt in each of the three cases.
        if (message->what != 1409 || fHasFile)
            fModel->MessageReceived(message);
        fList->Rebuild();
        return;
    case 1411:
        fDebuggerEnabled = !fDebuggerEnabled;
        // The model's record is what the constructor reads the flag back from after loading, so
        // the choice has to be stored there and the project marked as changed.
        fModel->Private().flag = fDebuggerEnabled;
        SetDebugItems();
        fModel->Commander().DebuggerToggled();
        fDirty = true;
        return;
    case kRunCommand:
    case kDebugCommand:
        // While the debugger is enabled the plain command (Run's key and
        // item) debugs, and Debug's runs.
        if (fDebuggerEnabled)
            BuildCommand(message->what == uint32(kRunCommand) ? kDebugCommand : kRunCommand);
        else
            BuildCommand(int32(message->what));
        return;
    case 4005:
        fModel->Commander().CancelBuild();
        return;
    case 'Drty':
        fDirty = true;
        return;
    case 'SCap': {
        const char* text = nullptr;
        if (message->FindString("Text", &text) == Y_OK)
            SetStatus(text);
        return;
    }
    case 'FLCt':
        fList->ShowFileCount();
        return;
    case 'UpLn': {
        VProjectLine* line = nullptr;
        if (message->FindPointer("ProjLine", reinterpret_cast<void**>(&line)) == Y_OK)
            fList->LineChanged(line);
        return;
    }
    case 'CoDn':
        fModel->Commander().StageDone();
        return;
    case 'OCDn':
        fModel->Commander().LineDone();
        fDirty = true;
        return;
    case 'LkDn':
        fModel->MessageReceived(message);
        return;
    case 'SNam': {
        VSectionLine* group = nullptr;
        const char* name = nullptr;
        if (message->FindPointer("Section", reinterpret_cast<void**>(&group)) == Y_OK
            && message->FindString("Name", &name) == Y_OK) {
            const auto& groups = fModel->Groups();
            // The group may have been deleted while its new name was being chosen, so the pointer
            // is compared with the living groups before it is used.
            if (std::find(groups.begin(), groups.end(), group) != groups.end()) {
                group->SetName(name);
                fList->LineChanged(group);
                fDirty = true;
                PostMessage(5);
            }
        }
        return;
    }
    case 'ClCh':
        fList->Rebuild();
        return;
    case 'AddP': {
        // A text window's file ("Add to Project"): after the first selected
        // line, or the last line.
        entry_ref ref;
        if (message->FindRef("TextRef", &ref) != Y_OK)
            return;
        const std::vector<int32> selected = fList->SelectedIndexes();
        // Packed as a list of "refs" so that AddRefsAt can handle it like a drop. It goes below
        // the first selected line, where the Add Files panel uses the last.
        YMessage refs('AddF');
        refs.AddRef("refs", &ref);
        if (AddRefsAt(&refs, selected.empty() ? fList->CountLines() - 1 : selected.front()))
            FilesAdded();
        return;
    }
    case 'CMPo':
    case 'ChSn':
    case 'PPss':
    case 'PCMp':
    case 'DsOn':
        // A text window's one-file command (it has saved itself).
        fModel->Commander().FileCommand(*message);
        return;
    case 'SAFf':
        FileSavedAs(message);
        return;
    case 4000:
        OpenPartnerFiles();
        return;
    case 1455:
        RevealInFileManager();
        return;
    case 'Tuch': {
        const char* name = nullptr;
        VSourceFileLine* line = nullptr;
        if (message->FindString("File", &name) == Y_OK && fModel->FindLineByName(name, &line)) {
            line->MarkNeedsCompile();
            fList->LineChanged(line);
            fDirty = true;
        }
        return;
    }
    default: {
        if (TheIDEWindowHooks().handleCommonCommand != nullptr && TheIDEWindowHooks().handleCommonCommand(message, this))
            return;
        // A scripted create or delete changes the model's lines: the list
        // follows at once (it would keep a deleted line).
        const int32 files = fModel->CountFileLines();
        // The hook had its turn before this, and what scripting does not take goes to the base
        // window. The count taken beforehand shows whether a script added or removed a file; a
        // scripting message that leaves the count alone causes no rebuild and no save from here.
        if (!HandleScriptingMessage(message, fModel, kProjectScriptVerbs, -1)) {
            YWindow::MessageReceived(message);
            return;
        }
        if (fModel->CountFileLines() != files)
            FilesChanged();
        return;
    }
    }
}

bool VProjectWindow::QuitRequested()
{
    const IDEWindowHooks& hooks = TheIDEWindowHooks();
    // The application is asked only while it is not quitting itself. When there is no isQuitting
    // hook, it is asked each time.
    if (hooks.canCloseProject != nullptr && (hooks.isQuitting == nullptr || !hooks.isQuitting())
        && !hooks.canCloseProject())
        return false;
    // Stage 0 means that no build is running, and the project can be saved right away. During a
    // build the user decides first; button 1 is Force Close, and any other answer keeps the window
    // open.
    if (fModel->Commander().Stage() == 0) {
        if (fDirty)
            SafeSave(fRef, true);
    } else {
        auto* alert = new YAlert("", "The project is compiling, force it to close?", "Don't Force", "Force Close");
        // Enter keeps the build: the first button is the default one;
        // Escape, the cancel key, keeps it too.
        alert->ButtonAt(0)->MakeDefault(true);
        alert->SetShortcut(0, Y_ESCAPE);
        if (alert->Go() != 1)
            return false;
        fModel->Commander().CancelBuild();
    }
    fSavePanel.reset();
    if (TheIDEWindowHooks().projectClosed != nullptr)
        TheIDEWindowHooks().projectClosed(this);
    return true;
}

void VProjectWindow::Zoom(YPoint, float, float)
{
    const YRect screen = YScreen(this).Frame();
    YScrollView* scroller = dynamic_cast<YScrollView*>(FindView("scroller"));
    const float listTop = scroller != nullptr ? fList->Frame().top : 0;
    const float bar = fMenuBar != nullptr ? fMenuBar->Bounds().Height() : 0;
    // Adds up the strips that BuildLayout placed around the list: the menu bar, 16 for the header
    // and 14 below the list.
    const float wanted = bar + fList->ListHeight() + listTop + 14 + 16;
    // A list too tall for the screen gets what remains below 25 with 5 left free: on a screen 767
    // high that is 737, so the window reaches from 25 to 762.
    const float height = wanted < screen.Height() ? wanted : screen.Height() - 5 - 25;
    const YRect zoomed(screen.right - kZoomWidth - 5, 25, screen.right - 5, 25 + height);
    // Comparing with the present frame makes the zoom follow the user: a window moved or resized
    // since the last zoom, or whose list has changed height, is zoomed again and its current frame
    // is remembered. Only an untouched zoomed window goes back to the remembered one.
    if (fAtUserFrame || Frame() != zoomed) {
        fRestoreFrame = Frame();
        MoveTo(zoomed.left, zoomed.top);
        ResizeTo(zoomed.Width(), zoomed.Height());
        fAtUserFrame = false;
        return;
    }
    MoveTo(fRestoreFrame.left, fRestoreFrame.top);
    ResizeTo(fRestoreFrame.Width(), fRestoreFrame.Height());
    fAtUserFrame = true;
}

void VProjectWindow::MenusBeginning()
{
    // The alternate items first (Run or Debug by the keys held): the
    // relabelling below reads the command they left.
    if (fMenuBar != nullptr && TheIDEWindowHooks().menusBeginning != nullptr)
        TheIDEWindowHooks().menusBeginning(fMenuBar);
    const bool idle = fModel->Commander().Stage() == 0;
    // Running needs a linker besides an idle commander, so a project without one has these three
    // commands disabled.
    const bool canDebug = idle && fModel->Commander().Linker() != nullptr;
    for (uint32 command : {1405u, 1406u, 5005u, 1407u, 1409u, 1451u})
        Enable(fMenuBar, command, idle);
    for (uint32 command : {uint32(kRunCommand), uint32(kDebugCommand), 1411u})
        Enable(fMenuBar, command, canDebug);
    const int32 first = fList->FirstSelected();
    for (uint32 command : {1453u, 1403u, 1402u, 1401u, 1400u, 1404u})
        Enable(fMenuBar, command, idle && first >= 0);
    Enable(fMenuBar, 1452, idle && first >= 2);
    // With the debugger enabled Run and Debug trade places (see
    // MessageReceived): the item reads what its command will do.
    YMenuItem* found = fMenuBar != nullptr ? fMenuBar->FindItem(1411u) : nullptr;
    YMenu* project = found != nullptr ? found->Menu() : nullptr;
    if (YMenuItem* run = project != nullptr ? project->ItemAt(18) : nullptr) {
        if (YMessage* message = run->Message()) {
            // With the debugger enabled, an item carrying the run command gives false != true, so
            // it reads "Debug"; one carrying the debug command gives true != true and reads "Run".
            // With it disabled, the label matches the command.
            const bool debugs = (message->what == uint32(kDebugCommand)) != fDebuggerEnabled;
            run->SetLabel(debugs ? "Debug" : "Run");
        }
    }
}
