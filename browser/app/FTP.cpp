/*
 * Fetches ftp URLs over a control connection and a passive data connection, and fills the resource
 * entry with either a file's bytes or an HTML listing of a folder. An 'nget' message runs the
 * whole job: connect, log in, ask for the size, then read the path as a file, or change into it
 * and list it. Commands and replies have to alternate, because Response takes the next reply in
 * the order the server sent it. Response also leaves what it parsed (size, data port, working
 * folder) in fields that later steps read. The proxy settings are shared by all FTP objects.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include <YMessage.h>

#include "Credentials.h"
#include "FileSystemHTML.h"
#include "Protocol.h"
#include "YebPlatform.h"
#include "base/Debug.h"
#include "resource/UResource.h"
#include "resource/UResourceCache.h"
#include "sockit/socket.h"

namespace {

ProxyInfo sFTPProxy;

} // namespace

FTP::FTP(UResourceImp* entry) : Protocol(entry) {}

FTP::~FTP()
{
    // Only the data socket is closed here; the control socket is closed by the Protocol
    // destructor, which runs after this one.
    CloseData();
}

const ProxyInfo& FTP::GetProxy()
{
    return sFTPProxy;
}

void FTP::UseProxy(bool use)
{
    sFTPProxy.enabled = use;
}

void FTP::SetProxy(const char* host, int32_t port)
{
    sFTPProxy.host = host ? host : "";
    sFTPProxy.port = port;
}

bool FTP::UsesProxy()
{
    return sFTPProxy.enabled;
}

void FTP::GetProxySettings(CString& host, int32_t* port)
{
    host = sFTPProxy.host;
    *port = sFTPProxy.port;
}

void FTP::CloseData()
{
    // A negative value means no socket. Resetting it lets the destructor call this again after
    // ReadData or ReadListing has already closed the connection.
    if (fDataSocket >= 0)
        closesocket(fDataSocket);
    fDataSocket = -1;
}

// Sends one command with its line ending and returns 0, or ends the session and returns
// NET_CANT_SEND. It does not wait for the answer: the caller has to call Response before the next
// command, or replies and commands get out of step.
int32_t FTP::Command(const std::string& text)
{
    // A password is never traced.
    DebugTrace("FTP Command: %s", text.compare(0, 5, "PASS ") == 0 ? "PASS (not shown)" : text.c_str());
    std::string line = text + "\r\n";
    if (send(fSocket, line.data(), line.size(), 0) < 0) {
        QuitSession();
        return NET_CANT_SEND;
    }
    return 0;
}

// Reads one complete reply and returns its numeric code, or an error code when the connection
// fails. Callers compare the result with the code they expect, so a network error takes the same
// path as a refusal.
int32_t FTP::Response()
{
    char line[1024];
    int32_t status = ReadLine(line, sizeof(line));
    if (status != 0) {
        QuitSession();
        return status == kNoLine ? NET_CANT_RECV : status;
    }
    DebugTrace("FTP: %s", line);
    long code = 0;
    if (sscanf(line, "%ld", &code) != 1) {
        LBAssert(false, "sscanf(response,\"%ld\",&mResponseCode) == 1", "FTP", __LINE__);
        return NET_CANT_RECV;
    }
    std::string last = line;
    // A dash after the code opens a reply of several lines: "230-Welcome" is followed by more text
    // until a line with a number and a space in the fourth place, such as "230 Logged in". That
    // closing line is the one parsed below.
    if (strlen(line) > 3 && line[3] == '-') {
        for (;;) {
            status = ReadLine(line, sizeof(line));
            if (status != 0) {
                QuitSession();
                return status == kNoLine ? NET_CANT_RECV : status;
            }
            DebugTrace("FTP: %s", line);
            long more;
            if (sscanf(line, "%ld", &more) == 1 && strlen(line) > 3 && line[3] == ' ') {
                last = line;
                break;
            }
        }
    }
    fResponseCode = int32_t(code);
    if (code == 213) {
        long c, size;
        // "213 5120" sets fSize to 5120. A size above INT32_MAX does not fit the field and leaves
        // it as it was.
        if (sscanf(last.c_str(), "%ld %ld", &c, &size) == 2 && size >= 0 && size <= INT32_MAX) {
            fSize = int32_t(size);
            DebugTrace("FTP: Determined size to be %d", fSize);
        }
    } else if (code == 227) {
        size_t open = last.find('(');
        long h[4], p[2];
        // The last two numbers are the high and low byte of the port: "(10,0,0,5,19,137)" gives 19
        // * 256 + 137 = 5001. OpenDataConnection needs this port, so a 227 reply has to come
        // before it.
        if (open != std::string::npos
            && sscanf(last.c_str() + open, "(%ld,%ld,%ld,%ld,%ld,%ld)", &h[0], &h[1], &h[2], &h[3], &p[0], &p[1]) == 6) {
            fDataAddress = uint32_t(((h[0] & 255) << 24) | ((h[1] & 255) << 16) | ((h[2] & 255) << 8) | (h[3] & 255));
            fDataPort = int32_t(((p[0] & 255) << 8) | (p[1] & 255));
            DebugTrace("FTP: Scanned passive mode response");
        }
    } else if (code == 257) {
        // The folder stands between the first two quotes: 257 "/pub" becomes "/pub/". The closing
        // slash matters to FileSystemHTML::Begin, which takes the last part of a URL ending in a
        // slash as the folder being shown.
        size_t first = last.find('"');
        size_t second = first == std::string::npos ? first : last.find('"', first + 1);
        if (second != std::string::npos) {
            fWorkingFolder = last.substr(first + 1, second - first - 1);
            if (fWorkingFolder.empty() || fWorkingFolder.back() != '/')
                fWorkingFolder += '/';
            DebugTrace("FTP: Working Directory is '%s'", fWorkingFolder.c_str());
        }
    } else if (code == 150) {
        DebugTrace("FTP: Data connection open");
    }
    return int32_t(code);
}

int32_t FTP::QuitSession()
{
    // QUIT is sent without waiting for its reply. CloseSocket resets fSocket, so a second call, as
    // after a failed command, does nothing.
    if (fSocket >= 0) {
        send(fSocket, "QUIT\r\n", 6, 0);
        CloseSocket();
    }
    return 0;
}

// Reads the greeting, which has to be 220, and then tries to log in at most twice: first with the
// URL's user or what GetFTPLogin supplies, then with what GetFTPLogin supplies when its last
// argument is true. When both fail, the login for this host is forgotten.
int32_t FTP::Login()
{
    if (Response() != 220)
        return NET_CANT_CONNECT;
    const char* host = fURL.HostName() ? fURL.HostName() : "";
    CString user, password;
    if (fURL.User() && *fURL.User()) {
        user = fURL.User();
        password = fURL.Password() ? fURL.Password() : "";
    } else {
        GetFTPLogin(host, user, password, false);
    }
    // This also covers a URL that names a user but no password. It applies to the first attempt
    // only; the second uses the password just as GetFTPLogin filled it in.
    if (!password.Length())
        password = kAnonymousPassword;
    auto attempt = [this](const CString& u, const CString& p) {
        if (Command(std::string("USER ") + (u.mStr ? u.mStr : "")) != 0)
            return false;
        int32_t reply = Response();
        // A server that needs no password answers USER with 230 at once. After any other reply
        // PASS is sent, and only 230 then counts as success.
        if (reply == 230)
            return true;
        if (Command(std::string("PASS ") + (p.mStr ? p.mStr : "")) != 0)
            return false;
        return Response() == 230;
    };
    if (attempt(user, password))
        return 0;
    if (GetFTPLogin(host, user, password, true) && attempt(user, password))
        return 0;
    ForgetFTPLogin(host);
    return NET_CANT_CONNECT;
}

int32_t FTP::OpenDataConnection()
{
    // The data connection goes to the server of the control connection,
    // whatever address PASV named: a server may not send the browser's
    // connections elsewhere.
    DebugTrace("%6d: Connecting on '%d'...", int(find_thread(nullptr)), fDataPort);
    int s = -1;
    // Connects to a local variable first, so fDataSocket changes only on success. The caller must
    // have had a 227 reply, which set fDataPort.
    int32_t result = ConnectSocket(fConnectedAddress, fDataPort, &s);
    if (result != NET_NO_ERROR)
        return result;
    fDataSocket = s;
    return 0;
}

// Copies the data connection into the entry until the server closes it, which is how FTP marks the
// end of a file. Returns 0, kBodyNotWanted when the type is not one the browser handles, or
// NET_CANT_RECV.
int32_t FTP::ReadData()
{
    Buffer buffer(256 * 1024);
    bool first = true;
    int32_t count = 0;
    for (;;) {
        int32_t n = RecvIntoBuffer(fDataSocket, buffer);
        if (n < 0)
            return NET_CANT_RECV;
        uint32_t available = 0;
        const uint8_t* data = buffer.GetReadPtr(&available);
        // The type is decided once, when the first bytes are there for GuessMimeType to look at.
        // An empty file has none, so n == 0 also comes through here and the entry still gets a
        // type.
        if (first && (available > 0 || n == 0)) {
            first = false;
            fEntry->Lock();
            CString type;
            GuessMimeType(fURL.Path() ? fURL.Path() : "", data, int32_t(available), type);
            fEntry->SetContentType(type.mStr);
            if (IsMimeHandled(type.mStr))
                fReadBody = true;
            else
                fEntry->SetCacheable(false);
            if (fSize > 0 && fReadBody)
                fEntry->SetContentLength(fSize);
            // Retrieve turns kBodyNotWanted into success: the entry has its type and a store, but
            // no bytes. The data socket stays open until the destructor closes it.
            if (!fReadBody) {
                fEntry->CreateStore();
                fEntry->Unlock();
                return kBodyNotWanted;
            }
            fEntry->Unlock();
        }
        while (data && available > 0) {
            // The sum is made in 64 bits, so it cannot overflow before it is compared with the
            // limit.
            if (int64_t(count) + available > kMaxBody) {
                fEntry->MarkStale();
                return NET_CANT_RECV;
            }
            if (!WriteToEntry(data, int32_t(available)))
                return NET_CANT_RECV;
            count += int32_t(available);
            buffer.ReadDone(available);
            data = buffer.GetReadPtr(&available);
        }
        if (n == 0) {
            // The bytes counted replace the length announced from the SIZE reply, which may have
            // been missing.
            fEntry->SetContentLength(count);
            DebugTrace("FTP: Set Size to %d", count);
            CloseData();
            return 0;
        }
    }
}

namespace {

// One line of a Unix-like long listing: the mode (10 characters), four
// words, the size, a three-word date and the name, spaces kept.
bool ParseListLine(const std::string& line, char* kind, int32_t* size, std::string* name)
{
    size_t at = 0;
    auto word = [&line, &at]() {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            at++;
        size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t')
            at++;
        return line.substr(start, at - start);
    };
    // For "-rw-r--r-- 1 ftp ftp 5120 Jan 12 10:30 read me.txt" the mode gives kind '-', three
    // words are skipped, the size is 5120, three date words are skipped and the name is "read
    // me.txt". A line such as "total 24" fails the length test and is left out of the listing.
    std::string mode = word();
    if (mode.size() != 10)
        return false;
    *kind = mode[0];
    word();
    word();
    word();
    std::string sizeText = word();
    // A size that is missing, not a number or negative rejects the line; one above INT32_MAX is
    // cut down to it.
    long value = 0;
    if (sizeText.empty() || sscanf(sizeText.c_str(), "%ld", &value) != 1 || value < 0)
        return false;
    *size = int32_t(value > INT32_MAX ? INT32_MAX : value);
    for (int i = 0; i < 3; i++) {
        if (word().empty())
            return false;
    }
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        at++;
    *name = line.substr(at);
    while (!name->empty() && (name->back() == '\r' || name->back() == '\n'))
        name->pop_back();
    return !name->empty();
}

} // namespace

int32_t FTP::ReadListing()
{
    // The page's URL names the user, never the password.
    std::string location;
    if (fURL.User() && *fURL.User())
        location = std::string(fURL.User()) + "@";
    location += fURL.HostName() ? fURL.HostName() : "";
    if (fURL.Port() > 0 && fURL.Port() != 21)
        location += ":" + std::to_string(fURL.Port());
    // fWorkingFolder comes from the PWD reply, so the address names the folder the server really
    // is in. The entry has to be renamed before html.Begin, which builds the title and the parent
    // links from the entry's URL.
    std::string url = "ftp://" + location + fWorkingFolder;
    fEntry->Lock();
    UResourceCache::Rename(fEntry, url.c_str());
    fEntry->Unlock();
    FileSystemHTML html(fEntry);
    html.Begin();
    Buffer buffer(64 * 1024);
    char line[4096];
    for (;;) {
        int32_t n = RecvIntoBuffer(fDataSocket, buffer);
        // The complete lines are taken out before n is tested, so those already in the buffer are
        // listed even when the connection has ended.
        while (buffer.GetLine(line, sizeof(line)) == 0) {
            char kind;
            int32_t size;
            std::string name;
            if (ParseListLine(line, &kind, &size, &name))
                html.AddEntry(kind, size, 0, name.c_str());
        }
        if (n <= 0)
            break;
    }
    html.End();
    CloseData();
    return 0;
}

// Tries the path as a file first and falls back to a folder listing. A path ending in a slash,
// such as "/pub/", goes straight to the listing; "/pub/readme" is probed with SIZE.
int32_t FTP::Retrieve()
{
    int32_t result = Login();
    if (result != 0)
        return result;
    std::string path = fURL.Path() && *fURL.Path() ? fURL.Path() : "/";
    if (path[0] != '/')
        path = "/" + path;
    DebugTrace("FTP: Path is '%s'", path.c_str());
    if (path.back() != '/') {
        // Binary mode first: servers refuse SIZE in ASCII mode (550), which
        // would make every file look like a folder.
        Command("TYPE I");
        Response();
        if (Command("SIZE " + path) != 0)
            return NET_CANT_SEND;
        int32_t reply = Response();
        // 213 carries the size. 500 and 502 mean that the server does not know SIZE, which says
        // nothing about the path, so RETR is tried anyway. Any other reply, such as 550, leads to
        // CWD.
        if (reply == 213 || reply == 500 || reply == 502) {
            if (Command("PASV") != 0 || Response() != 227)
                return NET_CANT_RECV;
            if (Command("RETR " + path) != 0)
                return NET_CANT_SEND;
            // The data connection is opened before the reply to RETR is read, since a server may
            // wait for it before it answers.
            if (OpenDataConnection() == 0) {
                reply = Response();
                if (reply >= 100 && reply <= 199) {
                    result = ReadData();
                    if (result == kBodyNotWanted)
                        return 0;
                    if (result != 0)
                        return result;
                    // Takes the closing reply off the control connection once the data has ended;
                    // its code does not change the result.
                    Response();
                    return 0;
                }
                CloseData();
            }
        }
    }
    if (Command("CWD " + path) != 0 || Response() != 250)
        return NET_CANT_RECV;
    // The 257 reply to PWD fills fWorkingFolder, which ReadListing puts into the page's URL.
    Command("PWD");
    Response();
    // The listing asks for a port of its own; one handed out for a file attempt above is not used
    // again.
    if (Command("PASV") != 0 || Response() != 227)
        return NET_CANT_RECV;
    if (Command("LIST") != 0)
        return NET_CANT_SEND;
    if ((result = OpenDataConnection()) != 0)
        return result;
    int32_t reply = Response();
    // 125 says that the data connection is already open and 150 that it is about to be opened;
    // both mean that the listing follows.
    if (reply == 125)
        reply = 150;
    if (reply != 150) {
        CloseData();
        return NET_CANT_RECV;
    }
    ReadListing();
    Response();
    return 0;
}

void FTP::MessageReceived(YMessage* message)
{
    if (message->what != 'nget') {
        Protocol::MessageReceived(message);
        return;
    }
    bool download = false;
    if (message->FindBool("download", &download) == Y_OK)
        fReadBody = download;
    const char* url = nullptr;
    if (message->FindString("url", &url) == Y_OK && url) {
        fURL.SetURL(url);
        int32_t result = Connect();
        if (result == 0)
            result = Retrieve();
        if (result != 0)
            DebugTrace("FTP: %s", NetErrorName(result));
        // The entry is flushed after success and failure alike, so its status does not stay at one
        // of the steps Connect sets.
        fEntry->Flush(result == 0 ? kStoreComplete : kStoreFailed);
        QuitSession();
    }
    // One 'nget' message is the whole life of this looper: it ends here even if the message had no
    // URL.
    YLooper::Quit();
}
