// Porterly's server core: listening, accepting and answering one HTTP/1.0
// request per connection.

#include "PTServer.h"

#include "FsAttr.h"
#include "FsInfo.h"
#include "HttpText.h"
#include "Node.h"
#include "NodeInfo.h"
#include "PTLog.h"
#include "ground/SystemRoot.h"
#include "sockit/netdb.h"
#include "sockit/socket.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

using namespace porterly;

namespace {

// The whole request head must arrive within this time; while many
// connections are still sending theirs, within the shorter busy time.
std::atomic<bigtime_t> gHeadTimeout {60000000};
constexpr bigtime_t kBusyHeadTimeout = 10000000;
constexpr int32 kBusyHeads = PTServer::kMaxInService / 4;
// Connections whose head is still coming.
std::atomic<int32> gHeadsWaiting {0};

bigtime_t head_timeout()
{
    bigtime_t timeout = gHeadTimeout.load();
    if (gHeadsWaiting.load() > kBusyHeads)
        return std::min(timeout, kBusyHeadTimeout);
    return timeout;
}
constexpr size_t kPathSize = 4096;
constexpr size_t kPiece = 1024;

const char k404[] = "HTTP/1.0 404 Not found\r\n\r\n";
const char k501[] = "HTTP/1.0 501 Not implemented\r\n\r\n";

struct PTConnection {
    int socket;   // -1 until the worker has attached it
    sockaddr_in peer;
    bool haveFolder;
    std::string folder;
    char client[16];
    sem_id slots;
    sem_id connections;
};

void log_text(const char* text)
{
    if (gPTLog)
        gPTLog->Write(text);
}

void log_entry(const char* client, const char* first, const std::string& path, const char* last)
{
    if (!gPTLog)
        return;
    std::string entry;
    if (client)
        entry = entry + "(" + client + ") ";
    entry += first;
    entry.append(path.c_str());   // as a C text: up to a NUL
    entry += last;
    gPTLog->WriteEntry(entry);
}

// Sends the whole of `data`; false when the peer has gone or has taken
// nothing for the head time-out (a peer that never reads would otherwise
// hold its worker and its place in service for good). The answer's
// sockets do not block (see Answer), so a send takes what fits.
bool send_all(int socket, const char* data, size_t size)
{
    bigtime_t deadline = system_time() + gHeadTimeout.load();
    while (size > 0) {
        ssize_t sent = send(socket, data, size, 0);
        if (sent < 0 && errno == Y_EINTR)
            continue;
        if (sent > 0) {
            data += sent;
            size -= (size_t)sent;
            deadline = system_time() + gHeadTimeout.load();
            continue;
        }
        if (sent == 0 || errno != Y_WOULD_BLOCK)
            return false;
        bigtime_t left = deadline - system_time();
        if (left <= 0)
            return false;
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(socket, &writable);
        timeval wait {(time_t)(left / 1000000), (suseconds_t)(left % 1000000)};
        if (select(socket + 1, nullptr, &writable, nullptr, &wait) < 0 && errno != Y_EINTR)
            return false;
    }
    return true;
}

void send_404(int socket, const char* client, const std::string& path)
{
    send_all(socket, k404, sizeof k404 - 1);
    log_entry(client, "Error 404 File not found: ", path, "\n");
}

// Reads the request head; false on time-out, error, closing or overflow.
bool read_head(int socket, std::string* head)
{
    char buffer[kHeadSize];
    size_t have = 0;
    bigtime_t start = system_time();
    while (have < sizeof buffer) {
        // The time-out follows the load: looked at again at least twice a
        // second.
        bigtime_t left = start + head_timeout() - system_time();
        if (left <= 0)
            return false;
        left = std::min<bigtime_t>(left, 500000);
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket, &readable);
        timeval wait {(time_t)(left / 1000000), (suseconds_t)(left % 1000000)};
        int ready = select(socket + 1, &readable, nullptr, nullptr, &wait);
        if (ready < 0 && errno == Y_EINTR)
            continue;
        if (ready == 0)
            continue;
        if (ready < 0)
            return false;
        ssize_t n = recv(socket, buffer + have, sizeof buffer - have, 0);
        if (n < 0 && errno == Y_EINTR)
            continue;
        if (n <= 0)
            return false;
        // The scan goes back over the line feeds and carriage returns that
        // ended the bytes before: any number of carriage returns may stand
        // between the two line feeds of the empty line.
        size_t scanFrom = have;
        while (scanFrom > 0 && (buffer[scanFrom - 1] == '\n' || buffer[scanFrom - 1] == '\r'))
            scanFrom--;
        have += (size_t)n;
        size_t end = find_head_end(std::string_view(buffer + scanFrom, have - scanFrom));
        if (end != std::string_view::npos) {
            head->assign(buffer, scanFrom + end);
            return true;
        }
    }
    return false;
}

