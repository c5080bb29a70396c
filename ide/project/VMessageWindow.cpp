/*
 * Gathers messages posted from other threads into one list view, and filters, copies and saves
 * them. The static functions find the window through sShared and post to it; MessageReceived then
 * works in the window's own thread, hands the records to the view and lets UpdateCounts refresh
 * the header. BuildViews makes the views late, so the handlers that add records call it first and
 * many other methods test fView or fBuilt. The check boxes hold the filter, which KindFromBoxes
 * turns into the kind the view shows. Font and frame are read by the constructor and written by
 * SetPrefs and the destructor.
 */
#include "VMessageWindow.h"

#include "FileKinds.h"
#include "IDEWindowHooks.h"
#include "VKeyFilter.h"
#include "VHeaderView.h"
#include "VMessageView.h"
#include "VSettingsStore.h"

#include "Alert.h"
#include "CheckBox.h"
#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "FilePanel.h"
#include "Font.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "NodeInfo.h"
#include "Path.h"
#include "Picture.h"
#include "PictureButton.h"
#include "Screen.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "StringView.h"
#include "YApplication.h"
#include "YClipboard.h"
#include "YMessage.h"
#include "YMessageQueue.h"
#include "YMessenger.h"
#include "ground/SaveFile.h"
#include "ground/Status.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// The window the static functions post to: null until the constructor stores it and again once the
// destructor clears it, so each of them tests for null. It is atomic because callers load it from
// their own threads.
std::atomic<VMessageWindow*> sShared{nullptr};
std::atomic<bool> sQuitting{false};

const YRect kDefaultFrame(80, 50, 280, 350);
constexpr float kHeaderHeight = 25;
constexpr float kGroupWidth = 64;
const char kSaveName[] = "Message Window";
const char kSavedType[] = "text/x-source-code";

// The boxes' order: errors, warnings, information.
const VMessageItem::Kind kGroupKinds[3] = {VMessageItem::Kind::Error, VMessageItem::Kind::Warning,
    VMessageItem::Kind::Info};

// Records the icon's drawing in a view that belongs to no window and returns it as a picture for a
// button. The background is filled first, since Y_OP_OVER leaves it visible wherever the bitmap is
// transparent.
YPicture IconPicture(VMessageItem::Kind kind, bool on)
{
    YPicture picture;
    YView recorder(YRect(0, 0, 15, 15), "recorder", 0, 0);
    recorder.BeginPicture(&picture);
    // Released, the icon sits on the header's own grey, so that only its
    // drawn pixels show; pressed, on a darker grey.
    recorder.SetHighColor(on ? make_color(152, 152, 152) : make_color(235, 235, 235));
    recorder.FillRect(YRect(0, 0, 15, 15));
    recorder.SetDrawingMode(Y_OP_OVER);
    recorder.DrawBitmap(MessageIcon(kind), YPoint(0, 0));
    recorder.EndPicture();
    return picture;
}

std::string CountText(int32 count)
{
    return std::to_string(count);
}

}  // namespace

VMessageWindow::VMessageWindow()
    : YWindow(kDefaultFrame, "Message Window", Y_DOCUMENT_WINDOW, 0), fFrame(kDefaultFrame)
{
    // The settings come first because BuildViews takes the frame and the font from them. Once
    // sShared is stored, another thread's record may be queued ahead of 'BWin'; that does no harm,
    // as the handlers for records build the views themselves.
    RestoreSettings();
    sShared.store(this);
    PostMessage('BWin');
    // The window starts hidden: its looper runs without showing it.
    Show();
    Hide();
}

VMessageWindow::~VMessageWindow()
{
    SaveSettings();
    VMessageWindow* self = this;
    // Clears the pointer only if it still names this window, so that a window created later stays
    // reachable.
    sShared.compare_exchange_strong(self, nullptr);
}

VMessageWindow* VMessageWindow::Shared()
{
    return sShared.load();
}

void VMessageWindow::SetQuitting(bool quitting)
{
    sQuitting.store(quitting);
}

// Returning true lets the window go, which happens only while the application is quitting.
// Otherwise a close request hides the window and is refused, so the messages and their counts
// survive.
bool VMessageWindow::QuitRequested()
{
    const IDEWindowHooks& hooks = TheIDEWindowHooks();
    if (sQuitting.load() || (hooks.isQuitting != nullptr && hooks.isQuitting()))
        return true;
    if (!IsHidden())
        Hide();
    return false;
}

