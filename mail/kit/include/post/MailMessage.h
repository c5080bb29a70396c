#pragma once
// YMailMessage: an outgoing message that the mail kit queues for the mail
// daemon. Send writes it as a "text/x-email" file in the home folder's
// mail/out folder: the plain message with CR LF lines (the header fields
// in the order given, a Date field of the time it is queued when none was
// given, then the content; enclosures make it a MIME
// multipart message with each enclosure base64-encoded as its own part),
// with the attributes MAIL:flags (Y_MAIL_PENDING, plus Y_MAIL_SAVE when the
// file is to be kept once sent), MAIL:from (the From value; a bare address
// in angle brackets), MAIL:to,
// MAIL:subject, MAIL:recipients (every To, Cc and Bcc address, each in
// angle brackets, separated by commas) and MAIL:status "Pending". Bcc
// fields are not written into the message.

#include "post/MailDefs.h"

#include <string>
#include <vector>

struct entry_ref;

class YMailMessage {
public:
    YMailMessage();
    ~YMailMessage();
    YMailMessage(const YMailMessage&) = delete;
    YMailMessage& operator=(const YMailMessage&) = delete;

    // `field` names the header ("To", "To:" or "To: "). With clobber the
    // field's earlier values go. Y_BAD_VALUE for a name that is not a
    // header name or a value holding control characters (other than a
    // folding line break).
    status_t AddHeaderField(const char* field, const char* value, bool clobber = false);
    // Text content ("\n" or "\r\n" lines); with clobber it replaces the
    // content added so far.
    status_t AddContent(const char* text, int32 length, bool clobber = false);
    // A file sent along as a MIME part; Y_ENTRY_NOT_FOUND when it is not
    // a readable file.
    status_t AddEnclosure(const entry_ref* ref, bool clobber = false);
    status_t AddEnclosure(const char* path, bool clobber = false);

    // Queues the message; with sendNow the daemon is asked to send at once
    // (nothing more happens when it does not run). Y_BAD_VALUE when the
    // message names no recipient.
    status_t Send(bool sendNow = false, bool removeWhenDone = false);
    // The queued file of the last Send (empty before).
    const std::string& QueuedPath() const { return fQueued; }

private:
    struct Field {
        std::string name;
        std::string value;
    };
    status_t WriteFile(int fd, const std::string& boundary) const;
    std::vector<Field> fFields;
    std::string fContent;
    std::vector<std::string> fEnclosures;
    std::string fQueued;
};
