#pragma once
// The simulated LocalTalk wire of the AppleTalk network: every member (a net
// server, a simulated printer) is one node with one UDP socket on the
// loopback of its network namespace, and every datagram it carries is one
// LLAP frame (destination node, source node, LLAP type, then a short or
// long DDP header and the DDP data).
//
// The members meet in a folder: each holds an exclusive lock on the file
// "nodes/<number>" that names its UDP port, so a node number is taken by
// creating or re-locking that file, and a member that has died leaves a
// file whose lock anybody can take. Node 0xFF reaches every live member,
// the sender included.
//
// Optionally every frame sent and received is written to a pcap file of the
// LocalTalk link type (114), which tshark decodes as LLAP, DDP, ATP and NBP.
//
// Threads: Send may be called from any thread; Receive from one thread.

#include "ground/Types.h"

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

namespace atalk {

constexpr uint8 kBroadcastNode = 0xFF;
constexpr size_t kMaxDdpData = 586;          // DDP data bytes after the type byte
constexpr size_t kMaxPacket = kMaxDdpData + 1;   // the type byte and the data
constexpr size_t kMaxFrame = 3 + 13 + kMaxDdpData;
constexpr uint32 kLinkTypeLocalTalk = 114;

// One DDP datagram as the link delivers it.
struct Datagram {
    uint8 destinationNode;
    uint8 sourceNode;
    uint16 destinationNetwork;   // host order; 0 for short DDP
    uint16 sourceNetwork;
    uint8 destinationSocket;
    uint8 sourceSocket;
    size_t length;               // of `packet`: the DDP type byte and the data
    uint8 packet[kMaxPacket];
};

// Reads an LLAP frame: false for anything that is not a whole short or long
// DDP datagram (the DDP length must fit the frame; bytes past it are
// ignored).
bool parse_frame(const uint8* frame, size_t size, Datagram* out);
// Builds the LLAP frame of a short DDP datagram: its size, or 0 when the
// packet is empty or too long for DDP.
size_t build_frame(uint8 destinationNode, uint8 sourceNode, uint8 destinationSocket, uint8 sourceSocket,
    const uint8* packet, size_t length, uint8* frame);

// The network folder of the system root ("/var/appletalk").
std::string default_network_folder();

class Link {
public:
    Link() = default;
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Joins the network of the folder as a node: `preferred` (1..254) when
    // it is free, else the first free number. Y_OK or a status.
    status_t Join(const std::string& folder, int preferred = 0);
    uint8 Node() const { return fNode; }
    // The UDP socket, for poll.
    int Descriptor() const { return fSocket; }
    // Starts writing a pcap of every frame to the file.
    status_t Capture(const std::string& path);

    // Sends one DDP datagram (the type byte and the data) from our node; to
    // every member for node 0xFF. Y_OK, Y_EMSGSIZE, or a status; a node that
    // is not on the network swallows the frame, as a wire would.
    status_t Send(uint8 destinationNode, uint8 destinationSocket, uint8 sourceSocket, const uint8* packet,
        size_t length);
    // Waits up to `timeoutMs` (-1 without end) for a datagram addressed to
    // our node or to every node: 1 when one was read, 0 on time-out, or a
    // status. Frames that do not parse are dropped (and 0 returned).
    int32 Receive(Datagram* out, int timeoutMs);

private:
    int PortOf(uint8 node);
    void Record(const uint8* frame, size_t size);

    std::string fFolder;
    int fSocket = -1;
    int fNodeFile = -1;
    uint8 fNode = 0;
    std::mutex fCaptureLock;
    FILE* fCapture = nullptr;
};

}   // namespace atalk