void VMessageWindow::BuildViews()
{
    // Several handlers call this before they touch the view, so the second and later calls must do
    // nothing.
    if (fBuilt)
        return;
    fBuilt = true;
    MoveTo(fFrame.left, fFrame.top);
    ResizeTo(fFrame.Width(), fFrame.Height());

    const IDEWindowHooks& hooks = TheIDEWindowHooks();
    float top = 0;
    if (hooks.makeMessageWindowMenuBar != nullptr) {
        YMenuBar* bar = hooks.makeMessageWindowMenuBar(YRect(0, 0, Bounds().Width(), 18));
        // Commands 13 and 18 are not in this list: MenusBeginning sets them each time, by whether
        // any lines are shown.
        for (uint32 command : {11u, 12u, 14u, 15u, 16u})
            if (YMenuItem* item = bar->FindItem(command))
                item->SetEnabled(false);
        AddChild(bar);
        fMenuBar = bar;
        // With a bar whose frame ends at 18, top is 19, the header covers 19 to 43 and the list
        // starts at 44. Without a bar the header starts at 0.
        top = bar->Frame().bottom + 1;
    }

    YRect bounds = Bounds();
    fHeader = new VHeaderView(YRect(0, top, bounds.right, top + kHeaderHeight - 1));
    AddChild(fHeader);
    for (int i = 0; i < 3; i++) {
        // Each kind gets a group 64 wide, so the boxes start at 6, 70 and 134. The button and the
        // count are placed from the box's right edge after ResizeToPreferred, so that call has to
        // come before they are laid out.
        const float x = 6 + i * kGroupWidth;
        auto* box = new YCheckBox(YRect(x, 4, x + 15, 20), i == 0 ? "errors" : "warnings", nullptr,
            new YMessage('CBCh'));
        box->ResizeToPreferred();
        fHeader->AddChild(box);
        fBoxes[i] = box;
        const float bx = box->Frame().right + 3;
        YPicture off = IconPicture(kGroupKinds[i], false);
        YPicture on = IconPicture(kGroupKinds[i], true);
        fButtons[i] = new YPictureButton(YRect(bx, 4, bx + 15, 19), "kind", &off, &on, new YMessage('PBCh'));
        fHeader->AddChild(fButtons[i]);
        const float cx = bx + 21;
        fCountViews[i] = new YStringView(YRect(cx, 4, x + kGroupWidth - 4, 20), "count", "0");
        fCountViews[i]->SetFont(yeb_fixed_font);
        fHeader->AddChild(fCountViews[i]);
    }
    // Errors and warnings start checked, which matches the kErrorsAndWarnings that ShownKind
    // answers before the views exist.
    fBoxes[0]->SetValue(1);
    fBoxes[1]->SetValue(1);

    // The scroll view's border lies just outside the window's left, right
    // and bottom edges.
    // (The scroll view grows the frame by its bars and its two-pixel border.)
    YRect listFrame(-1, top + kHeaderHeight, bounds.right - Y_V_SCROLL_BAR_WIDTH - 4,
        bounds.bottom - Y_H_SCROLL_BAR_HEIGHT - 4);
    fView = new VMessageView(listFrame);
    auto* scroller = new YScrollView("scroller", fView, Y_FOLLOW_ALL_SIDES, 0, true, true);
    AddChild(scroller);
    fView->SetFontPrefs(fFont);
    if (YScrollBar* vertical = scroller->ScrollBar(Y_VERTICAL))
        vertical->SetSteps(10, 50);
    fView->MakeFocus(true);
    AddCommonFilter(new VKeyFilter(this, 1));
    if (hooks.addWindowFilters != nullptr)
        hooks.addWindowFilters(this, 1);
    SetSizeLimits(100, 1000, 100, 2000);
    SetZoomLimits(640, 1000);
}

// The information box wins over the other two, because information is never shown together with
// errors or warnings. With the first two checked the result is kErrorsAndWarnings, with the first
// alone kErrorMessages; what remains, including no box checked at all, gives kWarningMessages.
int32 VMessageWindow::KindFromBoxes() const
{
    if (fBoxes[2]->Value() != 0)
        return kInfoMessages;
    if (fBoxes[0]->Value() != 0 && fBoxes[1]->Value() != 0)
        return kErrorsAndWarnings;
    if (fBoxes[0]->Value() != 0)
        return kErrorMessages;
    return kWarningMessages;
}

