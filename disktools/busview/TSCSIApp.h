#pragma once
// Busview: the application (the probe device's checks, the settings file
// "Busview_prefs") and its one window.

#include "File.h"
#include "Window.h"
#include "YApplication.h"

#include <memory>

class TSCSIApp : public YApplication {
public:
    TSCSIApp();
    ~TSCSIApp() override;

private:
    std::unique_ptr<YFile> fSettings;
};

class TSCSIWindow : public YWindow {
public:
    TSCSIWindow(YRect frame, YFile* settings);
    ~TSCSIWindow() override;

    bool QuitRequested() override;

private:
    YFile* fSettings;
};
