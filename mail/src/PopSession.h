#pragma once
// The POP3 fetch session of Postwick: logs in, stores every waiting message
// as a "text/x-email" file of the home's mail/in folder with its MAIL:
// attributes, then deletes the messages on the server.
//
// Messages are written to their file line by line as they arrive (never
// held whole), with POP3's doubled leading dots taken back to one.

#include "MailConnection.h"
#include "MailLog.h"

#include <map>
#include <string>

// What the session tells the status window (its model), and the password
// prompt. Until the window exists the prompt answers Cancel.
class MailStatus {
public:
    virtual ~MailStatus() = default;
    virtual void SetStatus(int32 /*state*/) {}
    virtual void SetProgress(int32 /*count*/, int32 /*index*/) {}
    virtual void SetFraction(float /*fraction*/) {}
    // kind 1: first prompt, 2: after a rejected password. True with the
    // password in buffer (32 bytes); false for Cancel.
    virtual bool AskPassword(int32 /*kind*/, char* /*buffer*/) { return false; }
};

enum : status_t {
    kMailUserRejected = (status_t)0x80008001,
    kMailPasswordRejected = (status_t)0x80008002,
};

class PopSession {
public:
    PopSession(MailLog& log, MailStatus& status);

    // password: the stored 32-byte password field, filled from a prompt
    // when empty. *count gets the number of messages fetched.
    status_t CheckMail(const char* user, char* password, const char* host, int32* count);
    int32 FetchMessages(MailConnection& connection);

    static int32 CompareKey(const char* line, const char* key, int32 length, bool exact);
    // The sender name of a From value.
    static std::string SenderName(const char* value, size_t length);

private:
    bool ReadPopReply(MailConnection& connection, int32* number);
    bool ReadPopSizeReply(MailConnection& connection, int32* size);
    void Command(MailConnection& connection, const std::string& text);
    status_t CreateMailFile(std::string* path, int* fd);

    MailLog& fLog;
    MailStatus& fStatus;
    int32 fCounter = 0;
    std::map<std::string, int> fNextNumber;   // folder + name -> next number to try
};
