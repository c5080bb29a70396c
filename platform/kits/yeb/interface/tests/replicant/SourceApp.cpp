// Shows a TestClock (with its dragger) in a window, for the replicant tests;
// with "beside" the dragger is the window's, beside the clock's bottom right
// corner, and so not part of the clock's archive.
//
//   replicant_source_app LOGFILE X Y [beside]

#include "TestClock.h"
#include "Dragger.h"
#include "Window.h"
#include "AppDefs.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* sLog = nullptr;

void Log(const char* line)
{
    FILE* log = fopen(sLog, "a");
    if (log != nullptr) {
        fprintf(log, "%s\n", line);
        fclose(log);
    }
}

// Notes each press once the views had it (a drag has then been asked for).
class SourceWindow : public YWindow {
public:
    explicit SourceWindow(YRect frame) : YWindow(frame, "Replicant Source", Y_TITLED_WINDOW, Y_NOT_ZOOMABLE) {}
    void DispatchMessage(YMessage* message, YHandler* handler) override
    {
        if (message->what == Y_ABOUT_REQUESTED) {
            Log("about");
            return;
        }
        YWindow::DispatchMessage(message, handler);
        if (message->what == Y_MOUSE_DOWN)
            Log("pressed");
    }
};

}   // namespace

int main(int argc, char** argv)
{
    bool beside = argc == 5 && strcmp(argv[4], "beside") == 0;
    if (argc != 4 && !beside) {
        fprintf(stderr, "usage: replicant_source_app LOGFILE X Y [beside]\n");
        return 2;
    }
    float x = static_cast<float>(atof(argv[2]));
    float y = static_cast<float>(atof(argv[3]));
    sLog = argv[1];
    auto* window = new SourceWindow(YRect(x, y, x + 119, y + 79));
    YRect frame(10, 10, 89, 49);
    auto* clock = new TestClock(frame, "tick", beside ? TestClock::Dragger::Beside : TestClock::Dragger::Inside);
    window->AddChild(clock);
    if (beside)
        window->AddChild(
            new YDragger(YRect(frame.right - 1, frame.bottom - 1, frame.right + 5, frame.bottom + 5), clock));
    window->Show();
    Log("ready");
    for (;;)
        snooze(1000000);
}
