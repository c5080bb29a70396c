#pragma once
// Time's window: the clock and calendar, the time zone view, and whether
// the hardware clock keeps GMT or local time ("RTC_time_settings").

#include "Window.h"

class MClockView;
class TimezoneView;
class YBox;
class YRadioButton;

struct ClockPanel {
    explicit ClockPanel(YRect frame);
    void ApplyPending();
    int32 firstActivation = 1;
    MClockView* clock;
};

class TWindow : public YWindow {
public:
    explicit TWindow(YRect frame);
    ~TWindow() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void WindowActivated(bool active) override;

    void SetClockMode(bool local);

private:
    ClockPanel* fPanel;
    YBox* fBackground;
    TimezoneView* fZones;
    bool fLocal = true;
    YRadioButton* fGMT;
    YRadioButton* fLocalTime;
};

// The hardware-clock mode file and the kernel's mode.
void write_rtc_mode(bool local);
bool read_rtc_mode();
