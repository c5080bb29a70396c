// synthbank SF2 FOLDER: builds the synthesizer's instrument files
// "big_synth.sy" (samples at their own rate, up to 44.1 kHz) and
// "little_synth.sy" (samples at 22.05 kHz at most) from a SoundFont.
// Bank 0 becomes 'INST' 0-127 with key splits; the drum kit (bank 128)
// becomes 'INST' 128 + note. Zones are flattened through libinstpatch's
// voice cache at velocity 100; volume envelopes become 'ADSR' stages.
#include <libinstpatch/libinstpatch.h>

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "EngineInternal.h"

namespace {

using eng::FourCC;

// What one voice of a preset amounts to at one key: ZoneFor fills it, Writer::Sample reads the
// sample fields and Envelope the volume ones. Times are in seconds and sample positions in frames
// of the voice's sample.
struct Zone {
    // Index into the cache's voices array, by which Build finds the voice again; -1 until ZoneFor
    // has filled the zone.
    int voice = -1;
    int root = 60;
    double rate = 44100;
    // Linear factor multiplied into the samples: an attenuation of 100 becomes 10^(-0.2), about
    // 0.63.
    double gain = 1.0;
    // Still in the bank's units, where 500 is hard right; the function Pan scales it for the
    // record.
    int pan = 0;
    bool loop = false;
    uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0;
    double attack = 0, hold = 0, decay = 0, sustainDb = 0, release = 0, delay = 0;
    const IpatchSF2Voice* v = nullptr;
};

// Tells whether two zones can share one 'snd ' resource. Rate and gain are part of it because both
// are baked into the stored sound; they are kept as whole thousandths so that the ordering
// compares integers instead of doubles.
struct SampleKey {
    const void* store;
    uint32_t start, end, loopStart, loopEnd;
    int rateMilli;
    int gainMilli;
    bool operator<(const SampleKey& o) const
    {
        return std::tie(store, start, end, loopStart, loopEnd, rateMilli, gainMilli) <
            std::tie(o.store, o.start, o.end, o.loopStart, o.loopEnd, o.rateMilli, o.gainMilli);
    }
};

// 1200 timecents double the time: 0 is 1 s, -1200 is 0.5 s, 1200 is 2 s. From -12000 down, about a
// millisecond or less, the time counts as none.
double Timecents(int tc)
{
    if (tc <= -12000)
        return 0;
    return pow(2.0, tc / 1200.0);
}

// Big-endian, like the rest of the resource data written here.
void Put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v >> 24));
    b.push_back(uint8_t(v >> 16));
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// Collects the sounds of one output file. The map and the id counter live as long as the file is
// being built, so melodic instruments and drums draw on the same sounds. Build opens and closes
// the file; the writer only borrows it.
struct Writer {
    eng::ResourceFile* file = nullptr;
    double maxRate = 0;  // 0: keep
    std::map<SampleKey, int16_t> samples;
    int16_t nextSample = 1;
    // Set once and never cleared: Build's loops stop on it, and Build then deletes the partial
    // file.
    bool failed = false;

