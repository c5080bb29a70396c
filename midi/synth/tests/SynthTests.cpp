// The synthesizer classes: YSynth's settings and engine set-up, the live
// consumer, the file player and the sample player, on an engine driven by a
// fast test clock instead of the audio stream.
#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include <math.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../../engine/EngineInternal.h"
#include "Entry.h"
#include "ground/Kernel.h"
#include "ground/Status.h"
#include "tonal/MidiSynth.h"
#include "tonal/MidiSynthFile.h"
#include "tonal/Samples.h"
#include "tonal/Synth.h"

namespace {

// Slices rendered on a thread of their own, about ten times real time.
std::atomic<bool> gRunning{false};
// Holds one driver at a time: StopDriver must have joined it before StartDriver assigns a new one.
std::thread gDriver;

// Takes the place of the host's audio output: the engine calls it through the output hooks, and
// the thread it starts renders until StopDriver.
bool StartDriver(eng::Engine* engine)
{
    gRunning = true;
    gDriver = std::thread([engine] {
        // Room for 1024 frames of two channels, the frame count passed to ConvertSlice below.
        std::vector<int16_t> buffer(1024 * 2);
        while (gRunning) {
            // The clock moves by a whole slice per round while the thread sleeps about a
            // millisecond. Due times on the engine clock therefore pass sooner than the system
            // time they came from.
            engine->clock += eng::kSliceMicroseconds;
            eng::RenderSlice(engine);
            eng::ConvertSlice(engine, buffer.data(), 1024);
            usleep(1000);
        }
    });
    return true;
}

// Clears the flag and then waits for the thread. No slice runs after this returns, so the engine
// can be taken apart.
void StopDriver(eng::Engine*)
{
    gRunning = false;
    if (gDriver.joinable())
        gDriver.join();
}

class SynthTest : public ::testing::Test {
protected:
    // Set before a test makes a synthesizer, because LoadSynthData installs the host's audio hooks
    // if it finds none.
    void SetUp() override { eng::SetOutputHooks({StartDriver, StopDriver}); }
    void TearDown() override
    {
        // Removes the synthesizer whether the test made it or a player class did; deleting null
        // does nothing. The checks after it show that the global pointer and the engine went too,
        // so the next test starts fresh.
        delete yeb_synth;
        ASSERT_EQ(yeb_synth, nullptr);
        ASSERT_EQ(eng::gEngine, nullptr);
    }

    static bool AnyVoice()
    {
        eng::Engine* e = eng::gEngine;
        if (e == nullptr)
            return false;
        // Looks for a state above 0, which is stricter than YSamples::IsPlaying, where 0 counts as
        // playing.
        for (auto& v : e->voices)
            if (v.state > 0)
                return true;
        return false;
    }

    // Writes into the test root and replaces a file of the same name, so tests can reuse names.
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::string path = verdan_test::root_path() + "/" + name;
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        return path;
    }
};

// A one-track file: program 0, notes of 69 at a given spacing.
std::vector<uint8_t> SimpleSong(int notes = 3)
{
    std::vector<uint8_t> t = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xC0, 0x00};
    // With notes = 0 this adds nothing, which gives a valid song that plays no note of its own.
    for (int i = 0; i < notes; i++)
        t.insert(t.end(), {0x00, 0x90, 69, 100, 0x83, 0x60, 0x80, 69, 0});
    t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    // The track length is written high byte first. Three notes make 10 + 3 * 9 + 4 = 41 bytes, so
    // the four length bytes are 0, 0, 0, 41.
    uint32_t n = uint32_t(t.size());
    b.insert(b.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    b.insert(b.end(), t.begin(), t.end());
    return b;
}

}  // namespace

// Needs no fixture, as synth_status uses neither a synthesizer nor an engine.
TEST(SynthStatus, EngineCodesTranslate)
{
    struct {
        int32_t code;
        // Some statuses are given as numbers, so a change in the value of the public constants
        // fails here too. Codes 3 and 42 have no case and must give -1.
        status_t status;
    } cases[] = {{0, Y_OK}, {1, Y_BAD_VALUE}, {2, Y_NO_MEMORY}, {4, int32_t(0x80005100)}, {5, int32_t(0x80005101)},
        {6, int32_t(0x80005102)}, {7, int32_t(0x80005103)}, {8, int32_t(0x80005104)}, {9, int32_t(0x80005105)},
        {3, -1}, {42, -1}};
    for (auto& c : cases)
        EXPECT_EQ(synth_status(c.code), c.status) << c.code;
}

