#pragma once
// The Flight simulation: up to 8 planes (one per player slot), their shots
// and explosions in a table of 20 objects on the wrapping terrain. The
// master (a local game or a network server) advances the world once per
// frame from the players' controls, detects hits against the ground,
// targets and other objects, and keeps the two team scores.
//
// Every change happens under the world lock "SJoueur" (count 1): the world
// step, the input step, and slots allocated or freed by the windows and the
// network threads.

#include "FlightMath.h"
#include "FlightWorld.h"
#include "ground/Types.h"

#include <cstdint>

constexpr int kFlObjects = 20;
constexpr int kFlSlots = 8;
enum fl_kind : int8_t { kFlFree = -1, kFlPlane = 1, kFlShot = 2, kFlExplosion = 3 };

// An object of the table. The network frames carry it as a 68-byte record
// whose last 4 bytes held the cell link; in memory the link is a real
// pointer, meaningful only inside its own process.
struct world_object {
    float x, y, z;
    float orientation[3][3];   // row 0: the direction of travel
    float speed;
    float life;
    float radius;
    int8_t kind;
    int8_t colour;
    uint8_t padding[2];
    world_object* link;        // the next object in the same cell
};

// 8 bytes, as the network frames carry it.
struct control_record {
    int16_t turn;
    int16_t pitch;
    uint8_t fire;
    uint8_t faster;
    uint8_t slower;
    uint8_t fourth;
};
static_assert(sizeof(control_record) == 8);

struct fl_slot {
    uint8_t state = 0;   // 0 free, 0xFF waiting for a plane, 1 flying
    uint8_t team = 0;    // 1 yellow, 0 purple
    int32_t plane = -1;
    control_record controls {};
    bool firedBefore = false;
    bool keyboard = true;   // controls read from the keyboard
};

struct fl_simulation {
    world_object objects[kFlObjects];
    fl_slot slots[kFlSlots];
    uint32_t randomState = 1;
    bool crashOnGround = false;
    int64_t lastStep = -1;   // milliseconds
    sem_id lock = -1;
};

extern fl_simulation gFlSim;

// Makes the world lock and empties the tables (once per program); seeds the
// simulation's generator with the millisecond clock.
void fl_sim_init();
void fl_sim_lock();
void fl_sim_unlock();

// The simulation's own generator: a draw below n.
uint32_t fl_draw(uint32_t n);
fl_matrix fl_rotation(int32_t a, int32_t b, int32_t g);

// Slots and objects; these take the world lock themselves.
int fl_allocate_slot(uint8_t team);   // 8 when all are taken
void fl_free_slot(int slot);
void fl_reset();
// These expect the world lock held.
// An object's place in its terrain cell's list (a network client rebuilds
// the lists after it has copied a frame's object table).
void fl_link_object(world_object* o);
void fl_unlink_object(world_object* o);
int fl_spawn(int8_t kind, int8_t colour, const fl_vec& position, const float orientation[9], float speed);
void fl_destroy(world_object* o, int hits);
void fl_move(world_object* o, float dt);
int fl_collide(world_object* o);

// The controls the keys give at the millisecond time `now` (an axis key's
// effect grows while it is held).
control_record fl_keyboard_controls(const uint8_t keyStates[16], int64_t now);
// Fills the keyboard players' controls from a key-state map (16 bytes, the
// platform's key_info layout) at the millisecond time `now`.
void fl_input_step(const uint8_t keyStates[16], int64_t now);
// One world step at the millisecond time `now`; the planes of players 1 and
// 2 (their object indexes, -1 for none) for the views.
void fl_world_step(int64_t now, int player1Slot, int player2Slot, int* view1, int* view2);
