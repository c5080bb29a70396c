// YMailMessage: queued outgoing messages.

#include "post/MailMessage.h"

#include "post/MailSettings.h"

#include "Entry.h"
#include "Node.h"
#include "NodeInfo.h"
#include "Path.h"
#include "ground/FindDirectory.h"
#include "ground/TypeCodes.h"
#include "YUTF8.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<int32> sQueueCounter {0};

bool equal_names(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// A header name: printable ASCII without blanks or a colon.
bool valid_name(const std::string& name)
{
    if (name.empty())
        return false;
    for (unsigned char c : name) {
        if (c <= 32 || c >= 127 || c == ':')
            return false;
    }
    return true;
}

// Control characters are refused, except tabs and a line break that
// folds the value (followed by a blank or a tab).
bool valid_value(const char* value)
{
    for (const char* p = value; *p; p++) {
        unsigned char c = (unsigned char)*p;
        if (c == '\t')
            continue;
        if (c == '\r' && p[1] == '\n')
            p++, c = '\n';
        if (c == '\n') {
            if (p[1] != ' ' && p[1] != '\t')
                return false;
            continue;
        }
        if (c < 32 || c == 127)
            return false;
    }
    return true;
}

// Text with its lines ended by CR LF.
std::string crlf_lines(const char* text, size_t length)
{
    std::string out;
    out.reserve(length + length / 32 + 2);
    for (size_t i = 0; i < length; i++) {
        char c = text[i];
        if (c == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += c;
    }
    return out;
}

// A header field's CR LF lines with every line longer than mail allows
// (998 octets) folded before blanks, which unfolding gives back; a line
// that cannot be folded into pieces that fit stays as it is.
std::string fold_long_lines(const std::string& field)
{
    constexpr size_t kLongest = 998;
    std::string out;
    size_t start = 0;
    while (start < field.size()) {
        size_t end = field.find("\r\n", start);
        if (end == std::string::npos)
            end = field.size();
        std::string_view line(field.data() + start, end - start), rest = line;
        std::string folded;
        while (rest.size() > kLongest) {
            size_t blank = rest.find_last_of(" \t", kLongest);
            // Never at the piece's start: that would only add an empty line.
            if (blank == std::string_view::npos || blank == 0)
                break;
            folded.append(rest.substr(0, blank));
            folded += "\r\n";
            rest.remove_prefix(blank);
        }
        if (rest.size() > kLongest)
            out.append(line);
        else
            out.append(folded).append(rest);
        if (end < field.size())
            out += "\r\n";
        start = end + 2;
    }
    return out;
}

// Calls `each` with every item of an address list, the text between the
// commas outside quotes, comments and angle brackets.
template <typename Each>
void for_each_address_item(const std::string& value, Each each)
{
    std::string item;
    bool quoted = false;
    int angle = 0;
    int comment = 0;
    for (char c : value) {
        if (c == '"' && comment == 0)
            quoted = !quoted;
        else if (!quoted && c == '(')
            comment++;
        else if (!quoted && c == ')' && comment > 0)
            comment--;
        else if (!quoted && comment == 0 && c == '<')
            angle++;
        else if (!quoted && comment == 0 && c == '>' && angle > 0)
            angle--;
        if (c == ',' && !quoted && angle == 0 && comment == 0) {
            each(item);
            item.clear();
            continue;
        }
        item += c;
    }
    each(item);
}

// The addresses of a To, Cc or Bcc value, each in angle brackets.
void add_addresses(const std::string& value, std::vector<std::string>* addresses)
{
    for_each_address_item(value, [&](const std::string& item) {
        std::string address;
        size_t open = item.find('<');
        size_t close = open == std::string::npos ? std::string::npos : item.find('>', open);
        if (open != std::string::npos && close != std::string::npos) {
            address = item.substr(open + 1, close - open - 1);
        } else {
            // A bare address: without its comments ("a@b (Ann)"), the
            // name of the group it opens ("Team: a@b") and the ";" that
            // closes a group.
            std::string bare;
            int depth = 0;
            bool inQuotes = false;
            for (char c : item) {
                if (c == '"' && depth == 0)
                    inQuotes = !inQuotes;
                if (!inQuotes && c == '(') {
                    depth++;
                    continue;
                }
                if (!inQuotes && c == ')' && depth > 0) {
                    depth--;
                    continue;
                }
                if (depth > 0)
                    continue;
                if (!inQuotes && c == ':') {
                    bare.clear();
                    continue;
                }
                if (!inQuotes && c == ';')
                    continue;
                bare += c;
            }
            size_t first = bare.find_first_not_of(" \t\r\n");
            size_t last = bare.find_last_not_of(" \t\r\n");
            if (first != std::string::npos)
                address = bare.substr(first, last - first + 1);
        }
        if (!address.empty())
            addresses->push_back("<" + address + ">");
    });
}

bool write_all(int fd, const std::string& text)
{
    const char* data = text.data();
    size_t size = text.size();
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

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Appends `n` bytes as base64, 57 bytes (76 characters) a line; a short
// group is only padded at the end.
void base64_line(const unsigned char* in, size_t n, std::string* out)
{
    for (size_t i = 0; i < n; i += 3) {
        uint32 v = (uint32)in[i] << 16;
        if (i + 1 < n)
            v |= (uint32)in[i + 1] << 8;
        if (i + 2 < n)
            v |= in[i + 2];
        *out += kBase64[(v >> 18) & 63];
        *out += kBase64[(v >> 12) & 63];
        *out += i + 1 < n ? kBase64[(v >> 6) & 63] : '=';
        *out += i + 2 < n ? kBase64[v & 63] : '=';
    }
    *out += "\r\n";
}

bool all_ascii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; });
}

