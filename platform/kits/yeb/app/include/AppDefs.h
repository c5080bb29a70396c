#pragma once
// The platform's own message codes, and the application kit's constants.

#include "ground/Types.h"

enum : uint32 {
    // application
    Y_ABOUT_REQUESTED = '_ABR',
    Y_APP_ACTIVATED = '_ACT',      // "active" (bool)
    Y_ARGV_RECEIVED = '_ARG',      // "argc" (int32), "argv" (strings), "cwd" (string)
    Y_QUIT_REQUESTED = '_QRQ',     // "_shutdown_" (bool) at shutdown
    Y_READY_TO_RUN = '_RTR',
    Y_REFS_RECEIVED = '_RRC',      // "refs" (entry_ref)
    Y_PULSE = '_PUL',
    Y_SILENT_RELAUNCH = 'AREL',

    // answers
    Y_NO_REPLY = '_NRP',           // the automatic answer of a message deleted unanswered
    Y_REPLY = 'RPLY',
    Y_MESSAGE_NOT_UNDERSTOOD = 'MNOT',

    // interface events
    Y_KEY_DOWN = '_KYD',
    Y_KEY_UP = '_KYU',
    Y_UNMAPPED_KEY_DOWN = '_UKD',
    Y_UNMAPPED_KEY_UP = '_UKU',
    Y_MODIFIERS_CHANGED = '_MCH',
    Y_MOUSE_DOWN = '_MDN',
    Y_MOUSE_UP = '_MUP',
    Y_MOUSE_MOVED = '_MMV',
    Y_MOUSE_WHEEL_CHANGED = '_MWC',
    Y_MOUSE_ENTER_EXIT = '_MEX',
    Y_VIEW_MOVED = '_VMV',
    Y_VIEW_RESIZED = '_VRS',
    Y_WINDOW_ACTIVATED = '_WAC',
    Y_WINDOW_MOVED = '_WMV',
    Y_WINDOW_RESIZED = '_WRS',
    Y_WINDOW_ZOOM = '_WZM',
    Y_MINIMIZE = '_WMN',
    Y_ZOOM = '_WZM',
    Y_WORKSPACE_ACTIVATED = '_WAK',
    Y_WORKSPACES_CHANGED = '_WCG',
    Y_SCREEN_CHANGED = '_SCH',
    Y_PANEL_CLOSED = '_CNC',
    Y_SHOW_HIDE_NOTICE = '_SDH',

    // edit commands and data
    Y_CUT = 'CCUT',
    Y_COPY = 'COPY',
    Y_PASTE = 'PSTE',
    Y_SELECT_ALL = 'SALL',
    Y_UNDO = 'UNDO',
    Y_SIMPLE_DATA = 'DATA',
    Y_MIME_DATA = 'MIME',
    Y_ARCHIVED_OBJECT = 'ARCV',
    Y_CLIPBOARD_CHANGED = 'CLCH',
    Y_NODE_MONITOR = 'NDMN',
    Y_QUERY_UPDATE = 'QUPD',
    Y_SAVE_REQUESTED = 'SAVE',
    Y_CANCEL = '_CNC',
    Y_INVALIDATE = '_IVL',
    Y_CONTROL_INVOKED = 'CIVK',
    Y_CONTROL_MODIFIED = 'CMOD',

    // scripting
    Y_GET_PROPERTY = 'PGET',
    Y_SET_PROPERTY = 'PSET',
    Y_CREATE_PROPERTY = 'PCRT',
    Y_DELETE_PROPERTY = 'PDEL',
    Y_COUNT_PROPERTIES = 'PCNT',
    Y_EXECUTE_PROPERTY = 'PEXE',
    Y_GET_SUPPORTED_SUITES = 'SUIT',
};

// Ports of loopers hold this many messages unless a looper asks for another capacity.
#define Y_LOOPER_PORT_DEFAULT_CAPACITY 200

// Handler tokens in messages and messengers.
enum : int32 {
    Y_NULL_TOKEN = -1,
    Y_PREFERRED_TOKEN = -2,   // the target looper's preferred handler
};
