// Postwick's POP3 fetch session.

#include "PopSession.h"

#include "AttrGroup.h"
#include "HeaderText.h"
#include "Node.h"
#include "YUTF8.h"
#include "ground/FindDirectory.h"
#include "ground/SaveFile.h"
#include "ground/TypeCodes.h"
#include "parsedate.h"
#include "sockit/socket.h"

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32 kPopColour = 1;

struct HeaderKey {
    const char* key;
    int32 length;
    const char* attribute;
};

const HeaderKey kKeys[] = {
    {"from:", 5, "MAIL:from"},
    {"to:", 3, "MAIL:to"},
    {"reply-to:", 9, "MAIL:reply"},
    {"subject:", 8, "MAIL:subject"},
    {"date:", 5, "MAIL:when"},
    {"priority:", 9, "MAIL:priority"},
    {"mime-version:", 13, "MAIL:mime"},
};

bool write_all(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= (size_t)n;
    }
    return true;
}

}   // namespace

PopSession::PopSession(MailLog& log, MailStatus& status)
    : fLog(log), fStatus(status)
{
}

int32 PopSession::CompareKey(const char* line, const char* key, int32 length, bool exact)
{
    if (exact)
        return memcmp(line, key, (size_t)length) == 0 ? 0 : 1;
    for (int32 i = 0; i < length; i++) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
        if (c != key[i])
            return c < key[i] ? -1 : 1;
    }
    return 0;
}

std::string PopSession::SenderName(const char* value, size_t length)
{
    std::string name;
    size_t i = 0;
    while (i < length && (value[i] == ' ' || value[i] == '\t'))
        i++;
    size_t start = i;
    for (; i < length; i++) {
        char c = value[i];
        // A NUL (a damaged or hostile header) would end the file name
        // made from the sender early, so that every such message asks for
        // the same taken name without end.
        if (c == '"' || c == '\'' || c == '\0')
            continue;
        if (c == '<' && i > start && value[i - 1] == ' ') {
            if (!name.empty() && name.back() == ' ')
                name.pop_back();
            break;
        }
        name += c;
    }
    // At most 255 bytes, and never a part of a character.
    name.resize(utf8_cut_length(name.data(), name.size(), 255));
    return name;
}

void PopSession::Command(MailConnection& connection, const std::string& text)
{
    fLog.Line("Verdan: ", kPopColour, text.data(), (int32)text.size());
    connection.SendLine(text.data(), (int32)text.size());
}

bool PopSession::ReadPopReply(MailConnection& connection, int32* number)
{
    char line[257];
    int32 n;
    // Lines that are no reply are skipped, but not without end.
    for (int32 skipped = 0;; skipped++) {
        if (skipped > 1000)
            return false;
        n = connection.ReceiveLine(line, 256);
        if (n <= 0)
            return false;
        if (line[0] == '+' || line[0] == '-')
            break;
    }
    line[n] = '\0';
    fLog.Line("POP: ", kPopColour, line, n >= 2 ? n - 2 : n);
    fLastReply.assign(line, (size_t)n);
    if (strncmp(line, "+OK", 3) != 0)
        return false;
    if (number)
        *number = n > 4 ? atoi(line + 4) : 0;
    return true;
}

bool PopSession::ReadPopSizeReply(MailConnection& connection, int32* size)
{
    char line[257];
    int32 n = connection.ReceiveLine(line, 256);
    if (n <= 0)
        return false;
    line[n] = '\0';
    fLog.Line("POP: ", kPopColour, line, n >= 2 ? n - 2 : n);
    if (strncmp(line, "+OK", 3) != 0)
        return false;
    if (const char* octets = size ? strstr(line, " octets") : nullptr) {
        const char* digits = octets;
        while (digits > line && digits[-1] >= '0' && digits[-1] <= '9')
            digits--;
        if (digits < octets)
            *size = atoi(digits);
    }
    return true;
}

