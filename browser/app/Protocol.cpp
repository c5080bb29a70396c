/*
 * Runs network fetches, each in a looper of its own: Protocol supplies host lookup, timed connects
 * and receives and the copying of a body, and HTTP builds HTTP/1.0 requests and reads their
 * replies on top of it. An 'nget' message goes through Connect, Request, Response and ReadBody,
 * and the entry is then flushed as complete or failed. A redirect or a retry with credentials
 * posts another 'nget' to the same looper, and fPosted keeps the entry open until that one is
 * done. Waits are cut into short slices that check whether anyone but the fetch still holds the
 * entry. Timeouts, proxy settings and the host cache are shared between loopers.
 */
#include "Protocol.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <list>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

#include <YMessage.h>

#include "Cookies.h"
#include "Credentials.h"
#include "YebPlatform.h"
#include "base/Debug.h"
#include "mime/MimeType.h"
#include "resource/UResource.h"
#include "resource/UResourceCache.h"
#include "sockit/netdb.h"
#include "sockit/socket.h"

namespace {

// FTP::MessageReceived tests for the same code, so one kind of message starts either protocol.
constexpr uint32 kGet = 'nget';

// Both timeouts are in milliseconds. They are atomic because they can be set while loopers on
// other threads read them.
std::atomic<int32_t> sReceiveTimeout{30000};
std::atomic<int32_t> sConnectTimeout{30000};
// The number of Protocol objects alive, raised in the constructor and lowered as the last step of
// the destructor.
std::atomic<int32_t> sLive{0};
ProxyInfo sNoProxy;
ProxyInfo sHTTPProxy;

// Addresses are kept in host byte order, as LookupHost returns them.
struct DNSCache {
    uint32_t address;
    std::string name;
};
// Guards sDNSCache, which the loopers of several fetches search and extend.
std::mutex sDNSLock;
std::list<DNSCache> sDNSCache;

// The URL as it may be shown: without the password of its user part.
std::string ShownURL(URLParser& url)
{
    CString text;
    url.WriteURL(text, true);
    std::string out = text.mStr ? text.mStr : "";
    if (url.Password() && *url.Password()) {
        size_t at = out.find(std::string(":") + url.Password() + "@");
        if (at != std::string::npos)
            out.erase(at, strlen(url.Password()) + 1);
    }
    return out;
}

// The next local midnight: HTML pages stay fresh for the rest of the day.
int32_t NextMidnight()
{
    // A day ahead with the clock set back to zero: 15:00 on the 4th becomes 15:00 on the 5th and
    // then 00:00 on the 5th.
    time_t later = time(nullptr) + 86400;
    struct tm local;
    localtime_r(&later, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    return int32_t(mktime(&local));
}

// An HTTP date (RFC 1123, always in English and GMT).
std::string FormatHTTPDate(int32_t seconds)
{
    // The names come from tables because strftime would write them in the language of the current
    // locale.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t when = seconds;
    struct tm utc;
    gmtime_r(&when, &utc);
    char text[40];
    snprintf(text, sizeof(text), "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday % 7], utc.tm_mday,
        kMonths[utc.tm_mon % 12], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

int32_t DefaultPort(URLParser& url)
{
    // A port given in the URL wins; without one it is 80 for HTTP and 21 for everything else.
    if (url.Port() > 0)
        return url.Port();
    return url.Scheme() == kHTTPScheme ? 80 : 21;
}

} // namespace

const char* NetErrorName(int32_t code)
{
    switch (code) {
    case NET_NO_ERROR:
        return "NET_NO_ERROR";
    case NET_NO_SOCKETS:
        return "NET_NO_SOCKETS";
    case NET_UNKNOWN_HOST:
        return "NET_UNKNOWN_HOST";
    case NET_CANT_CONNECT:
        return "NET_CANT_CONNECT";
    case NET_CANT_SEND:
        return "NET_CANT_SEND";
    case NET_CANT_RECV:
        return "NET_CANT_RECV";
    case NET_TIMEOUT:
        return "NET_TIMEOUT";
    case NET_IS_CLOSED:
        return "NET_IS_CLOSED";
    case NET_ALREADY_CLOSED:
        return "NET_ALREADY_CLOSED";
    }
    // The buffer belongs to the thread, so loopers do not overwrite each other's text. The next
    // unknown code on the same thread does, so the result should be used at once and not kept.
    static thread_local char text[32];
    snprintf(text, sizeof(text), "Network Error: %d", code);
    return text;
}

bool IsMimeHandled(const char* type)
{
    if (!type)
        return false;
    // The names are searched for within the type, so "text/html;charset=utf-8" counts as handled
    // although parameters follow.
    for (const char* handled : {"text/html", "text/plain", "text/text", "image/gif", "image/jpeg", "image/jpg",
             "video/quicktime", "video/mpeg", "image/png", "application/octet-stream"}) {
        if (strstr(type, handled))
            return true;
    }
    return false;
}

// Returns the IPv4 address in host byte order, or 0 when the name is empty or cannot be resolved.
// A failed lookup is not remembered, so the next call asks again.
uint32_t LookupHost(const char* name)
{
    if (!name || !*name) {
        DebugTrace("NULL or Zero length host");
        return 0;
    }
    {
        // The lock is held for the search only and not during gethostbyname, so one slow lookup
        // does not stop the others. Two threads may then add the same name twice; the search takes
        // the first match.
        std::lock_guard<std::mutex> lock(sDNSLock);
        for (const DNSCache& e : sDNSCache) {
            if (e.name == name)
                return e.address;
        }
    }
    hostent* entry = gethostbyname(name);
    if (!entry || !entry->h_addr_list || !entry->h_addr_list[0])
        return 0;
    uint32_t network;
    // The address is a plain byte array in network order, so it is copied out rather than read
    // through a cast pointer, which might not be aligned.
    memcpy(&network, entry->h_addr_list[0], 4);
    uint32_t address = ntohl(network);
    if (address) {
        std::lock_guard<std::mutex> lock(sDNSLock);
        sDNSCache.push_back(DNSCache{address, name});
    }
    return address;
}

bool ReadHTTPTime(const char* text, time_t* when)
{
    if (!text)
        return false;
    // HTTP allows three spellings of a date, tried here in turn. The fields are cleared for each
    // try, so that a format that fails halfway leaves nothing behind for the next one.
    for (const char* format : {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %d %H:%M:%S %Y"}) {
        struct tm parts = {};
        if (strptime(text, format, &parts)) {
            *when = timegm(&parts);
            return true;
        }
    }
    return false;
}

int32_t ParseHTTPDate(const char* text)
{
    time_t when;
    // -1 stands for a date that cannot be read, such as "Expires: 0". CheckLastModified treats it
    // like a missing date.
    if (!ReadHTTPTime(text, &when))
        return -1;
    // Cut down, not wrapped: "Expires: ... 2099" is far ahead, not in 1963.
    if (when > INT32_MAX)
        return INT32_MAX;
    if (when < INT32_MIN)
        return INT32_MIN;
    return int32_t(when);
}

// ---- Protocol

Protocol::Protocol(UResourceImp* entry) : YLooper("Protocol", 10, 100), fEntry(entry)
{
    sLive++;
    // The fetch holds a reference of its own, which keeps the entry alive while the looper runs.
    // Abandoned relies on it: a count of 1 means that only the fetch is left.
    fEntry->RefCount(1);
}

Protocol::~Protocol()
{
    CloseSocket();
    // This may give up the last reference, so fEntry must not be touched after it.
    fEntry->RefCount(-1);
    sLive--;
}

int32_t Protocol::LiveCount()
{
    return sLive;
}

void Protocol::SetReceiveTimeout(int32_t milliseconds)
{
    sReceiveTimeout = milliseconds;
}

void Protocol::SetConnectTimeout(int32_t milliseconds)
{
    sConnectTimeout = milliseconds;
}

// Opens a TCP connection to an address and port given in host byte order. On success the caller
// owns the socket in *socketOut; on failure that is -1 and the socket has already been closed
// here.
int32_t Protocol::ConnectSocket(uint32_t address, int32_t port, int* socketOut)
{
    *socketOut = -1;
    int s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s < 0)
        return NET_NO_SOCKETS;
    sockaddr_in where = {};
    where.sin_family = AF_INET;
    where.sin_port = htons(uint16(port));
    where.sin_addr.s_addr = htonl(address);
    // A peer that never answers (its SYNs dropped) must not hold the fetch
    // for ever: connect without blocking and wait a bounded time.
    int on = 1;
    // If the socket cannot be made non-blocking, connect simply blocks and the timeout does not
    // apply.
    bool timed = setsockopt(s, SOL_SOCKET, SO_NONBLOCK, &on, sizeof(on)) == 0;
    int result = connect(s, reinterpret_cast<sockaddr*>(&where), sizeof(where));
    // These codes only say that the connection is still being made; any other error is a final
    // refusal and is handled below.
    if (result < 0 && timed && (errno == Y_EINPROGRESS || errno == Y_EALREADY || errno == Y_WOULD_BLOCK)) {
        int32_t ready = WaitReady(s, true, sConnectTimeout);
        if (ready != NET_NO_ERROR) {
            closesocket(s);
            return ready == NET_TIMEOUT ? NET_TIMEOUT : NET_CANT_CONNECT;
        }
        // Asking again gives the outcome: connected, or the refusal.
        result = connect(s, reinterpret_cast<sockaddr*>(&where), sizeof(where));
        // "Already connected" in answer to the second call means that the first one went through.
        if (result < 0 && errno == Y_EISCONN)
            result = 0;
    }
    if (result < 0) {
        closesocket(s);
        return NET_CANT_CONNECT;
    }
    if (timed) {
        // The socket goes back to blocking, because Request and FTP::Command take a negative
        // result from send as a failure, and a non-blocking send also gives one when there is no
        // room.
        int off = 0;
        setsockopt(s, SOL_SOCKET, SO_NONBLOCK, &off, sizeof(off));
    }
    *socketOut = s;
    return NET_NO_ERROR;
}

// Tells whether nobody but the fetch wants the entry any more, and if so marks it stale. The
// caller still has to stop the transfer itself.
bool Protocol::Abandoned()
{
    fEntry->Lock();
    // Adding 0 changes nothing and just returns the count. The 1 it is compared with is the
    // reference taken in the constructor.
    int32_t holders = fEntry->RefCount(0);
    fEntry->Unlock();
    if (holders != 1)
        return false;
    DebugTrace("Cancel Download of '%s'", fEntry->GetURL());
    fEntry->MarkStale();
    return true;
}

bool Protocol::WriteToEntry(const void* data, int32_t count)
{
    // The lock covers one write only, so readers can get at the entry between two pieces of the
    // body.
    fEntry->Lock();
    int32_t written = fEntry->Write(data, count);
    fEntry->Unlock();
    if (written >= 0)
        return true;
    DebugTrace("Writing '%s' failed (%d)", fEntry->GetURL(), written);
    fEntry->MarkStale();
    return false;
}

int32_t Protocol::WaitReady(int s, bool forWriting, int32_t timeout)
{
    // In short waits, so that a fetch nobody wants any more ends at once
    // and does not keep the quitting browser running.
    constexpr int32_t kSlice = 100;
    // With a timeout of 250 the waits are 100, 100 and 50 ms, and then NET_TIMEOUT is returned. A
    // fetch nobody holds any more therefore ends after about a tenth of a second, not after the
    // whole timeout.
    for (int32_t left = timeout;;) {
        int32_t slice = std::min(left, kSlice);
        // The set and the wait are built anew in each round, because select changes the set and
        // may change the time.
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval wait{slice / 1000, (slice % 1000) * 1000};
        int ready = select(s + 1, forWriting ? nullptr : &set, forWriting ? &set : nullptr, nullptr, &wait);
        if (ready > 0)
            return NET_NO_ERROR;
        if (ready < 0)
            return forWriting ? NET_CANT_CONNECT : NET_CANT_RECV;
        if (Abandoned())
            return kAbandoned;
        left -= slice;
        if (left <= 0)
            return NET_TIMEOUT;
    }
}

const ProxyInfo& Protocol::GetProxy()
{
    // The answer for a protocol without proxy settings of its own; FTP and HTTP return theirs.
    return sNoProxy;
}

int32_t Protocol::Response()
{
    return 0;
}

bool Protocol::DiscardBody()
{
    // By default the whole body is stored. HTTP answers differently while a reply is about to be
    // replaced by another.
    return false;
}

void Protocol::SetStatus(StoreStatus status)
{
    fEntry->Lock();
    fEntry->SetStatus(status);
    fEntry->Unlock();
}

void Protocol::CloseSocket()
{
    // Can be called again without effect, since fSocket is -1 after the first time.
    if (fSocket >= 0)
        closesocket(fSocket);
    fSocket = -1;
}

// Looks up the host, or the proxy in its place, and opens fSocket, moving the entry's status along
// at each step. It overwrites fSocket, so an earlier connection has to be closed before the call.
int32_t Protocol::Connect()
{
    const ProxyInfo& proxy = GetProxy();
    int32_t port = proxy.InUse() ? proxy.port : DefaultPort(fURL);
    SetStatus(kStoreLookingUp);
    const char* host = proxy.InUse() ? proxy.host.mStr : fURL.HostName();
    if (!host || !*host) {
        DebugTrace("Protocol::Connect Null Host Name");
        return NET_CANT_CONNECT;
    }
    uint32_t address = LookupHost(host);
    if (!address)
        return NET_UNKNOWN_HOST;
    DebugTrace("%6d: Connecting to '%d.%d.%d.%d'...", int(find_thread(nullptr)), int(address >> 24),
        int((address >> 16) & 255), int((address >> 8) & 255), int(address & 255));
    SetStatus(kStoreConnecting);
    int s = -1;
    int32_t result = ConnectSocket(address, port, &s);
    if (result != NET_NO_ERROR)
        return result;
    fSocket = s;
    // FTP::OpenDataConnection connects to this address again for its data.
    fConnectedAddress = address;
    SetStatus(kStoreWaiting);
    return NET_NO_ERROR;
}

// Makes one receive into the buffer and returns the number of bytes, 0 at the end of the stream,
// or an error code.
int32_t Protocol::RecvIntoBuffer(int s, Buffer& buffer)
{
    uint32_t room = 0;
    uint8_t* at = buffer.GetWritePtr(&room);
    // A buffer without room also gives 0, which callers read as the end of the stream. They
    // therefore have to take out what is in the buffer before they call this.
    if (!at || room == 0)
        return 0;
    // A server that goes silent does not hold the fetch for ever. After a
    // receive that filled all the room more data is waiting, and the wait
    // (a round trip to the net server) is skipped.
    if (!fLastReceiveFull) {
        int32_t ready = WaitReady(s, false, sReceiveTimeout);
        if (ready != NET_NO_ERROR)
            return ready == NET_TIMEOUT ? NET_TIMEOUT : NET_CANT_RECV;
    }
    ssize_t n = recv(s, at, room, 0);
    // Only a receive that used all the room suggests that more is waiting; after a shorter one the
    // next call waits with the timeout again.
    fLastReceiveFull = n > 0 && uint32_t(n) == room;
    if (n > 0)
        buffer.WriteDone(uint32_t(n));
    return int32_t(n);
}

// Returns 0 with the next line, NET_TIMEOUT, or kNoLine when the connection ended or failed first.
// Bytes after the line stay in fBuffer, which is how the start of a body read along with the
// headers reaches ReadBody.
int32_t Protocol::ReadLine(char* line, uint32_t capacity)
{
    for (;;) {
        if (fBuffer.GetLine(line, capacity) == 0)
            return 0;
        int32_t n = RecvIntoBuffer(fSocket, fBuffer);
        if (n == NET_TIMEOUT)
            return NET_TIMEOUT;
        if (n <= 0)
            return kNoLine;
    }
}

// Copies the body from fBuffer and the socket into the entry until the server closes the
// connection. Returns 0, kBodyNotWanted when no reader handles the type, or an error code.
int32_t Protocol::ReadBody()
{
    if (!fReadBody) {
        fEntry->Lock();
        fEntry->CreateStore();
        fEntry->Unlock();
        return kBodyNotWanted;
    }
    for (;;) {
        uint32_t count = 0;
        // The buffer comes before the socket, because reading the headers may already have brought
        // in the start of the body.
        while (const uint8_t* data = fBuffer.GetReadPtr(&count)) {
            if (count == 0)
                break;
            // A discarded body is still taken out of the buffer by ReadDone below. Left in, it
            // would fill the buffer, and the next receive would look like the end of the stream.
            if (!DiscardBody()) {
                if (int64_t(fReceived) + count > kMaxBody) {
                    DebugTrace("Body of '%s' beyond %d bytes: stopped", fEntry->GetURL(), kMaxBody);
                    fEntry->MarkStale();
                    return NET_CANT_RECV;
                }
                if (!WriteToEntry(data, int32_t(count)))
                    return NET_CANT_RECV;
                fReceived += int32_t(count);
            }
            fBuffer.ReadDone(count);
        }
        // Needed although WaitReady checks as well: after a receive that filled the buffer the
        // wait is skipped, so a fast transfer might not get there for a long time.
        if (Abandoned())
            return NET_CANT_RECV;
        int32_t n = RecvIntoBuffer(fSocket, fBuffer);
        if (n == 0) {
            // 0 means that no length was announced, and the bytes counted become the length. With
            // 5000 announced and 3200 received the load fails.
            int32_t expected = fEntry->GetContentLength();
            if (expected == 0) {
                fEntry->SetContentLength(fReceived);
            } else if (fReceived < expected) {
                // Cut off: the part that came is not the page, and its
                // readers would wait for the rest for ever.
                DebugTrace("Body of '%s' ended after %d of its %d bytes", fEntry->GetURL(), fReceived, expected);
                return NET_CANT_RECV;
            }
            return 0;
        }
        if (n < 0)
            return n == NET_TIMEOUT ? NET_TIMEOUT : NET_CANT_RECV;
    }
}

// ---- HTTP

HTTP::HTTP(UResource* resource) : Protocol(resource->GetImp()), fResource(resource) {}

HTTP::~HTTP() = default;

void HTTP::UseProxy(bool use)
{
    sHTTPProxy.enabled = use;
}

void HTTP::SetProxy(const char* host, int32_t port)
{
    sHTTPProxy.host = host ? host : "";
    sHTTPProxy.port = port;
}

bool HTTP::UsesProxy()
{
    return sHTTPProxy.enabled;
}

void HTTP::GetProxySettings(CString& host, int32_t* port)
{
    host = sHTTPProxy.host;
    *port = sHTTPProxy.port;
}

const ProxyInfo& HTTP::GetProxy()
{
    return sHTTPProxy;
}

bool HTTP::DiscardBody()
{
    // While either flag is set, the body belongs to a reply that only sends the browser on or asks
    // for a password, so it must not end up in the entry.
    return fRedirecting || fAuthenticating;
}

std::string HTTP::HostKey()
{
    std::string key = fURL.HostName() ? fURL.HostName() : "";
    return key + ":" + std::to_string(DefaultPort(fURL));
}

// Builds the whole request as one string and sends it with a single call. It also records in
// fRealm which realm the credentials were for, which Response and Redirect use later.
int32_t HTTP::Request(const CString& formData, const char* authorization, const char* realm)
{
    // What decides is whether mStr is null: a form with no text but a non-null mStr is still sent
    // as a POST.
    std::string request = formData.Length() || formData.mStr ? "POST " : "GET ";
    if (GetProxy().InUse()) {
        // The request line carries the URL, never its user's password.
        request += ShownURL(fURL);
    } else {
        // Without a proxy only the part after the host is sent: path "/find", parameters "v=1" and
        // query "q=tea" give "/find;v=1?q=tea". An empty path becomes "/".
        std::string target = fURL.Path() ? fURL.Path() : "";
        if (fURL.Params() && *fURL.Params())
            target += std::string(";") + fURL.Params();
        if (fURL.Query() && *fURL.Query())
            target += std::string("?") + fURL.Query();
        if (target.empty() || target[0] != '/')
            target = "/" + target;
        request += target;
    }
    request += " HTTP/1.0\r\n";
    request += "User-Agent: Mozilla/2.0 (compatible; Lumbra; Verdan)\r\n";
    request += "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";
    request += std::string("Host: ") + (fURL.HostName() ? fURL.HostName() : "");
    if (fURL.Port() > 0 && fURL.Port() != 80)
        request += ":" + std::to_string(fURL.Port());
    request += "\r\n";
    // Cleared first, so that an fRealm with text in it always means that this very request carried
    // credentials. Response relies on that to tell a refused password from a first question.
    fRealm = "";
    if (authorization && *authorization) {
        request += std::string("Authorization: Basic ") + authorization + "\r\n";
        fRealm = realm ? realm : "";
    }
    // A copy kept from an earlier load is sent back only when it changed.
    if (!formData.mStr) {
        // A value of 0 or less means that there is no earlier copy with a usable date, and the
        // page is asked for without a condition.
        int32_t lastModified = UResourceCache::PreviousLastModified(fEntry);
        if (lastModified > 0)
            request += "If-Modified-Since: " + FormatHTTPDate(lastModified) + "\r\n";
    }
    AddCookieHeaders(fURL, request);
    if (formData.mStr) {
        request += "Content-type: application/x-www-form-urlencoded\r\n";
        request += "Content-length: " + std::to_string(formData.Length()) + "\r\n";
        request += "\r\n";
        request += std::string(formData.mStr, size_t(formData.Length()));
    }
    // For a GET this empty line ends the headers. After a form it only follows the body and is not
    // counted in Content-length.
    request += "\r\n";
    DebugTrace("HTTP Request: %s", authorization ? "(with credentials, not shown)" : request.c_str());
    if (send(fSocket, request.data(), request.size(), 0) < 0)
        return NET_CANT_SEND;
    return NET_NO_ERROR;
}

// Works out the new address, posts a message for it to this looper and renames the entry, which
// stays the same object for its readers. Any other result than NET_NO_ERROR makes Response give
// up, with fRedirecting cleared so that the failure is not taken for a success.
int32_t HTTP::Redirect(const char* location)
{
    if (!location || !*location) {
        fRedirecting = false;
        return NET_CANT_CONNECT;
    }
    // The count runs through the whole chain, since the same object handles every hop. It is what
    // ends two pages that point at each other.
    if (++fRedirects > kMaxRedirects) {
        DebugTrace("More than %d redirects: '%s' stops here", kMaxRedirects, location);
        fRedirecting = false;
        fEntry->MarkStale();
        return NET_CANT_CONNECT;
    }
    URLParser target;
    target.SetURL(location);
    CString resolved;
    // Location may be relative, so it is resolved against the URL that was just asked for.
    target.Resolve(resolved, fURL);
    if (!resolved.Length()) {
        fRedirecting = false;
        return NET_CANT_CONNECT;
    }
    fRedirecting = true;
    YMessage* next = new YMessage(kGet);
    next->AddString("url", resolved.mStr);
    // Credentials go along only if both host and port are the same; otherwise a redirect could
    // carry the user's password to another server.
    bool sameServer = target.HostName() && fURL.HostName() && strcmp(target.HostName(), fURL.HostName()) == 0
        && DefaultPort(target) == DefaultPort(fURL);
    CString secret;
    std::string key = HostKey();
    if (fRealm.Length() && sameServer && GetAuthorization(key.c_str(), fRealm.mStr, secret)) {
        next->AddString("authorization", secret.mStr);
        next->AddString("realm", fRealm.mStr);
    }
    PostMessage(next);
    delete next;
    // Tells MessageReceived that another request follows, so it neither reads this body nor
    // flushes the entry nor quits.
    fPosted = true;
    fEntry->Lock();
    // The cached copy of the old URL is not what the new one holds.
    UResourceCache::DropPrevious(fEntry);
    UResourceCache::Rename(fEntry, resolved.mStr);
    fEntry->Unlock();
    return NET_NO_ERROR;
}

// Handles the server's question for a password. If there are credentials for the realm, the same
// URL is posted again with them; if not, the entry is marked stale and the fetch goes on with the
// reply it has.
int32_t HTTP::Authenticate(const char* value)
{
    // The realm is what follows the first equals sign, without its quotes: Basic realm="Members"
    // gives Members.
    const char* equals = value ? strchr(value, '=') : nullptr;
    std::string realm = equals ? equals + 1 : "";
    if (!realm.empty() && realm.front() == '"')
        realm.erase(0, 1);
    if (!realm.empty() && realm.back() == '"')
        realm.pop_back();
    CString secret;
    std::string key = HostKey();
    if (!realm.empty() && GetAuthorization(key.c_str(), realm.c_str(), secret)) {
        YMessage* next = new YMessage(kGet);
        CString url;
        fURL.WriteURL(url, true);
        next->AddString("url", url.mStr);
        next->AddString("authorization", secret.mStr);
        next->AddString("realm", realm.c_str());
        // The form has to go along, or the repeated POST would turn into a GET.
        if (fFormData.mStr)
            next->AddString("formData", fFormData.mStr);
        PostMessage(next);
        delete next;
        fPosted = true;
        DebugTrace("Authenticating '%s'", realm.c_str());
        return NET_NO_ERROR;
    }
    DebugTrace("Authentication of '%s' was cancelled", realm.c_str());
    fEntry->MarkStale();
    // With the flag cleared, the remaining headers are read as usual and the server's page is no
    // longer discarded.
    fAuthenticating = false;
    return NET_NO_ERROR;
}

// Reads the status line and the headers. Returns 0 when MessageReceived can go on, kNoLine when
// the cached copy has taken the place of the body, or an error code.
int32_t HTTP::Response()
{
    // The object lives through several replies, so what the previous one set must not carry over.
    fRedirecting = fAuthenticating = fErrorReply = false;
    char statusLine[1024];
    int32_t status = ReadLine(statusLine, sizeof(statusLine));
    if (status != 0) {
        CloseSocket();
        return status == kNoLine ? NET_CANT_RECV : status;
    }
    fEntry->SetLoadTime(int32_t(time(nullptr)));
    long major, minor, code;
    if (sscanf(statusLine, "HTTP/%ld.%ld %ld", &major, &minor, &code) != 3) {
        // HTTP/0.9: the document starts at once; its first line is dropped.
        fReadBody = true;
        fEntry->SetContentType("text/html");
        return 0;
    }
    fStatusCode = int32_t(code);
    if (code == 401) {
        fAuthenticating = true;
        fEntry->SetCacheable(false);
        // The request already carried credentials, so they were wrong. They are forgotten and
        // fAuthenticating is cleared, so the same password is not sent over and over.
        if (fRealm.Length()) {
            DebugTrace("The user name or password for '%s' is incorrect.", fRealm.mStr);
            TellCredentialsRefused(fRealm.mStr);
            std::string key = HostKey();
            ForgetAuthorization(key.c_str(), fRealm.mStr);
            fRealm = "";
            fAuthenticating = false;
            CString url;
            fURL.WriteURL(url, true);
            fEntry->MarkStale();
            UResourceCache::Expire(fEntry->GetURL());
        }
    } else if (code == 304) {
        // Not modified: the copy kept aside is taken once the headers are read.
    } else if (code >= 400 && (code != 404 || fDownload)) {
        DebugTrace("HTTP %ld For: '%s'", code, ShownURL(fURL).c_str());
        if (fDownload) {
            // The file would hold the server's words about the error: they
            // are not written into it (below), and the download fails.
            fEntry->MarkStale();
        } else {
            // The server's page about the error is read and shown; marked
            // stale it would read as a failed load, and the window said only
            // "Can't open" instead of the server's words.
            fErrorReply = true;
            fEntry->SetCacheable(false);
        }
    }
    CString type;
    std::string transferCoding, contentCoding;
    // Header lines may be far longer than the status line: a redirect's
    // Location or a cookie is taken whole, not cut at 1 KB.
    std::vector<char> headerLine(kHeaderLine);
    char* line = headerLine.data();
    for (;;) {
        status = ReadLine(line, uint32_t(headerLine.size()));
        if (status != 0)
            return status == kNoLine ? NET_CANT_RECV : status;
        // An empty line ends the headers; what follows it in the buffer is the body.
        if (!line[0])
            break;
        // The name is put in lower case and ends at a colon or a space: "Content-Type : text/html"
        // gives "content-type" and the value "text/html".
        std::string name;
        const char* p = line;
        while (*p && *p != ':' && !isspace(uint8_t(*p)))
            name += char(tolower(uint8_t(*p++)));
        while (*p && *p != ':')
            p++;
        if (*p == ':')
            p++;
        while (*p && isspace(uint8_t(*p)))
            p++;
        const char* value = p;
        // Looks for the text anywhere in the name, so the order of the tests below matters: the
        // first one that fits takes the header.
        auto is = [&name](const char* what) { return name.find(what) != std::string::npos; };
        // Only a 3xx reply sends the browser on; a Location in a 201 is not followed.
        if (is("location") && code >= 300 && code <= 399) {
            int32_t result = Redirect(value);
            if (result != 0)
                return result;
            // Reading goes on after a redirect, so its cookies are stored too. The posted message
            // is handled only after this one has returned, so they are in place by then.
            continue;
        }
        if (is("www-authenticate") && fAuthenticating) {
            Authenticate(value);
            continue;
        }
        if (is("set-cookie")) {
            SetCookie(fURL, value);
            continue;
        }
        // The headers left describe a reply that is about to be replaced and must not change the
        // entry.
        if (fRedirecting || fAuthenticating)
            continue;
        if (is("transfer-encoding")) {
            transferCoding = value;
            continue;
        }
        if (is("content-encoding")) {
            contentCoding = value;
            continue;
        }
        fEntry->Lock();
        if (is("date")) {
            fEntry->SetDate(ParseHTTPDate(value));
        } else if (is("last-modified")) {
            // kNoLine means that the cached copy is as new as the server's. The remaining headers
            // and the body are then left unread, and the lock has to be given back on this way out
            // too.
            if (CheckLastModified(ParseHTTPDate(value)) == kNoLine) {
                fEntry->Unlock();
                return kNoLine;
            }
        } else if (is("expires")) {
            fEntry->SetExpires(ParseHTTPDate(value));
        } else if (is("content-type")) {
            // One token, "text/html;charset=utf-8": the cache index keeps a
            // type as one word, and the charset goes with the page.
            std::string compact;
            for (const char* c = value; *c; c++) {
                if (!isspace(uint8_t(*c)))
                    compact += *c;
            }
            type = NormalizeMimeType(compact.c_str());
            if (strstr(type.mStr ? type.mStr : "", "text/html"))
                fEntry->SetExpires(NextMidnight());
            if (IsMimeHandled(type.mStr))
                fReadBody = true;
            else
                fEntry->SetCacheable(false);
        } else if (is("content-length")) {
            int length = 0;
            // A length that is negative or not a number is ignored, and ReadBody then goes by the
            // end of the connection.
            if (sscanf(value, "%d", &length) == 1 && length >= 0)
                fEntry->SetContentLength(length);
        }
        fEntry->Unlock();
    }
    // The body is read as it comes, in no coding. One framed in chunks (a
    // server answering as to HTTP/1.1) or compressed (gzip unasked) would
    // show its coded bytes as the page: the load fails instead. A download
    // keeps a compressed body as the server holds it (a .gz file).
    auto coded = [](const std::string& coding) {
        return !coding.empty() && strcasecmp(coding.c_str(), "identity") != 0;
    };
    // "chunked" as a transfer coding always fails the load. "gzip" as a content coding fails it
    // for a page but not for a download. A missing coding or "identity" passes.
    if (!fRedirecting && !fAuthenticating && (coded(transferCoding) || (coded(contentCoding) && !fDownload))) {
        DebugTrace("HTTP: '%s' comes in a coding not read (%s%s)", ShownURL(fURL).c_str(), transferCoding.c_str(),
            contentCoding.c_str());
        fEntry->MarkStale();
        return NET_CANT_RECV;
    }
    if (code == 304 && !fRedirecting && !fAuthenticating) {
        fEntry->Lock();
        // Response returns kNoLine for a kept copy, and fNotModified, set in KeepCached, lets
        // MessageReceived count that as success.
        bool kept = KeepCached();
        fEntry->Unlock();
        if (!kept) {
            fEntry->MarkStale(); // nothing to show
            return NET_CANT_RECV;
        }
        return kNoLine;
    }
    if (!type.Length() && !fRedirecting && !fAuthenticating) {
        // A reply without a Content-Type (Porterly's bare 404, an old server)
        // is typed by its name, as an FTP file is; left untyped, the window
        // that asked for it would wait for a type for ever.
        fEntry->Lock();
        GuessMimeType(fURL.Path() ? fURL.Path() : "", nullptr, 0, type);
        if (IsMimeHandled(type.mStr))
            fReadBody = true;
        else
            fEntry->SetCacheable(false);
        fEntry->Unlock();
    }
    if (fDownload && code >= 400 && code != 401)
        fReadBody = false; // the file is left empty
    // Set after the header loop, so a window waiting for the type finds the length and the dates
    // already in place.
    if (type.Length())
        fEntry->SetContentType(type.mStr);
    return 0;
}

// Compares the server's date with that of the copy kept aside; the caller holds the entry's lock.
// With 1000 cached and 2000 from the server the old copy is dropped and the body is read; with
// 2000 for both the copy is kept and kNoLine is returned. Without both dates, or with a status
// other than 200, nothing is decided.
int32_t HTTP::CheckLastModified(int32_t date)
{
    fEntry->SetLastModified(date);
    int32_t cached = UResourceCache::PreviousLastModified(fEntry);
    if (cached <= 0 || date <= 0 || fStatusCode != 200)
        return 0;
    if (cached < date) {
        UResourceCache::DropPrevious(fEntry); // the new data replaces it
        return 0;
    }
    // The server ignored If-Modified-Since, but its copy is the cached one.
    return KeepCached() ? kNoLine : 0;
}

bool HTTP::KeepCached()
{
    // Read before KeepPrevious and set again after it, so the kept copy carries the expiry of the
    // new reply whatever KeepPrevious does to the entry.
    int32_t expires = fEntry->GetExpires();
    if (!UResourceCache::KeepPrevious(fEntry))
        return false;
    const char* type = fEntry->GetContentType();
    if (expires == 0 && type && strstr(type, "text/html"))
        expires = NextMidnight();
    fEntry->SetExpires(expires);
    fNotModified = true;
    return true;
}

// Handles one request of a fetch. A redirect or a retry with credentials comes back here as a new
// message, so one load may pass through several times before the looper quits.
void HTTP::MessageReceived(YMessage* message)
{
    if (message->what != kGet) {
        Protocol::MessageReceived(message);
        return;
    }
    bool download = false;
    // The messages posted by Redirect and Authenticate do not carry this field, so the flags set
    // by the first message hold for the whole chain.
    if (message->FindBool("download", &download) == Y_OK) {
        fReadBody = download;
        fDownload = download;
    }
    const char* url = nullptr;
    const char* form = nullptr;
    const char* authorization = nullptr;
    const char* realm = nullptr;
    message->FindString("formData", &form);
    message->FindString("authorization", &authorization);
    message->FindString("realm", &realm);
    fPosted = false;
    fNotModified = false;
    // A redirect's request carries no form: only an authentication retry
    // sends it again.
    fFormData = form ? CString(form) : CString();
    if (message->FindString("url", &url) == Y_OK && url) {
        // Bytes left over from the previous reply would otherwise be read as the status line of
        // the next one.
        fBuffer.Reset();
        fURL.Reset();
        fURL.SetURL(url);
        DebugTrace("Loading: %s", ShownURL(fURL).c_str());
        // An earlier load's disk copy is kept aside to be revalidated.
        if (!fFormData.mStr && fEntry->IsCacheable())
            UResourceCache::TakePrevious(fEntry);
        int32_t result = Connect();
        if (result != 0) {
            DebugTrace("HTTP: Connect - %s", NetErrorName(result));
        } else if ((result = Request(fFormData, authorization, realm)) != 0) {
            DebugTrace("HTTP: Request - %s", NetErrorName(result));
        } else if ((result = Response()) != 0) {
            DebugTrace("HTTP: Response - %s", NetErrorName(result));
            // Once the next request is posted, trouble with the rest of this reply no longer
            // matters. A redirect that could not be followed has cleared fRedirecting and stays a
            // failure.
            if (fRedirecting || fNotModified)
                result = 0;
        } else if (!fPosted && (result = ReadBody()) != 0) {
            DebugTrace("HTTP: ReadBody - %s", NetErrorName(result));
            if (result == kBodyNotWanted)
                result = 0;
        }
        // While another request is waiting, the entry is left open, since flushing it would end
        // the load for its readers. If this reply failed after a retry was posted, the entry is
        // closed as failed, and clearing fPosted lets the looper quit.
        if (!fPosted || result != 0) {
            fEntry->Lock();
            // The server's error page counts as a complete load for whoever is reading it, but it
            // is withdrawn from the cache and not marked fresh.
            if (result == 0 && fErrorReply)
                UResourceCache::Withdraw(fEntry);
            fEntry->Flush(result == 0 ? kStoreComplete : kStoreFailed);
            fEntry->SetFresh(result == 0 && !fErrorReply);
            fEntry->Unlock();
            fPosted = false;
        }
        // Closed before the posted message is handled, because Connect would overwrite fSocket and
        // leave this connection open.
        CloseSocket();
    }
    // The looper lives on only for a request it has posted to itself.
    if (!fPosted)
        Quit();
}