// An unstructured value (a Subject) of bytes beyond ASCII as the encoded
// words of RFC 2047 ("=?UTF-8?B?...?="), each of whole characters and short
// enough for a line, with blanks between them for folding; one of ASCII
// stays as it is. A header holds no 8-bit bytes: readers showed such a
// subject as replacement characters or in another character set.
std::string encoded_words(const std::string& value)
{
    if (all_ascii(value))
        return value;
    // Folds are only where lines may break: the text is the one line.
    std::string text;
    for (size_t i = 0; i < value.size(); i++) {
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
            continue;
        if (value[i] != '\n')
            text += value[i];
    }
    std::string out;
    // 45 bytes are 60 characters of base64: with "=?UTF-8?B?" and "?="
    // a word stays within the 75 characters allowed.
    for (size_t at = 0; at < text.size();) {
        size_t n = utf8_cut_length(text.data() + at, text.size() - at, 45);
        if (n == 0)
            n = std::min<size_t>(45, text.size() - at);
        std::string word;
        base64_line(reinterpret_cast<const unsigned char*>(text.data() + at), n, &word);
        word.resize(word.size() - 2);   // its CR LF
        out += (out.empty() ? "" : " ") + std::string("=?UTF-8?B?") + word + "?=";
        at += n;
    }
    return out;
}

// An address list whose display names beyond ASCII ("Name <a@b>" with a
// name of letters) are given as encoded words: a header holds no 8-bit
// bytes there either.
// Items of groups or comments, and bare addresses, stay as they are.
std::string encoded_names(const std::string& value)
{
    if (all_ascii(value))
        return value;
    std::string out;
    bool first = true;
    for_each_address_item(value, [&](const std::string& item) {
        out += first ? "" : ",";
        first = false;
        size_t open = item.rfind('<');
        std::string name = open == std::string::npos ? std::string() : item.substr(0, open);
        bool plain = true;
        for (unsigned char c : name)
            plain = plain && c < 0x80;
        if (plain || name.find_first_of(":();") != std::string::npos) {
            out += item;
            return;
        }
        size_t from = name.find_first_not_of(" \t\r\n"), to = name.find_last_not_of(" \t\r\n");
        std::string words = name.substr(from, to - from + 1);
        if (words.size() >= 2 && words.front() == '"' && words.back() == '"') {
            std::string unquoted;
            for (size_t i = 1; i + 1 < words.size(); i++) {
                if (words[i] == '\\' && i + 2 < words.size())
                    i++;
                unquoted += words[i];
            }
            words = unquoted;
        }
        out += name.substr(0, from) + encoded_words(words) + " " + item.substr(open);
    });
    return out;
}

// The enclosure's MIME type from its type attribute, when it is a plain
// "type/subtype"; else application/octet-stream.
std::string enclosure_type(const std::string& path)
{
    YNode node(path.c_str());
    char type[256] = {};
    ssize_t n = node.ReadAttr("VERDAN:TYPE", Y_MIME_STRING_TYPE, 0, type, sizeof type - 1);
    if (n <= 0)
        return "application/octet-stream";
    type[n] = '\0';
    int slashes = 0;
    for (const char* p = type; *p; p++) {
        unsigned char c = (unsigned char)*p;
        if (c == '/')
            slashes++;
        else if (!(isalnum(c) || strchr("!#$&-^_.+", c)))
            return "application/octet-stream";
    }
    if (slashes != 1 || type[0] == '/' || type[strlen(type) - 1] == '/')
        return "application/octet-stream";
    return type;
}

