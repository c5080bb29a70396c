/*
 * Runs the Fonts window: one tab with three font groups, one with two cache sliders, and the
 * Defaults and Revert buttons below. Font choices and cache sizes take effect at different times.
 * A font stays within its group until ApplyAll, which runs when the window is asked to quit, while
 * a slider writes its size as soon as it is invoked. The controls report to MessageReceived, and
 * Revert goes back to the values read when the groups and sliders were built. The window's corner
 * is kept in a small settings file between runs.
 */
#include "FontPanel.h"

#include "FontGroups.h"

#include "AppDefs.h"
#include "Box.h"
#include "Button.h"
#include "Font.h"
#include "Screen.h"
#include "TabView.h"
#include "YApplication.h"
#include "YMessage.h"
#include "ground/FindDirectory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {
enum : uint32 {
    kDefaults = 'dflt', kRevert = 'rvrt', kScreenChanged = 'schn', kPrintChanged = 'pchn',
    kSaveCache = 'save', kRescan = 'scan', kApply = 'aply',
};
const rgb_color kGrey = {216, 216, 216, 255};
}   // namespace

// ---- TCustomSlider

TCustomSlider::TCustomSlider(YRect frame, const char* label, YMessage* message, int32 minimum, int32 maximum,
    int32 cacheID)
    : YSlider(frame, "custom slider", label, message, minimum, maximum, Y_TRIANGLE_THUMB, Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE),
      fCacheID(cacheID),
      fStatus(static_cast<char*>(malloc(64)))
{
}

TCustomSlider::~TCustomSlider()
{
    free(fStatus);
}

// Returns the slider's own buffer, which the next call overwrites. It is null if the allocation
// failed, and SetValue then leaves the label alone.
const char* TCustomSlider::StatusText()
{
    if (fStatus == nullptr)
        return nullptr;
    snprintf(fStatus, 64, "%i kB", int(Value()));
    return fStatus;
}

void TCustomSlider::SetValue(int32 value)
{
    // The base class takes the value first, because StatusText reads it back through Value().
    YSlider::SetValue(value);
    // The status text, shown beside the label.
    if (const char* status = StatusText()) {
        std::string label = Label() != nullptr ? Label() : "";
        // Cuts off the old status before adding the new one, so they don't pile up: "Screen font
        // cache size: 256 kB" becomes "Screen font cache size: 320 kB". Without a colon, find
        // gives npos and the whole label is kept. A label must not contain ": " itself.
        size_t colon = label.find(": ");
        label = label.substr(0, colon) + ": " + status;
        SetLabel(label.c_str());
    }
}

// Reads the cache's record first so that only the size in it changes, and writes nothing if the
// read fails. The slider counts in kB and the record in bytes: 256 becomes 262144.
void TCustomSlider::ApplyCacheSize()
{
    font_cache_info info;
    if (get_font_cache_info(uint32(fCacheID), &info) != Y_OK)
        return;
    info.cache_size = Value() * 1024;
    set_font_cache_info(uint32(fCacheID), &info);
}

void TCustomSlider::SetDefault()
{
    SetValue(256);
    ApplyCacheSize();
}

// SetValue alone moves the slider and its label; the cache changes only through ApplyCacheSize.
void TCustomSlider::SetAndApply(int32 value)
{
    SetValue(value);
    ApplyCacheSize();
}

status_t TCustomSlider::Invoke(YMessage* message)
{
    // The size is written before the message goes out, so the window has only Revert left to
    // enable.
    ApplyCacheSize();
    return YSlider::Invoke(message);
}

void TCustomSlider::MouseDown(YPoint where)
{
    // A slider clicked takes the keys that step it.
    MakeFocus(true);
    YSlider::MouseDown(where);
}

void TCustomSlider::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes < 1)
        return;
    // Up and down step by 64 kB, left and right by 16. Enter and space are swallowed, and other
    // keys go to the base class even when the slider is disabled.
    int32 step = 0;
    switch (bytes[0]) {
        case Y_DOWN_ARROW: step = -64; break;
        case Y_LEFT_ARROW: step = -16; break;
        case Y_UP_ARROW: step = 64; break;
        case Y_RIGHT_ARROW: step = 16; break;
        case Y_ENTER:
        case Y_SPACE:
            return;
        default:
            YSlider::KeyDown(bytes, numBytes);
            return;
    }
    if (!IsEnabled() || IsHidden())
        return;
    SetValue(Value() + step);
    // Applies the stepped size and sends the slider's message, which SetValue does not do.
    Invoke();
}

// ---- FontPanel

