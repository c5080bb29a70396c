#pragma once
// Tunedeck's application and player windows: the drive menus, the pop-up
// menu, the no-drive alert and the saved window position.

#include "CdViews.h"
#include "Window.h"
#include "YApplication.h"

class YMenu;
class YPopUpMenu;
class TCDWindow;

class TCDApplication : public YApplication {
public:
    TCDApplication();
    ~TCDApplication() override;

    void MessageReceived(YMessage* message) override;
    void AboutRequested() override;

    void SetCurrentWindow(TCDWindow* window);
    YMenu* DeviceMenu() const { return fDevice; }

private:
    YPopUpMenu* fPopUp = nullptr;
    YMenu* fNewPlayer = nullptr;
    YMenu* fDevice = nullptr;
    TCDWindow* fCurrent = nullptr;
};

class TCDWindow : public YWindow {
public:
    TCDWindow(YRect frame, const char* title, int32 driveIndex);
    ~TCDWindow() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void WindowActivated(bool active) override;

    TCDView* Player() const { return fPlayer; }

private:
    TCDView* fPlayer;
};
