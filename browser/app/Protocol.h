#pragma once

#include <ctime>
// Network fetches, each on its own "Protocol" looper thread: connects with
// libsockit's blocking sockets, speaks HTTP/1.0, writes the received bytes
// into the resource entry and finishes it with status 6 or 11. Windows never
// wait for the network: they poll the entry.

#include <cstdint>
#include <string>

#include <YLooper.h>

#include "base/CString.h"
#include "store/Store.h"
#include "url/URLParser.h"

class UResource;
class UResourceImp;
class YMessage;

enum NetError : int32_t {
    NET_NO_ERROR = 0,
    NET_NO_SOCKETS = -2,
    NET_UNKNOWN_HOST = -3,
    NET_CANT_CONNECT = -4,
    NET_CANT_SEND = -5,
    NET_CANT_RECV = -6,
    NET_TIMEOUT = -7,
    NET_IS_CLOSED = -8,
    NET_ALREADY_CLOSED = -9,
};

// A line was not read / the cached copy is current; the body is not wanted.
constexpr int32_t kNoLine = -1;
constexpr int32_t kBodyNotWanted = -10;

const char* NetErrorName(int32_t code);
bool IsMimeHandled(const char* type);
uint32_t LookupHost(const char* name);
// Seconds since 1970 of an HTTP date, -1 when unreadable; a date past what
// 32 bits hold reads as the last second they do.
int32_t ParseHTTPDate(const char* text);
// The same in full: false when unreadable.
bool ReadHTTPTime(const char* text, time_t* when);

struct ProxyInfo {
    bool enabled = false;
    int32_t port = 0;
    CString host;
    bool InUse() const { return enabled && host.Length() > 0 && port != 0; }
};

class Protocol : public YLooper {
public:
    explicit Protocol(UResourceImp* entry);
    ~Protocol() override;

    virtual int32_t Connect();
    virtual int32_t Response();
    virtual bool DiscardBody();
    virtual const ProxyInfo& GetProxy();

    void SetStatus(StoreStatus status);
    int32_t ReadBody();
    int32_t RecvIntoBuffer(int socket, Buffer& buffer);
    int32_t ReadLine(char* line, uint32_t capacity);
    void CloseSocket();
    // A TCP connection to address:port (host order) within the connect
    // time-out: NET_NO_ERROR with the socket, or a network error.
    int32_t ConnectSocket(uint32_t address, int32_t port, int* socket);
    // Whether only this fetch still holds its entry (every window let go).
    bool Abandoned();
    // Writes received bytes into the entry; false (the entry stale) when
    // its store could not take them, as when a download's disk is full.
    bool WriteToEntry(const void* data, int32_t count);

    // How long a connection may stay silent (the fetch then fails with
    // NET_TIMEOUT), and the most body bytes kept in memory.
    static void SetReceiveTimeout(int32_t milliseconds);
    // How long a connect may wait for the peer (then NET_TIMEOUT).
    static void SetConnectTimeout(int32_t milliseconds);
    // Fetches still running; the platform object waits for them to end.
    static int32_t LiveCount();
    static constexpr int32_t kMaxBody = 256 * 1024 * 1024;

protected:
    // Waits until the socket can be read (or written) for at most timeout
    // milliseconds: NET_NO_ERROR, NET_TIMEOUT, kAbandoned once nobody wants
    // the fetch, or a network error.
    int32_t WaitReady(int socket, bool forWriting, int32_t timeout);
    static constexpr int32_t kAbandoned = -11;

    int fSocket = -1;
    UResourceImp* fEntry;
    URLParser fURL;
    int32_t fStatusCode = 0;
    // Larger than the 4 KB of old: each receive crosses to the net server.
    Buffer fBuffer{256 * 1024};
    int32_t fReceived = 0;
    bool fReadBody = false;
    bool fLastReceiveFull = false;
    uint32_t fConnectedAddress = 0;
};

class FTP : public Protocol {
public:
    explicit FTP(UResourceImp* entry);
    ~FTP() override;

    void MessageReceived(YMessage* message) override;
    int32_t Response() override;
    const ProxyInfo& GetProxy() override;
    // QUIT on the control connection (YLooper::Quit ends the looper).
    virtual int32_t QuitSession();
    virtual int32_t Retrieve();
    virtual int32_t ReadData();

    static void UseProxy(bool use);
    static void SetProxy(const char* host, int32_t port);
    static bool UsesProxy();
    static void GetProxySettings(CString& host, int32_t* port);

private:
    int32_t Command(const std::string& text);
    int32_t Login();
    int32_t OpenDataConnection();
    int32_t ReadListing();
    void CloseData();

    int32_t fResponseCode = 0;
    uint32_t fDataAddress = 0; // what PASV named (not used to connect)
    int32_t fDataPort = 0;
    std::string fWorkingFolder;
    int fDataSocket = -1;
    int32_t fSize = 0;
};

class HTTP : public Protocol {
public:
    explicit HTTP(UResource* resource);
    ~HTTP() override;

    void MessageReceived(YMessage* message) override;
    int32_t Response() override;
    bool DiscardBody() override;
    const ProxyInfo& GetProxy() override;
    virtual int32_t Request(const CString& formData, const char* authorization, const char* realm);

    UResource* CallerHandle() const { return fResource; }

    static void UseProxy(bool use);
    static void SetProxy(const char* host, int32_t port);
    static bool UsesProxy();
    static void GetProxySettings(CString& host, int32_t* port);

    // Redirects a fetch follows before it fails.
    static constexpr int32_t kMaxRedirects = 10;
    // The longest header line taken whole (longer ones are cut).
    static constexpr int32_t kHeaderLine = 16 * 1024;

private:
    int32_t Redirect(const char* location);
    int32_t Authenticate(const char* value);
    // A Last-Modified no later than the cached copy's keeps that copy:
    // kNoLine (the reply is not read further), else 0.
    int32_t CheckLastModified(int32_t date);
    // The entry takes over the cached copy's data (a 304 or the same date).
    bool KeepCached();
    std::string HostKey();

    bool fRedirecting = false;
    bool fAuthenticating = false;
    bool fNotModified = false;
    // A reply of 400 or more (but 401 and 404): its page is shown, not kept.
    bool fErrorReply = false;
    bool fDownload = false; // the body goes to a file the user chose
    bool fPosted = false;
    int32_t fRedirects = 0;
    CString fRealm;
    CString fFormData;
    UResource* fResource; // the caller's handle (a revalidation would move it)
};