// Goes through the settings first without an engine, where they are just stored, and then with
// one, where the engine can refuse them.
TEST_F(SynthTest, SettingsBeforeAndWhileRunning)
{
    YSynth* synth = new YSynth();
    EXPECT_EQ(yeb_synth, synth);
    EXPECT_FALSE(synth->IsLoaded());
    struct {
        // 16537 is the lowest rate that gives 22050, and 33075 the lowest that gives 44100. The
        // last entry leaves 11025 set, so the engine is created at that rate.
        long rate, expected;
    } rates[] = {{16000, 11025}, {16537, 22050}, {33075, 44100}, {8000, 11025}};
    for (auto& r : rates) {
        EXPECT_EQ(synth->SetSamplingRate(r.rate), Y_OK);
        EXPECT_EQ(synth->SamplingRate(), r.expected) << r.rate;
    }
    // Without an engine both volumes report the fixed default 1.0.
    EXPECT_EQ(synth->SynthVolume(), 1.0);
    EXPECT_EQ(synth->SampleVolume(), 1.0);
    ASSERT_EQ(synth->LoadSynthData(Y_LITTLE_SYNTH), Y_OK);
    EXPECT_TRUE(synth->IsLoaded());
    // Now read from the engine, whose sample volume starts at 3.0, stored as 768.
    EXPECT_EQ(synth->SampleVolume(), 3.0);
    EXPECT_EQ(synth->LoadSynthData(Y_LITTLE_SYNTH), Y_OK);  // nothing reloaded
    // 30 + 4 voices are refused, yet the setting is stored, so the getter gives 30. The next call
    // puts back 28 + 4, which the engine accepts.
    EXPECT_EQ(synth->SetVoiceLimits(30, 4, 7), Y_BAD_VALUE);
    EXPECT_EQ(synth->MaxSynthVoices(), 30);
    EXPECT_EQ(synth->SetVoiceLimits(28, 4, 7), Y_OK);
    // Set on the engine directly, so that the refused mode 7 below can be seen to leave it as it
    // was.
    eng::EngineSetReverbType(3);
    synth->SetReverb(reverb_mode(7));
    EXPECT_EQ(eng::gEngine->reverbType, 3);
    int16_t left[16], right[16];
    // The 10 frames asked for are rounded down to 8, a multiple of 4.
    EXPECT_EQ(synth->GetAudio(left, right, 10), 8);
    EXPECT_EQ(synth->SetInterpolation(interpolation_mode(3)), Y_BAD_VALUE);
    // The refused mode above was stored too. SetSamplingRate passes the stored interpolation on to
    // the engine, so a valid one has to be put back first.
    EXPECT_EQ(synth->SetInterpolation(Y_LINEAR_INTERPOLATION), Y_OK);
    EXPECT_EQ(synth->SetSamplingRate(22050), Y_OK);
    // Shows that the running engine took the new rate: its slice at 22050 Hz has 256 frames.
    EXPECT_EQ(eng::gEngine->sliceFrames, 256);
    EXPECT_EQ(synth->LoadSynthData(synth_mode(3)), Y_BAD_VALUE);
}

TEST_F(SynthTest, MissingInstrumentFileKeepsTheMode)
{
    std::string big = verdan_test::system_path("/boot/verdan/etc/synth/big_synth.sy");
    std::string away = big + ".away";
    // The real file is moved aside. From here to the rename back the checks are EXPECTs, since a
    // failed ASSERT would leave the test at once and the file missing for the tests that follow.
    ASSERT_EQ(rename(big.c_str(), away.c_str()), 0);
    YSynth* synth = new YSynth();
    EXPECT_EQ(synth->LoadSynthData(Y_BIG_SYNTH), Y_ENTRY_NOT_FOUND);
    // The missing file was noticed before the mode was assigned.
    EXPECT_EQ(synth->SynthMode(), Y_NO_SYNTH);
    // YMidiSynth falls back to the little file.
    YMidiSynth* live = new YMidiSynth();
    EXPECT_EQ(yeb_synth->SynthMode(), Y_LITTLE_SYNTH);
    delete live;
    ASSERT_EQ(rename(away.c_str(), big.c_str()), 0);
}

