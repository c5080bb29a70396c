/*
 * Runs one editor window: it lays out the menu bar, text view, scroll bars and info bar, then
 * turns incoming command messages into edits of the view, file operations, or messages to the
 * project window, find panel and application. Each constructor goes through Initialize, which
 * creates the view, before it fills in text and font. The title and file ref are also kept as
 * copies under fSharedLock, so they can be read without locking the window. State common to the
 * text windows, such as the go-back list and the default folder, sits behind one separate lock.
 */
#include "VTextWindow.h"

#include "IDEApp.h"
#include "IDEMenus.h"
#include "VFindWindowUI.h"
#include "VGoToLineWindow.h"
#include "VTextInfoView.h"
#include "VWindowsMenu.h"

#include "AccessPaths.h"
#include "FileKinds.h"
#include "VIDETextView.h"
#include "VKeyFilter.h"
#include "VTextClipboard.h"
#include "VTextAddOn.h"
#include "VTextUndoer.h"

#include "Alert.h"
#include "AppDefs.h"
#include "Beep.h"
#include "Cursor.h"
#include "Font.h"
#include "FilePanel.h"
#include "InterfaceDefs.h"
#include "Menu.h"
#include "Node.h"
#include "PrintJob.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Screen.h"
#include "YUTF8.h"
#include <ground/Status.h>
#include "ScrollBar.h"
#include "YApplication.h"
#include "YLocker.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The class-wide state, under "savelock".
struct SharedState {
    YLocker lock{"savelock"};
    // Inverted, and so empty, until RememberSavePanel stores a real frame.
    YRect panelFrame{0, 0, -1, -1};
    entry_ref defaultFolder;
    bool hasDefaultFolder = false;
    bool rememberSelection = false;
    struct Place {
        entry_ref file;
        int32 line;
        std::string title;
        TokenRec token;
    };
    std::vector<Place> goBack;   // oldest first, at most 10
};

SharedState& Shared()
{
    // Built on the first call; the language guarantees that this happens once even if several
    // window threads arrive together.
    static SharedState state;
    return state;
}

} // namespace

// ---- Construction ----

VTextWindow::VTextWindow(const char* title)
    : YWindow(NewWindowFrame(), title, Y_DOCUMENT_WINDOW, 0, Y_CURRENT_WORKSPACE)
{
    // Has to come first: it creates fView, which the steps after it work on.
    Initialize(title);
    MoveBy(10, 10);
    UseDefaultFont();
    ApplyFont(true);
}

VTextWindow::VTextWindow(YEntry* file, const char* title)
    : YWindow(NewWindowFrame(), title, Y_DOCUMENT_WINDOW, 0, Y_CURRENT_WORKSPACE), fFile(file)
{
    Initialize(title);
    ReadFile();
    // Cleared once the text is in, so that loading the file does not count as an edit to be saved.
    fView->SetChanged(false);
    ReadFileAttributes();
    ApplyFont(true);
    // Comes after ApplyFont, so the font set while opening is not taken for a change of font.
    fFontChanged = false;
    // Has an effect only while no default folder is known; later files leave the first one's
    // folder in place.
    RememberFolder(fFile);
}

VTextWindow::VTextWindow(const char* title, const char* text, int32 length)
    : YWindow(NewWindowFrame(), title, Y_DOCUMENT_WINDOW, 0, Y_CURRENT_WORKSPACE)
{
    Initialize(title);
    MoveBy(10, 10);
    UseDefaultFont();
    ApplyFont(true);
    fView->SetText(text, length);
    // Puts the caret at the top of the given text, which then starts out as unchanged.
    fView->Select(0, 0);
    fView->SetChanged(false);
    UpdateIfNeeded();
}

void VTextWindow::Initialize(const char* title)
{
    fUserFrame = YRect(0, 0, -1, -1);
    DefaultFontPrefs(&fOwnFont);
    DefaultFontPrefs(&fDefaultFont);
    // Sets fWritable, which is tested below once the menus and view exist.
    ReadLockState();
    BuildContents(FileKindOfName(title));
    if (!fWritable)
        ApplyLockState();
    SetWindowTitle(title);
    if (fFile != nullptr) {
        entry_ref ref;
        // The ref is fetched before the lock is taken, so other threads wait only for the copy.
        if (fFile->GetRef(&ref) == Y_OK) {
            std::lock_guard<std::mutex> guard(fSharedLock);
            fSharedRef = ref;
            fHasSharedRef = true;
        }
    }
    // Last, so that the window enters the list with its contents, title and shared ref in place.
    VWindowsMenu::AddWindow(this);
}

