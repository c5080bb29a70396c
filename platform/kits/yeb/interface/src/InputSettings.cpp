// The input settings calls: answered by the display server, which keeps the
// key map, key states, modifiers and mouse settings.

#include "InterfaceDefs.h"

#include "DisplayLink.h"
#include "DisplayProtocol.h"
#include "KeyMapping.h"
#include "YMessage.h"

#include <cstdlib>
#include <cstring>

using namespace yeb::display;

namespace {

// Fetches the whole set of input settings in one round trip; each getter then picks its own field
// out of `reply`. False means the request failed, and the getters built on this turn that into
// Y_NO_INIT or a default value.
bool GetInput(YMessage* reply)
{
    YMessage request(kDsGetInput);
    return Ask(&request, reply) == Y_OK;
}

// Sends one named setting. The message field's type follows T exactly, as deduced from the
// argument, and anything other than int64, bool or uint32 goes out as an int32. Callers with a
// bigtime_t therefore cast to int64 to be sure of the 64-bit branch.
template <typename T>
status_t SetInput(const char* name, T value)
{
    YMessage request(kDsSetInput);
    if constexpr (std::is_same_v<T, int64>)
        request.AddInt64(name, value);
    else if constexpr (std::is_same_v<T, bool>)
        request.AddBool(name, value);
    else if constexpr (std::is_same_v<T, uint32>)
        request.AddUInt32(name, value);
    else
        request.AddInt32(name, value);
    return Ask(&request, nullptr);
}

// Reads one setting by name. T comes from the caller's pointer: int64 picks FindInt64, anything
// else FindInt32, so bool fields are read without this helper. Y_NO_INIT means no answer came;
// otherwise the lookup's own status is returned.
template <typename T>
status_t GetField(const char* name, T* out)
{
    if (out == nullptr)
        return Y_BAD_VALUE;
    YMessage reply;
    if (!GetInput(&reply))
        return Y_NO_INIT;
    if constexpr (std::is_same_v<T, int64>)
        return reply.FindInt64(name, out);
    else
        return reply.FindInt32(name, out);
}

}   // namespace

// Either pointer may be null to skip that half. The results are malloc copies that pass to the
// caller, and *map is null if its allocation fails.
void get_key_map(key_map** map, char** keyBuffer)
{
    YMessage request(kDsGetKeyMap);
    YMessage reply;
    const void* mapData = nullptr;
    const void* keys = nullptr;
    ssize_t mapSize = 0, keysSize = 0;
    // The map and the key strings must both be present before either is handed out, otherwise both
    // come from the default key map. A mixed pair would not match, since the map refers into its
    // own strings. The exact size test keeps the fixed-size memcpy below within the received data.
    if (Ask(&request, &reply) == Y_OK
        && reply.FindData("map", Y_RAW_TYPE, &mapData, &mapSize) == Y_OK
        && mapSize == sizeof(key_map)
        && reply.FindData("keys", Y_RAW_TYPE, &keys, &keysSize) == Y_OK) {
        if (map != nullptr) {
            *map = static_cast<key_map*>(malloc(sizeof(key_map)));
            if (*map != nullptr)
                memcpy(*map, mapData, sizeof(key_map));
        }
        // An empty table still allocates one byte, because malloc(0) may return null and would
        // look like a failed allocation.
        if (keyBuffer != nullptr) {
            *keyBuffer = static_cast<char*>(malloc(keysSize > 0 ? keysSize : 1));
            if (*keyBuffer != nullptr)
                memcpy(*keyBuffer, keys, keysSize);
        }
        return;
    }
    if (map != nullptr) {
        *map = static_cast<key_map*>(malloc(sizeof(key_map)));
        if (*map != nullptr)
            get_default_key_map(*map, nullptr, nullptr);
    }
    if (keyBuffer != nullptr)
        get_default_key_map(nullptr, keyBuffer, nullptr);
}

status_t get_key_info(key_info* info)
{
    if (info == nullptr)
        return Y_BAD_VALUE;
    YMessage reply;
    if (!GetInput(&reply))
        return Y_NO_INIT;
    // Cleared first, so a field absent from the reply reads as zero while the call still returns
    // Y_OK.
    memset(info, 0, sizeof(*info));
    reply.FindUInt32("modifiers", &info->modifiers);
    const void* states = nullptr;
    ssize_t size = 0;
    if (reply.FindData("states", Y_RAW_TYPE, &states, &size) == Y_OK && size == 16)
        memcpy(info->key_states, states, 16);
    return Y_OK;
}

// Returns 0 both when no modifier is set and when the server does not answer.
uint32 modifiers()
{
    YMessage reply;
    uint32 value = 0;
    if (GetInput(&reply))
        reply.FindUInt32("modifiers", &value);
    return value;
}

void _restore_key_map_()
{
    SetInput("restore_key_map", true);
}