TEST_F(SynthTest, LiveEventsPlayOnTheSynthesizer)
{
    YMidiSynth* live = new YMidiSynth();
    ASSERT_NE(yeb_synth, nullptr);
    // Making a YMidiSynth does not enable input; EnableInput does, and it counts as one client.
    EXPECT_FALSE(live->IsInputEnabled());
    ASSERT_EQ(live->EnableInput(true, false), Y_OK);
    EXPECT_TRUE(live->IsInputEnabled());
    EXPECT_EQ(yeb_synth->CountClients(), 1);
    ASSERT_EQ(live->LoadInstrument(0), Y_OK);
    // 768 is one past the last instrument number, while 0 is valid.
    EXPECT_EQ(live->LoadInstrument(768), Y_BAD_INSTRUMENT);
    live->SetVolume(6.0);
    // 6.0 would be 762 in steps of 1/127. The volume is held at 635, so it reads back as 5.0.
    EXPECT_NEAR(live->Volume(), 635 / 127.0, 1e-9);
    live->SetVolume(1.0);
    live->ProgramChange(1, 0, 0);
    // Event times are in milliseconds, while system_time gives microseconds.
    uint32_t now = uint32_t(system_time() / 1000);
    live->NoteOn(1, 69, 100, now);
    EXPECT_TRUE(verdan_test::wait_until([] { return AnyVoice(); }, 10000000));
    live->AllNotesOff(true, uint32_t(system_time() / 1000));
    // Released notes may fade for some slices, so the test waits until no voice has a state above
    // 0.
    EXPECT_TRUE(verdan_test::wait_until([] {
        for (auto& v : eng::gEngine->voices)
            if (v.state > 0)
                return false;
        return true;
    }, 10000000));
    char map[16];
    // Channel 17 has no place in the map of 16 entries and must change nothing. Channel 3 is found
    // at index 3, so the map is indexed by the number passed in, without subtracting 1.
    live->MuteChannel(17, true);
    live->MuteChannel(3, true);
    live->GetMuteMap(map);
    EXPECT_EQ(map[3], 1);
    EXPECT_EQ(map[2], 0);
    delete live;
}

TEST_F(SynthTest, FutureEventIsDueFourSlicesAfterItsTime)
{
    YMidiSynth* live = new YMidiSynth();
    ASSERT_EQ(live->EnableInput(true, false), Y_OK);
    yeb_synth->Pause();  // the queue stays as written
    // Read just before the event is sent, as the base for the expected due time.
    uint32_t clock = eng::gEngine->clock;
    live->NoteOn(1, 60, 100, uint32_t(system_time() / 1000) + 100);
    // queueWrite is one past the newest event and counts on without wrapping at the queue size, so
    // the modulo finds the slot.
    uint32_t w = eng::gEngine->queueWrite - 1;
    const eng::LiveEvent& e = eng::gEngine->queue[w % eng::kLiveQueueSize];
    // 100 ms is 100000 microseconds, and four slices of 256 frames at 22050 Hz add about 46440.
    // The 3000 allows for rounding to milliseconds and the time between the two clock reads.
    EXPECT_NEAR(double(e.due), double(clock) + 146440, 3000);
    EXPECT_EQ(e.kind, 0x90);
    // Channel 1 of the call is stored as 0 in the queue.
    EXPECT_EQ(e.channel, 0);
    delete live;
}

TEST_F(SynthTest, EnableInputWithoutSynthesizerFails)
{
    YMidiSynth* live = new YMidiSynth();
    // The YMidiSynth outlives the synthesizer it uses. Enabling must then fail and leave input
    // off, while disabling still succeeds.
    delete yeb_synth;
    EXPECT_EQ(live->EnableInput(true, false), Y_NO_INIT);
    EXPECT_FALSE(live->IsInputEnabled());
    EXPECT_EQ(live->EnableInput(false, false), Y_OK);
    delete live;
}

