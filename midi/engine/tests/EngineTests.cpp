// The engine's numbers: voice scale, pitch bend, tempo, reverb taps, the
// decompressor, sample decoding against python3's audioop and ffmpeg, a test
// instrument's pitch and pan, resource files, songs and the live queue.
#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>

#include "EngineTestSupport.h"

using namespace enginetest;

namespace {

// A file that cannot be opened gives an empty vector, not an error, because both stream iterators
// then start at the end. Callers notice by checking sizes or positions afterwards.
std::vector<uint8> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Shell(const std::string& command, int* status)
{
    return verdan_test::run_command(command, status);
}

// A bank of one instrument: a 440 Hz sine (100 frames a period at 44 kHz)
// as instrument 0, base note 69, looped.
std::string SineBank()
{
    // Sine takes the period in frames and the number of periods, so this is 20000 frames. The loop
    // spans the whole wave, which ends on a period boundary, so a held note keeps its pitch across
    // the loop point. Each caller unlinks the returned file itself.
    std::vector<int16> sine = Sine(100, 200);
    return WriteResourceFile("sine.sy", {
        {FourCC("snd "), 1, "", Sound16(sine, 44000, 69, 0, uint32(sine.size()))},
        {FourCC("INST"), 0, "", Inst(1, kInstOwnRate, 0)},
    });
}

}  // namespace

TEST(EngineSetup, VoiceScaleIs585For28And4VoicesAtMixLevel7)
{
    EngineScope scope(2, 3, 28, 7, 4);
    ASSERT_EQ(scope.code, kEngOk);
    EXPECT_EQ(gEngine->scale, 585);
    EXPECT_EQ(gEngine->sliceFrames, 512);
    EXPECT_EQ(gEngine->reverbType, 4);
    EXPECT_EQ(gEngine->sampleMasterVolume, 768);
}

TEST(EngineSetup, RefusesBadLimitsAndRates)
{
    // Note and sample voices share one total: 30 + 4 = 34 is refused here, while 24 + 8 = 32 is
    // accepted further down. A refused create must leave gEngine null, which is checked before the
    // scope makes a real engine.
    EXPECT_EQ(EngineCreate(2, 2, 3, 30, 7, 4), kEngBadParameter);  // 34 voices
    EXPECT_EQ(EngineCreate(2, 3, 3, 28, 7, 4), kEngBadParameter);  // interpolation 3
    EXPECT_EQ(EngineCreate(2, 2, 3, 4, 9, 4), kEngBadParameter);  // limiter above the voices
    EXPECT_EQ(gEngine, nullptr);
    EngineScope scope;
    EXPECT_EQ(EngineSetVoiceLimits(30, 7, 4), kEngBadParameter);
    EXPECT_EQ(EngineSetVoiceLimits(24, 7, 8), kEngOk);
    EXPECT_EQ(EngineReconfigure(3, 2, 3), kEngBadParameter);
    // The first argument is the rate code. Code 1 halves the slice to 256 frames from the 512 of
    // code 2, so buffers sized by sliceFrames depend on the last successful reconfigure.
    EXPECT_EQ(EngineReconfigure(1, 2, 3), kEngOk);
    EXPECT_EQ(gEngine->sliceFrames, 256);
}

TEST(EngineSetup, ReverbDisabledAtLoadStaysOff)
{
    // Bit 4 of the second argument turns reverb off when the engine is created. No reverb buffer
    // exists then, so a later EngineSetReverbType must be ignored; a type that took effect would
    // run without its buffer.
    EngineScope scope(2, 3 | 4);
    EXPECT_EQ(gEngine->reverbBuffer, nullptr);
    EXPECT_EQ(gEngine->reverbType, 1);
    EngineSetReverbType(3);
    EXPECT_EQ(gEngine->reverbType, 1);
}

TEST(Sequencer, PitchBendTable)
{
    EngineScope scope;
    Song* song = NewSong();
    ResetChannels(song);
    // The two 7-bit halves make a 14-bit value centred on 8192, and the expected bend is the
    // distance from the centre divided by 16. 127/127 gives (16383 - 8192) / 16 = 511 after
    // truncation, 0/0 gives -8192 / 16 = -512.
    struct {
        int lsb, msb, bend;
    } cases[] = {{0, 64, 0}, {127, 127, 511}, {0, 0, -512}};
    for (auto& c : cases) {
        HandlePitchBend(song, 0, int16(c.lsb), int16(c.msb));
        EXPECT_EQ(song->channels[0].pitchBend, c.bend) << c.lsb << "/" << c.msb;
    }
    // Controller 0 selects the bank. The unsupported value 5 must leave the old bank in place,
    // while 2 is taken; banks 0 to 2 are the ones the 768 instrument numbers cover.
    HandleController(song, 0, -1, 0, 5);
    EXPECT_EQ(song->channels[0].bank, 0);
    HandleController(song, 0, -1, 0, 2);
    EXPECT_EQ(song->channels[0].bank, 2);
    FreeSong(song, false);
}

