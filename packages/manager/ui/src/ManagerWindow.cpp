/*
 * Runs the software manager's window: a menu bar, the package list, a row of buttons and a panel
 * about the selected package. The view reads the package records once it is attached and owns
 * them; the list's rows and the current item are bare pointers to them, so these must be let go
 * before a record is freed. Menus, buttons and other windows act by sending messages, which the
 * view hands to one method each. The selection comes back from the list as a message too, and sets
 * the current item that most commands work on.
 */
#include "manager/ManagerWindow.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "Box.h"
#include "Button.h"
#include "Entry.h"
#include "Font.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "ScrollView.h"
#include "StringView.h"
#include "YApplication.h"
#include "YMessage.h"
#include "installer/Alerts.h"
#include "installer/PackageRoster.h"
#include "installer/Settings.h"
#include "installer/UninstallWindow.h"
#include "installer/VThread.h"
#include "installer/WindowUtils.h"
#include "FilePanel.h"
#include "ground/Status.h"
#include "manager/BackupRecords.h"
#include "manager/ManagerListView.h"
#include "manager/PellamDefs.h"
#include "manager/UpdateCheck.h"
#include "manager/RegisterWindow.h"
#include "manager/UpdateDialog.h"
#include "manager/UpdateWindow.h"

using installer::PackageItem;

