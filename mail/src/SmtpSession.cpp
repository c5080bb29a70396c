// Postwick's SMTP send session.

#include "SmtpSession.h"

#include "Entry.h"
#include "Node.h"
#include "Path.h"
#include "Query.h"
#include "Volume.h"
#include "VolumeRoster.h"
#include "ground/FindDirectory.h"
#include "ground/TypeCodes.h"
#include "post/MailMessage.h"
#include "sockit/netdb.h"
#include "sockit/socket.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32 kSmtpColour = 2;
// A reply longer than this, or with more lines, is not a reply.
constexpr int32 kMaxReplyBytes = 65536;
constexpr int32 kMaxReplyLines = 1000;

std::string read_string_attr(YNode& node, const char* name, bool* present)
{
    // Most values fit a small buffer: one read instead of a size look-up
    // and a read.
    char small[1024];
    ssize_t got = node.ReadAttr(name, Y_STRING_TYPE, 0, small, sizeof small);
    if (got >= 0 && (size_t)got < sizeof small) {
        *present = true;
        return std::string(small, (size_t)got).c_str();   // up to its NUL
    }
    attr_info info;
    *present = node.GetAttrInfo(name, &info) == Y_OK;
    if (!*present || info.size <= 0)
        return "";
    std::string value((size_t)info.size, '\0');
    ssize_t n = node.ReadAttr(name, Y_STRING_TYPE, 0, value.data(), value.size());
    if (n < 0) {
        *present = false;
        return "";
    }
    value.resize((size_t)n);
    return value.c_str();   // up to its NUL
}

void mark(YNode& node, const char* status)
{
    node.WriteAttr("MAIL:status", Y_STRING_TYPE, 0, status, strlen(status) + 1);
    node.RemoveAttr("MAIL:flags");
    int32 zero = 0;
    node.WriteAttr("MAIL:flags", Y_INT32_TYPE, 0, &zero, sizeof zero);
}

}   // namespace

SmtpSession::SmtpSession(MailLog& log, MailStatus& status)
    : fLog(log), fStatus(status)
{
}

std::string SmtpSession::EnvelopeSender(const std::string& from)
{
    size_t open = from.find('<');
    return open == std::string::npos ? from : from.substr(open);
}

bool SmtpSession::SafeAddress(const std::string& address)
{
    for (unsigned char c : address) {
        if (c < 32 || c == 127)
            return false;
    }
    return true;
}

void SmtpSession::Command(MailConnection& connection, const std::string& text)
{
    fLog.Line("Verdan: ", kSmtpColour, text.data(), (int32)text.size());
    connection.SendLine(text.data(), (int32)text.size());
}

bool SmtpSession::ReadSmtpReply(MailConnection& connection)
{
    char piece[1025];
    int32 total = 0;
    for (int32 lines = 0; lines < kMaxReplyLines; lines++) {
        // One reply line; a line longer than the piece limit is read to its
        // end, its first 1024 bytes kept.
        std::string line;
        for (;;) {
            int32 n = connection.ReceiveLine(piece, 1024);
            if (n <= 0) {
                fLog.Line("SMTP: ", kSmtpColour, "<<timed out>>");
                return false;
            }
            total += n;
            if (total > kMaxReplyBytes)
                return false;
            if (line.size() < 1024)
                line.append(piece, (size_t)std::min<int32>(n, 1024 - (int32)line.size()));
            if (n >= 2 && piece[n - 2] == '\r' && piece[n - 1] == '\n')
                break;
        }
        bool ended = line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0;
        fLog.Line("SMTP: ", kSmtpColour, line.data(), (int32)line.size() - (ended ? 2 : 0));
        if (line.empty() || line[0] < '0' || line[0] > '9')
            return false;
        // "250-..." goes on; the reply's last line carries its code.
        if (line.size() > 3 && line[3] == '-')
            continue;
        int code = atoi(line.c_str());
        if (code < 400)
            return true;
        snprintf(connection.LastErrorLine(), 1024, "%s", line.c_str());
        return false;
    }
    return false;
}

void SmtpSession::Reset(MailConnection& connection, bool log)
{
    if (log)
        fLog.Line("Verdan: ", kSmtpColour, "RSET");
    connection.SendLine("RSET", 4);
    ReadSmtpReply(connection);
}

