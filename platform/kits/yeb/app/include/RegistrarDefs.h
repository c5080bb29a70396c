#pragma once
// The registrar's protocol, written once: the signatures, names and request
// codes that the registrar serves and that the roster, clipboard and MIME
// clients of this kit send. Every request is a YMessage whose what is one of
// the codes below, sent to the registrar's application port (found by
// ROSTER_PORT_NAME) or, for 151 and 152, to a clipboard's messenger.
//
// Which kit call sends what:
//   YApplication (construction)  113 then 114 when launched by the roster,
//                                else 111 with its own file's launch flags
//   YApplication (destruction)   112
//   YRoster::Launch              116/118 (running?), 110, load_image, 119,
//                                resume; 115 when the start fails
//   YRoster::FindApp             MIME database, 186 for untyped files
//   YRoster::IsRunning, TeamFor  116
//   YRoster::GetAppInfo...       118 (team, signature, "active", ref)
//   YRoster::GetAppList          117
//   YRoster::ActivateApp         the display server, then 120
//   YRoster::Broadcast           122
//   YRoster::Shutdown            301 / 302
//   YRoster visible flag         160 / 161
//   YMessenger(signature)        116 and 118
//   YClipboard                   150 (constructor), 151 (Lock), 152 (Commit)
//   update_mime_info, create_app_meta_mime   183
//   YMimeType::GuessMimeType     186
//   YMimeType::GetSupportingApps 187
//   YMimeType::SetSupportedTypes 189, SetFileExtensions 190

#include "ground/Types.h"

#define ROSTER_MIME_SIG "application/x-vnd.Yeb-ROST"
#define ROSTER_PORT_NAME "_roster_port_"
#define ROSTER_THREAD_NAME "_roster_thread_"
#define TASK_BAR_MIME_SIG "application/x-vnd.Yeb-DKRL"
// The task bar stands in the screen's top right corner, this wide (or as
// wide as a narrower screen), above every window.
#define TASK_BAR_WIDTH 160
#define KERNEL_MIME_SIG "application/x-vnd.Yeb-kernel"

// The longest signature the roster keeps (its entries hold 240 bytes).
#define ROSTER_MAX_SIGNATURE_LENGTH 239

enum : uint32 {
    // roster (answered with ROSTER_REPLY)
    ROSTER_PRE_REGISTER = 110,       // "mime_sig", "flags", "ref", "port" -> "token", "running"
    ROSTER_ADD_APP = 111,            // "mime_sig", "flags", "team", "thread", "port", "full_reg", "ref" -> "token"
    ROSTER_REMOVE_APP = 112,         // "team"
    ROSTER_PENDING_ENTRY = 113,      // "team", "ref" -> app fields
    ROSTER_COMPLETE_REG = 114,       // "team", "thread", "port"
    ROSTER_REMOVE_TOKEN = 115,       // "token"
    ROSTER_TEAM_FOR = 116,           // "mime_sig" or "ref" -> "result"
    ROSTER_APP_LIST = 117,           // optional "mime_sig" -> "items" (int32 teams as 'RAWT')
    ROSTER_APP_INFO = 118,           // "team" | "mime_sig" | "active" | "ref" -> app fields
    ROSTER_SET_APP = 119,            // "token" with "team", "thread"; or "team" with one value
    ROSTER_ACTIVATE = 120,           // "team" -> "result"
    ROSTER_SYNC = 121,
    ROSTER_BROADCAST = 122,          // "message"
    ROSTER_ACTIVATE_APP = 123,       // "team"
    // clipboards (answered with CLIPBOARD_REPLY)
    CLIPBOARD_FIND = 150,            // "name", optional "transient" -> "messenger"
    CLIPBOARD_READ = 151,            // "count" -> "data", "owner", "count" when changed
    CLIPBOARD_WRITE = 152,           // "data", "owner" -> "count"
    // the visible flag
    ROSTER_GET_VISIBLE = 160,        // -> "visible"
    ROSTER_SET_VISIBLE = 161,        // "visible"
    // MIME requests, 180 to 220 (answered with MIME_REPLY)
    MIME_FIRST_REQUEST = 180,
    MIME_GET_WORKER = 180,
    MIME_SAVE_TABLE = 181,
    MIME_WALK_TABLE = 182,
    MIME_UPDATE = 183,               // "recurse", "all", "force", "app_meta_mime", "hangup_sem", "path", "ref"
    MIME_STARTUP = 184,
    MIME_SET_DESCRIPTION = 185,      // "type"
    MIME_GUESS_TYPE = 186,           // "path" -> "type"
    MIME_SUPPORTING_APPS = 187,      // "type" -> "applications", "yeb:sub", "yeb:super"
    MIME_SET_SUPPORTED_TYPES = 189,  // "sig", "new", "force"
    MIME_SET_EXTENSIONS = 190,       // "type", "old", "new"
    MIME_TASK_ENDED = 200,           // "worker"
    MIME_LAST_REQUEST = 220,
    // shutdown
    ROSTER_SHUTDOWN = 301,
    ROSTER_RESTART = 302,

    // answers
    ROSTER_REPLY = 'rply',
    CLIPBOARD_REPLY = 940,
    MIME_REPLY = 0,
    CLIPBOARD_DATA = 'clip',

    // to the task bar
    TASK_BAR_APP_ADDED = 'BRAS',     // "mime_sig", "team", "flags", "ref"
    TASK_BAR_APP_REMOVED = 'BRAQ',   // "team", "thread"
    TASK_BAR_APP_ACTIVATED = 'BRAW', // "mime_sig", "team", "flags", "ref"
};