// `changed` is only compared with the boxes and buttons, never followed. A check box has already
// changed its own value, while a picture button has to flip its box here. Example: with errors and
// warnings checked, pressing the third button sets box 2, clears boxes 0 and 1, and the view shows
// kInfoMessages.
void VMessageWindow::ApplyFilter(YView* changed, bool pressedButton)
{
    for (int i = 0; i < 3; i++) {
        if (changed != fBoxes[i] && changed != fButtons[i])
            continue;
        if (pressedButton)
            fBoxes[i]->SetValue(fBoxes[i]->Value() != 0 ? 0 : 1);
        if (fBoxes[i]->Value() != 0) {
            if (i == 2) {
                fBoxes[0]->SetValue(0);
                fBoxes[1]->SetValue(0);
            } else {
                fBoxes[2]->SetValue(0);
            }
        }
    }
    fView->ShowKind(KindFromBoxes());
}

// Rewrites only the counts that differ from those last shown. A kind that rises from zero also
// gets its box checked: going from 0 to 3 errors checks the box, while going from 3 to 5 changes
// the text alone and respects a box the user has cleared.
void VMessageWindow::UpdateCounts()
{
    const int32 counts[3] = {fView->CountErrors(), fView->CountWarnings(), fView->CountInfos()};
    for (int i = 0; i < 3; i++) {
        if (counts[i] == fShownCounts[i])
            continue;
        fCountViews[i]->SetText(CountText(counts[i]).c_str());
        if (fShownCounts[i] == 0 && counts[i] > 0)
            fBoxes[i]->SetValue(1);
        // Stored last, because the test for a rise from zero needs the old count.
        fShownCounts[i] = counts[i];
    }
}

void VMessageWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 'BWin':
        BuildViews();
        return;
    case 'AddM': {
        const void* data;
        ssize_t size;
        // A record arrives cut off after its text, so its size varies: at least the header and one
        // text byte, at most a whole ErrorRec. Anything else is dropped, which also keeps the
        // memcpy below within the record.
        if (message->FindData("Error", kErrorRecType, &data, &size) != Y_OK
            || size < ssize_t(tool_protocol::kErrorRecHeader) + 1 || size > ssize_t(sizeof(ErrorRec)))
            return;
        auto record = std::make_unique<ErrorRec>();
        // The bytes that were not sent read as zero, and the last text byte is forced to zero, so
        // the text always ends inside the record.
        std::memset(record.get(), 0, sizeof *record);
        std::memcpy(record.get(), data, size_t(size));
        record->text[sizeof record->text - 1] = '\0';
        BuildViews();
        fView->AddErrorRec(*record);
        // The batch ends only when no further 'AddM' waits in the queue, so a burst of errors
        // shares the quoted files already looked up.
        if (MessageQueue()->FindMessage(uint32('AddM'), 0) == nullptr)
            fView->EndBatch();
        UpdateCounts();
        return;
    }
    case 'AddE':
        BuildViews();
        fView->AddPlugInErrors(message);
        fView->EndBatch();
        UpdateCounts();
        return;
    case 'AddI':
    case 'AddD':
        BuildViews();
        fView->AddInfoStructs(message, message->what == 'AddD');
        UpdateCounts();
        return;
    case 'MsCl':
    case 'MsHd': {
        int32 kind;
        // Other kinds, such as kErrorMessages alone, are ignored here, but the sender still gets
        // its reply below.
        if (message->FindInt32("MessKind", &kind) == Y_OK
            && (kind == kAllMessages || kind == kErrorsAndWarnings || kind == kInfoMessages)) {
            BuildViews();
            if (message->what == 'MsCl') {
                fView->DeleteKind(kind);
                // The boxes turn to the kind just cleared, ready for its next messages;
                // kAllMessages leaves them alone. They are set before KindFromBoxes reads them for
                // ShowKind.
                if (kind == kErrorsAndWarnings) {
                    fBoxes[0]->SetValue(1);
                    fBoxes[1]->SetValue(1);
                    fBoxes[2]->SetValue(0);
                } else if (kind == kInfoMessages) {
                    fBoxes[0]->SetValue(0);
                    fBoxes[1]->SetValue(0);
                    fBoxes[2]->SetValue(1);
                }
                UpdateCounts();
                fView->ShowKind(KindFromBoxes());
            } else {
                fView->HideKind(kind);
            }
        }
        // PostKind's synchronous form waits for this reply, so it must be sent whatever the kind
        // was, and after the work is done.
        if (message->IsSourceWaiting())
            message->SendReply('done');
        return;
    }
    case 'ShAc':
    case 1416:
        fShowRequested = true;
        ShowWindow();
        return;
    case 'CBCh':
    case 'PBCh': {
        YView* source = nullptr;
        message->FindPointer("source", reinterpret_cast<void**>(&source));
        ApplyFilter(source, message->what == 'PBCh');
        return;
    }
    case 'ClCh':
        if (fView != nullptr)
            fView->Invalidate();
        return;
    case Y_SAVE_REQUESTED: {
        entry_ref directory;
        const char* name = nullptr;
        if (message->FindRef("directory", &directory) == Y_OK && message->FindString("name", &name) == Y_OK) {
            const status_t status = WriteCopy(directory, name);
            if (status != Y_OK) {
                const std::string text = std::string("The messages could not be saved as \u201c") + name
                    + "\u201d: " + status_string(status) + ".";
                (new YAlert("", text.c_str(), "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT))->Go(nullptr);
            }
        }
        // Dropping the panel, here and on Y_CANCEL, is what lets SaveACopy open a new one.
        fSavePanel.reset();
        return;
    }
    case Y_CANCEL:
        fSavePanel.reset();
        return;
    case 4:
        Hide();
        return;
    case 13:
        CopyAll();
        return;
    case 18:
        SaveACopy();
        return;
    case 4003:
    case 4004:
        if (fView != nullptr)
            fView->MessageReceived(message);
        return;
    case 'UMen':
        if (fMenuBar != nullptr && TheIDEWindowHooks().updateShortcuts != nullptr)
            TheIDEWindowHooks().updateShortcuts(fMenuBar);
        return;
    case 1300:
    case 1301:
    case 1302:
    case 2000:
    case 'RecP':
    case 'WMen':
        if (yeb_app != nullptr)
            yeb_app_messenger.SendMessage(message);
        return;
    default:
        // The application's hook gets the first chance at a command; what it declines goes to the
        // base class.
        if (TheIDEWindowHooks().handleCommonCommand != nullptr && TheIDEWindowHooks().handleCommonCommand(message, this))
            return;
        YWindow::MessageReceived(message);
    }
}

