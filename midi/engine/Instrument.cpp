// The instrument store: 'INST' records with their key splits, envelope,
// LFOs, curves and filter; samples from 'snd ', 'csnd' and 'esnd' resources
// decoded into plain 8-bit or 16-bit data; use counts and the sample cache.
// Every field read from a resource is checked against its length.
#include "EngineInternal.h"

#include <math.h>
#include <string.h>

namespace eng {

namespace {

// Turns instrument and sound resources into records the engine can play, and shares decoded
// samples between them. LoadInstrument and LoadInstrumentFromData parse a record with
// ParseInstrument; AttachSample, called directly or through LoadSplits, then gets the audio from
// LoadSample, which decodes it with ParseSound. The shared state sits in gEngine: the instruments
// table counts uses per load, and sampleCache counts one use per attached record. A load is given
// back with UnloadInstrument, which stops the voices before the record is freed. FlushInstruments
// switches a cache mode in which unloading is refused and samples stay at zero uses; turning it
// off empties both tables.
constexpr uint32 kInst = FourCC("INST");
constexpr uint32 kSnd = FourCC("snd ");
constexpr uint32 kCsnd = FourCC("csnd");
constexpr uint32 kEsnd = FourCC("esnd");
constexpr uint32 kLast = FourCC("LAST");
constexpr uint32 kDefaultRate = 0x56EE8BA3;

// Clears bit 0x20 in each of the four bytes, so 'lpgf' and 'LPGF' compare equal. Digits and spaces
// change as well, so the tags compared with the result must be upper-case letters.
uint32 Upper(uint32 tag) { return tag & ~0x20202020u; }

// Big-endian cursor over bytes it does not own. A read past the end clears ok, returns zero and
// leaves pos where it was. Nothing sets ok again, so later reads fail too, and a caller may read
// several fields and test ok once.
struct Reader {
    const uint8* data;
    uint32 length;
    uint32 pos;
    bool ok = true;