status_t set_modifier_key(uint32 modifier, uint32 key)
{
    // Key codes run from 0 to 127. A negative value converted to uint32 becomes huge and is
    // refused here too.
    if (key >= 128)
        return Y_BAD_VALUE;
    // Built by hand because the two fields must travel in one request, and SetInput carries just
    // one.
    YMessage request(kDsSetInput);
    request.AddUInt32("modifier_key", modifier);
    request.AddUInt32("key", key);
    return Ask(&request, nullptr);
}

void set_keyboard_locks(uint32 modifiers)
{
    // Bits other than the three locks are masked off, so a caller may pass a full modifiers()
    // value.
    SetInput("locks", modifiers & (Y_CAPS_LOCK | Y_SCROLL_LOCK | Y_NUM_LOCK));
}

status_t get_click_speed(bigtime_t* interval) { return GetField("click_speed", interval); }
status_t set_click_speed(bigtime_t interval)
{
    // 0 is a time in which no second click comes: no double clicks.
    if (interval < 0)
        return Y_BAD_VALUE;
    return SetInput("click_speed", int64(interval));
}
status_t get_mouse_speed(int32* speed) { return GetField("mouse_speed", speed); }
status_t set_mouse_speed(int32 speed) { return SetInput("mouse_speed", speed); }
status_t get_mouse_acceleration(int32* speed) { return GetField("mouse_accel", speed); }
status_t set_mouse_acceleration(int32 speed) { return SetInput("mouse_accel", speed); }
status_t get_mouse_type(int32* type) { return GetField("mouse_type", type); }
status_t set_mouse_type(int32 type)
{
    if (type < 1 || type > 3)
        return Y_BAD_VALUE;
    return SetInput("mouse_type", type);
}
status_t get_mouse_map(mouse_map* map)
{
    if (map == nullptr)
        return Y_BAD_VALUE;
    YMessage reply;
    if (!GetInput(&reply))
        return Y_NO_INIT;
    const void* data = nullptr;
    ssize_t size = 0;
    // Y_ERROR means an answer came without a mouse map of the expected size; `map` is then left
    // untouched.
    if (reply.FindData("mouse_map", Y_RAW_TYPE, &data, &size) != Y_OK || size != sizeof(*map))
        return Y_ERROR;
    memcpy(map, data, sizeof(*map));
    return Y_OK;
}
status_t set_mouse_map(mouse_map* map)
{
    if (map == nullptr)
        return Y_BAD_VALUE;
    YMessage request(kDsSetInput);
    request.AddData("mouse_map", Y_RAW_TYPE, map, sizeof(*map));
    return Ask(&request, nullptr);
}
status_t get_key_repeat_rate(int32* rate) { return GetField("repeat_rate", rate); }
status_t set_key_repeat_rate(int32 rate)
{
    // Both ends are accepted: 2 and 20 pass, 1 and 21 are refused before anything is sent.
    if (rate < 2 || rate > 20)
        return Y_BAD_VALUE;
    return SetInput("repeat_rate", rate);
}
status_t get_key_repeat_delay(bigtime_t* delay) { return GetField("repeat_delay", delay); }
status_t set_key_repeat_delay(bigtime_t delay)
{
    if (delay < 0)
        return Y_BAD_VALUE;
    return SetInput("repeat_delay", int64(delay));
}
void set_focus_follows_mouse(bool follow) { SetInput("ffm", follow); }
bool focus_follows_mouse()
{
    YMessage reply;
    bool value = false;
    if (GetInput(&reply))
        reply.FindBool("ffm", &value);
    return value;
}
// idle_time is the kernel kit's (ground/Idle.h): the display server notes
// every input there.

int32 count_workspaces()
{
    YMessage request(kDsScreenInfo);
    YMessage reply;
    // Stays 1 if the server does not answer, so callers always have at least one workspace to
    // count on in that case.
    int32 count = 1;
    if (Ask(&request, &reply) == Y_OK)
        reply.FindInt32("workspaces", &count);
    return count;
}

void set_workspace_count(int32 count)
{
    // A count outside 1 to 32 is dropped silently, as there is no status to return.
    if (count < 1 || count > 32)
        return;
    YMessage request(kDsSetScreen);
    request.AddInt32("workspace_count", count);
    Ask(&request, nullptr);
}

int32 current_workspace()
{
    YMessage request(kDsScreenInfo);
    YMessage reply;
    // Workspace 0 is reported when the request fails.
    int32 workspace = 0;
    if (Ask(&request, &reply) == Y_OK)
        reply.FindInt32("workspace", &workspace);
    return workspace;
}

void activate_workspace(int32 workspace)
{
    YMessage request(kDsSetScreen);
    request.AddInt32("activate_workspace", workspace);
    Ask(&request, nullptr);
}
