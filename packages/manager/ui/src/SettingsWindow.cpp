/*
 * Builds the settings window: a tab view with six panels, each filling its controls from the
 * settings message that gSettings holds when it is attached, and writing changes back to it from
 * MessageReceived. Folder settings pass through the same message code twice: the button's message
 * opens a chooser, and the chooser's reply comes back carrying "refs", which stores the folder.
 * Panels derive from ResizeView, which gives the window the height of the panel being shown. Edits
 * stay in memory until the window closes: QuitRequested adds the current tab and the window
 * position, and the destructor then saves.
 */
#include "manager/SettingsWindow.h"

#include "Button.h"
#include "CheckBox.h"
#include "Directory.h"
#include "Entry.h"
#include "FilePanel.h"
#include "Font.h"
#include "Path.h"
#include "RadioButton.h"
#include "StringView.h"
#include "TextView.h"
#include "YApplication.h"
#include "ground/SystemRoot.h"
#include "installer/InterfaceBitmaps.h"
#include "installer/Settings.h"
#include "installer/WindowUtils.h"
#include "manager/PellamDefs.h"
#include "manager/TabView.h"

using installer::gSettings;

namespace pellam {

namespace {

enum : uint32 {
    kMsgDownloadFolder = 'SDPa',
    kMsgAutoOpen = 'SALa',
    kMsgAutoLog = 'SALo',
    kMsgUseFolder = 'SUiP',
    kMsgPreview = 'SIPr',
    kMsgLogFolder = 'SLoP',
    kMsgInstallFolder = 'SInP',
    kMsgLibSystem = 'SLts',
    kMsgLibApp = 'SLta',
};

// Bit within "download/flags". The default of 1 used where that setting is read leaves this bit
// clear, so automatic opening is off until the user ticks the box.
constexpr int32 kAutoOpenBit = 2;

// gSettings is dereferenced unchecked, so the settings must be loaded before a SettingsWindow is
// constructed.
YMessage& Settings()
{
    return gSettings->settings;
}

// A missing key and a null value both give an empty string. The result is a copy, so it stays
// usable after the setting is replaced.
std::string SettingString(const char* key)
{
    const char* value = nullptr;
    return Settings().FindString(key, &value) == Y_OK && value != nullptr ? value : "";
}

// A folder setting as the user reads it: the system's path (settings of
// earlier runs may hold the folder's host path in the root).
std::string ShownPath(const char* key)
{
    return unmap_system_path(SettingString(key));
}

// A missing key reads as false, so a check box starts cleared until its setting has been stored.
bool SettingBool(const char* key)
{
    bool value = false;
    Settings().FindBool(key, &value);
    return value;
}

// Adding under a name already in a message appends a second value, while a plain Find returns the
// first. Without the removal the old value would go on being read.
void ReplaceBool(const char* key, bool value)
{
    Settings().RemoveName(key);
    Settings().AddBool(key, value);
}

// The value must not point into the setting being replaced, because that entry is removed before
// the new one is added. The caller here passes a string of its own.
void ReplaceString(const char* key, const char* value)
{
    Settings().RemoveName(key);
    Settings().AddString(key, value);
}

// Tells whether the control that sent the message is switched on. A message with no source, or one
// whose source is no control, counts as off, so the handlers then store false.
bool SourceOn(YMessage* message)
{
    void* source = nullptr;
    if (message->FindPointer("source", &source) != Y_OK || source == nullptr)
        return false;
    // The pointer went into the message as a YView, so it has to come back out as one; only then
    // can the dynamic cast look for the control behind it.
    auto* control = dynamic_cast<YControl*>(static_cast<YView*>(source));
    return control != nullptr && control->Value() == 1;
}

// The label copies its parent's background colour at this moment, so the parent's colour has to be
// set first; ResizeView does that in its constructor. A later colour change does not reach the
// label.
YStringView* AddLabel(YView* parent, YRect frame, const char* name, const char* text)
{
    auto* label = new YStringView(frame, name, text, Y_FOLLOW_LEFT | Y_FOLLOW_TOP);
    label->SetViewColor(parent->ViewColor());
    parent->AddChild(label);
    return label;
}

// Returns the control in its own type, so callers can set its value without a cast. The panel is
// made the target because a control otherwise reports to its window, and the panel's
// MessageReceived would not see the message.
template <typename Control>
Control* AddControl(YView* parent, Control* control)
{
    control->SetFont(yeb_plain_font);
    parent->AddChild(control);
    control->SetTarget(parent);
    return control;
}

// A chooser's reply: the first folder chosen goes into the string view and
// the setting; a reference that is no folder changes nothing. Without
// "refs" (the button), the chooser opens.
bool TakeChosenFolder(YView* panel, YMessage* message, const char* view, const char* key)
{
    entry_ref ref;
    // False means "this was the button" and asks the caller to open a chooser; true means the
    // message was a reply and is dealt with.
    if (message->FindRef("refs", &ref) != Y_OK)
        return false;
    YDirectory directory(&ref);
    YEntry entry(&ref);
    YPath path;
    // Still true when the reference is unusable: false would make the caller open the chooser
    // again in answer to the chooser's own reply.
    if (directory.InitCheck() != Y_OK || entry.GetPath(&path) != Y_OK)
        return true;
    // Kept and shown as the system's path of the folder.
    std::string folder = unmap_system_path(path.Path());
    // The search covers the whole window, so the label's name must be unique across the panels,
    // not just within its own.
    if (auto* text = dynamic_cast<YStringView*>(panel->Window()->FindView(view)))
        text->SetText(folder.c_str());
    // Stored even when the label isn't found, since the setting and not the label is what counts.
    ReplaceString(key, folder.c_str());
    return true;
}

// A folder chooser: with one folder selected its button reads "Open" (the
// panel enters that folder); otherwise it reads "Select" and chooses the
// folder shown.
class FolderChooser : public YFilePanel {
public:
    FolderChooser(YMessenger* target, YMessage* message, bool multiple)
        :
        YFilePanel(Y_OPEN_PANEL, target, nullptr, Y_DIRECTORY_NODE, multiple, message, nullptr, false, true)
    {
        SetButtonLabel(Y_DEFAULT_BUTTON, kSelectLabel);
    }