    // Subtracting from length, once pos <= length is known, avoids the wrap that pos + n could
    // suffer for a huge n. The test itself does not clear ok.
    bool Has(uint32 n) const { return ok && pos <= length && n <= length - pos; }
    uint8 U8()
    {
        if (!Has(1)) {
            ok = false;
            return 0;
        }
        return data[pos++];
    }
    uint16 U16()
    {
        if (!Has(2)) {
            ok = false;
            return 0;
        }
        uint16 v = ReadBE16(data + pos);
        pos += 2;
        return v;
    }
    uint32 U32()
    {
        if (!Has(4)) {
            ok = false;
            return 0;
        }
        uint32 v = ReadBE32(data + pos);
        pos += 4;
        return v;
    }
    void Skip(uint32 n)
    {
        if (!Has(n))
            ok = false;
        else
            pos += n;
    }
};

// Fills the whole stage array, so stages that ReadStages does not overwrite hold a kLast entry at
// the given level and not stray data.
void DefaultEnvelope(Envelope& e, int32 level)
{
    memset(&e, 0, sizeof(e));
    for (int s = 0; s < kMaxStages; s++)
        e.stages[s] = {level, 0, kLast};
    e.decay = 65536;
}

// Reads a count byte, then 12 bytes per stage. A count above kMaxStages is refused before the
// loop, which keeps the writes inside e.stages. On short data the stages may be half filled, so
// callers must drop the envelope when this returns false.
bool ReadStages(Reader& r, Envelope& e)
{
    uint8 n = r.U8();
    if (!r.ok || n > kMaxStages)
        return false;
    for (int s = 0; s < n; s++) {
        e.stages[s].level = int32(r.U32());
        e.stages[s].time = int32(r.U32());
        e.stages[s].kind = r.U32();
    }
    return r.ok;
}

// Reads tagged records and adds them to inst. It reports no failure: a break keeps the records
// already stored. Data with no marker, or cut off before the record count, returns early and gets
// no default modulation.
void ParseExtended(Reader& r, Instrument* inst)
{
    // The extended data starts after the first 0x8000 past the splits.
    while (r.Has(2) && ReadBE16(r.data + r.pos) != 0x8000)
        r.pos++;
    if (!r.Has(2))
        return;
    r.Skip(2);
    r.Skip(2);
    // Two runs of bytes, each led by its own length byte, are stepped over; a run of length 5
    // takes 6 bytes.
    for (int t = 0; t < 2; t++)
        r.Skip(r.U8());
    r.Skip(12);
    // The count is signed, so a byte of 128 or more turns negative and no record is read.
    int8 count = int8(r.U8());
    if (!r.ok)
        return;
    bool noDefault = false;
    for (int c = 0; c < count && r.ok; c++) {
        uint32 tag = Upper(r.U32());
        if (!r.ok)
            break;
        if (tag == FourCC("ADSR")) {
            // Read into a local, so a broken ADSR record leaves the envelope set by
            // ParseInstrument in place.
            Envelope e;
            DefaultEnvelope(e, 4096);
            if (!ReadStages(r, e))
                break;
            inst->envelope = e;
        } else if (tag == FourCC("CURV")) {
            // A full table ends the parse, because the rest of this record has not been stepped
            // over and the next tag could not be found.
            if (inst->curveCount >= kMaxCurves)
                break;
            Curve& curve = inst->curves[inst->curveCount];
            curve.source = r.U32();
            curve.target = r.U32();
            uint8 n = r.U8();
            if (!r.ok || n > kMaxStages)
                break;
            for (int p = 0; p < n; p++) {
                curve.points[p].x = r.U8();
                curve.points[p].y = int16(r.U16());
            }
            if (!r.ok)
                break;
            // A closing point at x 127 repeats the last y: the points (0,0) and (64,128) gain
            // (127,128) and count becomes 3. An empty curve becomes the single point (127,256).
            curve.points[n].x = 127;
            curve.points[n].y = n > 0 ? curve.points[n - 1].y : 256;
            curve.count = int16(n + 1);
            // Counted once the record is complete, so a curve cut short stays outside curveCount.
            inst->curveCount++;
        } else if (tag == FourCC("DMOD")) {
            noDefault = true;
        } else if (tag == FourCC("LPGF")) {
            inst->filterFrequency = int32(r.U32());
            inst->resonance = int32(r.U32());
            inst->amount = int32(r.U32());
        } else if (tag == FourCC("VOLU") || tag == FourCC("PITC") || tag == FourCC("SPAN") || tag == FourCC("LPAM") ||
            tag == FourCC("LPFR") || tag == FourCC("LPRE")) {
            if (inst->lfoCount >= kMaxLfos)
                break;
            Lfo& lfo = inst->lfos[inst->lfoCount];
            memset(&lfo, 0, sizeof(lfo));
            // Defaults go in first because the record may carry fewer stages than the array holds,
            // or none.
            DefaultEnvelope(lfo.envelope, 65536);
            if (!ReadStages(r, lfo.envelope))
                break;
            lfo.period = int32(r.U32());
            lfo.shape = r.U32();
            lfo.offset = int32(r.U32());
            lfo.depth = int32(r.U32());
            lfo.destination = tag;
            if (!r.ok)
                break;
            inst->lfoCount++;
        } else {
            // An unknown tag is taken to carry four bytes of data, and the next tag is read right
            // after them.
            r.Skip(4);
        }
    }
    // Without a DMOD record, a MODW curve and a sine LFO on PITC are added as a pair; both limits
    // are tested first so that neither goes in without the other. The three points match what a
    // CURV record holding (0,0) and (127,256) would give.
    if (!noDefault && inst->lfoCount < 5 && inst->curveCount < 4) {
        Curve& curve = inst->curves[inst->curveCount++];
        curve.source = FourCC("MODW");
        curve.target = FourCC("PITC");
        curve.points[0] = {0, 0};
        curve.points[1] = {127, 256};
        curve.points[2] = {127, 256};
        curve.count = 3;
        Lfo& lfo = inst->lfos[inst->lfoCount++];
        memset(&lfo, 0, sizeof(lfo));
        DefaultEnvelope(lfo.envelope, 65536);
        lfo.period = 180000;
        lfo.shape = FourCC("SINE");
        lfo.offset = 0;
        lfo.depth = 64;
        lfo.destination = FourCC("PITC");
    }
}

// Change of the step index for each 4-bit code: magnitudes 0 to 3 lower it by one, 4 to 7 raise it
// by 2 to 8. The sign bit has no effect, so the two halves are equal.
const int8 kImaIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
// One step size for each index from 0 to 88; DecodeIma4 clamps its index to that range before the
// next lookup.
const int16 kImaStep[89] = {7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60,
    66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598,
    658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026,
    4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350,
    22385, 24623, 27086, 29794, 32767};

// Both signs of the id match because ApplyRescale negates the id of a sample it has changed.
// Without this a rescaled sample would be loaded again into a second entry.
Sample* FindCached(int16 id)
{
    Engine* engine = gEngine;
    for (int i = 0; i < kInstrumentCount; i++) {
        Sample& s = engine->sampleCache[i];
        if (s.block != nullptr && (s.id == id || s.id == -id))
            return &s;
    }
    return nullptr;
}

// Returns the first free entry without reserving it; it stays free until a caller stores a sample
// with a block in it. Null means the cache is full.
Sample* FreeCacheEntry()
{
    Engine* engine = gEngine;
    for (int i = 0; i < kInstrumentCount; i++) {
        if (engine->sampleCache[i].block == nullptr)
            return &engine->sampleCache[i];
    }
    return nullptr;
}

// Zeroing the entry after its block is freed makes block null, which is how FindCached and
// FreeCacheEntry recognise an empty entry.
void FreeSampleEntry(Sample* s)
{
    EngDisposePtr(s->block);
    memset(s, 0, sizeof(*s));
}

Instrument* NewInstrumentRecord() { return (Instrument*)EngNewPtr(sizeof(Instrument)); }

// Gives back the sample use that each sub holds, then frees the subs, the table and the record.
// Subs are disposed of directly since MakeSub leaves them no splits of their own. Stopping voices
// and clearing the engine's slot is up to the caller.
void FreeInstrumentRecord(Instrument* inst)
{
    if (inst == nullptr)
        return;
    if (inst->split && inst->splits != nullptr) {
        for (int s = 0; s < inst->splitCount; s++) {
            Instrument* sub = inst->splits[s].sub;
            if (sub != nullptr) {
                ReleaseSample(sub->sample);
                EngDisposePtr(sub);
            }
        }
        EngDisposePtr(inst->splits);
    }
    ReleaseSample(inst->sample);
    EngDisposePtr(inst);
}

// Scales 8-bit mono data in place, inside the shared cache entry. A nonzero id is negated, 300
// becoming -300, which marks the data as done: a later attach of the same entry returns at the
// first test and does not scale it twice.
void ApplyRescale(Instrument* inst, Sample* sample)
{
    if (!(inst->flags2 & kInstRescale) || sample->bits != 8 || sample->channels != 1 || sample->id < 0)
        return;
    if (inst->rescaleNumerator == 0 || inst->rescaleDenominator == 0 ||
        inst->rescaleNumerator == inst->rescaleDenominator)
        return;
    uint8 table[256];
    BuildRescaleTable(inst->rescaleNumerator, inst->rescaleDenominator, table);
    uint8* d = (uint8*)sample->data;
    for (int32 i = 0; i < sample->frames; i++)
        d[i] = table[d[i]];
    sample->id = int32(-sample->id);
    if (sample->id == 0)
        sample->id = 0;
}

// Loads the sample of a sub-instrument or single-sample instrument.
bool AttachSample(Instrument* inst, Instrument* owner, int16 id)
{
    // Takes one use of the cache entry, which ReleaseSample gives back when the record is freed.
    Sample* s = LoadSample(id);
    if (s == nullptr)
        return false;
    inst->sample = s;
    inst->releaseCount = 8;
    // The flag and ratio come from owner, which for a split is the parent record.
    ApplyRescale(owner, s);
    if (s->channels == 2 && gEngine != nullptr)
        gEngine->stereoSamplesLoaded = true;
    return true;
}

// Copies the parent's settings, then clears the splits, which belong to the parent alone, and the
// sample, which AttachSample fills in.
Instrument* MakeSub(const Instrument* parent)
{
    Instrument* sub = NewInstrumentRecord();
    if (sub == nullptr)
        return nullptr;
    *sub = *parent;
    sub->split = false;
    sub->splits = nullptr;
    sub->splitCount = 0;
    sub->sample = nullptr;
    sub->uses = 0;
    sub->releaseCount = 8;
    return sub;
}

// The usage map has 128 bits per instrument, so note 60 of instrument 2 is bit 316. A null map
// counts the split as used. Both ends of the key range are inclusive.
bool SplitUsed(const Instrument* inst, const Split& split, int16 number, const uint8* usage)
{
    if (usage == nullptr)
        return true;
    for (int note = 0; note < 128; note++) {
        if (!BitTest(usage, uint32(number) * 128 + uint32(note)))
            continue;
        // A nonzero rootKey shifts the note before it is matched: with rootKey 48, note 50 is
        // looked up as key 62, while rootKey 60 changes nothing.
        int k = inst->rootKey != 0 ? note - inst->rootKey + 60 : note;
        if (k >= split.low && k <= split.high)
            return true;
    }
    return false;
}

// Loads the samples of the splits the usage asks for; false when one fails.
bool LoadSplits(Instrument* inst, int16 number, const uint8* usage)
{
    // Splits that already have a sub are passed over, so a second call with another usage map adds
    // just the missing ones. On failure the subs made so far stay with inst, where
    // FreeInstrumentRecord finds them.
    for (int s = 0; s < inst->splitCount; s++) {
        Split& split = inst->splits[s];
        if (split.sub != nullptr || !SplitUsed(inst, split, number, usage))
            continue;
        Instrument* sub = MakeSub(inst);
        if (sub == nullptr)
            return false;
        if (!AttachSample(sub, inst, split.sampleId)) {
            // The sub holds no sample at this point, so freeing the bare record is enough.
            EngDisposePtr(sub);
            return false;
        }
        split.sub = sub;
    }
    return true;
}

}  // namespace

// Expands G.711 mu-law. The byte is stored inverted, and the bias 0x84 is part of the value before
// the shift and taken off after it: 0xFF gives 132 - 132 = 0, and 0x00 gives ((120 + 132) << 7) -
// 132, negated to -32124.
int16 MulawToLinear(uint8 byte)
{
    uint8 u = uint8(~byte);
    int sign = u & 0x80, exponent = (u >> 4) & 7, mantissa = u & 0x0F;
    int value = ((mantissa << 3) + 0x84) << exponent;
    value -= 0x84;
    return int16(sign ? -value : value);
}

// Each 34-byte packet holds 64 samples of one channel, and stereo packets alternate between the
// channels. The two leading bytes are skipped; predictor and index carry over from packet to
// packet instead. Stereo callers must pass an even packet count, and out needs room for 64 samples
// per packet.
void DecodeIma4(const uint8* in, int32 packets, int16 channels, int16* out)
{
    int32 predictor[2] = {0, 0};
    int32 index[2] = {0, 0};
    int32 framesPerChannel = channels == 2 ? (packets / 2) * 64 : packets * 64;
    (void)framesPerChannel;
    for (int32 p = 0; p < packets; p++) {
        int ch = channels == 2 ? (p & 1) : 0;
        int32 group = channels == 2 ? p / 2 : p;
        const uint8* packet = in + size_t(p) * 34 + 2;
        for (int n = 0; n < 64; n++) {
            uint8 byte = packet[n / 2];
            int nibble = (n & 1) ? byte >> 4 : byte & 15;
            int32 step = kImaStep[index[ch]];
            // Rebuilds the difference from the code bits on a base of an eighth of the step. At
            // index 0 the step is 7, so code 7 gives 0 + 7 + 3 + 1 = 11; the index then moves to
            // 8, where the step is 16.
            int32 diff = step >> 3;
            if (nibble & 4)
                diff += step;
            if (nibble & 2)
                diff += step >> 1;
            if (nibble & 1)
                diff += step >> 2;
            predictor[ch] += (nibble & 8) ? -diff : diff;
            // Clamping before the cast to int16 stops a loud passage from wrapping to the opposite
            // sign.
            if (predictor[ch] > 32767)
                predictor[ch] = 32767;
            if (predictor[ch] < -32768)
                predictor[ch] = -32768;
            index[ch] += kImaIndex[nibble];
            if (index[ch] < 0)
                index[ch] = 0;
            if (index[ch] > 88)
                index[ch] = 88;
            // Interleaves the channels: stereo packet 3 is group 1 of channel 1, so its sample 5
            // lands at (64 + 5) * 2 + 1 = 139.
            out[(size_t(group) * 64 + n) * channels + ch] = int16(predictor[ch]);
        }
    }
}

// Maps each unsigned 8-bit value by its distance from the midpoint 128, rounding halves away from
// zero. At a ratio of 2/1, 100 gives 56 and is stored as 184, while 10 gives 236, is limited to
// 127 and stored as 255. The denominator must not be zero, which ApplyRescale checks.
void BuildRescaleTable(int16 numerator, int16 denominator, uint8* table)
{
    for (int v = 0; v < 256; v++) {
        double exact = double(128 - v) * numerator / denominator;
        int32 r = int32(exact < 0 ? -floor(-exact + 0.5) : floor(exact + 0.5));
        if (r > 127)
            r = 127;
        table[v] = r < -128 ? 0 : uint8(r - 128);
    }
}

// Decodes a plain 'snd ' image into a new block that sample owns on success. Id and uses are left
// to the caller, who must also zero sample first: on an error block is not set, yet the callers
// still pass it to EngDisposePtr.
int32 ParseSound(const uint8* data, uint32 length, Sample* sample)
{
    Reader r{data, length, 0};
    uint16 format = r.U16();
    // Format 1 has a list of 6-byte entries ahead of the 8-byte commands, format 2 a single 2-byte
    // field. The commands are skipped unread, and the sound header is expected directly after
    // them.
    if (format == 1) {
        uint16 a = r.U16();
        r.Skip(uint32(a) * 6);
        uint16 b = r.U16();
        r.Skip(uint32(b) * 8);
    } else if (format == 2) {
        r.Skip(2);
        uint16 b = r.U16();
        r.Skip(uint32(b) * 8);
    } else {
        return kEngBadInstrument;
    }
    if (!r.ok || !r.Has(22))
        return kEngBadInstrument;
    const uint8* h = data + r.pos;
    uint32 room = length - r.pos;
    sample->rate = kDefaultRate;
    sample->bits = 8;
    sample->channels = 1;
    sample->baseNote = 60;
    sample->loopStart = sample->loopEnd = 0;
    uint8 encoding = h[20];
    uint32 frames = 0, channels = 1, bits = 8;
    const uint8* raw = nullptr;
    uint32 rawRoom = 0;
    uint32 loopStart = ReadBE32(h + 12), loopEnd = ReadBE32(h + 16);
    sample->rate = ReadBE32(h + 8);
    sample->baseNote = h[21];
    if (encoding == 0) {
        frames = ReadBE32(h + 4);
        raw = h + 22;
        rawRoom = room - 22;
        // Bounding frames by the bytes present keeps both the allocation and the copy within the
        // size of the resource.
        if (frames > rawRoom)
            return kEngBadInstrument;
        uint8* out = (uint8*)EngNewPtr(long(frames));
        if (out == nullptr)
            return kEngNoMemory;
        memcpy(out, raw, frames);
        sample->data = sample->block = out;
    } else if (encoding == 0xFF) {
        // This header takes 64 bytes, more than the 22 tested above. Its frame count sits at
        // offset 22, because offset 4 holds the channel count here.
        if (room < 64)
            return kEngBadInstrument;
        channels = ReadBE32(h + 4);
        frames = ReadBE32(h + 22);
        bits = ReadBE16(h + 48);
        if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16))
            return kEngBadInstrument;
        raw = h + 64;
        rawRoom = room - 64;
        // The product is 64-bit so it cannot wrap: 0x80000000 stereo 16-bit frames make 2^33
        // bytes, which 32 bits would turn into 0 and let through.
        uint64 bytes = uint64(frames) * channels * (bits / 8);
        if (bytes > rawRoom)
            return kEngBadInstrument;
        uint8* out = (uint8*)EngNewPtr(long(bytes));
        if (out == nullptr)
            return kEngNoMemory;
        if (bits == 16) {
            int16* o = (int16*)out;
            for (uint64 i = 0; i < bytes / 2; i++)
                o[i] = int16(ReadBE16(raw + 2 * i));
        } else {
            memcpy(out, raw, bytes);
        }
        sample->data = sample->block = out;
    } else if (encoding == 0xFE) {
        if (room < 64)
            return kEngBadInstrument;
        uint32 dataPos = ReadBE32(h + 0);
        channels = ReadBE32(h + 4);
        uint32 packets = ReadBE32(h + 22);
        uint32 fmt = ReadBE32(h + 40);
        bool want8 = (h[44] & 0x80) != 0;
        int16 compression = int16(ReadBE16(h + 56));
        bits = ReadBE16(h + 62);
        if (channels != 1 && channels != 2)
            return kEngBadInstrument;
        if (dataPos == 0) {
            raw = h + 64;
            rawRoom = room - 64;
        } else {
            // A nonzero dataPos counts from the sound header, not from the start of the resource.
            // The 64-bit sum makes a huge value fail the test where a 32-bit one could wrap.
            uint64 at = uint64(h - data) + dataPos;
            if (at > length)
                return kEngBadInstrument;
            raw = data + at;
            rawRoom = uint32(length - at);
        }
        if (compression == 3 || compression == 4) {
            uint64 out = uint64(packets) * 6 * channels;
            if (out > uint64(rawRoom) * 6 + 6)
                return kEngBadInstrument;
            uint8* o = (uint8*)EngNewPtr(long(out));
            if (o == nullptr)
                return kEngNoMemory;
            memset(o, 128, out);
            frames = uint32(out / channels);
            bits = 8;
            sample->data = sample->block = o;
        } else if (fmt == FourCC("ima4")) {
            uint64 need = uint64(packets) * 34;
            if (need > rawRoom)
                return kEngBadInstrument;
            // The packet count covers both channels, and an odd last stereo packet is dropped: 7
            // packets give 3 per channel, or 192 frames, and 6 are decoded.
            int32 perChannel = int32(channels == 2 ? packets / 2 : packets);
            frames = uint32(perChannel) * 64;
            int16* pcm = (int16*)EngNewPtr(long(uint64(frames) * channels * 2));
            if (pcm == nullptr)
                return kEngNoMemory;
            DecodeIma4(raw, channels == 2 ? perChannel * 2 : perChannel, int16(channels), pcm);
            // Keeps the high byte and moves it to unsigned form: -32768 becomes 0, 0 becomes 128
            // and 32767 becomes 255. The 16-bit buffer is freed on both ways out.
            if (want8) {
                uint8* o = (uint8*)EngNewPtr(long(uint64(frames) * channels));
                if (o == nullptr) {
                    EngDisposePtr(pcm);
                    return kEngNoMemory;
                }
                for (uint64 i = 0; i < uint64(frames) * channels; i++)
                    o[i] = uint8((pcm[i] >> 8) - 128);
                EngDisposePtr(pcm);
                sample->data = sample->block = o;
                bits = 8;
            } else {
                sample->data = sample->block = pcm;
                bits = 16;
            }
        } else if (fmt == FourCC("ulaw")) {
            // One byte holds one sample, so packets is the frame count, and the output takes twice
            // the size of the input.
            uint64 count = uint64(packets) * channels;
            if (count > rawRoom)
                return kEngBadInstrument;
            frames = packets;
            int16* pcm = (int16*)EngNewPtr(long(count * 2));
            if (pcm == nullptr)
                return kEngNoMemory;
            for (uint64 i = 0; i < count; i++)
                pcm[i] = MulawToLinear(raw[i]);
            sample->data = sample->block = pcm;
            bits = 16;
        } else {
            // Data with another format tag is copied as plain samples, and a sample size other
            // than 8 or 16 is read as 8.
            if (bits != 8 && bits != 16)
                bits = 8;
            frames = packets;
            uint64 bytes = uint64(frames) * channels * (bits / 8);
            if (bytes > rawRoom)
                return kEngBadInstrument;
            uint8* o = (uint8*)EngNewPtr(long(bytes));
            if (o == nullptr)
                return kEngNoMemory;
            if (bits == 16) {
                for (uint64 i = 0; i < bytes / 2; i++)
                    ((int16*)o)[i] = int16(ReadBE16(raw + 2 * i));
            } else {
                memcpy(o, raw, bytes);
            }
            sample->data = sample->block = o;
        }
    } else {
        return kEngBadInstrument;
    }
    sample->frames = int32(frames);
    sample->channels = int16(channels);
    sample->bits = int16(bits);
    sample->byteSize = int32(EngGetPtrSize(sample->block));
    // The loop stays at zero unless it is in order, lies inside the decoded frames and spans at
    // least 20 of them: 100 to 120 is kept, 100 to 119 is dropped.
    if (loopStart < loopEnd && loopEnd <= frames && loopEnd - loopStart >= 20) {
        sample->loopStart = int32(loopStart);
        sample->loopEnd = int32(loopEnd);
    }
    return kEngOk;
}

