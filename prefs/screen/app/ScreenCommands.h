#pragma once
// Screen's messages and the two confirmation settings every part reads.

#include <ground/Types.h>

#include <atomic>

namespace screen {

constexpr char kSignature[] = "application/x-vnd.Yeb-SCRN";

enum : uint32 {
    kRefreshMessage = 60,        // "value" (slider) or "Cmd Line Refresh Value" (Hz)
    kDefaultResolution = 61,
    kDefaultRefreshRate = 62,
    kDefaultPosition = 63,
    kConfirmChangesItem = 64,
    kConfirmHighResolutionItem = 65,
    kConfirmed = 1,              // the confirmation window's "OK"
    kSetSpace = 'STRS',          // "Resolution" (int32)
    kShowPopup = 'SHPP',         // "Popup Position" (YPoint)
    // Ours: posted to the window by a start without the user interface; the
    // window asks the application to quit once the command line's changes
    // queued before it are done.
    kQuitAfterChanges = 'SCqc',
};

// Whether changes must be confirmed, and whether high resolutions warn
// first. Both start on with every start.
extern std::atomic<bool> gConfirmChanges;
extern std::atomic<bool> gConfirmHighResolution;

}   // namespace screen
