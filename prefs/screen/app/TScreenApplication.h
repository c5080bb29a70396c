#pragma once
// Screen's application: the command line, the menu of commands opened by a
// secondary click, the two confirmation settings' items and the window's
// place from "Screen_data".

#include "YApplication.h"

class TScreenWindow;
class YPopUpMenu;

class TScreenApplication : public YApplication {
public:
    TScreenApplication();
    ~TScreenApplication() override;

    void MessageReceived(YMessage* message) override;
    void ReadyToRun() override;
    void ArgvReceived(int32 argc, char** argv) override;
    void AboutRequested() override;
    virtual void PrintUsage();

private:
    void ToggleConfirmChanges();
    void ToggleConfirmHighResolution();

    TScreenWindow* fWindow = nullptr;
    bool fInteractive = true;
    YPopUpMenu* fMenu = nullptr;
};

extern TScreenApplication* gScreenApp;
