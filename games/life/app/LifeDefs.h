/*
 * Holds the message codes that the controls post and the configuration window switches on, and the
 * geometry from which the window and its controls are laid out. Positions count from the parent
 * view's corner, not from the screen's.
 */
#pragma once
// Life's message codes, texts and the configuration window's frames, named
// once.

#include "GraphicsDefs.h"
#include "Point.h"
#include "Rect.h"

#include "ground/Types.h"

inline constexpr const char* kLifeSignature = "application/x-vnd.Yeb-LIFE";

inline constexpr uint32 kLifeGo = 'go';
inline constexpr uint32 kLifeThreads = 'thrd';
inline constexpr uint32 kLifePattern = 'patt';
inline constexpr uint32 kLifeActivate = 'acti';

inline constexpr const char* kLifeConfigurationTitle = "Life Configuration";
// Rectangles include both edges, so 0 to 190 covers 191 pixels.
inline const YRect kLifeConfigurationFrame(0, 0, 190, 190);
inline constexpr float kLifeWindowOffset = 100;
inline const rgb_color kLifePanelColour = {220, 220, 220, 255};

// The Start button.
inline constexpr const char* kLifeStartLabel = "Start";
inline const YPoint kLifeStartPosition(62, 145);
inline constexpr float kLifeStartWidth = 70, kLifeStartHeight = 30;

// The thread count: 1 to 8, 2 at first, in a box at (10, 10).
inline constexpr int32 kLifeMinThreads = 1, kLifeMaxThreads = 8, kLifeFirstThreads = 2;
inline constexpr const char* kLifeThreadsLabel = "Thread Count";
inline const YPoint kLifeThreadsPosition(10, 10);
inline constexpr float kLifeThreadsBoxWidth = 170, kLifeThreadsBoxHeight = 60;
// Measured inside the thread box: the value starts at 10 + 30 = 40 in the window, and the slider
// covers 70 to 150 of the box's 170.
inline const YPoint kLifeValuePosition(30, 25);
inline constexpr float kLifeValueWidth = 20, kLifeValueHeight = 21, kLifeValueFontSize = 21;
inline const YPoint kLifeSliderPosition(70, 25);
inline constexpr float kLifeSliderWidth = 80, kLifeSliderHeight = 14;

// The scenario selector at (15, 100).
inline constexpr const char* kLifeScenarioLabel = "Scenario:";
inline const YPoint kLifeSelectorPosition(15, 100);
inline constexpr float kLifeSelectorWidth = 160, kLifeSelectorHeight = 24;
inline const YPoint kLifeScenarioLabelPosition(0, 2);
inline constexpr float kLifeScenarioLabelWidth = 49, kLifeScenarioLabelHeight = 16;
// Measured inside the selector: the bar ends at 52 + 100 = 152 of 160, and Obj::AllAttached widens
// the selector once the bar is wider than 107.
inline const YPoint kLifeMenuBarPosition(52, 2);
inline constexpr float kLifeMenuBarWidth = 100, kLifeMenuBarHeight = 20;
