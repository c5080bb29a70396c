/*
 * A small HTTP/1.0 client on top of a buffered socket. SetURL splits an address into host, port
 * and path, Connect opens the connection, and Get or Post sends one request, so Connect has to
 * come first. ReadReply then takes the status line and headers and follows redirects by connecting
 * and sending again; the body stays on the socket for the caller to read. HTHeaders keeps the
 * known headers of the latest reply. The free functions parse dates, count encoded lengths and
 * read lines from a stream.
 */
#include "manager/HTConnection.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "YMessage.h"
#include "ground/Status.h"
#include "manager/YTSAddress.h"

namespace {

const char* const kDefaultUserAgent = "Mozilla/2.0 (compatible; Lumbra; Verdan)";

// How Store treats a header: Joined collects repeated values in a comma list and Replaced keeps
// the last one. Connection also updates the keep-alive flag, Length is checked as a number, and
// Date is parsed as well as stored.
enum class Kind { Joined, Replaced, Connection, Length, Date };

// Names must be in lower case, as header_index compares them exactly. An entry's position in the
// table is also its slot in fTexts.
struct HeaderSpec {
    const char* name;
    Kind kind;
};

// The headers ReadHeaders keeps, in alphabetical order.
const HeaderSpec kHeaders[HTHeaders::kHeaderCount] = {
    {"accept", Kind::Joined},
    {"accept-charset", Kind::Joined},
    {"accept-encoding", Kind::Joined},
    {"accept-language", Kind::Joined},
    {"authorization", Kind::Replaced},
    {"connection", Kind::Connection},
    {"content-length", Kind::Length},
    {"content-location", Kind::Replaced},
    {"content-type", Kind::Replaced},
    {"date", Kind::Replaced},
    {"etag", Kind::Replaced},
    {"from", Kind::Replaced},
    {"host", Kind::Replaced},
    {"if-match", Kind::Joined},
    {"if-modified-since", Kind::Date},
    {"if-none-match", Kind::Joined},
    {"if-range", Kind::Replaced},
    {"if-unmodified-since", Kind::Date},
    {"location", Kind::Replaced},
    {"range", Kind::Replaced},
    {"referer", Kind::Replaced},
    {"transfer-encoding", Kind::Replaced},
    {"upgrade", Kind::Replaced},
    {"user-agent", Kind::Replaced},
    {"www-authenticate", Kind::Replaced},
};

// Expects a name in lower case; -1 stands for a header that is not kept.
int header_index(const char* name)
{
    for (int i = 0; i < HTHeaders::kHeaderCount; i++) {
        if (strcmp(kHeaders[i].name, name) == 0)
            return i;
    }
    return -1;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The seven characters a form body encodes.
bool encoded_in_body(unsigned char c)
{
    return c == ' ' || c == '+' || c == '&' || c == '=' || c == '%' || c == '/' || c == '~';
}

// "a b" becomes "a%20b": the blank is 0x20, so its two halves pick the digits 2 and 0. Bytes
// outside the set above are copied as they are.
void append_encoded(std::string* out, const char* text)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
        if (encoded_in_body(*p)) {
            out->push_back('%');
            out->push_back(kHex[*p >> 4]);
            out->push_back(kHex[*p & 15]);
        } else {
            out->push_back((char)*p);
        }
    }
}

}   // namespace

// #pragma mark - HTHeaders

HTHeaders::HTHeaders()
{
    // Reset frees each slot, so the pointers must be null before its first call.
    for (char*& t : fTexts)
        t = nullptr;
    fStatusText = nullptr;
    Reset();
    // Tells the first ReadHeaders that there is nothing to clear.
    fFresh = true;
}

HTHeaders::~HTHeaders()
{
    for (char* t : fTexts)
        free(t);
    free(fStatusText);
}

// Frees the stored texts, so pointers obtained from Value() are no longer valid after this. The
// status text becomes an empty string instead of null.
void HTHeaders::Reset()
{
    for (char*& t : fTexts) {
        free(t);
        t = nullptr;
    }
    fDates[0] = fDates[1] = 0;
    fKeepAlive = true;
    fContentLength = 0;
    fHasContentLength = false;
    fError.clear();
    free(fStatusText);
    fStatusText = strdup("");
}