    // Recomputes the button text from scratch at every selection change.
    void SelectionChanged() override
    {
        entry_ref ref;
        int32 count = 0;
        bool folder = false;
        while (count < 2 && GetNextSelectedRef(&ref) == Y_OK) {
            count++;
            // The second argument follows links, so a link to a folder counts as a folder.
            YEntry entry(&ref, true);
            folder = entry.IsDirectory();
        }
        // One folder gives "Open"; nothing, a single file, or two folders (count 2) give "Select".
        SetButtonLabel(Y_DEFAULT_BUTTON, count == 1 && folder ? "Open" : kSelectLabel);
    }

private:
    static constexpr const char* kSelectLabel = "Select";
};

}   // namespace

// The messenger is the caller's memory of its chooser: read on entry, overwritten when a new one
// is made. Downloads, logs and installs each keep their own, so one purpose's chooser does not
// stand in for another's.
void OpenFolderChooser(YMessenger* chooser, YHandler* target, uint32 what, bool multiple,
    const char* title)
{
    if (chooser->IsValid()) {
        YLooper* looper = nullptr;
        chooser->Target(&looper);
        // The chooser's window runs in its own thread and must be locked before use. If the lock
        // fails, the code goes on to create a new chooser.
        if (auto* window = dynamic_cast<YWindow*>(looper); window != nullptr && window->Lock()) {
            window->Activate();
            window->Unlock();
            return;
        }
    }
    YMessenger messenger(target);
    // The reply carries the same code as the button that asked, so it lands in the same case of
    // the panel's switch.
    YMessage reply(what);
    // The chooser lives on with the program; its window says whether it is open.
    auto* panel = new FolderChooser(&messenger, &reply, multiple);
    if (YWindow* window = panel->Window()) {
        if (window->Lock()) {
            window->SetTitle(title);
            window->Unlock();
        }
        *chooser = YMessenger(window);
    }
    panel->Show();
}

// #pragma mark - ResizeView

ResizeView::ResizeView(YRect frame, const char* name, uint32 resizingMode, uint32 flags)
    :
    YView(frame, name, resizingMode, flags)
{
    SetViewColor(230, 230, 230);
}

ResizeView::~ResizeView() = default;

// A negative height means none has been set, and the window's present height stands in. Download
// and Install call this first and then overwrite the height with one measured from their last
// control.
void ResizeView::AttachedToWindow()
{
    YView::AttachedToWindow();
    if (height < 0)
        height = Window()->Frame().Height();
}

void ResizeView::Show()
{
    YView::Show();
    FitWindow();
}

// Changes the height only. Does nothing while the panel is unattached or its height is unknown, so
// Show may be called at any time.
void ResizeView::FitWindow()
{
    if (Window() != nullptr && height >= 0)
        Window()->ResizeTo(Window()->Frame().Width(), height);
}

// #pragma mark - DownloadSetView

DownloadSetView::DownloadSetView(YRect frame)
    :
    ResizeView(frame, "Download", Y_FOLLOW_ALL, Y_WILL_DRAW)
{
}

DownloadSetView::~DownloadSetView() = default;

void DownloadSetView::AttachedToWindow()
{
    ResizeView::AttachedToWindow();
    YRect r = Bounds().InsetByCopy(12, 12);
    AddLabel(this, YRect(r.left, r.top, r.right, r.top + 14), "", "Place all downloads in:");
    AddLabel(this, YRect(r.left + 16, r.top + 20, r.right, r.top + 34), "dlpath",
        ShownPath("download/path").c_str());
    float top = r.top + 40;
    YRect select(r.left + 36, top, r.left + 36 + 90, top + 20);
    AddControl(this, new YButton(select, "selfolder", "Select Folder...",
        new YMessage(kMsgDownloadFolder)));
    YRect log = select.OffsetByCopy(90 + 40, 0);
    auto* showLog = new YButton(log, "showlog", "Display Log...", new YMessage(kMsgShowLog));
    showLog->SetFont(yeb_plain_font);
    AddChild(showLog);
    // The log button reports to the application, which is why it bypasses AddControl; this panel
    // has no case for its message.
    showLog->SetTarget(yeb_app_messenger);
    int32 flags = 1;
    Settings().FindInt32("download/flags", &flags);
    YRect box(r.left, select.bottom + 12, r.right, select.bottom + 28);
    auto* autoOpen = AddControl(this, new YCheckBox(box, "autoopen",
        "Automatically open installer upon completion", new YMessage(kMsgAutoOpen)));
    autoOpen->SetValue((flags & kAutoOpenBit) != 0 ? 1 : 0);
    height = box.bottom + 50;
    // Must follow the assignment above, or the window would be fitted to the earlier height.
    FitWindow();
}

void DownloadSetView::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kMsgDownloadFolder:
            if (!TakeChosenFolder(this, message, "dlpath", "download/path"))
                OpenFolderChooser(&fChooser, this, kMsgDownloadFolder, true,
                    "Select folder for downloads");
            return;
        case kMsgAutoOpen: {
            int32 flags = 1;
            Settings().FindInt32("download/flags", &flags);
            // Only this bit changes: flags of 1 become 3 when ticked and return to 1 when cleared.
            // The default of 1 has to agree with the one in AttachedToWindow.
            flags = SourceOn(message) ? flags | kAutoOpenBit : flags & ~kAutoOpenBit;
            Settings().RemoveName("download/flags");
            Settings().AddInt32("download/flags", flags);
            return;
        }
        default:
            YView::MessageReceived(message);
            return;
    }
}

