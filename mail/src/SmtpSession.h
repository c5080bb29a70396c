#pragma once
// The SMTP send session of Postwick: finds the queued messages (MAIL:flags
// above 0, outside the trash) with a query, sends each to the SMTP server,
// then deletes it, or keeps it marked "Sent" or "Error", and queues a
// failure notice to the sender of a message that failed.
//
// The bytes go out as SMTP needs them: lines that begin with a dot get a
// second one, bare LF line ends become CR LF, and the text ends with a line
// end before the final ".". Envelope addresses holding control characters
// fail their message before anything is sent. Multi-line replies are read
// to their last line.

#include "MailConnection.h"
#include "MailLog.h"
#include "MailStatus.h"

#include <string>

class YNode;

class SmtpSession {
public:
    SmtpSession(MailLog& log, MailStatus& status);

    // Y_OK, kMailUnknownHost, kMailCannotConnect (also when the session
    // ended early or a message was refused for now: those stay queued) or
    // kMailSendFailed (a message was refused for good).
    status_t SendMail(const char* host);
    // Whether the last SendMail found any message queued.
    bool FoundQueued() const { return fFoundQueued; }

    // What became of one message. Only Failed (a permanent answer to it)
    // marks it "Error"; Deferred (a 4xx answer) keeps it queued; Lost (no
    // reply, or 421) ends the session with it and every later message
    // still queued; Unreadable (the file could not be read to its end)
    // means nothing more may be sent on the connection.
    enum class Outcome { Sent, Failed, Deferred, Lost, Unreadable };
    Outcome SendOneMessage(MailConnection& connection, YNode& node, int fd, int64 size);
    bool ReadSmtpReply(MailConnection& connection);
    // The code of the next reply (its last line's), or -1 when none came,
    // it was no reply, or it was 421 (the server closes the session).
    int32 ReadReplyCode(MailConnection& connection);

    // The envelope sender of a MAIL:from value: from the first "<" on.
    static std::string EnvelopeSender(const std::string& from);
    // An envelope address holds no control character.
    static bool SafeAddress(const std::string& address);

    // The port of the SMTP server (25).
    void SetPort(uint16 port) { fPort = port; }

private:
    void Command(MailConnection& connection, const std::string& text);
    // False when the server gave no answer to the reset.
    bool Reset(MailConnection& connection, bool log);
    // Resets after a refused step (not after a lost connection); notes a
    // server that does not answer it as lost.
    Outcome Refused(MailConnection& connection, Outcome outcome);
    static Outcome OutcomeOf(int32 code);
    // False when reading the message failed part-way.
    bool SendBody(MailConnection& connection, int fd, int64 size);
    void QueueFailureNotice(const std::string& path, const std::string& from, const char* errorLine);
    // Marks the message last sent "Sent" or removes it, as its flags say.
    void FinishSent();

    MailLog& fLog;
    MailStatus& fStatus;
    uint16 fPort = 25;
    // The server stopped answering after a refusal: no more messages go.
    bool fLost = false;
    bool fFoundQueued = false;
    // A message the server took whose file is still to be marked or removed:
    // that is done while the server reads the next command.
    std::string fSent;
};
