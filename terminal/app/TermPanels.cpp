// The terminal's panels: font size, tab width, colours and the save panel.

#include "TermPanels.h"

#include "TermCommands.h"
#include "TermData.h"

#include "ColorControl.h"
#include "Entry.h"
#include "FilePanel.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Path.h"
#include "YMessage.h"
#include "YTimer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const uint32 kPanelFlags = Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE;
// Shared by the font size and tab width panels, which move it to their own position.
const YRect kSliderPanel(0, 0, 219, 49);

// The colours the pop-up edits, in order, with their block offsets.
const struct {
    const char* label;
    uint32 code;
    // Start of four bytes in the preferences block: red, green, blue and a last byte that
    // CC::ValueChanged sets to 255.
    int32 offset;
} kColorItems[] = {
    {"text background", 'db', 152},
    {"text foreground", 'df', 156},
    {"cursor background", 'cb', 160},
    {"cursor foreground", 'cf', 164},
    {"selection background", 'sb', 168},
    {"selection foreground", 'sf', 172},
};

// Tells the owner which panel is going away; the kind is a code such as kFontSizePanel.
void TellClosed(const YMessenger& owner, int32 kind)
{
    YMessage closed(term::kPanelClosed);
    closed.AddInt32("panel", kind);
    owner.SendMessage(&closed);
}

}   // namespace

// ---- font size

namespace wfp {

S::S(YRect frame)
    : YScrollBar(frame, "S", nullptr, 3, 40, Y_HORIZONTAL)
{
    SetSteps(1, 5);
}

void S::ValueChanged(float value)
{
    YScrollBar::ValueChanged(value);
    // fSetting marks a value set by the panel itself. Without the test, loading the view's size
    // into the bar would send it back as a user's change. The cast requires that this bar lives in
    // a FontPref window.
    if (!fSetting)
        static_cast<FontPref*>(Window())->Changed(value);
}

T::T(YRect frame)
    : YStringView(frame, "T", "")
{
}

FontPref::FontPref(YPoint where, const RNode& toView, YMessenger owner)
    : YWindow(kSliderPanel.OffsetToCopy(where.x, where.y), "Font Size", Y_TITLED_WINDOW, kPanelFlags),
      fToView(toView),
      fOwner(owner)
{
    auto* background = new YView(Bounds(), "v:bg", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    background->SetViewColor(216, 216, 216);
    AddChild(background);
    fLabel = new T(YRect(10, 4, 209, 20));
    background->AddChild(fLabel);
    fBar = new S(YRect(10, 26, 209, 26 + Y_H_SCROLL_BAR_HEIGHT - 1));
    background->AddChild(fBar);
    // Connected to itself, so that a message posted through the node comes back to this window,
    // where the Bind below delivers it.
    fTimer.Connect(fTimer);
    Run();
    fTimer.Bind(this, this, "wfp::timer");
    // The view's current size sets the bar, once.
    YMessage* ask = new YMessage(term::kFontSize);
    // A size of 0 asks instead of setting. The bar's range starts at 3, so Changed can't lead to
    // the same message.
    ask->AddFloat("", 0);
    fToView.PostMessage(ask);
}

// Updates the label at once but delays the message to the view, so dragging the bar doesn't make
// the view change its font at every step. Moving from 10 through 11 to 14 before the timer fires
// posts one message.
void FontPref::Changed(float value)
{
    char text[32];
    snprintf(text, sizeof(text), "%.1f", value);
    fLabel->SetText(text);
    if (fPending)
        return;
    fPending = true;
    YTimer::Post(fTimer, new YMessage(term::kPanelSend), 1000000);
}

void FontPref::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case term::kPanelSend: {
        fPending = false;
        YMessage* size = new YMessage(term::kFontSize);
        // Reads the bar now, not when the timer was started, so the latest position is sent.
        size->AddFloat("", fBar->Value());
        fToView.PostMessage(size);
        return;
    }
    case term::kFontSize: {
        float size = 0;
        // Only the first answer counts; later ones would move the bar under the user's hand.
        if (fInitialised || message->FindFloat("", &size) != Y_OK)
            return;
        fInitialised = true;
        fBar->fSetting = true;
        // The bar works in whole sizes, so 12.4 is shown as 12. The label is set by hand below
        // because fSetting keeps ValueChanged from calling Changed.
        fBar->SetValue(std::round(size));
        fBar->fSetting = false;
        char text[32];
        snprintf(text, sizeof(text), "%.1f", fBar->Value());
        fLabel->SetText(text);
        return;
    }
    case term::kActivate:
        Activate();
        return;
    default:
        YWindow::MessageReceived(message);
        return;
    }
}

