/*
 * Gives a program a frame buffer in ordinary memory to draw into and copies it to the screen from
 * a thread of its own. The constructor maps the buffer, switches the screen mode if needed and
 * fills in the card description the program reads. Showing, hiding and workspace switches all lead
 * to Attach, which calls the program's ScreenAttachment hook and turns presenting on or off. The
 * presenter thread draws only under the window's lock, and Quit must end it before the destructor
 * frees the bitmap and the buffer.
 */
#include "WindowScreen.h"

#include "ShownFrame.h"

#include "Bitmap.h"
#include "DisplayLink.h"
#include "DisplayProtocol.h"
#include "Screen.h"
#include "View.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "ground/Kernel.h"

#include <cstdio>
#include <cstring>
#include <sys/mman.h>

namespace {

// Asked of our own looper to connect once the window shows on screen.
constexpr uint32 kAttach = 'pAtt';

// How often what the program drew reaches the screen.
constexpr bigtime_t kPresentInterval = 16000;

// Rectangles here include their last pixel, so 1024 x 768 becomes (0, 0, 1023, 767). A space that
// screen_space_mode refuses gets the 640 x 480 frame.
YRect space_frame(uint32 space)
{
    int32 width = 640, height = 480;
    color_space colorSpace;
    if (!screen_space_mode(space, &width, &height, &colorSpace))
        return YRect(0, 0, 639, 479);
    return YRect(0, 0, float(width - 1), float(height - 1));
}

color_space space_color_space(uint32 space)
{
    int32 width, height;
    color_space colorSpace = Y_CMAP8;
    screen_space_mode(space, &width, &height, &colorSpace);
    return colorSpace;
}

int16 space_depth(uint32 space)
{
    color_space colorSpace = space_color_space(space);
    return colorSpace == Y_CMAP8 ? 8 : colorSpace == Y_RGB16 ? 16 : colorSpace == Y_RGB15 ? 15 : 32;
}

}   // namespace

YWindowScreen::YWindowScreen(const char* title, uint32 space, status_t* error, bool)
    : YWindow(space_frame(space), title, Y_NO_BORDER_WINDOW_LOOK, Y_NORMAL_WINDOW_FEEL,
          Y_NOT_MOVABLE | Y_NOT_RESIZABLE | Y_NOT_CLOSABLE | Y_NOT_ZOOMABLE | Y_NOT_MINIMIZABLE),
      fSpace(space),
      fOldMode {},
      fModeTaken(false),
      fCardInfo {},
      fFrameBuffer(nullptr),
      fFrameBufferSize(0),
      fPicture(nullptr),
      fView(nullptr),
      fConnected(false),
      fPresenting(false),
      fQuitting(false),
      fShowAgain(true),
      fShown(std::make_unique<ShownFrame>()),
      fPresenter(-1)
{
    status_t status = Y_OK;
    YRect frame = space_frame(space);
    // Undoes the inclusive edges: a frame 1023 wide holds 1024 pixels.
    int32 width = int32(frame.Width()) + 1, height = int32(frame.Height()) + 1;
    int16 depth = space_depth(space);
    // Rounds the depth up to whole bytes, so 15 bits take 2 bytes a pixel. At 1024 x 768 in 8 bits
    // a row is 1024 bytes and the buffer 786,432.
    int32 bytesPerRow = width * ((depth + 7) / 8);
    fFrameBufferSize = size_t(bytesPerRow) * size_t(height);
    // MAP_32BIT keeps the address low enough to fit in 32 bits. Anonymous pages start zeroed, so
    // the first picture is all zero bytes.
    void* buffer = mmap(nullptr, fFrameBufferSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT,
        -1, 0);
    if (buffer == MAP_FAILED) {
        status = Y_NO_MEMORY;
        fFrameBufferSize = 0;
    } else {
        fFrameBuffer = static_cast<uint8*>(buffer);
    }
    // The mode is switched only when size or color space differs from the current one. If nothing
    // was switched, fModeTaken stays false and Quit leaves the mode alone.
    if (status == Y_OK && YScreen().GetMode(&fOldMode) == Y_OK
        && (fOldMode.virtual_width != width || fOldMode.virtual_height != height
            || fOldMode.space != uint32(space_color_space(space)))) {
        status = set_screen_space(0, space, false);
        fModeTaken = status == Y_OK;
    }
    if (status == Y_OK) {
        fCardInfo.version = 2;
        fCardInfo.id = 0;
        fCardInfo.frame_buffer = fFrameBuffer;
        memcpy(fCardInfo.rgba_order, "bgra", 4);
        fCardInfo.flags = 5;
        fCardInfo.bits_per_pixel = depth;
        fCardInfo.bytes_per_row = int16(bytesPerRow);
        fCardInfo.width = int16(width);
        fCardInfo.height = int16(height);
        color_space pictureSpace = depth == 8 ? Y_CMAP8 : depth == 16 ? Y_RGB16 : depth == 15 ? Y_RGB15 : Y_RGB32;
        fPicture = new YBitmap(YRect(0, 0, float(width - 1), float(height - 1)), pictureSpace);
        fView = new YView(Bounds(), "screen", Y_FOLLOW_ALL_SIDES, 0);
        AddChild(fView);
    }
    if (error != nullptr)
        *error = status;
}

