#include "TIconWindow.h"

#include "GlyphsmithDefs.h"
#include "TIconView.h"

#include "AppDefs.h"
#include "FilePanel.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "YApplication.h"
#include "YMessage.h"

#include <cstdio>

namespace {

enum class Target { Application, Window };

struct MenuRow {
    const char* label;   // nullptr: a separator
    char shortcut;
    uint32 message;
    Target target;
};

const MenuRow kFileMenu[] = {
    {"About Glyphsmith", 0, Y_ABOUT_REQUESTED, Target::Application},
    {nullptr, 0, 0, Target::Window},
    {"New", 'N', kNewWindow, Target::Application},
    {"Open", 'O', kShowOpenPanel, Target::Application},
    {"Close", 'W', Y_QUIT_REQUESTED, Target::Window},
    {"Save", 'S', kSaveIcons, Target::Window},
    {"Save As...", 0, kSaveIconsAs, Target::Window},
};

const MenuRow kEditMenu[] = {
    {"Undo", 'Z', kUndo, Target::Window},
    {nullptr, 0, 0, Target::Window},
    {"Cut", 'X', kCut, Target::Window},
    {"Copy", 'C', kCopy, Target::Window},
    {"Paste", 'V', kPaste, Target::Window},
    {"Clear", 0, kClear, Target::Window},
    {nullptr, 0, 0, Target::Window},
    {"Select All", 'A', kSelectAll, Target::Window},
};

const MenuRow kIconMenu[] = {
    {"Create", 'K', kCreateIcon, Target::Window},
    {"Delete", 'D', kDeleteIcon, Target::Window},
};

const char* const kModeLabels[] = {
    "OP_Copy", "OP_Over", "OP_Erase", "OP_Invert", "OP_Add", "OP_Subtract", "OP_Blend", "OP_Min", "OP_Max",
};

template <size_t N>
YMenu* build_menu(const char* title, const MenuRow (&rows)[N])
{
    auto* menu = new YMenu(title);
    for (const MenuRow& row : rows) {
        if (row.label == nullptr) {
            menu->AddSeparatorItem();
            continue;
        }
        auto* item = new YMenuItem(row.label, new YMessage(row.message), row.shortcut);
        if (row.target == Target::Application)
            item->SetTarget(yeb_app);
        menu->AddItem(item);
    }
    return menu;
}

}   // namespace

TIconWindow::TIconWindow(YRect frame, const entry_ref* ref, IconPalettes* palettes, IconClipboard* clipboard)
    : YWindow(frame, "Icon", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE), fClipboard(clipboard)
{
    SetPulseRate(100000);
    auto* bar = new YMenuBar(YRect(0, 0, 32767, 15), "menubar");
    fFileMenu = build_menu("File", kFileMenu);
    fEditMenu = build_menu("Edit", kEditMenu);
    fIconMenu = build_menu("Icon", kIconMenu);
    bar->AddItem(fFileMenu);
    bar->AddItem(fEditMenu);
    bar->AddItem(fIconMenu);
    auto* pen = new YMenu("Pen");
    fSizeMenu = new YMenu("Size");
    for (int i = 0; i <= 7; i++) {
        char label[8];
        snprintf(label, sizeof label, "%d", i);
        fSizeMenu->AddItem(new YMenuItem(label, new YMessage(kPenSize), char('0' + i)));
    }
    fModeMenu = new YMenu("Mode");
    for (uint32 i = 0; i < sizeof kModeLabels / sizeof kModeLabels[0]; i++)
        fModeMenu->AddItem(new YMenuItem(kModeLabels[i], new YMessage(kModeCopy + i)));
    pen->AddItem(fSizeMenu);
    pen->AddItem(fModeMenu);
    bar->AddItem(pen);

    Lock();
    AddChild(bar);
    float barHeight = bar->Bounds().Height();
    ResizeBy(0, barHeight + 1);
    YRect viewFrame = Bounds();
    viewFrame.top = barHeight + 1;
    fView = new TIconView(viewFrame, ref, palettes, clipboard);
    AddChild(fView);   // reads the file
    Unlock();
    AddShortcut('N', Y_COMMAND_KEY, new YMessage(kNewWindow));
    AddShortcut('O', Y_COMMAND_KEY, new YMessage(kShowOpenPanel));
}

