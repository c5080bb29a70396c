// display_server: the display server of the simulated machine.
//
//   display_server [--headless | --x11 [DISPLAY]] [--card DRIVER] [--screen WxH[xBITS]]
//                  [--size WxH] [--space rgb32|cmap8|rgb16|rgb15|rgb24] [--workspaces N]
//
// Headless (an in-memory screen) unless --x11 is given. With --card the
// screen is a graphics card of the machine; --x11 then shows what the card
// scans out in the X window (and takes input from there). --screen (or
// --size and --space) gives every workspace its mode for this session;
// without, each starts in the mode the screen settings keep. It serves
// until asked to quit (or until its X window is closed).

#include "Backend.h"
#include "DisplayLaunch.h"
#include "DisplayProtocol.h"
#include "DisplayServer.h"

#include <ground/Kernel.h>
#include <ground/Machine.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <ground/SystemRoot.h>

using namespace yeb::display;

namespace {

int Usage()
{
    fprintf(stderr, "usage: display_server [--headless | --x11 [DISPLAY] | --card DRIVER] [--screen WxH[xBITS]] "
                    "[--size WxH] [--space rgb32|cmap8|rgb16|rgb15|rgb24] [--workspaces N]\n");
    return 2;
}

bool ParseSpace(const char* name, color_space* space)
{
    static const struct {
        const char* name;
        color_space space;
    } kSpaces[] = {{"rgb32", Y_RGB32}, {"cmap8", Y_CMAP8}, {"rgb16", Y_RGB16}, {"rgb15", Y_RGB15},
        {"rgb24", Y_RGB24}};
    for (const auto& entry : kSpaces) {
        if (strcmp(entry.name, name) == 0) {
            *space = entry.space;
            return true;
        }
    }
    return false;
}

}   // namespace

int main(int argc, char** argv)
{
    // A server of its root: it ends when the root is removed.
    end_with_system_root();
    DisplayServer::Options options;
    // The machine's workspace count ("display screen workspaces=N"), unless
    // the command line gives one.
    {
        MachineDescription machine;
        if (load_machine_description(&machine) == Y_OK)
            if (const MachineDevice* screen = machine.Find("display", "screen")) {
                int64 count = screen->GetNumber("workspaces", 0);
                if (count >= 1 && count <= 32)
                    options.workspaces = int32(count);
            }
    }
    bool x11 = false;
    const char* card = nullptr;   // a graphics driver add-on
    const char* display = nullptr;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--card" && i + 1 < argc) {
            card = argv[++i];
        } else if (arg == "--headless") {
            x11 = false;
        } else if (arg == "--x11") {
            x11 = true;
            if (i + 1 < argc && argv[i + 1][0] != '-')
                display = argv[++i];
        } else if (arg == "--size" && i + 1 < argc) {
            int width = 0, height = 0, used = 0;
            const char* text = argv[++i];
            if (sscanf(text, "%dx%d%n", &width, &height, &used) != 2 || text[used] != '\0' || width < 1 || height < 1
                || width > 8192 || height > 8192)
                return Usage();
            options.width = width;
            options.height = height;
            options.modeGiven = true;
        } else if (arg == "--space" && i + 1 < argc) {
            if (!ParseSpace(argv[++i], &options.space))
                return Usage();
            options.modeGiven = true;
        } else if (arg == "--screen" && i + 1 < argc) {
            if (!parse_screen_mode(argv[++i], &options.width, &options.height, &options.space))
                return Usage();
            options.modeGiven = true;
        } else if (arg == "--workspaces" && i + 1 < argc) {
            options.workspaces = atoi(argv[++i]);
            if (options.workspaces < 1 || options.workspaces > 32)
                return Usage();
        } else {
            return Usage();
        }
    }
    if (find_port(kDisplayPortName) >= 0) {
        fprintf(stderr, "display_server: a display server is already running\n");
        return 1;
    }
    std::unique_ptr<Backend> backend;
    if (card != nullptr) {
        std::string error;
        std::unique_ptr<Backend> monitor;
        if (x11 && (monitor = MakeX11Backend(display, &error)) == nullptr) {
            fprintf(stderr, "display_server: %s\n", error.c_str());
            return 1;
        }
        backend = MakeCardBackend(card, &error, std::move(monitor));
        if (backend == nullptr) {
            fprintf(stderr, "display_server: %s\n", error.c_str());
            return 1;
        }
    } else if (x11) {
        std::string error;
        backend = MakeX11Backend(display, &error);
        if (backend == nullptr) {
            fprintf(stderr, "display_server: %s\n", error.c_str());
            return 1;
        }
    } else {
        backend = std::make_unique<HeadlessBackend>();
    }
    auto* server = new DisplayServer(options, std::move(backend));
    if (server->InitCheck() != Y_OK) {
        fprintf(stderr, "display_server: cannot show a screen of %s: %s\n",
            screen_mode_text(options.width, options.height, options.space).c_str(),
            status_string(server->InitCheck()));
        return 1;
    }
    thread_id thread = server->Run();
    status_t exitValue;
    wait_for_thread(thread, &exitValue);
    return 0;
}
