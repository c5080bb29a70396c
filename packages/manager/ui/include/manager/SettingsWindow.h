#pragma once
// The "Pellam Settings" window: a tab view over six panels, each editing the
// application's settings message in place the moment a control changes
// (no OK or Cancel); the file is saved when the window goes. ResizeView is
// the panels' base: showing a panel fits the window's height to it.

#include "View.h"
#include "Window.h"
#include "YMessenger.h"

class YFilePanel;

namespace installer {
class SettingsFile;
}

namespace pellam {

class ResizeView : public YView {
public:
    ResizeView(YRect frame, const char* name, uint32 resizingMode, uint32 flags);
    ~ResizeView() override;

    void AttachedToWindow() override;
    void Show() override;
    void FitWindow();

protected:
    float height = -1;   // the window height this panel wants
};

class DownloadSetView : public ResizeView {
public:
    explicit DownloadSetView(YRect frame);
    ~DownloadSetView() override;

    void MessageReceived(YMessage* message) override;
    void AttachedToWindow() override;

private:
    YMessenger fChooser;
};

class InstallSetView : public ResizeView {
public:
    explicit InstallSetView(YRect frame);
    ~InstallSetView() override;

    void MessageReceived(YMessage* message) override;
    void AttachedToWindow() override;
    void Draw(YRect update) override;

private:
    YMessenger fLogChooser;
    YMessenger fInstallChooser;
};

class CommSetView : public ResizeView {
public:
    explicit CommSetView(YRect frame);
    ~CommSetView() override;

    void MessageReceived(YMessage* message) override;
    void AttachedToWindow() override;
    void Draw(YRect update) override;
    void Pulse() override;

    void SetRunning(bool running);

private:
    bool fRunning = false;
};

class RegisterSetView : public ResizeView {
public:
    explicit RegisterSetView(YRect frame);
    ~RegisterSetView() override;

    void MessageReceived(YMessage* message) override;
    void AttachedToWindow() override;
    void Draw(YRect update) override;

private:
    YRect fSeparator = YRect(0, 0, -1, -1);
};

class UpdateSetView : public ResizeView {
public:
    explicit UpdateSetView(YRect frame);
    ~UpdateSetView() override;

    void MessageReceived(YMessage* message) override;
    void AttachedToWindow() override;

    void SyncControls();
    void ShowDay(bool show);
    void ShowTime(bool show);

private:
    void StoreHour();

    int32 fHour = 0;
    bool fAfternoon = false;
};

class LogPrefsView : public ResizeView {
public:
    explicit LogPrefsView(YRect frame);
    ~LogPrefsView() override;

    void MessageReceived(YMessage* message) override;
    void AttachedToWindow() override;
    void Draw(YRect update) override;
};

class SettingsView : public YView {
public:
    explicit SettingsView(YRect frame);
    ~SettingsView() override;

    void AttachedToWindow() override;
};

class SettingsWindow : public YWindow {
public:
    explicit SettingsWindow(installer::SettingsFile* settings);
    ~SettingsWindow() override;

    bool QuitRequested() override;
    void WindowActivated(bool active) override;

private:
    installer::SettingsFile* fSettings;
};

// Opens (or brings forward) a folder chooser replying `what` with "refs"
// to the target; the chooser's window messenger goes into *chooser.
void OpenFolderChooser(YMessenger* chooser, YHandler* target, uint32 what, bool multiple,
    const char* title);

}   // namespace pellam
