// The simulated LocalTalk wire: LLAP frames in UDP datagrams on loopback.

#include "AppleTalkLink.h"

#include "ground/Status.h"
#include "ground/SystemRoot.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace atalk {

namespace {

// Carries DDP datagrams between processes by wrapping each in an LLAP frame and sending it as a
// UDP datagram on the loopback address. Join comes first: it binds the socket, then claims a node
// number by locking the file that publishes the port. Send builds a frame, records it and looks up
// the port of each receiver through PortOf. Receive takes one frame off the socket, parses it and
// drops what is not meant for this node. The two share the capture file under fCaptureLock, but
// fSocket, fFolder and fNode have no lock, so Join must finish before other threads use the link.
constexpr uint8 kShortDdp = 1;
constexpr uint8 kLongDdp = 2;

// Numbers go out in the machine's own byte order. A pcap reader works out that order from the
// magic number at the start of the file.
void put32(FILE* f, uint32 v) { fwrite(&v, 4, 1, f); }
void put16(FILE* f, uint16 v) { fwrite(&v, 2, 1, f); }

}   // namespace

// The fields of `out` are filled in as the header is read, so after a false return they may be
// partly overwritten and must not be used.
bool parse_frame(const uint8* frame, size_t size, Datagram* out)
{
    if (size < 3)
        return false;
    out->destinationNode = frame[0];
    out->sourceNode = frame[1];
    const uint8* ddp = frame + 3;
    size_t rest = size - 3;
    size_t header;
    if (frame[2] == kShortDdp) {
        header = 5;
        if (rest < header)
            return false;
        // A short header carries no network numbers, so both are set to 0 rather than left with
        // old contents.
        out->destinationNetwork = out->sourceNetwork = 0;
        out->destinationSocket = ddp[2];
        out->sourceSocket = ddp[3];
    } else if (frame[2] == kLongDdp) {
        header = 13;
        if (rest < header)
            return false;
        out->destinationNetwork = (uint16)(ddp[4] << 8 | ddp[5]);
        out->sourceNetwork = (uint16)(ddp[6] << 8 | ddp[7]);
        // The long header's node fields are the datagram's own.
        out->destinationNode = ddp[8];
        out->sourceNode = ddp[9];
        out->destinationSocket = ddp[10];
        out->sourceSocket = ddp[11];
    } else {
        return false;
    }
    // The length has ten bits, two of them in the first byte; the mask removes the other bits
    // there. Bytes 0x02 0x4F give 512 + 79 = 591, a short header of 5 and the full 586 data bytes.
    size_t length = (size_t)((ddp[0] & 0x03) << 8 | ddp[1]);
    // The first test must come before the subtraction, which would wrap around for a length below
    // the header size. The second keeps the copy inside the frame, the third inside `packet`.
    if (length < header || length > rest || length - header + 1 > kMaxPacket)
        return false;
    // The type byte is the header's last; the data follows it.
    out->length = length - header + 1;
    memcpy(out->packet, ddp + header - 1, out->length);
    return true;
}

// `packet` starts with the DDP type byte, which is also the last of the 5 header bytes, hence the
// -1. A packet of 1 byte gives a DDP length of 5 and a frame of 8 bytes. The largest packet, 587
// bytes, gives 594, which fits in kMaxFrame.
size_t build_frame(uint8 destinationNode, uint8 sourceNode, uint8 destinationSocket, uint8 sourceSocket,
    const uint8* packet, size_t length, uint8* frame)
{
    if (length < 1 || length > kMaxPacket)
        return 0;
    size_t ddpLength = length - 1 + 5;
    frame[0] = destinationNode;
    frame[1] = sourceNode;
    frame[2] = kShortDdp;
    frame[3] = (uint8)(ddpLength >> 8);
    frame[4] = (uint8)ddpLength;
    frame[5] = destinationSocket;
    frame[6] = sourceSocket;
    memcpy(frame + 7, packet, length);
    return 3 + ddpLength;
}

std::string default_network_folder() { return map_system_path("/var/appletalk"); }

Link::~Link()
{
    if (fSocket >= 0)
        close(fSocket);
    if (fNodeFile >= 0)
        close(fNodeFile);   // drops the lock: the number is free again
    if (fCapture)
        fclose(fCapture);
}

// The members are set only once a number has been claimed, so a failed Join leaves the link
// unjoined and it may be tried again.
status_t Link::Join(const std::string& folder, int preferred)
{
    if (fSocket >= 0)
        return Y_BAD_VALUE;
    std::string nodes = folder + "/nodes";
    // The results are not looked at because the folders usually exist already. If they cannot be
    // made, each open below fails and the loop ends in Y_EADDRNOTAVAIL.
    mkdir(folder.c_str(), 0755);
    mkdir(nodes.c_str(), 0755);
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return status_from_errno(errno);
    // The port stays 0, so the system picks a free one, and getsockname then tells which. This has
    // to happen before a node file is written, as the file publishes that port.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof address;
    if (bind(s, (sockaddr*)&address, sizeof address) != 0 || getsockname(s, (sockaddr*)&address, &n) != 0) {
        status_t r = status_from_errno(errno);
        close(s);
        return r;
    }
    for (int i = 0; i < 254; i++) {
        // Starts at the preferred number and wraps around within 1..254: with 250 the order is 250
        // to 254, then 1 to 249. A value out of range, such as the default 0, counts up from 1.
        int node = preferred >= 1 && preferred <= 254 ? (preferred - 1 + i) % 254 + 1 : i + 1;
        std::string path = nodes + "/" + std::to_string(node);
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            continue;
        // The lock lives as long as this open descriptor, so it is kept in fNodeFile and the
        // system drops it when the process ends. LOCK_NB makes a taken number fail at once instead
        // of waiting for its owner.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            continue;
        }
        char text[16];
        int length = snprintf(text, sizeof text, "%u\n", ntohs(address.sin_port));
        if (ftruncate(fd, 0) != 0 || pwrite(fd, text, (size_t)length, 0) != length) {
            close(fd);
            continue;
        }
        fFolder = folder;
        fSocket = s;
        fNodeFile = fd;
        fNode = (uint8)node;
        return Y_OK;
    }
    close(s);
    return Y_EADDRNOTAVAIL;
}