void VMessageWindow::ShowWindow()
{
    BuildViews();
    SetWorkspaces(Y_CURRENT_WORKSPACE);
    if (IsHidden())
        Show();
    Activate(true);
    // Back onto the screen when it lies off it.
    const YRect screen = YScreen(this).Frame();
    const YRect frame = Frame();
    if (screen.IsValid() && !screen.Contains(frame)) {
        // On a screen from 0 to 1023, a window 400 wide at left 900 moves to 623. The std::max
        // keeps the upper bound from falling below the lower one, which std::clamp forbids; a
        // window wider than the screen thus ends at the screen's left edge.
        const float x = std::clamp(frame.left, screen.left, std::max(screen.left, screen.right - frame.Width()));
        const float y = std::clamp(frame.top, screen.top + 20, std::max(screen.top + 20, screen.bottom - frame.Height()));
        MoveTo(x, y);
    }
}

void VMessageWindow::Zoom(YPoint, float, float)
{
    const YRect screen = YScreen(this).Frame();
    float lineHeight = 20;
    if (fView != nullptr && fView->CountShown() > 0)
        lineHeight = fView->ShownLineHeight(0);
    // Room for the header and five lines as tall as the first one shown. With an empty list the
    // line height is 20, giving 25 + 100 + 14 + 25 = 164.
    const float height = kHeaderHeight + 5 * lineHeight + 14 + 25;
    const YRect zoomed(5, screen.bottom - 5 - height, 5 + 630, screen.bottom - 5);
    if (Frame() != zoomed && fZoomed) {
        MoveTo(fZoomFrame.left, fZoomFrame.top);
        ResizeTo(fZoomFrame.Width(), fZoomFrame.Height());
        fZoomed = false;
        return;
    }
    fZoomFrame = Frame();
    fZoomed = true;
    MoveTo(zoomed.left, zoomed.top);
    ResizeTo(zoomed.Width(), zoomed.Height());
}

void VMessageWindow::MenusBeginning()
{
    if (fMenuBar == nullptr)
        return;
    const bool shown = fView != nullptr && fView->CountShown() > 0;
    if (YMenuItem* copy = fMenuBar->FindItem(13u))
        copy->SetEnabled(shown);
    if (YMenuItem* save = fMenuBar->FindItem(18u))
        save->SetEnabled(shown);
    if (TheIDEWindowHooks().menusBeginning != nullptr)
        TheIDEWindowHooks().menusBeginning(fMenuBar);
}