// ParseSound copies the audio into a block of its own, so a temporary plain buffer can go as soon
// as it returns, whether or not it succeeded.
static int32 DecodeSampleResource(uint32 type, const uint8* data, uint32 length, Sample* out)
{
    if (type == kCsnd) {
        size_t size = 0;
        void* plain = Decompress(data, length, &size, true);
        if (plain == nullptr)
            return kEngBadInstrument;
        int32 code = ParseSound((const uint8*)plain, uint32(size), out);
        EngDisposePtr(plain);
        return code;
    }
    if (type == kEsnd) {
        // Descrambling works on a copy, since data is const and belongs to the caller.
        void* copy = EngNewPtr(long(length));
        if (copy == nullptr)
            return kEngNoMemory;
        memcpy(copy, data, length);
        Descramble(copy, length);
        int32 code = ParseSound((const uint8*)copy, length, out);
        EngDisposePtr(copy);
        return code;
    }
    return ParseSound(data, length, out);
}

// Returns a cache entry with one use added, which the caller must give back through ReleaseSample,
// or null on failure.
Sample* LoadSample(int16 id)
{
    if (gEngine == nullptr)
        return nullptr;
    Sample* cached = FindCached(id);
    if (cached != nullptr) {
        cached->uses++;
        return cached;
    }
    // Found before the resource is read, so a full cache fails without any decoding.
    Sample* entry = FreeCacheEntry();
    if (entry == nullptr)
        return nullptr;
    // The first type that has this id wins: 'csnd', then 'esnd', then 'snd '. If that one does not
    // decode, the load fails and the remaining types are not tried.
    for (uint32 type : {kCsnd, kEsnd, kSnd}) {
        uint32 length = 0;
        bool owned = false;
        void* data = GetResource(type, id, &length, &owned);
        if (data == nullptr)
            continue;
        Sample s;
        memset(&s, 0, sizeof(s));
        int32 code = DecodeSampleResource(type, (const uint8*)data, length, &s);
        if (owned)
            EngDisposePtr(data);
        if (code != kEngOk) {
            EngDisposePtr(s.block);
            return nullptr;
        }
        s.id = id;
        s.uses = 1;
        *entry = s;
        return entry;
    }
    return nullptr;
}