    // Reads, trims and (for the little file) resamples a zone's sample and
    // stores it as an 'snd ' resource; its id, or -1.
    int16_t Sample(IpatchSF2Voice* voice, const Zone& z, double rate, int* baseNote)
    {
        // The key takes the rate asked for, before any resampling. That is enough because maxRate
        // stays the same for the whole file.
        SampleKey key{voice->sample_store, z.start, z.end, z.loopStart, z.loopEnd, int(rate * 1000),
            int(z.gain * 1000)};
        *baseNote = z.root;
        auto found = samples.find(key);
        if (found != samples.end())
            return found->second;
        GError* err = nullptr;
        uint32_t frames = voice->sample_size;
        std::vector<int16_t> pcm(frames + 1);
        if (frames == 0 ||
            !ipatch_sample_read_transform(IPATCH_SAMPLE(voice->sample_store), 0, frames, pcm.data(),
                int(IPATCH_SAMPLE_16BIT) | int(IPATCH_SAMPLE_MONO) | int(IPATCH_SAMPLE_SIGNED) | int(IPATCH_SAMPLE_ENDIAN_HOST),
                IPATCH_SAMPLE_UNITY_CHANNEL_MAP, &err)) {
            if (err)
                g_error_free(err);
            return -1;
        }
        // Positions that do not fit the sample fall back to its whole length. Since frames is not
        // 0 here, end is always above start and data has at least one frame, which the fallback
        // index further down relies on.
        uint32_t start = z.start < frames ? z.start : 0;
        uint32_t end = z.end > start && z.end <= frames ? z.end : frames;
        std::vector<double> data;
        data.reserve(end - start);
        for (uint32_t i = start; i < end; i++)
            data.push_back(pcm[i] * z.gain);
        double outRate = rate;
        double ratio = 1.0;
        // Rates up to 1% over the limit stay as they are: with 22050, a sample at 22200 Hz is
        // copied frame by frame, while one at 44100 Hz gets a ratio of 2.
        if (maxRate > 0 && rate > maxRate * 1.01) {
            ratio = rate / maxRate;
            outRate = rate / ratio;
        }
        std::vector<int16_t> out;
        size_t outFrames = size_t(double(data.size()) / ratio);
        out.reserve(outFrames);
        for (size_t i = 0; i < outFrames; i++) {
            // Averages the input frames under each output frame.
            double from = i * ratio, to = (i + 1) * ratio;
            double sum = 0;
            int n = 0;
            // Both bounds are cut to whole frames, and one output frame ends where the next
            // begins, so no input frame is counted twice. At ratio 2, output frame 3 averages
            // input frames 6 and 7; at ratio 1 this is a plain copy.
            for (size_t k = size_t(from); k < size_t(to) && k < data.size(); k++, n++)
                sum += data[k];
            double value = n > 0 ? sum / n : data[size_t(from) < data.size() ? size_t(from) : data.size() - 1];
            // A negative attenuation gives a gain above 1, so loud samples can leave the 16-bit
            // range: they are clipped, as a plain cast would wrap them around.
            long s = lround(value);
            out.push_back(int16_t(s > 32767 ? 32767 : s < -32768 ? -32768 : s));
        }
        uint32_t loopStart = 0, loopEnd = 0;
        // A loop is kept only when it lies wholly inside the trimmed range; otherwise both points
        // stay 0. The points move with the trim and shrink with the ratio: start 100, loop start
        // 1100 and ratio 2 give 500.
        if (z.loop && z.loopEnd > z.loopStart && z.loopStart >= start && z.loopEnd <= end) {
            loopStart = uint32_t((z.loopStart - start) / ratio);
            loopEnd = uint32_t((z.loopEnd - start) / ratio);
            if (loopEnd > out.size())
                loopEnd = uint32_t(out.size());
        }
        std::vector<uint8_t> snd;
        Put16(snd, 1);  // format 1
        Put16(snd, 0);  // no synthesizers
        Put16(snd, 0);  // no commands
        size_t h = snd.size();
        snd.resize(h + 64, 0);
        // Points into the vector, so it holds only until the next Put16 may move the bytes: the
        // header has to be complete before the samples are appended.
        uint8_t* p = snd.data() + h;
        eng::WriteBE32(p + 4, 1);
        // The rate is 16.16 fixed point: 22050 Hz is stored as 22050 * 65536.
        eng::WriteBE32(p + 8, uint32_t(lround(outRate * 65536.0)));
        eng::WriteBE32(p + 12, loopStart);
        eng::WriteBE32(p + 16, loopEnd);
        p[20] = 0xFF;
        p[21] = uint8_t(z.root);
        eng::WriteBE32(p + 22, uint32_t(out.size()));
        eng::WriteBE16(p + 48, 16);
        for (int16_t s : out)
            Put16(snd, uint16_t(s));
        // On a failed write the id is still returned and remembered; callers learn of the failure
        // from the flag, not from the id.
        int16_t id = nextSample++;
        if (!eng::AddResource(file, FourCC("snd "), id, nullptr, snd.data(), uint32_t(snd.size())))
            failed = true;
        samples[key] = id;
        return id;
    }
};

