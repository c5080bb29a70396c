// A program for the drag-and-drop tests: one window whose view starts a
// drag on a press (a 'DATA' message with "text/plain" and "ws", as a bitmap
// when the last argument is "bitmap", else as a rectangle) and logs the
// answer the drop target sends back.
//
//   display_drag_app LOGFILE TITLE X Y rect|bitmap

#include "Bitmap.h"
#include "View.h"
#include "Window.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

FILE* sLog = nullptr;

void Log(const std::string& line)
{
    fprintf(sLog, "%s\n", line.c_str());
    fflush(sLog);
}

class DragView : public YView {
public:
    DragView(YRect frame, bool bitmap)
        : YView(frame, "source", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW), fBitmap(bitmap)
    {
        SetViewColor(make_color(240, 200, 200));
    }

    void MouseDown(YPoint where) override
    {
        YMessage drag('DATA');
        drag.AddData("text/plain", 'MIME', "dragged text", 12);
        drag.AddInt32("ws", 1);
        if (fBitmap) {
            auto* image = new YBitmap(YRect(0, 0, 15, 15), Y_RGB32);
            memset(image->Bits(), 0x80, image->BitsLength());
            DragMessage(&drag, image, YPoint(10, 10));
        } else {
            DragMessage(&drag, YRect(where.x - 5, where.y - 5, where.x + 20, where.y + 20));
        }
        Log("dragging");
    }

    void MessageReceived(YMessage* message) override
    {
        if (message->what == 'rcvd') {
            const char* by = "";
            message->FindString("by", &by);
            Log(std::string("answer ") + by);
            return;
        }
        YView::MessageReceived(message);
    }

private:
    bool fBitmap;
};

}   // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        fprintf(stderr, "usage: display_drag_app LOGFILE TITLE X Y rect|bitmap\n");
        return 2;
    }
    sLog = fopen(argv[1], "w");
    if (sLog == nullptr) {
        perror(argv[1]);
        return 1;
    }
    float x = static_cast<float>(atof(argv[3]));
    float y = static_cast<float>(atof(argv[4]));
    auto* window = new YWindow(YRect(x, y, x + 99, y + 79), argv[2], Y_TITLED_WINDOW, Y_NOT_ZOOMABLE);
    window->AddChild(new DragView(window->Bounds(), strcmp(argv[5], "bitmap") == 0));
    window->Show();
    Log("ready");
    // The window quits when the test stops the team.
    for (;;)
        snooze(1000000);
}
