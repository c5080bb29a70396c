/*
 * Shows the workspaces window and keeps it in reach on the screen. Its frame is read from a
 * settings file before the window is built, checked against the screen and the size limits, and
 * written back on a quit request. Screen and workspace changes both go through KeepOnScreen, which
 * uses Zoom to dock the window at the bottom right. Dropped files are sent to the running file
 * manager with the workspace cell they fell on.
 */
#include "TWSWindow.h"

#include "Alert.h"
#include "Screen.h"
#include "WorkspaceGrid.h"
#include "YApplication.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "YRoster.h"

#include <ground/FindDirectory.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::string FramePath(bool create)
{
    std::string folder;
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, create) != Y_OK)
        return std::string();
    return folder + "/" + kFrameFileName;
}

// How far the window keeps from the screen's right and bottom edges when docked.
constexpr float kDockMargin = 8;

}   // namespace

// The file is four raw floats in the host's byte order: left, top, right, bottom. A short file
// fails and leaves `frame` as it was.
bool read_frame_file(const char* path, YRect* frame)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    float values[4];
    ssize_t got = read(fd, values, sizeof values);
    close(fd);
    if (got != ssize_t(sizeof values))
        return false;
    frame->Set(values[0], values[1], values[2], values[3]);
    return true;
}

bool write_frame_file(const char* path, YRect frame)
{
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    float values[4] = {frame.left, frame.top, frame.right, frame.bottom};
    bool written = pwrite(fd, values, sizeof values, 0) == ssize_t(sizeof values);
    // close comes first in the expression, so the descriptor is released after a short write too.
    return close(fd) == 0 && written;
}

namespace {

// The window's size limits: a kept frame outside them (a damaged file) is
// not the window's, and one far too large could not even be shown.
constexpr float kMinWidth = 44, kMaxWidth = 10000, kMinHeight = 47, kMaxHeight = 10000;

bool within_limits(YRect frame)
{
    // A NaN fails these comparisons, so a file holding one is refused too.
    return frame.Width() >= kMinWidth && frame.Width() <= kMaxWidth && frame.Height() >= kMinHeight
        && frame.Height() <= kMaxHeight;
}

}   // namespace

YRect placed_frame(const char* framePath, YRect screen)
{
    YRect frame(-2, -2, -1, -1);
    // The read comes first, since the tests after it look at what it filled in. On a screen ending
    // at 639, 479 the fallback is 471, 350, 631, 471.
    if (framePath == nullptr || !read_frame_file(framePath, &frame) || !screen.Contains(frame.LeftTop())
        || !within_limits(frame))
        frame.Set(screen.right - 168, screen.bottom - 129, screen.right - kDockMargin, screen.bottom - kDockMargin);
    return frame;
}

TWSWindow::TWSWindow(YRect frame)
    : YWindow(frame, "Zuviredozu", Y_TITLED_WINDOW, Y_WORKSPACES_WINDOW_FLAGS | Y_WILL_ACCEPT_FIRST_CLICK,
        Y_ALL_WORKSPACES),
      fSavedFrame(frame)
{
    SetSizeLimits(kMinWidth, kMaxWidth, kMinHeight, kMaxHeight);
}

bool TWSWindow::QuitRequested()
{
    std::string path = FramePath(true);
    if (!path.empty())
        write_frame_file(path.c_str(), Frame());   // a failure loses the position only
    yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return true;
}

void TWSWindow::Zoom(YPoint, float width, float height)
{
    YRect screen = YScreen(this).Frame();
    YRect frame = Frame();
    float right = screen.right - kDockMargin;
    float bottom = screen.bottom - kDockMargin;
    // Away from the dock, the window remembers its frame and docks; already docked, it goes back
    // to the remembered corner. Its size stays the same.
    if (frame.right != right || frame.bottom != bottom) {
        fSavedFrame = frame;
        MoveTo(right - frame.Width(), bottom - frame.Height());
        return;
    }
    // KeepOnScreen passes 0, 0 because it wants docking only: a window already docked must not
    // jump back.
    if ((width != 0 || height != 0) && screen.Contains(fSavedFrame.LeftTop()))
        MoveTo(fSavedFrame.LeftTop());
}

void TWSWindow::KeepOnScreen(YRect screen)
{
    // Tests a point 20 pixels in from the corner: with the left edge at 630 on a screen ending at
    // 639, 650 is outside and the window docks.
    YRect frame = Frame().OffsetByCopy(20, 20);
    if (!screen.Contains(frame.LeftTop()))
        Zoom(YPoint(0, 0), 0, 0);
}

void TWSWindow::ScreenChanged(YRect screenFrame, color_space)
{
    KeepOnScreen(screenFrame);
}

void TWSWindow::WorkspaceActivated(int32, bool)
{
    KeepOnScreen(YScreen(this).Frame());
}

void TWSWindow::MessageReceived(YMessage* message)
{
    if (message->WasDropped()) {
        float x = 0, y = 0;
        message->GetDropPoint(&x, &y);
        if (DropReceived(message, ConvertFromScreen(YPoint(x, y))))
            return;
    }
    YWindow::MessageReceived(message);
}

bool TWSWindow::DropReceived(YMessage* message, YPoint where)
{
    entry_ref ref;
    if (message->FindRef("refs", &ref) != Y_OK)
        return false;
    int32 cell = workspace_cell(count_workspaces(), Bounds(), where);
    if (!yeb_roster->IsRunning(kFileManagerSignature)) {
        (new YAlert("", "The drop opening feature requires the Navora.", "Sorry"))->Go(nullptr);
        return false;
    }
    YMessenger manager(kFileManagerSignature);
    // One message goes out for each file, all with the same cell; FindRef fails past the last
    // index and ends the loop.
    for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++) {
        YMessage open(kOpenInWorkspace);
        open.AddRef("refs", &ref);
        open.AddInt32("ws", cell);
        manager.SendMessage(&open, (YHandler*)nullptr, Y_INFINITE_TIMEOUT);
    }
    return true;
}