FontPanel::FontPanel(YRect frame) : YWindow(frame, "Fonts", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
{
    ResizeTo(345, 265);
    // Done before Show, so the window first appears at its saved place.
    LoadPosition();
    fBackground = new YBox(Bounds().InsetByCopy(-1, -1), "bg", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW, Y_PLAIN_BORDER);
    fBackground->SetViewColor(kGrey);
    fBackground->SetFont(yeb_plain_font);
    AddChild(fBackground);
    fTabView = new YTabView(YRect(15, 13, 330, 217), "container", Y_WIDTH_FROM_WIDEST, Y_FOLLOW_ALL_SIDES,
        Y_FULL_UPDATE_ON_RESIZE | Y_WILL_DRAW | Y_NAVIGABLE_JUMP | Y_FRAME_EVENTS | Y_NAVIGABLE);
    fTabView->SetViewColor(kGrey);
    // Must come before AddFontTab: the groups reach the window through the tab view and register
    // with it as handlers.
    fBackground->AddChild(fTabView);
    AddFontTab();
    AddCacheTab();
    fTabView->Select(0);
    float w = std::max(fBackground->StringWidth("Revert"), fBackground->StringWidth("Defaults"));
    float mid = std::trunc(fBackground->Bounds().Width() / 2), h = fBackground->Bounds().Height();
    // Both buttons are w + 25 wide, with 10 between them around the middle. A widest label of 50
    // gives two buttons of 75.
    fDefaults = new YButton(YRect(mid - 30 - w, h - 35, mid - 5, h - 15), "", "Defaults", new YMessage(kDefaults),
        Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
    fRevert = new YButton(YRect(mid + 5, h - 35, mid + 30 + w, h - 15), "", "Revert", new YMessage(kRevert),
        Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
    fBackground->AddChild(fDefaults);
    fBackground->AddChild(fRevert);
    fRevert->SetEnabled(false);
    Show();
}

FontPanel::~FontPanel()
{
    // Deleted here, before the base class destructor runs, because the groups detach their views
    // and leave the looper while the window still exists.
    for (FontSelectionMenu*& group : fGroups) {
        delete group;
        group = nullptr;
    }
}

void FontPanel::LoadPosition()
{
    std::string folder;
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, false) != Y_OK)
        return;
    int fd = open((folder + "/Font_Settings").c_str(), O_RDWR);
    if (fd < 0)
        return;
    // The file is two raw floats, left then top, as SavePosition writes them. A short read, or a
    // corner outside the main screen, leaves the window where it is.
    float corner[2] = {0, 0};
    lseek(fd, 0, SEEK_SET);
    ssize_t got = read(fd, corner, sizeof(corner));
    close(fd);
    if (got == ssize_t(sizeof(corner)) && YScreen(Y_MAIN_SCREEN_ID).Frame().Contains(YPoint(corner[0], corner[1]))) {
        MoveTo(corner[0], corner[1]);
    } else {
        printf("not moving\n");
        fflush(stdout);
    }
}

void FontPanel::SavePosition()
{
    std::string folder;
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, true) != Y_OK)
        return;
    // Empties an existing file, so it holds just the two floats afterwards. A failed write goes
    // unreported; the next LoadPosition then finds too few bytes and doesn't move.
    int fd = creat((folder + "/Font_Settings").c_str(), 0600);
    if (fd < 0)
        return;
    float corner[2] = {Frame().left, Frame().top};
    ssize_t written = write(fd, corner, sizeof(corner));
    (void)written;
    close(fd);
}

void FontPanel::AddFontTab()
{
    fFontPage = new YView(YRect(0, 0, 315, 170), "Font Settings", 0, Y_WILL_DRAW | Y_FRAME_EVENTS);
    fFontPage->SetViewColor(kGrey);
    fTabView->AddTab(fFontPage);
    AddFontGroups();
}

// Used at the start and again after a rescan. The groups are 46 high and 10 apart, so their tops
// lie at 15, 71 and 127. New groups read the stored settings, which also become the fonts Revert
// returns to.
void FontPanel::AddFontGroups()
{
    YRect frame = fFontPage->Bounds().InsetByCopy(10, 15);
    frame.bottom = frame.top + 46;
    frame.right = fFontPage->Bounds().Width() + frame.left - 15;
    fGroups[0] = new PlainFontMenu(frame, fTabView);
    frame.OffsetBy(0, frame.Height() + 10);
    fGroups[1] = new BoldFontMenu(frame, fTabView);
    frame.OffsetBy(0, frame.Height() + 10);
    fGroups[2] = new FixedFontMenu(frame, fTabView);
    for (FontSelectionMenu* group : fGroups)
        group->AddTo(fFontPage);
}

