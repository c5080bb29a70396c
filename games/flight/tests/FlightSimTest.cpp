// The Flight simulation on a built world: the time step's bounds, ground
// contact with and without crashing, firing, shots' lives, wrapping, speed
// limits, slots and the object table, hits on targets and planes, and the
// keyboard's ramps.

#include "FlightNet.h"
#include "FlightSim.h"
#include "FlightWorld.h"

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// As an orientation, its first three numbers are the direction of flight, so whatever carries it
// moves along +x.
const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The tests work on the global gFlSim and gFlWorld, which SetUp builds anew for each, and drive
// them with a clock of their own, fNow, so no result depends on real time. Most get a plane from
// FlyingPlane, set its fields or controls directly, call Step and look at the objects and scores.
class FlightSimTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The world comes first, then the game that places targets in it, then the simulation and
        // its reset. The switches below are set last so that the reset cannot undo them.
        ASSERT_TRUE(fl_build_world(32, 1));
        fl_start_game(2);
        ASSERT_GT(gFlWorld.targetsStanding, 0);
        fl_sim_init();
        fl_reset();
        gFlSim.crashOnGround = false;
        // Both clocks start at 0, so the first Step sees 100 ms and not a jump.
        gFlSim.lastStep = 0;
        fNow = 0;
    }

    // A step 100 ms on.
    void Step(int slot = 0)
    {
        // 100 ms would be 0.2 time units, but a step is bounded to 0.15, so n calls advance the
        // world by 0.15 n.
        fNow += 100;
        fl_world_step(fNow, slot, -1, &fView1, nullptr);
    }

    // Allocating a slot gives no plane yet; the world step creates it and sets the state to 1. The
    // slot is taken off the keyboard so that the test's own controls count.
    int FlyingPlane(uint8_t team = 1)
    {
        int slot = fl_allocate_slot(team);
        EXPECT_LT(slot, kFlSlots);
        gFlSim.slots[slot].keyboard = false;
        Step(slot);
        EXPECT_EQ(gFlSim.slots[slot].state, 1);
        return slot;
    }

    // Looks the plane up through the slot on each call, because a lost plane's slot gets a new one
    // that may sit elsewhere in the table. A reference kept from before stays with the old entry.
    world_object& Plane(int slot) { return gFlSim.objects[gFlSim.slots[slot].plane]; }

    int64_t fNow = 0;
    int fView1 = -1;
};

int live(int8_t kind)
{
    int n = 0;
    for (const world_object& o : gFlSim.objects)
        n += o.kind == kind;
    return n;
}

}   // namespace

TEST_F(FlightSimTest, TimeStepIsBounded)
{
    int slot = FlyingPlane();
    world_object& p = Plane(slot);
    p.z = 100;
    // At speed 1 the distance flown equals the time units of the step.
    p.speed = 1.0f;
    float x = p.x;
    fNow += 5000;   // a long pause: at most 0.15 time units
    fl_world_step(fNow, slot, -1, nullptr, nullptr);
    // Adding the world's size before fmod undoes a wrap: from 31.95 to 0.10 the difference is
    // -31.85, which becomes 0.15.
    float moved = std::fmod(p.x - x + 32.0f, 32.0f);
    EXPECT_NEAR(moved, 0.15f, 0.01f);
    x = p.x;
    fNow -= 1000;   // the clock went back: 0.05
    fl_world_step(fNow, slot, -1, nullptr, nullptr);
    EXPECT_NEAR(std::fmod(p.x - x + 32.0f, 32.0f), 0.05f, 0.01f);
}

