/*
 * Lists project stationery in an outline, asks the application to make the chosen project, and
 * does the making in a separate function. ListStationery walks the stationery folder into a tree
 * of items, drops branches without a project file and flattens the rest into rows; the window
 * keeps these rows in the same order as its list, so one index serves both. Create and a double
 * click turn the selected row into a 'CrPr' message; the window itself writes nothing to disk.
 * CreateProjectFromStationery then builds either an empty typed file or a copy of a stationery
 * folder. Closing only hides the window and tells the application with 'NPCl'.
 */
#include "VNewProjectWindow.h"

#include "IDEMenus.h"

#include "AccessPaths.h"
#include "CursorLock.h"
#include "PrefsRecords.h"
#include "VLineStore.h"
#include "VKeyFilter.h"

#include "Button.h"
#include "CheckBox.h"
#include "Cursor.h"
#include "Directory.h"
#include "File.h"
#include "Font.h"
#include "Node.h"
#include "NodeInfo.h"
#include "OutlineListView.h"
#include "Screen.h"
#include "ScrollView.h"
#include "StringItem.h"
#include "StringView.h"
#include "YApplication.h"
#include "YAutolock.h"
#include "YMessage.h"

#include <algorithm>
#include <cstring>

#include <sys/stat.h>

namespace {

const rgb_color kGrey = {235, 235, 235, 255};
const char kProjectType[] = "application/x-zq-project";

// A folder of the stationery tree while it is being walked. The name is that of the project file
// and stays empty when the folder holds none; children has only the subfolders worth showing.
struct Item {
    entry_ref folder;
    std::string name;
    bool hasProject = false;
    std::vector<Item> children;
};

// The type stored with the file decides, not its extension. Any failure gives an empty string,
// which never equals the project type, so an unreadable file is passed over.
std::string TypeOf(const YEntry& entry)
{
    YNode node(&entry);
    YNodeInfo info(&node);
    char type[256] = "";
    if (info.InitCheck() != Y_OK || info.GetType(type) != Y_OK)
        return "";
    return type;
}

// Fills one item from one folder. Each subfolder gets a new walker with an item of its own, so the
// recursion builds the tree from the bottom up.
class FolderIteratorFunc : public VDirIteratorFunc {
public:
    explicit FolderIteratorFunc(Item* item) : fItem(item) {}
    bool Iterate(const YEntry& entry, int32 kind, YDirectory*) override
    {
        if (kind == kIterateFolders) {
            Item child;
            entry.GetRef(&child.folder);
            YDirectory folder(&entry);
            FolderIteratorFunc walk(&child);
            // A subfolder is kept when it holds a project file itself or when something below it
            // was kept. With "C++/App/app.proj", App is kept for its project and C++ for App,
            // while a folder with only loose text files disappears.
            if (IterateFolder(&folder, &walk, kIterateFiles | kIterateFolders, false) == Y_OK
                && (!child.children.empty() || child.hasProject))
                fItem->children.push_back(child);
            return true;
        }
        if (TypeOf(entry) == kProjectType) {
            fItem->name = entry.Name();
            fItem->hasProject = true;
            // One project file is enough for a folder, so the walk is told to stop here and the
            // name stays that of the first one met.
            return false;
        }
        return true;
    }

private:
    Item* fItem;
};

// The rows of a level in the order of the folders' names, whatever order
// the host's listing gives.
void Flatten(std::vector<Item> items, int32 level, std::vector<StationeryRowInfo>* rows)
{
    // The items came in by value, so sorting leaves the caller's tree alone. The comparison is by
    // bytes: "Zoo" comes before "app".
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return std::strcmp(a.folder.name != nullptr ? a.folder.name : "", b.folder.name != nullptr ? b.folder.name : "")
            < 0;
    });
    for (const Item& item : items) {
        StationeryRowInfo row;
        row.folder = item.folder;
        row.name = item.name;
        row.hasProject = item.hasProject;
        // A folder can be a group and have a project of its own; such a row is drawn bold and can
        // still be chosen.
        row.group = !item.children.empty();
        row.level = level;
        // A folder without a project file shows its own name instead.
        if (row.name.empty())
            row.name = item.folder.name != nullptr ? item.folder.name : "";
        // The parent goes in before its children, as the outline list needs: an item belongs to
        // the nearest row above it with a lower level. C++ at level 0 is followed directly by App
        // at level 1.
        rows->push_back(row);
        Flatten(item.children, level + 1, rows);
    }
}

