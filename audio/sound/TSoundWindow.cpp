#include "TSoundWindow.h"

#include "Alert.h"
#include "Screen.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "YRoster.h"
#include "ground/FindDirectory.h"
#include "ground/Kernel.h"
#include "ground/SaveFile.h"
#include "stream/AudioProtocol.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A titled window's tab stands this far above its frame (the tab and the
// border above it).
constexpr float kTitleTabHeight = 19;

bool server_running()
{
    return YMessenger(AUDIO_SERVER_SIGNATURE).IsValid();
}

}   // namespace

std::string sound_panel_path(bool createFolder)
{
    std::string folder;
    if (find_directory(Y_COMMON_SETTINGS_DIRECTORY, &folder, createFolder) != Y_OK)
        return "";
    return folder + "/Sound_panel";
}

YRect sound_window_frame(int32 platform, YRect screen)
{
    YRect frame = platform == 1 ? YRect(0, 0, 369, 217) : YRect(0, 0, 369, 440);
    frame.OffsetTo(82, 25);
    std::string path = sound_panel_path(false);
    int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        float saved[2] = {0, 0};
        ssize_t got = read(fd, saved, sizeof(saved));
        close(fd);
        // A file shorter than its point holds no place (an empty one would
        // put the window at the screen's corner); a place too near the
        // screen's top would hide the title tab, by which the window moves.
        YPoint point(saved[0], saved[1]);
        if (got == ssize_t(sizeof(saved)) && screen.Contains(point) && screen.Contains(point + YPoint(8, 8))
            && screen.Contains(point - YPoint(0, kTitleTabHeight)))
            frame.OffsetTo(point);
    }
    return frame;
}

TSoundWindow::TSoundWindow(YRect frame, int32 platform)
    : YWindow(frame, "Sound", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
{
    SetPulseRate(100000);
    AddChild(new TSoundView(Bounds(), platform));
}

bool TSoundWindow::QuitRequested()
{
    std::string path = sound_panel_path(true);
    if (!path.empty()) {
        // Whole or not at all: a program ended while it writes (the machine
        // stopped) leaves the place saved before, not an empty file.
        float corner[2] = {Frame().left, Frame().top};
        (void)save_file_whole(path, std::string_view(reinterpret_cast<const char*>(corner), sizeof(corner)), 0666);
    }
    YMessenger server(AUDIO_SERVER_SIGNATURE);
    YMessage save{uint32(AUDIO_SAVE_SETTINGS)};
    server.SendMessage(&save);
    yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return true;
}

TSoundApplication::TSoundApplication() : YApplication(SOUND_SIGNATURE)
{
    YRect screen = YScreen().Frame();
    if (!server_running()) {
        if (yeb_roster->Launch(AUDIO_SERVER_SIGNATURE) != Y_OK && !server_running())
            return;
        // The launched server registers its signature a moment after its
        // team starts; give it a few seconds.
        for (int i = 0; i < 100 && !server_running(); i++)
            snooze(100000);
        if (!server_running())
            return;
    }
    system_info info;
    fPlatform = get_system_info(&info) == Y_OK ? info.platform_type : 0;
    auto* window = new TSoundWindow(sound_window_frame(fPlatform, screen), fPlatform);
    window->Show();
    fReady = true;
}

void TSoundApplication::AboutRequested()
{
    (new YAlert("About Sound", "Sound: the levels, mutes and recording source of the sound card.", "Big Deal"))
        ->Go(nullptr);
}

void show_no_server_alert()
{
    (new YAlert("Sound", "Sound preferences panel:\nFailed to connect to server.", "Quit", nullptr, nullptr,
         Y_WIDTH_AS_USUAL, Y_STOP_ALERT))
        ->Go();
}
