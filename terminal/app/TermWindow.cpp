// The terminal window: node rings, layout, menus, settings and switching.

#include "TermWindow.h"

#include "TermCommands.h"
#include "TermPanels.h"
#include "TermSettings.h"

#include "Alert.h"
#include "Font.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Screen.h"
#include "TermData.h"
#include "YList.h"
#include "YMessageFilter.h"
#include "YRoster.h"
#include "YShell.h"
#include "YTermView.h"
#include "YTermio.h"
#include "YTimer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace W {

namespace {

using namespace term;

// The scroll bar posts these on its own node to the view's scroller, so they never pass through
// the switch statements of Obj.
enum : uint32 {
    kHoldOutput = 100,
    kEndHold = 117,
    kScrollTo = 118,
};

// The menus, as the bar lists them: label, code, command key (only without
// -meta); a null label is a separator.
struct MenuEntry {
    const char* label;
    uint32 what;
    char shortcut;
};
const MenuEntry kTerminalMenu[] = {
    {"Switch Terminals", kNext, 'G'},
    {"Start New Terminal", kNew, 'N'},
};
const MenuEntry kEditMenu[] = {
    {"Copy", kCopy, 'C'},
    {"Paste", kPaste, 'V'},
    {nullptr, 0, 0},
    {"Select All", kSelectAll, 'A'},
    {"Clear All", kClearAll, 0},
};
const MenuEntry kWindowSizeMenu[] = {
    {"80x24", kSize80x24, 0},
    {"80x25", kSize80x25, 0},
    {"132x24", kSize132x24, 0},
    {"132x25", kSize132x25, 0},
};
const MenuEntry kSettingsMenu[] = {
    {"Font Size...", kFontSize, 0},
    {"Tab Width...", kTabWidth, 0},
    {"Color...", kColor, 0},
    {nullptr, 0, 0},
    {"Save as Defaults", kSaveDefaults, 0},
    {"Save as Settings File...", kSaveFile, 0},
};

// N is deduced from the array reference, so a row added to a table is picked up without a count to
// maintain.
template <size_t N>
void AddEntries(YMenu* menu, const MenuEntry (&entries)[N], bool meta)
{
    for (const MenuEntry& entry : entries) {
        if (entry.label == nullptr) {
            menu->AddItem(new YSeparatorItem);
            continue;
        }
        // With meta the Command keys belong to the program in the terminal, so no item may claim
        // one. Otherwise Command+C could run Copy instead of reaching MetaFilter's ESC
        // translation.
        menu->AddItem(new YMenuItem(entry.label, new YMessage(entry.what), meta ? 0 : entry.shortcut));
    }
}

// With -meta: Command+key reaches the view as ESC and the key's bytes.
filter_result MetaFilter(YMessage* message, YHandler**, YMessageFilter*)
{
    int32 modifiers = 0;
    if (message->FindInt32("modifiers", &modifiers) != Y_OK || !(modifiers & Y_COMMAND_KEY))
        return Y_DISPATCH_MESSAGE;
    // The Command bits go, so the view handles the event as an ordinary key whose bytes happen to
    // start with ESC. Other modifiers stay.
    modifiers &= ~int32(Y_COMMAND_KEY | Y_LEFT_COMMAND_KEY | Y_RIGHT_COMMAND_KEY);
    message->ReplaceInt32("modifiers", modifiers);
    std::vector<int8> bytes;
    int8 byte;
    for (int32 i = 0; message->FindInt8("byte", i, &byte) == Y_OK; i++)
        bytes.push_back(byte);
    // An empty list has no last byte: back() and end() - 1 below need at least one.
    if (bytes.empty())
        return Y_DISPATCH_MESSAGE;
    // Shifted one place on, ESC first; the last one again at the end,
    // masked to a control character when Control is held.
    int8 last = bytes.back();
    if (modifiers & Y_CONTROL_KEY)
        last &= 0x1F;
    // Command+x turns {0x78} into {0x1B, 0x78}. With Control also held, a last byte of 0x63
    // becomes 0x63 & 0x1F = 0x03, giving {0x1B, 0x03}.
    std::vector<int8> shifted;
    shifted.push_back(0x1B);
    shifted.insert(shifted.end(), bytes.begin(), bytes.end() - 1);
    shifted.push_back(last);
    // The array grows by one entry, so it is removed and added afresh rather than replaced item by
    // item.
    message->RemoveName("byte");
    for (int8 b : shifted)
        message->AddInt8("byte", b);
    // The "bytes" string is rebuilt as well, so that both forms of the key in the message agree.
    std::string text(shifted.begin(), shifted.end());
    message->ReplaceString("bytes", text.c_str());
    return Y_DISPATCH_MESSAGE;
}

}   // namespace