// At zero uses the block is freed and the entry cleared, so the caller must drop its pointer.
// While cacheKeep is set the entry stays at zero uses, and a later LoadSample finds it again.
void ReleaseSample(Sample* sample)
{
    if (sample == nullptr || gEngine == nullptr)
        return;
    if (sample->uses > 0)
        sample->uses--;
    if (sample->uses == 0 && !gEngine->cacheKeep)
        FreeSampleEntry(sample);
}

// Puts a sample into the cache straight from memory. Decoding comes first, so bad data leaves an
// existing entry as it was. A new entry starts at zero uses, since no instrument holds it yet.
int32 StoreSample(int16 id, uint32 type, const uint8* data, uint32 length)
{
    if (gEngine == nullptr)
        return kEngNoMemory;
    Sample s;
    memset(&s, 0, sizeof(s));
    int32 code = DecodeSampleResource(type, data, length, &s);
    if (code != kEngOk) {
        EngDisposePtr(s.block);
        return code;
    }
    s.id = id;
    Sample* old = FindCached(id);
    if (old != nullptr) {
        // Instruments that point at the entry keep it: swap the data under it.
        EngDisposePtr(old->block);
        // The count must survive the swap, or the first release would free data that other
        // instruments still use.
        s.uses = old->uses;
        *old = s;
        return kEngOk;
    }
    Sample* entry = FreeCacheEntry();
    if (entry == nullptr) {
        EngDisposePtr(s.block);
        return kEngNoMemory;
    }
    s.uses = 0;
    *entry = s;
    return kEngOk;
}