TEST_F(SynthTest, FilePlayerPlaysToTheEndAndCallsItsHook)
{
    std::string path = WriteFile("song.mid", SimpleSong());
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK);
    YMidiSynthFile* file = new YMidiSynthFile();
    ASSERT_EQ(file->LoadFile(&ref), Y_OK);
    // Loading again replaces the song without leaking it.
    ASSERT_EQ(file->LoadFile(&ref), Y_OK);
    // LoadFile takes a client number at each load and UnloadFile gives none back, so two loads
    // count as 2 although one song is held.
    EXPECT_EQ(yeb_synth->CountClients(), 2);
    // Room for 768 patches, because GetPatches is not told the size of the array.
    int16_t patches[768], count = 0;
    EXPECT_EQ(file->GetPatches(patches, &count), Y_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(patches[0], 0);
    int32_t duration = file->Duration();
    EXPECT_GT(duration, 0);
    // Measured twice, so a measurement that disturbed the song's own state would show.
    EXPECT_EQ(file->Duration(), duration);
    // Static, so the lambda needs no capture and converts to a plain function pointer. Atomic,
    // because the hook may run on the thread that renders while the test polls here. The 42 shows
    // that the argument arrives unchanged.
    static std::atomic<long> ended{0};
    file->SetFileHook([](long arg) { ended = arg; }, 42);
    file->SetTempo(100);
    EXPECT_EQ(file->Tempo(), 100);
    // A tempo of 0 is ignored, so the 100 set before stays.
    file->SetTempo(0);
    EXPECT_EQ(file->Tempo(), 100);
    file->SetTempo(120);
    file->ScaleTempoBy(2.0);
    // Scaling doubles the speed of play but leaves the song's tempo alone, so Tempo still says
    // 120.
    EXPECT_EQ(file->Tempo(), 120);
    EXPECT_EQ(file->Start(), Y_OK);
    EXPECT_TRUE(verdan_test::wait_until([] { return AnyVoice(); }, 10000000));
    EXPECT_TRUE(verdan_test::wait_until([&] { return ended.load() == 42; }, 20000000));
    EXPECT_TRUE(file->IsFinished());
    delete file;
}

// A file loaded over a song that sounds, and a player deleted while its
// song sounds, take the song's voices off before its instruments go: the
// slices that go on mixing meanwhile never read a voice taken off or the
// data of an instrument gone (they crashed there now and then).
TEST_F(SynthTest, ASoundingSongUnloadedTakesItsVoicesOffBeforeItsInstruments)
{
    std::string path = WriteFile("sounding.mid", SimpleSong());
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK);
    // The fault depends on where the rendering thread is at the moment of unloading, so one round
    // would prove little.
    for (int round = 0; round < 100; round++) {
        YMidiSynthFile* file = new YMidiSynthFile();
        ASSERT_EQ(file->LoadFile(&ref), Y_OK);
        EXPECT_EQ(file->Start(), Y_OK);
        ASSERT_TRUE(verdan_test::wait_until([] { return AnyVoice(); }, 10000000));
        ASSERT_EQ(file->LoadFile(&ref), Y_OK);   // over the sounding song
        EXPECT_EQ(file->Start(), Y_OK);
        ASSERT_TRUE(verdan_test::wait_until([] { return AnyVoice(); }, 10000000));
        delete file;   // while it sounds
        // Asked at once, without waiting: the voices must already be off when the destructor
        // returns.
        EXPECT_FALSE(AnyVoice()) << "round " << round;
    }
}

// A live event handed to a song player ahead of its time and not yet due
// when the song stops goes with the song: served later (here by another
// song's slices), it started a note on the stopped song that nothing
// released.
TEST_F(SynthTest, AStoppedSongsLiveEventsNotYetDueGoWithIt)
{
    // The song has no notes, so a voice that sounds can only come from the live event.
    std::string path = WriteFile("silent.mid", SimpleSong(0));
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK);
    YMidiSynthFile* file = new YMidiSynthFile();
    ASSERT_EQ(file->LoadFile(&ref), Y_OK);
    // With its instrument loaded, the note would be able to sound if it were served by mistake.
    ASSERT_EQ(file->LoadInstrument(0), Y_OK);
    ASSERT_EQ(file->Start(), Y_OK);
    // 20000 ms ahead, far enough for the song to be stopped before the note falls due.
    file->NoteOn(1, 69, 100, uint32_t(system_time() / 1000) + 20000);
    // The due time is read before Stop, while the newest queue entry is still the note.
    uint32_t due = eng::gEngine->queue[(eng::gEngine->queueWrite - 1) % eng::kLiveQueueSize].due;
    file->Stop();
    // A second player with its input enabled keeps the engine at work past the due time, so that
    // an event left behind would be served.
    YMidiSynth* live = new YMidiSynth();
    ASSERT_EQ(live->EnableInput(true, false), Y_OK);
    ASSERT_TRUE(verdan_test::wait_until(
        [&] { return int32_t(eng::gEngine->clock.load() - due) > 10 * int32_t(eng::kSliceMicroseconds); }, 30000000));
    EXPECT_FALSE(AnyVoice()) << "the stopped song's note sounded";
    delete live;
    delete file;
}

