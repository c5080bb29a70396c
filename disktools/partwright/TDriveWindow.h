#pragma once
// TDriveWindow: Partwright's main window. A menu bar, a strip of column
// headings and the device list (TListView of TListItems, owned here) in a
// scroll view; a context menu over the list with the same device menus.
// The "Rescan" thread polls removable and empty drives once a second and
// replaces an entry whose medium came or went; mount notices bring the
// "Mounted At" column up to date. Volume commands, the file-system and
// partition-map add-on dialogs and their answers run in the window's
// thread (formatting in a thread of its own).

#include "Window.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class TListItem;
class TListView;
class TStatusWindow;
class YMenu;
class YMenuBar;
class YMenuItem;
class YPopUpMenu;
class YScrollView;
struct PartitionRecord;
class Session;

class TDriveWindow : public YWindow {
public:
    TDriveWindow(YRect frame, const char* title);
    ~TDriveWindow() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void FrameResized(float width, float height) override;
    void Minimize(bool minimize) override;
    void Zoom(YPoint origin, float width, float height) override;
    void MenusBeginning() override;
    void MenusEnded() override;

    void UpdateScrollBars();
    bool IsMounted(const TListItem* item) const;

private:
    struct FsAddOn {
        std::string displayName;
        std::string addOnName;
    };
    struct MapAddOn {
        std::string fileName;
        uint8 flags[2];
    };
    // One set of the device menus: the bar's or the context menu's.
    struct DeviceMenus {
        YMenu* mount = nullptr;
        YMenu* unmount = nullptr;
        YMenu* setup = nullptr;
        YMenu* options = nullptr;
        YMenu* partition = nullptr;
        YMenu* initialize = nullptr;
        YMenuItem* format = nullptr;
        YMenuItem* eject = nullptr;
        YMenuItem* surfaceTest = nullptr;
        float fontSize = 0;   // the context menu's 10 points; 0 in the bar
    };
    struct FormatRecord {
        TListItem* item;
        TDriveWindow* window;
        TStatusWindow* status;
        int32 row;
        uint8 format;
    };

    // Menus.
    void FindFileSystems();
    void BuildPartitionMenu();
    float BuildMenus();
    void BuildDeviceMenus(DeviceMenus* menus, YMenu* into);
    void FillMenus(DeviceMenus* menus, TListItem* item);
    void EmptyMenus(DeviceMenus* menus);
    void AddFsItems(DeviceMenus* menus, YMenu* into, TListItem* item, int32 session, int32 partition);
    YMenu* NewMenu(const DeviceMenus* menus, const char* label);
    void SelectionChanged();
    bool SelectionUsable() const;
    void PopUp(YPoint where);

    // Devices.
    float BuildHeader(float top);
    void BuildDeviceList();
    void ScanDirectory(const char* folder, int depth);
    void EmptyList();
    static int32 RescanThread(void* data);
    void Rescan();
    void ReplaceEntry(int32 row, bool select, bool keepCollapsed);
    void UpdateMountPoints();
    void RescanBus(const char* text, const char* node, int times);

    // Commands.
    void Mount(YMessage* message);
    void Unmount(YMessage* message);
    void Eject();
    void Format();
    void FormatDone(YMessage* message);
    static int32 FormatThread(void* data);
    void SurfaceTest();
    void InitializeVolume(YMessage* message);
    void EditPartitionMap(YMessage* message);
    void AddOnAnswered(YMessage* message);
    // Hands `request` to an add-on's dialog call, noting the threads of the
    // windows the call made for `image`.
    void HandToAddOn(image_id image, void (*call)(YMessage*), YMessage* request);
    void UpdatePartitionMap(int32 partition, Session* session, PartitionRecord* record, const char* rawPath);
    status_t AddVirtualDevice(TListItem* item, int32 session, int32 partition, std::string* path);
    TListItem* SelectedItem(int32* row = nullptr) const;
    int32 RowOf(const TListItem* item) const;

    std::vector<FsAddOn> fFileSystems;
    std::vector<MapAddOn> fPartitionMaps;
    YMenuBar* fBar = nullptr;
    DeviceMenus fBarMenus;
    DeviceMenus fPopUpMenus;
    YPopUpMenu* fPopUp = nullptr;
    YMenuItem* fIDE = nullptr;
    YMenuItem* fSCSI = nullptr;
    YRect fZoomFrame;
    YScrollView* fScrollView = nullptr;
    YView* fHeader = nullptr;
    thread_id fRescanThread = 0;
    volatile bool fStopRescan = false;
    TListView* fList = nullptr;
    // Entries handed to an add-on dialog or a format: the rescan thread
    // leaves them in place until their answer comes.
    std::set<TListItem*> fPending;
    // The threads of the windows each loaded add-on image made when handed
    // its request: they run the image's code until they end, which is
    // after their windows have left the application's list.
    std::map<image_id, std::vector<thread_id>> fAddOnThreads;
};