void VTextWindow::ReadLockState()
{
    // A window with no file behind it has nothing that could be locked and can be edited.
    if (fFile == nullptr) {
        fLockState = 3;
        fWritable = true;
        return;
    }
    YNode node(fFile);
    // A file whose node cannot be opened gets state 0 and so counts as writable.
    fLockState = node.InitCheck() == Y_OK ? GetFileLockState(&node) : 0;
    fWritable = fLockState == 0;
}

void VTextWindow::BuildContents(int32 fileKind)
{
    YRect bounds = Bounds();
    float l = bounds.left, t = bounds.top, r = bounds.right, b = bounds.bottom;
    fMenuBar = MakeTextWindowMenuBar(YRect(l, t, r + 1, t + 26));
    AddChild(fMenuBar);
    // The height is read back from the bar instead of relying on the 26 asked for; the text view
    // starts one unit below it.
    float mh = fMenuBar->Bounds().Height();
    if (YMenu* addOns = IDEApp::MakeAddOnsMenu())
        fMenuBar->AddItem(addOns);
    // Both items are kept so that MenusBeginning can relabel them; either may be null if the bar
    // has no such command, which is checked there.
    fUndoItem = fMenuBar->FindItem(uint32(11));
    fRedoItem = fMenuBar->FindItem(uint32(1105));
    fWindowMenu = WindowMenuOf(fMenuBar);

    fView = new VIDETextView(YRect(l, t + mh + 1, r - 14, b - 14), fileKind);
    fView->SetClipboard(VTextClipboard::System());
    // The scroll bars are placed from the frame the view reports, so they follow it if the layout
    // numbers above change.
    YRect viewFrame = fView->Frame();
    auto* vertical = new YScrollBar(YRect(viewFrame.right + 1, viewFrame.top - 1, r + 1, viewFrame.bottom + 1),
        "vert", fView, 0, 0, Y_VERTICAL);
    // A page is the bar's height less one 14-unit step, which keeps a strip of the old page in
    // sight: a bar 500 high pages by 486.
    vertical->SetSteps(14, vertical->Bounds().Height() - 14);
    auto* horizontal = new YScrollBar(YRect(l + 150, b - 13, r - 13, b + 1), "horiz", fView, 0, 0, Y_HORIZONTAL);
    horizontal->SetRange(0, 1000);
    horizontal->SetSteps(10, 50);
    AddChild(vertical);
    AddChild(horizontal);
    AddChild(fView);
    fInfoBar = new VTextInfoView(YRect(0, b - 13, l + 149, b + 1), this, fView);
    AddChild(fInfoBar);
    fInfoBar->SetFont(yeb_bold_font);

    // These three go straight to the view as their target. MessageReceived has no case for them,
    // so an item left without this target would not reach the view through its switch.
    for (uint32 command : {12u, 13u, 14u}) {
        if (YMenuItem* item = fMenuBar->FindItem(command))
            item->SetTarget(fView);
    }
    AddCommonFilter(new VWindowMenuFilter());
    AddCommonFilter(new VKeyFilter(this, 2));
    fView->MakeFocus(true);
    SetSizeLimits(164, 1000, 164, 2000);
    SetZoomLimits(640, 1000);
}

VTextWindow::~VTextWindow()
{
    // Must run before fFile is deleted, while there is still a file to write to.
    WriteFileAttributes();
    delete fFile;
    fFile = nullptr;
    CloseSavePanel();
    // Another window may be touched only under its lock. Quit is called with the lock held and
    // ends that window, so no Unlock follows.
    if (fGoToLine != nullptr && fGoToLine->Lock())
        fGoToLine->Quit();
    VWindowsMenu::RemoveWindow(this);
}

void VTextWindow::SetWindowTitle(const char* title)
{
    SetTitle(title);
    std::lock_guard<std::mutex> guard(fSharedLock);
    // The copy SharedTitle hands out. Title changes have to go through this method, or the copy
    // falls behind the window's real title.
    fSharedTitle = title;
}

std::string VTextWindow::SharedTitle()
{
    // Returns a copy made under fSharedLock, so a caller on another thread needs neither the
    // window's lock nor a pointer into it.
    std::lock_guard<std::mutex> guard(fSharedLock);
    return fSharedTitle;
}

bool VTextWindow::SharedRefersTo(const entry_ref& ref)
{
    std::lock_guard<std::mutex> guard(fSharedLock);
    return fHasSharedRef && fSharedRef == ref;
}

status_t VTextWindow::GetRef(entry_ref* ref) const
{
    // Any result other than Y_OK tells callers that there is no ref; a window without a file ends
    // here and leaves the argument untouched.
    if (fFile == nullptr)
        return -1;
    return fFile->GetRef(ref);
}

