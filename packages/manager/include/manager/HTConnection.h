#pragma once
// A minimal HTTP/1.0 client over one libsockit connection: splits a URL into
// host, port and path (or sends the whole URL to a proxy), sends one GET or
// one url-encoded form POST, reads the status and the reply headers,
// follows redirects, and leaves the body in the socket's buffer for
// ReadLine or Read. One request per connection: Connect again for the next.
//
// Used by one worker thread; another thread may only call Interrupt.

#include <cstdio>
#include <ctime>
#include <string>

#include "manager/YTSBuffSocket.h"

class YMessage;

class HTHeaders {
public:
    HTHeaders();
    ~HTHeaders();
    HTHeaders(const HTHeaders&) = delete;
    HTHeaders& operator=(const HTHeaders&) = delete;

    // The status code, -1 for an empty status line, or a read error.
    int32 ReadStatus(YTSBuffSocket* socket);
    // Header lines up to the empty line, or a read error. A line longer
    // than the line buffer or a Content-Length that is no count (or none
    // that 64 bits hold) is Y_BAD_DATA, with the reason in Error().
    status_t ReadHeaders(YTSBuffSocket* socket);
    void Reset();

    // The stored text of a header of the table (lower-case name), or null.
    const char* Value(const char* name) const;
    int64 ContentLength() const { return fContentLength; }
    bool HasContentLength() const { return fHasContentLength; }
    bool KeepAlive() const { return fKeepAlive; }
    time_t IfModifiedSince() const { return fDates[0]; }
    time_t IfUnmodifiedSince() const { return fDates[1]; }
    const char* StatusText() const { return fStatusText; }
    // Why the last ReadHeaders failed, or "".
    const char* Error() const { return fError.c_str(); }
    // True when the body comes in chunks (Transfer-Encoding: chunked).
    bool Chunked() const;

    static constexpr int32 kHeaderCount = 25;
    static constexpr int32 kLineSize = 1024;

private:
    status_t Store(const char* name, const char* value);

    char* fTexts[kHeaderCount];
    time_t fDates[2];
    bool fKeepAlive;
    int64 fContentLength;
    bool fHasContentLength;
    std::string fError;
    char* fStatusText;
    bool fFresh = true;
};

class HTConnection : public YTSBuffSocket {
public:
    HTConnection();
    virtual ~HTConnection();

    void SetUserAgent(const char* agent);
    const char* UserAgent() const { return fUserAgent.c_str(); }
    void SetProxy(const char* host, int32 port);
    const char* GetProxy(int32* port) const;
    // -1 for a null URL, else 0.
    status_t SetURL(const char* url);
    void ResolveURL(const char* location);
    // 0, -1 without host or path, or the resolver's or connect's status.
    status_t Connect(const char* url = nullptr);
    // The HTTP status, -1 when not connected or for an empty status line,
    // or a read error.
    int32 Get(const char* query = nullptr, int32 depth = 0);
    int32 Post(const YMessage* form, int32 depth = 0);

    int64 ContentLength() const { return fHeaders.ContentLength(); }
    const char* StatusText() const { return fHeaders.StatusText(); }
    const HTHeaders& Headers() const { return fHeaders; }

    const char* Host() const { return fHost.empty() && !fHasHost ? nullptr : fHost.c_str(); }
    int32 Port() const { return fPort; }
    const char* Path() const { return fHasPath ? fPath.c_str() : nullptr; }
    bool WasRedirected() const { return fRedirected; }

    static constexpr int32 kMaxRedirects = 5;

private:
    int32 ReadReply(int32 depth, const char* query, const YMessage* form);

    HTHeaders fHeaders;
    bool fFollowRedirects = true;
    bool fRedirected = false;
    std::string fUserAgent;
    bool fHasProxy = false;
    std::string fProxyHost;
    int32 fProxyPort = 0;
    bool fHasHost = false;
    std::string fHost;
    int32 fPort = 80;
    bool fHasPath = false;
    std::string fPath;
};

// The store connection: user agent, proxy and server from the settings.
class PwHTConnection : public HTConnection {
public:
    PwHTConnection();
    // From a given settings message (the same keys as the settings file's).
    explicit PwHTConnection(const YMessage& settings);

private:
    void Configure(const YMessage& settings);
};

// A time value, or 0 for a text that is none of the three HTTP date forms.
time_t ParseHTTPDate(const char* text);
// The length of the text once url-encoded (3 for every encoded byte).
int32 EncodedLength(const char* text);
// One text line of a file, with the rules of YTSBuffSocket::ReadLine:
// the length, or -1 at the end of the file before any text.
int32 ReadStreamLine(FILE* stream, char* line, int32 size);