std::string type_line_for(const char* type, const std::string& name)
{
    if (usable_mime_type(type))
        return std::string("Content-type: ") + type + "\r\n";
    return type_line_for_name(name);
}

std::string type_line(const std::string& hostPath, const std::string& name)
{
    YNode node(hostPath.c_str());
    if (node.InitCheck() == Y_OK) {
        YNodeInfo info(&node);
        char type[Y_MIME_TYPE_LENGTH + 1] = {};
        if (info.InitCheck() == Y_OK && info.GetType(type) == Y_OK) {
            type[Y_MIME_TYPE_LENGTH] = '\0';
            return type_line_for(type, name);
        }
    }
    return type_line_for_name(name);
}

// The same for a file already open: its type attribute is read through the
// descriptor, without opening the node a second time.
std::string type_line(int fd, const std::string& name)
{
    char type[Y_MIME_TYPE_LENGTH + 1] = {};
    ssize_t n = fs_read_attr(fd, Y_MIME_TYPE_ATTR, Y_MIME_STRING_TYPE, 0, type, Y_MIME_TYPE_LENGTH - 1);
    if (n < 0)
        return type_line_for_name(name);
    type[n] = '\0';
    return type_line_for(type, name);
}

std::string full_header(const std::string& typeLine, int64_t length)
{
    char lengthLine[64];
    snprintf(lengthLine, sizeof lengthLine, "Content-length: %" PRId64 "\r\n", length);
    return "HTTP/1.0 200 OK\r\n" + typeLine + lengthLine + "Server: Verdan/Porterly\r\n\r\n";
}

// The listing of a folder, or false when it cannot be read.
bool build_listing(const std::string& folder, const std::string& hostFolder, const std::string& requestPath,
    std::string* listing)
{
    DIR* dir = opendir(hostFolder.c_str());
    if (!dir) {
        perror(folder.c_str());
        return false;
    }
    std::string title = folder;
    while (title.size() > 1 && title.back() == '/')
        title.pop_back();
    title = escape_html(title);
    size_t slash = requestPath.rfind('/');
    std::string last = slash == std::string::npos ? requestPath : requestPath.substr(slash + 1);
    // A folder asked for with a trailing '/' is itself the base of the
    // links: they begin "./" (an empty prefix would send them to the root).
    if (last.empty() && !requestPath.empty())
        last = ".";
    std::string prefix = encode_link(last);
    *listing = "<HEAD><TITLE>" + title + " directory</TITLE></HEAD><H1>" + title + "</H1><H2>Entries:</HW><DIR>";
    std::string inFolder = hostFolder + "/";
    while (dirent* entry = readdir(dir)) {
        // A volume's own attribute store is no entry of it.
        if (is_volume_store_path((inFolder + entry->d_name).c_str()))
            continue;
        *listing += "<LI><A HREF=\"" + prefix + "/" + encode_link(entry->d_name) + "\">" + escape_html(entry->d_name)
            + "</A>";
    }
    closedir(dir);
    *listing += "</DIR>";
    return true;
}

