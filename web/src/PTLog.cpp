// Porterly's log: console and log file.

#include "PTLog.h"

#include "Node.h"
#include "TextView.h"
#include "Window.h"
#include "YMessage.h"
#include "NodeInfo.h"
#include "ground/SystemRoot.h"
#include "sockit/NetSettings.h"

#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

PTLog* gPTLog = nullptr;

namespace {

const char* kSection = "porterly";

std::string time_text()
{
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char buffer[64];
    asctime_r(&local, buffer);
    size_t length = strlen(buffer);
    if (length > 0 && buffer[length - 1] == '\n')
        buffer[length - 1] = '\0';
    return buffer;
}

}   // namespace

PTLog::PTLog()
    : YHandler((const char*)nullptr)
{
    char path[1024];
    if (find_net_setting(nullptr, kSection, "logpath", path, sizeof path) && path[0] != '\0')
        SetLogFile(path);
    char flag[2];
    if (find_net_setting(nullptr, kSection, "logging", flag, sizeof flag) && flag[0] == '0')
        fToConsole = false;
    if (find_net_setting(nullptr, kSection, "loggingfile", flag, sizeof flag) && flag[0] == '1' && fFile)
        fToFile = true;
}

PTLog::~PTLog()
{
    SaveSettings();
    if (fFile)
        fclose(fFile);
}

void PTLog::Write(const char* text)
{
    if (text)
        Put(text);
    else
        Put("[" + time_text() + "]: ");
}

void PTLog::WriteEntry(const std::string& text)
{
    Put("[" + time_text() + "]: " + text);
}

void PTLog::Put(const std::string& text)
{
    if (fToConsole) {
        std::unique_lock<std::mutex> hold(fConsoleLock);
        if (fWindow == nullptr) {
            fwrite(text.data(), 1, text.size(), stdout);
            fflush(stdout);
        } else if (fWindow->Thread() == find_thread(nullptr)) {
            // After what others left pending, to keep the order.
            std::string shown = std::move(fPending) + text;
            fPending.clear();
            YTextView* console = fConsole;
            hold.unlock();
            AppendToConsole(console, shown.c_str());
        } else {
            fPending += text;
            bool announce = !fAnnounced;
            fAnnounced = true;
            YMessenger window = fWindowMessenger;
            hold.unlock();
            if (announce && window.SendMessage(kConsoleText) != Y_OK) {
                hold.lock();
                fAnnounced = false;
            }
        }
    }
    if (fToFile && fFile) {
        fwrite(text.data(), 1, text.size(), fFile);
        fflush(fFile);
    }
}

void PTLog::ClearConsole()
{
    // Standard output cannot be taken back; the window's console is cleared
    // (on the window's thread, which holds its lock).
    std::lock_guard<std::mutex> hold(fConsoleLock);
    fPending.clear();
    if (fConsole != nullptr)
        fConsole->Delete(0, 2000000000);
}

void PTLog::ShowPending()
{
    std::unique_lock<std::mutex> hold(fConsoleLock);
    std::string text = std::move(fPending);
    fPending.clear();
    fAnnounced = false;
    YTextView* console = fConsole;
    hold.unlock();
    if (console != nullptr && !text.empty())
        AppendToConsole(console, text.c_str());
}

void PTLog::SetConsole(YWindow* window, YTextView* console)
{
    std::lock_guard<std::mutex> hold(fConsoleLock);
    fWindow = window;
    fConsole = window != nullptr ? console : nullptr;
    fPending.clear();
    fAnnounced = false;
    fWindowMessenger = window != nullptr ? YMessenger(window) : YMessenger();
}

void PTLog::AppendToConsole(YTextView* console, const char* text)
{
    // Offsets past the end are clamped to the text's length.
    console->Select(2000000000, 2000000000);
    console->ScrollToSelection();
    console->Insert(text);
}

bool PTLog::OpenFile(const std::string& path)
{
    // Its links lead where the system means them, never out of the root
    // from a volume.
    std::string host;
    if (map_path_in_root(path, LeafLink::Followed, &host) != Y_OK)
        return false;
    int fd = open(host.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0)
        return false;
    close(fd);
    YNode node(host.c_str());
    if (node.InitCheck() == Y_OK) {
        YNodeInfo info(&node);
        if (info.InitCheck() == Y_OK)
            info.SetType("text/plain");
    }
    fFile = fopen(host.c_str(), "a");
    return fFile != nullptr;
}

void PTLog::SetLogFile(const char* path)
{
    if (fFile) {
        fclose(fFile);
        fFile = nullptr;
    }
    fPath.clear();
    if (path && *path && OpenFile(path))
        fPath = path;
}

const char* PTLog::LogFile() const
{
    return fPath.empty() ? nullptr : fPath.c_str();
}

void PTLog::ClearFile()
{
    if (fFile) {
        fclose(fFile);
        fFile = nullptr;
    }
    if (fPath.empty())
        return;
    std::string host;
    if (map_path_in_root(fPath, LeafLink::Kept, &host) == Y_OK)
        unlink(host.c_str());
    if (!OpenFile(fPath))
        fPath.clear();
}

void PTLog::SaveSettings()
{
    set_net_setting(nullptr, kSection, nullptr, nullptr);
    set_net_setting(nullptr, kSection, "logpath", fPath.c_str());
    set_net_setting(nullptr, kSection, "logging", fToConsole ? "1" : "0");
    set_net_setting(nullptr, kSection, "loggingfile", fToFile ? "1" : "0");
}
