#pragma once
// calah's message codes, colours and the lines it writes to the engine,
// each named once. Every data field of calah's messages has the empty name.

#include "GraphicsDefs.h"
#include "RNode.h"
#include "ground/Types.h"

namespace calah {

inline constexpr const char* kSignature = "application/x-vnd.Yeb-CALA";

enum : uint32 {
    kEndOfInput = RNODE_END_OF_INPUT,
    kLine = 0,            // a line of the engine, or the request for the next one
    kDepthOn = 'dena',    // depth changes allowed
    kDepthOff = 'ddis',   // the player moved: depth changes forbidden
    kHuman = 'humn',      // the player's turn
    kMachine = 'mach',    // the engine's turn
    kTick = 'tick',       // the engine's tick line, or none: clear the speed
    kProspects = 'prob',  // the prospects word, or none: clear it
    kStones = 'ston',     // the stone count under the mouse
    kActive = 'actv',     // the window was activated or deactivated
    kDepthNew = 'dnew',   // the depth control's new depth
    kMenu = 'menu',       // a menu item, its label in the text field
    kRules = 'rule',      // open a rules window
    kEnable = 'enab',     // to the depth control
    kDisable = 'disa',
};

// The field name of every data field.
inline constexpr const char* kField = "";

inline constexpr rgb_color kBackground = {255, 220, 180, 255};

// Writes one line to the engine (standard output), flushed at once.
void WriteToEngine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}   // namespace calah
