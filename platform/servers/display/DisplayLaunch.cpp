/*
 * Starts and stops the display server from another program, and converts screen modes to and from
 * text. Starting and stopping meet only in the team id: one hands it out, the other waits on it.
 * The server's named port is the sign that it serves, so starting looks for that port first and
 * then polls for it after the launch. The mode parser and the mode writer share one table of
 * depths.
 */
#include "DisplayLaunch.h"

#include "DisplayLink.h"
#include "DisplayProtocol.h"
#include "YMessage.h"

#include <ground/Kernel.h>
#include <ground/SystemTeams.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace yeb::display;

status_t start_display_server(const char* serverPath, DisplayBackend backend, team_id* team,
    const char* const* extraArguments)
{
    // Set before any check, so every return except a successful launch leaves -1, which
    // stop_display_server takes as no team to wait for.
    if (team != nullptr)
        *team = -1;
    if (serverPath == nullptr)
        return Y_BAD_VALUE;
    if (find_port(kDisplayPortName) >= 0) {
        ForgetServerAbsence();
        return Y_OK;
    }
    if (backend == DisplayBackend::Automatic) {
        const char* display = getenv("DISPLAY");
        // An empty DISPLAY counts as unset.
        backend = display != nullptr && display[0] != '\0' ? DisplayBackend::X11 : DisplayBackend::Headless;
    }
    std::vector<const char*> argv = {serverPath, backend == DisplayBackend::X11 ? "--x11" : "--headless"};
    for (const char* const* arg = extraArguments; arg != nullptr && *arg != nullptr; arg++)
        argv.push_back(*arg);
    argv.push_back(nullptr);
    // The count leaves out the closing null: with no extra arguments argv holds three entries and
    // 2 is passed.
    thread_id thread = load_server_image(static_cast<int32>(argv.size() - 1), argv.data(), "Paneward");
    if (thread < 0)
        return thread;
    status_t status = resume_thread(thread);
    if (status != Y_OK)
        return status;
    bigtime_t deadline = system_time() + 5000000;
    while (find_port(kDisplayPortName) < 0) {
        thread_info info;
        if (get_thread_info(thread, &info) != Y_OK)
            return Y_LAUNCH_FAILED;   // it ended without serving
        if (system_time() > deadline) {
            // The id of the team's main thread serves as its team id, here and in *team below.
            kill_team(thread);
            return Y_TIMED_OUT;
        }
        snooze(5000);
    }
    ForgetServerAbsence();
    if (team != nullptr)
        *team = thread;
    return Y_OK;
}

status_t stop_display_server(team_id team)
{
    YMessage request(kDsQuitServer);
    status_t status = Ask(&request, nullptr, 2000000);
    // Waits even when the request failed, and without a time limit; the result is still that of
    // the request.
    if (team >= 0) {
        status_t exitValue;
        wait_for_thread(team, &exitValue);
    }
    return status;
}

namespace {

const struct {
    int32 bits;
    color_space space;
} kDepths[] = {{8, Y_CMAP8}, {15, Y_RGB15}, {16, Y_RGB16}, {24, Y_RGB24}, {32, Y_RGB32}};

// A decimal number of 1 to 8192 at *text, which moves past it.
bool Dimension(const char** text, int32* value)
{
    const char* p = *text;
    int64 number = 0;
    // Stopping once past 8192 keeps long input from overflowing: number never exceeds 81929.
    while (*p >= '0' && *p <= '9' && number <= 8192)
        number = number * 10 + (*p++ - '0');
    // A leading zero is refused, so "0800" is no dimension.
    if (p == *text || **text == '0' || number < 1 || number > 8192)
        return false;
    *value = int32(number);
    *text = p;
    return true;
}

}   // namespace

bool parse_screen_mode(const char* text, int32* width, int32* height, color_space* space, bool* bitsGiven)
{
    if (text == nullptr)
        return false;
    int32 w, h, bits = 32;
    if (!Dimension(&text, &w) || *text++ != 'x' || !Dimension(&text, &h))
        return false;
    bool given = *text == 'x';
    // A trailing "x" promises a depth, so "800x600x" fails.
    if (given && (text++, !Dimension(&text, &bits)))
        return false;
    if (*text != '\0')
        return false;
    for (const auto& depth : kDepths) {
        // The results are written only on a match: "800x600x12" returns false and leaves them
        // untouched.
        if (depth.bits == bits) {
            *width = w;
            *height = h;
            *space = depth.space;
            if (bitsGiven != nullptr)
                *bitsGiven = given;
            return true;
        }
    }
    return false;
}

std::string screen_mode_text(int32 width, int32 height, color_space space)
{
    int32 bits = 0;
    for (const auto& depth : kDepths) {
        if (depth.space == space)
            bits = depth.bits;
    }
    if (bits == 0)
        bytes_per_pixel(space, &bits);
    return std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(bits);
}
