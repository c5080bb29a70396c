// Postwick's session line I/O and connection set-up.

#include "MailConnection.h"

#include "MailLog.h"
#include "sockit/netdb.h"
#include "sockit/socket.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// How long a reply may keep the session waiting.
std::atomic<bigtime_t> gReceiveTimeout {60000000};
// In microseconds, as the receive timeout is: 600 seconds.
constexpr bigtime_t kLongWait = 600000000;

}   // namespace

MailConnection::MailConnection(int socket)
    : fSocket(socket)
{
}

// Frees the output buffer but does not close the socket, which stays with whoever opened it.
MailConnection::~MailConnection()
{
    free(fOutput);
}

// The value is shared by all connections and atomic, so it can change while another thread is in a
// session; a receive picks it up when it next starts a wait.
void MailConnection::SetReceiveTimeout(bigtime_t timeout)
{
    gReceiveTimeout = timeout;
}

ssize_t MailConnection::Receive(void* buffer, size_t size)
{
    // A server that stops answering ends the exchange, instead of holding
    // the daemon (and every later request) for good.
    for (;;) {
        // select overwrites the set, so it is built anew for each try.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fSocket, &readable);
        bigtime_t timeout = gReceiveTimeout.load();
        // The long wait only raises the timeout; a longer one that was set stays.
        if (fLongWait && timeout < kLongWait)
            timeout = kLongWait;
        timeval wait {(time_t)(timeout / 1000000), (suseconds_t)(timeout % 1000000)};
        int ready = select(fSocket + 1, &readable, nullptr, nullptr, &wait);
        // A signal is not silence from the server: the wait starts again with the full timeout.
        if (ready < 0 && errno == Y_EINTR)
            continue;
        // Silence is reported as -1 with errno set, the same way a failed recv is, so callers need
        // one check for both.
        if (ready == 0) {
            errno = Y_ETIMEDOUT;
            return -1;
        }
        break;   // readable, or an error the receive reports
    }
    return recv(fSocket, buffer, size, 0);
}

bool MailConnection::ReadyToRead()
{
    // FD_SET is defined only for descriptors from 0 to FD_SETSIZE - 1.
    if (fSocket < 0 || fSocket >= FD_SETSIZE)
        return false;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fSocket, &readable);
    // A zero timeout makes select a poll that returns at once.
    struct timeval now = {0, 0};
    return select(fSocket + 1, &readable, nullptr, nullptr, &now) > 0;
}

// Copies buffered bytes up to and including CR LF, and receives more only when the buffer is used
// up. Bytes behind the line end stay for the next call. A line longer than limit comes in pieces,
// so a result without CR LF at its end is not a whole line.
int32 MailConnection::ReceiveLine(char* line, int32 limit)
{
    int32 copied = 0;
    bool afterCR = false;
    while (copied < limit) {
        if (fInputPosition != 0 && fInputPosition == fInputFilled)
            fInputPosition = fInputFilled = 0;
        if (fInputFilled == 0) {
            if (fBeforeWait && !ReadyToRead()) {
                // Nothing came yet: the hook runs before the wait (once).
                std::function<void()> hook = std::move(fBeforeWait);
                // The hook is moved out and the member cleared before the call, so it runs once
                // and may set a new hook itself. A moved-from std::function need not be empty,
                // hence the explicit nullptr.
                fBeforeWait = nullptr;
                hook();
            }
            ssize_t n = Receive(fInput, sizeof fInput);
            if (n < 1)
                return (int32)n;
            fInputFilled = (int32)n;
        }
        while (fInputPosition < fInputFilled && copied < limit) {
            char c = fInput[fInputPosition];
            line[copied++] = c;
            fInputPosition++;
            if (afterCR && c == '\n')
                return copied;
            afterCR = c == '\r';
        }
    }
    // afterCR does not outlive the call, so a CR split from its LF would hide the line end. With
    // limit 5, "abcd" CR LF gives "abcd" and then CR LF. A CR that is the sole byte is returned,
    // or limit 1 would make no progress.
    if (line[copied - 1] == '\r' && copied > 1) {
        // The CR may begin a line end: it stays for the next call.
        fInputPosition--;
        return copied - 1;
    }
    return copied;
}

void MailConnection::Append(const void* bytes, int32 n)
{
    if (n <= 0)
        return;
    // The buffer grows to exactly the size needed and is not shrunk. The result is kept apart from
    // fOutput because a failed realloc leaves the old block in place.
    if (fOutputLength + n > fOutputCapacity) {
        char* grown = (char*)realloc(fOutput, (size_t)(fOutputLength + n));
        if (!grown)
            return;
        fOutput = grown;
        fOutputCapacity = fOutputLength + n;
    }
    memcpy(fOutput + fOutputLength, bytes, (size_t)n);
    fOutputLength += n;
}

void MailConnection::AppendLine(const void* bytes, int32 n)
{
    Append(bytes, n);
    Append("\r\n", 2);
}

int32 MailConnection::Flush()
{
    int32 sent = (int32)send(fSocket, fOutput, (size_t)fOutputLength, 0);
    // The capacity is kept, so the next command reuses the memory.
    fOutputLength = 0;
    return sent;
}

int32 MailConnection::SendRaw(const void* bytes, int32 n)
{
    // Text already gathered must leave first, so the new bytes join it; the count returned then
    // covers both.
    if (fOutputLength > 0) {
        Append(bytes, n);
        return Flush();
    }
    return (int32)send(fSocket, bytes, (size_t)n, 0);
}

// The count returned includes the CR LF and anything gathered before: "NOOP" on an empty buffer is
// 6 bytes.
int32 MailConnection::SendLine(const void* bytes, int32 n)
{
    AppendLine(bytes, n);
    return Flush();
}

status_t open_mail_connection(const char* host, uint16 port, MailLog& log, int32 colour, int* socketOut,
    MailConnection** connection)
{
    *socketOut = -1;
    *connection = nullptr;
    // The lengths are counted by hand and must change with the text: 15 covers the opening quote.
    // The line is put together from three pieces, and the last one ends it.
    log.Append("Verdan: ", colour, "Connecting to \"", 15, false);
    log.Append("", colour, host, (int32)strlen(host), false);
    log.Append("", colour, "\"", 1, true);
    hostent* entry = gethostbyname(host);
    if (!entry || !entry->h_addr_list || !entry->h_addr_list[0]) {
        log.Line("Verdan: ", colour, "<<unknown host>>");
        return kMailUnknownHost;
    }
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return kMailCannotConnect;
    *socketOut = fd;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // The look-up gives the 4 address bytes in network order already, so they are copied as they
    // are, while the port needs htons. The first address is the one tried.
    memcpy(&address.sin_addr.s_addr, entry->h_addr_list[0], 4);
    if (connect(fd, (sockaddr*)&address, sizeof address) < 0) {
        log.Append("Verdan: ", colour, "Failed to connect to \"", 22, false);
        log.Append("", colour, entry->h_name, (int32)strlen(entry->h_name), false);
        log.Append("", colour, "\"", 1, true);
        return kMailCannotConnect;
    }
    *connection = new MailConnection(fd);
    return Y_OK;
}