namespace pellam {

namespace {

const rgb_color kLabelRed = {200, 0, 0, 255};

// Searches the store for updates of every record on its own thread; the
// records it changes come back to the manager as 'PDis'.
class TrollThread : public installer::VThread {
public:
    TrollThread() : VThread("troll thread", 10) {}

protected:
    int32 Execute() override { return TrollForUpdates(); }
};

// One menu item: a null label stands for a separator in the Manage menu, a shortcut of 0 for none.
// The target names who gets the message: the manager view, the package list or the application.
struct MenuEntry {
    const char* label;
    uint32 what;
    char shortcut;
    enum Target { kView, kList, kApp } target;
};

const MenuEntry kManageMenu[] = {
    {"Register...", kMsgManageRegister, 'R', MenuEntry::kView},
    {"Update...", kMsgManageUpdate, 'U', MenuEntry::kView},
    {nullptr, 0, 0, MenuEntry::kView},
    {"Select All", kMsgSelectAll, 'A', MenuEntry::kList},
    {nullptr, 0, 0, MenuEntry::kView},
    {"Settings...", kMsgManageSettings, 0, MenuEntry::kView},
    {"Activity Log...", kMsgShowLog, 'L', MenuEntry::kApp},
    {nullptr, 0, 0, MenuEntry::kView},
    {"About Pellam...", Y_ABOUT_REQUESTED, 0, MenuEntry::kApp},
    {nullptr, 0, 0, MenuEntry::kView},
    {"Quit", Y_QUIT_REQUESTED, 'Q', MenuEntry::kApp},
};

// The loop that builds this menu reads only the label and the message and sends everything to the
// view. An entry with a null label, a shortcut or another target would need the handling the
// Manage menu has.
const MenuEntry kSpecialMenu[] = {
    {"Troll Now...", kMsgTroll, 0, MenuEntry::kView},
    {"Remove...", kMsgRemove, 0, MenuEntry::kView},
    {"Uninstall...", kMsgUninstall, 0, MenuEntry::kView},
    {"Backup package info...", kMsgBackup, 0, MenuEntry::kView},
    {"Reset Services", kMsgResetServices, 0, MenuEntry::kView},
};

// Must stay in the order of DefaultColumns, because the list takes the position of the chosen item
// as the index of the column to show or hide.
const char* const kColumnItems[] = {"Icon", "Name", "Version", "Size", "Registered",
    "Description"};

// The view must be attached, as the search starts from its window. The result is null when the
// name is not found or belongs to another kind of view.
YStringView* FindText(YView* view, const char* name)
{
    return dynamic_cast<YStringView*>(view->Window()->FindView(name));
}

}   // namespace

// Takes seconds since 1970 and gives local time, such as "Mar 05 2024, 02:15PM", which is 20
// characters and fits the 24 bytes with its end. A text that did not fit would come back empty,
// since strftime then returns 0.
std::string FormatDate(int32 time, bool withTime)
{
    time_t when = time;
    struct tm local;
    if (localtime_r(&when, &local) == nullptr)
        return std::string();
    char text[24];
    size_t length = strftime(text, sizeof(text), withTime ? "%b %d %Y, %I:%M%p" : "%b %d %Y",
        &local);
    return std::string(text, length);
}

// #pragma mark - ManagerView

ManagerView::ManagerView(YRect frame)
    :
    YView(frame, "manageview", Y_FOLLOW_ALL, Y_WILL_DRAW),
    fRoster(std::make_unique<installer::PackageRoster>())
{
    SetViewColor(220, 220, 255);
}

ManagerView::~ManagerView() = default;

void ManagerView::AttachedToWindow()
{
    YView::AttachedToWindow();
    YRect b = Bounds();
    // Leaves 19 pixels above for the column header, which the list adds itself, and 14 on the
    // right for the vertical bar.
    YRect listFrame(b.left, b.top + 19, b.right - 14, b.top + 19 + 166);
    fList = new ManagerListView(listFrame, this);
    auto* scroller = new YScrollView("scroller", fList, Y_FOLLOW_ALL, 0, false, true, Y_NO_BORDER);
    scroller->SetViewColor(Y_TRANSPARENT_32_BIT);
    AddChild(scroller);

    // The menus are found by position, so these numbers depend on the order in which the window's
    // constructor adds them, and the bar has to be in the window before this view is attached.
    YMenuBar* bar = dynamic_cast<YMenuBar*>(Window()->FindView("menubar"));
    YMenu* display = bar != nullptr ? bar->SubmenuAt(1) : nullptr;
    YMenu* view = bar != nullptr ? bar->SubmenuAt(2) : nullptr;
    YMenu* manage = bar != nullptr ? bar->SubmenuAt(0) : nullptr;
    YMenu* special = bar != nullptr ? bar->SubmenuAt(3) : nullptr;
    if (display != nullptr) {
        for (const char* label : kColumnItems) {
            auto* item = new YMenuItem(label, new YMessage(kMsgColumn));
            item->SetTarget(fList);
            item->SetMarked(true);
            display->AddItem(item);
        }
    }
    if (view != nullptr) {
        // Starts marked to agree with the ShowPackages(true) further down. LatestMarked reads the
        // mark back from the first item of this menu, so nothing may be put before it.
        auto* latest = new YMenuItem("Latest Versions", new YMessage(kMsgLatestOnly));
        latest->SetTarget(this);
        latest->SetMarked(true);
        view->AddItem(latest);
    }

    YRect scrollFrame = scroller->Frame();
    // The scroller is told to make no horizontal bar, so this one serves the list. Its range of
    // 480 is only a start; UpdateHorizontalScrollBar sets the real one.
    auto* hscroll = new MultiScrollBar(YRect(scrollFrame.left, scrollFrame.bottom + 1,
        scrollFrame.right, scrollFrame.bottom + 14), "hscroll", fList, 0, 480, Y_HORIZONTAL);
    hscroll->SetResizingMode(Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_BOTTOM);
    AddChild(hscroll);
    // The header exists here only if the list has already been attached. If not, the list hands it
    // to the bar later, in its own AttachedToWindow.
    if (fList->ColLabel() != nullptr)
        hscroll->AddView(fList->ColLabel());
    fList->UpdateHorizontalScrollBar();

    LoadPackages();
    ShowPackages(true);

    YRect infoFrame(b.left, hscroll->Frame().bottom + 1, b.right, b.bottom);
    auto* info = new YView(infoFrame, "infobox", Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_BOTTOM, Y_WILL_DRAW);
    info->SetViewColor(ViewColor());
    AddChild(info);
    YRect ib = info->Bounds().InsetByCopy(8, 8);
    // "right" keeps a button at the right edge when the window is resized, and "app" sends its
    // message to the application instead of this view.
    struct ButtonLayout {
        const char* name;
        const char* label;
        uint32 what;
        float left;
        float width;
        bool right;
        bool enabled;
        bool app;
    };
    // The buttons are 74 pixels wide, 4 apart; "Display Log..." needs more
    // in this system's font and grows toward the free middle, its right
    // edge where the layout puts it.
    float logWidth = 74;
    {
        YButton sample(YRect(0, 0, 74, 20), "", "Display Log...", nullptr);
        sample.SetFont(yeb_plain_font);
        float width = 0, height = 0;
        sample.GetPreferredSize(&width, &height);
        logWidth = std::max(logWidth, std::ceil(width));
    }
    const ButtonLayout layouts[] = {
        {"regbtn", "Register...", kMsgManageRegister, ib.left, 74, false, false, false},
        {"updtbtn", "Update...", kMsgManageUpdate, ib.left + 78, 74, false, false, false},
        {"logbtn", "Display Log...", kMsgShowLog, ib.right - 78 - logWidth, logWidth, true, true, true},
        {"settbtn", "Settings...", kMsgManageSettings, ib.right - 74, 74, true, true, false},
    };
    int32 slot = 0;
    for (const ButtonLayout& layout : layouts) {
        auto* button = new YButton(YRect(layout.left, ib.top, layout.left + layout.width, ib.top + 20),
            layout.name, layout.label, new YMessage(layout.what),
            (layout.right ? Y_FOLLOW_RIGHT : Y_FOLLOW_LEFT) | Y_FOLLOW_BOTTOM);
        button->SetFont(yeb_plain_font);
        button->SetViewColor(255, 255, 255);
        info->AddChild(button);
        if (layout.app)
            button->SetTarget(yeb_app_messenger);
        else
            button->SetTarget(this);
        button->SetEnabled(layout.enabled);
        // Register and Update go to 0 and 1, where ShowPackageInfo switches them on and off; the
        // log button goes to 4 and Settings to 3. A change in the order of the layouts must be
        // matched here.
        fButtons[slot == 2 ? 4 : slot == 3 ? 3 : slot] = button;
        slot++;
    }

    auto* box = new YBox(YRect(ib.left, ib.top + 28, ib.right, ib.top + 28 + 140), "infopanel",
        Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_BOTTOM);
    box->SetLabel("Package Information");
    box->SetViewColor(230, 230, 230);
    box->SetLowColor(info->ViewColor());
    info->AddChild(box);
    YRect bb = box->Bounds().InsetByCopy(10, 8);
    float half = (bb.left + bb.right) / 2;
    box->AddChild(new YStringView(YRect(bb.left, bb.top + 10, half, bb.top + 24), "curlabel",
        "Currently Installed"));
    // The second text of each pair is the view's name, by which ShowPackageInfo finds it to fill
    // in the value.
    const char* const rows[][2] = {{"Version:", "curvers"}, {"Released:", "currelease"},
        {"Installed:", "curacquired"}, {"Registered:", "curregister"}};
    float y = bb.top + 30;
    for (const auto& row : rows) {
        auto* label = new YStringView(YRect(bb.left, y, bb.left + 64, y + 14), "", row[0]);
        label->SetAlignment(Y_ALIGN_RIGHT);
        label->SetHighColor(kLabelRed);
        box->AddChild(label);
        box->AddChild(new YStringView(YRect(bb.left + 70, y, half - 4, y + 14), row[1], ""));
        y += 15;
    }
    box->AddChild(new YStringView(YRect(half + 4, bb.top + 10, bb.right, bb.top + 24),
        "latestlabel", "Newer Versions"));
    fUpdates = new UpdateDisplayView(YRect(half + 4, bb.top + 30, bb.right, bb.bottom));
    box->AddChild(fUpdates);
    fUpdates->SetList(nullptr, "");

    if (manage != nullptr) {
        for (const MenuEntry& entry : kManageMenu) {
            if (entry.label == nullptr) {
                manage->AddItem(new YSeparatorItem);
                continue;
            }
            auto* item = new YMenuItem(entry.label, new YMessage(entry.what), entry.shortcut);
            if (entry.target == MenuEntry::kApp)
                item->SetTarget(yeb_app_messenger);
            else if (entry.target == MenuEntry::kList)
                item->SetTarget(fList);
            else
                item->SetTarget(this);
            manage->AddItem(item);
        }
    }
    if (special != nullptr) {
        for (const MenuEntry& entry : kSpecialMenu) {
            auto* item = new YMenuItem(entry.label, new YMessage(entry.what));
            item->SetTarget(this);
            special->AddItem(item);
        }
    }
    Window()->SetSizeLimits(Window()->Frame().Width(), 8192, 300, 8192);
}

// Reads the records anew from the roster. The rows and the current item are dropped before the
// packages are freed, as they point into them. The list stays empty until ShowPackages is called,
// and the item made for the failing last read is freed on leaving the loop.
int32 ManagerView::LoadPackages()
{
    if (fRoster == nullptr)
        return -1;
    if (fList != nullptr)
        fList->Rows()->MakeEmpty();
    fCurrent = nullptr;
    fPackages.clear();
    fRoster->Rewind();
    while (true) {
        auto item = std::make_unique<PackageItem>();
        if (fRoster->GetNextPackage(item.get(), installer::kRecordAll) < 0)
            break;
        fPackages.push_back(std::move(item));
    }
    return 0;
}

// Keeps one package for each name, compared without regard to case: the one with the latest
// release date, in the place where the name first came up. "Foo" of date 100, "Bar" of 50 and
// "foo" of 200 give "foo", "Bar". With equal dates the earlier one stays.
std::vector<PackageItem*> ManagerView::LatestOnly(const std::vector<PackageItem*>& packages)
{
    std::vector<PackageItem*> shown;
    for (PackageItem* package : packages) {
        std::string name = package->String("package");
        bool placed = false;
        // The test comes before the decrement, so the unsigned index runs down to 0 and an empty
        // vector skips the loop.
        for (size_t i = shown.size(); i-- > 0;) {
            if (strcasecmp(shown[i]->String("package").c_str(), name.c_str()) != 0)
                continue;
            if (shown[i]->Int32("releasedate") < package->Int32("releasedate"))
                shown[i] = package;
            placed = true;
            break;
        }
        if (!placed)
            shown.push_back(package);
    }
    return shown;
}

// Rebuilds the rows from the packages already in memory. The selection is cleared while the old
// rows are still there, because the mark sits in the package itself and would otherwise stay on
// one that is no longer shown.
void ManagerView::ShowPackages(bool latestOnly)
{
    if (fList == nullptr)
        return;
    fList->DeselectAll();
    fList->SelectionChanged();
    YList* rows = fList->Rows();
    rows->MakeEmpty();
    std::vector<PackageItem*> all;
    // Bare pointers only: fPackages keeps the ownership, so emptying or filtering the rows frees
    // nothing.
    for (const auto& package : fPackages)
        all.push_back(package.get());
    for (PackageItem* package : latestOnly ? LatestOnly(all) : all)
        rows->AddItem(static_cast<installer::ListItem*>(package));
    // The rows were changed behind the list's back, so it has to be told.
    fList->ItemsChanged();
}

// Fills the panel for one package, or clears it when item is null. Register and Update are off
// with no selection and on with several; for a single package each follows its own flag in the
// record, where a missing flag counts as off. With several selected fCurrent is null, so commands
// for one package do nothing.
void ManagerView::ShowPackageInfo(PackageItem* item, bool multiple)
{
    fCurrent = item;
    fMultiple = multiple;
    bool registerOn = item != nullptr || multiple;
    bool updateOn = item != nullptr || multiple;
    if (item != nullptr && !multiple) {
        bool service = false;
        registerOn = item->record.FindBool("regservice", &service) == Y_OK && service;
        service = false;
        updateOn = item->record.FindBool("upservice", &service) == Y_OK && service;
    }
    if (fButtons[0] != nullptr)
        fButtons[0]->SetEnabled(registerOn);
    if (fButtons[1] != nullptr)
        fButtons[1]->SetEnabled(updateOn);

    auto set = [this](const char* name, const std::string& text) {
        if (YStringView* view = FindText(this, name))
            view->SetText(text.c_str());
    };
    auto showUpdates = [this](const UpgradeItemList* list, const char* emptyText) {
        if (fUpdates != nullptr)
            fUpdates->SetList(list, emptyText);
    };
    if (item == nullptr) {
        for (const char* name : {"curvers", "currelease", "curacquired", "curregister"})
            set(name, "");
        // The display lets go of the old list before that list is freed; it must not be left
        // pointing at it.
        showUpdates(nullptr, "");
        fShownUpgrades.reset();
        set("latestlabel", "Newer Versions");
        return;
    }
    set("curvers", item->String("version"));
    set("currelease", FormatDate(item->Int32("releasedate"), false));
    set("curacquired", FormatDate(item->Int32("installdate"), true));
    // Values other than 0 and 1 read "In Process" here and "Waiting" in the list.
    int32 registered = item->Int32("registered");
    set("curregister", registered == 1 ? "Yes" : registered == 0 ? "No" : "In Process");
    set("latestlabel", "Newer Versions");
    bool service = false;
    if (item->record.FindBool("upservice", &service) != Y_OK || !service) {
        showUpdates(nullptr, "Updating not supported...");
        fShownUpgrades.reset();
        return;
    }
    // The list shown is the panel's own copy, kept until the next one.
    auto upgrades = std::make_unique<UpgradeItemList>(RecordUpgrades(*item));
    // The display gets the new list first; only then does the move free the one it showed before.
    showUpdates(upgrades.get(), "None available...");
    fShownUpgrades = std::move(upgrades);
    int32 checked = item->Int32("lastcheckdate");
    // A date of 0 keeps the plain label set above. Otherwise the label gets the time of the check,
    // as in "Newer Versions (as of Tue, Mar 05, 02:15PM)".
    if (checked != 0) {
        time_t when = checked;
        struct tm local;
        char text[128] = "";
        if (localtime_r(&when, &local) != nullptr)
            strftime(text, sizeof(text), "Newer Versions (as of %a, %b %d, %I:%M%p)", &local);
        set("latestlabel", text);
    }
}

// Without the menu or its item the answer is true, which agrees with the view the window opens
// with.
bool ManagerView::LatestMarked() const
{
    YMenuBar* bar = dynamic_cast<YMenuBar*>(Window()->FindView("menubar"));
    YMenu* view = bar != nullptr ? bar->SubmenuAt(2) : nullptr;
    YMenuItem* item = view != nullptr ? view->ItemAt(0) : nullptr;
    return item == nullptr || item->IsMarked();
}

// Takes the package with this record out of memory; deleting the file is left to the caller. The
// current item and the row go before the erase, which frees the package, and the loop ends there
// because the erase makes the iterator invalid.
void ManagerView::DropRecord(const entry_ref& record)
{
    for (auto it = fPackages.begin(); it != fPackages.end(); ++it) {
        if ((*it)->recordRef != record)
            continue;
        if (fCurrent == it->get())
            fCurrent = nullptr;
        fList->Rows()->RemoveItem(static_cast<installer::ListItem*>(it->get()));
        fPackages.erase(it);
        break;
    }
    fList->ItemsChanged();
    fList->DeselectAll();
    fList->SelectionChanged();
}

// Asks once for the whole action and then again for each package, and goes on only when the alert
// returns 0, its first button. A "Don't Remove" for one package skips just that one.
void ManagerView::Remove()
{
    if (fList->FirstSelected() < 0)
        return;
    if (installer::RunAlert("Important: This will remove the package information from the "
            "management list. Use this option to remove information displayed for a version no "
            "longer in use. Note that this will not remove any files which may still be "
            "installed.\n\nIf you choose to remove the information you will not be able to "
            "receive updates.\n", nullptr, "Remove", "Don't Remove") != 0)
        return;
    bool single = fList->FirstSelected() == fList->LastSelected();
    // The chosen packages are collected first, because removing rows shifts the indexes of those
    // after them.
    std::vector<PackageItem*> chosen;
    for (int32 i = fList->FirstSelected(); i <= fList->LastSelected(); i++) {
        PackageItem* item = fList->PackageAt(i);
        if (item != nullptr && item->selected)
            chosen.push_back(item);
    }
    bool removed = false;
    for (PackageItem* item : chosen) {
        // A valid messenger means that a registration is still under way for this package, so it
        // is kept. With several chosen, it is passed over without an alert.
        if (item->windowMessenger.IsValid() || item->listMessenger.IsValid()) {
            if (single)
                installer::ShowAlert("You can't remove an entry while trying to register it.");
            continue;
        }
        if (installer::RunAlert("Are you sure you want to remove %s?\n",
                item->String("package").c_str(), "Remove", "Don't Remove") != 0)
            continue;
        // The file goes first, found through the package's own ref, which is no longer there once
        // the package is erased.
        YEntry entry(&item->recordRef);
        entry.Remove();
        entry_ref record = item->recordRef;
        for (auto it = fPackages.begin(); it != fPackages.end(); ++it) {
            if (it->get() == item) {
                if (fCurrent == item)
                    fCurrent = nullptr;
                fList->Rows()->RemoveItem(static_cast<installer::ListItem*>(item));
                fPackages.erase(it);
                break;
            }
        }
        removed = true;
    }
    if (removed) {
        fList->ItemsChanged();
        fList->DeselectAll();
        fList->SelectionChanged();
    }
}

void ManagerView::Uninstall()
{
    if (fCurrent == nullptr)
        return;
    // The window works on a copy; 'PRmv' comes back here when the files
    // are gone.
    new installer::UninstallWindow(new PackageItem(*fCurrent), YMessenger(this));
}

// Turns both services on for the current package and writes that to its record. If writing fails,
// the change in memory stays, as the alert says. The panel is filled again so that its buttons
// follow the new flags.
void ManagerView::ResetServices()
{
    if (fCurrent == nullptr)
        return;
    for (const char* field : {"regservice", "upservice"}) {
        // Adding to a name that exists appends a second value, and a lookup would go on finding
        // the old one.
        fCurrent->record.RemoveName(field);
        fCurrent->record.AddBool(field, true);
    }
    if (fRoster->WriteRecord(fCurrent, installer::kRecordInfo) != Y_OK)
        installer::ShowAlert("The package's record could not be written; the services are reset "
            "only until Pellam quits.");
    ShowPackageInfo(fCurrent, false);
}

// Serves two messages with the same code. The menu's has no "directory" and opens the save panel;
// the panel's answer carries the folder and the name and makes the backup. A bad status means that
// the backup failed as a whole, a count above 0 that some records were left out.
void ManagerView::Backup(YMessage* message)
{
    entry_ref folder;
    if (message->FindRef("directory", &folder) == Y_OK) {
        const char* name = nullptr;
        message->FindString("name", &name);
        int32 failed = 0;
        status_t status = BackupRecords(folder, name, &failed);
        if (status != Y_OK)
            installer::ShowFormattedAlert("The backup could not be made: %s.", status_string(status));
        else if (failed > 0)
            installer::ShowAlert("Some package records could not be copied; the backup is not complete.");
        else
            installer::ShowAlert("Backup Complete.");
        return;
    }
    YLooper* looper = nullptr;
    // If the panel is still open, it is brought to the front instead of being set up again. The
    // window's lock is given back on both paths.
    fBackupPanel.Target(&looper);
    if (auto* window = dynamic_cast<YWindow*>(looper); window != nullptr && window->Lock()) {
        if (!window->IsHidden()) {
            window->Activate();
            window->Unlock();
            return;
        }
        window->Unlock();
    }
    YMessenger target(this);
    YMessage reply(kMsgBackup);
    // The panel lives on with the program and is shown again from here.
    static YFilePanel* panel = nullptr;
    if (panel == nullptr)
        panel = new YFilePanel(Y_SAVE_PANEL, &target, nullptr, Y_DIRECTORY_NODE, false, &reply);
    if (YWindow* window = panel->Window(); window != nullptr && window->Lock()) {
        window->SetTitle("Backup to...");
        window->Unlock();
    }
    panel->SetSaveText("PellamSettings.bak");
    panel->Show();
    fBackupPanel = YMessenger(panel->Window());
}

// With one package selected, brings up its registration window; with several, asks first and opens
// one window with no single package. The current item follows the selection by a posted message,
// so it can still be null when a row is already selected.
void ManagerView::Register()
{
    int32 first = fList->FirstSelected();
    if (first < 0)
        return;
    YMessenger list(fList);
    if (first == fList->LastSelected()) {
        if (fCurrent == nullptr)
            return;
        YLooper* looper = nullptr;
        fCurrent->windowMessenger.Target(&looper);
        if (auto* window = dynamic_cast<YWindow*>(looper); window != nullptr && window->Lock()) {
            window->Activate();
            window->Unlock();
            return;
        }
        // Any state but 0 asks first, so a registration that is still in process does too.
        if (fCurrent->Int32("registered") != 0
            && installer::RunAlert("The package \"%s\" has already been registered. Would you like "
                "to update your registration information?", fCurrent->String("package").c_str(),
                "Yes", "No") != 0)
            return;
        // Kept in the package so that a second call finds the open window and Remove can tell that
        // the package is in use.
        fCurrent->windowMessenger = RegisterWindow::Open(fCurrent, list, false);
        return;
    }
    // The buttons stand the other way round from the question above: "No" is 0 and "Yes" is 1.
    if (installer::RunAlert("Would you like to update registration information for all of the "
            "selected packages?", nullptr, "No", "Yes") != 1)
        return;
    RegisterWindow::Open(nullptr, list, false);
}

// The product comes from the current package, but the version from the message, so a message
// without "vid" opens nothing.
void ManagerView::GetUpdate(YMessage* message)
{
    if (fCurrent == nullptr)
        return;
    // The button's own version: each row of the list fetches its file.
    YMessage request;
    request.AddString("pid", fCurrent->String("pid").c_str());
    request.AddString("sid", fCurrent->String("sid").c_str());
    const char* vid = nullptr;
    if (message->FindString("vid", &vid) != Y_OK || vid == nullptr)
        return;
    request.AddString("vid", vid);
    new GetUpdateDialog(request);
}

// Reads the named records again. A known package is overwritten in place, so the rows and the
// current item that point to it stay good; a new one goes to the front. Records that cannot be
// read are skipped, and whatever was known of them stays as it was.
void ManagerView::Refresh(YMessage* message)
{
    YMessage changed(kMsgItemsChanged);
    bool added = false, updated = false;
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++) {
        PackageItem* known = nullptr;
        for (const auto& package : fPackages)
            if (package->recordRef == ref)
                known = package.get();
        YEntry entry(&ref);
        auto read = std::make_unique<PackageItem>();
        if (fRoster->ReadRecord(read.get(), &entry, installer::kRecordAll) != Y_OK)
            continue;
        if (known != nullptr) {
            // The assignment replaces the whole item, so the selection mark is carried over by
            // hand.
            bool selected = known->selected;
            *known = *read;
            known->selected = selected;
            changed.AddPointer("item", known);
            updated = true;
        } else {
            fPackages.insert(fPackages.begin(), std::move(read));
            added = true;
        }
    }
    // New packages need the rows rebuilt, which shows the updated ones as well but clears the
    // selection. Updates alone only redraw their rows, and the list then reports a selected one
    // again, which refreshes the panel.
    if (added)
        ShowPackages(LatestMarked());
    else if (updated)
        Window()->PostMessage(&changed, fList);
}