bool SmtpSession::SendBody(MailConnection& connection, int fd, int64 size)
{
    size_t capacity = (size_t)std::min<int64>(std::max<int64>(size, 1), 65536);
    std::unique_ptr<char[]> buffer(new char[capacity]);
    std::string out;
    out.reserve(capacity * 2 + 8);
    bool lineStart = true, afterCR = false;
    int64 sent = 0;
    for (;;) {
        ssize_t n = read(fd, buffer.get(), capacity);
        if (n < 0 && errno == EINTR)
            continue;
        // A message that cannot be read to its end must not go out cut:
        // the caller drops the connection before the final ".".
        if (n < 0)
            return false;
        if (n == 0)
            break;
        out.clear();
        for (ssize_t i = 0; i < n; i++) {
            char c = buffer[i];
            if (lineStart && c == '.')
                out += '.';
            if (c == '\n' && !afterCR)
                out += '\r';
            out += c;
            afterCR = c == '\r';
            lineStart = c == '\n';
        }
        // Gathered, so a short message leaves with its final "." in one
        // send; a long one goes out a piece at a time.
        connection.Append(out.data(), (int32)out.size());
        if (connection.Pending() >= 65536)
            connection.Flush();
        sent += n;
        if (size > 0)
            fStatus.SetFraction((float)sent / (float)size);
    }
    // The final "." must stand on a line of its own.
    if (!lineStart)
        connection.Append(afterCR ? "\n" : "\r\n", afterCR ? 1 : 2);
    return true;
}

void SmtpSession::FinishSent()
{
    if (fSent.empty())
        return;
    YNode node(fSent.c_str());
    int32 flags = 0;
    node.ReadAttr("MAIL:flags", Y_INT32_TYPE, 0, &flags, sizeof flags);
    if (flags & Y_MAIL_SAVE)
        mark(node, "Sent");
    else
        unlink(fSent.c_str());
    fSent.clear();
}