// May be called again to switch files: the old one is closed first. If the new one cannot be
// opened, fCapture is null and capturing is off.
status_t Link::Capture(const std::string& path)
{
    std::lock_guard<std::mutex> g(fCaptureLock);
    if (fCapture)
        fclose(fCapture);
    fCapture = fopen(path.c_str(), "wb");
    if (!fCapture)
        return status_from_errno(errno);
    put32(fCapture, 0xa1b2c3d4);
    put16(fCapture, 2);
    put16(fCapture, 4);
    put32(fCapture, 0);
    put32(fCapture, 0);
    put32(fCapture, 65535);
    put32(fCapture, kLinkTypeLocalTalk);
    fflush(fCapture);
    return Y_OK;
}

// Send and Receive may run on different threads, so the lock keeps the header and bytes of one
// record together. Frames are stored whole, which is why the captured and the original length are
// the same.
void Link::Record(const uint8* frame, size_t size)
{
    std::lock_guard<std::mutex> g(fCaptureLock);
    if (!fCapture)
        return;
    timeval now;
    gettimeofday(&now, nullptr);
    put32(fCapture, (uint32)now.tv_sec);
    put32(fCapture, (uint32)now.tv_usec);
    put32(fCapture, (uint32)size);
    put32(fCapture, (uint32)size);
    fwrite(frame, 1, size, fCapture);
    // Flushing after each frame hands it to the system, so it is in the file even if the process
    // dies later.
    fflush(fCapture);
}

// The UDP port of a live member, or 0. A file whose lock is free belongs
// to a member that has gone.
int Link::PortOf(uint8 node)
{
    std::string path = fFolder + "/nodes/" + std::to_string(node);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int port = 0;
    // Our own file needs no test, since we hold its lock. For others, failure to get a shared lock
    // means that the owner is alive; if the lock is granted, the port stays 0 and the close below
    // gives the lock back.
    if (node == fNode || flock(fd, LOCK_SH | LOCK_NB) != 0) {
        char text[16] = {};
        ssize_t n = pread(fd, text, sizeof text - 1, 0);
        if (n > 0)
            port = atoi(text);
    }
    close(fd);
    return port > 0 && port < 65536 ? port : 0;
}

status_t Link::Send(uint8 destinationNode, uint8 destinationSocket, uint8 sourceSocket, const uint8* packet,
    size_t length)
{
    if (fSocket < 0)
        return Y_ENETDOWN;
    uint8 frame[kMaxFrame];
    size_t size = build_frame(destinationNode, fNode, destinationSocket, sourceSocket, packet, length, frame);
    if (size == 0)
        return Y_EMSGSIZE;
    // Recorded before it is sent, so that in the capture a request stands ahead of its answer. A
    // frame to an absent node is recorded too.
    Record(frame, size);
    auto send_to = [&](int port) {
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons((uint16)port);
        // Only an interrupted call is repeated. Other send errors lose the frame without a word to
        // the caller.
        while (sendto(fSocket, frame, size, 0, (sockaddr*)&to, sizeof to) < 0 && errno == EINTR) {
        }
    };
    if (destinationNode != kBroadcastNode) {
        if (int port = PortOf(destinationNode))
            send_to(port);
        return Y_OK;
    }
    DIR* dir = opendir((fFolder + "/nodes").c_str());
    if (!dir)
        return Y_OK;
    while (dirent* e = readdir(dir)) {
        // Names that are not numbers, such as "." and "..", become 0 and are skipped.
        int node = atoi(e->d_name);
        if (node < 1 || node > 254)
            continue;
        if (int port = PortOf((uint8)node))
            send_to(port);
    }
    closedir(dir);
    return Y_OK;
}

// A result of 0 can come before the time is up, since a dropped frame returns it as well. Callers
// that need a datagram have to call again.
int32 Link::Receive(Datagram* out, int timeoutMs)
{
    if (fSocket < 0)
        return Y_ENETDOWN;
    pollfd p = {fSocket, POLLIN, 0};
    int n;
    do
        n = poll(&p, 1, timeoutMs);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return status_from_errno(errno);
    if (n == 0)
        return 0;
    uint8 frame[kMaxFrame + 16];
    // Readiness reported by poll is no promise that a datagram can still be read, so the read must
    // not block; finding nothing counts as 0.
    ssize_t got = recv(fSocket, frame, sizeof frame, MSG_DONTWAIT);
    if (got < 0)
        return errno == EAGAIN || errno == EINTR ? 0 : status_from_errno(errno);
    if (!parse_frame(frame, (size_t)got, out))
        return 0;
    // For a long header this is the node named in the DDP header, not the one in the LLAP header.
    // Frames for other nodes are left out of the capture too.
    if (out->destinationNode != fNode && out->destinationNode != kBroadcastNode)
        return 0;
    // Our own frames were recorded when sent.
    if (out->sourceNode != fNode)
        Record(frame, (size_t)got);
    return 1;
}

}   // namespace atalk
