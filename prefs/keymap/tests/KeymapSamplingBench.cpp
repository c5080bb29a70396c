// Keymap's idle key sampling (a pass every 20 ms asking the display server
// for the key states): the CPU this process uses over ten seconds with the
// keyboard view sampling, against the same window with the view detached
// (its pulse thread stopped). Goal: at most 1% of one core more.

#include "KeyMapFile.h"
#include "TKeymapView.h"

#include "DisplayLaunch.h"
#include "Window.h"
#include "ground/Kernel.h"

#include <testing/BenchRoot.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

namespace {

double CpuSeconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double CoreShareOver(double seconds)
{
    double start = CpuSeconds();
    bigtime_t begin = system_time();
    snooze(bigtime_t(seconds * 1e6));
    double wall = double(system_time() - begin) / 1e6;
    return (CpuSeconds() - start) / wall * 100;
}

}   // namespace

int main()
{
    std::string root = std::filesystem::temp_directory_path().string() + "/keymap-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(root);
    setenv("VERDAN_ROOT", root.c_str(), 1);
    verdan_test::remove_root_after_exit(root);
    team_id server = -1;
    std::string path = std::string(VERDAN_BINARY_DIR) + "/bin/display_server";
    const char* arguments[] = {"--size", "800x600", nullptr};
    if (start_display_server(path.c_str(), DisplayBackend::Headless, &server, arguments) != Y_OK) {
        fprintf(stderr, "cannot start the display server\n");
        return 1;
    }
    key_map map;
    char* keys = nullptr;
    int32 length = 0;
    get_default_key_map(&map, &keys, &length);
    keymap::KeyBlock block(keys, keys + length);
    free(keys);
    keymap::UnpackedKeyMap unpacked;
    keymap::unpack_key_map(map, block, &unpacked);

    auto* window = new YWindow(YRect(50, 50, 520, 260), "Keymap", Y_TITLED_WINDOW, 0);
    auto* view = new TKeymapView(YRect(0, 0, 455, 183), "KeymapView");
    view->SetMap(&unpacked);
    window->AddChild(view);
    window->Show();
    snooze(1000000);
    double sampling = CoreShareOver(10);
    if (window->Lock()) {
        window->RemoveChild(view);   // the pulse thread ends with the detach
        window->Unlock();
    }
    snooze(500000);
    double stopped = CoreShareOver(10);
    printf("Keymap idle, this process's CPU over 10 s: sampling every 20 ms %.3f%% of a core, "
           "sampling stopped %.3f%%; difference %.3f%% (goal: at most 1%%)\n",
        sampling, stopped, sampling - stopped);
    printf("baseline: the same window with the keyboard view detached, its pulse thread stopped\n");
    if (window->Lock())
        window->Quit();
    delete view;
    stop_display_server(server);
    return 0;
}
