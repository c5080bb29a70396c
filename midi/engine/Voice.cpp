// The voice engine: starting, choosing and releasing voices, envelopes, LFOs,
// curves, pitch and gains, and one slice of mixing into the accumulators.
#include "EngineInternal.h"

#include <string.h>

namespace eng {

// Turns notes into sound, one slice at a time, through the engine this pointer names. NoteStart
// fills a voice from an instrument, and the release and update functions change its state or its
// controller values. RenderSlice then runs ProcessVoice on each voice in use, which steps
// envelopes and LFOs, works out pitch and gains, and mixes into the left and right accumulators.
// ConvertSlice afterwards adds those to 16-bit output. A voice's state ties it together: below 0
// is free, 0 is released, and above 0 counts down the slices left.
Engine* gEngine = nullptr;

namespace {

// The same tag can play several roles. PITC, for example, is a curve source, a curve target and an
// LFO destination, so read each tag by the field it is compared with.
constexpr uint32 kLast = FourCC("LAST");
constexpr uint32 kSust = FourCC("SUST");
constexpr uint32 kRels = FourCC("RELS");
constexpr uint32 kModw = FourCC("MODW");
constexpr uint32 kPitc = FourCC("PITC");
constexpr uint32 kPitf = FourCC("PITF");
constexpr uint32 kVolu = FourCC("VOLU");
constexpr uint32 kVolf = FourCC("VOLF");
constexpr uint32 kLpam = FourCC("LPAM");
constexpr uint32 kLpre = FourCC("LPRE");
constexpr uint32 kLpfr = FourCC("LPFR");
constexpr uint32 kPan = FourCC("PAN ");
constexpr uint32 kSpan = FourCC("SPAN");
constexpr uint32 kSamp = FourCC("SAMP");
constexpr uint32 kNvol = FourCC("NVOL");
constexpr uint32 kAlev = FourCC("ALEV");
constexpr uint32 kAtim = FourCC("ATIM");
constexpr uint32 kSlev = FourCC("SLEV");
constexpr uint32 kWave = FourCC("WAVE");
constexpr uint32 kSaw2 = FourCC("SAW2");
constexpr uint32 kSawt = FourCC("SAWT");
constexpr uint32 kSqu2 = FourCC("SQU2");
constexpr uint32 kSqua = FourCC("SQUA");

// Interpolates with a 12-bit fraction. With time 64000 and elapsed 11000, time >> 6 is 1000 and
// the fraction 704, so a ramp from 0 to 65536 stands at 11264.
inline int32 Ramp(int32 start, int32 target, int32 elapsed, int32 time)
{
    // Below 64 the shifted time would be zero and the division would fail, so the ramp counts as
    // finished.
    if (time < 64)
        return target;
    if (elapsed > time)
        elapsed = time;
    int64 fraction = int64(elapsed) * 64 / (time >> 6);
    return int32(start + ((int64(target - start) * fraction) >> 12));
}

// One call of an envelope: 11 ms.
void EnvelopeStep(Envelope& e, bool released)
{
    // On release the envelope jumps to the first LAST or RELS stage, or failing that to the stage
    // after the sustain. Setting the mode to RELS keeps the next call from jumping again, and
    // starting from the current level avoids a step in loudness. With none of these stages the
    // envelope runs on as before.
    if (released && e.mode != kRels && e.mode != kLast) {
        int found = -1;
        for (int i = 0; i < kMaxStages; i++) {
            if (e.stages[i].kind == kLast || e.stages[i].kind == kRels) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            for (int i = 0; i < kMaxStages; i++) {
                if (e.stages[i].kind == kSust) {
                    found = (i + 1) % kMaxStages;
                    break;
                }
            }
        }
        if (found >= 0) {
            e.stage = int16(found);
            e.startLevel = e.level;
            e.mode = kRels;
            e.timeInStage = 0;
        }
    }
    // One call may pass through several short stages. The guard stops a ring of zero-length stages
    // from looping forever.
    for (int guard = 0; guard < kMaxStages; guard++) {
        EnvelopeStage& s = e.stages[e.stage & 7];
        if (s.kind == kSust) {
            e.mode = kSust;
            // A negative sustain level is a decay time, not a level. Here the level stays put and
            // decay shrinks by a factor per call. Values below -50 are microseconds; -1 to -50
            // pick from the short time table, so -1 gives 1000000, index 208 and a decay of one
            // second.
            if (s.level < 0) {
                int32 t = s.level;
                int index = t < -50 ? 188 + int(-int64(t) / 50000) : 188 + ShortTime(168 - t) / 50000;
                e.decay = int32((int64(e.decay) * DecayFactor(index)) >> 16);
                return;
            }
            e.timeInStage += 11000;
            // Capping the time holds the sustain at its level and keeps the counter from growing
            // while the note is held.
            if (e.timeInStage > s.time)
                e.timeInStage = s.time;
            e.level = Ramp(e.startLevel, s.level, e.timeInStage, s.time);
            return;
        }
        // The 11 ms are added once per call, not once per stage passed.
        e.timeInStage += guard == 0 ? 11000 : 0;
        if (e.timeInStage >= s.time) {
            e.level = s.level;
            if (s.kind == kLast) {
                e.mode = kLast;
                e.timeInStage = s.time;
                return;
            }
            // Time left over carries into the next stage, so stage lengths do not drift by whole
            // calls. A 15000 stage ends on the second call at 22000 and hands 7000 on.
            e.timeInStage -= s.time;
            e.startLevel = e.level;
            e.stage = int16((e.stage + 1) & 7);
            continue;
        }
        e.level = Ramp(e.startLevel, s.level, e.timeInStage, s.time);
        return;
    }
}

// Maps a phase of 0 to 65535 to a signed 16.16 wave value. An unknown shape falls through to a
// triangle: -65536 at phase 0, 0 at 16384 and 65536 at 32768. SQU2 is the exception in range,
// moving between 0 and 65536.
int32 Shape(uint32 shape, int32 phase)
{
    if (shape == kSaw2)
        return (phase - 32768) * 2;
    if (shape == kSawt)
        return (32768 - phase) * 2;
    if (shape == kSqu2)
        return phase < 32768 ? 0 : 65536;
    if (shape == kSqua)
        return phase < 32768 ? -65536 : 65536;
    return phase < 32768 ? 4 * phase - 65536 : 196608 - 4 * phase;
}

// Reads a curve by linear interpolation between points in rising x, holding the end values outside
// them. Results are scaled so that 256 leaves a value unchanged, which is also the answer for an
// empty curve. With points (0, 0) and (127, 256), x = 64 gives 129.
int32 CurveValue(const Curve& c, int32 x)
{
    if (c.count <= 0)
        return 256;
    if (x <= c.points[0].x)
        return c.points[0].y;
    for (int i = 1; i < c.count; i++) {
        const CurvePoint& a = c.points[i - 1];
        const CurvePoint& b = c.points[i];
        if (x <= b.x) {
            if (b.x == a.x)
                return b.y;
            return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
        }
    }
    return c.points[c.count - 1].y;
}

// A first stage of kind LAST with zero time stands for no envelope. Such voices end by
// releaseCountdown instead.
bool HasEnvelope(const Envelope& e) { return e.stages[0].time != 0 || e.stages[0].kind != kLast; }

// Turns bend, LFO and note offset, in 1/256 semitones, into a step through the sample. The cached
// sum leaves out semitoneOffset, so code that changes the offset must also reset lastPitch.
void RecomputePitch(Engine* engine, Voice* v)
{
    int32 n = v->pitchBend + v->lfoPitch;
    if (n == v->lastPitch && v->pitchStep != 0)
        return;
    v->lastPitch = n;
    n += v->semitoneOffset * 256;
    // 3072 is one octave, so up to three octaves of folding keep the note name before the hard
    // clamp at -24 and 140 semitones.
    for (int i = 0; i < 3 && n < -6144; i++)
        n += 3072;
    if (n < -6144)
        n = -6144;
    for (int i = 0; i < 3 && n > 35840; i++)
        n -= 3072;
    if (n > 35840)
        n = 35840;
    // The high part picks the semitone and seven fraction bits the fine step. An n of 15488 is
    // semitone 60 and fine step 64, half a semitone up.
    uint32 step = FixedMultiply(uint32(PitchTable(n >> 8)), uint32(FineTable((n >> 1) & 127)));
    v->pitchStep = FixedMultiply(step, v->rateRatio);
    // Positions carry 12 fraction bits. A pitchStep of 65536 at rateCode 1 gives 4096, one sample
    // frame per output frame.
    uint32 perFrame = v->pitchStep >> (3 + engine->rateCode);
    // The 3 extra frames cover the fractions dropped here and in the position, and the next frame
    // that interpolation reads. ProcessVoice relies on this estimate not being too low.
    v->framesPerSlice = int32((uint64(perFrame) * uint64(engine->sliceFrames)) >> 12) + 3;
}

// Applies the MODW curves to LFO depth, LFO period and filter amount. It scales the values held in
// the instrument, not the voice's current ones, so repeated controller moves do not compound.
void ApplyModulationCurves(Voice* v)
{
    const Instrument* inst = v->instrument;
    if (inst == nullptr)
        return;
    for (int c = 0; c < inst->curveCount; c++) {
        const Curve& curve = inst->curves[c];
        if (curve.source != kModw)
            continue;
        int32 y = CurveValue(curve, v->modulation);
        for (int l = 0; l < v->lfoCount && l < inst->lfoCount; l++) {
            const Lfo& own = inst->lfos[l];
            Lfo& lfo = v->lfos[l];
            if (curve.target == kPitc && own.destination == kPitc)
                lfo.depth = own.depth * y >> 8;
            else if (curve.target == kVolu && own.destination == kVolu)
                lfo.depth = own.depth * y >> 8;
            else if (curve.target == kPitf && own.destination == kPitc)
                lfo.period = own.period * y >> 8;
            else if (curve.target == kVolf && own.destination == kVolu)
                lfo.period = own.period * y >> 8;
        }
        if (curve.target == kLpam)
            v->startAmount = inst->amount * y >> 8;
    }
}

// The mixing routines, one instance per data width, channel count,
// interpolation and filter. check: the voice may reach its end this slice.
template <int Bits, int Chans, int Interp, bool Filter>
void Mix(Engine* engine, Voice* v, int32 gl1, int32 gr1, bool check)
{
    const int frames = engine->sliceFrames;
    int32* L = engine->left;
    int32* R = engine->right;
    // Gains change once per block, so the cheap 8-bit routines use longer blocks. sliceFrames must
    // be a multiple of the block size, or the frames left over are not mixed.
    const int block = (Bits == 8 && Interp < 2 && !Filter) ? 16 : 4;
    const int blocks = frames / block;
    int32 gl0 = v->gainLeft, gr0 = v->gainRight;
    const uint32 step = v->pitchStep >> (3 + engine->rateCode);
    uint64 pos = v->position;
    const bool looping = v->loopEnd > v->loopStart;
    const int32 end = looping ? v->loopEnd : v->frames;
    const int8* d8 = (const int8*)v->data;
    const uint8* u8 = v->data;
    const int16* d16 = (const int16*)v->data;
    (void)d8;
    auto fetch = [&](uint32 frame, int ch) -> int32 {
        if constexpr (Bits == 8)
            return int32(u8[frame * Chans + ch]) - 128;
        else
            return d16[frame * Chans + ch];
    };
    auto nextFrame = [&](uint32 frame) -> uint32 {
        // The frame after the last is the loop start for a looping voice; otherwise the last frame
        // repeats, so the read stays inside the data.
        if (frame + 1 < uint32(end))
            return frame + 1;
        return looping ? uint32(v->loopStart) : frame;
    };
    for (int b = 0; b < blocks; b++) {
        // The last block has b + 1 equal to blocks and lands exactly on the new gain, where the
        // next slice begins its own ramp. This hides gain changes that would otherwise click.
        int32 gl = gl0 + int32(int64(gl1 - gl0) * (b + 1) / blocks);
        int32 gr = gr0 + int32(int64(gr1 - gr0) * (b + 1) / blocks);
        if constexpr (Bits == 16) {
            // Together with the later shift by 4 this removes the 8 extra bits of 16-bit samples.
            // Splitting it keeps the product within 32 bits.
            gl >>= 4;
            gr >>= 4;
        }
        if constexpr (Filter) {
            gl >>= 2;
            gr >>= 2;
        }
        for (int i = 0; i < block; i++) {
            uint32 frame = uint32(pos >> 12);
            // Without check the caller has shown that the end is out of reach this slice, and the
            // test costs nothing.
            if (check && frame >= uint32(end)) {
                if (looping) {
                    // Subtracting the loop length keeps the fraction, so the pitch stays even
                    // across the seam. If one subtraction is not enough, playing restarts at the
                    // loop start.
                    pos -= uint64(v->loopEnd - v->loopStart) << 12;
                    frame = uint32(pos >> 12);
                    if (frame >= uint32(end)) {
                        pos = uint64(v->loopStart) << 12;
                        frame = uint32(v->loopStart);
                    }
                } else {
                    v->position = pos;
                    // The rest of the slice gets nothing from this voice. State -2 must be handled
                    // before the countdown in ProcessVoice looks at the state.
                    v->state = -2;  // reached its end: freed by the caller
                    return;
                }
            }
            uint32 frac = uint32(pos & 0xFFF);
            int32 s0, s1 = 0;
            // 16-bit, filtered and mode 2 voices interpolate linearly. Mode 1 averages with the
            // next frame once the fraction reaches one half, and mode 0 takes the frame as it is.
            if constexpr (Bits == 16 || Interp == 2 || Filter) {
                uint32 nf = check ? nextFrame(frame) : frame + 1;
                int32 a = fetch(frame, 0), bnext = fetch(nf, 0);
                s0 = a + (((bnext - a) * int32(frac)) >> 12);
                if constexpr (Chans == 2) {
                    int32 c = fetch(frame, 1), dn = fetch(nf, 1);
                    s1 = c + (((dn - c) * int32(frac)) >> 12);
                }
            } else if constexpr (Interp == 1) {
                s0 = fetch(frame, 0);
                if constexpr (Chans == 2)
                    s1 = fetch(frame, 1);
                if (frac >= 2048) {
                    uint32 nf = check ? nextFrame(frame) : frame + 1;
                    s0 = (s0 + fetch(nf, 0)) >> 1;
                    if constexpr (Chans == 2)
                        s1 = (s1 + fetch(nf, 1)) >> 1;
                }
            } else {
                s0 = fetch(frame, 0);
                if constexpr (Chans == 2)
                    s1 = fetch(frame, 1);
            }
            if constexpr (Filter) {
                int32 x = s0 * 4;
                int32 amount = v->amount;
                // A negative amount has this bit set, which selects the other form of the filter
                // and turns the delayed feedback off.
                bool inverted = (amount & 0x800000) != 0;
                int32 a = amount & 0xFF;
                int32 dcoef = a * 256;
                // In the normal form dcoef and g add up to 65536, so a steady input keeps its
                // level before feedback and leak. An amount of 128 weighs the old output and the
                // new input equally.
                int32 g = inverted ? 65536 + dcoef : 65536 - dcoef;
                int32 f = inverted ? 0 : int32(-(int64(65536 - dcoef) * v->resonance) >> 8);
                int32 delay = v->smoothedDelay >> 8;
                if (delay < 0)
                    delay = 0;
                if (delay > 127)
                    delay = 127;
                int32 y = v->filterState;
                // The history is a ring of 128 past outputs, read before this frame is written.
                // Delay 1 is therefore the previous output and delay 0 the oldest entry, 128
                // frames back.
                int32 hist = v->history[(v->historyIndex - delay) & 127];
                y = int32((int64(y) * dcoef + int64(x) * g + int64(f) * hist) >> 16);
                // A leak of 1/512 per frame draws the state towards zero, and the clamp makes it
                // fit the 16-bit history.
                y -= y >> 9;
                if (y > 32767)
                    y = 32767;
                if (y < -32768)
                    y = -32768;
                v->history[v->historyIndex & 127] = int16(y);
                v->historyIndex = (v->historyIndex + 1) & 127;
                v->filterState = y;
                if ((i & 3) == 0) {
                    int32 target = v->delayTarget;
                    if (target > 511 * 256)
                        target = 511 * 256;
                    // Every fourth frame the delay moves an eighth of the way to its target, so a
                    // new target glides in rather than jumping.
                    v->smoothedDelay += (target - v->smoothedDelay) / 8;
                }
                s0 = y >> 2;
            }
            if constexpr (Bits == 16) {
                if constexpr (Chans == 2) {
                    L[b * block + i] += (s0 * gl) >> 4;
                    R[b * block + i] += (s1 * gr) >> 4;
                } else {
                    L[b * block + i] += (s0 * gl) >> 4;
                    R[b * block + i] += (s0 * gr) >> 4;
                }
            } else {
                if constexpr (Chans == 2) {
                    L[b * block + i] += s0 * gl;
                    R[b * block + i] += s1 * gr;
                } else {
                    L[b * block + i] += s0 * gl;
                    R[b * block + i] += s0 * gr;
                }
            }
            pos += step;
        }
    }
    v->position = pos;
}

typedef void (*MixRoutine)(Engine*, Voice*, int32, int32, bool);

// Picks the Mix instance that matches the voice. Only mono voices can be filtered, and 16-bit data
// ignores the engine's interpolation setting because it has just the linear routine.
MixRoutine ChooseRoutine(int16 bits, int16 channels, int16 interp, bool filter)
{
    if (filter && channels == 1)
        return bits == 16 ? Mix<16, 1, 2, true> : Mix<8, 1, 2, true>;
    if (bits == 16)
        return channels == 2 ? Mix<16, 2, 2, false> : Mix<16, 1, 2, false>;
    if (channels == 2) {
        if (interp == 0)
            return Mix<8, 2, 0, false>;
        return interp == 1 ? Mix<8, 2, 1, false> : Mix<8, 2, 2, false>;
    }
    if (interp == 0)
        return Mix<8, 1, 0, false>;
    return interp == 1 ? Mix<8, 1, 1, false> : Mix<8, 1, 2, false>;
}

void CallDone(Voice* v)
{
    // The hook and its argument are copied first because FreeVoice clears the hook. Calling it
    // last means the voice is already free when the hook runs.
    void (*hook)(long) = v->doneHook;
    long arg = v->hookArg;
    FreeVoice(v);
    if (hook != nullptr)
        hook(arg);
}

// Runs one voice for one slice, in the numbered steps below. The order matters: LFO values feed
// pitch, filter and level, the pitch gives framesPerSlice, and that decides the loop hook and the
// end check before mixing. Every path that ends the voice after mixing goes through CallDone.
void ProcessVoice(Engine* engine, Voice* v)
{
    if (v->data == nullptr) {
        FreeVoice(v);
        return;
    }
    // 1. modulation curves
    if (v->modulation != v->lastModulation) {
        v->lastModulation = v->modulation;
        ApplyModulationCurves(v);
    }
    // 2. per-slice starting values
    v->volumeLfoFactor = 4096;
    // These fields restart from their base values each slice because the LFOs add to them, and the
    // sums would otherwise pile up. A volume factor of 4096 is 1.0.
    v->panOffset = 0;
    v->amount = v->startAmount;
    v->resonance = v->startResonance;
    int32 delayTarget = v->startFrequency > 0 ? v->startFrequency : 0;
    int32 lfoPitch = 0;
    const bool released = v->state == 0;
    // 3. LFOs
    for (int l = 0; l < v->lfoCount; l++) {
        Lfo& lfo = v->lfos[l];
        // The LFO's envelope steps even when depth and offset are zero, so it stays in time with
        // the note if a curve raises the depth later.
        EnvelopeStep(lfo.envelope, released);
        if (lfo.depth == 0 && lfo.offset == 0)
            continue;
        lfo.accumulator += 11000;
        if (lfo.period > 0) {
            if (lfo.accumulator >= uint32(lfo.period))
                lfo.accumulator %= uint32(lfo.period);
            int32 div = lfo.period >> 9;
            // Scales the time within the period to 0 to 65535. With a period of 1024000, div is
            // 2000, and an accumulator of 512000 gives 32768, half a cycle. Periods under 512 make
            // div zero and hold the phase at 0.
            lfo.phase = div > 0 ? int32((int64(lfo.accumulator) << 7) / div) & 0xFFFF : 0;
        }
        int64 level = lfo.envelope.level;
        int32 value = int32(((level * lfo.depth) >> 16) * Shape(lfo.shape, lfo.phase) >> 16);
        // The offset adds a steady part that follows the envelope but not the wave.
        value += int32((level * lfo.offset) >> 16);
        switch (lfo.destination) {
        case kVolu:
            v->volumeLfoFactor += value;
            break;
        case kPitc:
            lfoPitch += value;
            break;
        case kPan:
        case kSpan:
            v->panOffset += value;
            break;
        case kLpam:
            v->amount += value;
            break;
        case kLpre:
            v->resonance += value;
            break;
        case kLpfr:
            // Unlike the sums above, this replaces the target, so the last LFO aimed at LPFR
            // decides it.
            delayTarget = v->startFrequency != 0 ? v->startFrequency - value : value;
            break;
        default:
            break;
        }
    }
    v->lfoPitch = lfoPitch;
    // 4. filter key follow
    if (v->startFrequency <= 0 && (v->startAmount != 0 || v->startResonance != 0)) {
        int32 pitch = v->pitchBend + lfoPitch;
        // A start frequency of zero or less is a distance in semitones above the note, and adding
        // 128 rounds the bend to the nearest one. Note 60 with -12 and no bend gives index 72,
        // where KeyFollow returns 19 for a target of 4864.
        int index = int(((int32(v->note) - v->startFrequency) * 256 + pitch + 128) >> 8);
        delayTarget = KeyFollow(index) * 256 + delayTarget;
    }
    v->delayTarget = delayTarget;
    // 5. pitch (sample voices keep the rate they were given)
    if (v->channel != kSampleChannel)
        RecomputePitch(engine, v);
    else
        v->framesPerSlice = int32((uint64(v->pitchStep >> (3 + engine->rateCode)) * uint64(engine->sliceFrames)) >> 12) + 3;
    // 6. envelope and level
    Envelope& env = v->envelope;
    EnvelopeStep(env, released);
    // A decay of 65536 leaves the level as it is, apart from its two lowest bits; a negative
    // sustain level lowers it through decay alone.
    int32 level = int32(((int64(env.level >> 2)) * env.decay) >> 14);
    if (v->volumeLfoFactor >= 0)
        level = int32((int64(level) * v->volumeLfoFactor) >> 12);
    v->currentLevel = level;
    // 7. loop hook
    bool looping = v->loopEnd > v->loopStart;
    if (looping && v->loopHook != nullptr && !v->loopHookAsked) {
        int32 frame = int32(v->position >> 12);
        // The hook is asked in the slice that may reach the loop end, and once per pass, as
        // loopHookAsked shows. A true answer keeps the loop and renews the countdown; a false one
        // drops the loop, so the sample plays on to its last frame.
        if (frame + v->framesPerSlice >= v->loopEnd) {
            v->loopHookAsked = true;
            if (v->loopHook(v->hookArg)) {
                v->state = 32000;
            } else {
                v->loopEnd = v->loopStart = 0;
                v->loopHook = nullptr;
                looping = false;
            }
        }
    } else if (looping && v->loopHookAsked && int32(v->position >> 12) + v->framesPerSlice < v->loopEnd) {
        // The position has wrapped back and is well before the end again, so the next pass may ask
        // the hook anew.
        v->loopHookAsked = false;
    }
    // 8. mix
    int32 gl, gr;
    ComputeGains(engine, v, &gl, &gr);
    if (!v->gainsSet) {
        // A voice that arrives without starting gains would ramp up from nothing. That suits an
        // envelope, but a plain sample should begin at its full gain.
        v->gainLeft = HasEnvelope(env) ? 0 : gl;
        v->gainRight = HasEnvelope(env) ? 0 : gr;
        v->gainsSet = true;
    }
    int32 end = looping ? v->loopEnd : v->frames;
    // framesPerSlice is rounded up, so check may be set a little early but still covers a slice
    // that could touch the end.
    bool check = int64(v->position >> 12) + v->framesPerSlice >= end;
    bool filter = (v->startAmount != 0 || v->startResonance != 0) && v->channels == 1;
    ChooseRoutine(v->bits, v->channels, engine->interpolation, filter)(engine, v, gl, gr, check);
    v->gainLeft = gl;
    v->gainRight = gr;
    // This comes before the countdown so that a finished sample is freed at once, whatever its
    // envelope or release still had to run.
    if (v->state == -2) {
        CallDone(v);
        return;
    }
    // 9. end of slice
    if (v->state > 0) {
        // A held note releases itself when the countdown runs out. From 32767 slices of 11 ms that
        // takes about six minutes.
        v->state--;
        return;
    }
    if (HasEnvelope(env)) {
        if (env.mode == kLast) {
            // In the final stage the voice ends once its level or its decay is almost nothing. A
            // final stage that holds a higher level keeps sounding.
            if (env.level < 256 || env.decay < 256)
                CallDone(v);
        } else {
            // A released voice in another stage is cut off once decay falls below 1/32 of its full
            // value.
            if (env.decay < 2048)
                env.decay = 0;
            if (env.decay == 0)
                CallDone(v);
        }
    } else if (v->releaseCountdown <= 0) {
        // ComputeGains returned zero for this slice, so the mix has already faded out and freeing
        // the voice makes no click.
        CallDone(v);
    } else {
        v->releaseCountdown--;
    }
}

}  // namespace

// Marks the voice free and drops its pointers without calling the done hook. CallDone is the way
// to end a voice and report it.
void FreeVoice(Voice* v)
{
    v->state = -1;
    v->song = nullptr;
    v->instrument = nullptr;
    v->data = nullptr;
    v->doneHook = nullptr;
    v->loopHook = nullptr;
    v->rampStep = 0;
}

// Works out a voice's volume before envelope and pan. For a value of 100, expression 50 adds 10,
// channel volume 64 gives 110 × 64 / 127 = 55, and song volume 127 keeps 55. Without a song the
// value passes unchanged.
int32 ChannelVolumeRule(const Song* song, int16 channel, int32 value)
{
    if (channel == kSampleChannel) {
        int32 master = gEngine != nullptr ? gEngine->sampleMasterVolume : 256;
        return value * master >> 8;
    }
    if (song == nullptr)
        return value;
    const ChannelState& c = song->channels[channel];
    int32 v = value + c.expression / 5;
    v = v * c.volume / 127;
    v = v * song->volume / 127;
    return v;
}

// Combines volume, envelope level and pan into the gains that the next mix ramps towards. Because
// it runs each slice, changes to channel volume or pan need no extra step to be heard.
void ComputeGains(Engine* engine, Voice* v, int32* left, int32* right)
{
    int32 base = v->channel == kSampleChannel ? v->volume : ChannelVolumeRule(v->song, v->channel, v->volume);
    // A voice without an envelope gets one slice at zero gain after its countdown, which lets Mix
    // fade it out.
    if (v->state == 0 && v->releaseCountdown <= 0 && !HasEnvelope(v->envelope)) {
        *left = *right = 0;
        return;
    }
    int32 e = int32((int64(base) * v->currentLevel) >> 6);
    if (!engine->stereo) {
        *left = *right = e;
        return;
    }
    int32 a = v->stereoPosition + v->panOffset;
    if (a < -63)
        a = -63;
    if (a > 63)
        a = 63;
    // Positive positions lower the left side and negative ones the right. At 32 the left weight is
    // 63 and the right 127; at 63 the left still keeps 1.
    int32 l = a > 0 ? 127 - 2 * a : 127;
    int32 r = a < 0 ? 127 + 2 * a : 127;
    *left = l * e / 127;
    *right = r * e / 127;
}

// Starts a note in four stages: find the instrument and split, check the sample, choose a voice,
// fill the voice. The note is dropped silently if an early check fails or no voice can be taken.
void NoteStart(Song* song, int16 instrument, int16 channel, int16 track, int16 note, int16 velocity)
{
    Engine* engine = gEngine;
    if (engine == nullptr || instrument < 0 || instrument >= kInstrumentCount || channel < 0 || channel > 15)
        return;
    int32 velocityLevel = VelocityCurve(song != nullptr ? song->velocityCurve : 0, velocity);
    int16 played = engine->remap[instrument];
    // A remap entry outside the instrument range means the instrument plays as itself.
    if (played < 0 || played >= kInstrumentCount)
        played = instrument;
    Instrument* inst = engine->instruments[played];
    if (inst == nullptr)
        return;
    int32 k = note;
    // k is the note used for choosing a split and for pitch, shifted so the root key lands on 60.
    // The original note stays in the voice for matching the release.
    if (inst->rootKey != 0)
        k = note - inst->rootKey + 60;
    Instrument* playing = inst;
    int splitIndex = 0;
    if (inst->split) {
        playing = nullptr;
        for (int s = 0; s < inst->splitCount; s++) {
            const Split& split = inst->splits[s];
            // The first split whose range holds k wins, so order matters where ranges overlap. Its
            // own root then shifts k once more, after the range test.
            if (k >= split.low && k <= split.high) {
                if (split.root != 0)
                    k = k - split.root + 60;
                playing = split.sub;
                splitIndex = s;
                break;
            }
        }
        if (playing == nullptr)
            return;
    }
    Sample* sample = playing->sample;
    if (sample == nullptr || sample->data == nullptr || sample->frames <= 0)
        return;
    int32 loopStart = sample->loopStart, loopEnd = sample->loopEnd;
    // The loop is dropped if it is switched off, empty, past the end of the sample or shorter than
    // 20 frames; the sample then plays once.
    if ((inst->flags1 & kInstNoLoop) || loopEnd <= loopStart || loopEnd > sample->frames || loopEnd - loopStart < 20)
        loopStart = loopEnd = 0;
    int32 volume = velocityLevel * engine->scale >> 8;
    int32 d = ChannelVolumeRule(song, channel, volume);

    // Voice choice.
    Voice* chosen = nullptr;
    int synthVoices = engine->maxSynthVoices;
    // Voices are sought in falling order of preference: a free one, a mostly decayed one of the
    // same instrument and channel, one far quieter by volume, one far quieter by its current
    // level, and last one held by the pedal.
    for (int i = 0; i < synthVoices && chosen == nullptr; i++) {
        if (engine->voices[i].state < 0)
            chosen = &engine->voices[i];
    }
    if (chosen == nullptr) {
        int32 lowest = 0x7FFFFFFF;
        Voice* best = nullptr;
        for (int i = 0; i < synthVoices; i++) {
            Voice* v = &engine->voices[i];
            if (v->instrumentNumber != instrument || v->channel != channel)
                continue;
            // A released voice counts as 8192, the highest value accepted here. A sounding voice
            // thus qualifies only once its decay is down to 1/8.
            int32 value = v->state == 0 ? 8192 : v->envelope.decay;
            if (value < lowest) {
                lowest = value;
                best = v;
            }
        }
        if (best != nullptr && lowest <= 8192)
            chosen = best;
    }
    if (chosen == nullptr) {
        int32 lowest = 0x7FFFFFFF;
        Voice* best = nullptr;
        for (int i = 0; i < synthVoices; i++) {
            Voice* v = &engine->voices[i];
            int32 value = ChannelVolumeRule(v->song, v->channel, v->volume);
            if (value <= lowest) {
                lowest = value;
                best = v;
            }
        }
        // The victim's volume must be less than an eighth of the new note's, so a soft note does
        // not cut off a loud one.
        if (best != nullptr && int64(lowest) * 8 < d)
            chosen = best;
    }
    if (chosen == nullptr) {
        int32 lowest = 0x7FFFFFFF;
        Voice* best = nullptr;
        for (int i = 0; i < synthVoices; i++) {
            Voice* v = &engine->voices[i];
            int32 value = int32((int64(ChannelVolumeRule(v->song, v->channel, v->volume)) * v->currentLevel) >> 6);
            if (value <= lowest) {
                lowest = value;
                best = v;
            }
        }
        if (best != nullptr && int64(lowest) * 8 < d)
            chosen = best;
    }
    if (chosen == nullptr) {
        for (int i = 0; i < synthVoices; i++) {
            Voice* v = &engine->voices[i];
            // As a last resort the first voice of this instrument and channel that the pedal marks
            // is taken.
            if (v->instrumentNumber == instrument && v->channel == channel && v->sustain != 0) {
                chosen = v;
                break;
            }
        }
    }
    if (chosen == nullptr)
        return;

    Voice* v = chosen;
    // Clearing everything also resets the filter history, position and hooks, so nothing of the
    // previous note leaks into this one.
    memset((void*)v, 0, sizeof(Voice));
    const ChannelState* cs = song != nullptr ? &song->channels[channel] : nullptr;
    // With a split, the sample and release count come from the chosen part, while envelope, LFOs,
    // filter and pan come from the outer instrument.
    v->instrument = playing;
    v->song = song;
    v->data = (const uint8*)sample->data;
    v->frames = sample->frames;
    v->loopStart = loopStart;
    v->loopEnd = loopEnd;
    v->channel = channel;
    v->track = track;
    v->note = note;
    // NoteRelease subtracts this again. A note started as 62 under transposition 2 still matches a
    // release that arrives as 65 under transposition 5, since both come to 60.
    v->transposeAtStart = (song != nullptr && (song->transposeChannels & (1u << channel))) ? song->transposition : 0;
    v->instrumentNumber = instrument;
    // The envelope is a copy, so the curves below and ReleaseGently can change its stages without
    // touching the instrument.
    v->envelope = inst->envelope;
    v->envelope.stage = 0;
    v->envelope.timeInStage = 0;
    v->envelope.mode = 0;
    v->envelope.decay = 65536;
    v->envelope.startLevel = 0;
    v->lfoCount = inst->lfoCount;
    for (int l = 0; l < inst->lfoCount; l++) {
        v->lfos[l] = inst->lfos[l];
        v->lfos[l].envelope.decay = 65536;
    }
    // A channel reverb depth of 13 or less bypasses the reverb. Above that, or with no song, the
    // instrument's flag decides.
    v->reverbBypass = true;
    if (cs == nullptr || cs->reverbDepth > 13)
        v->reverbBypass = (inst->flags1 & kInstReverbBypass) != 0;
    if (inst->flags2 & kInstFixedPitch) {
        v->semitoneOffset = 60;
    } else {
        // Offset 60 plays the sample at its own rate. With base note 60, k = 72 gives 72 and
        // double speed. Offsets out of range move by whole octaves, which keeps the note name.
        int32 offset = k - sample->baseNote + 60;
        while (offset < -24)
            offset += 12;
        while (offset > 144)
            offset -= 12;
        v->semitoneOffset = int16(offset);
    }
    // The rate is in 16.16, and 65536 stands for 22050 Hz; a 44100 Hz sample gives 131072.
    v->rateRatio = (inst->flags1 & kInstOwnRate) ? uint32(uint64(sample->rate) / 22050) : 65536;
    v->releaseCountdown = playing->releaseCount > 250 ? 1 : playing->releaseCount;
    v->velocityLevel = velocityLevel;
    v->volume = volume;
    v->startFrequency = inst->filterFrequency;
    v->startResonance = inst->resonance;
    v->startAmount = inst->amount;
    // Starting on the base target keeps the smoothing in Mix from sweeping the filter at each note
    // start.
    v->smoothedDelay = inst->filterFrequency > 0 ? inst->filterFrequency : 0;
    v->pitchBend = cs != nullptr ? cs->pitchBend : 0;
    v->modulation = cs != nullptr ? cs->modulation : 0;
    v->lastModulation = -1;
    // An instrument position other than zero overrides the channel's pan; UpdateChannelPan keeps
    // to the same rule.
    v->stereoPosition = inst->stereoPosition != 0 ? inst->stereoPosition : (cs != nullptr ? cs->pan : 0);
    v->bits = sample->bits;
    v->channels = sample->channels;
    v->sustain = 0;
    v->instSustain = (inst->flags1 & kInstSustain) != 0;
    // A value no bend produces, so the first RecomputePitch does its work.
    v->lastPitch = 0x7FFFFFFF;

    // Curves.
    for (int c = 0; c < inst->curveCount; c++) {
        const Curve& curve = inst->curves[c];
        int32 x;
        if (curve.source == kPitc)
            x = note;
        else if (curve.source == kVolu)
            x = velocityLevel;
        else if (curve.source == kSamp)
            x = splitIndex;
        else if (curve.source == kModw)
            x = v->modulation;
        else
            continue;
        int32 y = CurveValue(curve, x);
        Envelope& e = v->envelope;
        switch (curve.target) {
        case kNvol:
            v->volume = v->volume * y >> 8;
            break;
        case kAlev: {
            // The attack level is taken to be the higher of the first two stages, since an
            // envelope may open with a stage that only sets its starting level.
            int idx = e.stages[1].level > e.stages[0].level ? 1 : 0;
            e.stages[idx].level = e.stages[idx].level * y >> 8;
            break;
        }
        case kAtim: {
            // A zero first time cannot be scaled, so the second stage is used instead.
            int idx = e.stages[0].time != 0 ? 0 : 1;
            e.stages[idx].time = int32(int64(e.stages[idx].time) * y >> 8);
            break;
        }
        case kSlev:
            for (int s = 1; s < kMaxStages; s++) {
                if (e.stages[s].kind == kSust) {
                    // A sustain level of zero or below is silence or a decay time, so the stage
                    // before it holds the level to scale. The search starts at 1 so that s - 1
                    // exists.
                    int idx = e.stages[s].level > 0 ? s : s - 1;
                    e.stages[idx].level = e.stages[idx].level * y >> 8;
                    break;
                }
            }
            break;
        case kRels:
            for (int s = 1; s < kMaxStages; s++) {
                if (e.stages[s].kind == kLast) {
                    // If the last stage takes no time, the stage before it carries the release.
                    int idx = e.stages[s].time > 0 ? s : s - 1;
                    e.stages[idx].time = int32(int64(e.stages[idx].time) * y >> 8);
                    break;
                }
            }
            break;
        case kSust:
            for (int s = 0; s < kMaxStages; s++) {
                if (e.stages[s].kind == kSust && e.stages[s].level < 0) {
                    // Scales the decay time of a negative sustain level: -200000 with y = 128
                    // becomes -100000, which halves the decay.
                    e.stages[s].level = int32(int64(e.stages[s].level) * y >> 8);
                    break;
                }
            }
            break;
        case kLpam:
            v->startAmount = v->startAmount * y >> 8;
            break;
        case kPitc:
            // Depth goes to the last pitch LFO, while PITF below changes the period of the first
            // one. The volume pair follows the same pattern.
            for (int l = v->lfoCount - 1; l >= 0; l--) {
                if (v->lfos[l].destination == kPitc) {
                    v->lfos[l].depth = v->lfos[l].depth * y >> 8;
                    break;
                }
            }
            break;
        case kPitf:
            for (int l = 0; l < v->lfoCount; l++) {
                if (v->lfos[l].destination == kPitc) {
                    v->lfos[l].period = v->lfos[l].period * y >> 8;
                    break;
                }
            }
            break;
        case kVolu:
            for (int l = v->lfoCount - 1; l >= 0; l--) {
                if (v->lfos[l].destination == kVolu) {
                    v->lfos[l].depth = v->lfos[l].depth * y >> 8;
                    break;
                }
            }
            break;
        case kVolf:
            for (int l = 0; l < v->lfoCount; l++) {
                if (v->lfos[l].destination == kVolu) {
                    v->lfos[l].period = v->lfos[l].period * y >> 8;
                    break;
                }
            }
            break;
        case kWave:
            // Starts playing y frames into the sample; a start outside the sample is ignored.
            if (y > 0 && y < v->frames)
                v->position = uint64(y) << 12;
            break;
        default:
            break;
        }
    }
    if (v->modulation == 0)
        v->lastModulation = 0;
    ApplyModulationCurves(v);
    v->lastModulation = v->modulation;
    RecomputePitch(engine, v);
    // Gains start at 0 when the envelope ramps in; else at the first level.
    if (!HasEnvelope(v->envelope) || v->envelope.stages[0].time == 0) {
        // No envelope call has run yet, so the level ComputeGains needs is set by hand.
        v->envelope.level = v->envelope.stages[0].level;
        v->currentLevel = v->envelope.level;
        ComputeGains(engine, v, &v->gainLeft, &v->gainRight);
        v->gainsSet = true;
    } else {
        v->gainLeft = v->gainRight = 0;
        v->gainsSet = true;
    }
    v->state = 32767;
}

// Releases the voices on the channel that hold this note, comparing notes with their transposition
// removed. The instrument and track are not used.
void NoteRelease(Song* song, int16 instrument, int16 channel, int16 note, int16 track)
{
    (void)instrument;
    (void)track;
    Engine* engine = gEngine;
    if (engine == nullptr)
        return;
    int16 transposition = (song != nullptr && (song->transposeChannels & (1u << channel))) ? song->transposition : 0;
    for (int i = 0; i < engine->maxSynthVoices; i++) {
        Voice* v = &engine->voices[i];
        if (v->state < 0 || v->channel != channel)
            continue;
        if (v->note - v->transposeAtStart != note - transposition)
            continue;
        const ChannelState* cs = v->song != nullptr ? &v->song->channels[channel] : nullptr;
        if (cs != nullptr && cs->sustain) {
            // The value 2 marks a key that is up while the pedal still holds the note.
            // UpdateChannelSustain releases it when the pedal rises.
            v->sustain = 2;
        } else if (v->state != 0) {
            v->state = 0;
            // A countdown outside 0 to 500 is replaced by 1, so a voice without an envelope ends
            // soon.
            if (v->releaseCountdown > 500 || v->releaseCountdown < 0)
                v->releaseCountdown = 1;
        }
    }
}

// Fades a voice to silence whatever its envelope says. It jumps to the LAST stage, makes that
// stage's level 0 and ramps there from the current level. Without a LAST stage, the current one is
// used.
static void ReleaseGently(Voice* v)
{
    v->state = 0;
    v->releaseCountdown = 2;
    v->sustain = 0;
    Envelope& e = v->envelope;
    for (int s = 0; s < kMaxStages; s++) {
        if (e.stages[s].kind == kLast) {
            e.stage = int16(s);
            break;
        }
    }
    e.stages[e.stage & 7].level = 0;
    e.startLevel = e.level;
    e.timeInStage = 0;
    // This mode keeps EnvelopeStep from making its own release jump, which could land on an
    // earlier RELS stage.
    e.mode = kRels;
}

// Fades the song's synth voices, or those of all songs when song is null.
void ReleaseSongNotes(Song* song)
{
    Engine* engine = gEngine;
    if (engine == nullptr)
        return;
    for (int i = 0; i < engine->maxSynthVoices; i++) {
        Voice* v = &engine->voices[i];
        if (v->state >= 0 && (song == nullptr || v->song == song))
            ReleaseGently(v);
    }
}

// Performs a normal release, through the envelope's own stages, on sounding voices of the song.
// Pedal marks are cleared too, so the pedal does not keep notes on.
void ReleaseHeldNotes(Song* song)
{
    Engine* engine = gEngine;
    if (engine == nullptr)
        return;
    for (int i = 0; i < engine->maxSynthVoices; i++) {
        Voice* v = &engine->voices[i];
        if (v->state <= 0 || v->song != song)
            continue;
        v->sustain = 0;
        v->state = 0;
        if (v->releaseCountdown > 500 || v->releaseCountdown < 0)
            v->releaseCountdown = 1;
    }
}

// Cuts the voices off at once, with no fade and no done hook. Use ReleaseSongNotes where a fade is
// wanted.
void FreeSongVoices(Song* song)
{
    Engine* engine = gEngine;
    if (engine == nullptr)
        return;
    for (int i = 0; i < engine->maxSynthVoices; i++) {
        Voice* v = &engine->voices[i];
        if (v->state >= 0 && (song == nullptr || v->song == song))
            FreeVoice(v);
    }
}

void ReleaseChannelNotes(Song* song, int16 channel)
{
    Engine* engine = gEngine;
    if (engine == nullptr)
        return;
    for (int i = 0; i < engine->maxSynthVoices; i++) {
        Voice* v = &engine->voices[i];
        if (v->state >= 0 && v->song == song && v->channel == channel)
            ReleaseGently(v);
    }
}

void ReleaseTrackNotes(Song* song, int16 track)
{
    Engine* engine = gEngine;
    if (engine == nullptr)
        return;
    for (int i = 0; i < engine->maxSynthVoices; i++) {
        Voice* v = &engine->voices[i];
        if (v->state >= 0 && v->song == song && v->track == track)
            ReleaseGently(v);
    }
}

// Calls f for each synth voice in use by this song and channel. Released voices, with state 0, are
// included, so their tails follow the controllers too.
template <typename F>
static void ForChannelVoices(Song* song, int16 channel, F f)
{
    Engine* engine = gEngine;
    if (engine == nullptr)
        return;
    for (int i = 0; i < engine->maxSynthVoices; i++) {
        Voice* v = &engine->voices[i];
        if (v->state >= 0 && v->song == song && v->channel == channel)
            f(v);
    }
}

// Only voices that fall silent need work here. Other changes reach the sound when ComputeGains
// next reads the channel.
void UpdateChannelVolume(Song* song, int16 channel)
{
    ForChannelVoices(song, channel, [&](Voice* v) {
        if (ChannelVolumeRule(song, channel, v->volume) <= 0)
            ReleaseGently(v);
    });
}

void UpdateChannelPan(Song* song, int16 channel)
{
    int16 pan = song->channels[channel].pan;
    ForChannelVoices(song, channel, [&](Voice* v) {
        if (v->instrument == nullptr || v->instrument->stereoPosition == 0)
            v->stereoPosition = pan;
    });
}

// Stores the new value only. ProcessVoice sees that it differs from lastModulation and applies the
// curves on the next slice.
void UpdateChannelModulation(Song* song, int16 channel)
{
    int16 m = song->channels[channel].modulation;
    ForChannelVoices(song, channel, [&](Voice* v) { v->modulation = m; });
}

void UpdateChannelPitchBend(Song* song, int16 channel)
{
    int32 b = song->channels[channel].pitchBend;
    ForChannelVoices(song, channel, [&](Voice* v) { v->pitchBend = b; });
}

void UpdateChannelSustain(Song* song, int16 channel)
{
    bool down = song->channels[channel].sustain;
    ForChannelVoices(song, channel, [&](Voice* v) {
        // Pedal down marks sounding voices with 1. Pedal up releases those that NoteRelease marked
        // 2 and clears the mark on the rest, whose keys are still down.
        if (down) {
            if (v->state != 0)
                v->sustain = 1;
        } else {
            if (v->sustain == 2) {
                v->state = 0;
                if (v->releaseCountdown > 500 || v->releaseCountdown < 0)
                    v->releaseCountdown = 1;
            }
            v->sustain = 0;
        }
    });
}

// Applies the same depth rule as NoteStart to voices already playing. Moving a voice across
// changes which pass of RenderSlice mixes it.
void UpdateChannelReverb(Song* song, int16 channel)
{
    int16 depth = song->channels[channel].reverbDepth;
    ForChannelVoices(song, channel, [&](Voice* v) {
        if (depth < 14)
            v->reverbBypass = true;
        else if (v->instrument != nullptr)
            v->reverbBypass = (v->instrument->flags1 & kInstReverbBypass) != 0;
    });
}

void UpdateSongVolume(Song* song)
{
    Engine* engine = gEngine;
    if (engine == nullptr)
        return;
    for (int i = 0; i < engine->maxSynthVoices; i++) {
        Voice* v = &engine->voices[i];
        if (v->state >= 0 && v->song == song && ChannelVolumeRule(song, v->channel, v->volume) <= 0)
            ReleaseGently(v);
    }
}

// Works out the 8-bit fixed-point factor that NoteStart applies to velocity. With 32 voices,
// mixLevel 8 and masterVolume 256, x is 131072, then 1024, and scaled 262144; dividing by 512
// gives a scale of 512, or 2.0. Notes already playing keep the volume they started with.
void ComputeVoiceScale(Engine* engine)
{
    int32 voices = engine->maxSynthVoices + engine->maxSampleVoices;
    int32 level = engine->mixLevel;
    if (voices <= 0 || level <= 0) {
        engine->scale = 0;
        return;
    }
    int64 x = int64(voices) * 16 * 256;
    if (level > 32)
        x *= 100;
    x /= int64(level) * 16;
    int64 scaled = (x * engine->masterVolume) & ~int64(0xFF);
    engine->scale = int32(scaled / (voices * 16));
}

static void RunSampleRamps(Engine* engine)
{
    // Sample voices sit after the synth voices in the same array.
    for (int i = engine->maxSynthVoices; i < engine->maxSynthVoices + engine->maxSampleVoices && i < kVoiceCount; i++) {
        Voice* v = &engine->voices[i];
        if (v->state < 0 || v->rampStep == 0)
            continue;
        // The accumulator is volume in 16.16. The step is subtracted, so a positive step fades
        // down and a negative one fades up.
        v->rampAccumulator -= v->rampStep;
        int32 level = v->rampAccumulator / 65536;
        bool atBound = false;
        if (level <= v->rampLower) {
            level = v->rampLower;
            atBound = true;
        }
        if (level >= v->rampUpper) {
            level = v->rampUpper;
            atBound = true;
        }
        v->volume = level;
        if (atBound) {
            // A zero step marks the ramp as finished. It is cleared before SampleStop, which is
            // called only if the ramp was to end the sound.
            v->rampStep = 0;
            if (v->rampStop)
                SampleStop(i);
        }
    }
}

// Renders one slice into the accumulators. Voices with reverb are mixed first, then the effects
// run over them, and bypassing voices are added last so they stay dry. Songs advance after mixing,
// so the notes they start are heard from the next slice on. A paused engine leaves the
// accumulators untouched.
void RenderSlice(Engine* engine)
{
    if (engine->paused)
        return;
    engine->busy++;
    // Read after the count went up: a song retired before it is seen.
    const Song* retiring = engine->retiring.load();
    int frames = engine->sliceFrames;
    memset(engine->left, 0, sizeof(int32) * size_t(frames));
    memset(engine->right, 0, sizeof(int32) * size_t(frames));
    int total = engine->maxSynthVoices + engine->maxSampleVoices;
    if (total > kVoiceCount)
        total = kVoiceCount;
    for (int i = 0; i < total; i++) {
        Voice* v = &engine->voices[i];
        // Voices of the song being retired are skipped in both passes, so their song is not read
        // through them.
        if (v->state >= 0 && !v->reverbBypass && (retiring == nullptr || v->song != retiring))
            ProcessVoice(engine, v);
    }
    if (engine->reverbBuffer != nullptr && engine->reverbType > 1)
        RunReverb(engine);
    if (engine->stereo && engine->postFilter)
        RunPostFilter(engine);
    for (int i = 0; i < total; i++) {
        Voice* v = &engine->voices[i];
        if (v->state >= 0 && v->reverbBypass && (retiring == nullptr || v->song != retiring))
            ProcessVoice(engine, v);
    }
    AdvanceSongs(engine);
    RunSampleRamps(engine);
    engine->busy--;
}

// Adds the slice to the caller's 16-bit stereo buffer and returns the frames written, or 0 for
// other output formats. The buffer must already hold silence or other sound. Room for sliceFrames
// × upsample frames is needed; whatever does not fit is left out.
int32 ConvertSlice(Engine* engine, int16* buffer, int32 roomFrames)
{
    if (!engine->output16 || !engine->stereo)
        return 0;
    int32 frames = engine->sliceFrames;
    int factor = engine->upsample < 1 ? 1 : engine->upsample;
    int32 out = 0;
    auto add = [&](int32 index, int32 l, int32 r) {
        int32 a = buffer[2 * index] + l;
        int32 b = buffer[2 * index + 1] + r;
        // The sum is clipped to 16 bits, since wrapping around would be heard as a loud click.
        buffer[2 * index] = int16(a < -32768 || a > 32767 ? (a <= 0 ? -32768 : 32767) : a);
        buffer[2 * index + 1] = int16(b < -32768 || b > 32767 ? (b <= 0 ? -32768 : 32767) : b);
    };
    for (int32 f = 0; f < frames && out + factor <= roomFrames; f++) {
        int32 l = engine->left[f] >> 9, r = engine->right[f] >> 9;
        // The last frame is kept in the engine between calls, so interpolation runs smoothly from
        // one slice into the next.
        int32 pl = engine->previousLeft, pr = engine->previousRight;
        if (factor == 1) {
            add(out++, l, r);
        } else if (factor == 2) {
            add(out++, (pl + l) >> 1, (pr + r) >> 1);
            add(out++, l, r);
        } else {
            // Each source frame becomes four, at quarter steps from the previous one: going from 0
            // to 400 writes 100, 200, 300 and 400.
            add(out++, pl + ((l - pl) >> 2), pr + ((r - pr) >> 2));
            add(out++, pl + ((l - pl) >> 1), pr + ((r - pr) >> 1));
            add(out++, pl + ((3 * (l - pl)) >> 2), pr + ((3 * (r - pr)) >> 2));
            add(out++, l, r);
        }
        engine->previousLeft = l;
        engine->previousRight = r;
    }
    return out;
}

}  // namespace eng