// A path as the server was given it (one of the system's own, or the
// host's) as a host path with every link resolved, or false. The links
// resolve inside the root first: one on a mounted volume never leads the
// host out of it.
bool resolve_host_path(const std::string& path, std::string* resolved)
{
    std::string inRoot;
    if (map_path_in_root(path, LeafLink::Followed, &inRoot) != Y_OK)
        return false;
    char* real = realpath(inRoot.c_str(), nullptr);
    if (real == nullptr)
        return false;
    *resolved = real;
    free(real);
    return true;
}

// `path` resolved, when it lies inside the resolved folder `root`.
bool resolve_inside(const std::string& root, const std::string& path, std::string* resolved)
{
    if (!resolve_host_path(path, resolved))
        return false;
    if (*resolved == root)
        return true;
    std::string prefix = root.back() == '/' ? root : root + "/";
    return resolved->compare(0, prefix.size(), prefix) == 0;
}

int32 serve(int socket, const std::string& method, bool hasVersion, const std::string& folder, const char* client,
    const std::string& requestPath)
{
    bool get = method == "GET";
    std::string file = folder + "/" + requestPath;
    while (file.size() > 1 && file.back() == '/')
        file.pop_back();
    if (file.size() >= kPathSize) {
        send_404(socket, client, requestPath);
        return 1;
    }
    // Links are followed only to what lies inside the web folder; only
    // folders and regular files are served (a FIFO or a device would hold
    // the worker), and never a volume's own attribute store.
    std::string root;
    std::string host;
    struct stat info;
    if (!resolve_host_path(folder, &root) || !resolve_inside(root, file, &host)
        || stat(host.c_str(), &info) != 0 || (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode))
        || is_volume_store_path(host.c_str())) {
        send_404(socket, client, requestPath);
        return 1;
    }
    bool haveListing = false;
    std::string listing;
    if (S_ISDIR(info.st_mode)) {
        std::string index = file + "/index.html";
        std::string hostIndex;
        struct stat indexInfo;
        std::string indexEntry;
        if (map_path_in_root(index, LeafLink::Kept, &indexEntry) == Y_OK
            && lstat(indexEntry.c_str(), &indexInfo) == 0) {
            if (!resolve_inside(root, index, &hostIndex) || stat(hostIndex.c_str(), &indexInfo) != 0
                || !S_ISREG(indexInfo.st_mode) || is_volume_store_path(hostIndex.c_str())) {
                send_404(socket, client, index);
                return 1;
            }
            file = index;
            host = hostIndex;
            info = indexInfo;
        } else if (build_listing(file, host, requestPath, &listing)) {
            haveListing = true;
            log_entry(client, "Directory ", file, " has no index.html.  Sending directory listing.\n");
        } else {
            // The folder cannot be read: the request goes on for its index.
            if (get)
                log_entry(client, "Sending file: ", index, "\n");
            send_404(socket, client, index);
            return 1;
        }
    }

    if (haveListing) {
        std::string header = hasVersion || !get ? full_header("Content-type: text/html\r\n", (int64_t)listing.size())
                                                : std::string("HTTP/1.0 200 OK\r\n\r\n");
        if (send_all(socket, header.data(), header.size()) && get)
            send_all(socket, listing.data(), listing.size());
        return 1;
    }
    if (!get) {
        std::string header = full_header(type_line(host, file), (int64_t)info.st_size);
        send_all(socket, header.data(), header.size());
        return 1;
    }
    log_entry(client, "Sending file: ", file, "\n");
    // Opened without waiting and without following a link put in place
    // since it was resolved; what was opened must still be a regular file.
    int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    struct stat opened;
    if (fd >= 0 && (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))) {
        close(fd);
        fd = -1;
    }
    FILE* stream = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!stream) {
        if (fd >= 0)
            close(fd);
        send_404(socket, client, file);
        return 1;
    }
    info = opened;
    std::string header = hasVersion ? full_header(type_line(fileno(stream), file), (int64_t)info.st_size)
                                    : std::string("HTTP/1.0 200 OK\r\n\r\n");
    // The file goes in pieces of kPiece bytes; the first one leaves with the
    // header (one send less per file).
    char piece[kPiece];
    size_t n = fread(piece, 1, sizeof piece, stream);
    header.append(piece, n);
    bool sending = send_all(socket, header.data(), header.size());
    while (sending && n == sizeof piece) {
        n = fread(piece, 1, sizeof piece, stream);
        if (n > 0)
            sending = send_all(socket, piece, n);
    }
    fclose(stream);
    return 1;
}