// ---- SB

SB::SB(YRect frame, const RNode& viewScroller)
    : YScrollBar(frame, "SB", nullptr, 0, 0, Y_VERTICAL)
{
    // This is only the direction from bar to view; Obj's constructor joins the view's scroller
    // back to fNode. The timer node is joined to itself, so a tick posted on it returns to this
    // bar.
    fNode.Connect(viewScroller);
    fTimerNode.Connect(fTimerNode);
}

void SB::AttachedToWindow()
{
    YScrollBar::AttachedToWindow();
    // Binding waits until here because Window() is null before the bar is attached.
    fNode.Bind(this, Window(), "SB");
    fTimerNode.Bind(this, Window(), "SB::timer");
}

void SB::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 's&l': {
        int32 small = 0, large = 0;
        message->FindInt32("s", &small);
        message->FindInt32("l", &large);
        SetSteps(float(small), float(large));
        return;
    }
    // The view reports its position and range here. During a hold the report is dropped, so output
    // cannot pull the knob away from the user's drag.
    case 'v&r': {
        if (fHolding)
            return;
        int32 value = 0, range = 0;
        float proportion = 1;
        message->FindInt32("v", &value);
        message->FindInt32("r", &range);
        message->FindFloat("", &proportion);
        // The setters below can call ValueChanged. The flag stops it from taking the view's own
        // update for a user's drag and starting a hold.
        fSetting = true;
        SetRange(0, float(range));
        SetProportion(proportion);
        SetValue(float(value));
        fSetting = false;
        return;
    }
    // The end of a drag is found by polling: while a button is down, each tick posts the next one.
    // The hold therefore outlasts the release by up to one delay, and kEndHold then lets the view
    // go on.
    case kScrollTick: {
        uint32 buttons = 0;
        YPoint where;
        GetMouse(&where, &buttons, false);
        if (buttons != 0) {
            YTimer::Post(fTimerNode, new YMessage(kScrollTick), 500000);
            return;
        }
        fHolding = false;
        fNode.PostMessage(kEndHold);
        return;
    }
    default:
        YScrollBar::MessageReceived(message);
        return;
    }
}

void SB::ValueChanged(float value)
{
    // Only the first change of a drag enters here. fHolding keeps later changes from starting a
    // second chain of ticks, and kHoldOutput is posted ahead of the first scroll position.
    if (!fSetting && !fHolding) {
        fHolding = true;
        fNode.PostMessage(kHoldOutput);
        YTimer::Post(fTimerNode, new YMessage(kScrollTick), 500000);
    }
    YMessage* scroll = new YMessage(kScrollTo);
    scroll->AddInt32("", int32(value));
    fNode.PostMessage(scroll);
}

// ---- Border

Border::Border(YRect frame, const RNode& node)
    : YView(frame, "Border", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW), fNode(node)
{
    SetViewColor(255, 255, 255);
}

void Border::AttachedToWindow()
{
    fNode.Bind(this, Window(), "Border");
}