TEST(Sequencer, DescriptorTempoPercent)
{
    // The percentage is tempo * 100 / 16667, truncated and then held between 25 and 300. 8000
    // gives 47.99, so 47; 60000 gives 359 and is cut to 300; 1000 gives 5 and is raised to 25. A
    // tempo of 0 means the default of 100.
    struct {
        uint16 tempo;
        int percent;
    } cases[] = {{0, 100}, {8000, 47}, {16667, 100}, {60000, 300}, {1000, 25}};
    // The shortest valid track: an end-of-track event at delta time 0. The song needs no notes,
    // since the tempo factor is set from the descriptor alone.
    std::vector<uint8> midi = Smf({{0x00, 0xFF, 0x2F, 0x00}});
    for (auto& c : cases) {
        uint8* d = (uint8*)EngNewSongPtr(0, 0, 28, 7, 4, 3);
        // The tempo is a big-endian 16-bit field at byte 4 of the descriptor, overwritten here
        // before CreateSong reads it.
        WriteBE16(d + 4, c.tempo);
        int32 code;
        Song* song = CreateSong(0, d, 22, midi.data(), uint32(midi.size()), nullptr, false, &code);
        ASSERT_NE(song, nullptr);
        // The factor is 16.16 fixed point made from the already truncated percentage: 47 gives 47
        // * 65536 / 100 = 30801. Computing it straight from the tempo would give a slightly
        // different number and fail here.
        EXPECT_EQ(song->tempoFactor, c.percent * 65536 / 100) << c.tempo;
        FreeSong(song, false);
        EngDisposePtr(d);
    }
}

TEST(Sequencer, BadMidiDataIsRefused)
{
    std::vector<uint8> track = {0x00, 0xFF, 0x2F, 0x00};
    // Each case breaks one thing in otherwise plain data. In 0xE700 the high byte is -25 as a
    // signed number, which means SMPTE time at 25 frames a second, and the low byte gives 0 ticks
    // a frame, so no tick length can be derived from it.
    struct {
        std::vector<uint8> midi;
        const char* what;
    } cases[] = {
        {Smf({track, track, track}, 480, 4), "three tracks, header says four"},
        {Smf({track}, 0), "division 0"},
        {Smf({track}, 0xE700), "SMPTE with 0 ticks a frame"},
        {{'R', 'I', 'F', 'F', 0, 0, 0, 0}, "no header"},
    };
    for (auto& c : cases) {
        void* d = EngNewSongPtr(0, 0, 28, 7, 4, 3);
        int32 code;
        Song* song = CreateSong(0, (uint8*)d, 22, c.midi.data(), uint32(c.midi.size()), nullptr, false, &code);
        EXPECT_EQ(song, nullptr) << c.what;
        // The code has to be written on failure too, because a null song alone does not say why it
        // was refused. The descriptor stays with the caller, whether or not a song came of it.
        EXPECT_EQ(code, kEngBadMidi) << c.what;
        EngDisposePtr(d);
    }
    // A type 1 descriptor with MIDI data is refused as a bad parameter.
    void* d1 = EngNewSongPtr(1, 0, 28, 7, 4, 3);
    int32 code;
    std::vector<uint8> ok = Smf({track});
    // The track is the same one that works with a type 0 descriptor, so the refusal can come only
    // from pairing MIDI data with type 1. The code differs from kEngBadMidi to show that.
    EXPECT_EQ(CreateSong(0, (uint8*)d1, 50, ok.data(), uint32(ok.size()), nullptr, false, &code), nullptr);
    EXPECT_EQ(code, kEngBadParameter);
    EngDisposePtr(d1);
}

TEST(Sequencer, TempoOfZeroIsIgnored)
{
    // The first event is a set-tempo of 0 microseconds a quarter note. Measuring must still finish
    // with a length that is not negative, and the song must hold a positive tempo afterwards.
    std::vector<uint8> midi = Smf({{0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x2F, 0x00}});
    void* d = EngNewSongPtr(0, 0, 28, 7, 4, 3);
    int32 code;
    Song* song = CreateSong(0, (uint8*)d, 22, midi.data(), uint32(midi.size()), nullptr, false, &code);
    ASSERT_NE(song, nullptr);
    int64 us = 0;
    EXPECT_GE(MeasureSong(song, &us), 0);
    EXPECT_GT(song->tempo, 0);
    FreeSong(song, false);
    EngDisposePtr(d);
}

