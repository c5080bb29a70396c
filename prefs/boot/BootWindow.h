#pragma once
// Boot: chooses the volume the machine starts from. The window lists every
// mounted, writable yfs volume (floppies left out), marks the running
// system's volume, selects the one that carries the boot-volume marker,
// and on closing puts the marker on the selected volume and takes it off
// every other listed one.

#include <File.h>
#include <ListItem.h>
#include <StorageDefs.h>
#include <View.h>
#include <Window.h>
#include <YApplication.h>

#include <string>

class YBitmap;
class YListView;
class YStringView;

// The boot-volume marker: an empty file of this name in a volume's
// home/config/settings folder.
inline constexpr const char* kBootMarker = "Is_Default_Volume";

// The marker's folder on a volume: home/config/settings under its root
// (the volume's own folder, wherever it is mounted).
std::string boot_settings_folder(dev_t volume);

class TListItem : public YListItem {
public:
    TListItem(const char* volumeName, const char* devicePath, int32 partitionIndex, bool currentBoot,
        dev_t volume);
    ~TListItem() override;

    void DrawItem(YView* owner, YRect frame, bool complete = false) override;
    void Update(YView* owner, const YFont* font) override;
    std::string ReportedText() const override;

    bool IsCurrentBoot() const { return fCurrentBoot; }
    const char* DevicePath() const { return fDevicePath; }
    const char* VolumeName() const { return fVolumeName; }
    int32 PartitionIndex() const { return fPartitionIndex; }
    dev_t Volume() const { return fVolume; }

private:
    bool fCurrentBoot;
    char fDevicePath[256];
    char fVolumeName[256];
    char fDisplayName[256];
    int32 fPartitionIndex;
    YBitmap* fIcon = nullptr;
    dev_t fVolume;
};

class TBoxView : public YView {
public:
    TBoxView(YRect frame, const char* name);
    ~TBoxView() override;
    YListView* List() const { return fList; }

private:
    YListView* fList;
};

class TBootView : public YView {
public:
    TBootView(YRect frame, int16 mode);
    ~TBootView() override;

    void AttachedToWindow() override;
    void AllAttached() override;
    void Draw(YRect updateRect) override;

    void AddVolumeBox();
    void BuildVolumeList();
    void SetBootVolume();
    void SelectDroppedVolume(YMessage* message);
    void DrawLegend(bool show);
    int16 Mode() const { return fMode; }

private:
    int16 fMode;
    YStringView* fLabel;
    TBoxView* fBox = nullptr;
};

class TBootWindow : public YWindow {
public:
    TBootWindow(YRect frame, const char* title, int16 mode);
    ~TBootWindow() override;
    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

private:
    TBootView* fView;
};

class TBootApp : public YApplication {
public:
    TBootApp();
    ~TBootApp() override;
    void AboutRequested() override;
    YFile* SettingsFile() const { return fSettings; }

private:
    YFile* fSettings = nullptr;
};