TIconWindow::~TIconWindow() = default;

void TIconWindow::ShowUnlessFailed()
{
    if (fView->OpenFailed() == 0) {
        Show();
        return;
    }
    // The reader has reported why; the window goes without being shown.
    Run();
    PostMessage(Y_QUIT_REQUESTED);
}

void TIconWindow::DispatchMessage(YMessage* message, YHandler* handler)
{
    YWindow::DispatchMessage(message, handler);
    Flush();
}

void TIconWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kNewWindow:
        case kShowOpenPanel:
            yeb_app->PostMessage(message->what);
            break;
        case kSavePanelAnswer:
            fView->SaveRequested(message);
            break;
        case kSaveIcons:
            if (fView->HasFile()) {
                fView->WriteIcons();
                break;
            }
            [[fallthrough]];
        case kSaveIconsAs: {
            if (fSavePanel == nullptr) {
                YMessenger self(this);
                fSavePanel = std::make_unique<YFilePanel>(Y_SAVE_PANEL, &self, nullptr, 0, false, nullptr, nullptr,
                    false, true);
                if (fSavePanel->Window()->Lock()) {
                    fSavePanel->Window()->SetTitle("Glyphsmith: Save");
                    fSavePanel->Window()->Unlock();
                }
            }
            fSavePanel->Show();
            break;
        }
        case kRawPixels:
            // Other programs address the window; its view takes the pixels.
            fView->MessageReceived(message);
            break;
        case kUndo: fView->UndoLast(); break;
        case kCut: fView->CutIcon(); break;
        case kCopy: fView->CopyIcon(); break;
        case kPaste: fView->PasteIcon(); break;
        case kClear: fView->ClearIcon(); break;
        case kSelectAll: fView->SelectWholeIcon(); break;
        case kCreateIcon: fView->CreateIcon(); break;
        case kDeleteIcon: fView->DeleteIcon(); break;
        case kPenSize: {
            YMenuItem* marked = fSizeMenu->ItemAt(fView->LineSize());
            if (marked != nullptr)
                marked->SetMarked(false);
            void* source = nullptr;
            if (message->FindPointer("source", &source) == Y_OK && source != nullptr)
                fView->SetLineSize(static_cast<YMenuItem*>(source)->Label()[0] - '0');
            break;
        }
        default:
            if (message->what >= kModeCopy && message->what <= kModeMax) {
                YMenuItem* marked = fModeMenu->FindItem(uint32(fView->DrawMode()));
                if (marked != nullptr)
                    marked->SetMarked(false);
                fView->SetMode(int32(message->what));
                break;
            }
            YWindow::MessageReceived(message);
    }
}

bool TIconWindow::QuitRequested()
{
    if (!fView->OkToClose())
        return false;
    yeb_app->PostMessage(kWindowClosed);
    return true;
}

void TIconWindow::MenusBeginning()
{
    fFileMenu->FindItem(kSaveIcons)->SetEnabled(fView->Dirty());
    fEditMenu->FindItem(kUndo)->SetEnabled(fView->HasUndo());
    fEditMenu->FindItem(kPaste)->SetEnabled(fClipboard->hasData);
    fIconMenu->FindItem(kCreateIcon)->SetEnabled(fView->IconCount() < 6);
    fIconMenu->FindItem(kDeleteIcon)->SetEnabled(fView->IconCount() != 1);
    for (int32 i = 0; i < fSizeMenu->CountItems(); i++)
        fSizeMenu->ItemAt(i)->SetMarked(fSizeMenu->ItemAt(i)->Label()[0] - '0' == fView->LineSize());
    for (int32 i = 0; i < fModeMenu->CountItems(); i++)
        fModeMenu->ItemAt(i)->SetMarked(fModeMenu->ItemAt(i)->Message()->what == uint32(fView->DrawMode()));
}

void TIconWindow::WindowActivated(bool active)
{
    fView->MakeFocus(active);
}
