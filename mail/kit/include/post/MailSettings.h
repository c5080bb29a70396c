#pragma once
// The mail kit's settings calls. Setters go to the mail daemon as requests
// while it runs (so it uses the values at once, and writes them unless
// `save` is false); otherwise they write the "mail" section of the network
// settings file themselves, in the same form. Getters read that section.
// Texts longer than a field are cut at the field's size.

#include "post/MailDefs.h"

struct mail_pop_account {
    char pop_name[32];
    char pop_password[32];
    char pop_host[64];
    char real_name[128];
    char reply_to[128];
    int32 days;
    int32 interval;
    int32 begin_time;
    int32 end_time;
};

struct mail_notification {
    bool alert;
    bool beep;
};

// The account of that index (only 0 exists): Y_OK, or Y_BAD_INDEX.
status_t get_pop_account(mail_pop_account* account, int32 index = 0);
status_t set_pop_account(const mail_pop_account* account, int32 index = 0, bool save = true);
status_t get_smtp_host(char* buffer);   // 64 bytes
status_t set_smtp_host(const char* host, bool save = true);
status_t get_mail_notification(mail_notification* notification);
status_t set_mail_notification(const mail_notification* notification, bool save = true);

// The key text of the stored password's scramble (a NUL-terminated text in
// a 256-byte buffer).
status_t get_encryption(char* buffer);

// Asks the daemon to check for mail. With a count wanted the call waits and
// answers the check's result, with the number of messages fetched in
// *incomingCount; without, it returns once the daemon has the request.
// Y_MAIL_NO_DAEMON when the daemon does not run.
status_t check_for_mail(int32* incomingCount = nullptr);
// Asks the daemon to send the queued messages now.
status_t send_queued_mail();

// The stored form of a password: 0xFF, then each byte plus the current key
// byte (the key starting over at its end). `unscramble_mail_password`
// takes a value that does not start with 0xFF as the password itself.
void scramble_mail_password(const char* password, char* stored, size_t size);
void unscramble_mail_password(const char* stored, char* password, size_t size);

// Copies text into a field of `size` bytes, cutting it (at a character
// boundary) when it is longer than size - 1 bytes.
void copy_mail_field(char* field, size_t size, const char* text);
