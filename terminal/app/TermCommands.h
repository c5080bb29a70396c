#pragma once
// The Terminal program's message codes, signature and sizes.

#include "ground/Types.h"

namespace term {

inline constexpr const char* kSignature = "application/x-vnd.Yeb-VUVA";

enum : uint32 {
    kNext = 'next',
    kNew = 0x006E6577,   // 'new'
    kActivate = 'acti',
    kCopy = 'copy',
    kPaste = 'pste',
    kSelectAll = 'sela',
    kClearAll = 'clrh',
    kSize80x24 = 1920,
    kSize80x25 = 2000,
    kSize132x24 = 3168,
    kSize132x25 = 3300,
    kFontName = 'fnam',
    kFontSize = 'fsiz',
    kTabWidth = 'tabs',
    kColor = 'colr',
    kSaveDefaults = 'save',
    kSaveFile = 'Save',
    kSaveTo = 'SAVE',
    kPreferences = 'pref',
    kSync = 'sync',
    kEdit = 'edit',
    kSize = 'size',
    kEndOfInput = 0xFFFFFFFFu,
    kPanelSend = 'send',
    kScrollTick = 't',
};

// The view's default size in pixels, the border around it and the scroll
// bar beside it.
inline constexpr float kViewWidth = 560;
inline constexpr float kViewHeight = 374;
inline constexpr float kBorder = 3;
inline constexpr float kScrollBarWidth = 14;

}   // namespace term
