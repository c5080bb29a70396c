#pragma once
// The mail kit's shared definitions: the mail daemon's signature, the
// requests it answers and their fields, the keys of the "mail" section of
// the network settings file, and the status codes of the mail calls and
// of the daemon's sessions. The kit and the daemon both use this header,
// so the protocol is written down once.

#include "ground/Status.h"
#include "ground/Types.h"

#define Y_MAIL_DAEMON_SIGNATURE "application/x-vnd.Yeb-POST"
#define Y_MAIL_TYPE "text/x-email"

// Status codes (signed 32-bit).
enum : status_t {
    Y_MAIL_NO_DAEMON = (status_t)0x80008000,        // the daemon does not run: nothing started
    kMailUserRejected = (status_t)0x80008001,       // the POP3 server refused the user name
    kMailPasswordRejected = (status_t)0x80008002,   // ... the password
    kMailUnknownHost = (status_t)0x80008003,        // no host name, or it cannot be resolved
    kMailCannotConnect = (status_t)0x80008004,      // no connection, or a command was refused
    kMailNoRecipient = (status_t)0x80008006,        // no recipient was accepted
    kMailSendFailed = (status_t)0x80008007,         // at least one message failed to be sent
};

// Requests to the daemon. The three settings requests take an optional
// bool "save" (default true) and answer kMailResultReply with int32 "result".
enum : uint32 {
    kMailCheckNow = 'mnow',        // check without an answer
    kMailCheckSync = 'msyn',       // check; answers "result" and "count"
    kMailSendNow = 'msnd',         // send the queued messages
    kMailAccountRequest = 'msac',
    kMailSmtpRequest = 'mssc',
    kMailNotifyRequest = 'msnt',
    kMailResultReply = 'mrsl',
};

// Fields of the requests.
#define Y_MAIL_FIELD_SAVE "save"
#define Y_MAIL_FIELD_RESULT "result"
#define Y_MAIL_FIELD_COUNT "count"
#define Y_MAIL_FIELD_USER "pop_user_name"
#define Y_MAIL_FIELD_PASSWORD "pop_password"
#define Y_MAIL_FIELD_POP_HOST "pop_host"
#define Y_MAIL_FIELD_REAL_NAME "pop_real_name"
#define Y_MAIL_FIELD_REPLY_TO "pop_reply_to"
#define Y_MAIL_FIELD_DAYS "pop_days"
#define Y_MAIL_FIELD_INTERVAL "pop_interval"
#define Y_MAIL_FIELD_START "pop_start"
#define Y_MAIL_FIELD_END "pop_end"
#define Y_MAIL_FIELD_SMTP_HOST "smtp_host"
#define Y_MAIL_FIELD_ALERT "notify_alert"
#define Y_MAIL_FIELD_BEEP "notify_beep"

// The network settings file's section and keys.
#define Y_MAIL_SECTION "mail"
#define Y_MAIL_KEY_ENABLED "MAIL_ENABLED"
#define Y_MAIL_KEY_USER "USERNAME"
#define Y_MAIL_KEY_PASSWORD "PASSWORD"
#define Y_MAIL_KEY_POP_HOST "POPHOSTNAME"
#define Y_MAIL_KEY_SMTP_HOST "SMTPHOSTNAME"
#define Y_MAIL_KEY_REAL_NAME "REALNAME"
#define Y_MAIL_KEY_REPLY_TO "REPLYTO"
#define Y_MAIL_KEY_DAYS "DAYS"
#define Y_MAIL_KEY_INTERVAL "INTERVAL"
#define Y_MAIL_KEY_START "START"
#define Y_MAIL_KEY_END "END"
#define Y_MAIL_KEY_ALERT "ALERT"
#define Y_MAIL_KEY_BEEP "BEEP"
#define Y_MAIL_KEY_LOG "LOG"
#define Y_MAIL_KEY_WIN_X "WIN_X"
#define Y_MAIL_KEY_WIN_Y "WIN_Y"

// Check days.
enum : int32 {
    Y_CHECK_NEVER = 0,
    Y_CHECK_WEEKDAYS = 1,
    Y_CHECK_DAILY = 2,
    Y_CHECK_CONTINUOUSLY = 3,
};

// Bits of a queued message's MAIL:flags.
enum : int32 {
    Y_MAIL_PENDING = 1,   // waits to be sent
    Y_MAIL_SAVE = 4,      // keep the file once it is sent
};
