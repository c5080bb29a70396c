/*
 * Translates between resolutions, colour depths and the bit codes for screen spaces, works out
 * window and picture geometry, and reads the command line. kSpaceRows is at the centre: the row
 * stands for the resolution and the column for the depth, and the lookups, the error text and the
 * parser all go through it. Nothing here changes the screen or keeps state between calls; results
 * are returned or written through the caller's pointers.
 */
#include "ScreenSpaces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace screen {

// The three codes of a row follow the order of kDepthTexts and DepthColumn: 8, 16, 32. Each code
// is a single bit and occurs once, so FindSpace can have only one answer. The last number must not
// be 0, which CurrentSpace uses for no match.
const SpaceRow kSpaceRows[kSpaceRowCount] = {
    {"640x480", "640 x 480", 640, 480, {0x1, 0x20, 0x400}, 83},
    {"800x600", "800 x 600", 800, 600, {0x2, 0x40, 0x800}, 84},
    {"1024x768", "1024 x 768", 1024, 768, {0x4, 0x80, 0x1000}, 85},
    {"1152x900", "1152 x 900", 1152, 900, {0x8000, 0x10000, 0x20000}, 86},
    {"1280x1024", "1280 x 1024", 1280, 1024, {0x8, 0x100, 0x2000}, 87},
    {"1600x1200", "1600 x 1200", 1600, 1200, {0x10, 0x200, 0x4000}, 88},
};
const char* const kDepthTexts[3] = {"8", "16", "32"};

const char* const kUsageText =
    "Screen Preferences\n"
    "Usage: Screen [-f] [-nogui] [-res <resolution> <depth>] [-ref <rate>]\n"
    "\n\t-f\tForce changes - no warnings issued if resolution or refresh\n"
    "\t\tcould potentially damage your monitor.\n\n"
    "\t-nogui\tDo not create the user interface; exit immediately after executing\n\n"
    "\t\tcommand line changes.\n"
    "\t-res \tSet the resolution and color depth to the specified values\n"
    "\t\tValid resolution values are: 640x480 800x600 1024x768 1280x1024\n"
    "\t\t\t\t\t\t 1600x1200\n"
    "\t\tValid color depth values are: 8 16 32\n\n"
    "\t-ref\tSet the refresh rate; values normally between 56 and 84 Hz\n\n";

DepthClass DepthClassOf(color_space space)
{
    // Only the low 12 bits decide, so 0x2008 falls in the same class as 8, which is k32.
    switch (uint32(space) & 0xfff) {
        case 2:
        case 4:
            return DepthClass::k8;
        case 5:
        case 16:
            return DepthClass::k16;
        case 3:
        case 8:
            return DepthClass::k32;
        default:
            return DepthClass::kNone;
    }
}

int DepthColumn(DepthClass depth)
{
    switch (depth) {
        case DepthClass::k8:
            return 0;
        case DepthClass::k16:
            return 1;
        case DepthClass::k32:
        // An unknown depth shares the 32-bit column, so the result is always a valid index.
        case DepthClass::kNone:
            return 2;
    }
    return 2;
}

uint32 SpaceOf(int row, DepthClass depth)
{
    // The row is not checked: a -1 from RowOfFrame has to be caught first, as CurrentSpace does.
    return kSpaceRows[row].spaces[DepthColumn(depth)];
}

// Finds the row and column of a code: 0x80 gives row 2, column 1, which is 1024 by 768 at 16 bits.
// Without a match it returns false and leaves both outputs untouched.
bool FindSpace(uint32 space, int* row, int* column)
{
    for (int r = 0; r < kSpaceRowCount; r++) {
        for (int c = 0; c < 3; c++) {
            if (kSpaceRows[r].spaces[c] == space) {
                *row = r;
                *column = c;
                return true;
            }
        }
    }
    return false;
}

int RowOfFrame(YRect frame)
{
    // The edges of a frame are inclusive, so a screen from 0 to 639 is 640 wide.
    int32 width = int32(frame.right - frame.left + 1);
    int32 height = int32(frame.bottom - frame.top + 1);
    for (int r = 0; r < kSpaceRowCount; r++) {
        // A width of 1152 matches with a height of 864 as well as the 900 in the table.
        if (width == kSpaceRows[r].width
            && (height == kSpaceRows[r].height || (width == 1152 && height == 864)))
            return r;
    }
    return -1;
}

void CurrentSpace(YRect frame, color_space colorSpace, uint32* space, int32* itemCode)
{
    int row = RowOfFrame(frame);
    // For a size not in the table only itemCode is set, to 0, and space keeps its old value;
    // callers should look at itemCode first.
    if (row < 0) {
        *itemCode = 0;
        return;
    }
    *space = SpaceOf(row, DepthClassOf(colorSpace));
    *itemCode = kSpaceRows[row].itemCode;
}