// #pragma mark - InstallSetView

InstallSetView::InstallSetView(YRect frame)
    :
    ResizeView(frame, "Install", Y_FOLLOW_ALL, Y_WILL_DRAW)
{
}

InstallSetView::~InstallSetView() = default;

void InstallSetView::AttachedToWindow()
{
    ResizeView::AttachedToWindow();
    YRect r = Bounds().InsetByCopy(12, 8);
    // One check box with its caption, path label and folder button. The path names and keys are
    // repeated in MessageReceived, so a change to either must be made in both places.
    struct Group {
        const char* boxName;
        const char* boxLabel;
        uint32 boxWhat;
        const char* boolKey;
        const char* caption;
        const char* pathName;
        const char* pathKey;
        const char* buttonName;
        uint32 buttonWhat;
    };
    const Group groups[] = {
        {"autolog", "Automatically create log file", kMsgAutoLog, "install/log", "Place log files in:",
            "logpath", "install/logpath", "selfolder", kMsgLogFolder},
        {"usefolder", "Install to selected default folder", kMsgUseFolder, "install/usepath",
            "Default install folder:", "installpath", "install/path", "", kMsgInstallFolder},
    };
    float top = r.top;
    // Each group takes 58 units. With top at 8, the box starts at 8, the caption at 26, the path
    // at 40 and the button at 32; the next group starts at 66.
    for (const Group& group : groups) {
        YRect box(r.left + 10, top, r.right, top + 16);
        auto* check = AddControl(this, new YCheckBox(box, group.boxName, group.boxLabel,
            new YMessage(group.boxWhat)));
        check->SetValue(SettingBool(group.boolKey) ? 1 : 0);
        AddLabel(this, YRect(box.left + 18, top + 14 + 4, r.right, top + 32), "", group.caption);
        YRect path(box.left + 34, top + 28 + 4, r.right - 110, top + 46);
        AddLabel(this, path, group.pathName, ShownPath(group.pathKey).c_str());
        YRect button(r.right - 10 - 90, path.top - 8, r.right - 10, path.top + 12);
        AddControl(this, new YButton(button, group.buttonName, "Select Folder...",
            new YMessage(group.buttonWhat)));
        top += 58;
    }
    // Leaves room for the etched line that Draw puts 4 above the preview box.
    top += 6;
    YRect preview(r.left + 10, top, r.right, top + 16);
    auto* previewBox = AddControl(this, new YCheckBox(preview, "autopreview",
        "Preview files before installing", new YMessage(kMsgPreview)));
    previewBox->SetValue(SettingBool("install/preview") ? 1 : 0);
    YRect radio(preview.left, top + 30, r.right, top + 46);
    auto* libSystem = AddControl(this, new YRadioButton(radio, "libsys",
        "Install shared libraries to home/lib", new YMessage(kMsgLibSystem)));
    libSystem->SetEnabled(false);
    radio.OffsetBy(0, 18);
    auto* libApp = AddControl(this, new YRadioButton(radio, "libapp",
        "Install shared libraries to install folder", new YMessage(kMsgLibApp)));
    libApp->SetEnabled(false);
    height = radio.bottom + 50;
}