bool VTextWindow::RefersTo(const entry_ref* ref) const
{
    entry_ref own;
    return ref != nullptr && GetRef(&own) == Y_OK && own == *ref;
}

bool VTextWindow::HasSelection()
{
    // Takes the window's lock itself, so other threads may call it. If the lock fails, the answer
    // is false.
    if (!Lock())
        return false;
    bool has = fView->HasSelection();
    Unlock();
    return has;
}

// ---- Commands ----

void VTextWindow::SetItemEnabled(uint32 command, bool enabled)
{
    if (YMenuItem* item = fMenuBar->FindItem(command))
        item->SetEnabled(enabled);
}

void VTextWindow::MessageReceived(YMessage* message)
{
    // Keys bound to editor commands come as the command: the view's.
    if (message->what >= 3001 && message->what <= 3040) {
        fView->MessageReceived(message);
        return;
    }
    // Handled cases return, so whatever leaves this switch is tried in turn as a search command,
    // as Go to Line, as a common command, and finally by the platform's window.
    switch (message->what) {
    case 4:
        CloseWindow();
        return;
    case 5:
        Save(true);
        return;
    case 6:
        SaveAs();
        return;
    case 18:
        SaveACopyAs();
        return;
    case 7:
        Revert();
        return;
    case 11:
        fView->Undo();
        return;
    case 1105:
        fView->Redo();
        return;
    case 15:
        fView->Clear();
        return;
    case 16:
        fView->SelectAll();
        return;
    case 1100:
        fView->Balance();
        return;
    case 1101:
        // Checked here as well as through the menus, because the message can arrive by other ways
        // than an enabled menu item.
        if (fWritable)
            fView->ShiftLeft();
        return;
    case 1102:
        if (fWritable)
            fView->ShiftRight();
        return;
    case 8: {
        // Page Setup: the settings the next printing starts from.
        YPrintJob job("printjob");
        if (IDEApp* app = IDEApp::Shared())
            app->PageSetup(&job);
        return;
    }
    case 9: {
        // A job that could not be written or handed to the print server is
        // told: nothing will come out of the printer.
        status_t outcome = Y_OK;
        fView->Print(IDEApp::Shared(), &outcome);
        // A job the user canceled is not reported as a failure.
        if (outcome != Y_OK && outcome != Y_CANCELED) {
            std::string text = std::string("The file “") + Title() + "” could not be printed: " + status_string(outcome)
                + ".";
            (new YAlert("", text.c_str(), "OK"))->Go(nullptr);
        }
        return;
    }
    case 1215:
        FindDefinition();
        return;
    case 1216:
        GoBack();
        return;
    case 1001:
    case 'OpSt':
        OpenSelection();
        return;
    case 1450: {
        entry_ref ref;
        if (GetRef(&ref) == Y_OK) {
            YMessage add('AddP');
            add.AddPointer("TextWindow", this);
            add.AddRef("TextRef", &ref);
            yeb_app_messenger.SendMessage(&add);
        }
        return;
    }
    case 1403:
        if (fProjectWindow != nullptr) {
            // Saved first, because the project window is handed only the title and ref, not the
            // text in the view.
            Save(true);
            YMessage compile('CMPo');
            compile.AddString("File", Title());
            entry_ref ref;
            if (GetRef(&ref) == Y_OK)
                compile.AddRef("TextRef", &ref);
            fProjectWindow->PostMessage(&compile);
        }
        return;
    case 1400:
        SendFileCommand('ChSn');
        return;
    case 1401:
        SendFileCommand('PPss');
        return;
    case 1402:
        SendFileCommand('PCMp');
        return;
    case 1404:
        SendFileCommand('DsOn');
        return;
    case 1405:
    case 5005:
    case 1406:
        // Goes to the current project if there is one, otherwise to the application, with the
        // message passed on unaltered.
        if (YWindow* project = VWindowsMenu::CurrentProject()) {
            project->PostMessage(message);
            return;
        }
        yeb_app_messenger.SendMessage(message);
        return;
    case 1300:
    case 1301:
    case 1302:
    case 'OpFi':
    case 'RecP':
    case 'WMen':
        yeb_app_messenger.SendMessage(message);
        return;
    case 4000: {
        entry_ref ref;
        if (GetRef(&ref) == Y_OK) {
            YMessage partner(4000);
            partner.AddRef("TextRef", &ref);
            partner.AddString("File", Title());
            yeb_app_messenger.SendMessage(&partner);
        }
        return;
    }
    case 'PrOp':
    case 'PrGA':
        // The project window's address means something only in this team.
        if (message->IsSourceRemote())
            return;
        if (message->what == 'PrOp')
            ProjectOpened(message);
        else
            ProjectClosed(message);
        return;
    case 'MBWt':
        fView->SetFlashDelay(message);
        return;
    case 'QRec': {
        YMessage reply(uint32(0));
        // Asks without quitting: QuitRequested may put the save question to the user, and its
        // result goes back to the sender, which decides what happens next.
        reply.AddBool("OKQuit", QuitRequested());
        message->SendReply(&reply);
        return;
    }
    case 'UMen':
        UpdateMenuBarShortcuts(fMenuBar);
        return;
    case 'ClCh':
        SetPrefs(message, false);
        return;
    case 'SetD':
        SetPrefs(message, true);
        return;
    case 'GTLn':
        GoToPlace(message);
        return;
    case 'GTCo':
        // The lock fails if that window has already gone. The pointer is cleared in both cases, so
        // the next OpenGoToLine makes a new window.
        if (fGoToLine != nullptr && fGoToLine->Lock())
            fGoToLine->Quit();
        fGoToLine = nullptr;
        return;
    case 'SetF': {
        int32 kind = 0;
        // A locked file, a missing field or a kind outside 0 to 2 leaves the line ends alone. An
        // accepted kind marks the text changed, since the new line ends reach the file only
        // through a save.
        if (fWritable && message->FindInt32("EOLType", &kind) == Y_OK && kind >= 0 && kind <= 2) {
            fLineEndKind = kind;
            fView->SetChanged(true);
        }
        return;
    }
    case 'SynC':
        ToggleSyntaxStyling();
        return;
    case 'eaon': {
        int32 image = -1;
        // An image number means something only in the team that loaded it, so requests from other
        // teams are ignored.
        if (message->IsSourceRemote() || message->FindInt32("image", &image) != Y_OK)
            return;
        entry_ref ref;
        bool hasRef = GetRef(&ref) == Y_OK;
        if (VEditorAddOns::RunEditorAddOn(image, fView, this, hasRef ? &ref : nullptr) == Y_OK)
            fView->SetChanged(true);
        return;
    }
    case 'Tuch':
        if (fProjectWindow != nullptr)
            fProjectWindow->PostMessage(message);
        return;
    case 4003:
    case 4004:
        if (IDEApp* app = IDEApp::Shared())
            app->PostToMessageWindow(message);
        return;
    case Y_SAVE_REQUESTED: {
        entry_ref folder;
        const char* name = nullptr;
        if (message->FindRef("directory", &folder) == Y_OK && message->FindString("name", &name) == Y_OK)
            SaveRequested(folder, name);
        // The panel is closed even if the message lacked a folder or a name and nothing was saved.
        CloseSavePanel();
        return;
    }
    case Y_CANCEL:
        return;
    default:
        break;
    }
    // 1209 is left out for the test below, and 1208 falls through to the common commands.
    if (message->what >= 1201 && message->what <= 1214 && message->what != 1209 && message->what != 1208) {
        SearchCommand(message);
        return;
    }
    if (message->what == 1209) {
        OpenGoToLine();
        return;
    }
    if (HandleCommonCommand(message, this))
        return;
    YWindow::MessageReceived(message);
}

