// The mail kit's settings calls and the daemon requests.

#include "post/MailSettings.h"

#include "YMessage.h"
#include "YMessenger.h"
#include "sockit/NetSettings.h"
#include "YUTF8.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Lower-case letters only: every printable ASCII password byte plus a key
// byte lands in 0x81..0xF8, never on a control character, a blank, "#" or
// a double quote, so the stored form stays one plain line of the settings
// file.
const char kScrambleKey[] = "postwickkeepsthepopaccountpasswordscrambledinthenetworksettingsfile"
                            "sothatitisnevershowninplaintextwhenthefileisopenedorprintedbyaccident"
                            "thescramblingisnotencryptionbutitkeepsthepasswordoutofsightforcasualreaders"
                            "ofthemailsectionofthenetworksettings";
static_assert(sizeof kScrambleKey <= 256, "the key text fits the caller's 256-byte buffer");

std::string read_text(const char* key, size_t size)
{
    std::string buffer(size, '\0');
    if (!_netconfig_find(Y_MAIL_SECTION, key, buffer.data(), (int)size))
        return "";
    return buffer.c_str();
}

int32 read_number(const char* key, int32 fallback)
{
    char buffer[256];
    if (!_netconfig_find(Y_MAIL_SECTION, key, buffer, sizeof buffer))
        return fallback;
    return (int32)strtol(buffer, nullptr, 0);
}

// The daemon's messenger, invalid when it does not run.
YMessenger daemon_messenger()
{
    return YMessenger(Y_MAIL_DAEMON_SIGNATURE);
}

// Sends a settings request and waits for its answer.
status_t request(const YMessenger& daemon, YMessage* message)
{
    YMessage reply;
    status_t status = daemon.SendMessage(message, &reply);
    if (status != Y_OK)
        return status;
    int32 result = Y_OK;
    if (reply.FindInt32(Y_MAIL_FIELD_RESULT, &result) != Y_OK)
        return Y_BAD_REPLY;
    return result;
}

status_t write_key(const char* key, const char* value)
{
    return set_net_setting(nullptr, Y_MAIL_SECTION, key, value) < 0 ? Y_ERROR : Y_OK;
}

status_t write_number(const char* key, int32 value)
{
    char text[16];
    snprintf(text, sizeof text, "%d", (int)value);
    return write_key(key, text);
}

}   // namespace

void copy_mail_field(char* field, size_t size, const char* text)
{
    if (size == 0)
        return;
    // Never ending inside a UTF-8 character.
    size_t length = text ? utf8_cut_length(text, strlen(text), size - 1) : 0;
    if (length > 0)
        memcpy(field, text, length);
    field[length] = '\0';
}

status_t get_encryption(char* buffer)
{
    if (!buffer)
        return Y_BAD_VALUE;
    memcpy(buffer, kScrambleKey, sizeof kScrambleKey);
    return Y_OK;
}

void scramble_mail_password(const char* password, char* stored, size_t size)
{
    if (size == 0)
        return;
    char key[256];
    get_encryption(key);
    size_t out = 0, k = 0;
    if (out + 1 < size)
        stored[out++] = (char)0xFF;
    for (const char* p = password; *p && out + 1 < size; p++) {
        stored[out++] = (char)((unsigned char)*p + (unsigned char)key[k]);
        if (key[++k] == '\0')
            k = 0;
    }
    stored[out] = '\0';
}

void unscramble_mail_password(const char* stored, char* password, size_t size)
{
    if (size == 0)
        return;
    if ((unsigned char)stored[0] != 0xFF) {
        copy_mail_field(password, size, stored);
        return;
    }
    char key[256];
    get_encryption(key);
    size_t out = 0, k = 0;
    for (const char* p = stored + 1; *p && out + 1 < size; p++) {
        password[out++] = (char)((unsigned char)*p - (unsigned char)key[k]);
        if (key[++k] == '\0')
            k = 0;
    }
    password[out] = '\0';
}