TEST(Sequencer, UsedPatchListOfSongWithoutProgramsIsInstrumentZero)
{
    // One note on channel 0, held for 0x60 = 96 ticks, with no program change before it. The
    // channel therefore counts as using program 0.
    std::vector<uint8> midi = Smf({{0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00}});
    void* d = EngNewSongPtr(0, 0, 28, 7, 4, 3);
    // The array needs room for all 768 instrument numbers. A shorter list is closed by -1, which
    // the returned count leaves out: here the call returns 1 and patches[1] is -1.
    int16 patches[768];
    long result = -1;
    EXPECT_EQ(EngGetUsedPatchList(d, midi.data(), long(midi.size()), patches, &result), 1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(patches[0], 0);
    EXPECT_EQ(patches[1], -1);
    EngDisposePtr(d);
}

TEST(Sequencer, UsedPatchListNamesProgramsAndDrums)
{
    // Status bytes count channels from 0, so 0x99 is channel index 9, the drum channel. Its note
    // 36 is listed as instrument 128 + 36 = 164, while program 40 on channel index 1 is listed as
    // 40.
    std::vector<uint8> midi = Smf({{0x00, 0xC1, 40, 0x00, 0x91, 60, 100, 0x10, 0x81, 60, 0, 0x00, 0x99, 36, 100,
        0x10, 0x89, 36, 0, 0x00, 0xFF, 0x2F, 0x00}});
    void* d = EngNewSongPtr(0, 0, 28, 7, 4, 3);
    int16 patches[768];
    long result = -1;
    ASSERT_EQ(EngGetUsedPatchList(d, midi.data(), long(midi.size()), patches, &result), 2);
    EXPECT_EQ(patches[0], 40);
    EXPECT_EQ(patches[1], 128 + 36);
    EXPECT_EQ(patches[2], -1);
    EngDisposePtr(d);
}

TEST(Sequencer, LoopMarkersPlayTheSectionTwice)
{
    // loopstart=2 ... a note ... loopend: the note sounds twice.
    std::vector<uint8> t = {0x00, 0xC0, 0x00};
    // Writes a marker meta event: delta 0, FF 06, a length and the text. The length is a single
    // byte, which holds for texts under 128 characters; a longer one would need a multi-byte
    // length.
    auto marker = [&](const std::string& text) {
        t.push_back(0x00);
        t.push_back(0xFF);
        t.push_back(0x06);
        t.push_back(uint8(text.size()));
        t.insert(t.end(), text.begin(), text.end());
    };
    marker("loopstart=2");
    // The bytes 0x83 0x60 are a variable-length delta time: 3 * 128 + 96 = 480 ticks between note
    // on and note off.
    t.insert(t.end(), {0x00, 0x90, 69, 100, 0x83, 0x60, 0x80, 69, 0});
    marker("loopend");
    t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8> midi = Smf({t});
    std::string bank = SineBank();
    EngineScope scope;
    ResourceFile* f = OpenResourceFile(bank.c_str(), false);
    ASSERT_NE(f, nullptr);
    void* d = EngNewSongPtr(0, 0, 28, 7, 4, 0);
    int32 code;
    // The MIDI bytes are copied to an engine block because ownsData, set below, hands them to the
    // song. The vector's own memory could not be given away like this, and the test must not
    // dispose of the block itself.
    void* data = EngNewPtr(long(midi.size()));
    memcpy(data, midi.data(), midi.size());
    Song* song = CreateSong(0, (uint8*)d, 22, data, uint32(midi.size()), nullptr, true, &code);
    ASSERT_NE(song, nullptr) << code;
    song->ownsData = true;
    int notes = 0;
    ASSERT_EQ(StartSong(song), kEngOk);
    // The limit of 400 slices keeps a loop that never ends from hanging the test. Rendering one
    // slice at a time matters for the count: a starting voice shows 32767 after its first slice
    // only, so each note is added once however long it sounds.
    for (int i = 0; i < 400 && !song->ended; i++) {
        Render(1);
        // A note started in this slice has not yet been counted down.
        for (int v = 0; v < kVoiceCount; v++)
            notes += gEngine->voices[v].state == 32767;
    }
    EXPECT_TRUE(song->ended);
    EXPECT_EQ(notes, 2);
    StopSong(song);
    ReleaseSongInstruments(song);
    FreeSong(song, true);
    CloseResourceFile(f);
    EngDisposePtr(d);
    unlink(bank.c_str());
}

TEST(Reverb, ImpulseInRoom2At22050ComesBackAtTheTaps)
{
    EngineScope scope(1, 3, 28, 7, 4);
    EngineSetReverbType(2);
    std::vector<int32> out;
    const int32 impulse = 1 << 24;
    // At 22050 Hz a slice is 256 frames, so ten slices give 2560 frames, enough to reach the last
    // tap at 1596.
    for (int s = 0; s < 10; s++) {
        // RunReverb works in place on left and right, so what the last slice left there must be
        // cleared; otherwise it would be fed back in as new input.
        memset(gEngine->left, 0, sizeof(gEngine->left));
        memset(gEngine->right, 0, sizeof(gEngine->right));
        if (s == 0)
            gEngine->left[0] = impulse;
        RunReverb(gEngine);
        out.insert(out.end(), gEngine->left, gEngine->left + gEngine->sliceFrames);
    }
    // Frame 0 is left out because the impulse itself is there. From frame 1 up to the first tap at
    // 900, about 41 ms later, nothing may sound.
    for (int i = 1; i < 900; i++)
        EXPECT_EQ(out[size_t(i)], 0) << i;
    // Each tap must be clearly audible, and the frame just before it under a quarter as loud. The
    // second check catches a delay that comes out one frame short.
    for (int tap : {900, 1264, 1596}) {
        EXPECT_GT(std::abs(out[size_t(tap)]), impulse / 64) << tap;
        EXPECT_LT(std::abs(out[size_t(tap - 1)]), std::abs(out[size_t(tap)]) / 4) << tap;
    }
}

TEST(Utilities, DecompressorCopiesBackReferences)
{
    // 4096 literals 0..255 repeating, then b0 = 0x30, b1 = 0x00: 6 bytes
    // copied from 4096 back.
    std::vector<uint8> in;
    // The packed data starts with the unpacked size, here 4102. A flag byte of 0xFF announces
    // eight literals and 0x00 starts with a reference.
    Put32(in, 4096 + 6);
    for (int i = 0; i < 4096; i += 8) {
        in.push_back(0xFF);
        for (int k = 0; k < 8; k++)
            in.push_back(uint8(i + k));
    }
    in.push_back(0x00);
    in.push_back(0x30);
    in.push_back(0x00);
    size_t size = 0;
    uint8* out = (uint8*)Decompress(in.data(), in.size(), &size, false);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(size, 4096u + 6);
    // Output position 4096 + k takes the byte 4096 back, which is position k, so the six copied
    // bytes are 0 to 5.
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(out[4096 + k], uint8(k));
    EngDisposePtr(out);
    // A reference before the start is corrupt; a lying size is refused.
    std::vector<uint8> bad;
    Put32(bad, 10);
    bad.insert(bad.end(), {0x00, 0x30, 0x00});
    EXPECT_EQ(Decompress(bad.data(), bad.size(), &size, false), nullptr);
    std::vector<uint8> huge;
    // A claimed 16,777,215 bytes with a single byte of packed data behind it must fail rather than
    // return a mostly unfilled block.
    Put32(huge, 0x00FFFFFF);
    huge.push_back(0xFF);
    EXPECT_EQ(Decompress(huge.data(), huge.size(), &size, true), nullptr);
}

TEST(Utilities, DescramblerUndoesScrambling)
{
    std::vector<uint8> data(300);
    // Steps of 7 run through all 256 byte values before repeating, so the data is varied, and 300
    // bytes go past one such round.
    for (size_t i = 0; i < data.size(); i++)
        data[i] = uint8(i * 7);
    std::vector<uint8> copy = data;
    Scramble(copy.data(), copy.size());
    // Without this check, a Scramble and Descramble that both did nothing would pass.
    EXPECT_NE(copy, data);
    Descramble(copy.data(), copy.size());
    EXPECT_EQ(copy, data);
}

TEST(Utilities, TaggedBlocksAndFixedPoint)
{
    void* zero = EngNewPtr(0);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(EngGetPtrSize(zero), 0);
    EngDisposePtr(zero);
    // The pointer lies 16 bytes into zeroed memory, so what stands in front of it is readable but
    // carries no block tag. EngDisposePtr must leave it alone, and the free below then releases
    // the real start of the block.
    void* foreign = malloc(64);
    memset(foreign, 0, 64);
    EngDisposePtr((uint8*)foreign + 16);  // does nothing
    free(foreign);
    // The numbers are 16.16 fixed point: 1.5 * 2 = 3 and 3 / 2 = 1.5.
    EXPECT_EQ(FixedMultiply(0x18000, 0x20000), 0x30000u);
    EXPECT_EQ(FixedMultiply(0, 0x20000), 0u);
    EXPECT_EQ(FixedDivide(0x30000, 0x20000), 0x18000u);
    EXPECT_EQ(TextToNumber("  42x", 5), 42);
    EXPECT_EQ(CompareNoCase("LoopStart", "loopstart", 9), 0);
}

TEST(Samples, MulawMatchesPythonAudioop)
{
    int status = 0;
    // Python decodes all 256 mu-law bytes in one call and prints them in byte order, so the nth
    // number read below belongs to byte n.
    std::string out = Shell("/usr/bin/python3 -W ignore -c \"import audioop,sys; "
                          "b=audioop.ulaw2lin(bytes(range(256)),2); "
                          "print(' '.join(str(int.from_bytes(b[i:i+2],'little',signed=True)) for i in range(0,512,2)))\"",
        &status);
    ASSERT_EQ(status, 0) << "python3 with audioop is needed (package python3)";
    std::istringstream in(out);
    for (int byte = 0; byte < 256; byte++) {
        int expected;
        ASSERT_TRUE(bool(in >> expected));
        EXPECT_EQ(MulawToLinear(uint8(byte)), expected) << byte;
    }
    EXPECT_EQ(MulawToLinear(0xFF), 0);
    EXPECT_EQ(MulawToLinear(0x00), -32124);
}

TEST(Samples, Ima4MatchesFfmpegAdpcmImaQt)
{
    std::string aiff = TempPath("ima.aiff"), raw = TempPath("ima.raw");
    int status = 0;
    Shell("ffmpeg -loglevel error -y -f lavfi -i 'sine=f=440:d=0.5:sample_rate=22050' -ac 1 -c:a adpcm_ima_qt " + aiff,
        &status);
    ASSERT_EQ(status, 0) << "ffmpeg is needed (package ffmpeg)";
    Shell("ffmpeg -loglevel error -y -i " + aiff + " -f s16le -acodec pcm_s16le " + raw, &status);
    ASSERT_EQ(status, 0);
    std::vector<uint8> file = ReadAll(aiff);
    std::vector<uint8> reference = ReadAll(raw);
    size_t at = 0;
    // Walks the AIFF chunks after the 12-byte form header. Chunks are padded to an even length,
    // hence size & 1. In SSND the samples start 16 bytes in: 8 for the chunk header and 8 for its
    // offset and block size fields.
    for (size_t i = 12; i + 8 <= file.size();) {
        uint32 size = ReadBE32(&file[i + 4]);
        if (memcmp(&file[i], "SSND", 4) == 0) {
            at = i + 16;
            break;
        }
        i += 8 + size + (size & 1);
    }
    ASSERT_GT(at, 0u);
    // A mono packet is 34 bytes: a 2-byte state and 32 bytes holding 64 samples of 4 bits.
    int32 packets = int32((file.size() - at) / 34);
    std::vector<int16> ours(size_t(packets) * 64);
    DecodeIma4(&file[at], packets, 1, ours.data());
    // The two decoders may give different lengths at the end, so only the common part is compared.
    // Half a second at 22050 Hz is 11025 frames, and the floor of 10000 ensures that nearly all of
    // it was really compared.
    size_t n = std::min(ours.size(), reference.size() / 2);
    ASSERT_GT(n, 10000u);
    for (size_t i = 0; i < n; i++) {
        int16 ref = int16(reference[2 * i] | (reference[2 * i + 1] << 8));
        ASSERT_EQ(ours[i], ref) << "frame " << i;
    }
    unlink(aiff.c_str());
    unlink(raw.c_str());
}

TEST(Samples, RescaleTableInvertsAndCaps)
{
    uint8 table[256];
    // An entry holds r + 128, where r = (128 - index) * first / second. For 1 and 2, index 0 gives
    // r = 64, stored as 192. For 3 and 1, index 0 gives 384, held at 127, and index 255 gives
    // -381, held at -128.
    BuildRescaleTable(1, 2, table);
    EXPECT_EQ(table[128], 128);  // r = 0
    EXPECT_EQ(table[0], uint8(64 - 128));  // r = 64
    BuildRescaleTable(3, 1, table);
    EXPECT_EQ(table[0], 255);  // capped at 127
    EXPECT_EQ(table[255], 0);  // below -128
}

TEST(Samples, ShortAndOverlongLoopsAreDropped)
{
    std::vector<int16> frames = Sine(100, 10);
    // The sound has 1000 frames. A loop of 10 frames is too short and one ending at 2000 lies past
    // the data; 20 frames are enough, and a loop over the whole sound is allowed. A dropped loop
    // does not fail the parse, it just leaves loopEnd no greater than loopStart.
    struct {
        uint32 start, end;
        bool kept;
    } cases[] = {{100, 110, false}, {100, 2000, false}, {100, 120, true}, {0, 1000, true}};
    for (auto& c : cases) {
        std::vector<uint8> snd = Sound16(frames, 22050, 60, c.start, c.end);
        Sample s{};
        ASSERT_EQ(ParseSound(snd.data(), uint32(snd.size()), &s), kEngOk);
        EXPECT_EQ(s.loopEnd > s.loopStart, c.kept) << c.start << "-" << c.end;
        EngDisposePtr(s.block);
    }
    // A sound whose frame count runs past its data is refused.
    std::vector<uint8> snd = Sound16(frames, 22050, 60);
    // Sets the frame count, 22 bytes into the sound header that starts at byte 6, to 100000 for a
    // sound of 1000 frames.
    WriteBE32(&snd[6 + 22], 100000);
    Sample s{};
    EXPECT_EQ(ParseSound(snd.data(), uint32(snd.size()), &s), kEngBadInstrument);
}

TEST(Instruments, SplitInstrumentLoadsOnlyTheUsedSplit)
{
    std::string bank = WriteResourceFile("split.sy", {
        {FourCC("snd "), 1, "", Sound16(Sine(100, 4), 22050, 40)},
        {FourCC("snd "), 2, "", Sound16(Sine(50, 4), 22050, 80)},
        {FourCC("INST"), 5, "", Inst(0, 0, 0, {{0, 59, 1}, {60, 127, 2}})},
    });
    EngineScope scope;
    ResourceFile* f = OpenResourceFile(bank.c_str(), false);
    ASSERT_NE(f, nullptr);
    // One bit for each key of each instrument: 128 keys take 16 bytes, so instrument 5 starts at
    // bit 640. Keys 30 to 40 all lie in the first split, 0 to 59, so sound 2 must not be loaded.
    std::vector<uint8> usage(768 * 16, 0);
    for (uint32 key = 30; key <= 40; key++)
        BitSet(usage.data(), 5 * 128 + key);
    ASSERT_EQ(LoadInstrument(5, usage.data()), kEngOk);
    Instrument* inst = gEngine->instruments[5];
    ASSERT_NE(inst, nullptr);
    ASSERT_TRUE(inst->split);
    EXPECT_NE(inst->splits[0].sub, nullptr);
    EXPECT_EQ(inst->splits[1].sub, nullptr);
    int cached = 0;
    for (auto& s : gEngine->sampleCache)
        cached += s.block != nullptr;
    EXPECT_EQ(cached, 1);
    // Two different failures: 768 is past the last valid number, 767, while 6 is valid but has no
    // INST resource in the open file.
    EXPECT_EQ(LoadInstrument(768, nullptr), kEngBadParameter);
    EXPECT_EQ(LoadInstrument(6, nullptr), kEngBadInstrument);
    EXPECT_EQ(UnloadInstrument(5), kEngOk);
    EXPECT_EQ(gEngine->instruments[5], nullptr);
    CloseResourceFile(f);
    unlink(bank.c_str());
}

TEST(Voices, TestInstrumentSoundsAt440And880Hz)
{
    std::string bank = SineBank();
    // Reverb is off so that the measured pitch and channel levels come from the voice alone.
    EngineScope scope(2, 3 | 4);
    ResourceFile* f = OpenResourceFile(bank.c_str(), false);
    ASSERT_EQ(LoadInstrument(0, nullptr), kEngOk);
    Song* song = NewLiveSong(0, false);
    ASSERT_NE(song, nullptr);
    for (int note : {69, 81}) {
        NoteStart(song, 0, 0, -1, int16(note), 100);
        std::vector<int16> out = Render(40);
        // Measuring starts at frame 4096, after the attack. The 2 percent tolerance, 8.8 Hz at
        // 440, is well below a semitone of about 6 percent, so a note off by one key fails.
        double hz = Frequency(out, 1, 44100, 4096, out.size() / 2);
        double expected = note == 69 ? 440 : 880;
        EXPECT_NEAR(hz, expected, expected * 0.02) << note;
        // The voices are cut before the next note; otherwise 440 Hz would still sound under the
        // 880 Hz measurement.
        FreeSongVoices(song);
    }
    // Controller 10 at 0: the left channel 40 dB below the right.
    HandleController(song, 0, -1, 10, 0);
    NoteStart(song, 0, 0, -1, 69, 100);
    std::vector<int16> out = Render(40);
    double left = Rms(out, 0, 4096, out.size() / 2), right = Rms(out, 1, 4096, out.size() / 2);
    // A silent right channel would make the ratio below meaningless. The floor of 1e-9 on the left
    // keeps log10 finite when that channel is completely silent.
    ASSERT_GT(right, 100);
    EXPECT_LE(20 * log10(std::max(left, 1e-9) / right), -40.0);
    FreeSong(song, false);
    UnloadInstrument(0);
    CloseResourceFile(f);
    unlink(bank.c_str());
}

TEST(Voices, RootKeyAtEngineRateStepsOneFrameAFrame)
{
    std::string bank = WriteResourceFile("root.sy", {
        {FourCC("snd "), 1, "", Sound16(Sine(100, 50), 22050, 60)},
        {FourCC("INST"), 0, "", Inst(1, kInstOwnRate, 0)},
    });
    EngineScope scope(1, 3 | 4);
    ResourceFile* f = OpenResourceFile(bank.c_str(), false);
    ASSERT_EQ(LoadInstrument(0, nullptr), kEngOk);
    Song* song = NewLiveSong(0, false);
    NoteStart(song, 0, 0, -1, 60, 100);
    Voice* v = nullptr;
    for (auto& voice : gEngine->voices)
        if (voice.state > 0)
            v = &voice;
    ASSERT_NE(v, nullptr);
    // Sound and engine both run at 22050 Hz and the note is the sound's base note, so the step is
    // exactly one frame. The shift takes off 3 bits plus the rate code, 1 here: 65536 >> 4 = 4096.
    EXPECT_EQ(v->pitchStep >> (3 + gEngine->rateCode), 4096u);  // one frame in 20.12
    FreeSong(song, false);
    CloseResourceFile(f);
    unlink(bank.c_str());
}

TEST(Voices, FullEngineWithLouderVoicesRefusesANewNote)
{
    std::string bank = SineBank();
    EngineScope scope(2, 3 | 4);
    ResourceFile* f = OpenResourceFile(bank.c_str(), false);
    ASSERT_EQ(LoadInstrument(0, nullptr), kEngOk);
    Song* song = NewLiveSong(0, false);
    // Fills the 28 note voices at velocity 127 with the distinct notes 40 to 67. Were one of them
    // taken over by the quieter note 100, its number would change in the comparison below.
    for (int i = 0; i < 28; i++)
        NoteStart(song, 0, int16(1 + i % 8), -1, int16(40 + i), 127);
    for (int i = 0; i < 28; i++)
        ASSERT_GT(gEngine->voices[i].state, 0);
    int16 before[28];
    for (int i = 0; i < 28; i++)
        before[i] = gEngine->voices[i].note;
    NoteStart(song, 0, 0, -1, 100, 100);
    for (int i = 0; i < 28; i++)
        EXPECT_EQ(gEngine->voices[i].note, before[i]) << i;
    FreeSong(song, false);
    CloseResourceFile(f);
    unlink(bank.c_str());
}

TEST(Voices, SaturatingOutput)
{
    EngineScope scope(2, 3 | 4);
    // With upsample at 1, each engine frame makes one output frame, so the buffer indices below
    // match the loop.
    gEngine->upsample = 1;
    // ConvertSlice adds to what the buffer already holds, hence the 30000. Engine samples carry 9
    // extra bits, so 20000 << 9 counts as 20000: 50000 is held at 32767, -50000 at -32768, and
    // 30000 - 20000 = 10000 passes unchanged.
    std::vector<int16> buffer(size_t(gEngine->sliceFrames) * 2, 30000);
    for (int i = 0; i < gEngine->sliceFrames; i++) {
        gEngine->left[i] = 20000 << 9;
        gEngine->right[i] = -20000 << 9;
    }
    buffer[1] = -30000;
    ConvertSlice(gEngine, buffer.data(), gEngine->sliceFrames);
    EXPECT_EQ(buffer[0], 32767);
    EXPECT_EQ(buffer[1], -32768);
    EXPECT_EQ(buffer[3], 10000);
}

TEST(Voices, SampleVoicesTakeTheHighestFreeVoice)
{
    EngineScope scope(2, 3, 28, 7, 4);
    std::vector<int16> data = Sine(100, 100);
    int32 got[5];
    // With 28 note voices and 4 sample voices, samples get 31 down to 28. The fifth start returns
    // -1 instead of taking a voice over. The rate is 16.16 fixed point.
    for (int i = 0; i < 5; i++)
        got[i] = SampleStart(data.data(), int32(data.size()), 22050u << 16, 100, 115, 127, 0, 0, 16, 1, nullptr,
            nullptr);
    EXPECT_EQ(got[0], 31);
    EXPECT_EQ(got[1], 30);
    EXPECT_EQ(got[2], 29);
    EXPECT_EQ(got[3], 28);
    EXPECT_EQ(got[4], -1);
    EXPECT_EQ(gEngine->voices[31].loopEnd, 0);  // 15 frames: no loop
    for (int v = 28; v < 32; v++)
        SampleStop(v);
    // With 0 where the calls above pass 127, no voice is started, and the result is the same -1 as
    // for a full engine.
    EXPECT_EQ(SampleStart(data.data(), int32(data.size()), 22050u << 16, 0, 0, 0, 0, 0, 16, 1, nullptr, nullptr), -1);
}

// Only resource files open for reading: an empty file, one cut inside its
// header and one of another kind give no file (an instrument bank like
// that would be a synthesizer without instruments); a whole one opens.
TEST(ResourceFiles, FilesThatAreNotOursDoNotOpen)
{
    std::string good = WriteResourceFile("good.sy", {{FourCC("TEST"), 1, "one", {1, 2, 3}}});
    std::vector<uint8> bytes = ReadAll(good);
    const struct {
        const char* name;
        std::vector<uint8> bytes;
        bool opens;
    } cases[] = {
        {"whole", bytes, true},
        {"empty", {}, false},
        {"cut inside the header", std::vector<uint8>(bytes.begin(), bytes.begin() + 7), false},
        {"another kind", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, false},
    };
    const std::string path = TempPath("kinds.sy");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        if (!c.bytes.empty())
            fwrite(c.bytes.data(), 1, c.bytes.size(), file);
        // The file is closed before it is opened as a resource file, so that the buffered bytes
        // are really in it.
        fclose(file);
        ResourceFile* f = OpenResourceFile(path.c_str(), false);
        EXPECT_EQ(f != nullptr, c.opens);
        // A refused file must not stay in the list of open files. CloseResourceFile is then called
        // with null for those cases and has to accept it.
        EXPECT_EQ(CountOpenResourceFiles(), c.opens ? 1 : 0);
        CloseResourceFile(f);
    }
    unlink(path.c_str());
    unlink(good.c_str());
}

