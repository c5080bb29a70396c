#pragma once
// InstallView: the install window's contents. The package's description,
// the groups list with the selected group's description and help, the size
// of the selection and the target's free space, the volume menu (following
// mounts and unmounts), the folder menu and "Begin". It keeps the install
// window's selection fields up to date and re-checks the volume whenever
// it changes.

#include <memory>
#include <string>

#include "View.h"
#include "VolumeRoster.h"

class YFilePanel;
class YMenuField;
class YPopUpMenu;
class YStringView;

namespace installer {

class GroupSet;
class HelpButton;
class IconMenuItem;
class InstallWindow;
class LabelView;
class PackageCatalog;

enum : uint32 {
    kMsgVolumeSelected = 'VolS',
    kMsgVolumeInfo = 'VInf',
    kMsgFolderSelected = 'FolS',
};

class InstallView : public YView {
public:
    InstallView(YRect frame, const char* name, uint32 resizingMode, uint32 flags,
        GroupSet* groups, const char* installMessage, const PackageCatalog* catalog);
    ~InstallView() override;

    void MessageReceived(YMessage* message) override;
    void AttachedToWindow() override;
    void Draw(YRect update) override;

    void BuildFolderMenu();
    void SelectFirstFolder();
    void SelectFirstVolume();

    // The size text of a selection: "%d files   %d bytes selected" and its
    // K and MB forms.
    static std::string SizeText(int32 files, int64 bytes);
    // The free-space text: "%.1f MB free on "%s"" or "%d K free on "%s"".
    static std::string FreeText(int64 freeBytes, const char* volumeName);

private:
    InstallWindow* Owner() const;
    void AddVolumeItem(dev_t device);
    void VolumeSelected(YMessage* message);
    void ShowVolumeInfo();
    void FolderSelected(YMessage* message);
    void GroupsSelected(YMessage* message);
    void DeviceChanged(YMessage* message);
    IconMenuItem* VolumeItem(dev_t device, int32* index = nullptr) const;
    void SetFolderLabel(const char* label);

    GroupSet* fGroups;
    std::string fInstallMessage;
    const PackageCatalog* fCatalog;
    YVolumeRoster fRoster;
    YPopUpMenu* fVolumeMenu = nullptr;
    YMenuField* fVolumeField = nullptr;
    IconMenuItem* fVolumeBarItem = nullptr;
    YPopUpMenu* fFolderMenu = nullptr;
    YMenuField* fFolderField = nullptr;
    IconMenuItem* fFolderBarItem = nullptr;
    int32 fMarkedFolder = -1;
    int64 fBlockSize = 1024;
    LabelView* fGroupDescription = nullptr;
    HelpButton* fGroupHelp = nullptr;
    YStringView* fSizeText = nullptr;
    YStringView* fSpaceFree = nullptr;
    std::unique_ptr<YFilePanel> fPanel;
    std::string fGroupDescriptionText;
    std::string fPackageHelp;
};

}   // namespace installer
