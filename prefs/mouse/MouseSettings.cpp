/*
 * Keeps a working copy of the mouse values beside a snapshot taken at start, and pushes changes to
 * the platform. The constructor reads the platform, limits time and speed and takes the snapshot;
 * after that a setter stores its value and sends it on. Revert() and Defaults() swap in a whole
 * record and send everything through Apply(), which the destructor runs as well.
 */
#include "MouseSettings.h"

#include "InterfaceDefs.h"

#include <algorithm>
#include <cstring>

namespace mouseprefs {

MouseSettings* gMouseSettings = nullptr;

MouseRecord FactoryRecord()
{
    MouseRecord record = {};
    record.type = 3;
    record.left = 1;
    record.right = 2;
    record.middle = 4;
    record.flag = 1;
    record.speed = 7;
    record.factor = 1;
    record.clickTime = 500000;
    return record;
}

void ClampRecord(MouseRecord* record)
{
    // Copied out first: std::clamp takes references, and the packed layout puts this 64-bit field
    // at offset 28, which is not a multiple of 8.
    int64 time = record->clickTime;
    record->clickTime = std::clamp<int64>(time, 0, 1000000);
    record->speed = std::clamp<int32>(record->speed, 0, 10);
}

std::string SettingsFileBytes(const MouseRecord& record, float left, float top)
{
    // 36 + 4 + 4 bytes, as they lie in memory. The record's padding is written too, which is why
    // records start out zeroed.
    std::string bytes(reinterpret_cast<const char*>(&record), sizeof(record));
    bytes.append(reinterpret_cast<const char*>(&left), 4);
    bytes.append(reinterpret_cast<const char*>(&top), 4);
    return bytes;
}

MouseSettings::MouseSettings()
{
    memset(&fRecord, 0, sizeof(fRecord));
    // This and the locals below start at the factory values, which stay if a call writes nothing.
    mouse_map map = {1, 2, 4};
    get_mouse_map(&map);
    fRecord.left = int32(map.left);
    fRecord.right = int32(map.right);
    fRecord.middle = int32(map.middle);
    bigtime_t clickTime = 500000;
    get_click_speed(&clickTime);
    fRecord.clickTime = clickTime;
    int32 speed = 7;
    get_mouse_speed(&speed);
    fRecord.speed = speed;
    ClampRecord(&fRecord);
    fRecord.flag = 1;
    fRecord.factor = 1;
    int32 type = 3;
    get_mouse_type(&type);
    fRecord.type = type;
    // Taken once the record is complete, so Revert() brings back the limited values.
    fStart = fRecord;
    fFocusFollowsMouse = fStartFocusFollowsMouse = focus_follows_mouse();
}

MouseSettings::~MouseSettings()
{
    Apply();
}

void MouseSettings::ApplyMap()
{
    mouse_map map = {uint32(fRecord.left), uint32(fRecord.right), uint32(fRecord.middle)};
    set_mouse_map(&map);
}

void MouseSettings::Apply()
{
    set_mouse_type(fRecord.type);
    ApplyMap();
    set_click_speed(fRecord.clickTime);
    set_mouse_speed(fRecord.speed);
    set_focus_follows_mouse(fFocusFollowsMouse);
}

void MouseSettings::SetType(int32 type)
{
    fRecord.type = type;
    set_mouse_type(type);
}

void MouseSettings::SetMap(int32 left, int32 right, int32 middle)
{
    fRecord.left = left;
    fRecord.right = right;
    fRecord.middle = middle;
    ApplyMap();
}

// The map is set as a whole, so the other two codes are passed along unchanged.
void MouseSettings::SetLeft(int32 code) { SetMap(code, fRecord.right, fRecord.middle); }
void MouseSettings::SetRight(int32 code) { SetMap(fRecord.left, code, fRecord.middle); }
void MouseSettings::SetMiddle(int32 code) { SetMap(fRecord.left, fRecord.right, code); }

void MouseSettings::SetClickSpeed(int64 clickTime)
{
    fRecord.clickTime = clickTime;
    set_click_speed(clickTime);
}

void MouseSettings::SetSpeed(int32 speed)
{
    fRecord.speed = speed;
    set_mouse_speed(speed);
}

void MouseSettings::SetFocusFollowsMouse(bool follow)
{
    fFocusFollowsMouse = follow;
    set_focus_follows_mouse(follow);
}

void MouseSettings::Revert()
{
    fRecord = fStart;
    fFocusFollowsMouse = fStartFocusFollowsMouse;
    Apply();
}

void MouseSettings::Defaults()
{
    // fStart is left alone, so Revert() still leads back to the start values after this.
    fRecord = FactoryRecord();
    fFocusFollowsMouse = false;
    Apply();
}

}   // namespace mouseprefs
