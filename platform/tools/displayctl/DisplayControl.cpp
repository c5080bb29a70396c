#include "DisplayControl.h"

#include "DisplayLink.h"
#include "DisplayProtocol.h"
#include "InterfaceDefs.h"
#include "KeyMapping.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <ground/Kernel.h>

#include "PngFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace yeb::display {

namespace {

status_t Request(YMessage* request, YMessage* reply = nullptr)
{
    return Ask(request, reply, 10000000);
}

}   // namespace

status_t DisplayControl::Check() const
{
    return ServerMessenger().IsValid() ? Y_OK : Y_NO_INIT;
}

status_t DisplayControl::ListWindows(std::vector<WindowInfo>* windows) const
{
    YMessage request(kDsListWindows);
    YMessage reply;
    status_t status = Request(&request, &reply);
    if (status != Y_OK)
        return status;
    windows->clear();
    for (int32 i = 0;; i++) {
        WindowInfo info;
        if (reply.FindInt32("id", i, &info.id) != Y_OK)
            break;
        const char* title = "";
        reply.FindString("title", i, &title);
        info.title = title;
        reply.FindRect("frame", i, &info.frame);
        reply.FindInt32("team", i, &info.team);
        reply.FindInt32("port", i, &info.port);
        reply.FindInt32("token", i, &info.token);
        reply.FindInt32("look", i, &info.look);
        reply.FindInt32("feel", i, &info.feel);
        reply.FindUInt32("flags", i, &info.flags);
        reply.FindUInt32("workspaces", i, &info.workspaces);
        int32 value = 0;
        reply.FindInt32("hidden", i, &value);
        info.hidden = value != 0;
        reply.FindInt32("minimized", i, &value);
        info.minimized = value != 0;
        reply.FindInt32("active", i, &value);
        info.active = value != 0;
        windows->push_back(info);
    }
    return Y_OK;
}

status_t DisplayControl::ListViews(const WindowInfo& window, std::vector<ViewInfo>* views,
    std::string* focus) const
{
    YMessenger target(window.team, window.port, window.token);
    YMessage request(kDsListViews);
    YMessage reply;
    status_t status = target.SendMessage(&request, &reply, 5000000, 5000000);
    if (status != Y_OK)
        return status;
    if (reply.what != kDsReply)
        return Y_ERROR;
    views->clear();
    for (int32 i = 0;; i++) {
        ViewInfo info;
        const char* name;
        if (reply.FindString("name", i, &name) != Y_OK)
            break;
        info.name = name;
        const char* className = "";
        reply.FindString("class", i, &className);
        info.className = className;
        reply.FindRect("frame", i, &info.frame);
        reply.FindInt32("depth", i, &info.depth);
        reply.FindBool("hidden", i, &info.hidden);
        views->push_back(info);
    }
    if (focus != nullptr) {
        const char* name = "";
        reply.FindString("focus", &name);
        *focus = name;
    }
    return Y_OK;
}

status_t DisplayControl::WaitForWindow(const char* title, bigtime_t timeout, WindowInfo* window) const
{
    bigtime_t deadline = system_time() + timeout;
    do {
        std::vector<WindowInfo> windows;
        if (ListWindows(&windows) == Y_OK) {
            for (const WindowInfo& info : windows) {
                if (info.title == title && !info.hidden) {
                    if (window != nullptr)
                        *window = info;
                    return Y_OK;
                }
            }
        }
        snooze(10000);
    } while (system_time() < deadline);
    return Y_TIMED_OUT;
}

status_t DisplayControl::MovePointer(YPoint where) const
{
    YMessage request(kDsInjectMouse);
    request.AddPoint("where", where);
    return Request(&request);
}

status_t DisplayControl::SetButtons(YPoint where, uint32 buttons) const
{
    YMessage request(kDsInjectMouse);
    request.AddPoint("where", where);
    request.AddInt32("buttons", static_cast<int32>(buttons));
    return Request(&request);
}

status_t DisplayControl::Click(YPoint where, uint32 buttons, int32 clicks) const
{
    status_t status = MovePointer(where);
    for (int32 i = 0; status == Y_OK && i < clicks; i++) {
        status = SetButtons(where, buttons);
        if (status == Y_OK)
            status = SetButtons(where, 0);
    }
    return status;
}

status_t DisplayControl::Wheel(float dx, float dy) const
{
    YMessage request(kDsInjectWheel);
    request.AddFloat("dx", dx);
    request.AddFloat("dy", dy);
    return Request(&request);
}

status_t DisplayControl::Key(uint32 rawKey, bool down) const
{
    YMessage request(kDsInjectKey);
    request.AddInt32("key", static_cast<int32>(rawKey));
    request.AddBool("down", down);
    return Request(&request);
}