std::string SorryText(uint32 space)
{
    int row = 0, column = 0;
    // A code that is not in the table gives an empty string instead of a message.
    if (!FindSpace(space, &row, &column))
        return std::string();
    char text[128];
    snprintf(text, sizeof(text), "Sorry!  %s at %s-bits/pixel is not supported on this device.",
        kSpaceRows[row].text, kDepthTexts[column]);
    return text;
}

namespace {

// The window's place along one side as a fraction of the room it had there,
// 0 (the left or top edge) when it had none: a screen no larger than the
// window gave a division by zero (a window moved to infinity, its views
// sized to NaN), and one smaller a fraction of the wrong sign that threw the
// window off the next screen.
float PlaceFraction(float place, float room)
{
    return room > 0 ? place / room : 0;
}

// The place for that fraction of the new room; a window larger than the
// screen keeps its left-top corner (and so its tab) on it.
float PlaceIn(float room, float fraction)
{
    // Adding 0.5 before the cut rounds a place to the nearest whole pixel.
    return std::trunc(std::max(room, 0.0f) * fraction + 0.5f);
}

}   // namespace

// Keeps the window's share of the free room when the screen changes size. A window with a Width()
// of 357 at left 221 on an 800 wide screen has 442 of room and a fraction of 0.5; at 1024 the room
// is 666, so it moves to 333.
YPoint RelativePosition(YRect window, YRect last, YRect now)
{
    float fractionX = PlaceFraction(window.left, last.Width() - window.Width());
    float fractionY = PlaceFraction(window.top, last.Height() - window.Height());
    return YPoint(PlaceIn(now.Width() - window.Width(), fractionX),
        PlaceIn(now.Height() - window.Height(), fractionY));
}

// Draws the screen at a sixteenth of its size, centred in an area of 130 by 120 that starts at
// (10, 10). A 640 by 480 frame becomes 40 by 30 with its corner at (55, 55).
YRect MonitorPicture(YRect frame)
{
    int32 w = int32(frame.right - frame.left + 1) / 16;
    int32 h = int32(frame.bottom - frame.top + 1) / 16;
    int32 l = (130 - w) / 2 + 10;
    int32 t = (120 - h) / 2 + 10;
    return YRect(l, t, l + w, t + h);
}

// Spreads the positions 0 to width - 1 over the byte range: position 64 of 128 gives 128. The
// position must stay below width, since 128 of 128 makes 256 and wraps to 0, and width must not be
// 0.
uint8 RampValue(int32 i, int32 width)
{
    return uint8(int32(256.0f / float(width) * float(i)));
}

// Returns the actions in the order of the arguments, skipping the program name and words it does
// not know. For example, "-f -res 800x600 16" gives kForce and then kResolution with space 0x40.
std::vector<CommandAction> ParseCommandLine(int32 argc, const char* const* argv)
{
    std::vector<CommandAction> actions;
    for (int32 i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (strcmp(arg, "-res") == 0) {
            // The values are read only where the argument list has them.
            if (i + 1 >= argc)
                continue;
            int row = -1;
            for (int r = 0; r < kSpaceRowCount; r++) {
                if (strcmp(argv[i + 1], kSpaceRows[r].text) == 0)
                    row = r;
            }
            // Only the unknown resolution is skipped here; a depth after it is read as the next
            // argument, matches no option and drops out.
            if (row < 0) {
                i++;
                continue;
            }
            // Whatever follows the resolution is taken as the depth, and one other than 8, 16 or
            // 32 adds no action.
            i += 2;
            if (i >= argc)
                continue;
            for (int c = 0; c < 3; c++) {
                if (strcmp(argv[i], kDepthTexts[c]) == 0)
                    actions.push_back({CommandAction::kResolution, kSpaceRows[row].spaces[c], 0});
            }
        } else if (strcmp(arg, "-ref") == 0) {
            if (i + 1 >= argc)
                continue;
            // atof gives 0 for text that is not a number, so the rate in the action can be 0.
            actions.push_back({CommandAction::kRefresh, 0, float(atof(argv[++i]))});
        } else if (strcmp(arg, "-nogui") == 0) {
            actions.push_back({CommandAction::kNoGui});
        } else if (strcmp(arg, "-f") == 0) {
            actions.push_back({CommandAction::kForce});
        } else if (strcmp(arg, "--help") == 0) {
            actions.push_back({CommandAction::kHelp});
        }
    }
    return actions;
}

}   // namespace screen
