#pragma once
// Porterly's message codes: the status window's menu commands and the
// replies of its panels.

#include "ground/Types.h"

namespace porterly {

enum : uint32 {
    kRunServer = 'PTrs',
    kClearHitCounter = 'PTch',
    kSelectWebDirectory = 'PTsd',
    kLogToConsole = 'PTlc',
    kClearConsoleLog = 'PTcc',
    kLogToFile = 'PTlf',
    kSetLogFile = 'PTsl',
    kClearLogFile = 'PTcf',
    kSaveConsole = 'PTsc',
    kSaveConsoleSelection = 'PTss',
    // Replies of the console save panels.
    kConsoleSaveChosen = 'SvCn',
    kSelectionSaveChosen = 'ScSl',
    // The hit listener's news of a new count.
    kHitsChanged = 'PThc',
};

constexpr const char* kSignature = "application/x-vnd.Yeb-PRLY";

}   // namespace porterly
