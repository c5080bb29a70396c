// A program for the display tests: one window of two views that log what
// they get (MouseDown, KeyDown, KeyRepeat, KeyUp, Draw, Wheel, and the
// editing commands of the standard shortcuts as Command) to a file, one
// line each, and draw their name and the text typed into them.
//
//   display_event_app LOGFILE TITLE X Y [floating]
//
// With "floating" the window floats in front of every program's windows,
// as the task bar does.

#include "AppDefs.h"
#include "Font.h"
#include "View.h"
#include "Window.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Runs a window with two side-by-side views whose handlers turn each event they receive into one
// line of text in a log file that another process can read. The views run in the window's thread
// while main logs from its own, so both go through one locked, flushed writer. Main opens the log
// before it creates the window and closes it after that thread has ended, so no handler writes to
// a closed file. Typed text travels from the key handler through a per-view string to the next
// redraw.
FILE* sLog = nullptr;
std::mutex sLogLock;

// Flushing each line lets a reader polling the file see it at once. The stream is not checked for
// null, so the log must be open before the first call.
void Log(const std::string& line)
{
    std::lock_guard<std::mutex> guard(sLogLock);
    fprintf(sLog, "%s\n", line.c_str());
    fflush(sLog);
}

class EventView : public YView {
public:
    EventView(YRect frame, const char* name, rgb_color color)
        : YView(frame, name, Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_NAVIGABLE)
    {
        SetViewColor(color);
        SetLowColor(color);
    }

    // The update rectangle is only logged; the whole content is redrawn whatever its size.
    void Draw(YRect update) override
    {
        char line[128];
        snprintf(line, sizeof(line), "Draw %s %g,%g,%g,%g", Name(), update.left, update.top,
            update.right, update.bottom);
        Log(line);
        SetHighColor(0, 0, 0);
        StrokeRect(Bounds());
        DrawString(Name(), YPoint(6, 16));
        DrawString(fTyped.c_str(), YPoint(6, 36));
        StrokeLine(YPoint(6, 44), YPoint(Bounds().right - 6, 44));
    }

    void MouseDown(YPoint where) override
    {
        int32 clicks = 0, buttons = 0, modifiers = 0;
        YMessage* message = Window()->CurrentMessage();
        message->FindInt32("clicks", &clicks);
        message->FindInt32("buttons", &buttons);
        message->FindInt32("modifiers", &modifiers);
        char line[160];
        snprintf(line, sizeof(line), "MouseDown %s clicks=%d buttons=%d where=%g,%g", Name(), clicks,
            buttons, where.x, where.y);
        Log(line);
        // Focus follows the press, so later keys are logged under the name of the view last
        // clicked.
        MakeFocus(true);
    }

    void KeyDown(const char* bytes, int32 numBytes) override
    {
        int32 key = 0, modifiers = 0;
        YMessage* message = Window()->CurrentMessage();
        message->FindInt32("key", &key);
        message->FindInt32("modifiers", &modifiers);
        std::string hex;
        for (int32 i = 0; i < numBytes; i++) {
            char byte[4];
            // The cast stops a signed char from being sign-extended: byte 0xc3 gives "c3" rather
            // than "ffffffc3", which would not fit the buffer.
            snprintf(byte, sizeof(byte), "%02x", static_cast<uint8>(bytes[i]));
            hex += byte;
        }
        char line[160];
        snprintf(line, sizeof(line), "KeyDown %s bytes=%s key=0x%02x modifiers=0x%x", Name(),
            hex.c_str(), key, modifiers);
        Log(line);
        int32 repeat = 0;
        // Only the field's presence counts, not its value. A repeat adds this line after the
        // KeyDown line, so counts of KeyDown include repeats.
        if (message->FindInt32("yeb:key_repeat", &repeat) == Y_OK) {
            snprintf(line, sizeof(line), "KeyRepeat %s bytes=%s", Name(), hex.c_str());
            Log(line);
        }
        // Control characters are logged, not drawn.
        for (int32 i = 0; i < numBytes; i++) {
            // Compared unsigned so that UTF-8 bytes from 0x80 up are kept; as signed chars they
            // would be negative and dropped.
            if (static_cast<uint8>(bytes[i]) >= 0x20)
                fTyped += bytes[i];
        }
        Invalidate();
    }