// Fills inst from a 14-byte header, 8 bytes per split and optional extended data; no sample is
// loaded. The header's sample id comes back in inst->number, which the caller must read before
// storing the real number there. On false the splits may already be allocated, and the caller
// frees them.
bool ParseInstrument(const uint8* data, uint32 length, Instrument* inst)
{
    Reader r{data, length, 0};
    int16 sampleId = int16(r.U16());
    inst->rootKey = int16(r.U16());
    inst->stereoPosition = int8(r.U8());
    inst->flags1 = r.U8();
    inst->flags2 = r.U8();
    inst->rescaleIndex = r.U8();
    inst->rescaleNumerator = int16(r.U16());
    inst->rescaleDenominator = int16(r.U16());
    uint16 splits = r.U16();
    if (!r.ok)
        return false;
    DefaultEnvelope(inst->envelope, 4096);
    inst->envelope.level = 4096;
    inst->releaseCount = 8;
    inst->splitCount = 0;
    // A count of one or zero makes a single-sample instrument, which uses the sample id from the
    // header.
    inst->split = splits > 1;
    if (inst->split) {
        // Testing the whole table here means the reads in the loop cannot run short, and nothing
        // is allocated for a count the data cannot back.
        if (!r.Has(uint32(splits) * 8))
            return false;
        inst->splits = (Split*)EngNewPtr(long(splits) * long(sizeof(Split)));
        if (inst->splits == nullptr)
            return false;
        inst->splitCount = int16(splits);
        for (int s = 0; s < splits; s++) {
            Split& split = inst->splits[s];
            split.low = r.U8();
            split.high = r.U8();
            split.root = int16(r.U16());
            split.sampleId = int16(r.U16());
            r.Skip(2);
        }
    } else {
        // A single split's record still stands in the data.
        r.Skip(uint32(splits) * 8);
        if (!r.ok)
            return false;
    }
    inst->sample = nullptr;
    inst->splits = inst->split ? inst->splits : nullptr;
    inst->rescaleIndex = inst->rescaleIndex;
    // The reader now stands just past the splits, where the marker scan begins. Damaged extended
    // data does not reject the instrument, as no result is checked.
    if (inst->flags1 & kInstExtended)
        ParseExtended(r, inst);
    // The sample id of a single-sample instrument rides in releaseCount's
    // neighbour until the sample is attached.
    inst->number = sampleId;
    return true;
}

