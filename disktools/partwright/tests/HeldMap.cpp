// A test map add-on, "heldmap": it knows every block and lists no entries.
// Its dialog quits at once and answers its request from the last of its
// code to run, its own operator delete (after the window has left the
// application's list), which then stays until the add-on is being
// unloaded, or two seconds at the most. When it is unloaded after a dialog, it writes to
// the file named by HELDMAP_REPORT whether that code had ended by then
// ("ended") or was still running ("running").

#include "Window.h"
#include "YMessage.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

const uint32 kAnswer = 'hmAn';

std::mutex gLock;
std::condition_variable gChanged;
bool gDialogMade = false;
bool gUnloading = false;
bool gDialogEnded = false;
YMessage* gAnswer = nullptr;

class HeldDialog : public YWindow {
public:
    explicit HeldDialog(YMessage* request)
        : YWindow(YRect(100, 100, 300, 160), "Held Map", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
        , fRequest(request)
    {
    }

    void MessageReceived(YMessage* message) override
    {
        if (message->what != kAnswer) {
            YWindow::MessageReceived(message);
            return;
        }
        fRequest->AddBool("result", false);
        fRequest->AddPointer("part_window", this);
        gAnswer = fRequest;
        fRequest = nullptr;
        Quit();
    }

    // The answer goes once the window has left the application's list:
    // as it does when Partwright is slow to take it.
    static void operator delete(void* pointer)
    {
        ::operator delete(pointer);
        YWindow* window = nullptr;
        gAnswer->FindPointer("window", reinterpret_cast<void**>(&window));
        if (window != nullptr)
            window->PostMessage(gAnswer);
        delete gAnswer;
        gAnswer = nullptr;
        std::unique_lock lock(gLock);
        gChanged.wait_for(lock, std::chrono::seconds(2), [] { return gUnloading; });
        // What is left of the add-on's code on this thread is the return.
        gDialogEnded = true;
    }

private:
    YMessage* fRequest;
};

// Runs as the add-on is unloaded.
struct Report {
    ~Report()
    {
        std::lock_guard lock(gLock);
        gUnloading = true;
        gChanged.notify_all();
        const char* path = getenv("HELDMAP_REPORT");
        if (!gDialogMade || path == nullptr)
            return;
        // Whole when it appears: written aside, then renamed.
        const std::string aside = std::string(path) + ".new";
        if (FILE* file = fopen(aside.c_str(), "w")) {
            fputs(gDialogEnded ? "ended" : "running", file);
            fclose(file);
            rename(aside.c_str(), path);
        }
    }
} gReport;

}   // namespace

extern "C" {

bool ds_partition_id(const uint8*, int32)
{
    return true;
}

const char* ds_partition_name()
{
    return "heldmap";
}

void ds_partition_flags(uint8* flags)
{
    flags[0] = 1;
    flags[1] = 0;
}

void ds_partition(YMessage* request)
{
    if (request == nullptr)
        return;
    {
        std::lock_guard lock(gLock);
        gDialogMade = true;
    }
    auto* dialog = new HeldDialog(request);
    dialog->Show();
    dialog->PostMessage(kAnswer);
}

}   // extern "C"
