#pragma once
// MailConnection: the line I/O of Postwick's POP3 and SMTP sessions. Reply
// lines are read through a 1024-byte input buffer; outgoing command text is
// gathered in an output buffer and leaves in one send. A receive gives up
// after a minute of silence (ten while a long wait is set), as a closed
// connection does.

#include "ground/Status.h"
#include "post/MailDefs.h"
#include "ground/Types.h"

#include <functional>
#include <sys/types.h>

class MailLog;

class MailConnection {
public:
    explicit MailConnection(int socket);
    virtual ~MailConnection();
    MailConnection(const MailConnection&) = delete;
    MailConnection& operator=(const MailConnection&) = delete;

    // The next line, CR LF included, without a NUL: its length, or what the
    // receive returned (0 or -1) when the connection delivers nothing.
    int32 ReceiveLine(char* line, int32 limit);
    void Append(const void* bytes, int32 n);
    void AppendLine(const void* bytes, int32 n);
    int32 Flush();
    int32 SendRaw(const void* bytes, int32 n);
    int32 SendLine(const void* bytes, int32 n);

    // Runs `hook` once, before a receive that would wait for the peer.
    void SetBeforeWait(std::function<void()> hook) { fBeforeWait = std::move(hook); }

    int Socket() const { return fSocket; }
    // How long one receive waits for the server (60 s; tests shorten it).
    static void SetReceiveTimeout(bigtime_t timeout);
    // While set, a receive waits up to 10 minutes: the time SMTP gives a
    // server to answer a message's final ".", when it may be checking the
    // message. Giving up earlier would leave a message the server took
    // queued, to be sent again.
    void SetLongWait(bool longWait) { fLongWait = longWait; }
    char* LastErrorLine() { return fLastError; }
    int32 Pending() const { return fOutputLength; }

protected:
    // One receive from the socket (tests script it).
    virtual ssize_t Receive(void* buffer, size_t size);
    // Whether a receive would find bytes at once (tests' connections have
    // no socket: never).
    virtual bool ReadyToRead();

private:
    int fSocket;
    char* fOutput = nullptr;
    int32 fOutputLength = 0;
    int32 fOutputCapacity = 0;
    char fInput[1024];
    int32 fInputPosition = 0;
    int32 fInputFilled = 0;
    char fLastError[1024] = {};
    std::function<void()> fBeforeWait;
    bool fLongWait = false;
};

// The connection set-up of both sessions: host look-up, socket, connect,
// with their log lines in `colour`. Y_OK with *socket and *connection set;
// else kMailUnknownHost or kMailCannotConnect (*socket is still set when a
// socket was made, so the caller closes it).
status_t open_mail_connection(const char* host, uint16 port, MailLog& log, int32 colour, int* socket,
    MailConnection** connection);