void FontPanel::AddCacheTab()
{
    fCachePage = new YView(YRect(0, 0, 315, 170), "Cache Settings", 0, Y_WILL_DRAW | Y_FRAME_EVENTS);
    fCachePage->SetViewColor(kGrey);
    fTabView->AddTab(fCachePage);
    // Pairs a cache with the members that receive its starting size and slider, so one loop can
    // set up both.
    struct Cache {
        int32 id;
        const char* label;
        uint32 what;
        YRect frame;
        int32* initial;
        TCustomSlider** slider;
    };
    const Cache caches[2] = {
        {Y_SCREEN_FONT_CACHE, "Screen font cache size", kScreenChanged, YRect(10, 25, 305, 65), &fInitialScreen,
            &fScreenSlider},
        {Y_PRINTING_FONT_CACHE, "Printing font cache size", kPrintChanged, YRect(10, 85, 305, 125), &fInitialPrint,
            &fPrintSlider},
    };
    for (const Cache& cache : caches) {
        // The starting size is kept in whole kB for RevertAll, with 256 used when the cache can't
        // be read.
        font_cache_info info;
        *cache.initial = get_font_cache_info(uint32(cache.id), &info) == Y_OK ? info.cache_size / 1024 : 256;
        auto* slider = new TCustomSlider(cache.frame, cache.label, new YMessage(cache.what), 64, 4096, cache.id);
        slider->SetLimitLabels("64 kB", "4096 kB");
        slider->SetValue(*cache.initial);
        // Tall enough for the limit labels below the thumb.
        slider->ResizeToPreferred();
        rgb_color fill = {102, 152, 203, 255};
        slider->UseFillColor(true, &fill);
        fCachePage->AddChild(slider);
        *cache.slider = slider;
    }
    float w = std::max(fBackground->StringWidth("Save Cache"), fBackground->StringWidth("Rescan Folders"));
    float mid = std::trunc(fCachePage->Bounds().Width() / 2);
    fSaveCache = new YButton(YRect(mid - 30 - w, 140, mid - 5, 160), "", "Save Cache", new YMessage(kSaveCache),
        Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
    fRescan = new YButton(YRect(mid + 5, 140, mid + 35 + w, 160), "", "Rescan Folders", new YMessage(kRescan),
        Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
    fCachePage->AddChild(fSaveCache);
    fCachePage->AddChild(fRescan);
}

void FontPanel::SetRevertEnabled(bool enabled)
{
    fRevert->SetEnabled(enabled);
}

void FontPanel::ApplyAll()
{
    for (FontSelectionMenu* group : fGroups)
        group->Apply();
    fScreenSlider->ApplyCacheSize();
    fPrintSlider->ApplyCacheSize();
}

// The cache defaults are written at once, while the default fonts are only selected until
// ApplyAll.
void FontPanel::SetDefaults()
{
    for (FontSelectionMenu* group : fGroups)
        group->SetDefaults();
    fScreenSlider->SetDefault();
    fPrintSlider->SetDefault();
    // Needed here because SetDefault sends no message and a group already at its default returns
    // early from SelectFont.
    SetRevertEnabled(true);
}

void FontPanel::RevertAll()
{
    for (FontSelectionMenu* group : fGroups)
        group->Revert();
    // The sliders write the old sizes back immediately, unlike the groups, whose fonts wait for
    // ApplyAll.
    fScreenSlider->SetAndApply(fInitialScreen);
    fPrintSlider->SetAndApply(fInitialPrint);
    SetRevertEnabled(false);
}

// A FontMenu lists the families only when it is built, so new fonts show up only in new groups.
void FontPanel::RescanFonts()
{
    for (FontSelectionMenu*& group : fGroups) {
        group->RemoveFrom(fFontPage);
        delete group;
        group = nullptr;
    }
    AddFontGroups();
}

void FontPanel::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kDefaults:
            SetDefaults();
            return;
        case kRevert:
            RevertAll();
            return;
        case kScreenChanged:
        case kPrintChanged:
        case kFontsChanged:
            SetRevertEnabled(true);
            return;
        case kSaveCache:
            _save_font_cache_state_(3);
            return;
        case kRescan:
            // The family list is refreshed first; in the other order the new menus would be filled
            // from the old list.
            update_font_families(false);
            RescanFonts();
            return;
        case kApply:
            ApplyAll();
            // Posted, so this message finishes first and the window then closes through
            // QuitRequested, which also saves the position.
            PostMessage(Y_QUIT_REQUESTED);
            return;
    }
    YWindow::MessageReceived(message);
}

// Closing the window is what stores the font choices. It also asks the application to quit.
bool FontPanel::QuitRequested()
{
    ApplyAll();
    SavePosition();
    yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return true;
}
