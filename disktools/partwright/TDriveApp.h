#pragma once
// TDriveApp: Partwright's application. Shows "Scanning devices..." while
// the main window scans, places the window from the settings file
// "Partwright_prefs" (its frame, four floats) and writes the frame back
// when the window closes.

#include "Rect.h"
#include "YApplication.h"

#include <memory>

class YFile;

class TDriveApp : public YApplication {
public:
    TDriveApp();
    ~TDriveApp() override;
    void SaveFrame(YRect frame);

private:
    std::unique_ptr<YFile> fSettings;
};