void InstallSetView::Draw(YRect update)
{
    YView::Draw(update);
    // The line is placed from the box's actual frame, so it moves along if the layout above
    // changes.
    if (YView* preview = FindView("autopreview"))
        installer::StrokeEtchedLine(this, Bounds().left + 4, Bounds().right - 4,
            preview->Frame().top - 4);
}

void InstallSetView::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kMsgAutoLog:
            ReplaceBool("install/log", SourceOn(message));
            return;
        case kMsgUseFolder:
            ReplaceBool("install/usepath", SourceOn(message));
            return;
        case kMsgPreview:
            ReplaceBool("install/preview", SourceOn(message));
            return;
        case kMsgLogFolder:
            if (!TakeChosenFolder(this, message, "logpath", "install/logpath"))
                OpenFolderChooser(&fLogChooser, this, kMsgLogFolder, false,
                    "Select folder for install logs");
            return;
        case kMsgInstallFolder:
            if (!TakeChosenFolder(this, message, "installpath", "install/path"))
                OpenFolderChooser(&fInstallChooser, this, kMsgInstallFolder, false,
                    "Select default installation folder");
            return;
        case kMsgLibSystem:
        case kMsgLibApp:
            return;
        default:
            YView::MessageReceived(message);
            return;
    }
}

// #pragma mark - SettingsView

