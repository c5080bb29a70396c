#pragma once
// Flight's message codes, window titles, frames and sizes, named once.

#include "InterfaceDefs.h"
#include "Rect.h"

#include "ground/Types.h"

inline constexpr const char* kFlSignature = "application/x-vnd.Yeb-FSIM";

// The commands of the menus.
enum : uint32 {
    kFlJoinNetGame = 2000,
    kFlPlayGame = 2001,
    kFlPlayNetGame = 2002,
    kFlPause = 2003,
    kFlResume = 2004,
    kFlAbort = 2005,
    kFlSecondPlayer = 2006,
    kFlAbortSecondPlayer = 1000,
    kFlYellowTeam = 2100,
    kFlPurpleTeam = 2101,
    kFlSmallWorld = 2102,
    kFlMediumWorld = 2103,
    kFlBigWorld = 2104,
    kFlCrashOnGround = 2105,
    kFlMap = 3000,
    kFlWidestView = 3001,
    kFlNarrowestView = 3005,
    kFlKeyboard = 4000,
    kFlLowerJoystick = 4001,
    kFlUpperJoystick = 4003,
};
// Between the windows: update your menus (the game's state changed).
inline constexpr uint32 kFlUpdateMenus = 'FLum';

inline constexpr const char* kFlMenuBarName = "YG";
inline constexpr const char* kFlFirstTitle = "Flight";
inline constexpr const char* kFlSecondTitle = "Second Player";
inline constexpr const char* kFlFirstMapTitle = "Flight Map";
inline constexpr const char* kFlSecondMapTitle = "Second Map";

inline const YRect kFlFirstFrame(70, 2, 529, 297);
inline const YRect kFlSecondFrame(70, 305, 529, 599);
inline constexpr float kFlMinWidth = 80, kFlMaxWidth = 800, kFlMinHeight = 60, kFlMaxHeight = 600;
inline constexpr uint32 kFlWindowFlags = Y_NOT_CLOSABLE | Y_NOT_ZOOMABLE;
inline constexpr uint32 kFlMapFlags = Y_NOT_CLOSABLE | Y_NOT_ZOOMABLE | Y_NOT_RESIZABLE;
// The map window: right of the game window and lower, 255 x 255.
inline constexpr float kFlMapLeft = 10, kFlMapDown = 30, kFlMapSize = 255;

// The largest picture a view draws.
inline constexpr int32 kFlMaxPictureWidth = 800, kFlMaxPictureHeight = 600;
// Focal length per frame width, "Widest view" to "Narrowest view".
inline constexpr float kFlFocalFactors[5] = {0.6f, 0.73f, 0.9f, 1.15f, 1.5f};

// The world a joining client shows until the server's first frame.
inline constexpr int32 kFlPlaceholderSize = 32;
inline constexpr uint32 kFlPlaceholderWorldSeed = 3570564;
inline constexpr uint32 kFlPlaceholderGameSeed = 84651;

inline constexpr uint8 kFlYellow = 1, kFlPurple = 0;