TEST_F(FlightSimTest, GroundContactSlidesOrCrashes)
{
    int slot = FlyingPlane();
    world_object& p = Plane(slot);
    // Straight down into the ground.
    float down[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    memcpy(p.orientation, down, sizeof down);
    p.speed = 1.0f;
    for (int i = 0; i < 20; i++)
        Step(slot);
    EXPECT_EQ(p.kind, kFlPlane);
    // The plane's centre rests one radius above the ground; the small allowance is for float
    // rounding.
    EXPECT_GE(p.z, fl_ground_height(p.x, p.y) + p.radius - 1e-3f);

    gFlSim.crashOnGround = true;
    int purple = gFlWorld.scores[1];
    // Stops at the first crash, seen in the slot's state or in the object's kind. Further steps
    // would give the slot a new plane, which could crash and score again.
    for (int i = 0; i < 5 && gFlSim.slots[slot].state == 1 && Plane(slot).kind == kFlPlane; i++)
        Step(slot);
    EXPECT_EQ(gFlWorld.scores[1], purple + 5);   // a yellow plane lost
    EXPECT_EQ(live(kFlExplosion), 1);
}

TEST_F(FlightSimTest, FireShootsOncePerPressAndShotsExpire)
{
    int slot = FlyingPlane();
    Plane(slot).z = 200;   // far above the ground
    gFlSim.slots[slot].controls.fire = 1;
    for (int i = 0; i < 3; i++)
        Step(slot);
    EXPECT_EQ(live(kFlShot), 1);
    gFlSim.slots[slot].controls.fire = 0;
    // One step with the control at 0 lets the simulation see the release; without it the next 1
    // would count as the same press.
    Step(slot);
    gFlSim.slots[slot].controls.fire = 1;
    Step(slot);
    EXPECT_EQ(live(kFlShot), 2);
    gFlSim.slots[slot].controls.fire = 0;
    // Ten time units: 50 steps of 0.2, each bounded to 0.15: gone by 70.
    for (int i = 0; i < 70; i++)
        Step(slot);
    EXPECT_EQ(live(kFlShot), 0);
}

TEST_F(FlightSimTest, PlanesWrapAndKeepTheirSpeedLimits)
{
    int slot = FlyingPlane();
    world_object& p = Plane(slot);
    p.z = 200;
    float west[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
    memcpy(p.orientation, west, sizeof west);
    // Even at the lowest speed, 0.2, a step covers 0.2 x 0.15 = 0.03, more than the 0.02 left to
    // the edge, so this one step must wrap.
    p.x = 0.02f;
    Step(slot);
    EXPECT_GT(p.x, 31.0f);
    // The wrapped position has to stay below 32, since its whole part is used as a cell index from
    // 0 to 31.
    EXPECT_LT(p.x, 32.0f);
    gFlSim.slots[slot].controls.faster = 1;
    for (int i = 0; i < 100; i++)
        Step(slot);
    EXPECT_FLOAT_EQ(p.speed, 1.0f);
    gFlSim.slots[slot].controls.faster = 0;
    gFlSim.slots[slot].controls.slower = 1;
    for (int i = 0; i < 100; i++)
        Step(slot);
    EXPECT_FLOAT_EQ(p.speed, 0.2f);
}

TEST_F(FlightSimTest, SlotsAndTheObjectTableRunOut)
{
    for (int i = 0; i < kFlSlots; i++)
        EXPECT_EQ(fl_allocate_slot(uint8_t(i & 1)), i);
    // With no slot free the call returns kFlSlots, one past the last valid index; a freed slot is
    // handed out again.
    EXPECT_EQ(fl_allocate_slot(1), kFlSlots);
    fl_free_slot(3);
    EXPECT_EQ(fl_allocate_slot(0), 3);
    fl_reset();
    // The tests hold the simulation lock around direct calls of fl_spawn and fl_move, but call
    // fl_world_step without it.
    fl_sim_lock();
    for (int i = 0; i < kFlObjects; i++)
        EXPECT_EQ(fl_spawn(kFlExplosion, 5, {5, 5, 50}, kIdentity, 0), i);
    EXPECT_EQ(fl_spawn(kFlShot, 6, {5, 5, 50}, kIdentity, 2), -1);
    fl_sim_unlock();
    int slot = fl_allocate_slot(1);
    // A step of only 10 ms, so the table is still full of explosions when the slot asks for its
    // plane.
    fl_world_step(fNow + 10, slot, -1, nullptr, nullptr);
    EXPECT_EQ(gFlSim.slots[slot].state, 0xFF);   // waits for a free object
}

TEST_F(FlightSimTest, HitsOnTargetsAndPlanesScore)
{
    // A shot fired straight at a standing target.
    int cx = -1, cy = -1;
    for (int y = 0; y < 32 && cx < 0; y++)
        for (int x = 0; x < 32 && cx < 0; x++)
            if (gFlWorld.Cell(x, y).target != kFlNoTarget) {
                cx = x;
                cy = y;
            }
    ASSERT_GE(cx, 0);
    const fl_cell& cell = gFlWorld.Cell(cx, cy);
    // The ground at the cell's centre is the mean of the two corners its diagonal joins: corners
    // of 2 and 3 give 2.5, and the shot flies 0.09 above that, at 2.59.
    float tz = (cell.diagonal == 0 ? cell.height + gFlWorld.Height(cx + 1, cy + 1)
                                   : gFlWorld.Height(cx, cy + 1) + gFlWorld.Height(cx + 1, cy)) / 2 + 0.09f;
    int standing = gFlWorld.targetsStanding;
    fl_sim_lock();
    // The shot starts 0.3 short of the centre; at speed 2 for 0.15 time units it covers exactly
    // 0.3 and ends on the target.
    int shot = fl_spawn(kFlShot, 6, {cx + 0.5f - 0.3f, cy + 0.5f, tz}, kIdentity, 2.0f);
    fl_move(&gFlSim.objects[shot], 0.15f);
    fl_sim_unlock();
    EXPECT_EQ(gFlWorld.targetsStanding, standing - 1);
    EXPECT_EQ(gFlWorld.scores[0], 1);   // yellow's shot
    bool targetExplosion = false;
    for (const world_object& o : gFlSim.objects)
        targetExplosion |= o.kind == kFlExplosion && o.colour == 5;
    EXPECT_TRUE(targetExplosion);

    // A purple shot into a yellow plane high up: purple scores 10.
    int slot = FlyingPlane(1);
    world_object& p = Plane(slot);
    p.z = 150;
    p.speed = 0.2f;
    fl_sim_lock();
    // Again the distance fits: 2 x 0.05 = 0.1, the gap to the plane. fl_move advances the bullet
    // alone, so the plane stays where it was.
    int bullet = fl_spawn(kFlShot, 7, {p.x - 0.1f, p.y, 150}, kIdentity, 2.0f);
    fl_move(&gFlSim.objects[bullet], 0.05f);
    fl_sim_unlock();
    EXPECT_EQ(gFlWorld.scores[1], 10);
    EXPECT_NE(Plane(slot).kind, kFlPlane);
    Step(slot);   // the lost plane's slot flies a new one
    EXPECT_EQ(gFlSim.slots[slot].state, 1);
    EXPECT_EQ(Plane(slot).kind, kFlPlane);
}

TEST_F(FlightSimTest, KeyboardRampsGrowWhileAKeyIsHeld)
{
    int slot = fl_allocate_slot(1);
    uint8_t keys[16] = {};
    // Keys are bits, the highest first in each byte: 0x4A is 74, so byte 9 and mask 128 >> 2 = 32.
    keys[0x4A >> 3] |= 128 >> (0x4A & 7);   // turn +
    keys[0x57 >> 3] |= 128 >> (0x57 & 7);   // fire
    fl_input_step(keys, 1000);
    EXPECT_EQ(gFlSim.slots[slot].controls.turn, 16);
    EXPECT_EQ(gFlSim.slots[slot].controls.fire, 1);
    fl_input_step(keys, 1000 + 300);   // 300 ms: step 2
    EXPECT_EQ(gFlSim.slots[slot].controls.turn, 32);
    // After ten seconds the ramp has reached its ceiling of 128.
    fl_input_step(keys, 1000 + 10000);
    EXPECT_EQ(gFlSim.slots[slot].controls.turn, 128);
    uint8_t none[16] = {};
    fl_input_step(none, 20000);
    EXPECT_EQ(gFlSim.slots[slot].controls.turn, 0);
    EXPECT_EQ(gFlSim.slots[slot].controls.fire, 0);
    keys[0x38 >> 3] |= 128 >> (0x38 & 7);   // pitch + as well, from now
    // The ramp counts from the press, not from the previous call: turn was released at 20000, so
    // it starts again at 16 together with pitch.
    fl_input_step(keys, 30000);
    EXPECT_EQ(gFlSim.slots[slot].controls.pitch, 16);
    EXPECT_EQ(gFlSim.slots[slot].controls.turn, 16);
}

// The network frames: a state frame carries the world whole, applying it
// rebuilds the cells' object lists, and frames this program cannot show
// are refused untouched.
TEST_F(FlightSimTest, StateFramesRoundTripAndRefuseWorldsThatCannotBeShown)
{
    int slot = FlyingPlane();
    for (int i = 0; i < 5; i++)
        Step(slot);
    float forward[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    fl_sim_lock();
    int shot = fl_spawn(kFlShot, 6, {10.5f, 20.5f, 3}, forward, 2.0f);
    fl_sim_unlock();
    ASSERT_GE(shot, 0);
    gFlNet.hostSlot = slot;
    uint8_t frame[kFlStateFrameSize];
    fl_build_state_frame(frame, -1, -1);
    world_object before[kFlObjects];
    memcpy(before, gFlSim.objects, sizeof before);
    int standing = gFlWorld.targetsStanding;

    // A client with another world: rebuilt from the frame's seeds.
    ASSERT_TRUE(fl_build_world(64, 99));
    fl_start_game(5);
    // The table is emptied so that whatever is found afterwards must have come from the frame.
    for (world_object& o : gFlSim.objects)
        o.kind = kFlFree;
    ASSERT_TRUE(fl_apply_state_frame(frame));
    EXPECT_EQ(gFlWorld.size, 32);
    EXPECT_EQ(gFlWorld.worldSeed, 1u);
    EXPECT_EQ(gFlWorld.gameSeed, 2u);
    EXPECT_EQ(gFlWorld.targetsStanding, standing);
    EXPECT_EQ(gFlNet.viewPlanes[0].load(), gFlSim.slots[slot].plane);   // no slot yet: the host's plane
    for (int i = 0; i < kFlObjects; i++) {
        // Compares just the bytes before padding; what follows, such as the list link, is not
        // expected to match.
        EXPECT_EQ(memcmp(&gFlSim.objects[i], &before[i], offsetof(world_object, padding)), 0) << i;
        if (gFlSim.objects[i].kind < 0)
            continue;
        // Each live object is in the list of its own cell.
        const world_object& o = gFlSim.objects[i];
        bool listed = false;
        for (const world_object* n = gFlWorld.Cell(int(std::floor(o.x)), int(std::floor(o.y))).objects; n; n = n->link)
            listed |= n == &o;
        EXPECT_TRUE(listed) << i;
    }

    struct Case {
        const char* name;
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    // The object records follow a 128-byte header; within a record the kind is at byte 60 and the
    // colour at 61.
    const size_t shotRecord = 128 + kFlObjectRecordSize * size_t(shot);
    // 3e9 is finite but beyond a 32-bit int, so a check for NaN alone would let it through to the
    // cell index.
    float nan = std::nanf(""), far = 3e9f;
    std::vector<uint8_t> nanBytes(4), farBytes(4);
    memcpy(nanBytes.data(), &nan, 4);
    memcpy(farBytes.data(), &far, 4);
    const Case refused[] = {
        {"world of 48 cells", 8, {48, 0}},
        {"more targets than places", 10, {200, 0}},
        {"kind 7", shotRecord + 60, {7}},
        {"kind -5", shotRecord + 60, {0xFB}},
        {"colour 9", shotRecord + 61, {9}},
        {"position not a number", shotRecord, nanBytes},
        {"position far outside", shotRecord + 4, farBytes},
    };
    // Each case spoils one field of a copy of the good frame, so the refusal can only come from
    // that field, and the shot must remain as it was.
    for (const Case& c : refused) {
        uint8_t bad[kFlStateFrameSize];
        memcpy(bad, frame, sizeof bad);
        memcpy(bad + c.offset, c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(fl_state_frame_valid(bad)) << c.name;
        EXPECT_FALSE(fl_apply_state_frame(bad)) << c.name;
        EXPECT_EQ(memcmp(&gFlSim.objects[shot], &before[shot], offsetof(world_object, padding)), 0) << c.name;
    }
    // A plane index out of range leaves that view without a plane.
    uint8_t odd[kFlStateFrameSize];
    memcpy(odd, frame, sizeof odd);
    // Byte 12 holds the first view's plane. Unlike the cases above, a bad index here does not
    // refuse the frame.
    odd[12] = 25;
    ASSERT_TRUE(fl_apply_state_frame(odd));
    EXPECT_EQ(gFlNet.viewPlanes[0].load(), -1);
    // gFlNet is global, so the host slot is put back for the tests that follow.
    gFlNet.hostSlot = -1;
}
