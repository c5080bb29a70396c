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
// ReadReplyCode's answer when no reply came (or one that says the
// session ends).
constexpr int32 kNoReply = -1;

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

// The status and the cleared flags as one change: a reader that waits for
// the status never finds the message's old flags beside it.
void mark(YNode& node, const char* status)
{
    int32 zero = 0;
    const attr_value attrs[] = {
        {"MAIL:flags", Y_INT32_TYPE, &zero, sizeof zero},
        {"MAIL:status", Y_STRING_TYPE, status, strlen(status) + 1},
    };
    node.WriteAttrs(attrs, sizeof attrs / sizeof attrs[0]);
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
    int32 code = ReadReplyCode(connection);
    return code > 0 && code < 400;
}

int32 SmtpSession::ReadReplyCode(MailConnection& connection)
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
                return kNoReply;
            }
            total += n;
            if (total > kMaxReplyBytes)
                return kNoReply;
            if (line.size() < 1024)
                line.append(piece, (size_t)std::min<int32>(n, 1024 - (int32)line.size()));
            if (n >= 2 && piece[n - 2] == '\r' && piece[n - 1] == '\n')
                break;
        }
        bool ended = line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0;
        fLog.Line("SMTP: ", kSmtpColour, line.data(), (int32)line.size() - (ended ? 2 : 0));
        if (line.empty() || line[0] < '0' || line[0] > '9')
            return kNoReply;
        // "250-..." goes on; the reply's last line carries its code.
        if (line.size() > 3 && line[3] == '-')
            continue;
        int code = atoi(line.c_str());
        if (code < 100 || code > 599)
            return kNoReply;
        if (code >= 400)
            snprintf(connection.LastErrorLine(), 1024, "%s", line.c_str());
        // 421: the server closes the session, whatever command it answers.
        return code == 421 ? kNoReply : code;
    }
    return kNoReply;
}

SmtpSession::Outcome SmtpSession::OutcomeOf(int32 code)
{
    if (code == kNoReply)
        return Outcome::Lost;
    if (code >= 500)
        return Outcome::Failed;
    if (code >= 400)
        return Outcome::Deferred;
    return Outcome::Sent;
}

bool SmtpSession::Reset(MailConnection& connection, bool log)
{
    if (log)
        fLog.Line("Verdan: ", kSmtpColour, "RSET");
    connection.SendLine("RSET", 4);
    return ReadReplyCode(connection) != kNoReply;
}

SmtpSession::Outcome SmtpSession::Refused(MailConnection& connection, Outcome outcome)
{
    if (outcome == Outcome::Lost)
        return outcome;
    // A server that does not answer the reset has gone: the messages after
    // this one are not tried on it.
    if (!Reset(connection, true))
        fLost = true;
    return outcome;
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

SmtpSession::Outcome SmtpSession::SendOneMessage(MailConnection& connection, YNode& node, int fd, int64 size)
{
    bool hasFrom = false, hasRecipients = false;
    std::string from = read_string_attr(node, "MAIL:from", &hasFrom);
    if (!hasFrom)
        return Outcome::Failed;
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
        return Outcome::Failed;
    }

    fLog.Line("Verdan: ", kSmtpColour, ("MAIL FROM:" + sender).c_str());
    connection.Append("MAIL FROM:", 10);
    connection.SendLine(sender.data(), (int32)sender.size());
    FinishSent();
    Outcome outcome = OutcomeOf(ReadReplyCode(connection));
    if (outcome != Outcome::Sent)
        return Refused(connection, outcome);
    if (!hasRecipients) {
        return Refused(connection, Outcome::Failed);
    }
    int32 accepted = 0;
    // Without any recipient taken, the message waits when one of them was
    // refused for now, and fails only when all were refused for good.
    Outcome refusal = Outcome::Failed;
    for (const std::string& r : recipients) {
        fLog.Line("Verdan: ", kSmtpColour, ("RCPT TO:" + r).c_str());
        connection.Append("RCPT TO:", 8);
        connection.SendLine(r.data(), (int32)r.size());
        Outcome answer = OutcomeOf(ReadReplyCode(connection));
        if (answer == Outcome::Lost)
            return answer;
        if (answer == Outcome::Sent)
            accepted++;
        else if (answer == Outcome::Deferred)
            refusal = Outcome::Deferred;
    }
    if (accepted == 0)
        return Refused(connection, refusal);
    Command(connection, "DATA");
    outcome = OutcomeOf(ReadReplyCode(connection));
    if (outcome != Outcome::Sent)
        return Refused(connection, outcome);
    char note[64];
    snprintf(note, sizeof note, "sending %lld bytes", (long long)size);
    fLog.Line("Verdan: ", kSmtpColour, note);
    if (!SendBody(connection, fd, size)) {
        fLog.Line("Verdan: ", kSmtpColour, "Error reading message");
        return Outcome::Unreadable;
    }
    fLog.Line("Verdan: ", kSmtpColour, ".");
    connection.SendRaw(".\r\n", 3);
    connection.SetLongWait(true);
    outcome = OutcomeOf(ReadReplyCode(connection));
    connection.SetLongWait(false);
    // After the final "." the server is ready for the next message
    // whatever it answered: no reset is needed.
    return outcome;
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
    fFoundQueued = false;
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
    fFoundQueued = !paths.empty();
    if (paths.empty())
        return Y_OK;

    int fd = -1;
    MailConnection* connection = nullptr;
    bool failed = false, dropped = false, lost = false, deferred = false;
    fLost = false;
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
            Outcome outcome = SendOneMessage(*connection, node, file, size);
            close(file);
            if (outcome == Outcome::Unreadable || outcome == Outcome::Lost) {
                // Unreadable: the server holds part of the body, and only
                // closing the connection without the final "." makes it drop
                // that. Lost: the server has gone. Either way this message
                // and the ones after it stay queued as they were, for the
                // next run.
                if (outcome == Outcome::Lost)
                    fLog.Line("Verdan: ", kSmtpColour, "The server ended the session");
                (outcome == Outcome::Lost ? lost : failed) = true;
                dropped = true;
                break;
            }
            FinishSent();
            if (outcome == Outcome::Sent) {
                fSent = path;
                continue;
            }
            if (outcome == Outcome::Deferred) {
                // Refused for now: it waits for the next run.
                deferred = true;
                if (fLost) {
                    dropped = true;
                    break;
                }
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
            if (fLost) {
                dropped = true;
                break;
            }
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
    if (failed)
        return kMailSendFailed;
    if (lost || deferred)
        return kMailCannotConnect;
    return result;
}