// Gives every copied file without write bits the write bits back.
class UnlockFunc : public VDirIteratorFunc {
public:
    bool Iterate(const YEntry& entry, int32 kind, YDirectory*) override
    {
        if (kind == kIterateFolders) {
            YDirectory folder(&entry);
            UnlockFunc inner;
            IterateFolder(&folder, &inner, kIterateFiles | kIterateFolders, false);
            return true;
        }
        // Only files with no write bit at all are changed: 0444 becomes 0666, while 0644 already
        // has one and stays as it is. The entry passed in is const, so a copy of it sets the
        // permissions.
        mode_t mode = 0;
        YEntry copy(entry);
        if (copy.GetPermissions(&mode) == Y_OK && (mode & 0222) == 0)
            copy.SetPermissions(mode | 0222);
        return true;
    }
};

// A row of the list: plain for stationery, bold for a group, the italic
// face of the plain family for the Empty Project row; a selected row in the
// IDE's selection highlight.
class StationeryRow : public YListItem {
public:
    explicit StationeryRow(const StationeryRowInfo& info) : YListItem(uint32(info.level), false), fInfo(info) {}

    void DrawItem(YView* owner, YRect frame, bool) override
    {
        // Asked for at each drawing, so a changed highlight colour shows the next time the row is
        // drawn.
        const PrefsColor highlight = HighlightColor();
        const rgb_color fill = IsSelected()
            ? rgb_color{highlight.red, highlight.green, highlight.blue, 255}
            : owner->ViewColor();
        owner->SetHighColor(fill);
        owner->FillRect(frame);
        // The low colour follows the fill, so the smoothed edges of the text blend with the row's
        // background.
        owner->SetLowColor(fill);
        owner->SetHighColor(0, 0, 0);
        // The list view is shared by all rows, so its font is put back after the text is drawn.
        YFont before;
        owner->GetFont(&before);
        owner->SetFont(&Font());
        owner->DrawString(fInfo.name.c_str(), YPoint(frame.left + 2, frame.bottom - 2));
        owner->SetFont(&before);
    }
    // The row is measured with the font it is drawn in, not with the one the list passes;
    // otherwise a bold row would get the size of plain text.
    void Update(YView* owner, const YFont*) override { YListItem::Update(owner, &Font()); }
    std::string ReportedText() const override { return fInfo.name; }

private:
    const YFont& Font()
    {
        // Made at first use and then kept. Update and DrawItem both come here, so they agree on
        // the font.
        if (!fFontMade) {
            fFont = fInfo.group ? *yeb_bold_font : *yeb_plain_font;
            if (fInfo.emptyProject)
                fFont.SetFace(Y_ITALIC_FACE);
            fFontMade = true;
        }
        return fFont;
    }

    StationeryRowInfo fInfo;
    YFont fFont;
    bool fFontMade = false;
};

} // namespace

// The Empty Project row is put in before anything can fail, so the result is never empty and that
// row has index 0. A missing or unreadable folder leaves it as the only row.
std::vector<StationeryRowInfo> ListStationery(const entry_ref* stationeryFolder)
{
    std::vector<StationeryRowInfo> rows;
    StationeryRowInfo empty;
    empty.emptyProject = true;
    empty.name = "Empty Project";
    rows.push_back(empty);
    if (stationeryFolder == nullptr)
        return rows;
    YDirectory folder(stationeryFolder);
    if (folder.InitCheck() != Y_OK)
        return rows;
    Item root;
    FolderIteratorFunc walk(&root);
    if (IterateFolder(&folder, &walk, kIterateFiles | kIterateFolders, false) == Y_OK)
        Flatten(root.children, 0, &rows);
    return rows;
}

