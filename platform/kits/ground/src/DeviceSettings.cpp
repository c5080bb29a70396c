// Run-time settings of device nodes, shared through files in the root.

#include "ground/DeviceDriver.h"
#include "ground/SaveFile.h"
#include "ground/SystemRoot.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string settings_file(const std::string& node)
{
    std::string folder = hardware_state_folder() + "/settings";
    mkdir(folder.c_str(), 0700);
    std::string name;
    for (char c : normalize_path(node))
        name += c == '/' ? '!' : c;
    return folder + "/" + name;
}

std::vector<std::pair<std::string, std::string>> read_settings(const std::string& file)
{
    std::vector<std::pair<std::string, std::string>> settings;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0)
            continue;
        settings.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    return settings;
}

}   // namespace

std::vector<std::pair<std::string, std::string>> device_settings(const std::string& node)
{
    return read_settings(settings_file(node));
}

DeviceSettingsStamp device_settings_stamp(const std::string& node)
{
    DeviceSettingsStamp stamp;
    struct stat info;
    if (stat(settings_file(node).c_str(), &info) == 0) {
        stamp.inode = info.st_ino;
        stamp.nanoseconds = info.st_mtim.tv_nsec;
        stamp.seconds = info.st_mtim.tv_sec;
        stamp.size = info.st_size;
    }
    return stamp;
}

std::string device_setting(const std::string& node, const std::string& key, const std::string& otherwise)
{
    for (const auto& setting : device_settings(node))
        if (setting.first == key)
            return setting.second;
    return otherwise;
}

status_t set_device_setting(const std::string& node, const std::string& key, const std::string& value)
{
    if (key.empty() || key.find_first_of("=\n") != std::string::npos || value.find('\n') != std::string::npos)
        return Y_BAD_VALUE;
    std::string file = settings_file(node);
    // One writer at a time in every team: a lock file beside the settings.
    std::string lockPath = file + ".lock";
    int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        return status_from_errno(errno);
    flock(lock, LOCK_EX);
    auto settings = read_settings(file);
    bool found = false;
    for (auto it = settings.begin(); it != settings.end();) {
        if (it->first == key) {
            found = true;
            if (value.empty()) {
                it = settings.erase(it);
                continue;
            }
            it->second = value;
        }
        ++it;
    }
    if (!found && !value.empty())
        settings.emplace_back(key, value);
    std::string text;
    for (const auto& setting : settings)
        text += setting.first + '=' + setting.second + '\n';
    status_t status = save_file_whole(file, text, 0666, nullptr, false);
    close(lock);
    return status;
}