status_t get_pop_account(mail_pop_account* account, int32 index)
{
    if (!account)
        return Y_BAD_VALUE;
    if (index != 0)
        return Y_BAD_INDEX;
    memset(account, 0, sizeof *account);
    copy_mail_field(account->pop_name, sizeof account->pop_name,
        read_text(Y_MAIL_KEY_USER, sizeof account->pop_name).c_str());
    // The stored form is one byte longer than the password.
    std::string stored = read_text(Y_MAIL_KEY_PASSWORD, sizeof account->pop_password + 1);
    unscramble_mail_password(stored.c_str(), account->pop_password, sizeof account->pop_password);
    copy_mail_field(account->pop_host, sizeof account->pop_host,
        read_text(Y_MAIL_KEY_POP_HOST, sizeof account->pop_host).c_str());
    copy_mail_field(account->real_name, sizeof account->real_name,
        read_text(Y_MAIL_KEY_REAL_NAME, sizeof account->real_name).c_str());
    copy_mail_field(account->reply_to, sizeof account->reply_to,
        read_text(Y_MAIL_KEY_REPLY_TO, sizeof account->reply_to).c_str());
    // A schedule value no window can set (a file edited by hand or
    // damaged) reads as its default, so that the E-mail window and
    // Postwick agree on what it means.
    auto within = [](int32 value, int32 low, int32 high, int32 fallback) {
        return value >= low && value <= high ? value : fallback;
    };
    account->days = within(read_number(Y_MAIL_KEY_DAYS, Y_CHECK_NEVER), Y_CHECK_NEVER, Y_CHECK_CONTINUOUSLY,
        Y_CHECK_NEVER);
    account->interval = within(read_number(Y_MAIL_KEY_INTERVAL, 900), 1, INT32_MAX, 900);
    account->begin_time = within(read_number(Y_MAIL_KEY_START, 32400), 0, 86399, 32400);
    account->end_time = within(read_number(Y_MAIL_KEY_END, 61200), 0, 86399, 61200);
    return Y_OK;
}

status_t set_pop_account(const mail_pop_account* account, int32 index, bool save)
{
    if (!account)
        return Y_BAD_VALUE;
    if (index != 0)
        return Y_BAD_INDEX;
    // The record's texts may come unterminated: each is cut at its field.
    mail_pop_account a;
    auto copy = [](char* to, const char* from, size_t size) {
        copy_mail_field(to, size, std::string(from, strnlen(from, size)).c_str());
    };
    copy(a.pop_name, account->pop_name, sizeof a.pop_name);
    copy(a.pop_password, account->pop_password, sizeof a.pop_password);
    copy(a.pop_host, account->pop_host, sizeof a.pop_host);
    copy(a.real_name, account->real_name, sizeof a.real_name);
    copy(a.reply_to, account->reply_to, sizeof a.reply_to);
    YMessenger daemon = daemon_messenger();
    if (daemon.IsValid()) {
        YMessage message(kMailAccountRequest);
        message.AddString(Y_MAIL_FIELD_USER, a.pop_name);
        message.AddString(Y_MAIL_FIELD_PASSWORD, a.pop_password);
        message.AddString(Y_MAIL_FIELD_POP_HOST, a.pop_host);
        message.AddString(Y_MAIL_FIELD_REAL_NAME, a.real_name);
        message.AddString(Y_MAIL_FIELD_REPLY_TO, a.reply_to);
        message.AddInt32(Y_MAIL_FIELD_DAYS, account->days);
        message.AddInt32(Y_MAIL_FIELD_INTERVAL, account->interval);
        message.AddInt32(Y_MAIL_FIELD_START, account->begin_time);
        message.AddInt32(Y_MAIL_FIELD_END, account->end_time);
        message.AddBool(Y_MAIL_FIELD_SAVE, save);
        return request(daemon, &message);
    }
    // No daemon holds values in memory: only saving has an effect.
    if (!save)
        return Y_OK;
    char stored[2 * sizeof a.pop_password];
    scramble_mail_password(a.pop_password, stored, sizeof stored);
    status_t result = Y_OK;
    for (status_t s : {write_key(Y_MAIL_KEY_USER, a.pop_name), write_key(Y_MAIL_KEY_PASSWORD, stored),
             write_key(Y_MAIL_KEY_POP_HOST, a.pop_host), write_key(Y_MAIL_KEY_REAL_NAME, a.real_name),
             write_key(Y_MAIL_KEY_REPLY_TO, a.reply_to), write_number(Y_MAIL_KEY_DAYS, account->days),
             write_number(Y_MAIL_KEY_INTERVAL, account->interval),
             write_number(Y_MAIL_KEY_START, account->begin_time), write_number(Y_MAIL_KEY_END, account->end_time)}) {
        if (result == Y_OK)
            result = s;
    }
    return result;
}

