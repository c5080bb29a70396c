#pragma once
// Busview's main view: the bus, device and logical unit lists with their
// model (what the probe device reports), the three buttons, and the keys.

#include "BusviewProbe.h"

#include "View.h"

class TButton;
class TItem;

namespace busview {

enum : uint32 {
    kBusSelected = 0x100,
    kDeviceSelected = 0x101,
    kUnitSelected = 0x102,
    kUpdateButton = 0x103,
    kFlashLEDButton = 0x104,
    kAboutButton = 0x105,
};

// One walk of LED flashing, kept across its steps: mode 0 before the first.
struct FlashState {
    int32 mode = 0;
    int32 target = 0;
    int32 lun = 0;
};

}   // namespace busview

using busview::kFlashLEDButton;
using busview::FlashState;

class TSCSIView : public YView {
public:
    explicit TSCSIView(YRect frame);
    ~TSCSIView() override;

    void MessageReceived(YMessage* message) override;
    void AllAttached() override;
    void Draw(YRect updateRect) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void Pulse() override;

    void ScanBus(int32 bus);
    void ScanUnits(int32 bus, int32 device);
    void FlashLED(FlashState* state);
    void ResetBus();
    void SetFocusList(int32 index);
    void ShowAbout();

private:
    void UpdateFlashButton();
    TItem* ListBox(int32 index) const;

    bool fDrawn = false;
    bool fResetMode = false;
    int32 fDevice = -1;
    int32 fUnit = -1;
    int32 fBus = -1;
    int32 fFocus = 0;
    int32 fPlatform = 2;
    TButton* fAbout;
    TButton* fUpdate;
    TButton* fFlash;
    TItem* fBuses;
    TItem* fDevices;
    TItem* fUnits;
    busview::BusEntry fBusEntries[16];
    busview::UnitEntry fUnitEntries[8];
    busview::UnitEntry fDeviceEntries[32];
    std::string fVersion;
};