// The zone of a preset that sounds for one key at velocity 100.
bool ZoneFor(IpatchSF2VoiceCache* cache, int note, Zone* z)
{
    int values[IPATCH_SF2_VOICE_CACHE_MAX_SEL_VALUES];
    // Every selector starts at 100, which sets the velocity; the first one is then replaced by the
    // key.
    for (int i = 0; i < IPATCH_SF2_VOICE_CACHE_MAX_SEL_VALUES; i++)
        values[i] = 100;
    values[0] = note;
    guint16 indexes[32];
    int count = ipatch_sf2_voice_cache_select(cache, values, indexes, 32);
    if (count <= 0)
        return false;
    // The loudest of the voices stands for them all; stereo pairs play from
    // the middle.
    int best = indexes[0];
    int panSum = 0;
    // Higher than any 16-bit attenuation, so the first voice always takes the place; on a tie the
    // earlier voice stays.
    int bestAtten = 100000;
    for (int i = 0; i < count; i++) {
        IpatchSF2Voice* v = &g_array_index(cache->voices, IpatchSF2Voice, indexes[i]);
        panSum += v->gen_array.values[IPATCH_SF2_GEN_PAN].sword;
        int atten = v->gen_array.values[IPATCH_SF2_GEN_ATTENUATION].sword;
        if (atten < bestAtten) {
            bestAtten = atten;
            best = indexes[i];
        }
    }
    IpatchSF2Voice* v = &g_array_index(cache->voices, IpatchSF2Voice, best);
    const IpatchSF2GenAmount* g = v->gen_array.values;
    z->voice = best;
    z->v = v;
    // An override outside 0 to 127 means there is none, and the sample's own root key counts.
    int root = g[IPATCH_SF2_GEN_ROOT_NOTE_OVERRIDE].sword;
    z->root = root >= 0 && root < 128 ? root : v->root_note;
    // Coarse tuning is in semitones, the rest in cents: coarse 1 and fine -50 make 50 cents, or a
    // rate about 2.9% higher. The tuning goes into the rate because the instrument record has no
    // field for it here.
    double cents = g[IPATCH_SF2_GEN_COARSE_TUNE].sword * 100.0 + g[IPATCH_SF2_GEN_FINE_TUNE_OVERRIDE].sword +
        v->fine_tune;
    int scale = g[IPATCH_SF2_GEN_SCALE_TUNE].sword;
    z->rate = v->rate * pow(2.0, cents / 1200.0);
    // The player moves a full 100 cents per key, so the rate takes up the difference. With a scale
    // of 50, key 72 over root 60 gets -600 cents here, and the player's 1200 bring it to the 600
    // the bank asks for.
    if (scale != 100)
        z->rate *= pow(2.0, (note - z->root) * (scale - 100) / 1200.0);
    // The EMU-compatible 0.4 factor on initial attenuation.
    z->gain = pow(10.0, -0.4 * bestAtten / 200.0);
    z->pan = count > 1 ? panSum / count : g[IPATCH_SF2_GEN_PAN].sword;
    // Mode 1 loops throughout and mode 3 until the key is released; both become a plain loop,
    // since the sound header holds only the two loop points.
    int mode = g[IPATCH_SF2_GEN_SAMPLE_MODES].uword & 3;
    z->loop = mode == 1 || mode == 3;
    // Coarse offsets count blocks of 32768 frames: coarse 1 and fine 100 make 32868.
    int32_t startOfs = g[IPATCH_SF2_GEN_SAMPLE_START].sword + 32768 * g[IPATCH_SF2_GEN_SAMPLE_COARSE_START].sword;
    int32_t endOfs = g[IPATCH_SF2_GEN_SAMPLE_END].sword + 32768 * g[IPATCH_SF2_GEN_SAMPLE_COARSE_END].sword;
    int32_t lsOfs = g[IPATCH_SF2_GEN_SAMPLE_LOOP_START].sword + 32768 * g[IPATCH_SF2_GEN_SAMPLE_COARSE_LOOP_START].sword;
    int32_t leOfs = g[IPATCH_SF2_GEN_SAMPLE_LOOP_END].sword + 32768 * g[IPATCH_SF2_GEN_SAMPLE_COARSE_LOOP_END].sword;
    // In 64 bits, so that a position plus its offset cannot wrap before clampTo brings it into 0
    // to size. The end offset counts from the sample's end and is usually 0 or negative.
    int64_t size = v->sample_size;
    auto clampTo = [&](int64_t x) { return uint32_t(x < 0 ? 0 : x > size ? size : x); };
    z->start = clampTo(startOfs);
    z->end = clampTo(size + endOfs);
    z->loopStart = clampTo(int64_t(v->loop_start) + lsOfs);
    z->loopEnd = clampTo(int64_t(v->loop_end) + leOfs);
    z->delay = Timecents(g[IPATCH_SF2_GEN_VOL_ENV_DELAY].sword);
    z->attack = Timecents(g[IPATCH_SF2_GEN_VOL_ENV_ATTACK].sword);
    z->hold = Timecents(g[IPATCH_SF2_GEN_VOL_ENV_HOLD].sword);
    z->decay = Timecents(g[IPATCH_SF2_GEN_VOL_ENV_DECAY].sword);
    z->release = Timecents(g[IPATCH_SF2_GEN_VOL_ENV_RELEASE].sword);
    // The bank gives the sustain as tenths of a dB below full level: 144 is 14.4 dB. It is held
    // within 0 to 100 dB, the span over which Envelope spreads the decay.
    z->sustainDb = g[IPATCH_SF2_GEN_VOL_ENV_SUSTAIN].sword / 10.0;
    if (z->sustainDb < 0)
        z->sustainDb = 0;
    if (z->sustainDb > 100)
        z->sustainDb = 100;
    return true;
}

