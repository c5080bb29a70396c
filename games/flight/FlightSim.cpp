/*
 * Advances planes, shots and explosions over the wrapping terrain; objects, slots, lock and random
 * state sit together in gFlSim. Controls reach the slots through fl_input_step; fl_world_step then
 * turns and moves the flying planes, gives planes to waiting slots, and last moves the shots and
 * ages the table. A move runs in short steps, with fl_collide testing the nearby cells after each
 * and fl_destroy scoring a loss and leaving an explosion. Objects hang in the list of the cell
 * under their position, so they are unlinked before their coordinates change and linked again
 * afterwards.
 */
#include "FlightSim.h"

#include "ground/Kernel.h"

#include <cmath>
#include <cstring>

fl_simulation gFlSim;

namespace {

const float kRadius[4] = {0.1f, 0.1f, 0.02f, 0.0f};
// Indexed by kind, in the units of dt (0.002 per millisecond): a shot's 10 last 5 seconds and an
// explosion's 1.2 last 0.6 seconds, unless steps run longer than the 75 ms that fl_world_step
// counts.
const float kLife[4] = {1000000.0f, 1000000.0f, 10.0f, 1.2f};
const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Axis keys and their ramps: each key's down time, 0 while it is up.
int64_t sDownSince[4] = {0, 0, 0, 0};
// One entry per 128 ms of holding: 16 at first, a rest at 64 from 768 ms, and the full 128 from
// 2560 ms on.
const int16_t kRamp[24] = {16, 24, 32, 40, 48, 56, 64, 64, 64, 64, 64, 64, 64, 72, 80, 88, 96, 104, 112, 120, 128,
    128, 128, 128};

// The list is found from the object's present position, so this must run before x or y leaves the
// cell it was linked under. An object missing from that list just has its link cleared.
void unlink(world_object* o)
{
    fl_cell& cell = gFlWorld.Cell(int(std::floor(o->x)), int(std::floor(o->y)));
    for (world_object** p = &cell.objects; *p != nullptr; p = &(*p)->link) {
        if (*p == o) {
            *p = o->link;
            break;
        }
    }
    o->link = nullptr;
}

// Must not be called for an object that is already linked: at the head of the list it would point
// to itself, and a walk over the cell would never end.
void link(world_object* o)
{
    fl_cell& cell = gFlWorld.Cell(int(std::floor(o->x)), int(std::floor(o->y)));
    o->link = cell.objects;
    cell.objects = o;
}

float dist2(const world_object* o, float x, float y, float z)
{
    float dx = o->x - x, dy = o->y - y, dz = o->z - z;
    return dx * dx + dy * dy + dz * dz;
}

// Index 0 is yellow's score, index 1 takes any other colour. With `opposite` the other side gains:
// a lost purple plane (7) pays into scores[0].
void score_side(int8_t colour, int points, bool opposite)
{
    bool yellow = colour == 6;
    if (opposite)
        yellow = !yellow;
    gFlWorld.scores[yellow ? 0 : 1] += points;
}

// Answers in bits: 4 for a target, 2 for another object, 1 for the ground. A target or object ends
// the test at once, so the ground is then neither reported nor allowed to push o.
int cell_test(world_object* o, int cx, int cy)
{
    fl_cell& cell = gFlWorld.Cell(cx, cy);
    int x = cx & gFlWorld.mask, y = cy & gFlWorld.mask;
    if (cell.target != kFlNoTarget && gFlWorld.targetStates[cell.target]) {
        // The target stands at the midpoint of the cell's diagonal.
        float tx, ty, tz;
        if (cell.diagonal == 0) {
            tx = x + 0.5f;
            ty = y + 0.5f;
            tz = (cell.height + gFlWorld.Height(x + 1, y + 1)) / 2;
        } else {
            tx = x + 0.5f;
            ty = y + 0.5f;
            tz = (gFlWorld.Height(x, y + 1) + gFlWorld.Height(x + 1, y)) / 2;
        }
        tz += 0.09f;
        // The object's position may be a world width away on the torus.
        float ox = o->x, oy = o->y;
        // In a world 32 wide, an object at 31.9 and a target at 0.5 seem 31.4 apart; that is over
        // 16, so ox becomes -0.1 and the real gap of 0.6 is measured.
        if (ox - tx > gFlWorld.size / 2)
            ox -= float(gFlWorld.size);
        if (tx - ox > gFlWorld.size / 2)
            ox += float(gFlWorld.size);
        if (oy - ty > gFlWorld.size / 2)
            oy -= float(gFlWorld.size);
        if (ty - oy > gFlWorld.size / 2)
            oy += float(gFlWorld.size);
        float dx = ox - tx, dy = oy - ty, dz = o->z - tz;
        float r = o->radius + 0.1f;
        if (dx * dx + dy * dy + dz * dz < r * r) {
            // No points are given here: bit 4 tells fl_destroy to give them when it removes o.
            gFlWorld.targetStates[cell.target] = 0;
            gFlWorld.targetsStanding--;
            fl_spawn(kFlExplosion, 5, {tx, ty, tz}, kIdentity, 0);
            return 4;
        }
    }
    for (world_object* n = cell.objects; n != nullptr; n = n->link) {
        if (n == o)
            continue;
        float r = o->radius + n->radius;
        if (dist2(o, n->x, n->y, n->z) < r * r) {
            if (n->kind == kFlPlane)
                score_side(n->colour, 10, true);
            // fl_spawn may take the entry just freed, which works because position and colour are
            // handed over as copies. The return then keeps the loop from following a link that has
            // changed.
            unlink(n);
            n->kind = kFlFree;
            fl_spawn(kFlExplosion, n->colour, {n->x, n->y, n->z}, kIdentity, 0);
            return 2;
        }
    }
    // The cell's two triangles, in window coordinates of the object.
    float bx = float(x), by = float(y);
    // Folds the position into 0 to size but keeps its fraction, since the steps of fl_move can
    // carry o outside the world before it is wrapped.
    float ox = o->x - std::floor(o->x) + float(int(std::floor(o->x)) & gFlWorld.mask);
    float oy = o->y - std::floor(o->y) + float(int(std::floor(o->y)) & gFlWorld.mask);
    // Bring the cell next to the object across the wrap.
    if (bx - ox > 2)
        bx -= float(gFlWorld.size);
    // With size 32, cell 31 and an object at 0.1 are 30.9 apart, so the cell is moved to -1,
    // directly beside the object.
    if (ox - bx > 2)
        bx += float(gFlWorld.size);
    if (by - oy > 2)
        by -= float(gFlWorld.size);
    if (oy - by > 2)
        by += float(gFlWorld.size);
    fl_vec p {ox, oy, o->z};
    fl_vec v00 {bx, by, gFlWorld.Height(x, y)}, v10 {bx + 1, by, gFlWorld.Height(x + 1, y)};
    fl_vec v01 {bx, by + 1, gFlWorld.Height(x, y + 1)}, v11 {bx + 1, by + 1, gFlWorld.Height(x + 1, y + 1)};
    fl_vec n0 {cell.normal0[0], cell.normal0[1], cell.normal0[2]};
    fl_vec n1 {cell.normal1[0], cell.normal1[1], cell.normal1[2]};
    int hits = 0;
    if (cell.diagonal == 0) {
        // Corners run anticlockwise seen from above, which fl_point_triangle needs to tell inside
        // from outside. The second triangle is tested with the position the first may already have
        // pushed.
        hits |= fl_point_triangle(&p, o->radius, v00, v10, v11, n0, cell.surface[0]);
        hits |= fl_point_triangle(&p, o->radius, v00, v11, v01, n1, cell.surface[1]);
    } else {
        hits |= fl_point_triangle(&p, o->radius, v01, v00, v10, n0, cell.surface[0]);
        hits |= fl_point_triangle(&p, o->radius, v01, v10, v11, n1, cell.surface[1]);
    }
    // Adds just the push, so x and y stay unwrapped until fl_move folds them.
    o->x += p.x - ox;
    o->y += p.y - oy;
    o->z = p.z;
    return hits;
}

}   // namespace