// A producer that hands a note far ahead of its time to the synthesizer,
// and is stopped before it: the live queue lets the note on go, keeps the
// note off due at once, and holds up nothing queued after them (a note due
// now sounds at once, not when the dropped one would have).
TEST_F(SynthTest, ANoteOfAStoppedProducerLeavesTheQueue)
{
    class Ahead : public YMidi {
    public:
        // Set on the producer's thread and read by the test, hence atomic.
        std::atomic<bool> sprayed{false};

    private:
        void Run() override
        {
            const uint32_t now = uint32_t(system_time() / 1000);
            // A million milliseconds, over 16 minutes, so the note cannot fall due while the test
            // runs even on the fast clock. Its note off is 100 ms later.
            SprayNoteOn(1, 69, 100, now + 1000000);
            SprayNoteOff(1, 69, 0, now + 1000100);
            sprayed = true;
            // Stays running after spraying, so that Stop finds a live producer with events still
            // queued.
            while (KeepRunning())
                snooze(1000);
        }
    };
    YMidiSynth* live = new YMidiSynth();
    ASSERT_EQ(live->EnableInput(true, false), Y_OK);
    ASSERT_EQ(live->LoadInstrument(0), Y_OK);
    // Counts the queued events that still have a kind. A dropped event keeps its slot with kind 0,
    // so comparing the read and write counters alone would not show the drop.
    auto pending = [] {
        int n = 0;
        for (uint32_t r = eng::gEngine->queueRead; r != eng::gEngine->queueWrite; r++)
            n += eng::gEngine->queue[r % eng::kLiveQueueSize].kind != 0;
        return n;
    };
    {
        // In a scope of its own, so the producer is gone before the last part of the test.
        Ahead producer;
        producer.Connect(live);
        ASSERT_EQ(producer.Start(), Y_OK);
        // Waits for both conditions, because the events travel through the input port and may
        // reach the queue after they were sprayed.
        ASSERT_TRUE(verdan_test::wait_until([&] { return producer.sprayed && pending() == 2; }, 10000000));
        producer.Stop();
        // No waiting here: the note on must be out of the queue when Stop returns, and the note
        // off must remain.
        EXPECT_EQ(pending(), 1);
        for (uint32_t r = eng::gEngine->queueRead; r != eng::gEngine->queueWrite; r++) {
            const eng::LiveEvent& e = eng::gEngine->queue[r % eng::kLiveQueueSize];
            if (e.kind != 0) {
                EXPECT_EQ(e.kind, 0x80);
                // A due time at or before the present clock means that the next slice can serve
                // it.
                EXPECT_LE(int32_t(e.due - eng::gEngine->clock.load()), 0) << "the note off is due at once";
            }
        }
        // Stop does not wait for the thread to end. The producer must not be disconnected and
        // destroyed while its Run is still going.
        while (producer.IsRunning())
            snooze(1000);
        producer.Disconnect(live);
    }
    // Queued behind both old events and due now, so it sounds in time only if they do not block
    // the queue.
    live->NoteOn(1, 60, 100, uint32_t(system_time() / 1000));
    EXPECT_TRUE(verdan_test::wait_until([] { return AnyVoice(); }, 10000000)) << "held up behind the dropped note";
    delete live;
}

