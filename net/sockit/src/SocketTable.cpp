// The process's socket table and the opening handshake of a channel.
//
// The table is a directory of fixed chunks: growing it adds a chunk and
// never moves a slot, so look-ups by index take no lock while another
// thread grows or changes the table.

#include "sockit/SocketProtocol.h"
#include "sockit/Transacter.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

constexpr int32 kChunkSize = 256;
constexpr int32 kMaxChunks = 1024;

std::atomic<_Transacter*>* gChunks[kMaxChunks];
std::atomic<int32> gLength {0};
int32 gSpin = 0;

void spin_lock()
{
    while (atomic_test_and_set(&gSpin, 1, 0) != 0) {
    }
}

void spin_unlock() { atomic_set(&gSpin, 0); }

std::atomic<_Transacter*>* slot_at(int32 index)
{
    if (index < 0 || index >= gLength.load(std::memory_order_acquire))
        return nullptr;
    return &gChunks[index / kChunkSize][index % kChunkSize];
}

// Stores the transacter in the first free slot: its index, or -1.
int32 enter(_Transacter* t)
{
    spin_lock();
    int32 length = gLength.load();
    for (int32 i = 0; i < length; i++) {
        std::atomic<_Transacter*>& s = gChunks[i / kChunkSize][i % kChunkSize];
        if (s.load() == nullptr) {
            s.store(t);
            spin_unlock();
            return i;
        }
    }
    if (length % kChunkSize == 0) {
        if (length / kChunkSize >= kMaxChunks) {
            spin_unlock();
            return -1;
        }
        gChunks[length / kChunkSize] = new (std::nothrow) std::atomic<_Transacter*>[kChunkSize] {};
        if (!gChunks[length / kChunkSize]) {
            spin_unlock();
            return -1;
        }
    }
    gChunks[length / kChunkSize][length % kChunkSize].store(t);
    gLength.store(length + 1, std::memory_order_release);
    spin_unlock();
    return length;
}

}   // namespace

_Transacter* _any_socket_get_trans(int index)
{
    std::atomic<_Transacter*>* s = slot_at(index);
    return s ? s->load(std::memory_order_acquire) : nullptr;
}

_Transacter* _any_socket_take(int index)
{
    spin_lock();
    std::atomic<_Transacter*>* s = slot_at(index);
    _Transacter* t = s ? s->exchange(nullptr) : nullptr;
    spin_unlock();
    return t;
}

void _any_socket_free(int index)
{
    delete _any_socket_take(index);
}

int _any_socket_enter(_Transacter* t)
{
    return t ? enter(t) : -1;
}

int _any_socket_open(const char* serverThread, int kind)
{
    thread_id server = find_thread(serverThread);
    if (server < 0)
        return server;
    _FastIPC client;
    status_t r = client.Create("client");
    if (r != Y_OK)
        return r;
    fastipc_cookie cookie;
    client.GetCookie(&cookie);
    sockit::Handshake record {0, cookie.read_sem, cookie.write_sem, cookie.area, current_team()};
    r = send_data(server, kind, &record, sizeof record);
    if (r != Y_OK) {
        client.Close();
        return r;
    }
    sockit::Handshake answer {};
    thread_id sender = -1;
    int32 code;
    do
        code = receive_data(&sender, &answer, sizeof answer);
    while (code == Y_INTERRUPTED);
    if (sender != server || code != kind) {
        client.Close();
        return Y_ENETDOWN;
    }
    if (answer.status < 0) {
        client.Close();
        return answer.status;
    }
    _FastIPC reply;
    r = reply.Open(fastipc_cookie {answer.read_sem, answer.write_sem, answer.area});
    if (r != Y_OK) {
        client.Close();
        return r;
    }
    _Transacter* t = nullptr;
    try {
        t = new _Transacter(reply, client);
    } catch (const std::bad_alloc&) {
    }
    if (!t) {
        reply.Close();
        client.Close();
        return -1;
    }
    // The server's team: whether it takes this team's own sockets is
    // learnt once per server (see Direct.cpp).
    t->SetPeerTeam(answer.team);
    int32 index = enter(t);
    if (index < 0)
        delete t;
    return index;
}