// Installs an instrument from memory in place of the one in the slot. The new record is complete
// before the old one is touched, so a failure leaves the old one playing, and samples that both
// use stay cached during the exchange.
int32 LoadInstrumentFromData(int16 number, const uint8* data, uint32 length, const uint8* usage)
{
    Engine* engine = gEngine;
    if (engine == nullptr)
        return kEngNoMemory;
    if (number < 0 || number >= kInstrumentCount)
        return kEngBadParameter;
    Instrument* inst = NewInstrumentRecord();
    if (inst == nullptr)
        return kEngNoMemory;
    if (!ParseInstrument(data, length, inst)) {
        EngDisposePtr(inst->splits);
        EngDisposePtr(inst);
        return kEngBadInstrument;
    }
    int16 sampleId = inst->number;
    inst->number = number;
    bool ok = inst->split ? LoadSplits(inst, number, usage) : AttachSample(inst, inst, sampleId);
    if (!ok) {
        FreeInstrumentRecord(inst);
        return kEngBadInstrument;
    }
    Instrument* old = engine->instruments[number];
    // The old count carries over, plus one for this load, so earlier loaders can still unload: 2
    // uses become 3.
    inst->uses = old != nullptr ? old->uses + 1 : 1;
    if (old != nullptr) {
        // Voices still playing the old record are stopped before it goes.
        for (int i = 0; i < kVoiceCount; i++) {
            Voice* v = &engine->voices[i];
            if (v->state >= 0 && v->instrumentNumber == number && v->channel != kSampleChannel)
                FreeVoice(v);
        }
        FreeInstrumentRecord(old);
    }
    engine->instruments[number] = inst;
    return kEngOk;
}

