#pragma once
// Minesweeper's message codes, its pop-up menu and the sizes of its windows,
// each named once.

#include "AppDefs.h"
#include "Rect.h"
#include "ground/Types.h"

namespace mines {

inline constexpr const char* kSignature = "application/x-vnd.Yeb-BOMB";

// Commands of the pop-up menu and the game window's shortcuts.
enum : uint32 {
    kNewGame = 1,
    kPause = 2,
    kBeginner = 3,
    kIntermediate = 4,
    kExpert = 5,
    kCustom = 6,
    kBestTimes = 7,
};

struct MenuEntry {
    const char* label;
    uint32 what;
    char shortcut;   // with the command key; 0 for none
    bool separatorAfter;
};

// The pop-up menu, in its order; "Pause" and "Custom..." start disabled.
inline constexpr MenuEntry kMenu[] = {
    {"About Minesweeper...", Y_ABOUT_REQUESTED, 0, true},
    {"New Game", kNewGame, 'N', false},
    {"Pause", kPause, 'P', true},
    {"Beginner", kBeginner, 'B', false},
    {"Intermediate", kIntermediate, 'I', false},
    {"Expert", kExpert, 'E', false},
    {"Custom...", kCustom, 0, true},
    {"Best Times...", kBestTimes, 'T', false},
    {"Quit Minesweeper", Y_QUIT_REQUESTED, 'Q', false},
};

struct Level {
    int16 columns;
    int16 rows;
    int16 mines;
};

// The levels of the commands kBeginner, kIntermediate and kExpert.
inline constexpr Level kLevels[] = {{8, 8, 10}, {16, 16, 40}, {30, 16, 99}};

// The game window: its corner when none is stored, and how far a window
// that would leave the screen is kept from its edge.
inline constexpr float kDefaultLeft = 82;
inline constexpr float kDefaultTop = 25;
inline constexpr float kScreenMargin = 10;

// The field view: cells of 16 pixels from (11, 53); the view is 22 wider
// and 64 higher than its cells.
inline constexpr int kCell = 16;
inline constexpr int kFieldLeft = 11;
inline constexpr int kFieldTop = 53;
inline constexpr int kExtraWidth = 22;
inline constexpr int kExtraHeight = 64;
inline constexpr int kFaceSize = 26;
inline constexpr int kFaceTop = 14;
inline constexpr int kDigitWidth = 13;
inline constexpr int kDigitHeight = 23;

inline int ViewWidth(int columns) { return kCell * columns + kExtraWidth; }
inline int ViewHeight(int rows) { return kCell * rows + kExtraHeight; }

// The name window of a new record and the Best Times window.
inline constexpr float kFastWidth = 200;
inline constexpr float kFastHeight = 114;
inline constexpr YRect kFastNameFrame(7, 53, 193, 65);
inline constexpr YRect kFastButtonFrame(62, 81, 137, 104);
inline constexpr size_t kNameLimit = 246;
enum : uint32 { kFastOK = 1, kFastName = 2 };

inline constexpr float kBestWidth = 380;
inline constexpr float kBestHeight = 145;
inline constexpr YRect kBestResetFrame(209, 115, 284, 138);
inline constexpr YRect kBestOKFrame(294, 115, 369, 138);
enum : uint32 { kBestReset = 1, kBestOK = 2 };

// A frame of that size centred on `over`, kept `kScreenMargin` inside the
// screen.
YRect CentredFrame(YRect over, float width, float height, YRect screen);

}   // namespace mines
