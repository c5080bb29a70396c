// MIDI objects: sprays reach the connected consumers' hooks through their
// inflow ports, connections and their changes while events flow, the run
// thread, and the helpers of the base.

#include "MidiRecorder.h"

#include "YList.h"
#include "ground/Kernel.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class Producer : public YMidi {
public:
    using YMidi::SprayChannelPressure;
    using YMidi::SprayControlChange;
    using YMidi::SprayKeyPressure;
    using YMidi::SprayNoteOff;
    using YMidi::SprayNoteOn;
    using YMidi::SprayPitchBend;
    using YMidi::SprayProgramChange;
    using YMidi::SpraySystemCommon;
    using YMidi::SpraySystemExclusive;
    using YMidi::SpraySystemRealTime;
    using YMidi::SprayTempoChange;
};

bool wait_until_true(const std::function<bool()>& predicate)
{
    return verdan_test::wait_until(predicate, 30000000);
}

// Marks the end of what a test sprays: the recorder has everything before
// it once this arrives (one port, so events keep their order).
void spray_sentinel(Producer& producer)
{
    producer.SpraySystemRealTime(0xFC, 1);
}

TEST(MidiTest, EverySprayReachesTheMatchingHook)
{
    Producer producer;
    MidiRecorder consumer;
    producer.Connect(&consumer);
    producer.SprayNoteOff(1, 60, 64, 100);
    producer.SprayNoteOn(16, 127, 1, 101);
    producer.SprayKeyPressure(2, 3, 4, 102);
    producer.SprayControlChange(3, 7, 100, 103);
    producer.SprayProgramChange(4, 19, 104);
    producer.SprayChannelPressure(5, 33, 105);
    producer.SprayPitchBend(6, 0x7F, 0x40, 106);
    producer.SpraySystemCommon(0xF2, 0x10, 0x20, 107);
    producer.SpraySystemRealTime(0xF8, 108);
    producer.SprayTempoChange(-93, 109);
    producer.SprayTempoChange(0x12345678, 110);
    ASSERT_TRUE(consumer.WaitFor(11));
    std::vector<std::string> expected = {"off 1 60 64", "on 16 127 1", "kp 2 3 4", "cc 3 7 100", "pc 4 19",
        "cp 5 33", "pb 6 127 64", "sc F2 16 32", "rt F8", "tempo -93", "tempo 305419896"};
    EXPECT_EQ(consumer.Lines(), expected);
    std::vector<uint32> times = consumer.Times();
    for (uint32 i = 0; i < times.size(); i++)
        EXPECT_EQ(times[i], 100 + i);
}

TEST(MidiTest, SystemExclusiveOfAnyLengthCarriesItsTime)
{
    Producer producer;
    MidiRecorder consumer;
    producer.Connect(&consumer);
    unsigned char data[600];
    for (int i = 0; i < 600; i++)
        data[i] = (unsigned char)(i & 0x7F);
    producer.SpraySystemExclusive(nullptr, 5, 1);   // nothing
    producer.SpraySystemExclusive(data, 0, 2);      // nothing
    producer.SpraySystemExclusive(data + 1, 12, 0x11223344);
    producer.SpraySystemExclusive(data, 600, 77);
    producer.SpraySystemExclusive(data + 9, 1, 78);
    spray_sentinel(producer);
    ASSERT_TRUE(consumer.WaitFor(4));
    std::vector<std::string> expected = {"sx 12 01 02 03 04", "sx 600 00 01 02 03", "sx 1 09", "rt FC"};
    EXPECT_EQ(consumer.Lines(), expected);
    EXPECT_EQ(consumer.Times()[0], 0x11223344u);
    EXPECT_EQ(consumer.Times()[1], 77u);
}