void VMessageWindow::WindowActivated(bool active)
{
    YWindow::WindowActivated(active);
}

// Copies the lines the filter shows, not every message held. Once the clipboard is locked, each
// path leads to the Unlock at the end.
void VMessageWindow::CopyAll()
{
    if (fView == nullptr || yeb_clipboard == nullptr || !yeb_clipboard->Lock())
        return;
    const std::string text = fView->CopyText();
    yeb_clipboard->Clear();
    if (YMessage* data = yeb_clipboard->Data()) {
        data->AddData("text/plain", Y_MIME_TYPE, text.data(), ssize_t(text.size()));
        yeb_clipboard->Commit();
    }
    yeb_clipboard->Unlock();
}

void VMessageWindow::SaveACopy()
{
    // One panel at a time: a second request brings the open one to the front. The panel's window
    // runs its own thread, so it is locked around each call.
    if (fSavePanel != nullptr) {
        if (YWindow* panel = fSavePanel->Window()) {
            panel->Lock();
            panel->Activate(true);
            panel->Unlock();
        }
        return;
    }
    // The panel reports to this window, where MessageReceived handles Y_SAVE_REQUESTED and
    // Y_CANCEL.
    YMessenger self(this);
    fSavePanel = std::make_unique<YFilePanel>(Y_SAVE_PANEL, &self);
    if (YWindow* panel = fSavePanel->Window()) {
        panel->Lock();
        panel->SetTitle("Save A Copy As");
        panel->Unlock();
    }
    fSavePanel->SetSaveText(kSaveName);
    fSavePanel->Show();
}

status_t VMessageWindow::WriteCopy(const entry_ref& directory, const char* name)
{
    // The name must be a plain file name: "a/b" gives Y_BAD_VALUE, since a slash would lead out of
    // the chosen folder.
    if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr)
        return Y_BAD_VALUE;
    YDirectory folder(&directory);
    YEntry entry;
    status_t status = folder.InitCheck();
    if (status == Y_OK)
        status = entry.SetTo(&folder, name);
    if (status != Y_OK)
        return status;
    // Written whole or not at all: a copy that the disk cannot take leaves
    // a file it was to replace as it was.
    const std::string text = fView != nullptr ? fView->CopyText() : std::string();
    return save_file_whole(entry.HostPath(), text, 0644, type_new_file(kSavedType));
}

bool VMessageWindow::HasErrors()
{
    return CountErrors() > 0;
}

bool VMessageWindow::HasWarnings()
{
    return CountWarnings() > 0;
}

// Takes no window lock, since the view keeps its counts as atomics. The answer is 0 before the
// views are built; the same holds for warnings and information.
int32 VMessageWindow::CountErrors()
{
    return fView != nullptr ? fView->CountErrors() : 0;
}

int32 VMessageWindow::CountWarnings()
{
    return fView != nullptr ? fView->CountWarnings() : 0;
}

int32 VMessageWindow::CountInfos()
{
    return fView != nullptr ? fView->CountInfos() : 0;
}

bool VMessageWindow::IsShowRequested()
{
    if (!Lock())
        return false;
    const bool requested = fShowRequested;
    Unlock();
    return requested;
}

int32 VMessageWindow::ShownKind()
{
    if (!Lock())
        return kErrorsAndWarnings;
    // Before the views are built the box pointers are null, so KindFromBoxes may not be called.
    const int32 kind = fBuilt ? KindFromBoxes() : kErrorsAndWarnings;
    Unlock();
    return kind;
}

// The records are copied into the result under the lock, so the caller's list does not change as
// messages arrive. If the lock fails the list is empty.
std::vector<VMessageWindow::Item> VMessageWindow::AllItems()
{
    std::vector<Item> items;
    if (!Lock())
        return items;
    if (fView != nullptr)
        for (const auto& item : fView->Items())
            items.push_back(item->GetRecord());
    Unlock();
    return items;
}

// Sends the header, the text and its terminator instead of the whole record: for the text "abc"
// that is the header plus 4 bytes. 'ShAc' is posted after the record, so the record is queued
// first.
void VMessageWindow::PostErrorMessage(const ErrorRec& record, bool show)
{
    VMessageWindow* window = Shared();
    if (window == nullptr)
        return;
    YMessage message('AddM');
    const size_t length = strnlen(record.text, sizeof record.text - 1);
    message.AddData("Error", kErrorRecType, &record, ssize_t(tool_protocol::kErrorRecHeader + length + 1), false);
    window->PostMessage(&message);
    if (show)
        window->PostMessage('ShAc');
}