// Wants the name in lower case. The text belongs to this object and lasts until the next Reset or
// until the same header is stored again.
const char* HTHeaders::Value(const char* name) const
{
    int i = header_index(name);
    return i < 0 ? nullptr : fTexts[i];
}

// Returns the number after the first word: "HTTP/1.0 200 OK" gives 200. A line without a number
// gives 0, and an empty line or a failed read gives a negative value.
int32 HTHeaders::ReadStatus(YTSBuffSocket* socket)
{
    char line[kLineSize];
    int32 length = socket->ReadLine(line, sizeof line);
    if (length < 0)
        return length;
    if (length == 0)
        return -1;
    // The rest of a status line longer than the buffer is not a header.
    for (int32 more = length; more >= kLineSize - 1;) {
        // A read that fills the buffer means the line may go on, so reading continues until a
        // shorter piece arrives.
        char rest[kLineSize];
        more = socket->ReadLine(rest, sizeof rest);
        if (more < 0)
            return more;
    }
    const char* p = line;
    while (*p && !is_blank(*p))
        p++;
    while (is_blank(*p))
        p++;
    // At most nine digits: larger numbers are no HTTP status anyway.
    int32 code = 0;
    for (int digits = 0; isdigit((unsigned char)*p) && digits < 9; p++, digits++)
        code = code * 10 + (*p - '0');
    return code;
}

bool HTHeaders::Chunked() const
{
    const char* coding = Value("transfer-encoding");
    // Looked for anywhere in the value and in any case, so "gzip, Chunked" counts too.
    return coding != nullptr && strcasestr(coding, "chunked") != nullptr;
}

// The name must already be in lower case. Headers that are not in the table are dropped and count
// as success, so an unknown one does not break a reply.
status_t HTHeaders::Store(const char* name, const char* value)
{
    int i = header_index(name);
    if (i < 0)
        return Y_OK;
    char*& slot = fTexts[i];
    switch (kHeaders[i].kind) {
    case Kind::Joined:
        if (slot) {
            // The 2 is for the comma and the closing zero: "a" and "b" need 4 bytes for "a,b".
            size_t size = strlen(slot) + strlen(value) + 2;
            char* joined = (char*)malloc(size);
            if (!joined)
                return Y_NO_MEMORY;
            snprintf(joined, size, "%s,%s", slot, value);
            free(slot);
            slot = joined;
            return Y_OK;
        }
        slot = strdup(value);
        return Y_OK;
    case Kind::Replaced:
        free(slot);
        slot = strdup(value);
        return Y_OK;
    case Kind::Connection:
        free(slot);
        slot = strdup(value);
        // Only the exact word "close", in any case, clears the flag.
        if (strcasecmp(value, "close") == 0)
            fKeepAlive = false;
        return Y_OK;
    case Kind::Length: {
        // Only digits (and blanks around them), in 64 bits: a sign, junk or
        // an overflow would turn the body's end into a guess.
        const char* p = value;
        int64 length = 0;
        bool digits = false;
        bool fits = true;
        for (; isdigit((unsigned char)*p); p++) {
            digits = true;
            int digit = *p - '0';
            // Tested before multiplying, because a signed overflow is undefined. After
            // 922337203685477580 a last digit of 7 still fits and gives INT64_MAX; with 8 the
            // limit drops to 922337203685477579 and the number is refused.
            if (length > (INT64_MAX - digit) / 10)
                fits = false;
            else
                length = length * 10 + digit;
        }
        while (is_blank(*p))
            p++;
        if (!digits || *p != '\0' || !fits) {
            fError = std::string(fits ? "bad Content-Length \"" : "Content-Length too large \"") + value + "\"";
            return Y_BAD_DATA;
        }
        // A repeated header is accepted if the number is the same, as the end of the body is then
        // still certain.
        if (fHasContentLength && length != fContentLength) {
            fError = "two different Content-Length headers";
            return Y_BAD_DATA;
        }
        free(slot);
        slot = strdup(value);
        fContentLength = length;
        fHasContentLength = true;
        return Y_OK;
    }
    case Kind::Date:
        free(slot);
        slot = strdup(value);
        // Slot 0 belongs to "if-modified-since", slot 1 to "if-unmodified-since".
        fDates[strcmp(name, "if-modified-since") == 0 ? 0 : 1] = ParseHTTPDate(value);
        return Y_OK;
    }
    return Y_OK;
}