void ManagerView::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kMsgSelection: {
            void* item = nullptr;
            bool multiple = false;
            message->FindBool("multiple", &multiple);
            // The pointer comes from the list's SelectionChanged. Without one, either nothing or
            // more than one row is selected, and "multiple" tells which.
            if (message->FindPointer("item", &item) == Y_OK && item != nullptr)
                ShowPackageInfo(static_cast<PackageItem*>(item), false);
            else
                ShowPackageInfo(nullptr, multiple);
            return;
        }
        case kMsgTroll: {
            auto* troll = new TrollThread;
            troll->Resume();
            return;
        }
        case kMsgRemove:
            Remove();
            return;
        case kMsgUninstall:
            Uninstall();
            return;
        case kMsgRemoveRecord: {
            // The uninstall window's files are gone: its record goes too.
            entry_ref record;
            if (message->FindRef("refs", &record) != Y_OK)
                return;
            // Deletes the file first and then the package in memory, through the message's own
            // copy of the ref.
            YEntry(&record).Remove();
            DropRecord(record);
            return;
        }
        case kMsgResetServices:
            ResetServices();
            return;
        case kMsgManageRegister:
            Register();
            return;
        case kMsgBackup:
            Backup(message);
            return;
        case kMsgManageUpdate:
            if (!message->HasData("option"))
                new UpdateDialog(fList);
            return;
        case kMsgGetUpdate:
            GetUpdate(message);
            return;
        case kMsgLatestOnly: {
            // The mark is flipped before the rows are rebuilt, because LatestMarked reads the
            // choice from the menu.
            void* source = nullptr;
            if (message->FindPointer("source", &source) == Y_OK && source != nullptr) {
                auto* item = static_cast<YMenuItem*>(source);
                item->SetMarked(!item->IsMarked());
            }
            ShowPackages(LatestMarked());
            return;
        }
        case kMsgManageSettings: {
            YMessage settings(kMsgSettings);
            // The main window opens it; it is reached through the application.
            if (yeb_app_messenger.IsValid())
                yeb_app_messenger.SendMessage(&settings);
            return;
        }
        case kMsgPackagesChanged:
            Refresh(message);
            return;
        default:
            YView::MessageReceived(message);
            return;
    }
}