void VTextWindow::DispatchMessage(YMessage* message, YHandler* handler)
{
    // Watches for a double-click with Control or Option held in the text view; other messages take
    // the usual path.
    if (message->what == Y_MOUSE_DOWN && handler == fView) {
        int32 mods = 0, clicks = 0;
        YPoint where;
        if (message->FindInt32("modifiers", &mods) == Y_OK && message->FindInt32("clicks", &clicks) == Y_OK
            && (mods & (Y_CONTROL_KEY | Y_OPTION_KEY)) != 0 && clicks == 2
            && message->FindPoint("where", &where) == Y_OK) {
            // The view gets the click first, because FindDefinition reads the selection that the
            // click leaves behind.
            YWindow::DispatchMessage(message, handler);
            FindDefinition();
            return;
        }
    }
    YWindow::DispatchMessage(message, handler);
}

void VTextWindow::SearchCommand(YMessage* message)
{
    VFindPanel* find = VFindPanel::Shared();
    if (find == nullptr)
        return;
    uint32 command = message->what;
    int32 start, end;
    fView->GetSelection(&start, &end);
    // Built with an explicit length, so zero bytes in the selection survive; the copy also stays
    // valid if a search changes the view's text.
    std::string selected(fView->GetString(start, end - start), size_t(end - start));
    switch (command) {
    case 1201:
    case 1210:
        // Most commands come in pairs that share a case and differ in one flag: 1201 passes true
        // here and 1210 false.
        find->FindInView(fView, command == 1201);
        Activate(true);
        return;
    case 1202:
    case 1211:
        find->PostMessage(message);
        return;
    case 1203:
    case 1212: {
        YMessage enter('SFnd');
        enter.AddData("Ascii", 'TEXT', selected.data(), ssize_t(selected.size()));
        // Sent as sized data and not as a string, since the selection is not bound to end at a
        // zero byte.
        enter.AddBool("Findit", command == 1203);
        find->PostMessage(&enter);
        return;
    }
    case 1204:
    case 1213:
        find->FindSelection(fView, selected.data(), int32(selected.size()), command == 1204);
        Activate(true);
        return;
    case 1205:
    case 1206:
    case 1214:
    case 1207:
        // The replacing commands change the text, so a file that is not writable refuses them with
        // a beep before the find panel is involved.
        if (!fWritable) {
            beep();
            return;
        }
        if (command == 1205)
            find->Replace(fView);
        else if (command == 1207)
            find->ReplaceAll(fView);
        else
            find->ReplaceAndFind(fView, command == 1206);
        Activate(true);
        return;
    default:
        return;
    }
}