status_t PopSession::PrepareFolder()
{
    std::string home;
    status_t status = find_directory(Y_USER_DIRECTORY, &home, true);
    if (status != Y_OK)
        return status;
    std::string mail = home + "/mail";
    std::string in = mail + "/in";
    if (mkdir(mail.c_str(), 0755) != 0 && errno != EEXIST)
        return -errno;
    if (mkdir(in.c_str(), 0755) != 0 && errno != EEXIST)
        return -errno;
    struct stat info;
    if (lstat((mail + "/mailbox").c_str(), &info) != 0)
        (void)!symlink("in", (mail + "/mailbox").c_str());
    // Messages that a fetch ended part way (killed, the machine stopped) left.
    remove_stale_temporaries(in, kIncomingPrefix);
    fFolder = in + "/";
    return Y_OK;
}

int PopSession::CreateIncomingFile(std::string* path)
{
    for (int attempt = 0; attempt < 2; attempt++) {
        if (fFolder.empty() || attempt > 0) {
            status_t status = PrepareFolder();
            if (status != Y_OK)
                return status < 0 ? status : -EIO;
        }
        for (;;) {
            *path = fFolder + std::string(kIncomingPrefix) + std::to_string(getpid()) + "-"
                + std::to_string(fIncomingNumber++);
            int fd = open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd >= 0)
                return fd;
            if (errno != EEXIST)
                break;
        }
        if (errno != ENOENT)
            return -errno;
    }
    return -ENOENT;
}

int PopSession::CreateMailFile(const std::string& base, std::string* path, const std::string* from)
{
    // The folder is made once a run, and again when it went away since.
    for (int attempt = 0; attempt < 2; attempt++) {
        if (fFolder.empty() || attempt > 0) {
            status_t status = PrepareFolder();
            if (status != Y_OK)
                return status < 0 ? status : -EIO;
        }
        // The smallest free number; within one run the search starts after
        // the number last given to that name, so many messages with one
        // name do not test every taken number again.
        int& next = base.empty() ? fCounter : fNextNumber[fFolder + base];
        for (int number = base.empty() || next > 0 ? next : 1;; number++) {
            *path = fFolder + (base.empty() ? "email_" : base + ":") + std::to_string(number);
            int fd = from != nullptr
                ? renameat2(AT_FDCWD, from->c_str(), AT_FDCWD, path->c_str(), RENAME_NOREPLACE)
                : open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd >= 0) {
                next = number + 1;
                return fd;
            }
            // A sender's name too long for the volume: the file keeps the
            // "email_" form rather than the message being lost.
            if (errno == ENAMETOOLONG && !base.empty())
                return CreateMailFile(std::string(), path, from);
            if (errno != EEXIST)
                break;
        }
        if (errno != ENOENT)
            return -errno;
    }
    return -ENOENT;
}

std::string PopSession::FileName(const std::string& sender, time_t when)
{
    if (sender.empty())
        return std::string();
    std::string base = sender;
    for (char& c : base) {
        if (c == '/')
            c = '_';
    }
    if (when != 0) {
        char stamp[32];
        struct tm local;
        localtime_r(&when, &local);
        strftime(stamp, sizeof stamp, "%m%d%y%H%M%S", &local);
        base += std::string("_") + stamp;
    }
    return base;
}

