#pragma once
// The "Software Manager" window: the packages installed on every volume in
// a list, the selected package's information, and the actions on them
// (remove a record, uninstall a package's files, reset its services, search
// for updates, choose the columns and whether only the latest version of
// each package shows). Record changes reach it as 'PDis' from the
// application. The view owns every PackageItem; the list shows some of
// them.

#include <memory>
#include <string>
#include <vector>

#include "Entry.h"
#include "View.h"
#include "Window.h"
#include "YMessenger.h"

class YButton;
class YStringView;

class UpgradeItemList;

namespace installer {
class PackageItem;
class PackageRoster;
class SettingsFile;
}

namespace pellam {

class ManagerListView;
class UpdateDisplayView;

// "%b %d %Y" or, with the time of day, "%b %d %Y, %I:%M%p" (local time).
std::string FormatDate(int32 time, bool withTime);

class ManagerView : public YView {
public:
    explicit ManagerView(YRect frame);
    ~ManagerView() override;

    void AttachedToWindow() override;
    void MessageReceived(YMessage* message) override;

    int32 LoadPackages();
    void ShowPackages(bool latestOnly);
    void ShowPackageInfo(installer::PackageItem* item, bool multiple);
    ManagerListView* List() const { return fList; }

    // Which packages a list of those in load order shows with "Latest
    // Versions": per name (case ignored) the latest release, the first met
    // on equal dates, in the place of the first of its name.
    static std::vector<installer::PackageItem*> LatestOnly(
        const std::vector<installer::PackageItem*>& packages);

private:
    void Remove();
    void Uninstall();
    void DropRecord(const entry_ref& record);
    void Refresh(YMessage* message);
    void ResetServices();
    void GetUpdate(YMessage* message);
    void Register();
    void Backup(YMessage* message);
    bool LatestMarked() const;

    YButton* fButtons[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    installer::PackageItem* fCurrent = nullptr;
    bool fMultiple = false;
    std::vector<std::unique_ptr<installer::PackageItem>> fPackages;
    ManagerListView* fList = nullptr;
    std::unique_ptr<installer::PackageRoster> fRoster;
    YMessenger fBackupPanel;
    UpdateDisplayView* fUpdates = nullptr;
    std::unique_ptr<UpgradeItemList> fShownUpgrades;   // what fUpdates shows
};

class ManagerWindow : public YWindow {
public:
    explicit ManagerWindow(installer::SettingsFile* settings);
    ~ManagerWindow() override;

    void DispatchMessage(YMessage* message, YHandler* handler) override;
    bool QuitRequested() override;

private:
    installer::SettingsFile* fSettings;
};

}   // namespace pellam
