#pragma once
// The message codes and field names the browser's windows and views send one
// another, as one table.

#include <ground/Types.h>

enum : uint32 {
    // Application.
    kMsgOpenFilePanel = 'opnf',
    kMsgWindowClosed = 'wdel',
    kMsgWindowActivated = 'wact',
    kMsgWritePrefs = 'Wprf',
    kMsgRelayoutAll = 'RAll',

    // A URL for a view, a frame, the whole area or a new window.
    HM_ANCHOR = 'htms',
    // Form controls: submit and reset.
    HM_SUBMIT_FORM = 0x666F728C,
    HM_RESET_FORM = 0x666F7289,

    // Navigation, from the location strip's buttons and the shortcuts.
    kMsgBack = 100,
    kMsgForward = 101,
    kMsgStop = 102,
    kMsgReload = 103,

    // The page view.
    kMsgSaveLinkAnswer = 'slnk',
    kMsgFind = 'find',
    kMsgFindAgain = 'fndg',
    kMsgDropped = 'DATA',
    kMsgCut = 'CCUT',
    kMsgCopy = 'COPY',
    kMsgPaste = 'PSTE',
    kMsgClear = 'cler',
    kMsgSelectAll = 'SALL',
    kMsgSave = 'save',
    kMsgDumpGlyphs = 'dmpg',
    kMsgAddBookmark = 'adbk',
    kMsgOpenBookmark = 'opbk',
    kMsgPrint = 'dpnt',
    kMsgShowHTML = 'ophm',
    kMsgRelayoutView = 'RlVw',
    kMsgEncodingISO1 = 'ISO1',
    kMsgEncodingMacRoman = 'MacR',
    kMsgEncodingAutoJapanese = 'AutJ',
    kMsgEncodingShiftJIS = 'SJIS',
    kMsgEncodingEUC = 'EUC!',

    // The link menu.
    kMsgLinkOpen = 'hopn',
    kMsgLinkNewWindow = 'holn',
    kMsgLinkBookmark = 'habm',
    kMsgLinkSave = 'hsav',
    kMsgLinkCopy = 'hcpy',

    // Location field and status strip.
    kMsgSetURLText = 'html',
    kMsgProgress = 'prog',
    kMsgProgressText = 'prgs',

    // The browser window's menus.
    kMsgNewWindow = 'onew',
    kMsgOpenLocation = 'opnl',
    kMsgClose = 'clos',
    kMsgShowBookmarks = 'SBkm',
    kMsgPreferences = 'Prf!',

    // The small windows.
    kMsgLocationOpen = 'loca',
};

// The encodings a view shows a page in (the text conversions, plus 256 for
// Japanese auto-detection).
enum : uint32 {
    kEncodingISO1 = 0,
    kEncodingMacRoman = 10,
    kEncodingShiftJIS = 11,
    kEncodingEUC = 12,
    kEncodingAutoJapanese = 256,

    // The movie window and its looper.
    kMsgMoviePlay = 'qtpl',
    kMsgMoviePause = 'qtps',
    kMsgMovieTick = 'xxxx',
    kMsgMovieBack = 'qtbk',
    kMsgMovieForward = 'qtfw',
    kMsgMovieKill = 'kill',
    kMsgMovieProgress = 'qtth',
};

// Load states a view reports (the engine's StoreStatus values).
constexpr const char kStartupURL[] = "lumbra:Startup.html";
