#include "installer/PreviewWindow.h"

#include <sys/stat.h>

#include "Button.h"
#include "CheckBox.h"
#include "InterfaceDefs.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "StringView.h"
#include "YMessage.h"
#include "ground/SystemRoot.h"
#include "installer/Archive.h"
#include "installer/FindChoiceWindow.h"
#include "installer/InstallContext.h"
#include "installer/InstallWindow.h"
#include "installer/InterfaceBitmaps.h"
#include "installer/LabelView.h"
#include "installer/UninstallWindow.h"
#include "installer/WindowUtils.h"

namespace installer {

namespace {

const char* const kPreviewText = "The following items will be installed. Clicking the "
    "\"Continue\" button will install items in the indicated locations.";

void AddRows(TreeItem* parent, const PTreeItem& row)
{
    for (const auto& child : row.children) {
        bool file = child->kind == PTreeItem::kFile;
        auto* item = new CTreeItem(child->label.c_str(), file ? gFileIcon : gFolderIcon);
        parent->AddChild(item, TreeItem::kAppend);
        AddRows(item, *child);
    }
}

}   // namespace

// #pragma mark - the preview

FileTree::FileTree(YRect frame)
    :
    TreeView(frame, "filetree", "", new YMessage('????'), Y_FOLLOW_ALL,
        Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE)
{
    SelectAll(true);
}

void FileTree::MessageReceived(YMessage* message)
{
    if (message->what == kMsgSelectAll) {
        SelectAll(true);
        Invalidate();
        return;
    }
    TreeView::MessageReceived(message);
}

void FileTree::MouseDown(YPoint where)
{
    if (Window() != nullptr && Window()->CurrentMessage() != nullptr) {
        YMessage* message = Window()->CurrentMessage();
        int32 modifiers = 0;
        message->FindInt32("modifiers", &modifiers);
        message->RemoveName("modifiers");
        message->AddInt32("modifiers", modifiers | Y_COMMAND_KEY);
    }
    TreeView::MouseDown(where);
}

void FileTree::KeyDown(const char* bytes, int32 numBytes)
{
    YScrollBar* vertical = VerticalBar();
    YScrollBar* horizontal = HorizontalBar();
    float height = Bounds().Height();
    YScrollBar* bar = nullptr;
    float delta = 0;
    switch (numBytes > 0 ? bytes[0] : 0) {
        case Y_DOWN_ARROW: bar = vertical; delta = 19; break;
        case Y_UP_ARROW: bar = vertical; delta = -19; break;
        case Y_PAGE_DOWN: bar = vertical; delta = height - 19; break;
        case Y_PAGE_UP: bar = vertical; delta = -(height - 19); break;
        case Y_RIGHT_ARROW: bar = horizontal; delta = 19; break;
        case Y_LEFT_ARROW: bar = horizontal; delta = -19; break;
        default:
            TreeView::KeyDown(bytes, numBytes);
            return;
    }
    if (bar != nullptr)
        bar->SetValue(bar->Value() + delta);
}

void FillFileTree(TreeView* tree, const PTreeItem& root)
{
    AddRows(tree->Root(), root);
    tree->Update(true);
}

PreviewWind::PreviewWind(FileTree* tree, bool* cancelled)
    :
    YWindow(YRect(0, 0, 300, 380), "Preview Install", Y_TITLED_WINDOW, 0),
    fCancelled(cancelled)
{
    Lock();
    *fCancelled = true;
    PlaceWindow(this, 0.4f, 0.2f);
    AddChild(new PreviewView(Bounds(), tree));
    AddShortcut('A', 0, new YMessage(kMsgSelectAll), tree);
    Unlock();
}

void PreviewWind::Go()
{
    Show();
    Lock();
    WaitForLooper(this);
}

bool PreviewWind::QuitRequested()
{
    return true;
}

PreviewView::PreviewView(YRect frame, FileTree* tree)
    :
    YView(frame, "fileview", Y_FOLLOW_ALL, Y_WILL_DRAW),
    fTree(tree)
{
}

void PreviewView::AttachedToWindow()
{
    YView::AttachedToWindow();
    SetViewColor(230, 230, 230);
    YRect b = Bounds();
    YRect r = b.InsetByCopy(8, 8);
    AddChild(new LabelView(YRect(r.left + 40, r.top, r.right, r.top + 40), kPreviewText));
    fTree->MoveTo(r.left, r.top + 52);
    fTree->ResizeTo(r.right - 14 - r.left, b.bottom - 68 - (r.top + 52));
    auto* scroller = new YScrollView("scroller", fTree, Y_FOLLOW_ALL, 0, true, true,
        Y_FANCY_BORDER);
    AddChild(scroller);
    fTree->SetScrollBars(scroller->ScrollBar(Y_HORIZONTAL), scroller->ScrollBar(Y_VERTICAL));
    fTree->MakeFocus(true);
    YRect s = scroller->Frame();
    YRect goFrame(s.right - 6 - 80, s.bottom + 16, s.right - 6, s.bottom + 36);
    auto* go = new YButton(goFrame, "continuebtn", "Continue", new YMessage(Y_QUIT_REQUESTED),
        Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM, Y_WILL_DRAW | Y_NAVIGABLE);
    auto* cancel = new YButton(goFrame.OffsetByCopy(-80 - 36, 0), "cancelbtn", "Cancel",
        new YMessage(Y_QUIT_REQUESTED), Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM,
        Y_WILL_DRAW | Y_NAVIGABLE);
    AddChild(cancel);
    AddChild(go);
    go->SetTarget(this);
    cancel->SetTarget(Window());
    Window()->SetDefaultButton(go);
    YRect frame = Window()->Frame();
    Window()->SetSizeLimits(frame.Width(), 8192, frame.Height() / 2, 8192);
}

void PreviewView::MessageReceived(YMessage* message)
{
    if (message->what == Y_QUIT_REQUESTED) {
        static_cast<PreviewWind*>(Window())->Continue();
        Window()->PostMessage(Y_QUIT_REQUESTED);
        return;
    }
    YView::MessageReceived(message);
}

void PreviewView::Draw(YRect update)
{
    YView::Draw(update);
    if (gYellowIcon == nullptr)
        return;
    SetDrawingMode(Y_OP_OVER);
    DrawBitmap(gYellowIcon, YPoint(8, 8));
    SetDrawingMode(Y_OP_COPY);
}

// #pragma mark - the patches

PatchListView::PatchListView(YRect frame, std::vector<std::string> paths)
    :
    SimpleListView(frame, "patchlisting", Y_FOLLOW_ALL, Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE)
{
    for (std::string& path : paths) {
        fRows.push_back(std::make_unique<StringItem>(std::move(path)));
        fList.AddItem(static_cast<ListItem*>(fRows.back().get()));
    }
    SetItemList(&fList);
    SetMultipleSelect(false);
}

PatchListView::~PatchListView() = default;

void PatchListView::MouseDown(YPoint)
{
}

void PatchListView::SelectionChanged()
{
}

void PatchListView::InvokeItem(int32)
{
}

void PatchListView::DrawItem(YRect, int32 index, YRect* frame)
{
    if (index < 0 || index >= (int32)fRows.size())
        return;
    FillRect(*frame, Y_SOLID_LOW);
    DrawString(fRows[(size_t)index]->text.c_str(), YPoint(6, frame->bottom - BaselineOffset() + 1));
}

PatchInfoWind::PatchInfoWind(const std::vector<ArchivePatchItem>& patches, bool* accepted,
    bool* deleteOriginals)
    :
    YWindow(YRect(0, 0, 360, 270), "Patching Status", Y_TITLED_WINDOW, 0),
    fAccepted(accepted),
    fDelete(deleteOriginals)
{
    Lock();
    *fDelete = true;
    *fAccepted = false;
    PlaceWindow(this, 0.5f, 0.333f);
    AddChild(new PatchInfoView(Bounds(), patches));
    Unlock();
}

void PatchInfoWind::Go()
{
    Show();
    Lock();
    WaitForLooper(this);
}

void PatchInfoWind::MessageReceived(YMessage* message)
{
    if (message->what == 'delO') {
        void* source = nullptr;
        if (message->FindPointer("source", &source) == Y_OK && source != nullptr)
            *fDelete = static_cast<YControl*>(source)->Value() != 0;
        return;
    }
    YWindow::MessageReceived(message);
}

bool PatchInfoWind::QuitRequested()
{
    void* source = nullptr;
    *fAccepted = CurrentMessage() != nullptr
        && CurrentMessage()->FindPointer("source", &source) == Y_OK && source != nullptr
        && source == FindView("continuebutton");
    return YWindow::QuitRequested();
}

PatchInfoView::PatchInfoView(YRect frame, const std::vector<ArchivePatchItem>& patches)
    :
    YView(frame, "patchinfo", Y_FOLLOW_ALL, Y_WILL_DRAW)
{
    SetViewColor(230, 230, 230);
    YRect r = Bounds().InsetByCopy(16, 12);
    YRect goFrame(r.right - 75, r.bottom - 26, r.right, r.bottom);
    AddChild(new YButton(goFrame, "continuebutton", "Continue", new YMessage(Y_QUIT_REQUESTED),
        Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM, Y_WILL_DRAW | Y_NAVIGABLE));
    AddChild(new YButton(goFrame.OffsetByCopy(-110, 0), "cancelbutton", "Cancel",
        new YMessage(Y_QUIT_REQUESTED), Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM,
        Y_WILL_DRAW | Y_NAVIGABLE));
    auto* remove = new YCheckBox(YRect(r.left, r.bottom - 52, r.left + 200, r.bottom - 38),
        "deleteoriginals", "Delete Original Files", new YMessage('delO'),
        Y_FOLLOW_LEFT | Y_FOLLOW_BOTTOM, Y_WILL_DRAW | Y_NAVIGABLE);
    remove->SetValue(1);
    AddChild(remove);
    AddChild(new YStringView(YRect(r.left, r.top, r.right, r.top + 16), "label",
        "Patches will be applied to the following:"));
    std::vector<std::string> paths;
    for (const ArchivePatchItem& patch : patches) {
        struct stat st;
        if (!patch.target.empty() && stat(patch.target.c_str(), &st) == 0)
            paths.push_back(unmap_system_path(patch.target));
    }
    auto* list = new PatchListView(YRect(r.left + 2, r.top + 30, r.right - 14 - 2, r.bottom - 62),
        std::move(paths));
    AddChild(new YScrollView("scroller", list, Y_FOLLOW_ALL, 0, false, true, Y_FANCY_BORDER));
}

void PatchInfoView::AllAttached()
{
    if (auto* go = dynamic_cast<YButton*>(FindView("continuebutton")))
        Window()->SetDefaultButton(go);
    YView::AllAttached();
    if (auto* remove = dynamic_cast<YControl*>(FindView("deleteoriginals")))
        remove->SetTarget(Window());
}

}   // namespace installer
