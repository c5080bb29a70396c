// The packet calls over the channel to "appletalk server", and the pool of
// packet buffers.

#include "Internal.h"

#include "sockit/SocketProtocol.h"
#include "sockit/Transacter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr int kBlock = 10;

_Transacter* channel(int socket)
{
    _Transacter* t = _any_socket_get_trans(socket);
    if (!t)
        errno = Y_EBADF;
    return t;
}

bool transact(_Transacter* t, int32 code, const void* block, size_t blockLength, const void* data,
    size_t dataLength, void* reply, size_t replyLength)
{
    status_t r = t->Transact(code, block, blockLength, data, dataLength, reply, replyLength);
    if (r != Y_OK) {
        errno = r;
        return false;
    }
    return true;
}

// The pool is guarded by a lock, so that nodes used from different threads
// do not corrupt it.
std::mutex gPoolLock;
PacketBuffer* gFree = nullptr;
int gMade = 0;
int gFreeCount = 0;

}   // namespace

PacketBuffer* get_buffer()
{
    std::lock_guard<std::mutex> g(gPoolLock);
    if (!gFree) {
        PacketBuffer* block = (PacketBuffer*)malloc(sizeof(PacketBuffer) * kBlock);
        if (!block) {
            errno = Y_ENOBUFS;
            return nullptr;
        }
        for (int i = 0; i < kBlock; i++) {
            block[i].next = gFree;
            gFree = &block[i];
        }
        gMade += kBlock;
        gFreeCount += kBlock;
    }
    PacketBuffer* b = gFree;
    gFree = b->next;
    gFreeCount--;
    b->next = nullptr;
    return b;
}

void put_buffer(PacketBuffer* buffer)
{
    if (!buffer)
        return;
    std::lock_guard<std::mutex> g(gPoolLock);
    buffer->next = gFree;
    gFree = buffer;
    gFreeCount++;
}

void put_list(PacketBuffer* list)
{
    while (list) {
        PacketBuffer* next = list->next;
        put_buffer(list);
        list = next;
    }
}

void pool_counts(int* made, int* free)
{
    std::lock_guard<std::mutex> g(gPoolLock);
    *made = gMade;
    *free = gFreeCount;
}

bool at_address_match(const AtAddress& filter, const AtAddress& address)
{
    return (filter.socket == 0 || filter.socket == address.socket)
        && (filter.network == 0 || filter.network == address.network)
        && (filter.node == 0 || filter.node == address.node);
}

int at_socket()
{
    int s = _any_socket_open("appletalk server", sockit::kKindAppleTalk);
    if (s < 0)
        errno = s;
    return s;
}

ssize_t at_sendto(int socket, const void* packet, size_t length, int flags, const AtAddress* address, int)
{
    _Transacter* t = channel(socket);
    if (!t)
        return -1;
    if (!address || (!packet && length)) {
        errno = Y_BAD_VALUE;
        return -1;
    }
    uint8 block[12] = {};
    uint16 socketNumber = address->socket;
    memcpy(block, &socketNumber, 2);
    block[2] = address->node;
    memcpy(block + 4, &address->network, 2);
    int32 f = flags;
    memcpy(block + 8, &f, 4);
    int32 result = 0;
    if (!transact(t, sockit::kAtSendTo, block, sizeof block, packet, length, &result, sizeof result))
        return -1;
    if (result < 0) {
        errno = result;
        return -1;
    }
    return result;
}

ssize_t at_recvfrom(int socket, void* buffer, size_t size, int, AtAddress* address, int* length)
{
    _Transacter* t = channel(socket);
    if (!t)
        return -1;
    if (size > 0x7FFFFFFF || (!buffer && size)) {
        errno = Y_BAD_VALUE;
        return -1;
    }
    int32 block = (int32)size;
    sockit::AtAddressReply reply {};
    if (!transact(t, sockit::kAtRecvFrom, &block, sizeof block, buffer, size, &reply, sizeof reply))
        return -1;
    if (reply.result < 0) {
        errno = reply.result;
        return -1;
    }
    if (address) {
        address->family = AF_APPLETALK;
        address->socket = reply.socket;
        address->node = reply.node;
        address->network = reply.network;
    }
    if (length)
        *length = 12;
    return reply.result;
}

int at_bind(int socket, const AtAddress* address, int)
{
    _Transacter* t = channel(socket);
    if (!t)
        return -1;
    if (!address) {
        errno = Y_BAD_VALUE;
        return -1;
    }
    uint8 block[6] = {};
    uint16 socketNumber = address->socket, node = address->node;
    memcpy(block, &socketNumber, 2);
    memcpy(block + 2, &node, 2);
    memcpy(block + 4, &address->network, 1);
    int32 reply[3] = {};
    if (!transact(t, sockit::kAtBind, block, sizeof block, nullptr, 0, reply, sizeof reply))
        return -1;
    if (reply[0] < 0) {
        errno = reply[0];
        return -1;
    }
    return 0;
}

int at_getsockname(int socket, AtAddress* address, int* length)
{
    _Transacter* t = channel(socket);
    if (!t)
        return -1;
    if (!address || !length || *length < (int)sizeof(AtAddress)) {
        errno = Y_BAD_VALUE;
        return -1;
    }
    sockit::AtAddressReply reply {};
    if (!transact(t, sockit::kAtGetSockName, nullptr, 0, nullptr, 0, &reply, sizeof reply))
        return -1;
    if (reply.result < 0) {
        errno = reply.result;
        return -1;
    }
    memset(address, 0, sizeof *address);
    address->family = AF_APPLETALK;
    address->socket = reply.socket;
    address->node = reply.node;
    address->network = reply.network;
    *length = sizeof(AtAddress);
    return 0;
}
