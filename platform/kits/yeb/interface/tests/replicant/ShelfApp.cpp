// A window with a shelf that keeps its replicants in a file, for the
// replicant tests. It logs "replicants N CLASS LABEL ..." whenever the
// count changes; 'ARCV' sent to the window goes to the shelf.
//
//   replicant_shelf_app LOGFILE SHELFFILE X Y

#include "Shelf.h"
#include "Window.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <string>
#include <typeinfo>

namespace {

// Keeps a running log of what the shelf holds. main sets sLog before it builds the window, because
// the window's constructor already calls Report. From then on each message that DispatchMessage
// passes to the base class is followed by Report, which appends a line when the replicant count
// differs from fReported.
const char* sLog = nullptr;

class ShelfWindow : public YWindow {
public:
    ShelfWindow(YRect frame, const char* file) : YWindow(frame, "Shelf", Y_TITLED_WINDOW, Y_NOT_ZOOMABLE)
    {
        fShelf = new YShelf(Bounds(), "shelf", file);
        AddChild(fShelf);
        // No count equals -1, so the first Report writes a line even for an empty shelf:
        // "replicants 0".
        fReported = -1;
        Report();
    }

    void MessageReceived(YMessage* message) override
    {
        if (message->what == 'ARCV') {
            fShelf->MessageReceived(message);
            Report();
            return;
        }
        YWindow::MessageReceived(message);
    }

    void DispatchMessage(YMessage* message, YHandler* handler) override
    {
        YWindow::DispatchMessage(message, handler);
        Report();
    }

    void Report()
    {
        if (fShelf->CountReplicants() == fReported)
            return;
        fReported = fShelf->CountReplicants();
        std::string line = "replicants " + std::to_string(fReported);
        for (int32 i = 0; i < fReported; i++) {
            YView* view = fShelf->ReplicantAt(i);
            int status = 0;
            // typeid of the dereferenced pointer gives the view's own class rather than YView. The
            // demangled name is malloc'ed, and null on failure, which free accepts.
            char* name = abi::__cxa_demangle(typeid(*view).name(), nullptr, nullptr, &status);
            line += std::string(" ") + (name != nullptr ? name : "?");
            free(name);
            // Declared outside the if because label may point into it until snprintf has run. A
            // label "tick" at 10,10 gives " tick@10,10".
            YMessage archive;
            const char* label = "";
            if (view->Archive(&archive) == Y_OK)
                archive.FindString("label", &label);
            char where[64];
            snprintf(where, sizeof(where), " %s@%g,%g", label, view->Frame().left, view->Frame().top);
            line += where;
        }
        FILE* log = fopen(sLog, "a");
        if (log != nullptr) {
            fprintf(log, "%s\n", line.c_str());
            fclose(log);
        }
    }

private:
    YShelf* fShelf;
    int32 fReported;
};

}   // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: replicant_shelf_app LOGFILE SHELFFILE X Y\n");
        return 2;
    }
    sLog = argv[1];
    float x = static_cast<float>(atof(argv[3]));
    float y = static_cast<float>(atof(argv[4]));
    // Both edges count, so 199 and 119 give 200 by 120 pixels.
    auto* window = new ShelfWindow(YRect(x, y, x + 199, y + 119), argv[2]);
    window->Show();
    // Returning from main would end the process and the window with it.
    for (;;)
        snooze(1000000);
}
