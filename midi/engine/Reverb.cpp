// The five reverb rooms and the post filter, in place on the accumulators.
#include "EngineInternal.h"

namespace eng {

namespace {

// Adds room echo to the mix and smooths it with a fixed filter, in integer arithmetic with shifts
// for the divisions. RunReverb sums three delayed values from a ring of 32768 entries, turns them
// into feedback, writes that with the dry signal back into the ring and adds the echo to the
// output. The ring position, the filter values and the post filter's history live in the engine,
// so one slice continues where the last one ended.
struct Room {
    int32 taps[3];  // frames at 11025 Hz
};

// Indexed by reverb type. RunReverb returns early for types 0 and 1, so their rows merely keep the
// others in place.
const Room kRooms[7] = {
    {{0, 0, 0}}, {{0, 0, 0}},
    {{450, 632, 798}},
    {{430, 632, 798}},
    {{1100, 1473, 1711}},
    {{500, 674, 1174}},
    {{2700, 3250, 4095}},
};

}  // namespace

void RunReverb(Engine* engine)
{
    int16 type = engine->reverbType;
    int32* delay = engine->reverbBuffer;
    if (type < 2 || type > 6 || delay == nullptr)
        return;
    // Delays keep their length in time at each rate. The longest tap, 4095, becomes 16380 frames
    // at scale 4, which is 32760 entries in stereo and still fits the ring.
    int scale = 1 << engine->rateCode;  // 1, 2, 4 for 11025, 22050, 44100
    int32 t0 = kRooms[type].taps[0] * scale, t1 = kRooms[type].taps[1] * scale, t2 = kRooms[type].taps[2] * scale;
    if (!engine->stereo) {
        // One value per frame; distances as frames.
        int32 w = engine->reverbWrite, u = engine->reverbU, a = engine->reverbA;
        for (int f = 0; f < engine->sliceFrames; f++) {
            // The mask also wraps distances that reach back past the start: with w at 100 and a
            // delay of 1800, -1700 becomes entry 31068.
            int32 taps = delay[(w - t0) & 0x7FFF] + delay[(w - t1) & 0x7FFF] + delay[(w - t2) & 0x7FFF];
            int32& L = engine->left[f];
            switch (type) {
            case 2:
            case 3:
                // A leaky sum: an eighth of the taps comes in and a quarter of u drains away, so
                // steady taps settle u near half their value.
                u += (taps >> 3) - (u >> 2);
                delay[w] = (u >> 1) + L;
                L += type == 2 ? u >> 1 : u;
                break;
            case 4:
                a = u - ((u + a) >> 2);
                u = a + (taps >> 3);
                delay[w] = u + L - (u >> 2);
                L += u >> 1;
                break;
            case 5:
                u = taps >> 2;
                delay[w] = u + L - (u >> 2);
                L += u;
                break;
            default:
                u += (taps >> 4) - (u >> 2);
                delay[w] = u + L - (u >> 8);
                L += 2 * u;
                break;
            }
            w = (w + 1) & 0x7FFF;
        }
        engine->reverbWrite = w;
        engine->reverbU = u;
        engine->reverbA = a;
        return;
    }
    int32 w = engine->reverbWrite;
    int32 u = engine->reverbU, v = engine->reverbV, a = engine->reverbA, b = engine->reverbB;
    // In stereo a frame takes two entries, left then right, so distances double and the right
    // channel reads one entry further on.
    auto tapL = [&](int32 k) { return delay[(w - 2 * k) & 0x7FFF]; };
    auto tapR = [&](int32 k) { return delay[(w - 2 * k + 1) & 0x7FFF]; };
    for (int f = 0; f < engine->sliceFrames; f++) {
        int32& L = engine->left[f];
        int32& R = engine->right[f];
        int32 sl = tapL(t0) + tapL(t1) + tapL(t2);
        int32 sr = tapR(t0) + tapR(t1) + tapR(t2);
        switch (type) {
        case 2:
        case 3: {
            int shift = type == 2 ? 2 : 1;
            u += (sl >> 3) - (u >> 2);
            delay[w] = (u >> 1) + L;
            // The channels are mixed crosswise, and the order counts: the left output uses v from
            // the previous frame, the right one uses u and v both updated.
            L += (u + v) >> shift;
            v += (sr >> 3) - (v >> 2);
            delay[(w + 1) & 0x7FFF] = (v >> 1) + R;
            R += (v + u) >> shift;
            break;
        }
        case 4:
            a = u - ((u + a) >> 2);
            u = a + (sl >> 3);
            delay[w] = u + L - (u >> 2);
            L += (v + u) >> 2;
            b = v - ((v + b) >> 2);
            v = b + (sr >> 3);
            delay[(w + 1) & 0x7FFF] = v + R - (v >> 2);
            R += (v + u) >> 2;
            break;
        case 5:
            u = sl >> 2;
            delay[w] = u + L - (u >> 2);
            L += u;
            v = sr >> 2;
            delay[(w + 1) & 0x7FFF] = v + R - (v >> 2);
            R += v;
            break;
        default:
            u += (sl >> 4) - (u >> 2);
            delay[w] = u + L - (u >> 8);
            L += u + v;
            v += (sr >> 4) - (v >> 2);
            delay[(w + 1) & 0x7FFF] = v + R - (v >> 8);
            R += v + u;
            break;
        }
        w = (w + 2) & 0x7FFF;
    }
    engine->reverbWrite = w;
    engine->reverbU = u;
    engine->reverbV = v;
    engine->reverbA = a;
    engine->reverbB = b;
}

// Computes each output from the current input and the seven before it, weighted symmetrically,
// which delays the sound by 3.5 frames. A steady 1600 comes out as 400 + 1600 - 400 - 200 = 1400.
void RunPostFilter(Engine* engine)
{
    for (int ch = 0; ch < 2; ch++) {
        int32* x = ch == 0 ? engine->left : engine->right;
        int32* h = engine->postHistory[ch];  // h[0] newest .. h[7] oldest before this frame
        for (int f = 0; f < engine->sliceFrames; f++) {
            int32 in = x[f];
            // h[k] holds x[n-1-k]
            int32 y = ((h[4] + h[1]) >> 3) + ((h[2] + h[3]) >> 1) - ((h[5] + h[0]) >> 3) - ((h[6] + in) >> 4);
            // The history takes the input, not the result, and moves from the oldest end so that
            // no value is overwritten before it is copied.
            for (int k = 7; k > 0; k--)
                h[k] = h[k - 1];
            h[0] = in;
            x[f] = y;
        }
    }
}

}  // namespace eng
