#include "Cookies.h"

#include <cstring>
#include <ctime>
#include <list>
#include <mutex>
#include <strings.h>
#include <vector>

#include "Protocol.h"
#include "base/Debug.h"
#include "platform/Platform.h"
#include "resource/UResourceCache.h"
#include "store/Store.h"
#include "url/URLParser.h"

namespace {

struct Cookie {
    std::string text;
    std::string domain;
    std::string path;
    int32_t persistent = 0;
    bool secure = false;

    // Domains match on label boundaries: "example.org" matches itself and
    // "www.example.org", never "badexample.org".
    bool Matches(const std::string& host, const std::string& requestPath) const
    {
        if (domain.size() > host.size() || host.compare(host.size() - domain.size(), domain.size(), domain) != 0)
            return false;
        if (domain.size() < host.size() && domain[0] != '.' && host[host.size() - domain.size() - 1] != '.')
            return false;
        std::string p = path.empty() ? "/" : path;
        return requestPath.compare(0, p.size(), p) == 0;
    }
    std::string Name() const { return text.substr(0, text.find('=')); }
};

// A host named by its address ("10.0.0.1"): its trailing labels name no
// domain, so 0.0.1 is no parent of it.
bool IsAddress(const std::string& host)
{
    return !host.empty() && host.find_first_not_of("0123456789.") == std::string::npos;
}

std::mutex sLock;
std::list<Cookie>& List()
{
    static std::list<Cookie>* list = new std::list<Cookie>;
    return *list;
}

std::string Trim(std::string text)
{
    while (!text.empty() && text.front() == ' ')
        text.erase(0, 1);
    return text;
}

std::string PathOf(URLParser& url)
{
    const char* path = url.Path();
    if (!path || !*path)
        return "/";
    return path[0] == '/' ? path : std::string("/") + path;
}

} // namespace

void SetCookie(URLParser& url, const char* value)
{
    if (!value)
        return;
    std::string header = value;
    std::string host = url.HostName() ? url.HostName() : "";
    Cookie cookie;
    size_t semicolon = header.find(';');
    cookie.text = header.substr(0, semicolon);
    bool expires = false;
    time_t expiry = 0;
    bool past = false;   // an expiry before now: the server deletes the cookie
    std::string domain, path;
    while (semicolon != std::string::npos) {
        size_t next = header.find(';', semicolon + 1);
        std::string attribute = Trim(header.substr(semicolon + 1, next == std::string::npos ? std::string::npos
                                                                                         : next - semicolon - 1));
        size_t equals = attribute.find('=');
        std::string name = attribute.substr(0, equals);
        std::string text = equals == std::string::npos ? "" : attribute.substr(equals + 1);
        if (strcasecmp(name.c_str(), "expires") == 0) {
            expires = true;
            past = ReadHTTPTime(text.c_str(), &expiry) && expiry < time(nullptr);
        } else if (strcasecmp(name.c_str(), "path") == 0) {
            path = text;
        } else if (strcasecmp(name.c_str(), "domain") == 0) {
            domain = text;
        } else if (strcasecmp(name.c_str(), "secure") == 0) {
            cookie.secure = true;
        }
        semicolon = next;
    }
    if (cookie.text.empty() || host.empty())
        return;
    if (!domain.empty()) {
        // A Domain must name a domain with an inner dot ("example.org", not
        // "org") that the host lies in, on a label boundary; a host named by
        // its address can only name itself.
        std::string bare = domain[0] == '.' ? domain.substr(1) : domain;
        Cookie probe;
        probe.domain = domain;
        if (bare.find('.') == std::string::npos || !probe.Matches(host, "/") || (IsAddress(host) && bare != host)) {
            DebugTrace("Cookie refused: domain '%s' for host '%s'", domain.c_str(), host.c_str());
            return;
        }
    }
    cookie.domain = domain.empty() ? host : domain;
    cookie.path = path.empty() ? PathOf(url) : path;
    cookie.persistent = expires ? 1 : 0;
    std::lock_guard<std::mutex> lock(sLock);
    for (auto it = List().begin(); it != List().end(); ++it) {
        if (it->Matches(cookie.domain[0] == '.' ? cookie.domain.substr(1) : cookie.domain, cookie.path)
            && it->Name() == cookie.Name()) {
            // An expiry in the past is the server's way of deleting it.
            if (past) {
                DebugTrace("Cookie deleted: %s", it->Name().c_str());
                List().erase(it);
                return;
            }
            it->text = cookie.text;
            DebugTrace("Cookie replaced: %s,%s,%s", it->text.c_str(), it->domain.c_str(), it->path.c_str());
            return;
        }
    }
    if (past)
        return;
    DebugTrace("New Cookie: %s; %s; %s; %s", cookie.text.c_str(), cookie.domain.c_str(), cookie.path.c_str(),
        cookie.secure ? "secure" : "");
    List().push_back(cookie);
}