void VMessageWindow::PostInfo(const InfoStruct& record, const entry_ref* ref, bool show)
{
    VMessageWindow* window = Shared();
    if (window == nullptr)
        return;
    YMessage message('AddI');
    InfoStruct copy = record;
    // The message carries at most one ref, at index 0. The change is made in a copy, so the
    // caller's record stays as it was.
    copy.refSlot = 0;
    message.AddData("InfoStruct", kInfoStructType, &copy, sizeof copy, true);
    if (ref != nullptr)
        message.AddRef("refs", ref);
    window->PostMessage(&message);
    if (show)
        window->PostMessage('ShAc');
}

// The synchronous form returns once the window has handled the command and replied. The reply
// comes from the window's own loop, so that form must be called from another thread.
static void PostKind(uint32 what, int32 kind, bool synchronous)
{
    VMessageWindow* window = VMessageWindow::Shared();
    if (window == nullptr)
        return;
    YMessage message(what);
    message.AddInt32("MessKind", kind);
    if (synchronous) {
        YMessage reply;
        YMessenger(nullptr, window).SendMessage(&message, &reply);
    } else {
        window->PostMessage(&message);
    }
}

void VMessageWindow::ClearMessages(int32 kind, bool synchronous)
{
    PostKind('MsCl', kind, synchronous);
}

void VMessageWindow::HideMessages(int32 kind, bool synchronous)
{
    PostKind('MsHd', kind, synchronous);
}

void VMessageWindow::ShowMessages()
{
    if (VMessageWindow* window = Shared())
        window->PostMessage('ShAc');
}

void VMessageWindow::GetPrefs(YMessage* message)
{
    // Fills the field only if the caller's message already holds one, which is how the caller asks
    // for it.
    if (message->HasData("FontPrefs", kPrefsType))
        message->ReplaceData("FontPrefs", kPrefsType, &fFont, sizeof fFont);
}

void VMessageWindow::SetPrefs(YMessage* message)
{
    const void* data;
    ssize_t size;
    // The size must match exactly, since the bytes are copied straight over fFont. New prefs are
    // saved at once, and without a view they wait in fFont for BuildViews.
    if (message->FindData("FontPrefs", kPrefsType, &data, &size) != Y_OK || size != ssize_t(sizeof fFont))
        return;
    std::memcpy(&fFont, data, sizeof fFont);
    SaveSettings();
    if (fView != nullptr)
        fView->SetFontPrefs(fFont);
}

// Stored values are big-endian and are used only when their size is exact. Without stored font
// prefs the defaults apply, raised to size 12 if smaller. A stored frame less than 100 wide or
// high is ignored, leaving kDefaultFrame.
void VMessageWindow::RestoreSettings()
{
    FontPrefs stored;
    int32 size = sizeof stored;
    if (VSettingsStore::ReadData("MessageWindow", kWindowPrefsType, &stored, &size) == Y_OK
        && size == int32(sizeof stored)) {
        stored.SwapBigToHost();
        fFont = stored;
    } else {
        DefaultFontPrefs(&fFont);
        if (fFont.fontSize < 12)
            fFont.fontSize = 12;
    }
    YRect frame;
    size = sizeof frame;
    if (VSettingsStore::ReadData("MessageFrame", 'RECT', &frame, &size) == Y_OK && size == int32(sizeof frame)) {
        SwapRectBigToHost(&frame);
        if (frame.IsValid() && frame.Width() >= 100 && frame.Height() >= 100)
            fFrame = frame;   // applied when the window's views are built
    }
}

void VMessageWindow::SaveSettings()
{
    // Until the views are built the window still has its default frame, and the restored one waits
    // in fFrame. Reading Frame() then would overwrite the user's stored position.
    if (fBuilt)
        fFrame = Frame();
    FontPrefs stored = fFont;
    // The swaps are done on copies, so fFont and fFrame stay in host order.
    stored.SwapHostToBig();
    VSettingsStore::WriteData("MessageWindow", kWindowPrefsType, &stored, sizeof stored);
    YRect frame = fFrame;
    SwapRectHostToBig(&frame);
    VSettingsStore::WriteData("MessageFrame", 'RECT', &frame, sizeof frame);
}

void VMessageWindow::RemovePreferences()
{
    VSettingsStore::RemoveData("MessageWindow", kWindowPrefsType);
    VSettingsStore::RemoveData("MessageFrame", 'RECT');
}
