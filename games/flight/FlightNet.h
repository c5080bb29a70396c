#pragma once
// Flight's network play. One instance serves: it runs the simulation,
// answers discovery broadcasts on UDP port 9173 and, over one TCP
// connection per client, sends the whole world (a 1488-byte state frame)
// and reads the client's controls (a 20-byte input frame) in strict
// alternation. Every other instance is a client: it finds the server by a
// broadcast, shows the world of the frames it receives and sends its
// players' controls. Every socket is one of the socket library's.
//
// Frames are the sender's memory image: little-endian, world_object records
// of 68 bytes whose last four bytes (the cell link) the receiver ignores.

#include "FlightSim.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr uint16_t kFlDiscoveryPort = 9173;
constexpr size_t kFlStateFrameSize = 1488;
constexpr size_t kFlInputFrameSize = 20;
constexpr size_t kFlObjectRecordSize = 68;

enum fl_net_mode { kFlNetNone = 0, kFlNetServer = 1, kFlNetClient = 2 };

// What the game windows tell the network code, and what a client learns.
struct fl_net_state {
    // Server: cleared by "Abort", which ends every client connection after
    // its next input frame.
    std::atomic<bool> gameRunning {false};
    // Server: the slot of the server's own first player, whose plane a
    // client's player without a slot yet looks at.
    std::atomic<int32_t> hostSlot {-1};
    // Client: the teams chosen in the two game windows (1 yellow, 0 purple),
    // whether a second local player plays, and the local players' controls
    // (read under the world lock).
    int8_t teams[2] = {1, 0};
    std::atomic<bool> secondPlayer {false};
    control_record controls[2] {};
    // Client: the planes the two local views follow (-1 for none), set from
    // each frame.
    std::atomic<int32_t> viewPlanes[2] {{-1}, {-1}};
    // Client: frames applied so far.
    std::atomic<uint32_t> framesApplied {0};
};

extern fl_net_state gFlNet;

// 0 none, 1 server, 2 client. Leaving a mode stops its threads (they close
// their sockets) before the tables are reset.
void set_net_mode(int mode);
int net_mode();

// Client: the render loop's half of the frame hand-over. Waits until the
// network thread has applied a frame ("SClient1"); false after the time-out
// or outside client mode. After drawing, the frame is handed back.
bool fl_net_wait_frame(bigtime_t timeout);
void fl_net_frame_drawn();
// Client: whether the network thread still runs (it ends when no server
// was found, the connection failed or the server went away).
bool fl_net_client_alive();

// The frames as bytes, for the network threads and the tests. Building
// takes the world lock; applying expects the hand-over (client side).
void fl_build_state_frame(uint8_t frame[kFlStateFrameSize], int player1Slot, int player2Slot);
// false, and nothing changed, for a frame that is not a world this program
// can show (another world size, kinds, colours or plane indexes out of
// range, positions not finite).
bool fl_state_frame_valid(const uint8_t frame[kFlStateFrameSize]);
bool fl_apply_state_frame(const uint8_t frame[kFlStateFrameSize]);