TEST(ResourceFiles, ChainNamesAndOpenLimit)
{
    std::string longName(255, 'n');
    std::string path = WriteResourceFile("chain.sy", {
        {FourCC("TEST"), 1, "one", {1, 2, 3}},
        {FourCC("TEST"), 2, longName, {4}},
        {FourCC("TEST"), 3, "three", {5, 6}},
    });
    ResourceFile* f = OpenResourceFile(path.c_str(), false);
    ASSERT_NE(f, nullptr);
    int32 id;
    char name[256];
    uint32 length;
    bool owned;
    // The index counts from 0, so 1 is the second resource. The 255-character name and its
    // terminator exactly fill the 256 bytes of the buffer.
    void* data = GetIndexedResource(FourCC("TEST"), 1, &id, name, &length, &owned);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(std::string(name), longName);
    if (owned)
        EngDisposePtr(data);
    CloseResourceFile(f);

    // Count 3, but the second entry ends the chain: two resources.
    std::vector<uint8> bytes = ReadAll(path);
    // The first entry starts at byte 12 with the offset of the next one. Overwriting that field in
    // the second entry with 0xFFFFFFFF ends the chain there, so resource 3 can no longer be found
    // although its bytes remain.
    uint32 second = ReadBE32(&bytes[12]);
    WriteBE32(&bytes[second], 0xFFFFFFFF);
    void* image = EngNewPtr(long(bytes.size()));
    memcpy(image, bytes.data(), bytes.size());
    f = OpenResourceImage(image, bytes.size(), true);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->indexCount, 2u);
    EXPECT_EQ(GetFileResource(f, FourCC("TEST"), 3, &length, &owned), nullptr);
    CloseResourceFile(f);

    // A chain that points back at itself, and lengths past the end.
    bytes = ReadAll(path);
    // The second entry now leads back to the first. Opening must stop after the two distinct
    // entries instead of following the circle up to the header's count of 3.
    WriteBE32(&bytes[second], 12);
    image = EngNewPtr(long(bytes.size()));
    memcpy(image, bytes.data(), bytes.size());
    f = OpenResourceImage(image, bytes.size(), false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->indexCount, 2u);
    CloseResourceFile(f);

    // Five files may be open at once. The same path counts each time it is opened, and the sixth
    // attempt gives null.
    ResourceFile* open[6];
    for (int i = 0; i < 5; i++) {
        open[i] = OpenResourceFile(path.c_str(), false);
        ASSERT_NE(open[i], nullptr) << i;
    }
    EXPECT_EQ(OpenResourceFile(path.c_str(), false), nullptr);
    for (int i = 0; i < 5; i++)
        CloseResourceFile(open[i]);
    unlink(path.c_str());
}

