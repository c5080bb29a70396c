#pragma once
// Screen's window: the screen view and the refresh slider over it; it
// carries out the command line's changes, turns slider moves into refresh
// changes, saves its place in "Screen_data" and keeps its relative place
// when the screen's size changes.

#include "Window.h"

class TScreenView;
class TSliderView;

class TScreenWindow : public YWindow {
public:
    TScreenWindow(YRect frame, const char* title);
    ~TScreenWindow() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void WorkspacesChanged(uint32 oldWorkspaces, uint32 newWorkspaces) override;
    void WorkspaceActivated(int32 workspace, bool active) override;
    void ScreenChanged(YRect frame, color_space space) override;

    void KeepRelativePosition();
    void ClearWorkspacesChanged() { fWorkspacesChanged = false; }
    TScreenView* ScreenView() const { return fScreenView; }
    TSliderView* Slider() const { return fSlider; }

private:
    void SetSliderFromScreen();

    YRect fLastScreenFrame;
    bool fWorkspacesChanged = false;
    TScreenView* fScreenView = nullptr;
    TSliderView* fSlider = nullptr;
};