// The level to reach, the microseconds taken to get there and a four-letter kind, which
// InstrumentRecord writes in this order as three 32-bit words.
struct Stage {
    int32_t level;
    int32_t time;
    uint32_t kind;
};

// The volume envelope as 'ADSR' stages (levels 0 to 4096, microseconds).
// The engine ramps levels straight from stage to stage, while the bank's
// decay and release fall evenly in dB: they become pieces of at most 20 dB
// each, as many as the eight stages leave room for.
std::vector<Stage> Envelope(const Zone& z)
{
    constexpr int kStages = 8;
    std::vector<Stage> s;
    // The engine's envelopes advance 11 ms for every slice of 11.61 ms:
    // times are scaled so they last what the bank says.
    auto us = [](double seconds) {
        double t = seconds * 1e6 * 11000.0 / 11610.0;
        // The cap keeps the result within 32 bits: the largest timecents would last for years.
        return int32_t(t > 2e9 ? 2e9 : t);
    };
    // 0 dB gives 4096, 20 dB gives 410 and 100 dB rounds to 0.
    auto level = [](double db) { return int32_t(lround(4096.0 * pow(10.0, -db / 20.0))); };
    // A delay of 5 ms or less is dropped, as is such a hold, which leaves its stage to the decay
    // and release.
    if (z.delay > 0.005)
        s.push_back({0, us(z.delay), FourCC("DELA")});
    s.push_back({4096, us(z.attack), FourCC("ATTK")});
    if (z.hold > 0.005)
        s.push_back({4096, us(z.hold), FourCC("HOLD")});
    // Room left after the sustain and the last stage: the release gets
    // pieces down to -60 dB first.
    int room = kStages - int(s.size()) - 2;
    // No pieces when the sustain is practically at full level or the decay takes no time: the
    // sustain stage then sets its level by itself.
    int decayPieces = z.sustainDb < 0.1 || z.decay <= 0 ? 0 : int(ceil(z.sustainDb / 20.0));
    int releasePieces = 3;
    // Takes from the release while it has at least as many pieces as the decay, otherwise from the
    // decay. With delay and hold the room is 3: a sustain at 50 dB starts at 3 + 3 pieces and goes
    // through 3 + 2 and 2 + 2 to 2 + 1.
    while (decayPieces + releasePieces > room) {
        if (releasePieces > 1 && releasePieces >= decayPieces)
            releasePieces--;
        else if (decayPieces > 1)
            decayPieces--;
        else
            releasePieces--;
    }
    // The decay falls 100 dB over its time and stops at the sustain level;
    // the release falls 100 dB over its time. Pieces are 20 dB each, the
    // last one taking what is left.
    double decayDb = 0;
    for (int i = 1; i <= decayPieces; i++) {
        // The last piece always lands on the sustain, even after pieces were taken away. A 2 s
        // decay to 50 dB takes 0.4, 0.4 and 0.2 s in three pieces, or 0.4 and 0.6 s in two (before
        // the engine's scaling).
        double db = i == decayPieces ? z.sustainDb : 20.0 * i;
        s.push_back({level(db), us(z.decay * (db - decayDb) / 100.0), FourCC("DECA")});
        decayDb = db;
    }
    int32_t sustain = level(z.sustainDb);
    s.push_back({sustain, 0, FourCC("SUST")});
    double releaseDb = 0;
    // Release levels are relative to the sustain, not to full level: from 4096 they go to 410, 41
    // and 4. A 2 s release spends 0.4 s on each of these pieces.
    for (int i = 1; i <= releasePieces; i++) {
        double db = 20.0 * i;
        s.push_back({int32_t(lround(sustain * pow(10.0, -db / 20.0))), us(z.release * (db - releaseDb) / 100.0),
            FourCC("RELS")});
        releaseDb = db;
    }
    // Covers what is left of the 100 dB: after three pieces that is 40 dB, or 0.8 s of a 2 s
    // release, ending in true silence.
    s.push_back({0, us(z.release * (100.0 - releaseDb) / 100.0), FourCC("LAST")});
    return s;
}

