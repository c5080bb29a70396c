#pragma once
// Menu's messages.

#include <ground/Types.h>

namespace menuprefs {

constexpr char kSignature[] = "application/x-vnd.Yeb-GGUI";

enum : uint32 {
    kFontChosen = 'ffac',         // "familyName", "styleName"
    kFontSize = 'fsiz',
    kClickToOpen = 'stik',
    kAlwaysShowTriggers = 'trig',
    kColorScheme = 'bkgc',
    kSeparatorStyle = 'seps',     // int32 "style"
    kDefaults = 'rset',
    kRevert = 'rvrt',
    kLiveColor = 'ctcc',          // int32 "color", packed
    kColorChanged = 'cchg',       // from the control, or "RGBColor" for a dropped colour
    kColorRevert = 'crvt',
    kColorDefault = 'dftc',
};

constexpr const char* kFrameAttribute = "_menu_wd_r";

}   // namespace menuprefs