void connection_entry(void* data)
{
    PTConnection* connection = (PTConnection*)data;
    // The second half of accept (a channel of its own to the net server)
    // runs here, so the listener is soon back waiting for the next peer.
    connection->socket = _y_post_accept((sockaddr*)&connection->peer, sizeof connection->peer, nullptr, nullptr);
    if (connection->socket < 0) {
        release_sem(connection->connections);
        delete connection;
        return;
    }
    PTServer::HandleConnection(connection->socket, connection->haveFolder ? connection->folder : std::string(),
        connection->client, connection->slots);
    closesocket(connection->socket);
    release_sem(connection->connections);
    delete connection;
}

}   // namespace

void PTServer::SetHeadTimeout(bigtime_t timeout)
{
    gHeadTimeout = timeout;
}

int32 PTServer::HandleConnection(int socket, const std::string& folder, const char* client, sem_id slots)
{
    std::string head;
    // A connection whose head is still coming holds no place in service.
    gHeadsWaiting++;
    bool haveHead = read_head(socket, &head);
    gHeadsWaiting--;
    if (!haveHead) {
        send_all(socket, k501, sizeof k501 - 1);
        return 0;
    }
    if (slots >= 0) {
        while (acquire_sem(slots) == Y_INTERRUPTED) {
        }
    }
    // From here on a send takes what fits and never waits on the peer.
    int one = 1;
    setsockopt(socket, SOL_SOCKET, SO_NONBLOCK, &one, sizeof one);
    int32 answered = Answer(socket, head, folder, client);
    if (slots >= 0)
        release_sem(slots);
    return answered;
}

int32 PTServer::Answer(int socket, const std::string& head, const std::string& folder, const char* client)
{
    RequestLine request;
    switch (parse_head(head, &request)) {
        case HeadResult::kNoBlank:
            return 0;
        case HeadResult::kTooLong:
            send_all(socket, k501, sizeof k501 - 1);
            return 0;
        case HeadResult::kOk:
            break;
    }
    if (request.method != "GET" && request.method != "HEAD") {
        send_all(socket, k501, sizeof k501 - 1);
        return 1;
    }
    bool hasNul = false;
    std::string path = map_target(request.target, &hasNul);
    if (hasNul || folder.empty()) {
        send_404(socket, client, path.substr(0, path.find('\0')));
        return 1;
    }
    return serve(socket, request.method, request.hasVersion, folder, client, path);
}

PTServer::PTServer()
{
    fFolderSem = create_sem(0, "web-dir");
    if (fFolderSem >= 0)
        fFolderCount = 1;
    fSlots = create_sem(kMaxInService, "www slots");
    fConnections = create_sem(kMaxConnections, "www connections");
    fListenerGone = create_sem(0, "www listener gone");
}

PTServer::~PTServer()
{
    Stop();
}

bool PTServer::LockFolder()
{
    if (fFolderCount.fetch_sub(1) > 0)
        return true;
    if (acquire_sem(fFolderSem) != Y_OK) {
        fFolderCount.fetch_add(1);
        return false;
    }
    return true;
}

void PTServer::UnlockFolder()
{
    if (fFolderCount.fetch_add(1) < 0)
        release_sem(fFolderSem);
}