YWindowScreen::~YWindowScreen()
{
    delete fPicture;
    if (fFrameBuffer != nullptr)
        munmap(fFrameBuffer, fFrameBufferSize);
}

void YWindowScreen::ScreenAttachment(bool) {}

graphics_card_info* YWindowScreen::CardInfo()
{
    return &fCardInfo;
}

// fShown is used by this thread alone once it runs; other threads ask for a full resend through
// fShowAgain.
int32 YWindowScreen::PresentLoop(void* data)
{
    YWindowScreen* self = static_cast<YWindowScreen*>(data);
    while (!self->fQuitting) {
        snooze(kPresentInterval);
        if (!self->fPresenting)
            continue;
        // The wait is limited so that the loop gets back to its fQuitting test even while another
        // thread keeps the lock.
        if (self->LockWithTimeout(100000) != Y_OK)
            continue;
        // Tested again because Attach may have disconnected the program while this thread waited
        // for the lock.
        if (self->fPresenting) {
            if (self->fShowAgain.exchange(false))
                self->fShown->Forget();
            if (self->fShown->Update(self->fFrameBuffer, self->fFrameBufferSize)) {
                self->fPicture->SetBits(self->fFrameBuffer, int32(self->fFrameBufferSize), 0,
                    self->fPicture->ColorSpace());
                self->fView->DrawBitmap(self->fPicture, YPoint(0, 0));
                self->fView->Flush();
            }
        }
        self->Unlock();
    }
    return 0;
}

// Repeated calls with the same state do nothing, so the hook sees connects and disconnects
// strictly in turn, even when Show and a workspace switch both ask to connect.
void YWindowScreen::Attach(bool connected)
{
    if (connected == fConnected)
        return;
    if (!connected) {
        // Nothing of the frame buffer is shown once the hook has returned.
        fPresenting = false;
        ScreenAttachment(false);
        fConnected = false;
        return;
    }
    // The thread starts at the first connection and then idles through disconnections until Quit
    // ends it.
    if (fPresenter < 0) {
        fPresenter = spawn_thread(PresentLoop, "screen presenter", Y_DISPLAY_PRIORITY, this);
        resume_thread(fPresenter);
    }
    // Set before fPresenting, so that the first pass after reconnecting sends the picture even if
    // its bytes have not changed.
    fShowAgain = true;
    fPresenting = true;
    // The whole screen is ours: so is the keyboard.
    Activate();
    ScreenAttachment(true);
    fConnected = true;
}

void YWindowScreen::Show()
{
    YWindow::Show();
    PostMessage(kAttach);
}

void YWindowScreen::Hide()
{
    // The program is disconnected while the window still shows, and under the lock, so no present
    // is halfway through.
    if (Lock()) {
        Attach(false);
        Unlock();
    }
    YWindow::Hide();
}

void YWindowScreen::WorkspaceActivated(int32, bool active)
{
    if (!active) {
        Attach(false);
    } else if (!IsHidden()) {
        Attach(true);
    }
}

void YWindowScreen::MessageReceived(YMessage* message)
{
    if (message->what == kAttach) {
        // The window may have been hidden again between the posting of kAttach and its arrival.
        if (!IsHidden())
            Attach(true);
        return;
    }
    YWindow::MessageReceived(message);
}

// The hook is called from here rather than from the destructor, where a derived class's override
// could no longer be reached.
void YWindowScreen::Quit()
{
    Attach(false);
    fQuitting = true;
    if (fPresenter >= 0) {
        // The presenter may wait for our lock: let it go while it ends.
        int32 count = CountLocks();
        for (int32 i = 0; i < count; i++)
            Unlock();
        status_t value;
        wait_for_thread(fPresenter, &value);
        for (int32 i = 0; i < count; i++)
            Lock();
        fPresenter = -1;
    }
    if (fModeTaken) {
        // The screen is given back whatever the load: a server slow to answer
        // is asked again rather than left in our mode.
        YScreen screen;
        status_t status = screen.SetMode(&fOldMode, false);
        // Only a time-out is retried, up to five times after the first attempt; another error ends
        // the loop at once and is reported.
        for (int tries = 0; status == Y_TIMED_OUT && tries < 5; tries++)
            status = screen.SetMode(&fOldMode, false);
        if (status != Y_OK)
            fprintf(stderr, "the screen's mode could not be given back: %s\n", status_string(status));
    }
    YWindow::Quit();
}

void set_mouse_position(int32 x, int32 y)
{
    YMessage request(yeb::display::kDsInjectMouse);
    request.AddPoint("where", YPoint(float(x), float(y)));
    yeb::display::Ask(&request, nullptr, 1000000);
}