// Lays out one 'INST' resource, big-endian and in the order the fields are pushed, so a field
// added or dropped shifts everything after it. Build passes the splits in rising key order and
// without overlaps.
std::vector<uint8_t> InstrumentRecord(int16_t singleSample, uint8_t flags1, uint8_t flags2, int pan,
    const std::vector<std::tuple<int, int, int16_t>>& splits, const std::vector<Stage>& stages)
{
    std::vector<uint8_t> b;
    Put16(b, uint16_t(singleSample));
    Put16(b, 0);  // root key: notes play as they are
    b.push_back(uint8_t(int8_t(pan)));
    b.push_back(flags1);
    b.push_back(flags2);
    b.push_back(0);
    Put16(b, 0);
    Put16(b, 0);
    // A single split is written as none: its key range is dropped, and the instrument rests on
    // singleSample alone.
    Put16(b, uint16_t(splits.size() > 1 ? splits.size() : 0));
    if (splits.size() > 1) {
        for (auto& [low, high, id] : splits) {
            b.push_back(uint8_t(low));
            b.push_back(uint8_t(high));
            Put16(b, 0);
            Put16(b, uint16_t(id));
            Put16(b, 0);
        }
    }
    // Extended data: marker, 2 bytes, two empty texts, 12 bytes, chunks.
    Put16(b, 0x8000);
    Put16(b, 0);
    b.push_back(0);
    b.push_back(0);
    for (int i = 0; i < 12; i++)
        b.push_back(0);
    b.push_back(1);
    Put32(b, FourCC("ADSR"));
    // Must equal the number of entries that follow; Envelope never makes more than eight.
    b.push_back(uint8_t(stages.size()));
    for (const Stage& s : stages) {
        Put32(b, uint32_t(s.level));
        Put32(b, uint32_t(s.time));
        Put32(b, s.kind);
    }
    return b;
}

