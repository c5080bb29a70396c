#pragma once
// Mouse's settings: the 36-byte record the program shows and keeps in
// "Mouse_settings", read from the platform at start and handed to it at
// once by every setter. One object per process.

#include <ground/Types.h>

#include <string>

namespace mouseprefs {

// Laid out as in the file: the 64-bit time at offset 28.
#pragma pack(push, 4)
struct MouseRecord {
    int32 type;        // buttons, 1 to 3
    int32 left;        // the logical button each physical one produces (1, 2 or 4)
    int32 right;
    int32 middle;
    uint8 flag;        // always 1
    uint8 padding[3];
    int32 speed;       // 0 to 10
    int32 factor;      // always 1
    int64 clickTime;   // double-click time, microseconds, 0 to 1000000
};
#pragma pack(pop)
static_assert(sizeof(MouseRecord) == 36, "the mouse settings record is 36 bytes");

// The factory values ("Defaults").
MouseRecord FactoryRecord();
// Limits the double-click time and the speed as read from the platform.
void ClampRecord(MouseRecord* record);
// The 44 bytes of "Mouse_settings": the record and the window's left-top.
std::string SettingsFileBytes(const MouseRecord& record, float left, float top);

class MouseSettings {
public:
    MouseSettings();   // reads the platform's values
    ~MouseSettings();  // applies the current values once more

    void Apply();
    void SetType(int32 type);
    void SetMap(int32 left, int32 right, int32 middle);
    void SetLeft(int32 code);
    void SetRight(int32 code);
    void SetMiddle(int32 code);
    void SetClickSpeed(int64 clickTime);
    void SetSpeed(int32 speed);
    void SetFocusFollowsMouse(bool follow);
    void Revert();
    void Defaults();

    const MouseRecord& Record() const { return fRecord; }
    const MouseRecord& StartRecord() const { return fStart; }
    bool FocusFollowsMouse() const { return fFocusFollowsMouse; }

private:
    void ApplyMap();

    MouseRecord fRecord;
    MouseRecord fStart;
    bool fFocusFollowsMouse = false;
    bool fStartFocusFollowsMouse = false;
};

// The process's settings object, owned by the application.
extern MouseSettings* gMouseSettings;

}   // namespace mouseprefs