void VTextWindow::BuildIncludesMenu(YMenu* menu)
{
    IDEApp* app = IDEApp::Shared();
    // FillIncludesMenu returning true means that the menu is done. Otherwise one disabled item
    // keeps it from being empty.
    if (fProjectWindow != nullptr && app != nullptr && app->FillIncludesMenu(fProjectWindow, Title(), menu))
        return;
    auto* item = new YMenuItem("Not a project file", new YMessage('nuLL'));
    item->SetEnabled(false);
    menu->AddItem(item);
}

void VTextWindow::OpenGoToLine()
{
    // There is at most one Go to Line window per text window. It is reused, and shown again if
    // hidden, until 'GTCo' clears the pointer.
    if (fGoToLine != nullptr) {
        if (fGoToLine->Lock()) {
            if (fGoToLine->IsHidden())
                fGoToLine->Show();
            fGoToLine->Activate(true);
            fGoToLine->Unlock();
        }
        return;
    }
    YPoint corner = Frame().LeftTop() + YPoint(-5, 19);
    fGoToLine = new VGoToLineWindow(this, corner);
    fGoToLine->Show();
}

void VTextWindow::CloseWindow()
{
    // If the user backs out of the save question, the window stays open with its changes.
    if (fView->Changed() && !AskSaveChanges())
        return;
    // By now the changes are saved or given up. Clearing the mark keeps them from counting as
    // unsaved when the posted quit request reaches QuitRequested.
    fView->SetChanged(false);
    PostMessage(Y_QUIT_REQUESTED);
}

void VTextWindow::FindDefinition()
{
    if (fProjectWindow == nullptr) {
        beep();
        return;
    }
    int32 start, end;
    fView->GetSelection(&start, &end);
    YMessage find('FDef');
    find.AddString("Text", std::string(fView->GetString(start, end - start), size_t(end - start)).c_str());
    find.AddPointer("TextWindow", this);
    find.AddString("File", Title());
    fProjectWindow->PostMessage(&find);
}

void VTextWindow::SendFileCommand(uint32 code)
{
    // An open project is enough; the file need not belong to it. A project window that holds the
    // file gets the command, otherwise the application does.
    if (!fProjectOpen || fFile == nullptr)
        return;
    entry_ref ref;
    if (GetRef(&ref) != Y_OK)
        return;
    Save(true);
    YMessage command(code);
    command.AddString("File", Title());
    command.AddRef("TextRef", &ref);
    if (fProjectWindow != nullptr)
        fProjectWindow->PostMessage(&command);
    else
        yeb_app_messenger.SendMessage(&command);
}

void VTextWindow::ProjectOpened(YMessage* message)
{
    void* pointer = nullptr;
    if (fFile != nullptr && message->FindPointer("Project", &pointer) == Y_OK && pointer != nullptr) {
        auto* project = static_cast<YWindow*>(pointer);
        bool isProjectFile = false;
        // The sender may already say that this is a project file; only without that is the
        // application asked to look the ref up in the project.
        if (message->FindBool("IsProjFile", &isProjectFile) == Y_OK && isProjectFile) {
            fProjectWindow = project;
        } else if (IDEApp* app = IDEApp::Shared()) {
            entry_ref ref;
            if (GetRef(&ref) == Y_OK && app->ProjectHoldsFile(project, ref))
                fProjectWindow = project;
        }
    }
    // Set even if the project does not hold this file. So fProjectOpen can be true while
    // fProjectWindow is null, and the menu items test the two separately.
    fProjectOpen = true;
}