void AddCookieHeaders(URLParser& url, std::string& request)
{
    std::string host = url.HostName() ? url.HostName() : "";
    std::string path = PathOf(url);
    std::lock_guard<std::mutex> lock(sLock);
    for (const Cookie& c : List()) {
        // Secure cookies are kept but never sent: this browser has no https.
        if (!c.secure && c.Matches(host, path))
            request += "Cookie: " + c.text + "\r\n";
    }
}

void ReadCookies()
{
    if (!gPlatform)
        return;
    Store* store = gPlatform->ReadCacheData("Cookies");
    if (!store)
        return;
    int32_t length = store->GetLength();
    const char* data = static_cast<const char*>(store->GetData(0, length));
    std::vector<char> line(8192);
    std::lock_guard<std::mutex> lock(sLock);
    for (int32_t at = 0; data && at < length;) {
        int32_t used = ReadLine(data + at, length - at, line.data(), int32_t(line.size()));
        if (used == 0)
            break;
        bool cut = used - 1 >= int32_t(line.size()) - 1 && strlen(line.data()) == line.size() - 1;
        at += used;
        if (line[0] == '#' || cut)
            continue;
        // domain path persistent text... secure: the text is everything
        // between the third field and the last, so it may hold blanks.
        std::string text = line.data();
        size_t a = text.find(' ');
        size_t b = a == std::string::npos ? a : text.find(' ', a + 1);
        size_t c = b == std::string::npos ? b : text.find(' ', b + 1);
        size_t last = text.rfind(' ');
        if (c == std::string::npos || last <= c)
            continue;
        Cookie cookie;
        cookie.domain = text.substr(0, a);
        cookie.path = text.substr(a + 1, b - a - 1);
        cookie.persistent = atoi(text.substr(b + 1, c - b - 1).c_str());
        cookie.text = text.substr(c + 1, last - c - 1);
        cookie.secure = text.substr(last + 1) == "TRUE";
        if (!cookie.domain.empty() && !cookie.text.empty())
            List().push_back(cookie);
    }
    if (data)
        store->ReleaseData(data, length);
    delete store;
}

void WriteCookies()
{
    if (!gPlatform)
        return;
    BucketStore store;
    std::string text = "#Cookies\n";
    {
        std::lock_guard<std::mutex> lock(sLock);
        for (const Cookie& c : List()) {
            if (c.persistent == 0)
                continue;
            text += c.domain + " " + (c.path.empty() ? "/" : c.path) + " " + std::to_string(c.persistent) + " " + c.text
                + (c.secure ? " TRUE\n" : " FALSE\n");
        }
    }
    text += "#Cookies\n";
    store.Write(text.data(), int32_t(text.size()));
    gPlatform->WriteCacheData("Cookies", "text/plain", &store);
}

void ForgetAllCookies()
{
    std::lock_guard<std::mutex> lock(sLock);
    List().clear();
}

int32_t CountCookies()
{
    std::lock_guard<std::mutex> lock(sLock);
    return int32_t(List().size());
}
