/*
 * Turns the folders below the timezone folder into a two-step choice: each subfolder becomes a
 * menu item, and the files of one subfolder fill the city list. Both kinds of item carry the full
 * path they stand for, and that path, not the label, is compared, previewed and saved.
 * MessageReceived() directs each choice to a rebuild of the list, a preview, a save or a revert. A
 * preview changes only this process's TZ variable; set_timezone() is called on Save alone.
 * fSavedRegion and fSavedCity are the indexes Revert goes back to.
 */
#include "TimezoneView.h"

#include "TimeRules.h"

#include "AppDefs.h"
#include "Button.h"
#include "ListView.h"
#include "MenuField.h"
#include "PopUpMenu.h"
#include "ScrollView.h"
#include "StringView.h"
#include "TextView.h"
#include "Window.h"
#include "YMessage.h"
#include "ground/FindDirectory.h"
#include "ground/Kernel.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

using namespace timeprefs;

char gRememberedZone[1024] = "";

namespace {

// Filled in by RegionPanel's constructor and kept with its final slash, so that a region's path is
// this text plus the folder name: "/etc/timezones/" and "Europe" give "/etc/timezones/Europe".
char sTimezoneFolder[1024] = "";

enum : uint32 { kRegionChosen = 100, kCityChanged = 101, kRevertZone = 103, kSaveZone = 104 };

// The TZ value this process reads the zone from (putenv keeps the buffer).
char sTZ[1100];

// Every call reuses the one buffer. "TZ=" and the closing zero leave room for 1096 characters of
// path; snprintf cuts a longer one. tzset() has to come last, as it makes the C library take up
// the new value.
void SetTZ(const char* path)
{
    snprintf(sTZ, sizeof(sTZ), "TZ=%s", path);
    putenv(sTZ);
    tzset();
}

}   // namespace

bool is_rtc_gmt()
{
    // Zeroed first, so that a call which fills in nothing reads as "not GMT".
    rtc_info info = {};
    _kget_rtc_info_(&info);
    return info.is_gmt;
}

RegionMenuItem::RegionMenuItem(const char* label, const char* path, YMessage* message)
    : YMenuItem(label, message), fPath(path)
{
}

CityListItem::CityListItem(const char* text, const char* path) : YStringItem(text, 0, true), fPath(path) {}

// On failure both pointers stay null and only the flag tells, so the caller must test it before
// using the field or the menu.
RegionPanel::RegionPanel(YRect frame)
{
    std::string etc;
    find_directory(Y_SYSTEM_ETC_DIRECTORY, &etc, false);
    snprintf(sTimezoneFolder, sizeof(sTimezoneFolder), "%s/timezones/", etc.c_str());
    DIR* folder = opendir(sTimezoneFolder);
    if (folder == nullptr) {
        fprintf(stderr, "timezone directory is %s\n", sTimezoneFolder);
        perror("open of timezone directory failed");
        failed = true;
        return;
    }
    menu = new YPopUpMenu("RegionMenu", true, true);
    while (dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = std::string(sTimezoneFolder) + name;
        struct stat info;
        // stat() follows links, so a link to a folder counts as a region too. Plain files directly
        // in the timezone folder are left out.
        if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        menu->AddItem(new RegionMenuItem(region_label(name).c_str(), path.c_str(), new YMessage(kRegionChosen)));
    }
    closedir(folder);
    field = new YMenuField(frame, "Regions", "Region: ", menu, Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_NAVIGABLE);
    field->SetFontSize(10);
    field->SetDivider(45);
    // As tall as the menu font needs: the frame's 16 pixels cut the region's
    // name off at the bottom. The city list goes below it.
    float width = 0, height = 0;
    field->GetPreferredSize(&width, &height);
    if (height > frame.Height())
        field->ResizeTo(frame.Width(), height);
}