// A reverb chosen after a MIDI file was loaded holds when the song starts,
// and again at a later start; a song file starts with the reverb it brings.
TEST_F(SynthTest, TheChosenReverbHoldsAtAStartAndASongFileBringsItsOwn)
{
    std::string path = WriteFile("reverb.mid", SimpleSong());
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK);
    YMidiSynthFile* file = new YMidiSynthFile();
    ASSERT_EQ(file->LoadFile(&ref), Y_OK);
    // The default differs from both modes tried below, so a start that ignored the choice would
    // show.
    ASSERT_EQ(yeb_synth->Reverb(), Y_REVERB_BALLROOM);
    // The same loaded song is started twice, so the second round also shows that the reverb is
    // taken anew at each start.
    for (reverb_mode mode : {Y_REVERB_NONE, Y_REVERB_DUNGEON}) {
        yeb_synth->SetReverb(mode);
        EXPECT_EQ(file->Start(), Y_OK);
        EXPECT_EQ(eng::gEngine->reverbType, mode);
        file->Stop();
    }

    // The same notes as a song file whose descriptor asks for the garage.
    void* descriptor = EngNewSongPtr(0, 128, 28, 7, 4, Y_REVERB_GARAGE - 1);
    ASSERT_NE(descriptor, nullptr);
    const std::vector<uint8_t> midi = SimpleSong();
    const std::string songPath = verdan_test::root_path() + "/reverb.song";
    eng::ResourceFile* resources = eng::OpenResourceFile(songPath.c_str(), true);
    ASSERT_NE(resources, nullptr);
    ASSERT_TRUE(eng::AddResource(resources, eng::FourCC("SONG"), 0, "", descriptor, 22));
    ASSERT_TRUE(eng::AddResource(resources, eng::FourCC("Midi"), 128, "", midi.data(), uint32_t(midi.size())));
    // Closed before the file is opened again by its path. The descriptor is freed after that, so
    // it stays valid for as long as the resource file is open.
    eng::CloseResourceFile(resources);
    EngDisposePtr(descriptor);
    ASSERT_EQ(get_ref_for_path(songPath.c_str(), &ref), Y_OK);
    ASSERT_EQ(file->LoadFile(&ref), Y_OK);
    // Chosen after loading and different from the garage, so the check shows that Start leaves a
    // song file's own reverb in place.
    yeb_synth->SetReverb(Y_REVERB_NONE);
    EXPECT_EQ(file->Start(), Y_OK);
    EXPECT_EQ(eng::gEngine->reverbType, Y_REVERB_GARAGE);
    EXPECT_TRUE(verdan_test::wait_until([] { return AnyVoice(); }, 10000000));
    delete file;
}

TEST_F(SynthTest, FilePlayerRefusesOtherFiles)
{
    std::string text = WriteFile("text.mid", {'R', 'I', 'F', 'F', 1, 2, 3, 4});
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(text.c_str(), &ref), Y_OK);
    YMidiSynthFile* file = new YMidiSynthFile();
    EXPECT_EQ(file->LoadFile(&ref), Y_BAD_MIDI_DATA);
    // The file was refused at its magic, before LoadFile took a client number.
    EXPECT_EQ(yeb_synth->CountClients(), 0);
    // A resource file without a 'SONG' resource.
    std::vector<uint8_t> empty = {'O', 'X', 'R', 'F', 0, 0, 0, 1, 0, 0, 0, 0};
    std::string res = WriteFile("empty.rsrc", empty);
    ASSERT_EQ(get_ref_for_path(res.c_str(), &ref), Y_OK);
    // Here the magic is accepted and the search for a song descriptor fails. The player is left
    // empty, and deleting it must still work.
    EXPECT_EQ(file->LoadFile(&ref), -1);
    delete file;
}

TEST_F(SynthTest, FadeStepsDownAndRestoresTheVolume)
{
    // Twenty notes make the song long enough to give the fade something to work on.
    std::string path = WriteFile("fade.mid", SimpleSong(20));
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK);
    YMidiSynthFile* file = new YMidiSynthFile();
    ASSERT_EQ(file->LoadFile(&ref), Y_OK);
    file->Start();
    bigtime_t start = system_time();
    file->Fade();
    bigtime_t took = system_time() - start;
    // Volume 1.0 is 127 steps of 12000 microseconds, and the two waits add 60000, so Fade must
    // take at least 1584000.
    EXPECT_GE(took, 127 * 12000 + 60000);
    // The volume is back although the fade went down to 0, and no voice is left to sound at it.
    EXPECT_EQ(file->Volume(), 1.0);
    EXPECT_FALSE(AnyVoice());
    delete file;
}