SettingsView::SettingsView(YRect frame)
    :
    YView(frame, "settingsview", Y_FOLLOW_ALL, Y_WILL_DRAW)
{
}

SettingsView::~SettingsView() = default;

void SettingsView::AttachedToWindow()
{
    YView::AttachedToWindow();
    SetViewColor(210, 210, 210);
    auto* tabs = new TTabView(Bounds().InsetByCopy(5, 5), "tabview", Y_FOLLOW_ALL, Y_WILL_DRAW);
    tabs->SetViewColor(210, 210, 210);
    AddChild(tabs);
    YRect frame = tabs->Bounds();
    // The order of these calls fixes the index kept in "general/prefpanel", from 0 for Download to
    // 5 for Logging. Reordering them makes a stored index open a different panel.
    tabs->AddTab(new DownloadSetView(frame));
    tabs->AddTab(new CommSetView(frame));
    tabs->AddTab(new InstallSetView(frame));
    tabs->AddTab(new RegisterSetView(frame));
    tabs->AddTab(new UpdateSetView(frame));
    tabs->AddTab(new LogPrefsView(frame));
    // Must stay an int16, as QuitRequested stores it; a value saved under another type would not
    // be found. Without a stored value the first tab opens.
    int16 panel = 0;
    Settings().FindInt16("general/prefpanel", &panel);
    tabs->Select(panel);
}

// #pragma mark - SettingsWindow

SettingsWindow::SettingsWindow(installer::SettingsFile* settings)
    :
    YWindow(YRect(0, 0, 380, 0), "Pellam Settings", Y_TITLED_WINDOW,
        Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE),
    fSettings(settings)
{
    Lock();
    YPoint where(-1, -1);
    Settings().FindPoint("general/setwindow", &where);
    installer::PlaceWindowAt(this, where, 0.5f, 0.5f);
    // The window is created with height 0; its real height comes from the panels this view adds.
    AddChild(new SettingsView(Bounds()));
    Unlock();
    Show();
}

// The panels edit gSettings while this saves fSettings, so edits reach the file only if the caller
// passed the object gSettings points to. With null, nothing is saved here.
SettingsWindow::~SettingsWindow()
{
    if (fSettings != nullptr)
        fSettings->Save();
}

bool SettingsWindow::QuitRequested()
{
    if (auto* tabs = dynamic_cast<TTabView*>(FindView("tabview"))) {
        Settings().RemoveName("general/prefpanel");
        Settings().AddInt16("general/prefpanel", (int16)tabs->CurrentIndex());
    }
    Settings().RemoveName("general/setwindow");
    Settings().AddPoint("general/setwindow", Frame().LeftTop());
    // A field being edited hands in its text first; then the window closes.
    if (YView* focus = CurrentFocus(); dynamic_cast<YTextView*>(focus) != nullptr) {
        focus->MakeFocus(false);
        // Losing focus makes the field send its text as a message. The new quit request queues
        // behind it, so the text is stored before the window goes. On the second pass no text view
        // has the focus, and the method returns true.
        PostMessage(Y_QUIT_REQUESTED);
        return false;
    }
    return true;
}

void SettingsWindow::WindowActivated(bool active)
{
    if (!active) {
        if (YView* focus = CurrentFocus(); dynamic_cast<YTextView*>(focus) != nullptr) {
            // Dropping the focus makes the field hand in its text when the user switches to
            // another window; taking it back keeps the cursor in the field for their return.
            focus->MakeFocus(false);
            focus->MakeFocus(true);
        }
    }
    YWindow::WindowActivated(active);
}

}   // namespace pellam
