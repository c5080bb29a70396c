#include "url/URLParser.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Debug.h"

namespace {

const char* const kSchemes[] = {"lumbra:", "file:", "ftp:", "http:", "nntp:", "mailto:", "telnet:", "gopher:"};

bool IsBlank(char c)
{
    return isspace(static_cast<unsigned char>(c)) != 0;
}

void SetPart(CString& part, const std::string& text)
{
    part.Set(text.data(), int32_t(text.size()));
}

} // namespace

int32_t ParseScheme(const char* text, CString& schemeText)
{
    schemeText = "";
    const char* colon = text ? strchr(text, ':') : nullptr;
    if (!colon)
        return kNoScheme;
    std::string scheme(text, size_t(colon - text) + 1);
    for (char& c : scheme)
        c = char(tolower(static_cast<unsigned char>(c)));
    for (size_t i = 0; i < sizeof(kSchemes) / sizeof(kSchemes[0]); i++) {
        if (scheme == kSchemes[i]) {
            SetPart(schemeText, scheme);
            return int32_t(i) + kLumbraScheme;
        }
    }
    if (scheme.size() <= 16 && scheme.size() > 1) {
        bool valid = true;
        for (size_t i = 0; i + 1 < scheme.size(); i++) {
            char c = scheme[i];
            if (!isalnum(static_cast<unsigned char>(c)) && !strchr("+-.@:", c))
                valid = false;
        }
        if (valid) {
            DebugTrace("URLParser: Unknown Scheme - %s", scheme.c_str());
            SetPart(schemeText, scheme);
            return kOtherScheme;
        }
    }
    return kNoScheme;
}

URLParser::URLParser()
{
    Reset();
}

void URLParser::Reset()
{
    fScheme = kNoScheme;
    fSchemeText = "";
    fNetLocation = "";
    fPath = "";
    fParams = "";
    fQuery = "";
    fFragment = "";
    fBaseDirectory = "";
    fBaseDirectoryValid = false;
    fHost = "";
    fPort = -1;
    fUser = "";
    fPassword = "";
}

void URLParser::SetURL(const char* text)
{
    if (!text)
        return;
    while (*text && IsBlank(*text))
        text++;
    std::string url(text);
    while (!url.empty() && IsBlank(url.back()))
        url.pop_back();
    if (url.empty())
        return;
    Reset();

    size_t hash = url.find('#');
    if (hash != std::string::npos) {
        SetPart(fFragment, url.substr(hash + 1));
        url.resize(hash);
    }
    fScheme = ParseScheme(url.c_str(), fSchemeText);
    // ParseScheme looks for the first ":" anywhere; the scheme text is what it took.
    size_t at = size_t(fSchemeText.Length());
    if (url.compare(at, 2, "//") == 0) {
        size_t slash = url.find('/', at + 2);
        size_t end = slash == std::string::npos ? url.size() : slash;
        SetPart(fNetLocation, url.substr(at + 2, end - (at + 2)));
        ParseNetLocation();
        at = end;
    }
    std::string rest = url.substr(at);
    size_t question = rest.find('?');
    if (question != std::string::npos) {
        SetPart(fQuery, rest.substr(question + 1));
        rest.resize(question);
    }
    size_t semicolon = rest.find(';');
    if (semicolon != std::string::npos) {
        SetPart(fParams, rest.substr(semicolon + 1));
        rest.resize(semicolon);
    }
    SetPart(fPath, rest);
}

void URLParser::ParseNetLocation()
{
    if (fNetLocation.Length() == 0)
        return;
    if (fScheme == kHTTPScheme)
        fPort = 80;
    else if (fScheme == kFTPScheme || fScheme == kFileScheme)
        fPort = 21;
    std::string location(fNetLocation.mStr);
    std::string hostPart = location;
    size_t at = location.find('@');
    if (at != std::string::npos) {
        std::string userPart = location.substr(0, at);
        size_t colon = userPart.find(':');
        if (colon != std::string::npos) {
            SetPart(fPassword, userPart.substr(colon + 1));
            userPart.resize(colon);
        }
        SetPart(fUser, userPart);
        hostPart = location.substr(at + 1);
    }
    size_t colon = hostPart.find(':');
    if (colon != std::string::npos) {
        SetPart(fHost, hostPart.substr(0, colon));
        long port = 0;
        if (sscanf(hostPart.c_str() + colon + 1, "%ld", &port) == 1)
            fPort = port < 0 || port > 65535 ? -1 : int32_t(port);
    } else {
        SetPart(fHost, hostPart);
    }
}