void VTextWindow::ProjectClosed(YMessage* message)
{
    void* pointer = nullptr;
    if (message->FindPointer("Project", &pointer) != Y_OK)
        return;
    // Only the address is compared. The project's window may be closing, so nothing is called
    // through the pointer.
    if (pointer == fProjectWindow)
        fProjectWindow = nullptr;
    fProjectOpen = false;
}

// ---- Menus ----

void VTextWindow::MenusBeginning()
{
    UpdateAlternateMenuItems(fMenuBar);
    bool changed = fView->Changed();
    SetItemEnabled(5, changed);
    // Reverting needs both a file to read back and changes to drop.
    SetItemEnabled(7, fFile != nullptr && changed);
    VUndoItem undo{}, redo{};
    fView->UpdateUndoItems(&undo, &redo);
    if (fUndoItem != nullptr) {
        fUndoItem->SetLabel(undo.label.c_str());
        fUndoItem->SetEnabled(undo.enabled);
    }
    if (fRedoItem != nullptr) {
        fRedoItem->SetLabel(redo.label.c_str());
        fRedoItem->SetEnabled(redo.enabled);
    }
    bool selection = fView->HasSelection();
    SetItemEnabled(13, selection);
    // For a file that is not writable, these three items are not touched here and keep the state
    // they already have.
    if (fWritable) {
        SetItemEnabled(12, selection);
        SetItemEnabled(15, selection);
        SetItemEnabled(14, fView->AcceptsPaste());
    }
    UpdateSearchItems();
    bool inProject = fProjectWindow != nullptr;
    bool hasFile = fFile != nullptr;
    SetItemEnabled(1403, inProject);
    SetItemEnabled(1406, fProjectOpen);
    SetItemEnabled(1405, fProjectOpen);
    SetItemEnabled(5005, fProjectOpen);
    SetItemEnabled(1404, inProject);
    SetItemEnabled(1402, hasFile && fProjectOpen);
    SetItemEnabled(1401, hasFile && fProjectOpen);
    SetItemEnabled(1400, hasFile && fProjectOpen);
    // Offered only for a file that an open project does not hold yet.
    SetItemEnabled(1450, !inProject && fProjectOpen && hasFile);
    if (fWindowMenu != nullptr)
        VWindowsMenu::BuildWindowMenu(fWindowMenu);
}

void VTextWindow::UpdateSearchItems()
{
    VFindPanel* find = VFindPanel::Shared();
    // Short names for the table below: s for a selection, f for something to find, w for a
    // writable file. Replacing the selection needs s and w; replacing and finding again needs all
    // three.
    bool s = fView->HasSelection();
    bool f = find != nullptr && find->CanFind();
    bool w = fWritable;
    bool otherFiles = find != nullptr && find->CanSearchOtherFiles();
    SetItemEnabled(1201, f);
    SetItemEnabled(1210, f);
    SetItemEnabled(1202, otherFiles);
    SetItemEnabled(1211, otherFiles);
    SetItemEnabled(1203, s);
    SetItemEnabled(1212, s);
    SetItemEnabled(1204, s);
    SetItemEnabled(1213, s);
    SetItemEnabled(1206, s && f && w);
    SetItemEnabled(1214, s && f && w);
    SetItemEnabled(1205, s && w);
    SetItemEnabled(1207, f && w && find != nullptr && find->CanReplaceAll());
    SetItemEnabled(1216, CanGoBack());
    SetItemEnabled(1215, fProjectWindow != nullptr);
}

// ---- Places ----

void VTextWindow::GoToPlace(YMessage* message)
{
    const void* data = nullptr;
    ssize_t size = 0;
    int32 line = 0;
    // The size must match exactly, because the bytes are copied over a whole TokenRec.
    if (message->FindData("Token", 'Toke', &data, &size) == Y_OK && size == ssize_t(sizeof(TokenRec))) {
        TokenRec token;
        std::memcpy(&token, data, sizeof token);
        // The record comes from a message, so its text is ended and its length held to 0 to 31
        // before either is used.
        token.text[31] = '\0';
        int32 textLength = std::clamp(token.textLength, 0, 31);
        const char* text = fView->Text();
        int32 n = fView->TextLength();
        bool found = false;
        int32 at = 0;
        // The text may have shifted since the token was recorded, so the search works outward from
        // the expected place, up to 999 bytes each way, and the nearest match wins. With offset
        // 500 and textOffset 0 it tries 500, 499, 501, 498, 502 and so on.
        for (int32 i = 0; i < 1000 && !found; ++i) {
            for (int32 sign : {-1, 1}) {
                // At distance 0 both signs mean the same place, so it is tried once.
                if (i == 0 && sign == 1)
                    continue;
                // Worked out in 64 bits, so that extreme offsets in the record cannot overflow;
                // the range test on the next line then rejects them.
                int64 p = int64(token.offset) - token.textOffset + (i == 0 ? 0 : sign * i);
                if (p >= 0 && p < n && p + textLength <= n && std::memcmp(text + p, token.text, size_t(textLength)) == 0) {
                    found = true;
                    at = int32(p);
                    break;
                }
            }
        }
        // Selects the token itself, which may start textOffset bytes into the matched text.
        // Without a match, the recorded line is the best guess left.
        if (found)
            fView->Select(at + token.textOffset, at + token.textOffset + token.length);
        else
            fView->GoToLine(token.line);
        Activate(true);
        fView->ScrollToSelection();
    } else if (message->FindInt32("LineNumber", &line) == Y_OK) {
        fView->GoToLine(line);
        Activate(true);
        fView->ScrollToSelection();
    }
}

