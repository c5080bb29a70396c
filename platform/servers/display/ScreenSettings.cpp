/*
 * Turns the screen settings into one flattened message on disk and back. Reading goes from file
 * size to message type to the single values, so a damaged file is refused whole while one bad
 * value costs only its own entry. Writing builds the same fields in workspace order and hands the
 * bytes to write_settings_file, which can also save bytes of other formats. The position of a
 * value within its field is the workspace number, so reader and writer must agree on names, types
 * and order.
 */
#include "ScreenSettings.h"

#include "DisplayProtocol.h"
#include "YMessage.h"

#include <ground/FindDirectory.h>
#include <ground/SaveFile.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace yeb::display {

namespace {

// The file is one flattened message of this code; every field holds one
// value per workspace, "crt" its four bytes.
constexpr uint32 kSettingsWhat = 'ScSt';
// A settings file is a few hundred bytes; anything much larger is not one.
constexpr off_t kMaxFileSize = 64 * 1024;

const rgb_color kDefaultDesktop = {51, 102, 152, 255};

}   // namespace

bool valid_screen_mode(int32 width, int32 height, color_space space)
{
    return width >= 1 && height >= 1 && width <= 8192 && height <= 8192 && bitmaps_support_space(space)
        && bytes_per_pixel(space) != 0;
}

ScreenSettings::ScreenSettings()
{
    // The modes and the crt bytes get their defaults from their member initialisers; only the
    // colours need filling here.
    for (rgb_color& color : desktop)
        color = kDefaultDesktop;
}

std::string screen_settings_path(bool create)
{
    char folder[Y_PATH_NAME_LENGTH];
    // The empty path makes a later read fail at open and a later write return Y_BAD_VALUE.
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, folder, sizeof(folder), create) != Y_OK)
        return "";
    return std::string(folder) + "/" + kScreenSettingsName;
}

bool read_screen_settings(const std::string& path, ScreenSettings* settings)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    std::vector<char> bytes;
    // The size is checked before the buffer is allocated: 65536 bytes still pass, 65537 do not,
    // and an empty file leaves `bytes` empty, which fails below.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= kMaxFileSize) {
        bytes.resize(size_t(info.st_size));
        if (read(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            bytes.clear();
    }
    close(fd);
    YMessage message;
    if (bytes.empty() || message.Unflatten(bytes.data(), ssize_t(bytes.size())) != Y_OK
        || message.what != kSettingsWhat)
        return false;
    for (int32 i = 0; i < kMaxWorkspaces; i++) {
        int32 width, height, space;
        // Width, height and space are taken together or not at all: a stored 1280 by 9000 leaves
        // the workspace's whole previous shape, not a mix of both.
        if (message.FindInt32("width", i, &width) == Y_OK && message.FindInt32("height", i, &height) == Y_OK
            && message.FindInt32("space", i, &space) == Y_OK
            && valid_screen_mode(width, height, static_cast<color_space>(space))) {
            settings->modes[i].width = width;
            settings->modes[i].height = height;
            settings->modes[i].space = static_cast<color_space>(space);
        }
        float refresh;
        // Checked apart from the shape, so 75 is kept even beside a bad width; a NaN fails both
        // comparisons.
        if (message.FindFloat("refresh", i, &refresh) == Y_OK && refresh >= kMinRefresh && refresh <= kMaxRefresh)
            settings->modes[i].refresh = refresh;
        rgb_color color;
        if (message.FindColor("desktop", i, &color) == Y_OK) {
            color.alpha = 255;
            settings->desktop[i] = color;
        }
    }
    const void* crt = nullptr;
    ssize_t size = 0;
    if (message.FindData("crt", Y_RAW_TYPE, &crt, &size) == Y_OK && size == 4) {
        const uint8* values = static_cast<const uint8*>(crt);
        // One byte over 100 rejects all four.
        if (values[0] <= 100 && values[1] <= 100 && values[2] <= 100 && values[3] <= 100)
            memcpy(settings->crt, crt, 4);
    }
    return true;
}

status_t write_screen_settings(const std::string& path, const ScreenSettings& settings)
{
    if (path.empty())
        return Y_BAD_VALUE;
    YMessage message(kSettingsWhat);
    for (const ScreenMode& mode : settings.modes) {
        message.AddInt32("width", mode.width);
        message.AddInt32("height", mode.height);
        message.AddInt32("space", static_cast<int32>(mode.space));
        message.AddFloat("refresh", mode.refresh);
    }
    for (const rgb_color& color : settings.desktop)
        message.AddColor("desktop", color);
    message.AddData("crt", Y_RAW_TYPE, settings.crt, 4);
    ssize_t size = message.FlattenedSize();
    if (size <= 0)
        return Y_ERROR;
    std::vector<char> bytes(static_cast<size_t>(size));
    status_t status = message.Flatten(bytes.data(), size);
    if (status != Y_OK)
        return status;
    return write_settings_file(path, bytes.data(), bytes.size());
}

status_t write_settings_file(const std::string& path, const void* bytes, size_t size)
{
    // The explicit length keeps zero bytes inside the data from ending it early.
    std::string_view text(static_cast<const char*>(bytes), size);
    return save_file_whole(path, text, 0600) == Y_OK ? Y_OK : Y_ERROR;
}

}   // namespace yeb::display
