#pragma once
// Screen's view: the monitor picture in the desktop colour, the resolution,
// colours and refresh fields with their pop-up menus, the palette or colour
// ramps for the desktop colour, and the operations that change the display
// (space switch with its checks, warning, confirmation and restore;
// refresh rate; picture position and size; desktop colour).

#include "Screen.h"
#include "View.h"

class TScreenWindow;

class TScreenView : public YView {
public:
    TScreenView(YRect frame, const char* name, TScreenWindow* owner);
    ~TScreenView() override;

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;

    // Drawing.
    void DrawMonitor(bool full);
    void DrawColorRamps(YRect bounds, YRect update, uint32 ramps);
    void DrawRefreshRate(float rate, bool moveSlider);

    // The display.
    static screen_desc Description();
    void GetCurrentSpace(uint32* space, int32* itemCode) const;
    bool IsSpaceSupported(uint32 space) const;
    void SetScreenSpace(uint32 previous, uint32 space);
    void SetRefreshRate(float previous, float rate);
    static void AdjustCRT(uint8 hPosition, uint8 vPosition, uint8 hSize, uint8 vSize);
    void SetDesktopColor(rgb_color color);
    bool ConfirmChange();

private:
    void DrawFieldBox(YRect box);
    void DrawPalette();
    // Sets the space, or that exact mode when one is given, with the cursor
    // and the window hidden meanwhile.
    void SwitchSpace(uint32 space, status_t* status, const display_mode* mode = nullptr);
    // Draws what the view shows of the new space before its confirmation.
    void ShowSwitchedSpace();
    void ShowResolutionMenu(YRect box);
    void ShowColorsMenu(YRect box);
    void ShowRefreshMenu(YRect box);
    void ShowFieldMenu(int which, YRect box);
    void TrackPalette(YPoint where);
    void TrackRamp(YPoint where);

    TScreenWindow* fOwner;
};
