/*
 * Builds the Find window and keeps its text fields and check boxes in step with the model's
 * FindSettings. A button or shortcut arrives in MessageReceived, which either starts a multi-file
 * search or posts a command to the front text window. The entry points at the end take a text
 * view, lock this window, copy the fields into the settings and let the model's finder do the
 * work. Values that the Can... queries need are kept as copies under fDataLock; UpdateButtons
 * refreshes them, so it has to run after any change to the find text, batch or multi-file mode.
 */
#include "VFindWindowUI.h"
#include "VFindWindowFiles.h"

#include "FileKinds.h"
#include "PrefsRecords.h"
#include "VIDETextView.h"
#include "VKeyFilter.h"
#include "VSettingsStore.h"
#include "VTextView.h"
#include "YUTF8.h"

#include "Button.h"
#include "CheckBox.h"
#include "Cursor.h"
#include "Font.h"
#include "InterfaceDefs.h"
#include "Menu.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "PictureButton.h"
#include "PopUpMenu.h"
#include "Screen.h"
#include "ScrollView.h"
#include "StringView.h"
#include "TextView.h"
#include "YApplication.h"
#include "YMessage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const rgb_color kGrey = {235, 235, 235, 255};
constexpr uint32 kFindRecordType = 0x66657270;   // 'ferp'
// Set by the constructor and cleared by the destructor, so it is null whenever no panel exists.
VFindPanel* sPanel = nullptr;

// Makes a text field inside a bordered box and returns the field, not the box. The box takes its
// place from the field's frame, so the field is moved to its position before the box is built
// around it.
YTextView* AddField(YView* parent, YRect frame, const char* name, const char* boxName)
{
    auto* field = new VTextView(frame.OffsetToCopy(0, 0), name, Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_NAVIGABLE | Y_PULSE_NEEDED);
    field->MoveTo(frame.LeftTop());
    field->SetModificationMessage('TXCh');
    field->SetMaxBytes(255);
    field->SetWordWrap(true);
    // Control characters 1 to 31 are refused except newline and tab, so a search string can span
    // lines and contain tabs.
    for (uint32 c = 1; c < 32; ++c) {
        if (c != '\n' && c != '\t')
            field->DisallowChar(c);
    }
    auto* box = new YScrollView(boxName, field, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0, false, false, Y_FANCY_BORDER);
    parent->AddChild(box);
    field->SetTabWidth(field->StringWidth("M"));
    return field;
}

