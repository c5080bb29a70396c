#pragma once
// YWindowScreen: a window that takes the whole screen in one mode (say
// Y_8_BIT_1024x768, the mode in force before is restored afterwards) and
// hands the program a frame buffer to draw into directly.
//
// ScreenAttachment(true) is called, on the window's thread, once the window
// has the screen; ScreenAttachment(false) before it loses it (a workspace
// switch, Hide, Quit). Between the two the program may draw into the frame
// buffer that CardInfo describes; the screen shows it, screenshots and the
// live window included. After ScreenAttachment(false) returns nothing of the
// frame buffer is shown any more, so the program must have stopped drawing by
// then.
//
// The frame buffer lies below 4 GiB, so its address fits the 32-bit fields
// of the records and messages that carry it.

#include "Screen.h"
#include "Window.h"

#include <atomic>
#include <memory>

class ShownFrame;
class YBitmap;
class YView;

// What the screen is, as the game kit describes it. In memory the frame
// buffer is a real pointer.
struct graphics_card_info {
    int16 version;
    int16 id;
    void* frame_buffer;
    char rgba_order[4];
    int16 flags;
    int16 bits_per_pixel;
    int16 bytes_per_row;
    int16 width;
    int16 height;
};

class YWindowScreen : public YWindow {
public:
    YWindowScreen(const char* title, uint32 space, status_t* error, bool debugging = false);
    ~YWindowScreen() override;

    // The connection hook: true when the window has gained the screen, false
    // before it loses it.
    virtual void ScreenAttachment(bool connected);

    graphics_card_info* CardInfo();
    void Show();
    void Hide();
    void Quit() override;
    void WorkspaceActivated(int32 workspace, bool active) override;
    void MessageReceived(YMessage* message) override;

    bool IsConnected() const { return fConnected; }

private:
    void Attach(bool connected);
    static int32 PresentLoop(void* self);

    uint32 fSpace;
    // The mode in force before ours, given back on quitting when we took
    // the screen from it (any mode, also one no screen space names).
    display_mode fOldMode;
    bool fModeTaken;
    graphics_card_info fCardInfo;
    uint8* fFrameBuffer;
    size_t fFrameBufferSize;
    YBitmap* fPicture;
    YView* fView;
    bool fConnected;
    std::atomic<bool> fPresenting;
    std::atomic<bool> fQuitting;
    // Set on each connection: the presenter shows the frame buffer then even
    // when it has not changed.
    std::atomic<bool> fShowAgain;
    std::unique_ptr<ShownFrame> fShown;
    thread_id fPresenter;
};

// Moves the pointer to (x, y) on the screen.
void set_mouse_position(int32 x, int32 y);