int32 PopSession::FetchMessages(MailConnection& connection)
{
    int32 count = 0;
    Command(connection, "STAT");
    if (!ReadPopReply(connection, &count))
        return -1;
    // STAT's second number is the mailbox's size: no message is larger.
    long long mailbox = 0;
    sscanf(fLastReply.c_str(), "+OK %*d %lld", &mailbox);
    fFolder.clear();
    if (count > 0)
        Command(connection, "RETR 1");
    // Whatever way the fetch ends, what is stored is committed.
    struct GroupEnd {
        PopSession* session;
        MailConnection& connection;
        ~GroupEnd()
        {
            connection.SetBeforeWait(nullptr);
            session->CommitGroup();
        }
    } groupEnd{this, connection};
    fGroupFailed = false;
    for (int32 i = 1; i <= count; i++) {
        fStatus.SetProgress(count, i);
        if (i == 1)
            fStatus.SetStatus(2);
        int32 size = 0;
        if (!ReadPopSizeReply(connection, &size) || fGroupFailed)
            return -1;
        char note[64];
        snprintf(note, sizeof note, "receiving %d bytes", (int)size);
        fLog.Line("Verdan: ", kPopColour, note);
        Incoming message;
        if (!ReceiveMessage(connection, size, mailbox, &message))
            return -1;
        if (fGroupFailed) {
            // The commit made while it came failed: its file goes too.
            if (message.fd >= 0) {
                close(message.fd);
                message.fd = -1;
                unlink(message.path.c_str());
            }
            return -1;
        }
        // The next message is asked for before this one is stored, so the
        // server makes it ready meanwhile.
        if (message.complete && i < count)
            Command(connection, "RETR " + std::to_string(i + 1));
        // A message is stored only once its end mark came: a connection
        // that ended inside it leaves nothing (the server keeps it).
        if (!message.complete) {
            Fail(&message, "The connection ended inside a message");
            return -1;
        }
        if (!StoreMessage(&message))
            return -1;   // nothing is deleted on the server
        if (!fGroup.IsOpen())
            continue;
        // The attributes of messages that come in a row share a commit:
        // it is made before the session waits for the server, and at
        // least every 64 messages or tenth of a second.
        if (fGroupPaths.size() >= 64
            || std::chrono::steady_clock::now() - fGroupSince > std::chrono::milliseconds(100)) {
            if (!CommitGroup())
                return -1;
        } else {
            connection.SetBeforeWait([this] { fGroupFailed = !CommitGroup() || fGroupFailed; });
        }
    }
    connection.SetBeforeWait(nullptr);
    if (!CommitGroup())
        return -1;
    if (count > 0)
        sync();
    for (int32 i = 1; i <= count; i++) {
        Command(connection, "DELE " + std::to_string(i));
        ReadPopReply(connection, nullptr);
    }
    return count;
}

void PopSession::Incoming::Note(const char* attribute, type_code type, std::string value)
{
    for (Found& f : found) {
        if (strcmp(f.attribute, attribute) == 0) {
            f.type = type;
            f.value = std::move(value);
            return;
        }
    }
    found.push_back({attribute, type, std::move(value)});
}

bool PopSession::Fail(Incoming* message, const char* why)
{
    fLog.Line("Verdan: ", kPopColour, why);
    if (message->fd >= 0) {
        close(message->fd);
        message->fd = -1;
        unlink(message->path.c_str());
    }
    return false;
}

bool PopSession::WritePending(Incoming* message)
{
    if (message->fd < 0) {
        // A hidden file until the message is whole: a fetch that ends
        // inside it (killed, the machine stopped) leaves no part of it in
        // the mailbox.
        message->fd = CreateIncomingFile(&message->path);
        if (message->fd < 0)
            return Fail(message, "Cannot create the message file");
    }
    bool ok = write_all(message->fd, message->pending.data(), message->pending.size());
    message->pending.clear();
    return ok || Fail(message, "Cannot write the message file");
}