void VTextWindow::OpenSelection()
{
    YMessage open('OpSt');
    int32 start, end;
    fView->GetSelection(&start, &end);
    // With only a caret, the message goes out without a "File" field.
    if (start != end) {
        int32 length = fView->TextLength();
        // A double-click tends to stop at the dot, so the selection is stretched over a following
        // extension: with "VTextView" selected in "VTextView.h", end moves past ".h".
        if (end < length && fView->ByteAt(end) == '.') {
            ++end;
            while (end < length && std::isalnum(fView->ByteAt(end)))
                ++end;
        }
        // At most 255 bytes, cut between characters.
        const char* selected = fView->GetString(start, std::min(end - start, 256));
        int32 count = int32(utf8_cut_length(selected, size_t(std::min(end - start, 256)), 255));
        open.AddString("File", std::string(selected, size_t(count)).c_str());
        // Shows the user the stretched name that is being opened.
        fView->Select(start, end);
        // True for a name directly between angle brackets, as in a system include. Testing start
        // first avoids reading before the text.
        bool tree = start > 0 && fView->ByteAt(start - 1) == '<' && fView->ByteAt(end) == '>';
        open.AddBool("Tree", tree);
        entry_ref ref;
        if (GetRef(&ref) == Y_OK)
            open.AddRef("TextRef", &ref);
    }
    yeb_app_messenger.SendMessage(&open);
}

void VTextWindow::SetRememberSelection(bool remember)
{
    SharedState& shared = Shared();
    shared.lock.Lock();
    shared.rememberSelection = remember;
    shared.lock.Unlock();
}

bool VTextWindow::RememberSelection()
{
    SharedState& shared = Shared();
    shared.lock.Lock();
    bool remember = shared.rememberSelection;
    shared.lock.Unlock();
    return remember;
}

void VTextWindow::RememberFolder(YEntry* entry)
{
    SharedState& shared = Shared();
    shared.lock.Lock();
    // Only the first usable folder is taken here; RememberSavePanel is what replaces it later.
    if (!shared.hasDefaultFolder && entry != nullptr) {
        YEntry parent;
        entry_ref ref;
        if (entry->GetParent(&parent) == Y_OK && parent.GetRef(&ref) == Y_OK) {
            shared.defaultFolder = ref;
            shared.hasDefaultFolder = true;
        }
    }
    shared.lock.Unlock();
}

void VTextWindow::RememberPosition(VTextWindow* window)
{
    SharedState& shared = Shared();
    shared.lock.Lock();
    if (window->Lock()) {
        entry_ref ref;
        if (window->GetRef(&ref) == Y_OK) {
            // Drops the oldest place before adding, so the list never exceeds 10.
            if (shared.goBack.size() >= 10)
                shared.goBack.erase(shared.goBack.begin());
            SharedState::Place place;
            place.file = ref;
            place.line = window->fView->CurrentLine();
            place.title = window->Title();
            int32 start, end;
            window->fView->GetSelection(&start, &end);
            int32 n = 0;
            // Counts the bytes from the selection's start to the end of its line or of the text,
            // stopping at 512.
            while (n < 512 && start + n < window->fView->TextLength() && window->fView->ByteAt(start + n) != '\n')
                ++n;
            // The zeroing matters: it ends the copied text and leaves textOffset 0, which tells
            // GoToPlace that the text begins at the selection itself.
            std::memset(&place.token, 0, sizeof place.token);
            place.token.line = place.line;
            place.token.offset = start;
            place.token.length = end - start;
            // At most 31 bytes are kept, so that a closing zero still fits: 10 bytes before the
            // line's end give 10, while 80 give 31.
            place.token.textLength = std::min(n, 31);
            std::memcpy(place.token.text, window->fView->GetString(start, place.token.textLength),
                size_t(place.token.textLength));
            shared.goBack.push_back(place);
        }
        window->Unlock();
    }
    shared.lock.Unlock();
}