TEST_F(SynthTest, SamplePlayerVoicesAndControls)
{
    // One player more than the 4 sample voices the synthesizer has by default.
    YSamples* samples[5];
    // Four seconds of mono sound at 22050 Hz, long enough to be still playing during the checks on
    // the fast clock.
    std::vector<int16_t> data(22050 * 4);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = int16_t(10000 * sin(i * 0.05));
    for (auto& s : samples)
        s = new YSamples();
    ASSERT_NE(yeb_synth, nullptr);
    // A new player holds no rate, and IsPaused is true in just that case; see the naming note at
    // YSamples::Resume.
    EXPECT_TRUE(samples[0]->IsPaused());
    for (int i = 0; i < 5; i++)
        samples[i]->Start(data.data(), int32_t(data.size()), 2, 1, 22050, 100, 115, 1.0, 1.0, i, nullptr, nullptr);
    EXPECT_TRUE(samples[0]->IsPlaying());
    // The four voices are taken, so the fifth player got none.
    EXPECT_FALSE(samples[4]->IsPlaying());
    // Voices 0 to 27 play songs and 28 to 31 play samples. The first player got the last one, so v
    // shows what its calls change.
    eng::Voice& v = eng::gEngine->voices[31];
    // Start hands in 63 for position 1.0, but the voice holds 15 afterwards. SetPlacement below
    // writes the full 63 to the voice directly.
    EXPECT_EQ(v.stereoPosition, 15);
    // The loop asked for, 100 to 115, is just 15 frames long, and the engine starts the voice
    // without it.
    EXPECT_EQ(v.loopEnd, 0);
    samples[0]->SetPlacement(1.0);
    EXPECT_EQ(v.stereoPosition, 63);
    double rate = samples[0]->SamplingRate();
    // Halts the data by setting the step to 0; the rate read just before is what Pause must bring
    // back.
    samples[0]->Resume();
    EXPECT_FALSE(samples[0]->IsPaused());
    EXPECT_EQ(v.pitchStep, 0u);
    samples[0]->Pause();
    // Rates pass through a 16.16 step that drops the fraction, so the value may return slightly
    // lower.
    EXPECT_NEAR(samples[0]->SamplingRate(), rate, 1.0);
    // Each destructor stops its voice, which frees the voices for the last check. It also matters
    // to IsPlaying, which looks at other players' sample voices when its own index is 0.
    for (auto& s : samples)
        delete s;
    YSamples silent;
    silent.Start(data.data(), int32_t(data.size()), 2, 1, 22050, 0, 0, 0.0, 0.0, 0, nullptr, nullptr);
    // A start at volume 0.0 leaves nothing playing.
    EXPECT_FALSE(silent.IsPlaying());
}

namespace {

// A producer that sprays what the test asks.
class Keyboard : public YMidi {
public:
    void Press(uint8 note) { SprayNoteOn(1, note, 100, uint32(system_time() / 1000)); }
    void Release(uint8 note) { SprayNoteOff(1, note, 0, uint32(system_time() / 1000)); }
    void Program(uint8 program) { SprayProgramChange(1, program, uint32(system_time() / 1000)); }
};

}  // namespace

TEST_F(SynthTest, SprayedEventsReachTheSynthesizerThroughItsInflowPort)
{
    YMidiSynth* live = new YMidiSynth();
    ASSERT_EQ(live->EnableInput(true, false), Y_OK);
    // The same number as the program chosen below, so the instrument is in memory before the key
    // is pressed.
    ASSERT_EQ(live->LoadInstrument(19), Y_OK);
    Keyboard keyboard;
    keyboard.Connect(live);
    // Sent the same way as the notes, so the program change has to arrive before the press for the
    // loaded instrument to play.
    keyboard.Program(19);
    keyboard.Press(60);
    EXPECT_TRUE(verdan_test::wait_until([] { return AnyVoice(); }, 10000000));
    keyboard.Release(60);
    EXPECT_TRUE(verdan_test::wait_until([] {
        for (auto& v : eng::gEngine->voices)
            if (v.state > 0)
                return false;
        return true;
    }, 10000000));
    // A consumer deleted while connected leaves its producer's list.
    delete live;
    // Sprays with no consumer left. If the deleted one were still listed, this would reach for an
    // object that is gone.
    keyboard.Press(62);
}