int32_t URLParser::Scheme() const
{
    if (fScheme != kNoScheme)
        return fScheme;
    if (fNetLocation.mStr && strncmp(fNetLocation.mStr, "ftp.", 4) == 0)
        return kFTPScheme;
    return kHTTPScheme;
}

const char* URLParser::BaseDirectory()
{
    if (!fBaseDirectoryValid) {
        fBaseDirectoryValid = true;
        const char* slash = fPath.mStr ? strrchr(fPath.mStr, '/') : nullptr;
        if (slash)
            fBaseDirectory.Set(fPath.mStr, int32_t(slash - fPath.mStr) + 1);
        else
            fBaseDirectory = "";
    }
    return fBaseDirectory.mStr;
}

void URLParser::Resolve(CString& out, URLParser& base)
{
    if (fScheme == kNoScheme) {
        fScheme = base.fScheme;
        fSchemeText = base.fSchemeText;
        bool ownNetLocation = fNetLocation.Length() > 0;
        if (!ownNetLocation)
            fNetLocation = base.fNetLocation;
        // A URL with its own net location names its own path; it takes
        // nothing of the base's path, params or query.
        if (!ownNetLocation && (!fPath.mStr || fPath.mStr[0] != '/')) {
            if (fPath.Length() > 0) {
                MergePath(base.BaseDirectory());
            } else {
                fPath = base.fPath;
                if (fParams.Length() == 0) {
                    fParams = base.fParams;
                    if (fQuery.Length() == 0)
                        fQuery = base.fQuery;
                }
            }
        }
        fBaseDirectoryValid = false;
    }
    WriteURL(out, true);
}

void URLParser::MergePath(const char* baseDirectory)
{
    std::string path = baseDirectory ? baseDirectory : "";
    const char* relative = fPath.mStr ? fPath.mStr : "";
    while (*relative && IsBlank(*relative))
        relative++;
    if (path.empty() || path == "/") {
        while (strncmp(relative, "../", 3) == 0)
            relative += 3;
        if (path == "/" && *relative == '/')
            relative++;
    }
    path += relative;

    while (path.compare(0, 2, "./") == 0)
        path.erase(0, 2);
    for (size_t at; (at = path.find("/./")) != std::string::npos;)
        path.erase(at, 2);
    if (path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0)
        path.pop_back();
    // Each "/../" removes the segment before it; a ".." segment stays, and so
    // does a "/../" with no segment before it.
    size_t from = 0;
    for (size_t at; (at = path.find("/../", from)) != std::string::npos;) {
        size_t start = at == 0 ? std::string::npos : path.rfind('/', at - 1);
        if (start == std::string::npos || path.compare(start + 1, at - start - 1, "..") == 0) {
            from = at + 3;
            continue;
        }
        path.erase(start + 1, at + 3 - start);
        from = start;
    }
    if (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0) {
        size_t at = path.size() - 3;
        if (at > 0) {
            size_t start = path.rfind('/', at - 1);
            if (start != std::string::npos) {
                std::string segment = path.substr(start + 1, at - start - 1);
                if (segment != "..")
                    path.erase(start + 1);
            }
        }
    }
    SetPart(fPath, path);
}

void URLParser::WriteURL(CString& out, bool full)
{
    std::string url;
    if (full) {
        if (fSchemeText.mStr)
            url += fSchemeText.mStr;
        if (fNetLocation.Length() > 0)
            url += "//" + std::string(fNetLocation.mStr);
        else if (fScheme == kFileScheme)
            url += "//";
    }
    if (fPath.Length() > 0) {
        if (fPath.mStr[0] != '/' && fNetLocation.Length() > 0)
            url += '/';
        url += fPath.mStr;
    }
    if (fParams.Length() > 0)
        url += ";" + std::string(fParams.mStr);
    if (fQuery.Length() > 0)
        url += "?" + std::string(fQuery.mStr);
    if (full && fFragment.Length() > 0)
        url += "#" + std::string(fFragment.mStr);
    SetPart(out, url);
}

bool ValidateURL(CString& url)
{
    if (url.Length() == 0)
        return false;
    if (strchr(url.mStr, ':'))
        return true;
    std::string text = strncmp(url.mStr, "ftp.", 4) == 0 ? "ftp://" : "http://";
    text += url.mStr;
    SetPart(url, text);
    return true;
}
