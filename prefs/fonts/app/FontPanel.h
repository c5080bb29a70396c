#pragma once
// The Fonts window: a tab of the three standard-font groups and a tab of
// the two font cache sliders, with Defaults and Revert. Fonts are applied
// when the window closes; cache sizes as soon as a slider changes.

#include "Slider.h"
#include "Window.h"

class FontSelectionMenu;
class YBox;
class YButton;
class YTabView;

class TCustomSlider : public YSlider {
public:
    TCustomSlider(YRect frame, const char* label, YMessage* message, int32 minimum, int32 maximum, int32 cacheID);
    ~TCustomSlider() override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MouseDown(YPoint where) override;
    status_t Invoke(YMessage* message = nullptr) override;
    void SetValue(int32 value) override;
    const char* StatusText();

    void ApplyCacheSize();
    void SetDefault();
    void SetAndApply(int32 value);

private:
    int32 fCacheID;
    char* fStatus;
};

class FontPanel : public YWindow {
public:
    FontPanel(YRect frame);
    ~FontPanel() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void FrameResized(float, float) override {}

    void SetRevertEnabled(bool enabled);

private:
    void LoadPosition();
    void SavePosition();
    void AddFontTab();
    void AddFontGroups();
    void AddCacheTab();
    void ApplyAll();
    void SetDefaults();
    void RevertAll();
    void RescanFonts();

    YBox* fBackground;
    YTabView* fTabView;
    YView* fFontPage;
    FontSelectionMenu* fGroups[3] = {nullptr, nullptr, nullptr};
    YView* fCachePage;
    TCustomSlider* fScreenSlider = nullptr;
    TCustomSlider* fPrintSlider = nullptr;
    YButton* fSaveCache = nullptr;
    YButton* fRescan = nullptr;
    YButton* fDefaults = nullptr;
    YButton* fRevert = nullptr;
    int32 fInitialScreen = 256;
    int32 fInitialPrint = 256;
};