void Border::MessageReceived(YMessage* message)
{
    // The message code is itself the colour index, with no data field: a code of 7 means
    // ColorForIndex(7). Such messages arrive through the default case of Obj::FromView.
    if (message->what < 256) {
        rgb_color color;
        YTermView::ColorForIndex(uint8(message->what), &color.red, &color.green, &color.blue);
        color.alpha = 255;
        SetViewColor(color);
        // Setting the view colour does not repaint what is already on screen, so a redraw is
        // requested.
        Invalidate();
        return;
    }
    YView::MessageReceived(message);
}

// ---- View

View::View(Obj* window, const RNode& node)
    : RNodeHandler(node), fWindow(window)
{
}

// A handler of its own keeps the view's messages apart from the window's. Codes such as kEdit,
// kFontName and kPreferences mean one thing from a menu or the program and another as the view's
// answer.
void View::MessageReceived(YMessage* message)
{
    fWindow->FromView(message);
}

// ---- Win

Win::Win(YRect frame, const char* title, const RNode& node)
    : YWindow(frame, title, Y_TITLED_WINDOW, 0), RNode(node)
{
}

void Win::Minimize(bool minimize)
{
    // The state is kept for kActivate, which passes the request to another terminal while this
    // window is minimized.
    fMinimized = minimize;
    YWindow::Minimize(minimize);
}

void Win::WindowActivated(bool active)
{
    if (active)
        fMinimized = false;
    YWindow::WindowActivated(active);
}

// ---- Obj

float Obj::MenuBarHeight()
{
    // Measured once and then kept; -1 means not measured yet. The bar gets its height only inside
    // a window, so a window that is never shown is made for it.
    static float height = -1;
    if (height >= 0)
        return height;
    auto* hidden = new YWindow(YRect(), "", Y_TITLED_WINDOW, 0);
    auto* bar = new YMenuBar(YRect(), "MB");
    bar->AddItem(new YMenuItem("Terminal", nullptr));
    hidden->Lock();
    hidden->AddChild(bar);
    // Bounds are inclusive, hence the + 1: a bottom of 18 gives a height of 19. The cast drops any
    // fraction, keeping the layout on whole pixels.
    height = float(int(bar->Bounds().bottom + 1));
    // Quit needs the lock taken above and destroys the window together with the bar, so neither
    // may be used afterwards.
    hidden->Quit();
    return height;
}

// Turns the size of the text area into a window frame by adding the menu bar, the border on both
// sides and the scroll bar. Rectangles include their last pixel, hence the - 1. The constructor
// does the reverse, so a change here must be made there too.
YRect Obj::FrameFor(YPoint leftTop, float w, float h)
{
    float m = MenuBarHeight();
    float width = w + 2 * kBorder + kScrollBarWidth;
    float height = m + h + 2 * kBorder;
    return YRect(leftTop.x, leftTop.y, leftTop.x + width - 1, leftTop.y + height - 1);
}