TEST(MidiTest, ConnectionsHaveNoDuplicatesAndKeepTheirOrder)
{
    Producer producer;
    MidiRecorder first, second;
    producer.Connect(&first);
    producer.Connect(&second);
    producer.Connect(&first);
    producer.Connect(nullptr);
    ASSERT_EQ(producer.Connections()->CountItems(), 2);
    EXPECT_EQ(producer.Connections()->ItemAt(0), &first);
    EXPECT_EQ(producer.Connections()->ItemAt(1), &second);
    MidiRecorder stranger;
    producer.Disconnect(&stranger);
    EXPECT_EQ(producer.Connections()->CountItems(), 2);
    EXPECT_TRUE(producer.IsConnected(&second));
    EXPECT_FALSE(producer.IsConnected(&stranger));

    producer.SprayNoteOn(1, 60, 90, 5);
    ASSERT_TRUE(first.WaitFor(1));
    ASSERT_TRUE(second.WaitFor(1));
    producer.Disconnect(&first);
    producer.SprayNoteOn(1, 61, 90, 6);
    spray_sentinel(producer);
    ASSERT_TRUE(second.WaitFor(3));
    EXPECT_EQ(first.Lines(), std::vector<std::string>{"on 1 60 90"});
    EXPECT_EQ(second.Lines(), (std::vector<std::string>{"on 1 60 90", "on 1 61 90", "rt FC"}));
}

TEST(MidiTest, ADeletedConsumerLeavesItsProducers)
{
    Producer producer;
    MidiRecorder survivor;
    auto* doomed = new MidiRecorder;
    producer.Connect(doomed);
    producer.Connect(&survivor);
    delete doomed;
    EXPECT_EQ(producer.Connections()->CountItems(), 1);
    EXPECT_FALSE(producer.IsConnected(doomed));
    producer.SprayNoteOn(1, 1, 1, 1);
    ASSERT_TRUE(survivor.WaitFor(1));

    // A producer deleted first leaves nothing behind in its consumers.
    auto* gone = new Producer;
    gone->Connect(&survivor);
    delete gone;
    producer.SprayNoteOn(1, 2, 2, 2);
    ASSERT_TRUE(survivor.WaitFor(2));
}

TEST(MidiTest, ConnectionsChangeSafelyWhileSpraysRun)
{
    Producer producer;
    MidiRecorder steady;
    producer.Connect(&steady);
    std::atomic<bool> done{false};
    std::atomic<int> sprayed{0};
    std::thread sprayer([&] {
        while (!done) {
            producer.SprayControlChange(1, 1, 1, 0);
            sprayed++;
        }
    });
    for (int round = 0; round < 60; round++) {
        auto* consumer = new MidiRecorder;
        producer.Connect(consumer);
        int before = sprayed;
        ASSERT_TRUE(wait_until_true([&] { return sprayed > before + 2; }));
        if (round % 2 == 0)
            producer.Disconnect(consumer);
        delete consumer;
    }
    done = true;
    sprayer.join();
    EXPECT_EQ(producer.Connections()->CountItems(), 1);
    EXPECT_GT(steady.Count(), 60u);
}

// A consumer that deletes itself when told to by an event.
class SelfDeleting : public YMidi {
public:
    explicit SelfDeleting(std::atomic<bool>* gone) : fGone(gone) {}
    ~SelfDeleting() override
    {
        EndInflow();
        *fGone = true;
    }
    void NoteOn(uint8, uint8, uint8, uint32) override { delete this; }

private:
    std::atomic<bool>* fGone;
};

TEST(MidiTest, AHookMayDeleteItsOwnObject)
{
    Producer producer;
    std::atomic<bool> gone{false};
    producer.Connect(new SelfDeleting(&gone));
    producer.SprayNoteOn(1, 2, 3, 4);
    ASSERT_TRUE(wait_until_true([&] { return gone.load(); }));
    EXPECT_EQ(producer.Connections()->CountItems(), 0);
    producer.SprayNoteOn(1, 2, 3, 4);   // goes nowhere
}