// Adds a use to an instrument already loaded, or builds it from its 'INST' resource with a first
// use. When a repeated load cannot get its extra splits, the count is not raised.
int32 LoadInstrument(int16 number, const uint8* usage)
{
    if (number < 0 || number >= kInstrumentCount)
        return kEngBadParameter;
    Engine* engine = gEngine;
    if (engine == nullptr)
        return kEngNoMemory;
    Instrument* loaded = engine->instruments[number];
    if (loaded != nullptr) {
        // A later song may use keys whose splits are not loaded yet.
        if (loaded->split && !LoadSplits(loaded, number, usage))
            return kEngBadInstrument;
        loaded->uses++;
        return kEngOk;
    }
    uint32 length = 0;
    bool owned = false;
    void* data = GetResource(kInst, number, &length, &owned);
    if (data == nullptr)
        return kEngBadInstrument;
    Instrument* inst = NewInstrumentRecord();
    int32 code = kEngOk;
    if (inst == nullptr) {
        code = kEngNoMemory;
    } else if (!ParseInstrument((const uint8*)data, length, inst)) {
        EngDisposePtr(inst->splits);
        EngDisposePtr(inst);
        inst = nullptr;
        code = kEngBadInstrument;
    }
    // ParseInstrument has copied the fields it needs, so the resource can go before the samples
    // are loaded.
    if (owned)
        EngDisposePtr(data);
    if (inst == nullptr)
        return code;
    int16 sampleId = inst->number;
    inst->number = number;
    bool ok = inst->split ? LoadSplits(inst, number, usage) : AttachSample(inst, inst, sampleId);
    if (!ok) {
        // Also releases the splits that were loaded before the one that failed.
        FreeInstrumentRecord(inst);
        return kEngBadInstrument;
    }
    inst->uses = 1;
    engine->instruments[number] = inst;
    return kEngOk;
}