TEST(LiveQueue, WritersNeverOverwriteUnreadEntries)
{
    EngineScope scope;
    Song* song = NewLiveSong(0, false);
    std::atomic<int> accepted{0};
    std::vector<std::thread> writers;
    // Four writers offer 4 * 65 = 260 events while nothing renders, so no entry is read. The queue
    // holds 256, so exactly 4 must be refused, whichever threads they fall to.
    for (int w = 0; w < 4; w++) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < 65; i++)
                accepted += QueueLiveEvent(song, 0, uint8(w), 0x90, uint8(i), 1) ? 1 : 0;
        });
    }
    for (auto& t : writers)
        t.join();
    EXPECT_EQ(accepted.load(), 256);
    // Every entry is whole: its channel and kind came from one writer.
    for (int i = 0; i < kLiveQueueSize; i++) {
        EXPECT_EQ(gEngine->queue[i].kind, 0x90);
        EXPECT_LT(gEngine->queue[i].channel, 4);
    }
    FreeSong(song, false);
}

TEST(LiveQueue, DueEventsReachTheSong)
{
    std::string bank = SineBank();
    EngineScope scope(2, 3 | 4);
    ResourceFile* f = OpenResourceFile(bank.c_str(), false);
    // Unlike the tests that pass false and call LoadInstrument first, this one passes true and
    // leaves loading instrument 0 to the song.
    Song* song = NewLiveSong(0, true);
    ASSERT_NE(song, nullptr);
    gEngine->clock = 100000;
    // Times are in microseconds. 46440 is four slices of 512 frames at 44100 Hz, so the note is
    // not due in the first slice but is after the four more rendered below.
    ASSERT_TRUE(QueueLiveEvent(song, 100000 + 46440, 0, 0x90, 69, 100));
    Render(1);
    bool playing = false;
    for (auto& v : gEngine->voices)
        playing |= v.state > 0;
    EXPECT_FALSE(playing);
    Render(4);
    for (auto& v : gEngine->voices)
        playing |= v.state > 0;
    EXPECT_TRUE(playing);
    StopSong(song);
    ReleaseSongInstruments(song);
    FreeSong(song, false);
    CloseResourceFile(f);
    unlink(bank.c_str());
}