void fl_sim_init()
{
    if (gFlSim.lock < 0)
        gFlSim.lock = create_sem(1, "SJoueur");
    // The set low bit keeps the state from being 0, which fl_draw could never leave.
    gFlSim.randomState = uint32_t(system_time() / 1000) | 1u;
    for (world_object& o : gFlSim.objects) {
        memset(&o, 0, sizeof o);
        o.kind = kFlFree;
    }
    for (fl_slot& s : gFlSim.slots)
        s = fl_slot();
}

void fl_sim_lock()
{
    // A signal can end the wait without granting the semaphore, so it is asked for again. A thread
    // already holding the lock would wait on itself here, so it must not call the functions that
    // take it themselves.
    while (acquire_sem(gFlSim.lock) == Y_INTERRUPTED) {
    }
}

void fl_sim_unlock()
{
    release_sem(gFlSim.lock);
}

// Each draw shifts the state twice, mixing in the constant when the top bit comes up, and takes
// the result from bit 8 upwards. n = 0 gives 0 but still advances the state.
uint32_t fl_draw(uint32_t n)
{
    for (int i = 0; i < 2; i++) {
        gFlSim.randomState <<= 1;
        if (gFlSim.randomState & 0x80000000u)
            gFlSim.randomState ^= 0x017B5EA5u;
    }
    return n == 0 ? 0 : (gFlSim.randomState >> 8) % n;
}

