/*
 * Answers questions about the one screen and changes its settings by exchanging messages with the
 * display side through Ask(). Nothing is cached: each query that needs the current state sends a
 * fresh kDsScreenInfo request, and the setters send kDsSetScreen with just the fields they want
 * changed. The table kSpaces links the mode constants to width, height and depth, and serves both
 * the lookup of a single mode and the mode list.
 */
#include "Screen.h"

#include "DisplayLink.h"
#include "DisplayProtocol.h"
#include "YMessage.h"

#include <cstdlib>
#include <cstring>

using namespace yeb::display;

namespace {

struct SpaceRow {
    int32 width;
    int32 height;
    uint32 bits[3];   // 8, 16 and 32 bits a pixel
};

// Each row holds one resolution, and the position within bits selects the depth from kDepths, so
// the two orders must match.
const SpaceRow kSpaces[] = {
    {640, 480, {Y_8_BIT_640x480, Y_16_BIT_640x480, Y_32_BIT_640x480}},
    {800, 600, {Y_8_BIT_800x600, Y_16_BIT_800x600, Y_32_BIT_800x600}},
    {1024, 768, {Y_8_BIT_1024x768, Y_16_BIT_1024x768, Y_32_BIT_1024x768}},
    {1152, 900, {Y_8_BIT_1152x900, Y_16_BIT_1152x900, Y_32_BIT_1152x900}},
    {1280, 1024, {Y_8_BIT_1280x1024, Y_16_BIT_1280x1024, Y_32_BIT_1280x1024}},
    {1600, 1200, {Y_8_BIT_1600x1200, Y_16_BIT_1600x1200, Y_32_BIT_1600x1200}},
};

const color_space kDepths[3] = {Y_CMAP8, Y_RGB16, Y_RGB32};

bool Info(YMessage* reply)
{
    YMessage request(kDsScreenInfo);
    return Ask(&request, reply) == Y_OK;
}

}   // namespace

bool screen_space_mode(uint32 space, int32* width, int32* height, color_space* colorSpace)
{
    // The outputs are written only on a match; a caller must not read them after false.
    for (const SpaceRow& row : kSpaces) {
        for (int depth = 0; depth < 3; depth++) {
            if (row.bits[depth] == space) {
                *width = row.width;
                *height = row.height;
                *colorSpace = kDepths[depth];
                return true;
            }
        }
    }
    return false;
}

status_t YPrivateScreen::get_screen_desc(screen_desc* desc)
{
    if (desc == nullptr)
        return Y_BAD_VALUE;
    YMessage reply;
    if (!Info(&reply))
        return Y_NO_INIT;
    // Cleared only after the request succeeded, so a failed call leaves the caller's structure
    // untouched.
    memset(desc, 0, sizeof(*desc));
    reply.FindUInt32("spaces", &desc->spaces);
    reply.FindFloat("min_refresh", &desc->min_refresh);
    reply.FindFloat("max_refresh", &desc->max_refresh);
    reply.FindFloat("refresh", &desc->refresh);
    const void* crt = nullptr;
    ssize_t size = 0;
    // The four bytes are stored from h_position onwards, in the order in which adjust_crt() sends
    // them: x, y, width, height. Data of any other size is ignored.
    if (reply.FindData("crt", Y_RAW_TYPE, &crt, &size) == Y_OK && size == 4)
        memcpy(&desc->h_position, crt, 4);
    return Y_OK;
}

YScreen::YScreen(screen_id id) : fID(id) {}
YScreen::YScreen(YWindow*) : fID(Y_MAIN_SCREEN_ID) {}
YScreen::~YScreen() = default;

bool YScreen::IsValid() const
{
    YMessage reply;
    // Validity takes both the id 0 and an answer to the request, so the result can change between
    // calls.
    return fID.id == 0 && Info(&reply);
}

status_t YScreen::SetToNext()
{
    return Y_ERROR;   // one screen
}

YRect YScreen::Frame() const
{
    YMessage reply;
    // This 640 by 480 frame is what the caller gets if the request fails, since the method has no
    // way to report an error.
    YRect frame(0, 0, 639, 479);
    if (Info(&reply))
        reply.FindRect("frame", &frame);
    return frame;
}

color_space YScreen::ColorSpace() const
{
    YMessage reply;
    int32 space = Y_CMAP8;
    if (Info(&reply))
        reply.FindInt32("space", &space);
    return static_cast<color_space>(space);
}

const color_map* YScreen::ColorMap() const
{
    return system_colors();
}

uint8 YScreen::IndexForColor(rgb_color color) const
{
    return index_for_color(color);
}

rgb_color YScreen::ColorForIndex(uint8 index) const
{
    return color_for_index(index);
}

uint8 YScreen::InvertIndex(uint8 index) const
{
    // An index cannot be inverted directly, so the way leads through its colour: a red of 51
    // becomes 204, and index_for_color() picks the entry for the result.
    rgb_color color = color_for_index(index);
    return index_for_color(make_color(255 - color.red, 255 - color.green, 255 - color.blue));
}

rgb_color YScreen::DesktopColor() const
{
    return DesktopColor(0xffffffff);
}

rgb_color YScreen::DesktopColor(uint32 workspace) const
{
    YMessage request(kDsScreenInfo);
    // The value 0xffffffff stands for no particular workspace, and the field is then left out of
    // the request.
    if (workspace != 0xffffffff)
        request.AddInt32("workspace", static_cast<int32>(workspace));
    YMessage reply;
    // Returned as it is if the request fails.
    rgb_color color = make_color(51, 102, 152);
    if (Ask(&request, &reply) == Y_OK)
        reply.FindColor("desktop", &color);
    return color;
}