status_t get_smtp_host(char* buffer)
{
    if (!buffer)
        return Y_BAD_VALUE;
    copy_mail_field(buffer, 64, read_text(Y_MAIL_KEY_SMTP_HOST, 64).c_str());
    return Y_OK;
}

status_t set_smtp_host(const char* host, bool save)
{
    if (!host)
        return Y_BAD_VALUE;
    char field[64];
    copy_mail_field(field, sizeof field, host);
    YMessenger daemon = daemon_messenger();
    if (daemon.IsValid()) {
        YMessage message(kMailSmtpRequest);
        message.AddString(Y_MAIL_FIELD_SMTP_HOST, field);
        message.AddBool(Y_MAIL_FIELD_SAVE, save);
        return request(daemon, &message);
    }
    return save ? write_key(Y_MAIL_KEY_SMTP_HOST, field) : Y_OK;
}

status_t get_mail_notification(mail_notification* notification)
{
    if (!notification)
        return Y_BAD_VALUE;
    notification->alert = read_number(Y_MAIL_KEY_ALERT, 0) != 0;
    notification->beep = read_number(Y_MAIL_KEY_BEEP, 1) != 0;
    return Y_OK;
}

status_t set_mail_notification(const mail_notification* notification, bool save)
{
    if (!notification)
        return Y_BAD_VALUE;
    YMessenger daemon = daemon_messenger();
    if (daemon.IsValid()) {
        YMessage message(kMailNotifyRequest);
        message.AddBool(Y_MAIL_FIELD_ALERT, notification->alert);
        message.AddBool(Y_MAIL_FIELD_BEEP, notification->beep);
        message.AddBool(Y_MAIL_FIELD_SAVE, save);
        return request(daemon, &message);
    }
    if (!save)
        return Y_OK;
    status_t alert = write_number(Y_MAIL_KEY_ALERT, notification->alert ? 1 : 0);
    status_t beep = write_number(Y_MAIL_KEY_BEEP, notification->beep ? 1 : 0);
    return alert != Y_OK ? alert : beep;
}

status_t check_for_mail(int32* incomingCount)
{
    YMessenger daemon = daemon_messenger();
    if (!daemon.IsValid())
        return Y_MAIL_NO_DAEMON;
    if (!incomingCount) {
        YMessage message(kMailCheckNow);
        return daemon.SendMessage(&message) == Y_OK ? (status_t)Y_OK : Y_MAIL_NO_DAEMON;
    }
    YMessage message(kMailCheckSync);
    YMessage reply;
    if (daemon.SendMessage(&message, &reply) != Y_OK)
        return Y_MAIL_NO_DAEMON;
    int32 result = Y_OK, count = 0;
    if (reply.FindInt32(Y_MAIL_FIELD_RESULT, &result) != Y_OK)
        return Y_BAD_REPLY;
    reply.FindInt32(Y_MAIL_FIELD_COUNT, &count);
    *incomingCount = count;
    return result;
}

status_t send_queued_mail()
{
    YMessenger daemon = daemon_messenger();
    if (!daemon.IsValid())
        return Y_MAIL_NO_DAEMON;
    YMessage message(kMailSendNow);
    return daemon.SendMessage(&message) == Y_OK ? (status_t)Y_OK : Y_MAIL_NO_DAEMON;
}
