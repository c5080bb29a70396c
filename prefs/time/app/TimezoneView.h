#pragma once
// Time's zone view: the regions of the timezone folder as a pop-up menu,
// the region's cities as a list, the zone the kernel uses found at start,
// a selected city previewed, "Save" and "Revert".

#include "Box.h"
#include "MenuItem.h"
#include "StringItem.h"

#include <string>

class YListView;
class YMenuField;
class YPopUpMenu;
class YScrollView;

class RegionMenuItem : public YMenuItem {
public:
    RegionMenuItem(const char* label, const char* path, YMessage* message);
    const char* Path() const { return fPath.c_str(); }

private:
    std::string fPath;
};

class CityListItem : public YStringItem {
public:
    CityListItem(const char* text, const char* path);
    const char* Path() const { return fPath.c_str(); }

private:
    std::string fPath;
};

struct RegionPanel {
    explicit RegionPanel(YRect frame);
    bool failed = false;
    YMenuField* field = nullptr;
    YPopUpMenu* menu = nullptr;
};

class TimezoneView : public YBox {
public:
    explicit TimezoneView(YRect frame);
    ~TimezoneView() override;

    void AttachedToWindow() override;
    void MessageReceived(YMessage* message) override;
    void MouseDown(YPoint where) override;

private:
    void BuildCityList(RegionMenuItem* region);
    void LocateCurrentZone();
    void SelectCity(int32 index);
    void PreviewCity(int32 index);
    void SaveZone();
    void RevertZone();

    YScrollView* fScrollView = nullptr;
    YListView* fCityList = nullptr;
    RegionPanel* fPanel;
    RegionMenuItem* fCurrentRegion = nullptr;
    YRect fCityFrame;
    int32 fSavedRegion = 0;
    int32 fSavedCity = 0;
};

// The path of the city last previewed while the hardware clock kept GMT.
extern char gRememberedZone[1024];
bool is_rtc_gmt();