// Angle a alone mixes rows 0 and 1, b alone rows 0 and 2, g alone rows 1 and 2. Callers mask
// angles to 0..8191.
fl_matrix fl_rotation(int32_t a, int32_t b, int32_t g)
{
    float Ca = fl_cos(a), Sa = fl_sin(a), Cb = fl_cos(b), Sb = fl_sin(b), Cg = fl_cos(g), Sg = fl_sin(g);
    return {{{Cb * Ca, -Cb * Sa, -Sb},
        {Cg * Sa - Sb * Ca * Sg, Sb * Sa * Sg + Cg * Ca, -Cb * Sg},
        {Cg * Ca * Sb + Sg * Sa, Sg * Ca - Sb * Sa * Cg, Cg * Cb}}};
}

// Marks the slot 0xFF under the lock, so no second caller can get it; the next world step supplies
// its plane.
int fl_allocate_slot(uint8_t team)
{
    fl_sim_lock();
    int found = kFlSlots;
    for (int i = 0; i < kFlSlots; i++) {
        if (gFlSim.slots[i].state == 0) {
            gFlSim.slots[i] = fl_slot();
            gFlSim.slots[i].state = 0xFF;
            gFlSim.slots[i].team = team;
            found = i;
            break;
        }
    }
    fl_sim_unlock();
    return found;
}

// Ignores a slot out of range, so the 8 that fl_allocate_slot returns when full may be passed in.
void fl_free_slot(int slot)
{
    if (slot < 0 || slot >= kFlSlots)
        return;
    fl_sim_lock();
    fl_slot& s = gFlSim.slots[slot];
    if (s.plane >= 0 && gFlSim.objects[s.plane].kind == kFlPlane) {
        unlink(&gFlSim.objects[s.plane]);
        gFlSim.objects[s.plane].kind = kFlFree;
    }
    s.state = 0;
    fl_sim_unlock();
}

void fl_reset()
{
    fl_sim_lock();
    for (fl_slot& s : gFlSim.slots)
        s = fl_slot();
    for (world_object& o : gFlSim.objects) {
        if (o.kind >= 0)
            unlink(&o);
        o.kind = kFlFree;
    }
    fl_sim_unlock();
}

void fl_link_object(world_object* o)
{
    link(o);
}

void fl_unlink_object(world_object* o)
{
    unlink(o);
}

// Takes the first free entry, or returns -1 when the table is full; a shot or explosion is then
// simply left out. The kind indexes kRadius and kLife, and the position must be set before link
// can find the cell.
int fl_spawn(int8_t kind, int8_t colour, const fl_vec& position, const float orientation[9], float speed)
{
    for (int i = 0; i < kFlObjects; i++) {
        world_object& o = gFlSim.objects[i];
        if (o.kind >= 0)
            continue;
        o.x = position.x;
        o.y = position.y;
        o.z = position.z;
        o.speed = speed;
        o.kind = kind;
        o.colour = colour;
        o.radius = kRadius[kind];
        o.life = kLife[kind];
        memcpy(o.orientation, orientation, sizeof o.orientation);
        o.link = nullptr;
        link(&o);
        return i;
    }
    return -1;
}

// Expects o to be unlinked already, as fl_move leaves it. A yellow plane ramming a purple one
// brings yellow 10 points in cell_test and purple 5 here; a plane ramming a target earns its own
// side 1 and the other side 5.
void fl_destroy(world_object* o, int hits)
{
    if (hits & 4)
        score_side(o->colour, 1, false);
    if (o->kind != kFlShot)
        score_side(o->colour, 5, true);
    // Freed before the spawn, so there is room for the explosion even in a full table.
    o->kind = kFlFree;
    int8_t colour = (hits == 1 && gFlWorld.lastContactSurface == kFlSea) ? 0 : o->colour;
    fl_spawn(kFlExplosion, colour, {o->x, o->y, o->z}, kIdentity, 0);
}