// The MIME parameter `key` naming the file: "key=\"name\"" for a name of
// ASCII; otherwise the parameter's UTF-8 form of RFC 2231
// ("key*=UTF-8''Gr%C3%BC%C3%9Fe.txt"), since a header holds no 8-bit bytes
// and readers showed such a name as replacement characters.
std::string name_parameter(const char* key, const std::string& path)
{
    std::string leaf = path.substr(path.rfind('/') + 1), quoted, encoded;
    bool ascii = true;
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : leaf) {
        if (c < 32 || c == 127)
            continue;
        ascii = ascii && c < 128;
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += (char)c;
        if ((c < 128 && isalnum(c)) || strchr("!#$&+-.^_`|~", c)) {
            encoded += (char)c;
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    if (ascii)
        return std::string(key) + "=\"" + quoted + "\"";
    return std::string(key) + "*=UTF-8''" + encoded;
}

// The time as a Date header gives it: "Tue, 29 Dec 2026 05:00:19 +0100",
// in English whatever the locale.
std::string date_value(time_t when)
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm local;
    localtime_r(&when, &local);
    long offset = local.tm_gmtoff / 60;
    char text[64];
    snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday], local.tm_mday,
        kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+',
        labs(offset) / 60, labs(offset) % 60);
    return text;
}

}   // namespace

YMailMessage::YMailMessage() = default;
YMailMessage::~YMailMessage() = default;

status_t YMailMessage::AddHeaderField(const char* field, const char* value, bool clobber)
{
    if (!field || !value)
        return Y_BAD_VALUE;
    std::string name = field;
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.pop_back();
    if (!name.empty() && name.back() == ':')
        name.pop_back();
    if (!valid_name(name) || !valid_value(value))
        return Y_BAD_VALUE;
    if (clobber) {
        for (size_t i = fFields.size(); i-- > 0;) {
            if (equal_names(fFields[i].name, name.c_str()))
                fFields.erase(fFields.begin() + (ptrdiff_t)i);
        }
    }
    fFields.push_back({name, value});
    return Y_OK;
}

status_t YMailMessage::AddContent(const char* text, int32 length, bool clobber)
{
    if (!text || length < 0)
        return Y_BAD_VALUE;
    if (clobber)
        fContent.clear();
    fContent.append(text, (size_t)length);
    return Y_OK;
}

status_t YMailMessage::AddEnclosure(const entry_ref* ref, bool clobber)
{
    if (!ref)
        return Y_BAD_VALUE;
    YPath path(ref);
    if (path.InitCheck() != Y_OK)
        return Y_ENTRY_NOT_FOUND;
    return AddEnclosure(path.Path(), clobber);
}

status_t YMailMessage::AddEnclosure(const char* path, bool clobber)
{
    struct stat info;
    if (!path || stat(path, &info) != 0 || !S_ISREG(info.st_mode) || access(path, R_OK) != 0)
        return Y_ENTRY_NOT_FOUND;
    if (clobber)
        fEnclosures.clear();
    fEnclosures.push_back(path);
    return Y_OK;
}

status_t YMailMessage::WriteFile(int fd, const std::string& boundary) const
{
    std::string head;
    bool typed = false, dated = false;
    for (const Field& f : fFields) {
        if (equal_names(f.name, "Bcc"))
            continue;
        if (equal_names(f.name, "Content-Type") || equal_names(f.name, "MIME-Version"))
            typed = true;
        dated = dated || equal_names(f.name, "Date");
        bool addresses = equal_names(f.name, "From") || equal_names(f.name, "To") || equal_names(f.name, "Cc")
            || equal_names(f.name, "Reply-To") || equal_names(f.name, "Sender");
        std::string value = f.value;
        if (equal_names(f.name, "Subject") || equal_names(f.name, "Comments"))
            value = encoded_words(f.value);
        else if (addresses)
            value = encoded_names(f.value);
        head += fold_long_lines(f.name + ": " + crlf_lines(value.data(), value.size())) + "\r\n";
    }
    // Mail must say when it was written; servers that take it from a
    // client do not all add the date, and readers then show none.
    if (!dated)
        head += "Date: " + date_value(time(nullptr)) + "\r\n";
    std::string content = crlf_lines(fContent.data(), fContent.size());
    if (!content.empty() && (content.size() < 2 || content.compare(content.size() - 2, 2, "\r\n") != 0))
        content += "\r\n";
    if (fEnclosures.empty()) {
        if (!typed)
            head += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n";
        return write_all(fd, head + "\r\n" + content) ? Y_OK : Y_IO_ERROR;
    }
    head += "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    head += "--" + boundary + "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
    if (!write_all(fd, head + content))
        return Y_IO_ERROR;
    for (const std::string& path : fEnclosures) {
        // The line break before a delimiter belongs to the delimiter: the
        // text keeps its own last one.
        std::string part = "\r\n--" + boundary + "\r\nContent-Type: " + enclosure_type(path) + "; "
            + name_parameter("name", path) + "\r\nContent-Disposition: attachment; "
            + name_parameter("filename", path) + "\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            return Y_ENTRY_NOT_FOUND;
        // Streamed: 57 input bytes make one line; 1140 lines a piece.
        unsigned char buffer[57 * 1140];
        size_t held = 0;
        status_t status = Y_OK;
        for (;;) {
            ssize_t n = read(in, buffer + held, sizeof buffer - held);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                status = Y_IO_ERROR;
                break;
            }
            held += (size_t)n;
            if (held < sizeof buffer && n > 0)
                continue;
            size_t whole = n == 0 ? held : held - held % 57;
            for (size_t i = 0; i < whole; i += 57)
                base64_line(buffer + i, whole - i < 57 ? whole - i : 57, &part);
            memmove(buffer, buffer + whole, held - whole);
            held -= whole;
            if (!write_all(fd, part)) {
                status = Y_IO_ERROR;
                break;
            }
            part.clear();
            if (n == 0)
                break;
        }
        close(in);
        if (status != Y_OK)
            return status;
    }
    return write_all(fd, "\r\n--" + boundary + "--\r\n") ? Y_OK : Y_IO_ERROR;
}