TimezoneView::TimezoneView(YRect frame) : YBox(frame, "", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW, Y_NO_BORDER)
{
    YRect bounds = Bounds();
    fPanel = new RegionPanel(YRect(30, 9, 218, 25));
    if (fPanel->failed) {
        auto* text = new YTextView(YRect(5, 70, 243, 140), "", YRect(0, 0, 238, 70), Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
        text->SetViewColor(216, 216, 216);
        text->SetText("Timezone database not found");
        text->MakeEditable(false);
        text->MakeSelectable(false);
        text->SetAlignment(Y_ALIGN_CENTER);
        AddChild(text);
        // The view lives on with only the text in it. AttachedToWindow(), BuildCityList() and
        // MessageReceived() take a null fPanel as the sign to do nothing.
        delete fPanel;
        fPanel = nullptr;
        return;
    }
    AddChild(fPanel->field);
    YRect field = fPanel->field->Frame();
    // Measured from the field's final frame, as RegionPanel may have made it taller. A field still
    // at (30, 9, 218, 25) gives (27, 36, 209, 139), as wide as the caption below; a taller one
    // moves the list down by the difference.
    fCityFrame = YRect(field.left - 3, field.bottom + 11, field.right - 9, field.bottom + 11 + 103);
    auto* caption = new YStringView(YRect(27, 148, 209, 163), "", "Timezone setting:");
    caption->SetAlignment(Y_ALIGN_CENTER);
    caption->SetFontSize(10);
    AddChild(caption);
    (void)bounds;
    auto* save = new YButton(YRect(123, 170, 183, 185), "Save", "Save", new YMessage(kSaveZone), Y_FOLLOW_ALL_SIDES);
    save->SetFontSize(10);
    AddChild(save);
    auto* revert = new YButton(YRect(53, 170, 113, 185), "Revert", "Revert", new YMessage(kRevertZone),
        Y_FOLLOW_ALL_SIDES);
    revert->SetFontSize(10);
    AddChild(revert);
}

TimezoneView::~TimezoneView()
{
    // Frees the record alone: RegionPanel has no destructor, and the field was handed to this view
    // with AddChild().
    delete fPanel;
}

void TimezoneView::AttachedToWindow()
{
    YBox::AttachedToWindow();
    if (fPanel == nullptr)
        return;
    fSavedRegion = fSavedCity = 0;
    // The first region is shown before the kernel is asked, so there is a list to use even if
    // LocateCurrentZone() returns early.
    BuildCityList(nullptr);
    SelectCity(0);
    LocateCurrentZone();
}

void TimezoneView::MouseDown(YPoint)
{
    MakeFocus(true);
}

// Replaces the whole list with the files of one region. Null means the first region, which is then
// also marked and made current; a caller that passes a region sets fCurrentRegion itself.
void TimezoneView::BuildCityList(RegionMenuItem* region)
{
    if (fPanel == nullptr)
        return;
    if (region == nullptr) {
        region = dynamic_cast<RegionMenuItem*>(fPanel->menu->ItemAt(0));
        if (region == nullptr)
            return;
        region->SetMarked(true);
        fCurrentRegion = region;
    }
    if (fCityList != nullptr) {
        fCityList->DeselectAll();
        fScrollView->RemoveSelf();
        // The items go while the list still exists, since deleting the scroll view below takes the
        // list too.
        while (fCityList->CountItems() > 0)
            delete fCityList->RemoveItem(int32(0));
        delete fScrollView;   // deletes the list with it
        fScrollView = nullptr;
        fCityList = nullptr;
    }
    fCityList = new YListView(fCityFrame, "CityList", Y_SINGLE_SELECTION_LIST, Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE);
    fCityList->SetSelectionMessage(new YMessage(kCityChanged));
    fScrollView = new YScrollView("ScrollView", fCityList, Y_FOLLOW_ALL_SIDES, 0, false, true, Y_FANCY_BORDER);
    if (DIR* folder = opendir(region->Path())) {
        while (dirent* entry = readdir(folder)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            std::string path = std::string(region->Path()) + "/" + name;
            struct stat info;
            // The reverse of the region test: folders inside a region are skipped, so the list is
            // one level deep.
            if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
                continue;
            fCityList->AddItem(new CityListItem(city_label(name).c_str(), path.c_str()));
        }
        closedir(folder);
    }
    AddChild(fScrollView);
    if (Window() != nullptr)
        fCityList->SetTarget(Window());
}

void TimezoneView::SelectCity(int32 index)
{
    if (fCityList == nullptr)
        return;
    fCityList->Select(index);
    if (index != 0)
        fCityList->ScrollToSelection();
    PreviewCity(index);
}

// Tries a city out without saving it. The zone is switched only when the hardware clock keeps GMT,
// but the window gets its pulse either way.
void TimezoneView::PreviewCity(int32 index)
{
    if (fCityList == nullptr)
        return;
    auto* city = dynamic_cast<CityListItem*>(fCityList->ItemAt(index));
    if (city == nullptr)
        return;
    if (is_rtc_gmt()) {
        snprintf(gRememberedZone, sizeof(gRememberedZone), "%s", city->Path());
        SetTZ(city->Path());
    }
    if (Window() != nullptr)
        Window()->PostMessage(Y_PULSE);
}

// Splits the kernel's zone file into region and city by comparing paths:
// "/etc/timezones/Europe/Paris" has the folder part "/etc/timezones/Europe", which must equal a
// region's path exactly. If no region matches, the first one is shown; if no city matches, index 0
// is selected.
void TimezoneView::LocateCurrentZone()
{
    int32 regionIndex = 0, cityIndex = 0;
    char zone[1024];
    bool gmt = false;
    if (_kget_tzfilename_(zone, sizeof(zone), &gmt) != Y_OK)
        return;
    std::string folder = folder_part(zone);
    RegionMenuItem* found = nullptr;
    for (int32 i = 0; i < fPanel->menu->CountItems(); i++) {
        auto* item = dynamic_cast<RegionMenuItem*>(fPanel->menu->ItemAt(i));
        if (item != nullptr && folder == item->Path()) {
            item->SetMarked(true);
            fCurrentRegion = item;
            found = item;
            regionIndex = i;
            break;
        }
    }
    BuildCityList(found);
    for (int32 i = 0; fCityList != nullptr && i < fCityList->CountItems(); i++) {
        auto* city = dynamic_cast<CityListItem*>(fCityList->ItemAt(i));
        if (city != nullptr && strcmp(city->Path(), zone) == 0) {
            cityIndex = i;
            break;
        }
    }
    fSavedRegion = regionIndex;
    fSavedCity = cityIndex;
    SelectCity(cityIndex);
}

void TimezoneView::SaveZone()
{
    if (fCityList == nullptr || fCityList->CurrentSelection() < 0)
        return;
    auto* city = dynamic_cast<CityListItem*>(fCityList->ItemAt(fCityList->CurrentSelection()));
    if (city == nullptr)
        return;
    set_timezone(city->Path());
    // From here on Revert returns to this choice, no longer to the zone found at start.
    fSavedRegion = fPanel->menu->IndexOf(fPanel->menu->FindMarked());
    fSavedCity = fCityList->CurrentSelection();
}

void TimezoneView::RevertZone()
{
    // The region comes first, because fSavedCity is an index into that region's list. If the
    // region is still marked, its list is kept and only the selection moves.
    auto* saved = dynamic_cast<RegionMenuItem*>(fPanel->menu->ItemAt(fSavedRegion));
    if (saved != nullptr && fPanel->menu->FindMarked() != saved) {
        saved->SetMarked(true);
        fCurrentRegion = saved;
        BuildCityList(saved);
    }
    SelectCity(fSavedCity);
}

void TimezoneView::MessageReceived(YMessage* message)
{
    if (fPanel == nullptr)
        return;
    switch (message->what) {
        case kRegionChosen: {
            void* source = nullptr;
            message->FindPointer("source", &source);
            auto* item = dynamic_cast<RegionMenuItem*>(static_cast<YMenuItem*>(source));
            // Choosing the region already shown keeps its list and the selected city.
            if (item != nullptr && item != fCurrentRegion) {
                BuildCityList(item);
                SelectCity(0);
                fCurrentRegion = item;
            }
            if (fCityList != nullptr)
                fCityList->MakeFocus(true);
            return;
        }
        case kCityChanged: {
            int32 index = -1;
            if (message->FindInt32("index", &index) == Y_OK)
                PreviewCity(index);
            return;
        }
        case kRevertZone:
            RevertZone();
            if (fCityList != nullptr)
                fCityList->MakeFocus(true);
            return;
        case kSaveZone:
            SaveZone();
            if (fCityList != nullptr)
                fCityList->MakeFocus(true);
            return;
    }
}
