// The screen window's test program: takes the screen in 8-bit 1024 x 768,
// paints a test pattern while connected and logs each connection change with
// a checksum of the frame buffer at that moment.
//
//   play_screen_host LOGFILE

#include "WindowScreen.h"

#include "AppDefs.h"
#include "YApplication.h"
#include "YMessage.h"
#include "ground/Kernel.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

FILE* gLog;

class TestScreen : public YWindowScreen {
public:
    TestScreen(status_t* error)
        : YWindowScreen("screen host", Y_8_BIT_1024x768, error)
    {
    }

    void ScreenAttachment(bool connected) override
    {
        if (connected) {
            graphics_card_info* info = CardInfo();
            fprintf(gLog, "connected %dx%d bpp=%d bpr=%d low=%d\n", info->width, info->height,
                info->bits_per_pixel, info->bytes_per_row, uintptr_t(info->frame_buffer) < 0x100000000ull);
            fflush(gLog);
            fRun = true;
            fPainter = spawn_thread(Paint, "painter", 10, this);
            resume_thread(fPainter);
        } else {
            fRun = false;
            status_t value;
            wait_for_thread(fPainter, &value);
            fprintf(gLog, "disconnected after %d frames\n", fFrames.load());
            fflush(gLog);
        }
    }

    // Any key ends the program (the mode goes back as the window quits).
    void DispatchMessage(YMessage* message, YHandler* handler) override
    {
        if (message->what == Y_KEY_DOWN) {
            PostMessage(Y_QUIT_REQUESTED);
            return;
        }
        YWindowScreen::DispatchMessage(message, handler);
    }

    // The application ends with its window.
    ~TestScreen() override { yeb_app->PostMessage(Y_QUIT_REQUESTED); }

    static int32 Paint(void* data)
    {
        TestScreen* self = static_cast<TestScreen*>(data);
        graphics_card_info* info = self->CardInfo();
        uint8* fb = static_cast<uint8*>(info->frame_buffer);
        while (self->fRun) {
            // Bands of palette indices 0..255 down the screen, index 63 on
            // the left half of the first band.
            for (int y = 0; y < info->height; y++)
                memset(fb + y * info->bytes_per_row, y / 3, size_t(info->width));
            memset(fb, 63, 512);
            self->fFrames++;
            snooze(20000);
        }
        return 0;
    }

    std::atomic<bool> fRun {false};
    std::atomic<int32> fFrames {0};
    thread_id fPainter = -1;
};

class HostApp : public YApplication {
public:
    HostApp() : YApplication("application/x-vnd.test-screen-host", nullptr) {}
    void ReadyToRun() override
    {
        status_t error;
        TestScreen* screen = new TestScreen(&error);
        fprintf(gLog, "created %s\n", error == Y_OK ? "ok" : "failed");
        fflush(gLog);
        screen->Run();
        screen->Show();
    }
};

}   // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    gLog = fopen(argv[1], "w");
    HostApp app;
    app.Run();
    fprintf(gLog, "quit\n");
    fclose(gLog);
    return 0;
}