void PTServer::SetWebFolder(const char* folder)
{
    bool locked = LockFolder();
    fHaveFolder = folder != nullptr;
    fFolder = folder ? folder : "";
    if (locked)
        UnlockFolder();
}

bool PTServer::WebFolder(std::string* folder)
{
    bool locked = LockFolder();
    bool have = fHaveFolder;
    *folder = fFolder;
    if (locked)
        UnlockFolder();
    return have;
}

void PTServer::ClearHits()
{
    fHits = 0;
    if (fListener)
        fListener->SetHits(0);
}

bool PTServer::Start(int32 backlog)
{
    log_text(nullptr);
    log_text("Starting up...");
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        fprintf(stderr, "socket: %s\n", status_string(errno));
        log_text(" can't create socket.\n");
        return false;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(80);
    address.sin_addr.s_addr = INADDR_ANY;
    if (bind(fd, (sockaddr*)&address, sizeof address) < 0) {
        fprintf(stderr, "bind: %s\n", status_string(errno));
        closesocket(fd);
        log_text(" can't bind to socket.\n");
        return false;
    }
    if (listen(fd, backlog) < 0) {
        fprintf(stderr, "listen: %s\n", status_string(errno));
        closesocket(fd);
        log_text(" can't listen to socket.\n");
        return false;
    }
    fSocket = fd;
    fStopping = false;
    fListener_ = spawn_thread(ListenerEntry, "www listener", 10, this);
    if (fListener_ < 0 || resume_thread(fListener_) != Y_OK) {
        fSocket = -1;
        closesocket(fd);
        log_text(" can't create listener thread.\n");
        return false;
    }
    log_text(" done.\n");
    return true;
}

void PTServer::Stop()
{
    log_text(nullptr);
    log_text("Shutting down.\n");
    int fd = fSocket.exchange(-1);
    if (fd < 0)
        return;
    fStopping = true;
    // The listener may sit in accept: interrupt it until it has gone, then
    // close the socket (a close waits for the request before it).
    do {
        _socket_interrupt(fd);
    } while (acquire_sem_etc(fListenerGone, 1, Y_RELATIVE_TIMEOUT, 100000) == Y_TIMED_OUT);
    status_t ignored;
    wait_for_thread(fListener_, &ignored);
    closesocket(fd);
}

status_t PTServer::ListenerEntry(void* server)
{
    ((PTServer*)server)->Listen();
    return Y_OK;
}

void PTServer::Listen()
{
    int fd = fSocket;
    for (;;) {
        status_t r;
        while ((r = acquire_sem_etc(fConnections, 1, Y_RELATIVE_TIMEOUT, 100000)) == Y_TIMED_OUT && !fStopping) {
        }
        if (r != Y_OK)
            break;
        if (fStopping) {
            release_sem(fConnections);
            break;
        }
        sockaddr_in peer {};
        peer.sin_family = AF_INET;
        int size = sizeof peer;
        int accepted = _y_pre_accept(fd, (sockaddr*)&peer, &size);
        if (accepted < 0) {
            release_sem(fConnections);
            if (fStopping || accepted != Y_EINTR)
                break;
            continue;
        }
        int32 hits = ++fHits;
        if (fListener)
            fListener->SetHits(hits);
        PTConnection* item = new PTConnection;
        item->socket = -1;
        item->peer = peer;
        item->slots = fSlots;
        item->connections = fConnections;
        bool locked = LockFolder();
        item->haveFolder = fHaveFolder;
        item->folder = fFolder;
        if (locked)
            UnlockFolder();
        snprintf(item->client, sizeof item->client, "%s", inet_ntoa(peer.sin_addr));
        if (_start_thread(connection_entry, "www connection", item) < 0) {
            // Attached only to be closed: the peer gets no reply.
            int connection = _y_post_accept((sockaddr*)&peer, sizeof peer, nullptr, nullptr);
            if (connection >= 0)
                closesocket(connection);
            release_sem(fConnections);
            delete item;
        }
    }
    release_sem(fListenerGone);
}