class Counter : public YMidi {
public:
    void ControlChange(uint8 channel, uint8 number, uint8 value, uint32) override
    {
        controls++;
        if (number != 123 || value != 0 || channel < 1 || channel > 16)
            wrong++;
    }
    void NoteOff(uint8 channel, uint8 note, uint8 velocity, uint32) override
    {
        if (velocity != 64 || channel != expectedChannel || note != expectedNote)
            wrong++;
        // Channel-major: every note of channel 1 first.
        if (++expectedNote == 128) {
            expectedNote = 0;
            expectedChannel++;
        }
        offs++;
    }
    int controls = 0;
    int offs = 0;
    int wrong = 0;
    int expectedChannel = 1;
    int expectedNote = 0;
};

TEST(MidiTest, AllNotesOffCallsTheObjectsOwnHooks)
{
    Counter justChannel;
    justChannel.AllNotesOff(true, 0);
    EXPECT_EQ(justChannel.controls, 16);
    EXPECT_EQ(justChannel.offs, 0);
    Counter everything;
    everything.AllNotesOff(false, 0);
    EXPECT_EQ(everything.controls, 16);
    EXPECT_EQ(everything.offs, 2048);
    EXPECT_EQ(everything.wrong, 0);
}

class Runner : public YMidi {
public:
    // The run reads this object's members, so it must have ended before
    // they go: the base's own wait comes too late for them.
    ~Runner() override
    {
        Stop();
        while (IsRunning())
            snooze(1000);
        EndInflow();
    }
    std::atomic<int> runs{0};
    std::atomic<bool> inside{false};
private:
    void Run() override
    {
        runs++;
        inside = true;
        while (KeepRunning())
            snooze(1000);
        inside = false;
    }
};

TEST(MidiTest, StartRunsOnceUntilStop)
{
    Runner runner;
    EXPECT_FALSE(runner.IsRunning());
    ASSERT_EQ(runner.Start(), Y_OK);
    EXPECT_TRUE(runner.IsRunning());
    ASSERT_TRUE(wait_until_true([&] { return runner.inside.load(); }));
    EXPECT_EQ(runner.Start(), Y_OK);
    EXPECT_GT(find_thread("midiRun"), 0);
    runner.Stop();
    ASSERT_TRUE(wait_until_true([&] { return !runner.IsRunning(); }));
    EXPECT_EQ(runner.runs, 1);
    // Once ended, it starts again.
    ASSERT_EQ(runner.Start(), Y_OK);
    ASSERT_TRUE(wait_until_true([&] { return runner.runs == 2; }));
}

TEST(MidiTest, EveryObjectHasItsInflowThreadFromBirth)
{
    MidiRecorder object;
    EXPECT_GT(find_thread("midiInflowTask"), 0);
    port_info info;
    int32 cookie = 0;
    bool found = false;
    while (get_next_port_info(current_team(), &cookie, &info) == Y_OK)
        found = found || (std::string(info.name) == "midiInflowPort" && info.capacity == 1);
    EXPECT_TRUE(found);
}

TEST(MidiTest, SnoozeUntilSleepsOnlyForTheFuture)
{
    MidiRecorder object;
    uint32 now = uint32(system_time() / 1000);
    bigtime_t start = system_time();
    EXPECT_TRUE(object.SnoozeUntil(now - 3600 * 1000));   // an hour ago
    EXPECT_TRUE(object.SnoozeUntil(now));
    EXPECT_LT(system_time() - start, 2000000);
    start = system_time();
    EXPECT_TRUE(object.SnoozeUntil(uint32(system_time() / 1000) + 40));
    EXPECT_GE(system_time() - start, 38000);
}

// A consumer whose hook waits for its event's time, as a port or a
// listener does.
class Sleeper : public YMidi {
public:
    Sleeper(std::atomic<bool>* asleep, std::atomic<int>* woke) : fAsleep(asleep), fWoke(woke) {}
    ~Sleeper() override { EndInflow(); }
    void NoteOn(uint8, uint8, uint8, uint32 time) override
    {
        *fAsleep = true;
        *fWoke = SnoozeUntil(time) ? 1 : 0;
    }

private:
    std::atomic<bool>* fAsleep;
    std::atomic<int>* fWoke;
};