// Two planes touch at 0.1 + 0.1 = 0.2, so a neighbouring cell matters only within 0.2 of its edge.
// At most four cells are tested, chosen from the position before any push.
int fl_collide(world_object* o)
{
    int cx = int(std::floor(o->x)), cy = int(std::floor(o->y));
    float fx = o->x - float(cx), fy = o->y - float(cy);
    int hits = cell_test(o, cx, cy);
    if (fx < 0.2f) {
        hits |= cell_test(o, cx - 1, cy);
        if (fy < 0.2f)
            hits |= cell_test(o, cx - 1, cy - 1);
        else if (fy > 0.8f)
            hits |= cell_test(o, cx - 1, cy + 1);
    }
    if (fx > 0.8f) {
        hits |= cell_test(o, cx + 1, cy);
        if (fy < 0.2f)
            hits |= cell_test(o, cx + 1, cy - 1);
        else if (fy > 0.8f)
            hits |= cell_test(o, cx + 1, cy + 1);
    }
    if (fy < 0.2f)
        hits |= cell_test(o, cx, cy - 1);
    if (fy > 0.8f)
        hits |= cell_test(o, cx, cy + 1);
    // fl_point_triangle ignores a centre below the surface, so an object that sank through is
    // lifted back here and reported as touching the ground.
    float ground = fl_ground_height(o->x, o->y);
    if (o->z < ground + o->radius) {
        hits |= 1;
        o->z = ground + o->radius;
    }
    return hits;
}

void fl_move(world_object* o, float dt)
{
    float d = dt * o->speed;
    unlink(o);
    // Steps are about 0.05 long: d = 0.1 gives int(2.98) = 2. That is less than the 0.12 at which
    // a shot touches a plane, so a shot can't jump over one. Below about 0.001 there is no step
    // and no motion.
    int n = int((d + 0.049f) * 20.0f);
    // Bits 2 and 4 destroy a plane; the ground bit does so only with crashOnGround, otherwise the
    // plane slides along.
    int crash = 6 + (gFlSim.crashOnGround ? 1 : 0);
    if (n > 0) {
        float e = d / float(n);
        for (int i = 0; i < n; i++) {
            o->x += e * o->orientation[0][0];
            o->y += e * o->orientation[0][1];
            o->z += e * o->orientation[0][2];
            int h = fl_collide(o);
            if (h == 0)
                continue;
            if (o->kind == kFlShot || (h & crash)) {
                fl_destroy(o, h);
                return;
            }
            // A push off one triangle can press the object into another, so contact is resolved up
            // to seven more times.
            for (int k = 0; k < 7 && h != 0; k++) {
                h = fl_collide(o);
                if (h & crash) {
                    fl_destroy(o, h);
                    return;
                }
            }
        }
    }
    // One width is enough: at speed 2 and dt 0.15 a move covers just 0.3.
    float size = float(gFlWorld.size);
    if (o->x < 0)
        o->x += size;
    else if (o->x >= size)
        o->x -= size;
    if (o->y < 0)
        o->y += size;
    else if (o->y >= size)
        o->y -= size;
    link(o);
}

control_record fl_keyboard_controls(const uint8_t keys[16], int64_t now)
{
    // The highest bit of a byte is its first key: 0x4A is byte 9, mask 32.
    auto down = [&](int code) { return (keys[code >> 3] & (128 >> (code & 7))) != 0; };
    // Pitch +, pitch -, turn -, turn +.
    const int axisKeys[4] = {0x38, 0x59, 0x48, 0x4A};
    int16_t ramp[4];
    for (int k = 0; k < 4; k++) {
        if (!down(axisKeys[k])) {
            sDownSince[k] = 0;
            ramp[k] = 0;
            continue;
        }
        if (sDownSince[k] == 0)
            sDownSince[k] = now;
        // A key held for 1000 ms has index 7 and gives 64. A clock that ran backwards counts as
        // index 0.
        int64_t index = (now - sDownSince[k]) >> 7;
        ramp[k] = kRamp[index > 23 ? 23 : index < 0 ? 0 : index];
    }
    control_record c {};
    c.pitch = int16_t(ramp[0] - ramp[1]);
    c.turn = int16_t(ramp[3] - ramp[2]);
    c.fire = down(0x57);
    c.faster = down(0x61);
    c.slower = down(0x63);
    c.fourth = down(0x01);
    return c;
}