void PopSession::NoteField(Incoming* message)
{
    std::string field = std::move(message->field);
    message->field.clear();
    for (const HeaderKey& key : kKeys) {
        if ((int32)field.size() < key.length || CompareKey(field.c_str(), key.key, key.length, false) != 0)
            continue;
        // The value begins one past the colon (where the blank stands).
        size_t start = std::min(field.size(), (size_t)key.length + 1);
        std::string text = field.substr(start);
        if (strcmp(key.attribute, "MAIL:when") == 0) {
            time_t t = parsedate(text.c_str(), -1);
            message->when = t == -1 ? 0 : t;
            // The attribute holds 32 bits: a date beyond them is kept as the
            // nearest they hold, not wrapped round to another.
            int32 stamp = (int32)std::clamp<time_t>(message->when, INT32_MIN, INT32_MAX);
            message->Note("MAIL:when", Y_TIME_TYPE, std::string((const char*)&stamp, sizeof stamp));
            return;
        }
        // What shows the value is given its text, not its transfer form.
        if (strcmp(key.attribute, "MAIL:priority") != 0 && strcmp(key.attribute, "MAIL:mime") != 0)
            text = header_text(text);
        if (strcmp(key.attribute, "MAIL:from") == 0)
            message->sender = SenderName(text.data(), text.size());
        text.push_back('\0');
        message->Note(key.attribute, Y_STRING_TYPE, std::move(text));
        if (strcmp(key.attribute, "MAIL:from") == 0)
            message->Note("MAIL:name", Y_STRING_TYPE, message->sender + '\0');
        return;
    }
}

bool PopSession::ReceiveMessage(MailConnection& connection, int32 size, int64 mailbox, Incoming* message)
{
    // A server that sends more than it announced (by far) is not sending
    // a message: the fetch stops instead of filling the disk.
    int64 announced = size > 0 ? size : mailbox;
    int64 bound = announced > 0 ? std::min<int64>(2 * announced + 65536, INT32_MAX) : INT32_MAX;
    int64 headerLength = 0;
    // A line longer than a piece comes in several: only a piece that
    // begins a line can be the end mark, a doubled dot, the blank line or
    // a header.
    bool lineStart = true;
    char line[1025];
    for (;;) {
        int32 n = connection.ReceiveLine(line, 1024);
        if (n <= 0)
            break;
        bool begins = lineStart;
        lineStart = n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n';
        if (begins && n == 3 && memcmp(line, ".\r\n", 3) == 0) {
            message->complete = true;
            break;
        }
        // A leading ".." is a dot the server doubled.
        const char* bytes = line;
        if (begins && n >= 2 && line[0] == '.' && line[1] == '.') {
            bytes++;
            n--;
        }
        if (!message->headerDone) {
            // A header field is gathered whole, its folds undone (the line
            // break taken out, the blanks after it kept), and noted once the
            // next field, the blank line or the end begins.
            size_t length = (size_t)n;
            if (lineStart)
                length -= 2;
            if (begins && n == 2) {
                NoteField(message);
                message->headerDone = true;
                headerLength = message->stored + 2;
            } else if (begins && bytes[0] != ' ' && bytes[0] != '\t') {
                NoteField(message);
                message->field.assign(bytes, length);
            } else if (!message->field.empty() && message->field.size() < kMaxField) {
                message->field.append(bytes, std::min(length, kMaxField - message->field.size()));
            }
        }
        if (message->stored + n > bound)
            return Fail(message, "The message is larger than the server announced");
        message->pending.append(bytes, (size_t)n);
        message->stored += n;
        if (message->pending.size() >= kPiece && !WritePending(message))
            return false;
        if (size > 0)
            fStatus.SetFraction((float)message->stored / (float)size);
    }
    if (!message->headerDone)
        NoteField(message);
    int64 contentLength = message->headerDone ? message->stored - headerLength : 0;
    if (contentLength < 0)
        contentLength = 0;
    message->contentLength = contentLength;
    return true;
}