bool FontPref::QuitRequested()
{
    TellClosed(fOwner, term::kFontSizePanel);
    fTimer.Close();
    return true;
}

}   // namespace wfp

// ---- tab width

namespace WTP {

S::S(YRect frame)
    : YScrollBar(frame, "S", nullptr, 1, 20, Y_HORIZONTAL)
{
    SetSteps(1, 4);
}

void S::ValueChanged(float value)
{
    YScrollBar::ValueChanged(value);
    // Rounded because the bar reports a float, while a tab width is a whole number of columns.
    if (!fSetting)
        static_cast<TabPref*>(Window())->Changed(int32(std::round(value)));
}

T::T(YRect frame)
    : YStringView(frame, "T", "")
{
}

TabPref::TabPref(YPoint where, const RNode& toView, YMessenger owner)
    : YWindow(kSliderPanel.OffsetToCopy(where.x, where.y), "Tab Width", Y_TITLED_WINDOW, kPanelFlags),
      fToView(toView),
      fOwner(owner)
{
    auto* background = new YView(Bounds(), "v:bg", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    background->SetViewColor(216, 216, 216);
    AddChild(background);
    fLabel = new T(YRect(10, 4, 209, 20));
    background->AddChild(fLabel);
    fBar = new S(YRect(10, 26, 209, 26 + Y_H_SCROLL_BAR_HEIGHT - 1));
    background->AddChild(fBar);
    Run();
    YMessage* ask = new YMessage(term::kTabWidth);
    // As with the font size, 0 asks for the current value; the bar's own range starts at 1.
    ask->AddInt32("", 0);
    fToView.PostMessage(ask);
}

// Unlike the font size, each change is posted at once, with no timer in between.
void TabPref::Changed(int32 value)
{
    char text[16];
    snprintf(text, sizeof(text), "%d", int(value));
    fLabel->SetText(text);
    YMessage* tabs = new YMessage(term::kTabWidth);
    tabs->AddInt32("", value);
    fToView.PostMessage(tabs);
}

void TabPref::MessageReceived(YMessage* message)
{
    // The current width arrives as a message whose code is the value.
    if (message->what >= 1 && message->what <= 255 && !fInitialised) {
        fInitialised = true;
        fBar->fSetting = true;
        fBar->SetValue(float(message->what));
        // The label is then read back from the bar, so both show the same number.
        fBar->fSetting = false;
        char text[16];
        snprintf(text, sizeof(text), "%d", int(fBar->Value()));
        fLabel->SetText(text);
        return;
    }
    if (message->what == term::kActivate) {
        Activate();
        return;
    }
    YWindow::MessageReceived(message);
}

bool TabPref::QuitRequested()
{
    TellClosed(fOwner, term::kTabWidthPanel);
    return true;
}

}   // namespace WTP

// ---- colours

namespace WCP {

BG::BG(YRect frame)
    : YView(frame, "BG", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW)
{
    SetViewColor(216, 216, 216);
}

CC::CC(YPoint where, const RNode& toView, const uint8* block)
    : YColorControl(where, Y_CELLS_32x8, 8, "CC", new YMessage(term::kColorChosen)),
      fToView(toView)
{
    // The control edits its own copy, so the caller's block need not outlive this call, but it
    // must hold at least kTermPrefBlockSize bytes. Successive changes to different colours add up
    // in the copy.
    memcpy(fBlock, block, kTermPrefBlockSize);
}

// Loads the item's colour from the block into the control. A code that is not in kColorItems
// changes nothing.
void CC::Choose(uint32 code)
{
    for (const auto& item : kColorItems) {
        if (item.code != code)
            continue;
        fCode = code;
        const uint8* at = fBlock + item.offset;
        SetValue(make_color(at[0], at[1], at[2]));
        // Remembers the cell now shown, so that ValueChanged can tell a real choice from a colour
        // that was merely loaded.
        fShownIndex = SelectedCell();
        return;
    }
}

void CC::ValueChanged()
{
    int32 index = SelectedCell();
    // Without a new cell nothing is written, so the stored colour keeps its exact value even where
    // the cell differs slightly from it.
    if (index == fShownIndex)
        return;
    fShownIndex = index;
    for (const auto& item : kColorItems) {
        if (item.code != fCode)
            continue;
        rgb_color color = ValueAsColor();
        // For 'df' the offset is 156: bytes 156 to 158 take red, green and blue, and byte 159
        // becomes 255.
        uint8* at = fBlock + item.offset;
        at[0] = color.red;
        at[1] = color.green;
        at[2] = color.blue;
        at[3] = 255;
    }
    YMessage* pref = new YMessage(term::kPreferences);
    // The whole block is sent, with the code alongside to name the colour that changed.
    pref->AddInt32("YTermView", int32(fCode));
    add_term_data(pref, fBlock, kTermPrefBlockSize);
    fToView.PostMessage(pref);
}

ColorPref::ColorPref(YPoint where, const char* terminalTitle, const RNode& toView, const uint8* block)
    : YWindow(YRect(0, 0, 299, 119).OffsetToCopy(where.x, where.y), "", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
{
    char title[200];
    // A long terminal title is cut so that the whole text fits in 199 bytes.
    snprintf(title, sizeof(title), "Colors for %s", terminalTitle);
    SetTitle(title);
    auto* bar = new YMenuBar(YRect(0, 0, Bounds().Width(), 0), "MB");
    fMenu = new YMenu("Set color of");
    fMenu->SetRadioMode(true);
    for (const auto& item : kColorItems) {
        YMessage* choose = new YMessage(term::kColorItem);
        choose->AddInt32("code", int32(item.code));
        fMenu->AddItem(new YMenuItem(item.label, choose));
    }
    fMenu->ItemAt(0)->SetMarked(true);
    bar->AddItem(fMenu);
    AddChild(bar);
    // Read once the bar is in the window, since it was built with a height of 0.
    float top = bar->Frame().bottom + 1;
    auto* background = new BG(YRect(0, top, Bounds().right, Bounds().bottom));
    AddChild(background);
    fControl = new CC(YPoint(10, 10), toView, block);
    background->AddChild(fControl);
    YRect control = fControl->Frame();
    fLabel = new YStringView(YRect(10, control.bottom + 8, control.right, control.bottom + 24), "S", "text background");
    background->AddChild(fLabel);
    // The window fits the control and its label.
    ResizeTo(control.right + 10, top + control.bottom + 32);
    // Menu choices and colour clicks both come to this window, whose MessageReceived passes them
    // on to the control.
    fMenu->SetTargetForItems(this);
    fControl->SetTarget(this);
    // Matches the marked first menu item and the label's initial text; the three must change
    // together.
    fControl->Choose('db');
    Run();
}

void ColorPref::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case term::kColorItem: {
        // Stays 0 if the field is missing, which matches no item, so colour and label are left
        // alone.
        int32 code = 0;
        message->FindInt32("code", &code);
        fControl->Choose(uint32(code));
        for (const auto& item : kColorItems) {
            if (item.code == uint32(code))
                fLabel->SetText(item.label);
        }
        return;
    }
    case term::kColorChosen:
        fControl->ValueChanged();
        return;
    default:
        YWindow::MessageReceived(message);
        return;
    }
}

}   // namespace WCP

