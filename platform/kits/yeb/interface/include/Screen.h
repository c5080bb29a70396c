/*
 * Lets a program query and change the display through a small object that holds a screen id. Modes
 * come in two forms: display_mode spells out size, colour space and refresh rate, while a screen
 * space constant packs size and depth into one bit, which screen_space_mode turns back into
 * separate values. The screen_desc record is reached through private_screen().
 */
#pragma once
// YScreen: the screen the display server shows, its frame, colour space,
// colour map, desktop colour and modes.

#include "GraphicsDefs.h"
#include "Rect.h"

#include <ground/Status.h>
#include <ground/Types.h>

class YWindow;

// A struct rather than a bare number, so YScreen(1) does not compile; YScreen(0) does, but as a
// null YWindow pointer.
struct screen_id {
    int32 id;
};
inline constexpr screen_id Y_MAIN_SCREEN_ID = {0};

struct display_mode {
    uint16 virtual_width;
    uint16 virtual_height;
    uint32 space;   // a color_space
    float refresh;  // Hz
};

// The 48-byte description the platform fills for settings programs.
struct screen_desc {
    uint8 reserved[28];
    uint32 spaces;       // the screen spaces the display supports
    float min_refresh;
    float max_refresh;
    float refresh;
    uint8 h_position;
    uint8 v_position;
    uint8 h_size;
    uint8 v_size;
};
// 28 reserved bytes, 4 for spaces, 12 for the three floats and 4 single bytes make 48, with no
// padding; a new field has to take its bytes from reserved.
static_assert(sizeof(screen_desc) == 48, "screen_desc is 48 bytes");

// Screen spaces: one bit per resolution and depth.
enum : uint32 {
    Y_8_BIT_640x480 = 0x00000001, Y_8_BIT_800x600 = 0x00000002, Y_8_BIT_1024x768 = 0x00000004,
    Y_8_BIT_1280x1024 = 0x00000008, Y_8_BIT_1600x1200 = 0x00000010,
    Y_16_BIT_640x480 = 0x00000020, Y_16_BIT_800x600 = 0x00000040, Y_16_BIT_1024x768 = 0x00000080,
    Y_16_BIT_1280x1024 = 0x00000100, Y_16_BIT_1600x1200 = 0x00000200,
    Y_32_BIT_640x480 = 0x00000400, Y_32_BIT_800x600 = 0x00000800, Y_32_BIT_1024x768 = 0x00001000,
    Y_32_BIT_1280x1024 = 0x00002000, Y_32_BIT_1600x1200 = 0x00004000,
    // These three follow the 32-bit group, so bit order is not size order: moving up a depth
    // shifts by one here but by five above (0x00000001 to 0x00000020).
    Y_8_BIT_1152x900 = 0x00008000, Y_16_BIT_1152x900 = 0x00010000, Y_32_BIT_1152x900 = 0x00020000,
};

// Width, height and colour space of a screen space bit; false for none.
bool screen_space_mode(uint32 space, int32* width, int32* height, color_space* colorSpace);

class YPrivateScreen {
public:
    status_t get_screen_desc(screen_desc* desc);
};

class YScreen {
public:
    explicit YScreen(screen_id id = Y_MAIN_SCREEN_ID);
    explicit YScreen(YWindow* window);
    ~YScreen();

    bool IsValid() const;
    status_t SetToNext();
    screen_id ID() const { return fID; }
    YRect Frame() const;
    color_space ColorSpace() const;
    const color_map* ColorMap() const;
    uint8 IndexForColor(rgb_color color) const;
    uint8 IndexForColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) const
    {
        return IndexForColor(make_color(r, g, b, a));
    }
    rgb_color ColorForIndex(uint8 index) const;
    uint8 InvertIndex(uint8 index) const;
    rgb_color DesktopColor() const;
    rgb_color DesktopColor(uint32 workspace) const;
    void SetDesktopColor(rgb_color color, bool makeDefault = true);
    // The second argument's type picks the overload: a bool is makeDefault, a uint32 a workspace.
    // A plain int fits both equally and is ambiguous, so cast it to uint32.
    void SetDesktopColor(rgb_color color, uint32 workspace, bool makeDefault = true);
    status_t GetMode(display_mode* mode) const;
    status_t SetMode(const display_mode* mode, bool makeDefault = false);
    status_t GetModeList(display_mode** modes, uint32* count) const;   // free() the list
    status_t WaitForRetrace(bigtime_t timeout = Y_INFINITE_TIMEOUT);
    // Points into this object, so it must not be used after the YScreen is gone.
    YPrivateScreen* private_screen() { return &fPrivate; }

private:
    screen_id fID;
    YPrivateScreen fPrivate;
};

status_t set_screen_space(int32 index, uint32 space, bool stick = true);
status_t get_screen_space(int32 index, uint32* space);
status_t set_screen_refresh_rate(int32 index, float rate, bool stick = true);
status_t adjust_crt(int32 index, uint8 xPosition, uint8 yPosition, uint8 xSize, uint8 ySize,
    bool stick = true);
