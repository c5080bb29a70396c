// The voice engine's tables: pitch, fine tuning, decay, velocity curves,
// filter key-follow and pan.
#include "EngineInternal.h"

#include <math.h>

namespace eng {

namespace {

struct Tables {
    int32 pitch[192];
    int32 fine[128];
    int16 pan[128];
    uint8 velocity[5][128];
    int16 keyFollow[128];
    int32 decay[400];

    Tables()
    {
        for (int i = -24; i < 168; i++) {
            // Notes from 132 up repeat the octave 120 to 131, so 132 reads as 120 and 144 as 120
            // again. Note 60 gives 65536, which is 1.0.
            int k = i <= 131 ? i : 120 + (i - 132) % 12;
            pitch[i + 24] = int32(lround(65536.0 * pow(2.0, (k - 60) / 12.0)));
        }
        // The 128 steps span one semitone, since 128 / 1536 is 1/12 of an octave.
        for (int k = 0; k < 128; k++)
            fine[k] = int32(lround(65536.0 * pow(2.0, k / 1536.0)));
        for (int v = 0; v < 64; v++)
            pan[v] = v == 63 ? 0 : int16(lround(63.0 - 63.0 * pow(v / 63.0, 0.611)));
        for (int v = 64; v < 128; v++)
            pan[v] = int16(-pan[127 - v]);
        for (int v = 0; v < 128; v++) {
            velocity[0][v] = uint8(v + v * v * 125 / 16129);
            velocity[1][v] = uint8(2 * v < 252 ? 2 * v : 252);
            velocity[2][v] = v == 0 ? 0 : uint8(lround(15.0 + 239.0 * sqrt((v - 1) / 126.0)));
            int c3 = v + v * v * 128 / 16129;
            velocity[3][v] = uint8(c3 > 255 ? 255 : c3);
            velocity[4][v] = uint8(2 * v > 255 ? 255 : 2 * v);
        }
        for (int i = 0; i < 128; i++) {
            // The second modulo keeps the octave position positive for i below 5: i = 4 gives 11,
            // not -1.
            if (i < 65)
                keyFollow[i] = int16(lround(63.0 * pow(2.0, -(((i - 5) % 12 + 12) % 12) / 12.0)));
            else if (i <= 104)
                keyFollow[i] = int16(lround(25.0 * pow(2.0, -(i - 67) / 12.0)));
            else
                keyFollow[i] = 0;
            if (i <= 104 && keyFollow[i] < 3)
                keyFollow[i] = 3;
        }
        // A decaying sustain of time d × 50 ms halves its level over that
        // time, in calls of 11 ms each.
        static const int32 first[5] = {65536, 55110, 60678, 62370, 63060};
        for (int d = 0; d < 400; d++) {
            if (d < 5)
                decay[d] = first[d];
            else if (d >= 312)
                decay[d] = 65504;
            else
                decay[d] = int32(lround(65536.0 * pow(0.5, 11000.0 / (d * 50000.0))));
            // Staying below 65536 makes a long decay keep shrinking instead of standing still.
            if (decay[d] > 65504 && d >= 5)
                decay[d] = 65504;
        }
    }
};

const Tables& T()
{
    static const Tables tables;
    return tables;
}

const int32 kShortTimes[19] = {1000000, 5000000, 4000000, 3000000, 2500000, 2000000, 1500000, 1000000, 700000,
    500000, 400000, 250000, 200000, 150000, 150000, 100000, 100000, 100000, 100000};

}  // namespace

int32 PitchTable(int index)
{
    if (index < -24)
        index = -24;
    if (index > 167)
        index = 167;
    return T().pitch[index + 24];
}

int32 FineTable(int index) { return T().fine[index & 127]; }

int16 PanTable(int value) { return T().pan[value & 127]; }

uint8 VelocityCurve(int curve, int velocity)
{
    if (curve < 0 || curve > 4)
        curve = 0;
    return T().velocity[curve][velocity & 127];
}

int16 KeyFollow(int index)
{
    if (index < 0)
        index = 0;
    if (index > 127)
        index = 127;
    return T().keyFollow[index];
}

// Index 188 is d = 0, a factor of 1.0. Index 208 is d = 20, one second, with a factor of 65038.
int32 DecayFactor(int index)
{
    int d = index - 188;
    if (d < 0)
        d = 0;
    if (d >= 400)
        d = 399;
    return T().decay[d];
}

int32 ShortTime(int index)
{
    if (index < 169)
        index = 169;
    if (index > 187)
        index = 187;
    return kShortTimes[index - 169];
}

}  // namespace eng
