#pragma once
// AppleTalk addresses and the packet calls of libtalkara: each packet call
// is one transaction on a channel of kind 3 to the net server's thread
// "appletalk server". Packets are DDP datagrams given from their DDP type
// byte on (at most 587 bytes). Failures set errno to a platform value and
// return -1; at_socket returns the negative status itself.

#include "ground/Types.h"

#include <cstddef>

constexpr uint16 AF_APPLETALK = 2;

// The socket library's address record for AppleTalk (16 bytes). In a
// filter, a socket, network or node of 0 matches any value.
struct AtAddress {
    uint16 family;     // AF_APPLETALK
    uint8 socket;
    uint8 unused;
    uint16 network;    // network byte order
    uint8 node;
    uint8 zero[9];
};
static_assert(sizeof(AtAddress) == 16, "the AppleTalk address has 16 bytes");

// A packet of at most this many bytes, from the DDP type byte on.
constexpr size_t kAtMaxPacket = 587;

// Opens a packet channel: its socket number, or a negative status.
int at_socket();
// Sends a packet to the address: the bytes sent, or -1.
ssize_t at_sendto(int socket, const void* packet, size_t length, int flags, const AtAddress* address,
    int addressLength);
// Waits for the next packet of the channel's socket: its length (cut to
// `size`), or -1. The source goes into `address` (family, socket, node,
// network) and 12 into `*length` when they are given.
ssize_t at_recvfrom(int socket, void* buffer, size_t size, int flags, AtAddress* address, int* length);
// Binds the channel to the address's socket number (0: any free one).
int at_bind(int socket, const AtAddress* address, int length);
// The bound address; the length must be at least 16 and is set to 16.
int at_getsockname(int socket, AtAddress* address, int* length);

// Whether the address matches the filter.
bool at_address_match(const AtAddress& filter, const AtAddress& address);