// Works in two steps: settle the destination folder, then fill it with an empty project file or a
// copy. An error ends the work at once with its status, and made is filled in only by the last
// call.
status_t CreateProjectFromStationery(const char* projectName, const char* stationeryName,
    const entry_ref& directory, const entry_ref* stationeryFolder, bool newFolder, bool emptyProject,
    entry_ref* made)
{
    YDirectory destination(&directory);
    status_t status = destination.InitCheck();
    if (status != Y_OK)
        return status;
    if (newFolder) {
        std::string base = projectName;
        // The folder is named by the text before the first dot: "Game.proj" gives "Game", and a
        // name without a dot is taken whole.
        base = base.substr(0, base.find('.'));
        YDirectory created;
        std::string name = base;
        // The count starts at -1 so that the plain name is tried first, then "Game copy" for 0 and
        // "Game copy 1" for 1. Creating the folder is itself the test for a free name, so nothing
        // can take the name between a check and the creation.
        for (int32 n = -1;; ++n) {
            if (n == 0)
                name = base + " copy";
            else if (n > 0)
                name = base + " copy " + std::to_string(n);
            status = destination.CreateDirectory(name.c_str(), &created);
            if (status == Y_OK)
                break;
            // Only a name already taken leads to another try; any other error would come back for
            // each name and the loop would not end.
            if (status != Y_FILE_EXISTS)
                return status;
        }
        // From here on both branches work in the new folder.
        destination = created;
    }
    if (emptyProject) {
        YFile file;
        status = destination.CreateFile(projectName, &file, true);
        if (status != Y_OK)
            return status;
        // The type is what marks the file as a project; TypeOf looks for the same one. The file
        // has no contents yet.
        YNodeInfo info(&file);
        info.SetType(kProjectType);
        YEntry entry(&destination, projectName);
        return entry.GetRef(made);
    }
    if (stationeryFolder == nullptr || stationeryName == nullptr)
        return Y_BAD_VALUE;
    YDirectory stationery(stationeryFolder);
    status = stationery.InitCheck();
    if (status != Y_OK)
        return status;
    // The copy would write over what the chosen folder holds under the
    // stationery's names or the project's: refused before anything changes.
    if (YEntry(&destination, projectName).Exists())
        return Y_FILE_EXISTS;
    YEntry entry;
    stationery.Rewind();
    // Comparing the top level is enough, since a subfolder can collide only if its parent's name
    // is already there.
    while (stationery.GetNextEntry(&entry) == Y_OK) {
        if (YEntry(&destination, entry.Name()).Exists())
            return Y_FILE_EXISTS;
    }
    status = CopyFolderContents(&stationery, &destination);
    if (status != Y_OK)
        return status;
    UnlockFunc unlock;
    IterateFolder(&destination, &unlock, kIterateFiles | kIterateFolders, false);
    // The copy still has the stationery's file name, so the project is looked up under that name
    // and renamed afterwards. The rename does not replace an existing file, and the entry follows
    // it, so the ref returned has the new name.
    YEntry project(&destination, stationeryName);
    if (std::string(stationeryName) != projectName) {
        status = project.Rename(projectName, false);
        if (status != Y_OK)
            return status;
    }
    return project.GetRef(made);
}

// ---- The window ----