// Drops one use and frees the record at zero. In cache mode the call is refused and the count
// stays as it was; an empty slot is not an error.
int32 UnloadInstrument(int16 number)
{
    if (number < 0 || number >= kInstrumentCount)
        return kEngBadParameter;
    Engine* engine = gEngine;
    if (engine == nullptr)
        return kEngOk;
    if (engine->cacheMode)
        return kEngBadInstrument;
    Instrument* inst = engine->instruments[number];
    if (inst == nullptr)
        return kEngOk;
    if (--inst->uses > 0)
        return kEngOk;
    // Voices on this instrument must stop before its record and samples go. Those on
    // kSampleChannel are passed over, as they are when an instrument is replaced.
    for (int i = 0; i < kVoiceCount; i++) {
        Voice* v = &engine->voices[i];
        if (v->state >= 0 && v->channel != kSampleChannel && v->instrumentNumber == number)
            FreeVoice(v);
    }
    engine->instruments[number] = nullptr;
    FreeInstrumentRecord(inst);
    return kEngOk;
}

// Empties both tables whatever the use counts say, and in cache mode too. Voices go first because
// they may still refer to the records freed next.
void ReleaseAllInstruments()
{
    Engine* engine = gEngine;
    if (engine == nullptr)
        return;
    for (int i = 0; i < kVoiceCount; i++) {
        if (engine->voices[i].channel != kSampleChannel)
            FreeVoice(&engine->voices[i]);
    }
    for (int n = 0; n < kInstrumentCount; n++) {
        Instrument* inst = engine->instruments[n];
        engine->instruments[n] = nullptr;
        FreeInstrumentRecord(inst);
    }
    // Catches entries that no instrument released, such as those StoreSample added at zero uses
    // and those cacheKeep held back.
    for (int i = 0; i < kInstrumentCount; i++) {
        if (engine->sampleCache[i].block != nullptr)
            FreeSampleEntry(&engine->sampleCache[i]);
    }
}

// Turning the mode on just sets the flags; turning it off also stops playback and empties the
// store. The flags are cleared first, so ReleaseSample frees samples as their counts reach zero.
void FlushInstruments(bool cacheMode)
{
    Engine* engine = gEngine;
    if (engine == nullptr)
        return;
    engine->cacheMode = engine->cacheKeep = cacheMode;
    if (!cacheMode) {
        StopSong(nullptr);
        ReleaseAllInstruments();
    }
}

}  // namespace eng