TEST(Sequencer, UsedPatchListOfAll768InstrumentsStaysInItsArray)
{
    // Banks 0 to 2 of every program and every drum note: all 768 numbers.
    std::vector<uint8> t;
    // A bank adds 256 to the number: bank 2 with drum note 127 is 2 * 256 + 128 + 127 = 767, the
    // last one. The bank is selected on both channels, because each channel keeps its own.
    for (uint8 bank = 0; bank < 3; bank++) {
        t.insert(t.end(), {0x00, 0xB0, 0x00, bank, 0x00, 0xB9, 0x00, bank});
        for (int p = 0; p < 128; p++)
            t.insert(t.end(), {0x00, 0xC0, uint8(p), 0x00, 0x90, 60, 100, 0x01, 0x80, 60, 0});
        for (int n = 0; n < 128; n++)
            t.insert(t.end(), {0x00, 0x99, uint8(n), 100, 0x01, 0x89, uint8(n), 0});
    }
    t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8> midi = Smf({t});
    void* d = EngNewSongPtr(0, 0, 28, 7, 4, 3);
    // The extra entry holds a marker value. With all 768 places in use there is no room for the
    // closing -1, so the marker must survive.
    std::vector<int16> patches(769, 12345);
    long result = -1;
    EXPECT_EQ(EngGetUsedPatchList(d, midi.data(), long(midi.size()), patches.data(), &result), 768);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(patches[768], 12345);  // nothing written past the 768 entries
    EXPECT_EQ(patches[767], 767);
    EngDisposePtr(d);
}