Obj::Obj(YRect frame, const char* title, const RNode& node, bool meta)
    : Win(frame, title, node)
{
    float m = MenuBarHeight();
    float w = frame.Width() + 1 - 2 * kBorder - kScrollBarWidth;
    float h = frame.Height() + 1 - m - 2 * kBorder;

    // The three rings of the tty layer, then the view's links.
    fViewData.Connect(fDataIn);
    // Each Connect joins one direction only, so a ring needs its last call to close it. Data runs
    // from the view through YTermio to the shell, and back through YTermio to the view.
    fDataIn.Connect(fShellData);
    fShellData.Connect(fDataOut);
    fDataOut.Connect(fViewData);
    fViewAck.Connect(fReqIn);
    fReqIn.Connect(fShellReq);
    fShellReq.Connect(fReqOut);
    fReqOut.Connect(fViewAck);
    fViewControl.Connect(fCtlIn);
    fCtlIn.Connect(fShellCtl);
    fShellCtl.Connect(fCtlOut);
    fCtlOut.Connect(fViewControl);
    // Joined both ways: what the window side posts reaches the view, and what the view posts on
    // its boss node arrives at fViewHandler.
    fViewBoss.Connect(fViewLink);
    fViewLink.Connect(fViewBoss);
    // One way only. Answers to messages sent here come back over fViewLink to FromView, not to
    // this node.
    fMenuToView.Connect(fViewBoss);

    fTermio = std::make_unique<YTermio>(fDataIn, fDataOut, fReqIn, fReqOut, fCtlIn, fCtlOut);
    fShell = std::make_unique<YShell::Obj>(fShellData, fShellReq, fShellCtl);

    // The literals 5 and 6 here and for the scroll bar stand for the border on both sides, so they
    // fit only while 2 * kBorder is 6.
    fBorder = new Border(YRect(0, m, w + 5, m + h + 5), fBorderNode);
    fView = new YTermView(YRect(kBorder, kBorder, kBorder + w - 1, kBorder + h - 1), fViewData, fViewAck,
        fViewScroller, fViewBoss, fViewControl);
    fScrollBar = new SB(YRect(w + 6, m, w + 6 + kScrollBarWidth - 1, m + h + 5), fViewScroller);
    fScrollBar->SetResizingMode(Y_FOLLOW_RIGHT | Y_FOLLOW_TOP_BOTTOM);
    // The return direction can be joined only now, since the bar and its node have just been
    // created.
    fViewScroller.Connect(fScrollBar->fNode);
    BuildMenus(meta);

    Lock();
    AddChild(fMenuBar);
    AddChild(fBorder);
    fBorder->AddChild(fView);
    AddChild(fScrollBar);
    SetSizeLimits(20, 32768, 55, 32768);
    fViewHandler = new View(this, fViewLink);
    // The handler joins this window before the node is bound to the pair, so that messages for it
    // have a looper to run in.
    AddHandler(fViewHandler);
    fViewLink.Bind(fViewHandler, this, "W::View");
    RNode::Bind(this, this, "W");
    if (meta) {
        fMetaFilter = new YMessageFilter(Y_KEY_DOWN, MetaFilter);
        AddCommonFilter(fMetaFilter);
    }
    Unlock();
    // The message loop starts while the window is still hidden. The first kSync from the view
    // makes it visible.
    Run();
}

Obj::~Obj()
{
    // The handler is taken off the window before it is deleted. fSave stays null if the save panel
    // was never opened, and deleting null does nothing.
    if (fViewHandler != nullptr) {
        RemoveHandler(fViewHandler);
        delete fViewHandler;
    }
    delete fSave;
}

void Obj::BuildMenus(bool meta)
{
    fMenuBar = new YMenuBar(YRect(0, 0, Bounds().Width(), 0), "MB");
    auto* terminal = new YMenu("Terminal");
    AddEntries(terminal, kTerminalMenu, meta);
    fMenuBar->AddItem(terminal);
    fEditMenu = new YMenu("Edit");
    AddEntries(fEditMenu, kEditMenu, meta);
    fMenuBar->AddItem(fEditMenu);
    auto* settings = new YMenu("Settings");
    auto* sizes = new YMenu("Window Size");
    AddEntries(sizes, kWindowSizeMenu, meta);
    settings->AddItem(sizes);
    fFontMenu = new YMenu("Font");
    int32 families = count_font_families();
    for (int32 i = 0; i < families; i++) {
        font_family family;
        uint32 flags = 0;
        // Only fixed-width families are offered, because the terminal lays its text out in
        // columns.
        if (get_font_family(i, &family, &flags) != Y_OK || !(flags & Y_IS_FIXED))
            continue;
        int32 styles = count_font_styles(family);
        for (int32 j = 0; j < styles; j++) {
            font_style style;
            if (get_font_style(family, j, &style) != Y_OK)
                continue;
            // The label hides "Regular" but the message does not: family "Mono" gives the label
            // "Mono" with the string "Mono/Regular", and "Mono Bold" with "Mono/Bold". MarkFont
            // compares against the slash form.
            std::string label = strcmp(style, "Regular") == 0 ? std::string(family)
                                                             : std::string(family) + " " + style;
            YMessage* choose = new YMessage(kFontName);
            choose->AddString("", (std::string(family) + "/" + style).c_str());
            fFontMenu->AddItem(new YMenuItem(label.c_str(), choose));
        }
    }
    settings->AddItem(fFontMenu);
    AddEntries(settings, kSettingsMenu, meta);
    fMenuBar->AddItem(settings);
    // This comes last because it reaches only items already present. Submenus are listed by
    // themselves, as their items are not covered by the parent's call.
    for (YMenu* menu : {terminal, fEditMenu, sizes, fFontMenu, settings})
        menu->SetTargetForItems(this);
}