void VTextWindow::GoBack()
{
    SharedState& shared = Shared();
    shared.lock.Lock();
    if (!shared.goBack.empty()) {
        // Copied out before pop_back destroys the entry, as the message below still needs its ref
        // and token.
        SharedState::Place place = shared.goBack.back();
        shared.goBack.pop_back();
        YMessage open('OpFi');
        open.AddRef("refs", &place.file);
        // Uses the name, type and size that GoToPlace checks for, so the window showing the file
        // can find the place again even after edits.
        open.AddData("Token", 'Toke', &place.token, sizeof place.token);
        yeb_app_messenger.SendMessage(&open);
    }
    shared.lock.Unlock();
}

bool VTextWindow::DefaultSaveFolder(entry_ref* folder)
{
    SharedState& shared = Shared();
    shared.lock.Lock();
    bool has = shared.hasDefaultFolder;
    // Without a remembered folder the caller's ref is left as it was, and false is returned.
    if (has)
        *folder = shared.defaultFolder;
    shared.lock.Unlock();
    return has;
}

YRect VTextWindow::SavePanelFrame()
{
    SharedState& shared = Shared();
    shared.lock.Lock();
    YRect frame = shared.panelFrame;
    shared.lock.Unlock();
    return frame;
}

void VTextWindow::RememberSavePanel(const entry_ref& folder, YRect frame)
{
    SharedState& shared = Shared();
    shared.lock.Lock();
    // A ref without a name leaves the remembered folder alone; the panel's frame is stored either
    // way.
    if (folder.name != nullptr) {
        shared.defaultFolder = folder;
        shared.hasDefaultFolder = true;
    }
    shared.panelFrame = frame;
    shared.lock.Unlock();
}

bool VTextWindow::CanGoBack()
{
    SharedState& shared = Shared();
    shared.lock.Lock();
    bool can = !shared.goBack.empty();
    shared.lock.Unlock();
    return can;
}

// ---- The platform window's hooks ----

void VTextWindow::Zoom(YPoint, float, float)
{
    YRect screen = YScreen(this).Frame();
    // The size the platform suggests is ignored. On a screen whose bottom is 767, the zoomed frame
    // runs from (5, 25) to (640, 762).
    YRect zoom(5, 25, 640, screen.bottom - 5);
    // A window not at the zoomed frame has its frame stored and is zoomed; the next call finds it
    // there and goes back. fAtUserFrame makes the call after that zoom again, even if the two
    // frames are equal.
    if (fAtUserFrame || Frame() != zoom) {
        fUserFrame = Frame();
        MoveTo(zoom.LeftTop());
        ResizeTo(zoom.Width(), zoom.Height());
        fAtUserFrame = false;
    } else {
        MoveTo(fUserFrame.LeftTop());
        ResizeTo(fUserFrame.Width(), fUserFrame.Height());
        fAtUserFrame = true;
    }
}

void VTextWindow::ScreenChanged(YRect, color_space space)
{
    fView->UseOffscreenFor(space);
}

void VTextWindow::WindowActivated(bool active)
{
    YWindow::WindowActivated(active);
    if (active) {
        VWindowsMenu::WindowActivated(this);
        // Half a second, in microseconds. Pulses run only while the window is active; the 0 below
        // stops them.
        SetPulseRate(500000);
        YPoint where;
        uint32 buttons = 0;
        fView->GetMouse(&where, &buttons, false);
        // Over the text the cursor is left to the view; elsewhere the hand replaces whatever the
        // previously active window had set.
        if (!fView->Bounds().Contains(where) && yeb_app != nullptr)
            yeb_app->SetCursor(Y_HAND_CURSOR);
    } else {
        SetPulseRate(0);
    }
}

bool VTextWindow::QuitRequested()
{
    // A panel that is no longer showing still exists as an object; it is disposed of first so that
    // it does not block the quit below.
    if (fSavePanel != nullptr && !fSavePanel->IsShowing())
        CloseSavePanel();
    // An open save panel means that a save is still undecided, so the quit is refused. The panel
    // is activated after the window so that it ends up in front.
    if (fSavePanel != nullptr) {
        Activate(true);
        if (YWindow* panel = fSavePanel->Window())
            panel->Activate(true);
        return false;
    }
    if (!AskSaveChanges())
        return false;
    IDEApp* app = IDEApp::Shared();
    // Asked last, after the save question. With no application object there is nobody to object,
    // and the window may close.
    return app == nullptr || app->CanCloseTextWindow(this);
}