void fl_input_step(const uint8_t keys[16], int64_t now)
{
    control_record c = fl_keyboard_controls(keys, now);
    fl_sim_lock();
    for (fl_slot& s : gFlSim.slots) {
        if (s.state == 0 || !s.keyboard)
            continue;
        s.controls = c;
    }
    fl_sim_unlock();
}

void fl_world_step(int64_t now, int player1Slot, int player2Slot, int* view1, int* view2)
{
    // 20 ms make 0.04. The first step, or a clock running backwards, counts as 0.05, and a long
    // pause as no more than 0.15.
    float dt = gFlSim.lastStep < 0 ? 0.05f : float(now - gFlSim.lastStep) * 0.002f;
    gFlSim.lastStep = now;
    if (dt < 0)
        dt = 0.05f;
    if (dt > 0.15f)
        dt = 0.15f;
    fl_sim_lock();
    for (fl_slot& s : gFlSim.slots) {
        if (s.state != 1)
            continue;
        world_object* p = &gFlSim.objects[s.plane];
        // The plane was lost since its slot last flew; the slot waits and can get a new plane
        // later in this same step.
        if (p->kind != kFlPlane) {
            s.state = 0xFF;
            continue;
        }
        const control_record& k = s.controls;
        // The mask folds negative angles into 0..8191: a full turn of 128 gives 25 and -64, which
        // becomes 8128. Turns and speed changes apply per step, not per dt.
        fl_matrix r = fl_rotation((k.turn / 5) & 0x1FFF, (k.pitch / 2) & 0x1FFF, (-k.turn / 2) & 0x1FFF);
        fl_matrix o;
        memcpy(o.m, p->orientation, sizeof o.m);
        o = fl_multiply(r, o);
        // A tilted plane keeps turning without keys: a z part of 0.5 in row 1 gives int(37.5) =
        // 37.
        int32_t bank = int32_t(o.m[1][2] * 75.0f);
        o = fl_multiply(o, fl_rotation(bank & 0x1FFF, 0, 0));
        memcpy(p->orientation, o.m, sizeof o.m);
        if (k.faster)
            p->speed += 0.01f;
        if (k.slower)
            p->speed -= 0.01f;
        p->speed = p->speed < 0.2f ? 0.2f : p->speed > 1.0f ? 1.0f : p->speed;
        fl_move(p, dt);
        bool fire = k.fire != 0;
        // One shot per press, and none if fl_move has just destroyed the plane.
        if (fire && !s.firedBefore && p->kind == kFlPlane) {
            // 0.13 ahead lies just beyond the 0.12 at which the shot would touch its own plane.
            fl_vec at {p->x + 0.13f * p->orientation[0][0], p->y + 0.13f * p->orientation[0][1],
                p->z + 0.13f * p->orientation[0][2]};
            fl_spawn(kFlShot, p->colour, at, &p->orientation[0][0], 2.0f);
        }
        s.firedBefore = fire;
    }
    for (fl_slot& s : gFlSim.slots) {
        if (s.state != 0xFF)
            continue;
        int x = int(fl_draw(uint32_t(gFlWorld.mask)));
        int y = int(fl_draw(uint32_t(gFlWorld.mask)));
        fl_vec at {float(x), float(y), gFlWorld.Height(x, y) + 3.0f};
        // Team 1 becomes colour 6 (yellow), team 0 colour 7 (purple).
        int plane = fl_spawn(kFlPlane, int8_t(7 - s.team), at, kIdentity, 0.5f);
        if (plane < 0)
            continue;   // no object free: try again next step
        s.state = 1;
        s.plane = plane;
    }
    // Planes have moved already, so just the shots move here. Free entries age too, which is why
    // the kind is checked before unlinking.
    for (world_object& o : gFlSim.objects) {
        if (o.kind == kFlShot)
            fl_move(&o, dt);
        o.life -= dt;
        if (o.life < 0 && o.kind >= 0) {
            unlink(&o);
            o.kind = kFlFree;
        }
    }
    fl_sim_unlock();
    auto planeOf = [](int slot) {
        if (slot < 0 || slot >= kFlSlots || gFlSim.slots[slot].state != 1)
            return -1;
        return int(gFlSim.slots[slot].plane);
    };
    if (view1 != nullptr)
        *view1 = planeOf(player1Slot);
    if (view2 != nullptr)
        *view2 = planeOf(player2Slot);
}