// The post does not wait: the answer arrives later as kEdit in FromView, which enables or disables
// Copy and Paste.
void Obj::MenusBeginning()
{
    // The Edit menu follows the view's answer.
    fMenuToView.PostMessage(kEdit);
}

void Obj::WindowActivated(bool active)
{
    Win::WindowActivated(active);
    // The clipboard may have changed meanwhile.
    if (active)
        fMenuToView.PostMessage(kEdit);
}

bool Obj::QuitRequested()
{
    // The view's output ends when the shell is gone; closing the window
    // hangs the line up.
    RNode::PostMessage(kEndOfInput);
    return true;
}

// Callers pass a message made with new and do not touch it afterwards.
void Obj::PostToView(YMessage* message)
{
    fMenuToView.PostMessage(message);
}

// Offsets the panel from the window's corner but keeps its own corner 30 pixels inside the right
// and bottom screen edges. On a screen ending at (1279, 767), a window at (1200, 700) gives (1270,
// 760), cut back to (1249, 737).
YPoint Obj::PanelPosition() const
{
    YRect screen = YScreen().Frame();
    YPoint where = Frame().LeftTop() + YPoint(70, 60);
    where.x = std::min(where.x, screen.right - 30);
    where.y = std::min(where.y, screen.bottom - 30);
    return where;
}

// At most one tab panel exists per terminal. A second request only posts kActivate to the open
// one, and the pointer stays set until the panel reports kPanelClosed. The font size panel works
// the same way.
void Obj::OpenTabPanel(YPoint where)
{
    if (fTabPanel != nullptr) {
        fTabPanel->PostMessage(kActivate);
        return;
    }
    RNode toView;
    toView.Connect(fViewBoss);
    auto* panel = new WTP::TabPref(where, toView, YMessenger(this));
    fTabPanel = panel;
    panel->Show();
}

void Obj::OpenFontSizePanel(YPoint where)
{
    if (fFontSizePanel != nullptr) {
        fFontSizePanel->PostMessage(kActivate);
        return;
    }
    RNode toView;
    toView.Connect(fViewBoss);
    auto* panel = new wfp::FontPref(where, toView, YMessenger(this));
    fFontSizePanel = panel;
    panel->Show();
}

// Created on first use and then kept for the life of the window. As a handler of this window, it
// receives its messages in this window's thread.
void Obj::OpenSavePanel(YPoint)
{
    if (fSave == nullptr) {
        fSave = new WFP(YMessenger(this));
        AddHandler(fSave);
    }
    fSave->Show();
}