// Reads up to the empty line and so leaves the socket at the first byte of the body. What an
// earlier reply stored is cleared first, so headers from before a redirect do not mix with those
// after it.
status_t HTHeaders::ReadHeaders(YTSBuffSocket* socket)
{
    if (!fFresh)
        Reset();
    fFresh = false;
    char line[kLineSize];
    // Kept across the loop's turns, because a folded line has no name of its own and belongs to
    // the last one.
    char name[256] = "";
    for (;;) {
        int32 length = socket->ReadLine(line, sizeof line);
        if (length < 0)
            return length;
        if (length == 0)
            return Y_OK;
        // A full buffer may hold only part of a line, and the rest would then be read as a header
        // of its own.
        if (length >= kLineSize - 1) {
            fError = "a header line is longer than " + std::to_string(kLineSize - 1) + " bytes";
            return Y_BAD_DATA;
        }
        const char* value;
        if (is_blank(line[0])) {
            // A folded line continues the previous header.
            if (!name[0])
                continue;
            value = line;
            while (is_blank(*value))
                value++;
        } else {
            const char* colon = strchr(line, ':');
            size_t n = colon ? (size_t)(colon - line) : strlen(line);
            // Longer names are cut to fit the array with its closing zero.
            if (n > 255)
                n = 255;
            // Put in lower case to match the table, as header names may be sent in any case.
            for (size_t i = 0; i < n; i++)
                name[i] = (char)tolower((unsigned char)line[i]);
            name[n] = '\0';
            if (colon) {
                value = colon + 1;
                while (is_blank(*value))
                    value++;
            } else {
                // A line without a colon counts as a name with an empty value.
                value = "";
            }
        }
        status_t stored = Store(name, value);
        if (stored != Y_OK)
            return stored;
    }
}

// #pragma mark - HTConnection

HTConnection::HTConnection()
    : fUserAgent(kDefaultUserAgent)
{
}

// The socket ends with the YTSSocket part.
HTConnection::~HTConnection() = default;

void HTConnection::SetUserAgent(const char* agent)
{
    fUserAgent = agent ? agent : "";
}

// A null host turns the proxy off. SetURL is what copies these values, so a change takes effect
// with the next URL set and not on a target already chosen.
void HTConnection::SetProxy(const char* host, int32 port)
{
    fProxyPort = port;
    fHasProxy = host != nullptr;
    fProxyHost = host ? host : "";
}

// The port is filled in even when no proxy is set; only the null result tells that there is none.
const char* HTConnection::GetProxy(int32* port) const
{
    if (port)
        *port = fProxyPort;
    return fHasProxy ? fProxyHost.c_str() : nullptr;
}

// Only splits the text; no name is looked up. "host:8080/a/b" gives port 8080 and the path "/a/b",
// while a bare "host" gives port 80 and "/".
status_t HTConnection::SetURL(const char* url)
{
    if (!url)
        return -1;
    fHasHost = fHasPath = false;
    fHost.clear();
    fPath.clear();
    if (fHasProxy) {
        fHost = fProxyHost;
        fHasHost = true;
        fPort = fProxyPort;
        // A proxy needs the whole URL in the request line, so the path holds all of it, with the
        // scheme added where it is missing.
        fPath = strncmp(url, "http://", 7) == 0 ? std::string(url) : std::string("http://") + url;
        fHasPath = true;
        return Y_OK;
    }
    // Only a scheme ends in "://": a server setting of the form host:port
    // has its colon before the port.
    const char* p = strstr(url, "://");
    p = p ? p + 3 : url;
    while (*p == '/')
        p++;
    const char* slash = strchr(p, '/');
    std::string host = slash ? std::string(p, slash) : std::string(p);
    fPath = slash ? std::string(slash) : std::string("/");
    fHasPath = true;
    fPort = 80;
    size_t colon = host.find(':');
    if (colon != std::string::npos) {
        long port = strtol(host.c_str() + colon + 1, nullptr, 10);
        // A port outside 1 to 65535, or one that is not a number, falls back to 80: "host:70000"
        // connects to port 80.
        fPort = port > 0 && port <= 65535 ? (int32)port : 80;
        host.resize(colon);
    }
    fHost = host;
    fHasHost = true;
    return Y_OK;
}

