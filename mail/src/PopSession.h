#pragma once
// The POP3 fetch session of Postwick: logs in, stores every waiting message
// as a "text/x-email" file of the home's mail/in folder with its MAIL:
// attributes, then deletes the messages on the server.
//
// Messages are written as they arrive (never held whole: up to 64 KiB are
// held), with POP3's doubled leading dots taken back to one, into a hidden
// file of the folder that takes its name once the message is whole. The next message is asked for
// before the last one is stored. The attributes of a message are written in
// one step once its file is complete; those of messages that come in a row
// share one commit, made before the session waits for the server. Nothing
// is deleted on the server before every message and its attributes are
// stored and synced.

#include "AttrGroup.h"
#include "MailConnection.h"
#include "MailLog.h"
#include "MailStatus.h"
#include "ground/TypeCodes.h"

#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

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
    // A message on its way to its file: up to kPiece bytes are held (the
    // header until its end names the file), then written in pieces.
    static constexpr size_t kPiece = 64 * 1024;
    struct Incoming {
        struct Found {
            const char* attribute;
            type_code type;
            std::string value;
        };
        Incoming() = default;
        Incoming(const Incoming&) = delete;
        Incoming& operator=(const Incoming&) = delete;
        ~Incoming()
        {
            if (fd >= 0)
                close(fd);
        }
        // Keeps the last value of a field given more than once.
        void Note(const char* attribute, type_code type, std::string value);

        std::vector<Found> found;
        std::string pending, path, sender;
        std::string field;   // the header field being gathered, unfolded
        int fd = -1;
        bool headerDone = false;
        bool complete = false;   // the final "." came
        time_t when = 0;
        int64 stored = 0;
        int64 contentLength = 0;
    };
    // Reads a message after RETR's reply; false (its file removed) stops
    // the fetch.
    bool ReceiveMessage(MailConnection& connection, int32 size, int64 mailbox, Incoming* message);
    // Notes the gathered header field's value as its attribute, if it is
    // one of them.
    static void NoteField(Incoming* message);
    static constexpr size_t kMaxField = 64 * 1024;
    // Writes the rest, closes the file, gives it its name and writes the
    // attributes at once.
    bool StoreMessage(Incoming* message);
    bool WritePending(Incoming* message);
    bool Fail(Incoming* message, const char* why);
    // Commits the attribute group; on failure removes its files.
    bool CommitGroup();
    // Makes the home's mail/in folder (and the mailbox link to it).
    status_t PrepareFolder();
    // Creates a new file named base:N (the smallest free N), or email_N
    // for an empty base; answers its descriptor or a negative errno. With
    // `from`, the file `from` takes that name instead (0 on success).
    int CreateMailFile(const std::string& base, std::string* path, const std::string* from = nullptr);
    // The hidden file of the folder that a message is written into until
    // it is whole: its descriptor or a negative errno.
    int CreateIncomingFile(std::string* path);
    // What those hidden files' names begin with (then the process id, '-'
    // and a number of that process).
    static constexpr const char* kIncomingPrefix = ".fetch-";
    static std::string FileName(const std::string& sender, time_t when);

    MailLog& fLog;
    MailStatus& fStatus;
    int32 fCounter = 0;
    int32 fIncomingNumber = 0;
    std::string fLastReply;   // the last reply line of ReadPopReply
    std::string fFolder;   // the mail/in folder with a final '/', once made
    std::map<std::string, int> fNextNumber;
    YAttrGroup fGroup;   // the attributes of messages not yet committed
    std::vector<std::string> fGroupPaths;   // and their files
    std::chrono::steady_clock::time_point fGroupSince;
    bool fGroupFailed = false;   // folder + name -> next number to try
};