status_t YMailMessage::Send(bool sendNow, bool removeWhenDone)
{
    std::vector<std::string> recipients;
    std::string from, to, subject;
    for (const Field& f : fFields) {
        if (equal_names(f.name, "To") || equal_names(f.name, "Cc") || equal_names(f.name, "Bcc"))
            add_addresses(f.value, &recipients);
        if (equal_names(f.name, "From"))
            from = f.value;
        if (equal_names(f.name, "To"))
            to += (to.empty() ? "" : ", ") + f.value;
        if (equal_names(f.name, "Subject"))
            subject = f.value;
    }
    if (recipients.empty())
        return Y_BAD_VALUE;

    std::string home;
    status_t status = find_directory(Y_USER_DIRECTORY, &home, true);
    if (status != Y_OK)
        return status;
    std::string out = home + "/mail/out";
    for (const std::string& folder : {home + "/mail", out}) {
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            return Y_IO_ERROR;
    }
    std::string path;
    int fd = -1;
    while (fd < 0) {
        char name[64];
        snprintf(name, sizeof name, "mail_%ld_%d_%d", (long)time(nullptr), (int)getpid(), (int)sQueueCounter++);
        path = out + "/" + name;
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return Y_IO_ERROR;
    }
    // A boundary that no line of the text content holds.
    std::string boundary;
    for (int n = 0; boundary.empty() || fContent.find(boundary) != std::string::npos; n++) {
        char text[64];
        snprintf(text, sizeof text, "=_verdan_%ld_%d_%d", (long)time(nullptr), (int)getpid(), n);
        boundary = text;
    }
    status = WriteFile(fd, boundary);
    if (status == Y_OK && fsync(fd) != 0)
        status = Y_IO_ERROR;
    close(fd);
    if (status != Y_OK) {
        unlink(path.c_str());
        return status;
    }
    YNode node(path.c_str());
    YNodeInfo(&node).SetType(Y_MAIL_TYPE);
    std::string list;
    for (const std::string& r : recipients)
        list += (list.empty() ? "" : ",") + r;
    if (!from.empty()) {
        // The daemon sends MAIL:from from its "<" on: a bare address gets
        // the angle brackets SMTP asks for.
        if (from.find('<') == std::string::npos) {
            size_t first = from.find_first_not_of(" \t"), last = from.find_last_not_of(" \t");
            from = first == std::string::npos ? from : "<" + from.substr(first, last - first + 1) + ">";
        }
    }
    // One change, so neither the daemon's query nor a reader waiting for
    // "Pending" ever finds a half-made message.
    int32 flags = Y_MAIL_PENDING | (removeWhenDone ? 0 : Y_MAIL_SAVE);
    std::vector<attr_value> attrs;
    auto text = [&](const char* attribute, const std::string& value) {
        attrs.push_back({attribute, Y_STRING_TYPE, value.c_str(), value.size() + 1});
    };
    if (!from.empty())
        text("MAIL:from", from);
    if (!to.empty())
        text("MAIL:to", to);
    if (!subject.empty())
        text("MAIL:subject", subject);
    text("MAIL:recipients", list);
    const std::string pending = "Pending";
    text("MAIL:status", pending);
    attrs.push_back({"MAIL:flags", Y_INT32_TYPE, &flags, sizeof flags});
    if (node.WriteAttrs(attrs.data(), attrs.size()) != Y_OK) {
        unlink(path.c_str());
        return Y_IO_ERROR;
    }
    fQueued = path;
    if (sendNow)
        send_queued_mail();
    return Y_OK;
}