// An object deleted while a hook sleeps until an event an hour ahead goes
// at once: the sleep ends, and tells the hook so.
TEST(MidiTest, DeletingAnObjectEndsTheSleepOfItsHook)
{
    Producer producer;
    std::atomic<bool> asleep{false};
    std::atomic<int> woke{-1};
    Sleeper* sleeper = new Sleeper(&asleep, &woke);
    producer.Connect(sleeper);
    producer.SprayNoteOn(1, 60, 100, uint32(system_time() / 1000) + 3600 * 1000);
    ASSERT_TRUE(wait_until_true([&] { return asleep.load(); }));
    delete sleeper;
    EXPECT_EQ(woke, 0);
    EXPECT_EQ(producer.Connections()->CountItems(), 0);
}

// A producer whose run sprays notes an hour ahead for as long as it runs.
class Flooder : public YMidi {
public:
    ~Flooder() override
    {
        Stop();
        while (IsRunning())
            snooze(1000);
        EndInflow();
    }
    std::atomic<int> sprays{0};

private:
    void Run() override
    {
        while (KeepRunning()) {
            SprayNoteOn(1, 60, 100, uint32(system_time() / 1000) + 3600 * 1000);
            sprays++;
        }
    }
};

// A run that waits to hand an event to a consumer asleep in its hook ends
// when it is stopped, and the consumer drops the far event it slept on:
// the stop took it back.
TEST(MidiTest, AStoppedRunGivesUpAConsumerThatTakesNothing)
{
    std::atomic<bool> asleep{false};
    std::atomic<int> woke{-1};
    Sleeper sleeper(&asleep, &woke);
    Flooder flooder;
    flooder.Connect(&sleeper);
    ASSERT_EQ(flooder.Start(), Y_OK);
    // One event in the hook, one in the consumer's port: the next waits.
    ASSERT_TRUE(wait_until_true([&] { return asleep && flooder.sprays >= 2; }));
    flooder.Stop();
    EXPECT_TRUE(wait_until_true([&] { return !flooder.IsRunning(); }));
    EXPECT_TRUE(wait_until_true([&] { return woke == 0; })) << woke;
}

// A run stopped just after it looked whether to go on: the events it
// then hands on, not yet due, are taken back by the stop all the same; a
// note off among them comes at once. Here the run sprays only once it has
// been asked to stop, the latest such an event can come.
class LateRun : public YMidi {
public:
    ~LateRun() override
    {
        Stop();
        while (IsRunning())
            snooze(1000);
        EndInflow();
    }
    std::atomic<bool> inside{false};

private:
    void Run() override
    {
        inside = true;
        while (KeepRunning())
            snooze(1000);
        const uint32 hour = uint32(system_time() / 1000) + 3600 * 1000;
        SprayNoteOn(1, 62, 64, hour);
        SprayNoteOff(1, 62, 0, hour + 100);
    }
};

TEST(MidiTest, WhatARunHandsOnAfterItsStopIsTakenBackToo)
{
    LateRun run;
    TimedRecorder consumer;
    run.Connect(&consumer);
    ASSERT_EQ(run.Start(), Y_OK);
    ASSERT_TRUE(wait_until_true([&] { return run.inside.load(); }));
    run.Stop();
    ASSERT_TRUE(wait_until_true([&] { return !run.IsRunning(); }));
    // The note off comes after the note on: once it is heard, the hook is
    // not asleep on the note on.
    ASSERT_TRUE(consumer.WaitFor(1, 5)) << "asleep on a note of the stopped run";
    EXPECT_EQ(consumer.Lines(), std::vector<std::string>{"off 1 62 0"});
}

}   // namespace