// ---- save

WFP::WFP(YMessenger window)
    : YHandler("WFP"), fWindow(window)
{
}

WFP::~WFP()
{
    // The panel belongs to this handler; if Show was never called the pointer is null and nothing
    // happens.
    delete fPanel;
}

void WFP::Show()
{
    // Made on first use and then kept, so later calls show the same panel again. Its messages come
    // to this handler.
    if (fPanel == nullptr) {
        YMessenger target(this);
        fPanel = new YFilePanel(Y_SAVE_PANEL, &target);
    }
    fPanel->Show();
}

void WFP::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case Y_SAVE_REQUESTED: {
        entry_ref directory;
        const char* name = nullptr;
        // Both parts are needed to build the path; if either is missing, nothing is sent to the
        // window.
        if (message->FindRef("directory", &directory) != Y_OK || message->FindString("name", &name) != Y_OK)
            return;
        YPath path(&directory);
        if (path.InitCheck() != Y_OK || path.Append(name) != Y_OK)
            return;
        // Only the path is passed on, and the window does the saving. For the directory /boot/home
        // and the name "mine" it gets "/boot/home/mine".
        YMessage save(term::kSaveTo);
        save.AddString("file", path.Path());
        fWindow.SendMessage(&save);
        return;
    }
    case Y_CANCEL:
        return;
    default:
        YHandler::MessageReceived(message);
        return;
    }
}
