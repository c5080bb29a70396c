#pragma once
// TWSWindow: Zuviredozu's window, on every workspace. The display server
// draws its content (the workspace grid) and switches workspaces on clicks;
// the window docks in the bottom-right corner on zoom, comes back on the
// screen when the screen changes, hands dropped files to the file manager
// for the workspace of the cell they fell on, and keeps its frame in the
// file "Workspace_data" of the user settings folder.

#include "Window.h"

inline constexpr const char* kFrameFileName = "Workspace_data";
inline constexpr const char* kFileManagerSignature = "application/x-vnd.YEB-NAVR";
inline constexpr uint32 kOpenInWorkspace = 'Bopn';

// The frame file: four 32-bit floats (left, top, right, bottom) in the
// machine's byte order. A file shorter than 16 bytes gives no usable frame:
// false, as for a missing one.
bool read_frame_file(const char* path, YRect* frame);
// Writes the frame at offset 0 of the file (made when missing).
bool write_frame_file(const char* path, YRect frame);
// Where the window opens: the kept frame when its left-top corner is on
// the screen, else 160 x 121 points 8 points from the bottom-right corner.
YRect placed_frame(const char* framePath, YRect screen);

class TWSWindow : public YWindow {
public:
    explicit TWSWindow(YRect frame);

    bool QuitRequested() override;
    void Zoom(YPoint origin, float width, float height) override;
    void ScreenChanged(YRect screenFrame, color_space space) override;
    void WorkspaceActivated(int32 workspace, bool active) override;
    void MessageReceived(YMessage* message) override;

    // A drop at `where` (window coordinates): whether it was handled.
    bool DropReceived(YMessage* message, YPoint where);
    YRect SavedFrame() const { return fSavedFrame; }

private:
    void KeepOnScreen(YRect screen);

    YRect fSavedFrame;
};