// The caller owns the returned cache and has to unref it. Null stands both for a preset the bank
// lacks and for one that could not be converted, and Build skips the two alike.
IpatchSF2VoiceCache* CacheFor(IpatchSF2* sf2, int bank, int program)
{
    IpatchSF2Preset* preset = ipatch_sf2_find_preset(sf2, nullptr, bank, program, nullptr);
    if (preset == nullptr)
        return nullptr;
    GError* err = nullptr;
    GObject* cache = ipatch_convert_object_to_type(G_OBJECT(preset), IPATCH_TYPE_SF2_VOICE_CACHE, &err);
    // The lookup handed over a reference, which is given back here whether or not the conversion
    // worked.
    g_object_unref(preset);
    if (cache == nullptr) {
        if (err)
            g_error_free(err);
        return nullptr;
    }
    return IPATCH_SF2_VOICE_CACHE(cache);
}

// Has to succeed before Writer::Sample, which reads from the voice's sample_store. Build passes
// the voice inside the cache's array, so later keys on the same voice find the data already there.
bool LoadVoiceSample(IpatchSF2Voice* v)
{
    if (v->sample_store != nullptr)
        return true;
    GError* err = nullptr;
    if (!ipatch_sf2_voice_cache_sample_data(v, &err)) {
        if (err)
            g_error_free(err);
        return false;
    }
    return true;
}

int Pan(int sf2Pan)
{
    // Scales -500..500 to -63..63, cutting toward zero: 250 becomes 31.
    int p = sf2Pan * 63 / 500;
    return p < -63 ? -63 : p > 63 ? 63 : p;
}

// Writes one file in full under a ".part" name and renames it only when it is complete. The former
// file goes first, so after a failed build there is none at the path, rather than a stale one.
bool Build(IpatchSF2* sf2, const std::string& path, double maxRate)
{
    unlink(path.c_str());
    std::string temp = path + ".part";
    unlink(temp.c_str());
    Writer w;
    w.maxRate = maxRate;
    w.file = eng::OpenResourceFile(temp.c_str(), true);
    if (w.file == nullptr) {
        fprintf(stderr, "synthbank: cannot create %s\n", temp.c_str());
        return false;
    }
    int instruments = 0;
    for (int program = 0; program < 128 && !w.failed; program++) {
        IpatchSF2VoiceCache* cache = CacheFor(sf2, 0, program);
        if (cache == nullptr)
            continue;
        std::vector<std::tuple<int, int, int16_t>> splits;
        std::vector<Stage> stages;
        int pan = 0;
        bool noLoop = true;
        // Matches neither a voice index nor the -1 of an unfilled zone.
        int lastVoice = -2;
        for (int note = 0; note < 128; note++) {
            Zone z;
            if (!ZoneFor(cache, note, &z))
                continue;
            IpatchSF2Voice* v = &g_array_index(cache->voices, IpatchSF2Voice, z.voice);
            if (!LoadVoiceSample(v))
                continue;
            // Neighbouring keys on the same voice widen the last split instead of adding one, and
            // they keep the sound made for the first key of the run.
            if (z.voice == lastVoice && !splits.empty()) {
                std::get<1>(splits.back()) = note;
                continue;
            }
            int base = 60;
            // The rate is not moved to the key here: the sound header carries the root key, from
            // which the player transposes across the split.
            int16_t id = w.Sample(v, z, z.rate, &base);
            if (id < 0)
                continue;
            splits.emplace_back(note, note, id);
            lastVoice = z.voice;
        }
        // The envelope, pan and loop of the zone around middle C stand for
        // the instrument.
        for (int note : {60, 48, 72, 36, 84, 24, 96, 0, 127}) {
            Zone z;
            // Envelope never returns an empty list, so the first key in this order that has a zone
            // decides and the rest are passed over.
            if (stages.empty() && ZoneFor(cache, note, &z)) {
                stages = Envelope(z);
                pan = Pan(z.pan);
                noLoop = !z.loop;
            }
        }
        g_object_unref(cache);
        if (splits.empty())
            continue;
        uint8_t flags1 = 0x02 | 0x08;  // samples without a loop carry none
        (void)noLoop;
        std::vector<uint8_t> rec = InstrumentRecord(std::get<2>(splits[0]), flags1, 0, pan, splits, stages);
        if (!eng::AddResource(w.file, FourCC("INST"), program, nullptr, rec.data(), uint32_t(rec.size())))
            w.failed = true;
        instruments++;
    }
    // A bank without a drum kit gives null: the loop then does not run, and the file holds the
    // melodic instruments only.
    IpatchSF2VoiceCache* drums = CacheFor(sf2, 128, 0);
    for (int note = 0; drums != nullptr && note < 128 && !w.failed; note++) {
        Zone z;
        if (!ZoneFor(drums, note, &z))
            continue;
        IpatchSF2Voice* v = &g_array_index(drums->voices, IpatchSF2Voice, z.voice);
        if (!LoadVoiceSample(v))
            continue;
        // A drum plays one note: its pitch goes into the sample's rate.
        double rate = z.rate * pow(2.0, (note - z.root) / 12.0);
        Zone fixed = z;
        int base = 60;
        int16_t id = w.Sample(v, fixed, rate, &base);
        if (id < 0)
            continue;
        uint8_t flags1 = 0x02 | 0x08 | (z.loop ? 0 : 0x20);
        // Without splits, the record names its sound through singleSample.
        std::vector<uint8_t> rec = InstrumentRecord(id, flags1, 0x40, Pan(z.pan), {}, Envelope(z));
        if (!eng::AddResource(w.file, FourCC("INST"), 128 + note, nullptr, rec.data(), uint32_t(rec.size())))
            w.failed = true;
        instruments++;
    }
    if (drums != nullptr)
        g_object_unref(drums);
    // Closed on success and failure alike, before the temporary file is removed or renamed.
    eng::CloseResourceFile(w.file);
    // A file without a single instrument counts as a failure too, so an empty bank never takes the
    // place of a real one.
    if (w.failed || instruments == 0) {
        fprintf(stderr, "synthbank: writing %s failed\n", temp.c_str());
        unlink(temp.c_str());
        return false;
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        perror("synthbank: rename");
        return false;
    }
    printf("synthbank: %s: %d instruments, %d samples\n", path.c_str(), instruments, int(w.samples.size()));
    return true;
}

}  // namespace