status_t DisplayControl::PressKey(uint32 rawKey, uint32 modifiers) const
{
    key_map* map = nullptr;
    char* keys = nullptr;
    get_key_map(&map, &keys);
    if (map == nullptr) {
        free(keys);
        return Y_NO_MEMORY;
    }
    std::vector<uint32> held;
    if (modifiers & Y_SHIFT_KEY)
        held.push_back(map->left_shift_key);
    if (modifiers & Y_COMMAND_KEY)
        held.push_back(map->left_command_key);
    if (modifiers & Y_CONTROL_KEY)
        held.push_back(map->left_control_key);
    if (modifiers & Y_OPTION_KEY)
        held.push_back(map->left_option_key);
    free(map);
    free(keys);
    status_t status = Y_OK;
    for (uint32 key : held) {
        if (status == Y_OK)
            status = Key(key, true);
    }
    if (status == Y_OK)
        status = Key(rawKey, true);
    if (status == Y_OK)
        status = Key(rawKey, false);
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        status_t released = Key(*it, false);
        if (status == Y_OK)
            status = released;
    }
    return status;
}

status_t DisplayControl::Type(const char* text) const
{
    if (text == nullptr)
        return Y_BAD_VALUE;
    KeyMapData data;
    YMessage request(kDsGetKeyMap);
    YMessage reply;
    status_t status = Request(&request, &reply);
    if (status != Y_OK)
        return status;
    const void* map = nullptr;
    const void* keys = nullptr;
    ssize_t mapSize = 0, keysSize = 0;
    if (reply.FindData("map", Y_RAW_TYPE, &map, &mapSize) != Y_OK || mapSize != sizeof(key_map)
        || reply.FindData("keys", Y_RAW_TYPE, &keys, &keysSize) != Y_OK)
        return Y_ERROR;
    memcpy(&data.map, map, sizeof(key_map));
    data.keys.assign(static_cast<const char*>(keys), static_cast<const char*>(keys) + keysSize);
    // One UTF-8 character at a time.
    for (const char* p = text; *p != '\0';) {
        size_t n = 1;
        while ((p[n] & 0xc0) == 0x80)
            n++;
        std::string character(p, n);
        p += n;
        uint32 found = 0, modifiers = 0;
        for (uint32 mods : {0u, uint32(Y_SHIFT_KEY)}) {
            for (uint32 key = 1; key < 128 && found == 0; key++) {
                if (KeyString(data, key, mods) == character) {
                    found = key;
                    modifiers = mods;
                }
            }
            if (found != 0)
                break;
        }
        if (found == 0)
            return Y_BAD_VALUE;
        status_t status = PressKey(found, modifiers);
        if (status != Y_OK)
            return status;
    }
    return Y_OK;
}

status_t DisplayControl::TakeScreenshot(int32 window, Screenshot* shot) const
{
    YRect frame;
    if (window < 0) {
        YMessage request(kDsScreenInfo);
        YMessage reply;
        status_t status = Request(&request, &reply);
        if (status != Y_OK)
            return status;
        reply.FindRect("frame", &frame);
    } else {
        std::vector<WindowInfo> windows;
        status_t status = ListWindows(&windows);
        if (status != Y_OK)
            return status;
        bool found = false;
        for (const WindowInfo& info : windows) {
            if (info.id == window) {
                // Room for the decoration around the content.
                frame = info.frame.InsetByCopy(-kBorderWidth, -(kBorderWidth + kTabHeight));
                found = true;
            }
        }
        if (!found)
            return Y_BAD_VALUE;
    }
    size_t size = size_t(frame.IntegerWidth() + 1) * (frame.IntegerHeight() + 1) * 4;
    size = (size + 4095) & ~size_t(4095);
    void* address = nullptr;
    area_id area = create_area("screenshot", &address, Y_ANY_ADDRESS, size, Y_NO_LOCK,
        Y_READ_AREA | Y_WRITE_AREA);
    if (area < 0)
        return area;
    YMessage request(kDsScreenshot);
    request.AddInt32("area", area);
    if (window >= 0)
        request.AddInt32("window", window);
    YMessage reply;
    status_t status = Request(&request, &reply);
    if (status == Y_OK) {
        reply.FindInt32("width", &shot->width);
        reply.FindInt32("height", &shot->height);
        reply.FindRect("frame", &shot->frame);
        size_t bytes = size_t(shot->width) * shot->height * 4;
        if (bytes > size) {
            status = Y_ERROR;
        } else {
            const uint8* pixels = static_cast<const uint8*>(address);
            shot->pixels.assign(pixels, pixels + bytes);
        }
    }
    delete_area(area);
    return status;
}

status_t DisplayControl::WritePNG(const Screenshot& shot, const char* path)
{
    if (shot.width <= 0 || shot.height <= 0 || shot.pixels.size() < size_t(shot.width) * shot.height * 4)
        return Y_BAD_VALUE;
    return write_png_file(path, shot.width, shot.height, PngKind::RGB, nullptr, [&shot](int32 y, uint8* row) {
        const uint8* in = shot.pixels.data() + size_t(y) * shot.width * 4;
        for (int32 x = 0; x < shot.width; x++) {
            row[x * 3] = in[x * 4 + 2];
            row[x * 3 + 1] = in[x * 4 + 1];
            row[x * 3 + 2] = in[x * 4];
        }
    });
}

status_t DisplayControl::ActivateWorkspace(int32 index) const
{
    YMessage request(kDsSetScreen);
    request.AddInt32("activate_workspace", index);
    return Request(&request);
}

status_t DisplayControl::QuitServer() const
{
    YMessage request(kDsQuitServer);
    return Request(&request);
}

}   // namespace yeb::display