void YScreen::SetDesktopColor(rgb_color color, bool makeDefault)
{
    SetDesktopColor(color, 0xffffffff, makeDefault);
}

void YScreen::SetDesktopColor(rgb_color color, uint32 workspace, bool makeDefault)
{
    YMessage request(kDsSetScreen);
    request.AddColor("desktop", color);
    request.AddBool("commit", makeDefault);
    if (workspace != 0xffffffff)
        request.AddInt32("workspace", static_cast<int32>(workspace));
    // The status is dropped because the method returns nothing; a caller cannot tell whether the
    // colour was taken.
    Ask(&request, nullptr);
}

status_t YScreen::GetMode(display_mode* mode) const
{
    if (mode == nullptr)
        return Y_BAD_VALUE;
    YMessage reply;
    if (!Info(&reply))
        return Y_NO_INIT;
    YRect frame;
    int32 space = 0;
    reply.FindRect("frame", &frame);
    reply.FindInt32("space", &space);
    // A frame's width is the distance between its edge pixels, one less than the pixel count: 0 to
    // 639 gives 639 + 1 = 640.
    mode->virtual_width = static_cast<uint16>(frame.IntegerWidth() + 1);
    mode->virtual_height = static_cast<uint16>(frame.IntegerHeight() + 1);
    mode->space = static_cast<uint32>(space);
    mode->refresh = 60;
    reply.FindFloat("refresh", &mode->refresh);
    return Y_OK;
}

status_t YScreen::SetMode(const display_mode* mode, bool makeDefault)
{
    // Only the pointer and the colour space are checked here; size and refresh rate go out as
    // given, and the status from Ask() tells whether the request went through.
    if (mode == nullptr || !bitmaps_support_space(static_cast<color_space>(mode->space)))
        return Y_BAD_VALUE;
    YMessage request(kDsSetScreen);
    request.AddInt32("width", mode->virtual_width);
    request.AddInt32("height", mode->virtual_height);
    request.AddInt32("color_space", static_cast<int32>(mode->space));
    request.AddFloat("refresh", mode->refresh);
    request.AddBool("commit", makeDefault);
    return Ask(&request, nullptr);
}

status_t YScreen::GetModeList(display_mode** modes, uint32* count) const
{
    if (modes == nullptr || count == nullptr)
        return Y_BAD_VALUE;
    YMessage reply;
    if (!Info(&reply))
        return Y_NO_INIT;
    uint32 supported = 0;
    reply.FindUInt32("spaces", &supported);
    float refresh = 60;
    reply.FindFloat("refresh", &refresh);
    // The first pass counts the supported modes to size the array, and the second fills it. Both
    // must apply the same test, or i would run past the allocation.
    size_t n = 0;
    for (const SpaceRow& row : kSpaces) {
        for (uint32 bit : row.bits)
            n += (supported & bit) != 0;
    }
    *modes = static_cast<display_mode*>(calloc(n == 0 ? 1 : n, sizeof(display_mode)));
    // At least one element is requested, so null can only mean a lack of memory. The array comes
    // from calloc(), so the caller releases it with free().
    if (*modes == nullptr)
        return Y_NO_MEMORY;
    size_t i = 0;
    for (const SpaceRow& row : kSpaces) {
        for (int depth = 0; depth < 3; depth++) {
            if (!(supported & row.bits[depth]))
                continue;
            (*modes)[i++] = display_mode{uint16(row.width), uint16(row.height), kDepths[depth], refresh};
        }
    }
    *count = static_cast<uint32>(n);
    return Y_OK;
}

status_t YScreen::WaitForRetrace(bigtime_t)
{
    return Y_ERROR;   // no retrace to wait for on a virtual screen
}

status_t set_screen_space(int32 index, uint32 space, bool stick)
{
    int32 width, height;
    color_space colorSpace;
    // The lookup serves as a check that the constant is known; the request then carries the
    // constant itself, not the size.
    if (index != 0 || !screen_space_mode(space, &width, &height, &colorSpace))
        return Y_BAD_VALUE;
    YMessage request(kDsSetScreen);
    request.AddUInt32("space", space);
    request.AddBool("commit", stick);
    return Ask(&request, nullptr);
}

status_t get_screen_space(int32 index, uint32* space)
{
    if (index != 0 || space == nullptr)
        return Y_BAD_VALUE;
    YMessage reply;
    if (!Info(&reply))
        return Y_NO_INIT;
    *space = 0;
    reply.FindUInt32("mode_space", space);
    return Y_OK;
}

status_t set_screen_refresh_rate(int32 index, float rate, bool stick)
{
    if (index != 0)
        return Y_BAD_VALUE;
    // Only the rate is sent along with the commit flag, so the request names no mode.
    YMessage request(kDsSetScreen);
    request.AddFloat("refresh", rate);
    request.AddBool("commit", stick);
    return Ask(&request, nullptr);
}

status_t adjust_crt(int32 index, uint8 x, uint8 y, uint8 width, uint8 height, bool stick)
{
    // The four values are limited to 0 to 100; being unsigned, they need no lower test.
    if (index != 0 || x > 100 || y > 100 || width > 100 || height > 100)
        return Y_BAD_VALUE;
    uint8 crt[4] = {x, y, width, height};
    YMessage request(kDsSetScreen);
    request.AddData("crt", Y_RAW_TYPE, crt, 4);
    request.AddBool("commit", stick);
    return Ask(&request, nullptr);
}