// #pragma mark - ManagerWindow

ManagerWindow::ManagerWindow(installer::SettingsFile* settings)
    :
    YWindow(YRect(0, 0, 450, 400), "Software Manager", Y_TITLED_WINDOW, 0),
    fSettings(settings)
{
    Lock();
    YPoint where(-1, -1);
    if (fSettings != nullptr)
        fSettings->settings.FindPoint("general/manwindow", &where);
    installer::PlaceWindowAt(this, where, 0.4f, 0.4f);
    auto* bar = new YMenuBar(YRect(0, 0, Bounds().right, 18), "menubar");
    // The view reaches these menus by position, 0 to 3 in this order, and fills them when it is
    // attached. The bar is therefore added before the view.
    for (const char* title : {"Manage", "Display", "View", "Special"})
        bar->AddItem(new YMenu(title));
    AddChild(bar);
    // Makes the window taller by the bar, so the view keeps its full 400: a bar from 0 to 18 has
    // height 18, so the view starts at 19 and the window grows to 419.
    float barHeight = bar->Frame().Height() + 1;
    ResizeBy(0, barHeight);
    YRect rest = Bounds();
    rest.top = barHeight;
    auto* view = new ManagerView(rest);
    AddChild(view);
    // Messages sent to the window without a handler of their own go to the view, where the
    // commands are handled.
    SetPreferredHandler(view);
    Show();
    Unlock();
}

ManagerWindow::~ManagerWindow() = default;

// A message about changed packages goes straight to the manager view, whichever handler it was
// addressed to. If the view is not found, it takes the ordinary way.
void ManagerWindow::DispatchMessage(YMessage* message, YHandler* handler)
{
    if (message->what == kMsgPackagesChanged) {
        if (YView* view = FindView("manageview")) {
            view->MessageReceived(message);
            return;
        }
    }
    YWindow::DispatchMessage(message, handler);
}

// Refuses to close while registrations are open, since closing would free the packages under them.
// Otherwise it notes the window's position, from which the constructor places the next one.
bool ManagerWindow::QuitRequested()
{
    // Registration windows work on this window's packages.
    if (CountManagerRegistrations() > 0)
        return false;
    if (fSettings != nullptr) {
        // The lock keeps other threads off the settings between the removal and the addition. The
        // old point is removed because adding would only append a second one behind it.
        std::lock_guard<std::mutex> guard(fSettings->lock);
        fSettings->settings.RemoveName("general/manwindow");
        fSettings->settings.AddPoint("general/manwindow", Frame().LeftTop());
    }
    return true;
}

}   // namespace pellam