// Exits with 0 on success or after --help, 2 for wrong arguments and 1 when the bank cannot be
// read or a file cannot be built.
int main(int argc, char** argv)
{
    // The usage on standard output when asked for, else on standard error.
    const bool help = argc == 2 && strcmp(argv[1], "--help") == 0;
    if (argc != 3) {
        fprintf(help ? stdout : stderr, "usage: synthbank SF2 FOLDER\n");
        return help ? 0 : 2;
    }
    // Needed before any other libinstpatch call. The log handlers set next swallow only warnings
    // and messages; graver levels are still reported.
    ipatch_init();
    // libinstpatch reports every odd stereo link of the bank; they change
    // nothing here.
    for (const char* domain : {"libInstPatch", static_cast<const char*>(nullptr)})
        g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
            [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    GError* err = nullptr;
    IpatchFileHandle* handle = ipatch_file_identify_open(argv[1], &err);
    if (handle == nullptr) {
        fprintf(stderr, "synthbank: cannot open %s: %s\n", argv[1], err ? err->message : "unknown error");
        return 1;
    }
    IpatchSF2Reader* reader = ipatch_sf2_reader_new(handle);
    // The same err serves again: it is still null after a successful open, as GLib requires of an
    // error to be filled in.
    IpatchSF2* sf2 = ipatch_sf2_reader_load(reader, &err);
    if (sf2 == nullptr) {
        fprintf(stderr, "synthbank: %s is not a SoundFont: %s\n", argv[1], err ? err->message : "unknown error");
        return 1;
    }
    std::string folder = argv[2];
    // The little file is tried only once the big one is in place; if it fails, the big one stays
    // and the exit code is 1.
    bool ok = Build(sf2, folder + "/big_synth.sy", 0) && Build(sf2, folder + "/little_synth.sy", 22050);
    g_object_unref(sf2);
    g_object_unref(reader);
    return ok ? 0 : 1;
}
