#pragma once
// Byteview: the application (settings file "Byteview_data", placing and
// counting probe windows, arguments and dropped files, the open panel) and
// the chooser that asks for a device or a file.

#include "ByteviewModel.h"

#include "File.h"
#include "Window.h"
#include "YApplication.h"

#include <memory>

class YFilePanel;
class YMenu;
class YRadioButton;
class TProbeWindow;

class TDiskApp : public YApplication {
public:
    TDiskApp();
    ~TDiskApp() override;

    void ReadyToRun() override;
    void ArgvReceived(int32 argc, char** argv) override;
    void RefsReceived(YMessage* message) override;
    void AboutRequested() override;
    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

    TProbeWindow* NewProbeWindow(int32 kind, const void* target);
    void ShowSelectWindow();

private:
    int32 fWindowCount = 0;
    std::unique_ptr<YFile> fSettingsFile;
    YFilePanel* fPanel = nullptr;
    YRect fSavedFrame {0, 0, 0, 0};
    byteview::probe_settings fSettings;
    byteview::probe_settings fOpeningSettings;   // as read at start
    YWindow* fChooser = nullptr;
};

class TSelectWindow : public YWindow {
public:
    explicit TSelectWindow(YRect frame);
    ~TSelectWindow() override;

    void MessageReceived(YMessage* message) override;

private:
    int32 fKind = 2;
    YMenu* fDevices;
    YRadioButton* fDeviceButton;
};