VNewProjectWindow::VNewProjectWindow(const entry_ref* stationeryFolder)
    : YWindow(YRect(0, 0, 290, 260), "New Project", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE,
          Y_CURRENT_WORKSPACE),
      fRows(ListStationery(stationeryFolder))
{
    YRect screen = YScreen().Frame();
    MoveTo((screen.Width() - 290) / 2, (screen.Height() - 260) / 2);
    auto* top = new YView(Bounds(), "ourtopview", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    top->SetViewColor(kGrey);
    top->SetLowColor(kGrey);
    AddChild(top);
    auto* label = new YStringView(YRect(10, 8, 280, 24), "Open", "Select project stationery:",
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
    label->SetFont(yeb_bold_font);
    label->SetViewColor(kGrey);
    top->AddChild(label);
    fList = new YOutlineListView(YRect(12, 30, 262, 200), "listview", Y_SINGLE_SELECTION_LIST);
    // The items go in with the order and levels of fRows. SelectionChanged and CreateProject rely
    // on this when they use a list index on the vector.
    for (const StationeryRowInfo& row : fRows)
        fList->AddItem(new StationeryRow(row));
    fList->SetSelectionMessage(new YMessage('SelC'));
    fList->SetInvocationMessage(new YMessage('RSel'));
    top->AddChild(new YScrollView("frame", fList, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0, false, true));
    fFolderBox = new YCheckBox(YRect(12, 222, 120, 240), "folder", "Create Folder", new YMessage('CBCh'));
    fFolderBox->SetValue(1);
    fFolderBox->SetViewColor(kGrey);
    top->AddChild(fFolderBox);
    auto* cancel = new YButton(YRect(130, 220, 200, 244), "Cancel", "Cancel", new YMessage('CANc'));
    top->AddChild(cancel);
    fCreate = new YButton(YRect(210, 220, 280, 244), "OK", "Create", new YMessage('OKOk'));
    top->AddChild(fCreate);
    SetDefaultButton(fCreate);
    AddCommonFilter(new VTextKeyFilter(this, 1));
    // The Empty Project row is selected at the start, so Create has a valid choice from the
    // beginning.
    fList->Select(0);
    fList->MakeFocus(true);
}

VNewProjectWindow::~VNewProjectWindow()
{
    // The list does not delete its items, so the window does, taking each one out first. The cast
    // selects the RemoveItem that takes an index, not a pointer.
    while (fList->CountItems() > 0)
        delete fList->RemoveItem(int32(0));
}

void VNewProjectWindow::SelectionChanged()
{
    // The index counts the full outline, including rows inside closed groups, so it still fits
    // fRows when a group is folded. No selection gives a negative index and turns Create off, as
    // does a group without a project.
    int32 index = fList->FullListCurrentSelection();
    bool ok = index >= 0 && size_t(index) < fRows.size() && (fRows[size_t(index)].hasProject || fRows[size_t(index)].emptyProject);
    fCreate->SetEnabled(ok);
}

bool VNewProjectWindow::CreateProject(YMessage* message)
{
    int32 index = -1;
    // An index in the message wins over the selection. The Create button's own message is made
    // without one and so uses the selected row.
    if (message->FindInt32("index", &index) != Y_OK)
        index = fList->FullListCurrentSelection();
    if (index < 0 || size_t(index) >= fRows.size())
        return false;
    const StationeryRowInfo& row = fRows[size_t(index)];
    if (!row.hasProject && !row.emptyProject)
        return false;
    // Carries what CreateProjectFromStationery needs except the new project's name and place. For
    // the Empty Project row the folder ref is unset and the "EmptyProject" flag decides.
    YMessage create('CrPr');
    create.AddRef("Folder", &row.folder);
    create.AddBool("NewFolder", fFolderBox->Value() == 1);
    create.AddBool("EmptyProject", row.emptyProject);
    create.AddString("Name", row.name.c_str());
    yeb_app_messenger.SendMessage(&create);
    return true;
}

void VNewProjectWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 'RSel':
        // A double click on a plain group gives false, and the window stays open.
        if (CreateProject(message))
            PostMessage(Y_QUIT_REQUESTED);
        return;
    case 'OKOk':
        // The window closes here whatever CreateProject answers; SelectionChanged turns the button
        // off for rows that it would refuse.
        CreateProject(message);
        PostMessage(Y_QUIT_REQUESTED);
        return;
    case 'CANc':
        PostMessage(Y_QUIT_REQUESTED);
        return;
    case 'SelC':
        SelectionChanged();
        return;
    case 'CBCh':
        return;
    default:
        break;
    }
    if (HandleCommonCommand(message, this))
        return;
    YWindow::MessageReceived(message);
}

// A cursor hidden elsewhere (a drag over a project's list that ended out
// of it) is shown again, as the hand cursor.
void VNewProjectWindow::WindowActivated(bool active)
{
    YWindow::WindowActivated(active);
    if (!active || yeb_app == nullptr)
        return;
    // Held over the test and the change, so that other code taking the same lock can't alter the
    // cursor in between.
    YAutolock lock(ide_cursor_lock());
    if (yeb_app->IsCursorHidden())
        yeb_app->ShowCursor();
    yeb_app->SetCursor(Y_HAND_CURSOR);
}

// Returning false keeps the window's loop from deleting the window. It is only hidden, and the
// message leaves its end to the application.
bool VNewProjectWindow::QuitRequested()
{
    yeb_app_messenger.SendMessage(uint32('NPCl'));
    Hide();
    return false;
}
