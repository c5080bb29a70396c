#pragma once
// A preference window with "Defaults" and "Revert" buttons on a background
// box, its place kept in a settings file, and the quit sequence. Programs
// derive from it and fill in the content and the hooks.

#include "Window.h"

class YBox;
class YButton;

class TPreferenceWindow : public YWindow {
public:
    TPreferenceWindow(YRect frame, const char* title, const char* settingsFile);
    ~TPreferenceWindow() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void FrameResized(float width, float height) override;

    virtual void InitPreferences();
    virtual void BuildButtons();
    virtual void AddContent(YView* view);
    virtual void LoadPosition();
    virtual void SavePosition();
    virtual void Apply();
    virtual void Defaults();
    virtual void Revert();
    virtual void SetRevertEnabled(bool enabled);

protected:
    char fSettingsFile[256];
    bool fSaveOnQuit = true;
    bool fQuitOnApply = false;
    YBox* fBackground = nullptr;
    YButton* fDefaultsButton = nullptr;
    YButton* fRevertButton = nullptr;
};