YStringView* AddLabel(YView* parent, YRect frame, const char* name, const char* text, bool bold)
{
    auto* label = new YStringView(frame, name, text, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
    label->SetFont(bold ? yeb_bold_font : yeb_plain_font);
    label->SetViewColor(kGrey);
    label->SetLowColor(kGrey);
    parent->AddChild(label);
    return label;
}

// Items 0 and 1 are a disabled title and a separator, so the strings themselves start at index 2.
// AddRecentString, RecentStrings and the limit on the list all count on that offset.
YMenu* AddRecentMenu(YView* parent, YRect frame, uint32 code, YWindow* target)
{
    auto* menu = new YPopUpMenu("recentstrings", false, false);
    auto* title = new YMenuItem("Recent Strings", new YMessage('ChSz'));
    title->SetEnabled(false);
    menu->AddItem(title);
    menu->AddSeparatorItem();
    (void)code;
    auto* field = new YMenuField(frame, "recentfinds", "", menu, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
    field->SetDivider(0);
    field->SetViewColor(kGrey);
    parent->AddChild(field);
    // This reaches only the items present now. Strings added later get their target in
    // AddRecentString.
    menu->SetTargetForItems(target);
    return menu;
}

} // namespace

// Returns null before a panel is constructed and after it is destroyed, so callers must test the
// result.
VFindPanel* VFindPanel::Shared()
{
    return sPanel;
}

// Preferences are read before the window is built because BuildWindow takes the check box values
// from the settings.
VFindPanel::VFindPanel(VFindWindowHost* host, VFindTargetSource* targets)
    : YWindow(YRect(100, 25, 500, 275), "Find", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE,
          Y_CURRENT_WORKSPACE),
      fModel(host),
      fTargets(targets)
{
    sPanel = this;
    ReadPreferences();
    BuildWindow();
}

VFindPanel::~VFindPanel()
{
    WritePreferences();
    // A newer panel may have taken the slot; its pointer must survive this one's destruction.
    if (sPanel == this)
        sPanel = nullptr;
}

// The seven flag bytes are, in order, batch, wrap, ignore case, entire word, regular expression,
// expanded and stop at end of file. WritePreferences must keep the same order, or stored settings
// change meaning.
void VFindPanel::ReadPreferences()
{
    uint8 flags[7] = {0, 1, 1, 0, 0, 0, 0};
    int32 size = 7;
    // A failed read may have touched the buffer, so the defaults are copied in again: wrap and
    // ignore case on, the rest off.
    if (VSettingsStore::ReadData("Find", kFindRecordType, flags, &size) != Y_OK) {
        const uint8 factory[7] = {0, 1, 1, 0, 0, 0, 0};
        std::memcpy(flags, factory, 7);
    }
    FindSettings& settings = fModel.Settings();
    settings.batch = flags[0] != 0;
    settings.wrap = flags[1] != 0;
    settings.ignoreCase = flags[2] != 0;
    settings.entireWord = flags[3] != 0;
    settings.regularExpression = flags[4] != 0;
    fExpanded = flags[5] != 0;
    settings.stopAtEndOfFile = flags[6] != 0;
    // Multi-file mode is not stored; each new panel starts in single-file mode.
    settings.multiFile = false;
    settings.freshStart = false;
    YRect frame;
    // The size is passed by pointer and was used for the flags, so it is set again for the four
    // 4-byte floats of a rectangle.
    size = 16;
    if (VSettingsStore::ReadData("FindFrame", 'RECT', &frame, &size) == Y_OK) {
        SwapRectBigToHost(&frame);
        // The width and height only serve to reject an implausible record. Just the position is
        // restored, then shifted by OffsetIntoScreen in case the screen has changed since.
        if (frame.IsValid() && frame.Width() < 4000 && frame.Height() < 4000) {
            MoveTo(frame.LeftTop());
            YPoint offset = OffsetIntoScreen(Frame(), YScreen().Frame());
            MoveBy(offset.x, offset.y);
        }
    }
}

// The expanded flag comes from the window's real height, not from fExpanded: above 135 counts as
// expanded. The frame is stored big-endian, matching the swap in ReadPreferences.
void VFindPanel::WritePreferences()
{
    const FindSettings& settings = fModel.Settings();
    uint8 flags[7] = {uint8(settings.batch), uint8(settings.wrap), uint8(settings.ignoreCase),
        uint8(settings.entireWord), uint8(settings.regularExpression), uint8(Bounds().Height() > 135),
        uint8(settings.stopAtEndOfFile)};
    VSettingsStore::WriteData("Find", kFindRecordType, flags, 7);
    YRect frame = Frame();
    SwapRectHostToBig(&frame);
    VSettingsStore::WriteData("FindFrame", 'RECT', &frame, 16);
}

void VFindPanel::RemovePreferences()
{
    VSettingsStore::RemoveData("Find", kFindRecordType);
    VSettingsStore::RemoveData("FindFrame", 'RECT');
}

void VFindPanel::BuildWindow()
{
    auto* top = new YView(Bounds(), "ourtopview", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    top->SetViewColor(kGrey);
    top->SetLowColor(kGrey);
    AddChild(top);
    YStringView* findLabel = AddLabel(top, YRect(10, 10, 50, 26), "st1", "Find:", true);
    YStringView* replaceLabel = AddLabel(top, YRect(10, 45, 55, 61), "st2", "Replace:", true);
    // This system's bold font is wider than the layout's: the labels take
    // the room they need, and the two fields start clear of them.
    float fieldLeft = 60;
    // A rectangle's right edge is inclusive, hence width - 1. If "Replace:" measures 58, its label
    // grows from 45 to 57 and both fields start at 10 + 58 + 4 = 72; if both labels are narrow,
    // the fields stay at 60.
    for (YStringView* label : {findLabel, replaceLabel}) {
        float width = std::ceil(label->StringWidth(label->Text()));
        label->ResizeTo(std::max(label->Bounds().Width(), width - 1), label->Bounds().Height());
        fieldLeft = std::max(fieldLeft, label->Frame().left + width + 4);
    }
    fFind = AddField(top, YRect(fieldLeft, 10, 250, 40), "FindString", "box1");
    fReplace = AddField(top, YRect(fieldLeft, 45, 250, 75), "ReplaceString", "box2");

    // The order here fixes the indexes that ReadCheckBoxes and SetSearchString use: 0 batch, 1
    // wrap, 2 ignore case, 3 entire word, 4 regexp, 5 stop at end of file. Moving a row means
    // changing them too.
    const struct {
        const char* name;
        const char* label;
        YRect frame;
        bool value;
    } boxes[6] = {{"Batch", "Batch", YRect(60, 85, 110, 100), fModel.Settings().batch},
        {"Wrap", "Wrap", YRect(60, 105, 110, 120), fModel.Settings().wrap},
        {"IgnoreCase", "Ignore Case", YRect(120, 85, 200, 100), fModel.Settings().ignoreCase},
        {"EntireWord", "Entire Word", YRect(120, 105, 200, 120), fModel.Settings().entireWord},
        {"Regexp", "Regexp", YRect(200, 85, 260, 100), fModel.Settings().regularExpression},
        {"eof", "Stop at EOF", YRect(300, 137, 375, 153), fModel.Settings().stopAtEndOfFile}};
    for (int32 i = 0; i < 6; ++i) {
        fBoxes[i] = new YCheckBox(boxes[i].frame, boxes[i].name, boxes[i].label, new YMessage('CBCh'),
            Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
        fBoxes[i]->SetValue(boxes[i].value ? 1 : 0);
        fBoxes[i]->SetViewColor(kGrey);
        top->AddChild(fBoxes[i]);
    }

    auto button = [&](const char* name, const char* label, YRect frame, uint32 code) {
        auto* b = new YButton(frame, name, label, new YMessage(code), Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
            Y_WILL_DRAW | Y_NAVIGABLE);
        b->SetViewColor(kGrey);
        top->AddChild(b);
        return b;
    };
    // The column of buttons is as wide as "Replace & Find" needs in this
    // system's font, up to the window's right margin.
    float buttonRight = 380;
    {
        // This button is never added to a window; it exists only to be measured. With the window's
        // right edge at 400, a preferred width of 84 gives 384, while 96 gives 396 and is held to
        // 390.
        YButton sample(YRect(300, 0, 380, 20), "", "Replace & Find", nullptr);
        float width = 0, height = 0;
        sample.GetPreferredSize(&width, &height);
        buttonRight = std::min(Bounds().right - 10, std::max(buttonRight, 300 + std::ceil(width)));
    }
    fFindButton = button("Find", "Find", YRect(300, 13, buttonRight, 33), 'Find');
    fReplaceButton = button("Replace", "Replace", YRect(300, 45, buttonRight, 65), 'FRep');
    fReplaceFindButton = button("ReplaceAndFind", "Replace & Find", YRect(300, 75, buttonRight, 95), 'RepF');
    fReplaceAllButton = button("ReplaceAll", "Replace All", YRect(300, 105, buttonRight, 125), 'RepA');
    SetDefaultButton(fFindButton);
    fRecentFinds = AddRecentMenu(top, YRect(260, 15, 286, 30), 'FSCh', this);
    fRecentReplaces = AddRecentMenu(top, YRect(260, 55, 286, 70), 'RSCh', this);

    BuildMultiFileArea(top);

    // The shortcut sends the same message as the Find button, but does so even when that button is
    // disabled. MessageReceived therefore tests the button itself.
    AddShortcut('f', Y_COMMAND_KEY, new YMessage('Find'));
    AddCommonFilter(new VTextKeyFilter(this, 1));
    fFind->MakeFocus(true);
    fBuilt = true;
    SetMultiFileMode(false);
    ToggleExpanded();
    UpdateButtons();
}

// ---- Target and buttons ----

void VFindPanel::UpdateTarget()
{
    bool selection = false;
    YWindow* target = fTargets != nullptr ? fTargets->FrontTextWindow(&selection) : nullptr;
    fDataLock.Lock();
    fTarget = target;
    fTargetHasSelection = selection;
    fDataLock.Unlock();
}

// Find needs text, Replace needs a selection in the target, and Replace & Find needs both. Batch
// mode turns off Replace & Find and Replace All but leaves Find available. Nothing is enabled
// during a search, or without a target unless multi-file mode is on.
void VFindPanel::UpdateButtons()
{
    fDataLock.Lock();
    bool batch = fModel.Settings().batch;
    bool f = fFind != nullptr && fFind->TextLength() > 0;
    bool r = fTarget != nullptr && fTargetHasSelection;
    bool any = (fTarget != nullptr || fModel.Settings().multiFile) && !fModel.IsSearching();
    fFindLength = fFind != nullptr ? fFind->TextLength() : 0;
    fBatch = batch;
    fMultiFile = fModel.Settings().multiFile;
    // The four buttons are created together, so testing the first is enough to allow a call before
    // they exist.
    if (fFindButton != nullptr) {
        fFindButton->SetEnabled(any && f);
        fReplaceButton->SetEnabled(any && r);
        fReplaceFindButton->SetEnabled(any && f && r && !batch);
        fReplaceAllButton->SetEnabled(any && f && !batch);
    }
    fDataLock.Unlock();
}

void VFindPanel::ReadCheckBoxes()
{
    FindSettings& settings = fModel.Settings();
    settings.batch = fBoxes[0]->Value() == 1;
    settings.wrap = fBoxes[1]->Value() == 1;
    settings.ignoreCase = fBoxes[2]->Value() == 1;
    settings.entireWord = fBoxes[3]->Value() == 1;
    settings.regularExpression = fBoxes[4]->Value() == 1;
    settings.stopAtEndOfFile = fBoxes[5]->Value() == 1;
    UpdateButtons();
    fModel.SettingsChanged();
}

// Must run before a finder operation, since typing in the fields only refreshes the buttons and
// does not store the text in the settings.
void VFindPanel::CopySettings()
{
    FindSettings& settings = fModel.Settings();
    settings.SetFindString(fFind->Text());
    settings.SetReplaceString(fReplace->Text());
    fModel.CopySettings();
}

// The text need not end in a null byte; length decides, and a negative length counts as zero.
// Setting either field also leaves multi-file and batch mode, so the next command acts on a single
// window.
void VFindPanel::SetSearchString(const char* text, int32 length, bool find)
{
    std::string value(text, size_t(std::max(length, 0)));
    YTextView* field = find ? fFind : fReplace;
    field->SetText(value.c_str());
    field->Invalidate();
    SetMultiFileMode(false);
    fModel.SettingsChanged();
    if (fModel.Settings().batch) {
        fModel.Settings().batch = false;
        // The box is set by hand because changing the setting does not move it, and the next
        // ReadCheckBoxes would otherwise turn batch on again.
        fBoxes[0]->SetValue(0);
    }
    UpdateButtons();
}

// Keeps at most five strings, newest first, without duplicates. An empty field adds nothing.
void VFindPanel::AddRecentString(bool find)
{
    YMenu* menu = find ? fRecentFinds : fRecentReplaces;
    std::string text = (find ? fFind : fReplace)->Text();
    if (text.empty())
        return;
    YMenuItem* item = menu->FindItem(text.c_str());
    // Seven items are two fixed ones plus five strings, so index 6 is the oldest. A sixth string
    // reuses that item under a new label, and the code below moves it to the top.
    if (item == nullptr && menu->CountItems() > 6) {
        item = menu->ItemAt(6);
        item->SetLabel(text.c_str());
    }
    if (item == nullptr) {
        item = new YMenuItem(text.c_str(), new YMessage(find ? 'FSCh' : 'RSCh'));
        item->SetTarget(this);
        menu->AddItem(item, 2);
        return;
    }
    if (menu->IndexOf(item) != 2) {
        // Removing an item hands it back to the caller without deleting it, so the same object can
        // be inserted again.
        menu->RemoveItem(item);
        menu->AddItem(item, 2);
    }
}

std::vector<std::string> VFindPanel::RecentStrings(bool find)
{
    std::vector<std::string> strings;
    YMenu* menu = find ? fRecentFinds : fRecentReplaces;
    for (int32 i = 2; i < menu->CountItems(); ++i)
        strings.push_back(menu->ItemAt(i)->Label());
    return strings;
}

void VFindPanel::UseRecentString(YMessage* message, bool find)
{
    void* source = nullptr;
    // An invoked menu item adds itself to its message as "source"; its label is the string to use.
    if (message->FindPointer("source", &source) != Y_OK || source == nullptr)
        return;
    auto* item = static_cast<YMenuItem*>(source);
    (find ? fFind : fReplace)->SetText(item->Label());
    item->SetMarked(false);
    UpdateButtons();
}

// The lock is held across the test and the post, so WindowActivated cannot clear the target in
// between. Without a target the command is dropped.
void VFindPanel::PostToTarget(uint32 command)
{
    fDataLock.Lock();
    if (fTarget != nullptr)
        fTarget->PostMessage(command);
    fDataLock.Unlock();
}

// ---- Commands ----

void VFindPanel::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 'SFnd': {
        const void* data = nullptr;
        ssize_t size = 0;
        // Without a "Findit" field the text goes into the find field.
        bool find = true;
        message->FindBool("Findit", &find);
        if (message->FindData("Ascii", 'TEXT', &data, &size) == Y_OK) {
            // What the field holds, cut between characters.
            const char* text = static_cast<const char*>(data);
            // If bytes 255 and 256 belong to one character, only 254 bytes are kept. The limit
            // equals the field's own maximum.
            SetSearchString(text, int32(utf8_cut_length(text, size_t(std::max<ssize_t>(size, 0)), 255)), find);
        }
        return;
    }
    case 'Find':
        // A disabled button stops clicks but not Command-F, so the state is checked here as well.
        if (!fFindButton->IsEnabled())
            return;
        fModel.Settings().forward = true;
        if (fModel.Settings().multiFile)
            StartMultiFind(false);
        else
            PostToTarget(1201);
        AddRecentString(true);
        return;
    // Brings the window forward on the current workspace with the old text selected, ready to be
    // typed over. The pulse runs every half second while the window is shown; QuitRequested stops
    // it.
    case 'FTxt': {
        fFind->SelectAll();
        fFind->MakeFocus(true);
        SetWorkspaces(Y_CURRENT_WORKSPACE);
        if (IsHidden())
            Show();
        SetPulseRate(500000);
        Activate(true);
        YPoint offset = OffsetIntoScreen(Frame(), YScreen(this).Frame());
        MoveBy(offset.x, offset.y);
        return;
    }
    case 'FRep':
        PostToTarget(1205);
        AddRecentString(false);
        return;
    case 'RepF':
        PostToTarget(1206);
        AddRecentString(true);
        AddRecentString(false);
        return;
    case 'RepA':
        if (!fReplaceAllButton->IsEnabled())
            return;
        if (fModel.Settings().multiFile)
            StartMultiFind(true);
        else
            PostToTarget(1207);
        AddRecentString(true);
        AddRecentString(false);
        return;
    case 'TXCh':
        UpdateButtons();
        fModel.SettingsChanged();
        return;
    case 'CBCh':
        ReadCheckBoxes();
        return;
    case 'FSCh':
        UseRecentString(message, true);
        return;
    case 'RSCh':
        UseRecentString(message, false);
        return;
    case 'UpBt':
        UpdateButtons();
        return;
    case 'FClo':
        UpdateTarget();
        UpdateButtons();
        return;
    case 4005:
        fModel.Finder().Cancel();
        SyncFromModel();
        return;
    case 'Mtii':
        SetMultiFileMode(fMultiButton->Value() == Y_CONTROL_ON);
        return;
    case 'TriC':
        ToggleExpanded();
        return;
    case 'Srcs':
    case 'SyHd':
    case 'PrHd': {
        // The model gets a fresh message carrying the box's value, because it cannot read the
        // controls itself.
        const int32 box = message->what == 'Srcs' ? 0 : message->what == 'SyHd' ? 1 : 2;
        YMessage toggle(message->what);
        toggle.AddInt32("value", fKindBoxes[box]->Value());
        fModel.MessageReceived(&toggle);
        SyncFromModel();
        return;
    }
    case 1202:
    case 1211:
        // The fields go into the settings first, so the model handles the command with the text
        // now on screen.
        CopySettings();
        fModel.MessageReceived(message);
        SyncFromModel();
        return;
    case 'Oter':
    case 'AdOt':
    case 'BLue':
        fModel.MessageReceived(message);
        SyncFromModel();
        return;
    case 'PrOp': {
        void* project = nullptr;
        if (message->FindPointer("Project", &project) == Y_OK && project != nullptr)
            ProjectOpened(static_cast<YWindow*>(project));
        return;
    }
    case 'PrGA':
        ProjectClosed();
        return;
    case 'ClCh':
        fFileList->Invalidate();
        return;
    case 'SFst':
        SaveFileSet(message);
        return;
    case 'FSDe':
        // Picking a file set sends one message in both modes; the flag decides whether the set is
        // removed or used.
        if (fRemoveMode)
            RemoveFileSetItem(message);
        else
            UseFileSet(message);
        return;
    case 'SFCl':
        // The save dialog is gone, so the pointer must not be used again.
        fSaveWindow = nullptr;
        return;
    case 'RFst':
        return;
    default:
        break;
    }
    YWindow::MessageReceived(message);
}

// Closing normally cancels a running search and hides the window, returning false so the object
// and its recent strings live on. Only with fQuitting set does it agree to be destroyed.
bool VFindPanel::QuitRequested()
{
    if (!fModel.Finder().IsIdle())
        fModel.Finder().Cancel();
    if (fQuitting)
        return true;
    CloseSaveWindow();
    if (!IsHidden())
        Hide();
    SetPulseRate(0);
    return false;
}

// The target is looked up on each activation and forgotten on deactivation, so no command goes to
// a window that was in front earlier. The buttons depend on the target and are updated last.
void VFindPanel::WindowActivated(bool active)
{
    YWindow::WindowActivated(active);
    if (active) {
        UpdateTarget();
    } else {
        fDataLock.Lock();
        fTarget = nullptr;
        fDataLock.Unlock();
    }
    UpdateButtons();
}

// ---- Entry points ----

bool VFindPanel::FindInView(VIDETextView* view, bool forward)
{
    // The lock is tried only when the finder is idle, so this early return never leaves it held.
    if (!fModel.Finder().IsIdle() || !Lock())
        return true;
    // The direction is set before CopySettings passes the settings on.
    fModel.Settings().forward = forward;
    if (fModel.Settings().multiFile) {
        StartMultiFind(false);
        AddRecentString(true);
        Unlock();
        return true;
    }
    CopySettings();
    bool found = fModel.Finder().FindInView(view, true);
    AddRecentString(true);
    Unlock();
    return found;
}

bool VFindPanel::FindSelection(VIDETextView* view, const char* text, int32 length, bool forward)
{
    if (!fModel.Finder().IsIdle() || !Lock())
        return true;
    // This replaces the find text and leaves multi-file mode. The lock is then released, and
    // FindInView takes it again for the search.
    SetSearchString(text, length, true);
    Unlock();
    return FindInView(view, forward);
}

// Like FindInView, returns true without doing anything when the finder is busy or the window
// cannot be locked.
bool VFindPanel::Replace(VIDETextView* view)
{
    if (!fModel.Finder().IsIdle() || !Lock())
        return true;
    CopySettings();
    bool replaced = fModel.Finder().ReplaceSelection(view);
    Unlock();
    return replaced;
}

bool VFindPanel::ReplaceAndFind(VIDETextView* view, bool forward)
{
    if (!fModel.Finder().IsIdle() || !Lock())
        return true;
    fModel.Settings().forward = forward;
    CopySettings();
    bool found = fModel.Finder().ReplaceAndFind(view);
    Unlock();
    return found;
}

// Runs forward whatever direction was used last. A result of 0 can mean no match, a busy finder or
// a failed lock.
int32 VFindPanel::ReplaceAll(VIDETextView* view)
{
    if (!fModel.Finder().IsIdle() || !Lock())
        return 0;
    fModel.Settings().forward = true;
    CopySettings();
    int32 count = fModel.Finder().ReplaceAll(view, true);
    Unlock();
    return count;
}

// Answers from the copies made by the last UpdateButtons, under fDataLock alone, so a caller does
// not have to wait for this window's lock.
bool VFindPanel::CanFind()
{
    fDataLock.Lock();
    bool can = !fBatch && fFindLength > 0;
    fDataLock.Unlock();
    return can;
}

bool VFindPanel::CanSearchOtherFiles()
{
    fDataLock.Lock();
    bool can = fMultiFile && !fBatch && fFindLength > 0;
    fDataLock.Unlock();
    return can;
}

// Looks at batch mode alone; the length of the find text plays no part.
bool VFindPanel::CanReplaceAll()
{
    fDataLock.Lock();
    bool can = !fBatch;
    fDataLock.Unlock();
    return can;
}