// Turns a redirect's target into the new host, port and path. From the path "/a/b", "/c" leads to
// "/c" and "c" leads to "/a/c"; an empty location changes nothing.
void HTConnection::ResolveURL(const char* location)
{
    if (!location)
        return;
    if (!fHasPath) {
        fPath = location;
        fHasPath = true;
        return;
    }
    if (strncmp(location, "http://", 7) == 0) {
        SetURL(location);
        return;
    }
    if (location[0] == '/') {
        if (fHasProxy) {
            // With a proxy the path is a whole URL, so everything up to the first slash after the
            // host is kept and the location is put behind it.
            size_t start = fPath.find("//");
            size_t slash = fPath.find('/', start == std::string::npos ? 0 : start + 2);
            std::string prefix = slash == std::string::npos ? fPath : fPath.substr(0, slash);
            fPath = prefix + location;
        } else {
            fPath = location;
        }
        return;
    }
    if (!location[0])
        return;
    size_t last = fPath.rfind('/');
    if (last == std::string::npos)
        fPath = location;
    else
        fPath = fPath.substr(0, last + 1) + location;
}

// Null keeps the target already set, which is how a redirect connects after ResolveURL. An open
// connection is closed first, so bytes left from an old reply cannot be read as the new one.
status_t HTConnection::Connect(const char* url)
{
    if (IsConnected())
        Close();
    if (url)
        SetURL(url);
    if (!fHasHost || !fHasPath)
        return -1;
    YTSAddress address;
    status_t r = address.SetTo((uint16)fPort, fHost.c_str(), 1);
    if (r < 0)
        return r;
    r = ConnectToAddress(address);
    return r < 0 ? r : Y_OK;
}

// Returns the HTTP status or a negative error. The query comes without its question mark, and
// depth counts the redirects followed so far, so an outside caller starts at 0.
int32 HTConnection::Get(const char* query, int32 depth)
{
    if (!IsConnected())
        return -1;
    // Cleared only by the outermost call; the nested one after a redirect must leave the flag set.
    if (depth == 0)
        fRedirected = false;
    std::string request = "GET " + fPath;
    if (query)
        request += std::string("?") + query;
    request += " HTTP/1.0\r\nUser-Agent: " + fUserAgent + "\r\n\r\n";
    // One send for the whole request: write errors show up in the reply.
    WriteString(request.c_str());
    return ReadReply(depth, query, nullptr);
}

// Sends the string fields of the form, with the first value of each name. A field "a b" with the
// value "x/y" goes out as "a%20b=x%2Fy".
int32 HTConnection::Post(const YMessage* form, int32 depth)
{
    if (!IsConnected() || !form)
        return -1;
    if (depth == 0)
        fRedirected = false;
    std::string body;
    char* name;
    type_code type;
    int32 count;
    bool first = true;
    for (int32 i = 0; form->GetInfo(Y_STRING_TYPE, i, (const char**)&name, &type, &count) == Y_OK; i++) {
        const char* value = "";
        if (form->FindString(name, &value) != Y_OK)
            continue;
        if (!first)
            body.push_back('&');
        first = false;
        append_encoded(&body, name);
        body.push_back('=');
        append_encoded(&body, value);
    }
    // Content-Length counts the body alone; the CR LF sent after it is not included.
    std::string request = "POST " + fPath + " HTTP/1.0\r\nUser-Agent: " + fUserAgent
        + "\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n" + body + "\r\n";
    WriteString(request.c_str());
    return ReadReply(depth, nullptr, form);
}