void Obj::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kPreferences: {
        std::string bytes;
        SettingsRecord record;
        // The whole record is checked before anything changes, so a bad one leaves both view and
        // window as they were. Only its preference block goes on to the view.
        if (!find_term_data(message, &bytes)
            || DecodeRecord(reinterpret_cast<const uint8*>(bytes.data()), bytes.size(), &record) != RecordStatus::kGood)
            return;
        YMessage* init = new YMessage(kPreferences);
        init->AddInt32("YTermView", int32('init'));
        add_term_data(init, record.block, kTermPrefBlockSize);
        PostToView(init);
        if (record.left != 0 || record.top != 0)
            MoveTo(record.left, record.top);
        return;
    }
    case kNext:
        SwitchTerminals();
        return;
    // SwitchTerminals in another terminal sends this. A window that is minimized or hidden cannot
    // answer by coming forward, so it hands the request to the next terminal in turn.
    case kActivate:
        if (!fMinimized && !IsHidden()) {
            Activate();
            return;
        }
        SwitchTerminals();
        return;
    case kNew:
        // The looper deletes the received message after this call, so a copy is posted. RNode:: is
        // spelled out because YWindow has a PostMessage too, which would send it back to this
        // window.
        RNode::PostMessage(new YMessage(*message));
        return;
    case kTabWidth:
        OpenTabPanel(PanelPosition());
        return;
    case kFontSize:
        OpenFontSizePanel(PanelPosition());
        return;
    case kSaveFile:
        OpenSavePanel(PanelPosition());
        return;
    case kColor:
    // Both commands need the view's current settings, which come back asynchronously. The command
    // travels in "terminal", so the kPreferences case of FromView knows what the answer is for
    // without any state kept here.
    case kSaveDefaults: {
        YMessage* ask = new YMessage(kPreferences);
        ask->AddInt32("YTermView", int32('get'));
        ask->AddInt32("terminal", int32(message->what));
        PostToView(ask);
        return;
    }
    case kSaveTo: {
        const char* file = nullptr;
        if (message->FindString("file", &file) != Y_OK)
            return;
        YMessage* ask = new YMessage(kPreferences);
        ask->AddInt32("YTermView", int32('get'));
        ask->AddInt32("terminal", int32(kSaveTo));
        // The file name makes the round trip as well, and FromView reads it from the reply.
        ask->AddString("file", file);
        PostToView(ask);
        return;
    }
    // The panel's window is going away, so its pointer must be dropped before another command
    // posts to it. The next request then builds a new panel.
    case term::kPanelClosed: {
        int32 kind = 0;
        message->FindInt32("panel", &kind);
        if (kind == term::kFontSizePanel)
            fFontSizePanel = nullptr;
        else if (kind == term::kTabWidthPanel)
            fTabPanel = nullptr;
        return;
    }
    // Stopped here, since the default case would send it on to the view.
    case kEndOfInput:
        return;
    case 'PGET':
    case 'PSET':
        YWindow::MessageReceived(message);
        return;
    default:
        // The system's own codes start with '_'.
        if ((message->what >> 24) == '_') {
            YWindow::MessageReceived(message);
            return;
        }
        // Commands without a case above, such as Copy, Paste, Clear All, the window sizes and the
        // font choice, are carried out by the view.
        PostToView(new YMessage(*message));
        return;
    }
}

