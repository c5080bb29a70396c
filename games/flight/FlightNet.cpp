/*
 * Runs a network game as server or client, switched by set_net_mode. A server thread answers
 * discovery broadcasts with the port of a TCP listener, and each accepted connection gets a thread
 * that sends a state frame and waits for an input frame in turn. The client thread finds the
 * server, answers each state frame with its controls and applies the state between two drawn
 * frames, taking turns with the frame loop through sClient0 and sClient1. Stopping relies on flags
 * plus repeated wake-ups of blocked sockets.
 */
#include "FlightNet.h"

#include "FlightWorld.h"
#include "ground/Kernel.h"
#include "sockit/socket.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

fl_net_state gFlNet;

namespace {

constexpr bigtime_t kPeerWait = 10000000;     // a silent peer ends its connection
constexpr bigtime_t kDiscoveryWait = 5000000;
constexpr bigtime_t kQuitWait = 2000000;      // for the client's last input frame

// One thread of the network code with the socket it blocks on, so that a
// mode change can wake it and wait for it to end.
struct NetThread {
    thread_id thread = -1;
    std::atomic<int> socket {-1};
};

// Held for the whole of a change, including the waits for threads to end.
std::mutex sModeLock;   // mode changes, one at a time
int sMode = kFlNetNone;
std::atomic<bool> sStopping {false};
std::atomic<int32_t> sClientCount {0};
sem_id sNotify = -1;
// The two halves of the client's turn-taking: sClient0 lets the network thread apply a frame,
// sClient1 lets the frame loop draw it.
sem_id sClient0 = -1;
sem_id sClient1 = -1;
std::atomic<bool> sQuit {false};
NetThread sDiscovery, sListener, sClient;

// Connections being served, so that a stop can wake them.
std::mutex sServedLock;
int sServed[64];
int sServedCount = 0;

void say(const char* text)
{
    fputs(text, stdout);
    fflush(stdout);
}

void complain(const char* text)
{
    fputs(text, stderr);
    fflush(stderr);
}

// Numbers travel lowest byte first, written byte by byte, so the byte order of the machine does
// not matter.
void put16(uint8_t* p, int16_t v)
{
    uint16_t u = uint16_t(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
}

void put32(uint8_t* p, uint32_t u)
{
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(u >> (8 * i));
}

// Sends the bit pattern of the float unchanged, so getf returns exactly the same value.
void putf(uint8_t* p, float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    put32(p, u);
}

int16_t get16(const uint8_t* p)
{
    // The cast through 16 bits restores the sign: bytes 0xFF 0xFF give -1.
    return int16_t(uint16_t(p[0] | (p[1] << 8)));
}

uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

float getf(const uint8_t* p)
{
    uint32_t u = get32(p);
    float f;
    memcpy(&f, &u, 4);
    return f;
}

// Waits until the socket can be read, at most `wait`; false on time-out,
// error or a stop.
bool readable(int fd, bigtime_t wait)
{
    fd_set bits;
    FD_ZERO(&bits);
    FD_SET(fd, &bits);
    // Splits microseconds into seconds and the rest: 2500000 becomes 2 and 500000.
    timeval t {time_t(wait / 1000000), suseconds_t(wait % 1000000)};
    return select(fd + 1, &bits, nullptr, nullptr, &t) > 0 && FD_ISSET(fd, &bits);
}

// A whole frame, however the peer splits it; false when the peer closes,
// fails or stays silent for `wait`.
bool receive_whole(int fd, uint8_t* buffer, size_t size, bigtime_t wait)
{
    size_t got = 0;
    while (got < size) {
        // A wait of 0 means no time limit. Otherwise the limit starts afresh for each piece that
        // arrives and does not cover the whole frame.
        if (wait > 0 && !readable(fd, wait))
            return false;
        ssize_t n = recv(fd, buffer + got, size - got, 0);
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

bool send_whole(int fd, const uint8_t* buffer, size_t size)
{
    size_t sent = 0;
    while (sent < size) {
        // One call may take only part of the data, so the loop goes on from where it stopped.
        ssize_t n = send(fd, buffer + sent, size - sent, 0);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

void wake(NetThread& t)
{
    int fd = t.socket.load();
    if (fd >= 0)
        _socket_interrupt(fd);
}

void join(NetThread& t)
{
    if (t.thread >= 0) {
        status_t result;
        wait_for_thread(t.thread, &result);
        // Forgetting the thread makes a second join or stop do nothing.
        t.thread = -1;
    }
}

// Wakes the thread from its blocking call until it has ended. A wake-up
// that comes before the thread blocks (it may not have reached its accept or
// receive yet, or not made its socket) is not kept, so one alone can be lost.
void stop(NetThread& t)
{
    if (t.thread < 0)
        return;
    thread_info info;
    // The query fails once the thread has ended, which closes the loop. Until then the wake-up is
    // repeated every 5 ms.
    while (get_thread_info(t.thread, &info) == Y_OK) {
        wake(t);
        snooze(5000);
    }
    join(t);
}

// After a negative result the body has not run, so the caller still owns the descriptor passed as
// argument and must close it.
thread_id start(thread_func body, int32 priority, void* argument)
{
    thread_id thread = spawn_thread(body, "", priority, argument);
    if (thread >= 0 && resume_thread(thread) != Y_OK)
        return -1;
    return thread;
}

// #pragma mark - server

int32 serve_client(void* data)
{
    int fd = int(intptr_t(data));
    acquire_sem(sNotify);
    int slots[2] = {-1, -1};
    // One buffer carries the state out and the input back, so the input has to be used before the
    // next frame is built.
    uint8_t frame[kFlStateFrameSize];
    for (;;) {
        fl_build_state_frame(frame, slots[0], slots[1]);
        if (!send_whole(fd, frame, sizeof frame))
            break;
        if (!receive_whole(fd, frame, kFlInputFrameSize, kPeerWait))
            break;
        // An input frame holds the two teams, the quit flag and the second-player flag in bytes 0
        // to 3, then the two control records at 4 and 12.
        int8_t team1 = int8_t(frame[0]), team2 = int8_t(frame[1]);
        bool second = frame[3] != 0;
        if (frame[2] != 0 || !gFlNet.gameRunning.load() || sStopping.load())
            break;
        // The team byte picks a colour ramp: only the two teams are taken.
        if ((team1 != 0 && team1 != 1) || (second && team2 != 0 && team2 != 1))
            break;
        // The slot is taken on the first valid input and kept, so a later change of the team byte
        // does not move the player.
        if (slots[0] < 0) {
            slots[0] = fl_allocate_slot(uint8_t(team1));
            if (slots[0] >= kFlSlots) {
                // Back to -1, so that the clean-up at the end does not pass on a number outside
                // the slots.
                slots[0] = -1;
                break;
            }
        }
        // The second player may join in any later frame. Once given, the slot stays until the
        // connection ends.
        if (slots[1] < 0 && second) {
            slots[1] = fl_allocate_slot(uint8_t(team2));
            if (slots[1] >= kFlSlots) {
                slots[1] = -1;
                break;
            }
        }
        // One lock covers both records, so code that takes the same lock never sees half of an
        // update.
        fl_sim_lock();
        for (int p = 0; p < 2; p++) {
            if (slots[p] < 0)
                continue;
            gFlSim.slots[slots[p]].keyboard = false;
            memcpy(&gFlSim.slots[slots[p]].controls, frame + 4 + 8 * p, sizeof(control_record));
        }
        fl_sim_unlock();
    }
    sClientCount.fetch_sub(1);
    {
        // The descriptor leaves the list before it is closed. Otherwise a stop could interrupt a
        // number that the system has already given to another socket. The last entry fills the
        // gap, as order has no meaning here.
        std::lock_guard<std::mutex> lock(sServedLock);
        for (int i = 0; i < sServedCount; i++)
            if (sServed[i] == fd) {
                sServed[i] = sServed[--sServedCount];
                break;
            }
    }
    closesocket(fd);
    for (int slot : slots)
        fl_free_slot(slot);
    return 0;
}

int32 accept_clients(void* data)
{
    int listener = int(intptr_t(data));
    listen(listener, 5);
    for (;;) {
        say("Waiting for connection...\n");
        sockaddr_in peer {};
        int size = sizeof peer;
        int fd = accept(listener, (sockaddr*)&peer, &size);
        // A connection that arrives during a stop is closed unserved, and the failed accept that a
        // wake-up causes is not reported as an error.
        if (fd < 0 || sStopping.load()) {
            if (fd >= 0)
                closesocket(fd);
            if (!sStopping.load())
                say("accept failed\n");
            break;
        }
        char line[64];
        snprintf(line, sizeof line, "Got a new connection (%d)\n", fd);
        say(line);
        int32 count = sClientCount.fetch_add(1) + 1;
        release_sem_etc(sNotify, count, 0);
        {
            std::lock_guard<std::mutex> lock(sServedLock);
            if (sServedCount < int(sizeof sServed / sizeof sServed[0]))
                sServed[sServedCount++] = fd;
        }
        // No thread will clean up after a failed start, so the count, the list entry and the
        // descriptor are all taken back here.
        if (start(serve_client, 120, (void*)intptr_t(fd)) < 0) {
            sClientCount.fetch_sub(1);
            std::lock_guard<std::mutex> lock(sServedLock);
            for (int i = 0; i < sServedCount; i++)
                if (sServed[i] == fd) {
                    sServed[i] = sServed[--sServedCount];
                    break;
                }
            closesocket(fd);
        }
    }
    // Withdrawn before closing, so that wake does not act on a closed descriptor.
    sListener.socket = -1;
    closesocket(listener);
    return 0;
}

// The listening socket on a port the system chooses; the port in network
// byte order, 0 on failure.
uint16_t open_game_listener()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = INADDR_ANY;
    if (fd < 0 || bind(fd, (sockaddr*)&address, sizeof address) < 0) {
        complain("cannot bind tcp socket\n");
        if (fd >= 0)
            closesocket(fd);
        return 0;
    }
    int size = sizeof address;
    // Binding to port 0 leaves the address variable as it was, so the chosen port has to be read
    // back. It stays in network byte order for the discovery reply.
    if (getsockname(fd, (sockaddr*)&address, &size) < 0) {
        complain("cannot get sock name\n");
        closesocket(fd);
        return 0;
    }
    say("Now serving clients...\n");
    // Set before the thread starts, because the thread itself sets it to -1 when it ends and a
    // later store would undo that.
    sListener.socket = fd;
    sListener.thread = start(accept_clients, 10, (void*)intptr_t(fd));
    if (sListener.thread < 0) {
        sListener.socket = -1;
        closesocket(fd);
        return 0;
    }
    return address.sin_port;
}

int32 answer_discovery(void*)
{
    // The listener comes first, so its port is known before any request is answered.
    uint16_t port = open_game_listener();
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(kFlDiscoveryPort);
    address.sin_addr.s_addr = INADDR_ANY;
    if (fd < 0 || bind(fd, (sockaddr*)&address, sizeof address) < 0) {
        complain("cannot bind udp socket\n");
        if (fd >= 0)
            closesocket(fd);
        return 0;
    }
    sDiscovery.socket = fd;
    for (;;) {
        uint8_t request[2];
        sockaddr_in from {};
        int size = sizeof from;
        ssize_t n = recvfrom(fd, request, sizeof request, 0, (sockaddr*)&from, &size);
        // Tested before the error check, so a receive that was woken for a stop ends quietly.
        if (sStopping.load())
            break;
        if (n < 0) {
            complain("fatal error trying to receive UDP\n");
            break;
        }
        // The content of the request is not looked at. The reply is the two bytes of the port as
        // they stand, already in network order.
        sendto(fd, &port, sizeof port, 0, (sockaddr*)&from, size);
    }
    sDiscovery.socket = -1;
    closesocket(fd);
    return 0;
}

// #pragma mark - client

// The server's game address from a broadcast, or false.
bool find_server(sockaddr_in* server)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = INADDR_ANY;
    if (fd < 0 || bind(fd, (sockaddr*)&address, sizeof address) < 0) {
        complain("cannot bind udp socket\n");
        if (fd >= 0)
            closesocket(fd);
        return false;
    }
    // Published so that a mode change can interrupt the wait for a reply.
    sClient.socket = fd;
    say("Sending broadcast packet\n");
    uint16_t request = 0;
    sockaddr_in everyone {};
    everyone.sin_family = AF_INET;
    everyone.sin_port = htons(kFlDiscoveryPort);
    everyone.sin_addr.s_addr = INADDR_BROADCAST;
    sendto(fd, &request, sizeof request, 0, (sockaddr*)&everyone, sizeof everyone);
    say("waiting for reply\n");
    fd_set bits;
    FD_ZERO(&bits);
    FD_SET(fd, &bits);
    timeval wait {time_t(kDiscoveryWait / 1000000), 0};
    int ready = select(fd + 1, &bits, nullptr, nullptr, &wait);
    if (ready <= 0) {
        say(ready < 0 ? "select failed\n" : "select timed out\n");
        sClient.socket = -1;
        closesocket(fd);
        return false;
    }
    uint8_t reply[2];
    sockaddr_in from {};
    int size = sizeof from;
    ssize_t n = recvfrom(fd, reply, sizeof reply, 0, (sockaddr*)&from, &size);
    sClient.socket = -1;
    closesocket(fd);
    // Also covers a failed receive, where n is -1.
    if (n < 2) {
        char line[64];
        snprintf(line, sizeof line, "got back %d bytes, expected %d\n", int(n), 2);
        say(line);
        return false;
    }
    say("We found a server\n");
    *server = from;
    // The reply's sender gives the host, but its port is the discovery port, so the game port from
    // the reply replaces it without any byte swap.
    memcpy(&server->sin_port, reply, 2);
    return true;
}

int32 run_client(void*)
{
    sockaddr_in server {};
    if (!find_server(&server)) {
        say("No server found\n");
        return 0;
    }
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        say("cannot connect to server\n");
        return 0;
    }
    sClient.socket = fd;
    say("Connecting to server\n");
    if (connect(fd, (sockaddr*)&server, sizeof server) < 0) {
        say("cannot connect to server\n");
        sClient.socket = -1;
        closesocket(fd);
        return 0;
    }
    say("Connected to server\n");
    uint8_t frame[kFlStateFrameSize];
    for (;;) {
        // No time limit here: the wait ends when the server closes or a mode change wakes the
        // socket.
        if (!receive_whole(fd, frame, sizeof frame, 0))
            break;
        uint8_t input[kFlInputFrameSize] = {};
        // Read once, so that the flag sent to the server and the decision to leave below agree.
        bool quit = sQuit.load();
        input[0] = uint8_t(gFlNet.teams[0]);
        input[1] = uint8_t(gFlNet.teams[1]);
        input[2] = quit ? 1 : 0;
        input[3] = gFlNet.secondPlayer.load() ? 1 : 0;
        fl_sim_lock();
        memcpy(input + 4, &gFlNet.controls[0], 8);
        memcpy(input + 12, &gFlNet.controls[1], 8);
        fl_sim_unlock();
        if (!send_whole(fd, input, sizeof input) || quit)
            break;
        // Waits until the frame loop has finished with the previous state. The semaphore starts at
        // 1, so the first frame passes at once.
        while (acquire_sem(sClient0) == Y_INTERRUPTED) {
        }
        // set_net_mode also releases sClient0 to end this wait, and then the state must be left
        // alone.
        if (sQuit.load())
            break;
        // A rejected frame is not counted, but the turn is still passed on below, so the frame
        // loop draws the old state again and does not stall.
        if (fl_apply_state_frame(frame))
            gFlNet.framesApplied.fetch_add(1);
        release_sem(sClient1);
    }
    say("server has died\n");
    sClient.socket = -1;
    closesocket(fd);
    return 0;
}

}   // namespace

// #pragma mark - frames

void fl_build_state_frame(uint8_t frame[kFlStateFrameSize], int player1Slot, int player2Slot)
{
    // Bytes that no field below fills go out as zero.
    memset(frame, 0, kFlStateFrameSize);
    put32(frame, gFlWorld.worldSeed);
    put32(frame + 4, gFlWorld.gameSeed);
    put16(frame + 8, int16_t(gFlWorld.size));
    fl_sim_lock();
    put16(frame + 10, int16_t(gFlWorld.targetsStanding));
    // A player without a slot yet looks at the server's own first plane.
    int hostSlot = gFlNet.hostSlot.load();
    // Slot numbers are checked before they are used as an index; -1 stands for no plane.
    int hostPlane = hostSlot >= 0 && hostSlot < kFlSlots ? gFlSim.slots[hostSlot].plane : -1;
    int slots[2] = {player1Slot, player2Slot};
    for (int p = 0; p < 2; p++) {
        int plane = slots[p] >= 0 && slots[p] < kFlSlots ? gFlSim.slots[slots[p]].plane : hostPlane;
        put16(frame + 12 + 2 * p, int16_t(plane));
    }
    put16(frame + 16, int16_t(gFlWorld.scores[0]));
    put16(frame + 18, int16_t(gFlWorld.scores[1]));
    // 108 states from byte 20 on end at 128, where the object records begin.
    for (int i = 0; i < 108; i++)
        frame[20 + i] = gFlWorld.targetStates[i] ? 1 : 0;
    for (int i = 0; i < kFlObjects; i++) {
        const world_object& o = gFlSim.objects[i];
        uint8_t* r = frame + 128 + kFlObjectRecordSize * size_t(i);
        putf(r, o.x);
        putf(r + 4, o.y);
        putf(r + 8, o.z);
        // Nine floats row by row: k = 5 is row 1, column 2, at byte 32 of the record.
        for (int k = 0; k < 9; k++)
            putf(r + 12 + 4 * k, o.orientation[k / 3][k % 3]);
        putf(r + 48, o.speed);
        putf(r + 52, o.life);
        putf(r + 56, o.radius);
        // Every negative kind is sent as -1, the one negative value that fl_state_frame_valid
        // accepts.
        r[60] = uint8_t(o.kind < 0 ? -1 : o.kind);
        r[61] = uint8_t(o.colour);
    }
    fl_sim_unlock();
}

bool fl_state_frame_valid(const uint8_t frame[kFlStateFrameSize])
{
    int16_t size = get16(frame + 8);
    if (size != 32 && size != 64 && size != 128)
        return false;
    int16_t standing = get16(frame + 10);
    if (standing < 0 || standing > 108)
        return false;
    for (int i = 0; i < kFlObjects; i++) {
        const uint8_t* r = frame + 128 + kFlObjectRecordSize * size_t(i);
        int8_t kind = int8_t(r[60]), colour = int8_t(r[61]);
        if (kind < -1 || kind > 3)
            return false;
        // A free record is not checked further, so its colour and position may hold anything.
        if (kind < 0)
            continue;
        if (colour < 0 || colour > 7)
            return false;
        // Positions pick terrain cells: finite, and within reach of the
        // wrapping arithmetic.
        float x = getf(r), y = getf(r + 4), z = getf(r + 8);
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || std::fabs(x) > 1e6f
            || std::fabs(y) > 1e6f)
            return false;
    }
    return true;
}

bool fl_apply_state_frame(const uint8_t frame[kFlStateFrameSize])
{
    // The whole frame is checked before anything changes, so a rejected one leaves world and
    // objects as they were.
    if (!fl_state_frame_valid(frame))
        return false;
    uint32_t worldSeed = get32(frame), gameSeed = get32(frame + 4);
    int16_t size = get16(frame + 8);
    // Terrain is rebuilt only when size or seed differ. A new game seed on the same terrain just
    // restarts the game.
    if (size != gFlWorld.size || worldSeed != gFlWorld.worldSeed) {
        // The cells' lists go with the old terrain.
        for (world_object& o : gFlSim.objects)
            o.kind = kFlFree;
        fl_build_world(size, worldSeed);
        fl_start_game(gameSeed);
    } else if (gameSeed != gFlWorld.gameSeed) {
        fl_start_game(gameSeed);
    }
    gFlWorld.targetsStanding = get16(frame + 10);
    for (int p = 0; p < 2; p++) {
        int16_t plane = get16(frame + 12 + 2 * p);
        gFlNet.viewPlanes[p] = plane >= 0 && plane < kFlObjects ? plane : -1;
    }
    gFlWorld.scores[0] = get16(frame + 16);
    gFlWorld.scores[1] = get16(frame + 18);
    for (int i = 0; i < 108; i++)
        gFlWorld.targetStates[i] = frame[20 + i];
    // Objects leave their lists before the records are overwritten, because the loop below
    // replaces the positions and clears the links.
    for (world_object& o : gFlSim.objects)
        if (o.kind >= 0)
            fl_unlink_object(&o);
    for (int i = 0; i < kFlObjects; i++) {
        const uint8_t* r = frame + 128 + kFlObjectRecordSize * size_t(i);
        world_object& o = gFlSim.objects[i];
        o.x = getf(r);
        o.y = getf(r + 4);
        o.z = getf(r + 8);
        for (int k = 0; k < 9; k++)
            o.orientation[k / 3][k % 3] = getf(r + 12 + 4 * k);
        o.speed = getf(r + 48);
        o.life = getf(r + 52);
        o.radius = getf(r + 56);
        o.kind = int8_t(r[60]);
        o.colour = int8_t(r[61]);
        o.padding[0] = o.padding[1] = 0;
        o.link = nullptr;
    }
    // Linking waits until all records are in place, as a link cleared afterwards would cut a list.
    for (world_object& o : gFlSim.objects)
        if (o.kind >= 0)
            fl_link_object(&o);
    return true;
}

// #pragma mark - modes

int net_mode()
{
    // Blocks while a mode change is running, which can take seconds.
    std::lock_guard<std::mutex> lock(sModeLock);
    return sMode;
}

bool fl_net_wait_frame(bigtime_t timeout)
{
    sem_id gate = sClient1;
    if (gate < 0)
        return false;
    status_t status;
    do {
        // The full timeout starts again after an interruption, so the total wait can be longer
        // than asked.
        status = acquire_sem_etc(gate, 1, Y_RELATIVE_TIMEOUT, timeout);
    } while (status == Y_INTERRUPTED);
    return status == Y_OK;
}

bool fl_net_client_alive()
{
    thread_info info;
    // The thread number stays set after the thread has ended by itself, so the system is asked
    // whether it still exists.
    return sClient.thread >= 0 && get_thread_info(sClient.thread, &info) == Y_OK;
}

void fl_net_frame_drawn()
{
    // Gives the turn back to the network thread, which may then apply its next state frame.
    if (sClient0 >= 0)
        release_sem(sClient0);
}

void set_net_mode(int mode)
{
    std::lock_guard<std::mutex> lock(sModeLock);
    if (mode == sMode)
        return;
    if (sMode == kFlNetServer) {
        // Cooperative stops: each thread is woken from its blocking call and
        // closes its own socket, so the next game can bind port 9173 again.
        sStopping = true;
        // The discovery thread starts the listener: once it has ended, the
        // listener's thread is known.
        stop(sDiscovery);
        stop(sListener);
        {
            // Breaks the connection threads out of their blocking calls, so they need not sit out
            // the peer wait.
            std::lock_guard<std::mutex> served(sServedLock);
            for (int i = 0; i < sServedCount; i++)
                _socket_interrupt(sServed[i]);
        }
        // As long as a silent peer is tolerated, so a thread whose wake-up was lost has time to
        // give up by itself.
        bigtime_t deadline = system_time() + kPeerWait;
        while (sClientCount.load() > 0 && system_time() < deadline)
            snooze(10000);
        if (sNotify >= 0)
            delete_sem(sNotify);
        sNotify = -1;
        sStopping = false;
    } else if (sMode == kFlNetClient) {
        // The client sends one more input frame with the quit flag; a server
        // that does not answer in time is not waited for.
        sQuit = true;
        // The client thread may be waiting for its turn; this lets it run on and see the flag.
        release_sem(sClient0);
        bigtime_t deadline = system_time() + kQuitWait;
        thread_info info;
        while (system_time() < deadline && get_thread_info(sClient.thread, &info) == Y_OK)
            snooze(10000);
        wake(sClient);
        join(sClient);
        // Deleted after the join, because the thread uses both until it ends.
        delete_sem(sClient0);
        delete_sem(sClient1);
        sClient0 = sClient1 = -1;
    }
    fl_reset();
    gFlNet.hostSlot = -1;
    gFlNet.viewPlanes[0] = gFlNet.viewPlanes[1] = -1;
    sMode = mode;
    if (mode == kFlNetServer) {
        sNotify = create_sem(0, "notify");
        sDiscovery.thread = start(answer_discovery, 10, nullptr);
    } else if (mode == kFlNetClient) {
        // Semaphores and the quit flag are ready before the thread starts. The counts 1 and 0 give
        // the first turn to the network thread, so nothing is drawn before a state has arrived.
        sClient0 = create_sem(1, "SClient0");
        sClient1 = create_sem(0, "SClient1");
        sQuit = false;
        gFlNet.framesApplied = 0;
        sClient.thread = start(run_client, 120, nullptr);
    }
}
