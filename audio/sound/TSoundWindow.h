#pragma once
// The Sound preferences window and its application: one fixed-size window
// whose position is kept in "Sound_panel" (two float32, left and top).

#include "TSoundView.h"

#include "Window.h"
#include "YApplication.h"

#define SOUND_SIGNATURE "application/x-vnd.Yeb-SOND"

class TSoundWindow : public YWindow {
public:
    TSoundWindow(YRect frame, int32 platform);
    bool QuitRequested() override;
};

// The window frame for a platform type, at the position "Sound_panel" keeps
// when that point and the point + (8, 8) lie on the screen with the title
// tab above it; a file shorter than the point gives the default place.
YRect sound_window_frame(int32 platform, YRect screen);
// The saved position's file (in the common settings folder).
std::string sound_panel_path(bool createFolder);

class TSoundApplication : public YApplication {
public:
    TSoundApplication();
    bool IsReady() const { return fReady; }
    void AboutRequested() override;

private:
    bool fReady = false;
    int32 fPlatform = 0;
};

// Shows the alert that the server cannot be reached.
void show_no_server_alert();