void Obj::FromView(YMessage* message)
{
    switch (message->what) {
    case kEndOfInput:
        // The shell has ended: the window goes, and the application with it.
        RNode::PostMessage(kEndOfInput);
        // Quit comes after the post because it destroys this window and the node the post goes
        // through. Nothing here may touch the object afterwards.
        Quit();
        return;
    case kSize: {
        YPoint size;
        if (message->FindPoint("", &size) != Y_OK)
            return;
        // The view reports the size of its text area. Width() is right minus left, which is also
        // what ResizeTo expects, so no + 1 is needed.
        YRect frame = FrameFor(Frame().LeftTop(), size.x, size.y);
        ResizeTo(frame.Width(), frame.Height());
        return;
    }
    case kEdit: {
        // A missing field counts as false, which leaves its menu item disabled.
        bool selection = false, clip = false;
        message->FindBool("sel", &selection);
        message->FindBool("clip", &clip);
        if (YMenuItem* copy = fEditMenu->FindItem(kCopy))
            copy->SetEnabled(selection);
        if (YMenuItem* paste = fEditMenu->FindItem(kPaste))
            paste->SetEnabled(clip);
        return;
    }
    case kFontName: {
        const char* name = nullptr;
        if (message->FindString("", &name) == Y_OK)
            MarkFont(name);
        return;
    }
    case kPreferences: {
        int32 command = 0;
        message->FindInt32("terminal", &command);
        std::string block;
        // The size must match exactly, as the code below reads the block as kTermPrefBlockSize
        // bytes.
        if (!find_term_data(message, &block) || block.size() != kTermPrefBlockSize)
            return;
        if (uint32(command) == kColor) {
            // No pointer to this panel is kept, so unlike the font size and tab panels, each
            // Color... command opens another one.
            auto* panel = new WCP::ColorPref(PanelPosition(), Title(), fMenuToView,
                reinterpret_cast<const uint8*>(block.data()));
            panel->Show();
        } else if (uint32(command) == kSaveDefaults) {
            std::string path = DefaultSettingsPath(true);
            // The position (0, 0) means "leave the window where it is", so defaults never move a
            // new terminal. A named settings file stores the real corner instead.
            WriteSettings(path.c_str(), message, YPoint(0, 0));
        } else if (uint32(command) == kSaveTo) {
            const char* file = nullptr;
            if (message->FindString("file", &file) == Y_OK)
                WriteSettings(file, message, Frame().LeftTop());
        }
        return;
    }
    // The view may send this repeatedly; only the first one shows the window.
    case kSync:
        if (!fShown) {
            fShown = true;
            Show();
        }
        return;
    case kTabWidth: {
        int32 width = 0;
        // The width is sent as the message code itself, so a width of 8 arrives at the panel as
        // what == 8.
        if (fTabPanel != nullptr && message->FindInt32("", &width) == Y_OK)
            fTabPanel->PostMessage(uint32(width));
        return;
    }
    case kFontSize:
        if (fFontSizePanel != nullptr)
            fFontSizePanel->PostMessage(message);
        return;
    default:
        fBorderNode.PostMessage(new YMessage(*message));
        return;
    }
}

void Obj::MarkFont(const char* familyAndStyle)
{
    // The loop does not stop at a match, because the previously marked item must lose its mark.
    for (int32 i = 0; i < fFontMenu->CountItems(); i++) {
        YMenuItem* item = fFontMenu->ItemAt(i);
        const char* name = nullptr;
        bool match = item->Message() != nullptr && item->Message()->FindString("", &name) == Y_OK
            && strcmp(name, familyAndStyle) == 0;
        item->SetMarked(match);
    }
}

void Obj::WriteSettings(const char* path, YMessage* reply, YPoint position)
{
    SettingsRecord record;
    record.left = position.x;
    record.top = position.y;
    std::string block;
    if (find_term_data(reply, &block) && block.size() == kTermPrefBlockSize)
        memcpy(record.block, block.data(), kTermPrefBlockSize);
    // An empty path means the settings folder could not be found. It skips the write and ends in
    // the same alert as a failed one.
    if (path[0] != '\0' && WriteRecordFile(path, record))
        return;
    char text[1200];
    snprintf(text, sizeof(text), "Cannot create %s.", path);
    (new YAlert("", text, "Okay"))->Go(nullptr);
}

// Walks backwards through the running terminals and wraps around: with teams 31, 35 and 40, team
// 40 activates 35 and team 31 activates 40. With fewer than two there is nothing to switch to.
void Obj::SwitchTerminals()
{
    YList teams;
    yeb_roster->GetAppList(kSignature, &teams);
    int32 count = teams.CountItems();
    if (count < 2)
        return;
    team_id self = current_team();
    int32 index = 0;
    for (int32 i = 0; i < count; i++) {
        // The list stores team ids in its pointer slots, so items are cast back to numbers and
        // never dereferenced.
        if (team_id(reinterpret_cast<intptr_t>(teams.ItemAt(i))) == self)
            index = i;
    }
    int32 previous = index == 0 ? count - 1 : index - 1;
    team_id target = team_id(reinterpret_cast<intptr_t>(teams.ItemAt(previous)));
    YMessenger messenger(kSignature, target);
    messenger.SendMessage(kActivate);
}

}   // namespace W