bool PopSession::StoreMessage(Incoming* message)
{
    if (!WritePending(message))
        return false;
    int fd = message->fd;
    message->fd = -1;
    if (close(fd) != 0) {
        unlink(message->path.c_str());
        fLog.Line("Verdan: ", kPopColour, "Cannot write the message file");
        return false;
    }
    // Whole: the file takes its name (the sender's with the date, or email_N).
    const std::string incoming = message->path;
    if (CreateMailFile(FileName(message->sender, message->when), &message->path, &incoming) < 0) {
        unlink(incoming.c_str());
        fLog.Line("Verdan: ", kPopColour, "Cannot create the message file");
        return false;
    }
    int32 header32 = (int32)(message->stored - message->contentLength);
    int32 content32 = (int32)message->contentLength;
    std::vector<attr_value> attrs;
    attrs.push_back({Y_MIME_TYPE_ATTR, Y_MIME_STRING_TYPE, "text/x-email", sizeof "text/x-email"});
    for (const Incoming::Found& f : message->found)
        attrs.push_back({f.attribute, f.type, f.value.data(), f.value.size()});
    attrs.push_back({"MAIL:header_length", Y_INT32_TYPE, &header32, sizeof header32});
    attrs.push_back({"MAIL:content_length", Y_INT32_TYPE, &content32, sizeof content32});
    attrs.push_back({"MAIL:status", Y_STRING_TYPE, "New", 4});
    // The message counts as stored once its attributes are: nothing is
    // deleted on the server before.
    YNode node(message->path.c_str());
    status_t status = node.InitCheck();
    if (status == Y_OK) {
        if (!fGroup.IsOpen())
            fGroupSince = std::chrono::steady_clock::now();
        fGroup.Begin(&node);   // else each message commits alone
        status = node.WriteAttrs(attrs.data(), attrs.size());
    }
    if (status != Y_OK) {
        unlink(message->path.c_str());
        fLog.Line("Verdan: ", kPopColour, "Cannot write the message's attributes");
        return false;
    }
    if (fGroup.IsOpen())
        fGroupPaths.push_back(message->path);
    return true;
}

bool PopSession::CommitGroup()
{
    status_t status = fGroup.Commit();
    if (status != Y_OK) {
        // Their attributes are lost: the files go, the server keeps the messages.
        for (const std::string& path : fGroupPaths)
            unlink(path.c_str());
        fLog.Line("Verdan: ", kPopColour, "Cannot write the message's attributes");
    }
    fGroupPaths.clear();
    return status == Y_OK;
}

status_t PopSession::CheckMail(const char* user, char* password, const char* host, int32* count)
{
    *count = 0;
    if (!host || !*host)
        return kMailUnknownHost;
    fStatus.SetStatus(1);
    char typed[32] = {};
    bool stored = password[0] != '\0';
    if (!stored) {
        if (!fStatus.AskPassword(1, typed))
            return Y_OK;
    } else {
        snprintf(typed, sizeof typed, "%s", password);
    }
    int fd = -1;
    MailConnection* connection = nullptr;
    status_t result = open_mail_connection(host, 110, fLog, kPopColour, &fd, &connection);
    if (result == Y_OK && !ReadPopReply(*connection, nullptr))
        result = kMailCannotConnect;
    while (result == Y_OK) {
        Command(*connection, std::string("USER ") + user);
        if (!ReadPopReply(*connection, nullptr)) {
            result = kMailUserRejected;
            break;
        }
        std::string dots;
        for (size_t i = 0; typed[i]; i++)
            dots += "\xE2\x80\xA2";
        std::string shown = "PASS " + dots;
        fLog.Line("Verdan: ", kPopColour, shown.data(), (int32)shown.size());
        std::string pass = std::string("PASS ") + typed;
        connection->SendLine(pass.data(), (int32)pass.size());
        if (!ReadPopReply(*connection, nullptr)) {
            if (!stored && fStatus.AskPassword(2, typed))
                continue;
            result = kMailPasswordRejected;
            break;
        }
        if (!stored)
            snprintf(password, 32, "%s", typed);
        int32 fetched = FetchMessages(*connection);
        if (fetched < 0) {
            result = kMailCannotConnect;
            break;
        }
        *count = fetched;
        Command(*connection, "QUIT");
        if (!ReadPopReply(*connection, nullptr))
            result = kMailCannotConnect;
        break;
    }
    delete connection;
    if (fd >= 0)
        closesocket(fd);
    return result;
}