// Follows statuses 300 to 303 that have a location, and returns the status of the last reply. At
// kMaxRedirects the redirect's own status is returned, which ends a loop between two pages.
int32 HTConnection::ReadReply(int32 depth, const char* query, const YMessage* form)
{
    int32 status = fHeaders.ReadStatus(this);
    if (status < 0)
        return status;
    status_t r = fHeaders.ReadHeaders(this);
    if (r < 0)
        return r;
    const char* location = fHeaders.Value("location");
    if (!fFollowRedirects || status < 300 || status > 303 || !location || depth >= kMaxRedirects)
        return status;
    // Copied, because the header's text is freed when the next reply is read.
    std::string target = location;
    std::string oldHost = fHost, oldPath = fPath;
    int32 oldPort = fPort;
    bool hadHost = fHasHost, hadPath = fHasPath;
    ResolveURL(target.c_str());
    // A form (registration data) is never re-posted to another server.
    if (form && (fHost != oldHost || fPort != oldPort)) {
        // The connection has not been touched yet, so putting the old target back makes the fields
        // match the server that is still connected.
        fHost = oldHost;
        fPath = oldPath;
        fPort = oldPort;
        fHasHost = hadHost;
        fHasPath = hadPath;
        return status;
    }
    std::string savedQuery = query ? query : "";
    // Connects again even when the host has not changed, since the old connection may still hold
    // the body of the redirect.
    r = Connect(nullptr);
    if (r < 0)
        return r;
    fRedirected = true;
    if (form)
        return Post(form, depth + 1);
    return Get(query ? savedQuery.c_str() : nullptr, depth + 1);
}

// #pragma mark - free functions

time_t ParseHTTPDate(const char* text)
{
    // The fourth character is read below, so shorter texts are refused. 0 stands for "no date"
    // throughout.
    if (!text || strlen(text) > 34 || strlen(text) < 4)
        return 0;
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct",
        "nov", "dec"};
    struct tm t = {};
    char month[32] = "";
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    // This character tells the three forms apart: a comma follows a short weekday in the usual
    // form, a blank follows it in the asctime form, and anything else is taken for a weekday
    // written in full.
    unsigned char form = (unsigned char)text[3];
    if (form >= 128)
        return 0;
    if (form == ',') {
        // Six values have to be read; the parts marked with an asterisk are skipped and not
        // counted.
        if (sscanf(text, "%*s %d %31s %d %d:%d:%d %*s", &day, month, &year, &hour, &minute, &second) < 6)
            return 0;
        // tm_year counts from 1900.
        year -= 1900;
    } else if (form == ' ') {
        if (sscanf(text, "%*s %31s %d %d:%d:%d %d", month, &day, &hour, &minute, &second, &year) < 6)
            return 0;
        year -= 1900;
    } else {
        if (sscanf(text, "%*s %d-%3s-%d %d:%d:%d %*s", &day, month, &year, &hour, &minute, &second) < 6)
            return 0;
        // Two-digit years below 69 are of this century (as mail and HTTP
        // readers take them); the others are years since 1900.
        if (year >= 0 && year < 69)
            year += 100;
    }
    int m = -1;
    for (int i = 0; i < 12; i++) {
        if (strncasecmp(month, kMonths[i], 3) == 0 && strlen(month) >= 3) {
            m = i;
            break;
        }
    }
    if (m < 0)
        return 0;
    t.tm_mday = day;
    t.tm_mon = m;
    t.tm_year = year;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = 0;
    time_t value = mktime(&t);
    // mktime reports failure as -1, which is turned into the 0 used for the other failures.
    return value == (time_t)-1 ? 0 : value;
}

// Counts three bytes for a character to be escaped and one for any other: "a b" gives 5. Null
// gives 0.
int32 EncodedLength(const char* text)
{
    int32 length = 0;
    for (const unsigned char* p = (const unsigned char*)text; p && *p; p++)
        length += (*p < 32 || *p > 127 || strchr(" +&=%/~", *p)) ? 3 : 1;
    return length;
}

// Ends a line at LF, CR or CR LF and leaves the ending out. An empty line gives 0 and -1 means
// there is nothing left, so callers have to test for a negative value and not for 0. A line longer
// than size - 1 bytes comes back in pieces over several calls.
int32 ReadStreamLine(FILE* stream, char* line, int32 size)
{
    if (!stream || !line || size <= 0)
        return -1;
    int32 length = 0;
    while (length < size - 1) {
        int c = getc(stream);
        if (c == EOF) {
            line[length] = '\0';
            // A last line without a line ending is still returned; the next call then gives -1.
            return length > 0 ? length : -1;
        }
        if (c == '\n')
            break;
        if (c == '\r') {
            // After a lone CR the character just read belongs to the next line and is put back.
            int next = getc(stream);
            if (next != '\n' && next != EOF)
                ungetc(next, stream);
            break;
        }
        line[length++] = (char)c;
    }
    line[length] = '\0';
    return length;
}
