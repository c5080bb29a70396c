#pragma once
// Swapwise's window: the physical memory, a slider of the swap size in
// megabytes between the minimum and what the disk allows, Defaults and
// Revert, and the notice that changes take effect on restart. Each slider
// change rewrites the swap line of the kernel settings file at once.

#include "Box.h"
#include "Slider.h"
#include "Window.h"

#include <string>

class YButton;

class TVMView : public YBox {
public:
    TVMView(YRect frame, uint32 physicalMemory, bool showNotice);
    void Draw(YRect updateRect) override;
    void SetShowNotice(bool show);
    void SetNoticeText(const char* text) { fNoticeText = text; }

private:
    uint32 fPhysicalMemory;
    bool fShowNotice;
    float fNoticeX = 0;
    std::string fNoticeText;
};

class TSlider : public YSlider {
public:
    TSlider(YRect frame, const char* name, const char* label, YMessage* message, int32 minimum, int32 maximum);
    void KeyDown(const char* bytes, int32 numBytes) override;
    void SetValue(int32 value) override;
    const char* StatusText();

private:
    char fStatus[32];
};

class TVMWindow : public YWindow {
public:
    TVMWindow(YRect frame, const char* title);

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

private:
    void GetMemoryFigures();
    void UpdateControls();

    YButton* fRevertButton;
    YButton* fDefaultsButton;
    TSlider* fSlider = nullptr;
    TVMView* fView;
    int64 fInitialSize = 0;
    int64 fCurrentSize = 0;
    int64 fMinimumSize = 0;
    int64 fMaximumSize = 0;
    uint32 fPhysicalMemory = 0;
    int64 fRoom = 0;
    int64 fSwapFileSize = 0;
};

// "VM_data", open for the window's place while the program runs (-1 when
// it could not be had).
extern int gSettingsFile;