status_t SmtpSession::SendOneMessage(MailConnection& connection, YNode& node, int fd, int64 size)
{
    bool hasFrom = false, hasRecipients = false;
    std::string from = read_string_attr(node, "MAIL:from", &hasFrom);
    if (!hasFrom)
        return kMailSendFailed;
    std::string sender = EnvelopeSender(from);
    std::string list = read_string_attr(node, "MAIL:recipients", &hasRecipients);
    std::vector<std::string> recipients;
    for (size_t start = 0; hasRecipients;) {
        size_t comma = list.find(',', start);
        recipients.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // An address with a line break in it would run as commands of its own.
    bool safe = SafeAddress(sender);
    for (const std::string& r : recipients)
        safe = safe && SafeAddress(r);
    if (!safe) {
        fLog.Line("Verdan: ", kSmtpColour, "Refused an address holding control characters");
        return kMailSendFailed;
    }

    fLog.Line("Verdan: ", kSmtpColour, ("MAIL FROM:" + sender).c_str());
    connection.Append("MAIL FROM:", 10);
    connection.SendLine(sender.data(), (int32)sender.size());
    FinishSent();
    if (!ReadSmtpReply(connection)) {
        Reset(connection, true);
        return kMailCannotConnect;
    }
    if (!hasRecipients) {
        Reset(connection, true);
        return kMailNoRecipient;
    }
    int32 accepted = 0;
    for (const std::string& r : recipients) {
        fLog.Line("Verdan: ", kSmtpColour, ("RCPT TO:" + r).c_str());
        connection.Append("RCPT TO:", 8);
        connection.SendLine(r.data(), (int32)r.size());
        if (ReadSmtpReply(connection))
            accepted++;
    }
    if (accepted == 0) {
        Reset(connection, true);
        return kMailNoRecipient;
    }
    Command(connection, "DATA");
    if (!ReadSmtpReply(connection)) {
        Reset(connection, true);
        return kMailCannotConnect;
    }
    char note[64];
    snprintf(note, sizeof note, "sending %lld bytes", (long long)size);
    fLog.Line("Verdan: ", kSmtpColour, note);
    if (!SendBody(connection, fd, size)) {
        fLog.Line("Verdan: ", kSmtpColour, "Error reading message");
        return Y_IO_ERROR;
    }
    fLog.Line("Verdan: ", kSmtpColour, ".");
    connection.SendRaw(".\r\n", 3);
    if (ReadSmtpReply(connection))
        return Y_OK;
    Reset(connection, false);
    return -1;
}

void SmtpSession::QueueFailureNotice(const std::string& path, const std::string& from, const char* errorLine)
{
    YMailMessage notice;
    notice.AddHeaderField("To: ", from.c_str());
    notice.AddHeaderField("Subject: ", "ERROR");
    notice.AddHeaderField("From: ", "Postwick");
    std::string text = "The following message failed to be sent...\n\n";
    size_t length = strlen(errorLine);
    if (length > 0)
        text.append(errorLine, length - 1);
    text += "\n";
    notice.AddContent(text.data(), (int32)text.size());
    notice.AddEnclosure(path.c_str());
    notice.Send(true, false);
}

status_t SmtpSession::SendMail(const char* host)
{
    if (!host || !*host)
        return kMailUnknownHost;
    std::string trash;
    find_directory(Y_TRASH_DIRECTORY, &trash, false);
    std::vector<std::string> paths;
    YVolume boot;
    YVolumeRoster().GetBootVolume(&boot);
    YQuery query;
    char predicate[64];
    snprintf(predicate, sizeof predicate, "%s>0", "MAIL:flags");
    query.SetVolume(&boot);
    query.SetPredicate(predicate);
    if (query.Fetch() == Y_OK) {
        entry_ref ref;
        while (query.GetNextRef(&ref) == Y_OK) {
            YPath path(&ref);
            if (path.InitCheck() != Y_OK) {
                fLog.Line("Verdan: ", kSmtpColour, "Error in query");
                continue;
            }
            std::string p = path.Path();
            if (!trash.empty() && p.rfind(trash + "/", 0) == 0 && p.find('/', trash.size() + 1) == std::string::npos)
                continue;
            paths.push_back(p);
        }
    }
    if (paths.empty())
        return Y_OK;

    int fd = -1;
    MailConnection* connection = nullptr;
    bool failed = false, dropped = false;
    status_t result = open_mail_connection(host, fPort, fLog, kSmtpColour, &fd, &connection);
    if (result == Y_OK && !ReadSmtpReply(*connection))
        result = kMailCannotConnect;
    if (result == Y_OK) {
        char name[257] = {};
        gethostname(name, 256);
        // An empty HELO argument is refused by every server.
        if (name[0] == '\0')
            strcpy(name, "localhost");
        Command(*connection, std::string("HELO ") + name);
        if (!ReadSmtpReply(*connection))
            result = kMailCannotConnect;
    }
    if (result == Y_OK) {
        int32 count = (int32)paths.size();
        for (int32 j = 0; j < count; j++) {
            const std::string& path = paths[(size_t)j];
            int file = open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (file < 0) {
                fLog.Line("Verdan: ", kSmtpColour, "Error opening message");
                continue;
            }
            struct stat info;
            int64 size = fstat(file, &info) == 0 ? info.st_size : 0;
            fStatus.SetProgress(count, j + 1);
            if (j == 0)
                fStatus.SetViewState(3);
            connection->LastErrorLine()[0] = '\0';
            YNode node(path.c_str());
            status_t r = SendOneMessage(*connection, node, file, size);
            close(file);
            if (r == Y_IO_ERROR) {
                // The server holds part of the body: only closing the
                // connection without the final "." makes it drop that. The
                // message stays queued as it was, for the next run.
                failed = true;
                dropped = true;
                break;
            }
            FinishSent();
            if (r == Y_OK) {
                fSent = path;
                continue;
            }
            mark(node, "Error");
            failed = true;
            bool hasFrom = false;
            std::string from = read_string_attr(node, "MAIL:from", &hasFrom);
            // A failure notice that fails gets no notice of its own: that
            // would go round again on every run.
            std::string sender = EnvelopeSender(from);
            if (hasFrom && sender != "Postwick" && sender != "<Postwick>")
                QueueFailureNotice(path, from, connection->LastErrorLine());
        }
        FinishSent();
        if (!dropped) {
            Command(*connection, "QUIT");
            if (!ReadSmtpReply(*connection))
                result = kMailCannotConnect;
        }
    }
    delete connection;
    if (fd >= 0)
        closesocket(fd);
    return failed ? kMailSendFailed : result;
}