    void KeyUp(const char*, int32) override
    {
        int32 key = 0;
        Window()->CurrentMessage()->FindInt32("key", &key);
        char line[80];
        snprintf(line, sizeof(line), "KeyUp %s key=0x%02x", Name(), key);
        Log(line);
    }

    // Shortcut commands and wheel changes end here; any other message must reach the base class to
    // keep its default handling.
    void MessageReceived(YMessage* message) override
    {
        const struct {
            uint32 what;
            const char* name;
        } commands[] = {{Y_CUT, "cut"}, {Y_COPY, "copy"}, {Y_PASTE, "paste"}, {Y_SELECT_ALL, "select-all"},
            {Y_UNDO, "undo"}};
        for (const auto& command : commands) {
            if (message->what == command.what) {
                Log(std::string("Command ") + Name() + " " + command.name);
                return;
            }
        }
        if (message->what != Y_MOUSE_WHEEL_CHANGED) {
            YView::MessageReceived(message);
            return;
        }
        float dx = 0, dy = 0;
        message->FindFloat("yeb:wheel_delta_x", &dx);
        message->FindFloat("yeb:wheel_delta_y", &dy);
        char line[128];
        snprintf(line, sizeof(line), "Wheel %s dx=%g dy=%g", Name(), dx, dy);
        Log(line);
    }

private:
    std::string fTyped;
};

class EventWindow : public YWindow {
public:
    EventWindow(YRect frame, const char* title, bool floating)
        : YWindow(frame, title, floating ? Y_FLOATING_WINDOW_LOOK : Y_TITLED_WINDOW_LOOK,
              floating ? Y_FLOATING_ALL_WINDOW_FEEL : Y_NORMAL_WINDOW_FEEL, Y_NOT_ZOOMABLE)
    {
        // Edges are inclusive, hence the + 1 below. For the 200 pixel wide window the width is 199
        // and the middle 99, so the views cover 0 to 99 and 100 to 199 without overlap.
        float middle = std::floor(Bounds().Width() / 2);
        AddChild(new EventView(YRect(0, 0, middle, Bounds().bottom), "left", make_color(255, 240, 200)));
        AddChild(new EventView(YRect(middle + 1, 0, Bounds().right, Bounds().bottom), "right",
            make_color(200, 230, 255)));
    }

    void WindowActivated(bool active) override
    {
        Log(std::string("WindowActivated ") + (active ? "1" : "0"));
    }
};

}   // namespace

int main(int argc, char** argv)
{
    // A sixth argument other than "floating" fails both tests and ends in the usage message.
    bool floating = argc == 6 && strcmp(argv[5], "floating") == 0;
    if (argc != 5 && !floating) {
        fprintf(stderr, "usage: display_event_app LOGFILE TITLE X Y [floating]\n");
        return 2;
    }
    sLog = fopen(argv[1], "w");
    if (sLog == nullptr) {
        perror(argv[1]);
        return 1;
    }
    float x = static_cast<float>(atof(argv[3]));
    float y = static_cast<float>(atof(argv[4]));
    auto* window = new EventWindow(YRect(x, y, x + 199, y + 99), argv[2], floating);
    window->Show();
    // The window is already running, so its first Draw or WindowActivated line may come before
    // this one.
    Log("Shown");
    thread_id thread = window->Thread();
    status_t exitValue;
    // Blocks until the window's thread ends, which makes "Quit" the last line of the log.
    wait_for_thread(thread, &exitValue);
    Log("Quit");
    fclose(sLog);
    return 0;
}
