#pragma once
// Screen's model, apart from its windows: the eighteen screen spaces and
// their texts, the depth classes of colour spaces, the current space of a
// screen, the window's relative place across screen sizes, the monitor
// picture's rectangle, the colour ramps' values and the command line.

#include "GraphicsDefs.h"
#include "Rect.h"

#include <string>
#include <vector>

namespace screen {

enum class DepthClass { k8, k16, k32, kNone };

struct SpaceRow {
    const char* text;       // "640x480", as the command line and the alerts write it
    const char* menuLabel;  // "640 x 480"
    int32 width;
    int32 height;
    uint32 spaces[3];       // 8, 16 and 32 bits a pixel
    int32 itemCode;         // the resolution menu's message
};
constexpr int kSpaceRowCount = 6;
extern const SpaceRow kSpaceRows[kSpaceRowCount];
extern const char* const kDepthTexts[3];   // "8", "16", "32"

constexpr uint32 kHighResolutionSpaces = 0x3E318;
constexpr uint32 kDefaultSpace = 0x1;   // 640x480, 8 bits
constexpr float kDefaultRate = 60.1f;

DepthClass DepthClassOf(color_space space);
// The column of a depth class in the table (class none takes 32 bits).
int DepthColumn(DepthClass depth);
// The space of a row at a depth class.
uint32 SpaceOf(int row, DepthClass depth);
// The row and depth column of a space bit; false for no known space.
bool FindSpace(uint32 space, int* row, int* column);
// The row whose size the screen frame has (1152 x 864 counts as 1152x900),
// or -1.
int RowOfFrame(YRect screenFrame);
// The current space and its resolution item code from the screen's frame
// and colour space; the item code is 0 (and *space untouched) when the
// size is in no row.
void CurrentSpace(YRect screenFrame, color_space colorSpace, uint32* space, int32* itemCode);
// "Sorry!  %s at %s-bits/pixel is not supported on this device." for a space.
std::string SorryText(uint32 space);

// Where a window goes when the screen changes from `last` to `now`, keeping
// its place relative to the screen's edges.
YPoint RelativePosition(YRect window, YRect last, YRect now);
// The monitor picture P for a screen frame (1/16 of its size, centred in
// the monitor area).
YRect MonitorPicture(YRect screenFrame);
// The value of ramp column i of a ramp `width` columns wide.
uint8 RampValue(int32 i, int32 width);

// The command line, as the actions it asks for, in order.
struct CommandAction {
    enum Kind { kResolution, kRefresh, kNoGui, kForce, kHelp } kind;
    uint32 space = 0;
    float rate = 0;
};
std::vector<CommandAction> ParseCommandLine(int32 argc, const char* const* argv);
// The usage text of "--help".
extern const char* const kUsageText;

}   // namespace screen
