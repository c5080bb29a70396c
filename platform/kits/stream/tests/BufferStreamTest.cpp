// Buffer streams in one team: the chain's order, fixed places, leaving with
// buffers held, a full subscriber table, and draining after a stop.

#include "stream/AudioProtocol.h"
#include "stream/YBufferStream.h"
#include "stream/YBufferStreamManager.h"
#include "stream/YSubscriber.h"

#include <testing/TestRoot.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Appends its mark to the first free byte of every buffer's data and
// counts the buffers it saw.
struct Marker {
    // Shared between the test's thread and the thread that runs mark_buffer, hence the atomics. A
    // marker must outlive the subscriber that carries its address.
    char mark;
    std::atomic<int> seen {0};
    std::atomic<bool> stay {true};
};

// Writes no terminator, so it relies on the data being zeroed before the first mark; after b and
// c, strnlen gives 2 and a lands in byte 2.
bool mark_buffer(void* userData, char* buffer, size_t count, void*)
{
    Marker* marker = static_cast<Marker*>(userData);
    size_t used = strnlen(buffer, count);
    // Keeps the last byte free: with a count of 256, marks go no further than byte 254. A count of
    // 0 writes nothing.
    if (used + 1 < count)
        buffer[used] = marker->mark;
    marker->seen++;
    return marker->stay.load();
}

// The last subscriber: records what reached the end of the chain.
class Recorder : public YSubscriber {
public:
    Recorder() : YSubscriber("recorder") {}
    // Unsubscribes here because ProcessLoop uses fLock and fSeen, which are gone by the time the
    // base destructor runs.
    ~Recorder() override { Unsubscribe(); }

    // Returns a copy, so a test can walk it while ProcessLoop goes on appending.
    std::vector<std::string> Seen()
    {
        std::lock_guard<std::mutex> locked(fLock);
        return fSeen;
    }

protected:
    status_t ProcessLoop() override
    {
        for (;;) {
            buffer_id buffer;
            status_t status = AcquireBuffer(&buffer, 0);
            if (status != Y_OK)
                return status;
            // The marks start after the header, so the header's size also comes off the length
            // searched: 288 - 32 leaves 256 bytes.
            char* data = BufferData(buffer) + HeaderSize();
            {
                std::lock_guard<std::mutex> locked(fLock);
                fSeen.emplace_back(data, strnlen(data, BufferSize(buffer) - HeaderSize()));
            }
            // Comes after the text has been copied, since a released buffer can be reused.
            status = ReleaseBuffer();
            if (status != Y_OK)
                return status;
        }
    }

private:
    std::mutex fLock;
    std::vector<std::string> fSeen;
};

struct StreamFixture : ::testing::Test {
    void SetUp() override
    {
        manager = new YBufferStreamManager("test manager");
        manager->SetBufferCount(4);
        manager->SetBufferSize(32 + 256);
        recorder = new Recorder;
        stream = new YBufferStream(32, manager, nullptr, recorder);
        // A failure here skips the test's body but still runs TearDown, which finds all three
        // pointers set.
        ASSERT_EQ(stream->InitCheck(), Y_OK);
    }
    void TearDown() override
    {
        manager->StopProcessing();
        // The recorder unsubscribes as it is deleted, so the stream has to go last.
        delete recorder;
        delete manager;
        delete stream;
    }
    // Counts from the fixture's start, as fSeen is never emptied; a test waiting for new buffers
    // adds the count it had before.
    bool WaitSeen(size_t count)
    {
        return verdan_test::wait_until([&] { return recorder->Seen().size() >= count; }, 20000000);
    }

    YBufferStreamManager* manager = nullptr;
    Recorder* recorder = nullptr;
    YBufferStream* stream = nullptr;
};

TEST_F(StreamFixture, BuffersPassTheChainInOrder)
{
    Marker a {'a'}, b {'b'}, c {'c'};
    YSubscriber sa("a"), sb("b"), sc("c");
    ASSERT_EQ(sa.Subscribe(stream), Y_OK);
    ASSERT_EQ(sb.Subscribe(stream), Y_OK);
    ASSERT_EQ(sc.Subscribe(stream), Y_OK);
    // b at the front, a at the back (before the fixed last), c before a.
    ASSERT_EQ(sb.EnterStream(nullptr, true, &b, mark_buffer, nullptr, true), Y_OK);
    ASSERT_EQ(sa.EnterStream(nullptr, false, &a, mark_buffer, nullptr, true), Y_OK);
    ASSERT_EQ(sc.EnterStream(&sa, true, &c, mark_buffer, nullptr, true), Y_OK);
    std::string name;
    int32 position;
    ASSERT_EQ(stream->GetSubscriberInfo(sc.ID(), &name, &position), Y_OK);
    EXPECT_EQ(name, "c");
    // Only b precedes c in this count, so the manager's own place is left out of it, though
    // CountSubscribers includes it.
    EXPECT_EQ(position, 1);
    EXPECT_EQ(stream->CountSubscribers(), 5);
    EXPECT_EQ(stream->CountEnteredSubscribers(), 5);

    ASSERT_EQ(stream->StartStreaming(), Y_OK);
    // Twenty buffers from a pool of four means reuse; a mark left from an earlier round would show
    // as more than "bca".
    ASSERT_TRUE(WaitSeen(20));
    for (const std::string& seen : recorder->Seen())
        EXPECT_EQ(seen, "bca");
    EXPECT_EQ(sa.ExitStream(true), Y_OK);
    EXPECT_EQ(sb.ExitStream(true), Y_OK);
    EXPECT_EQ(sc.ExitStream(true), Y_OK);
    EXPECT_EQ(stream->CountEnteredSubscribers(), 2);
}

TEST_F(StreamFixture, LeavingPassesHeldBuffersOn)
{
    Marker a {'a'};
    a.stay = true;
    // A subscriber that takes two buffers and leaves holding them.
    YSubscriber holder("holder");
    ASSERT_EQ(holder.Subscribe(stream), Y_OK);
    ASSERT_EQ(stream->EnterStream(holder.ID(), -1, true), Y_OK);
    ASSERT_EQ(stream->StartStreaming(), Y_OK);
    buffer_id first, second;
    ASSERT_EQ(stream->AcquireBuffer(holder.ID(), &first, 10000000), Y_OK);
    ASSERT_EQ(stream->AcquireBuffer(holder.ID(), &second, 10000000), Y_OK);
    EXPECT_NE(first, second);
    // Taken before the exit, so buffers that the exit itself lets through count towards the
    // twelve.
    size_t before = recorder->Seen().size();
    ASSERT_EQ(stream->ExitStream(holder.ID()), Y_OK);
    // The two held and every waiting buffer reach the recorder, and the
    // stream goes on flowing.
    ASSERT_TRUE(WaitSeen(before + 12));
}

TEST_F(StreamFixture, FullTableIsBusy)
{
    std::vector<std::unique_ptr<YSubscriber>> subscribers;
    status_t status = Y_OK;
    // Fourteen subscriptions fit beside the two places already held; the fifteenth is refused and
    // ends the loop, well before 20.
    for (int i = 0; i < 20 && status == Y_OK; i++) {
        subscribers.emplace_back(new YSubscriber("many"));
        status = subscribers.back()->Subscribe(stream, false);
    }
    EXPECT_EQ(status, AUDIO_BUSY);
    // The manager and the recorder hold two places.
    EXPECT_EQ(stream->CountSubscribers(), 16);
    // The last one was refused and held no place, so the place for late comes from subscribers[0].
    subscribers.back().reset();
    subscribers[0]->Unsubscribe();
    YSubscriber late("late");
    EXPECT_EQ(late.Subscribe(stream, false), Y_OK);
}

TEST_F(StreamFixture, StopDrainsAndGoesIdle)
{
    ASSERT_EQ(stream->StartStreaming(), Y_OK);
    ASSERT_TRUE(WaitSeen(8));
    ASSERT_EQ(stream->StopStreaming(), Y_OK);
    // Waits for both conditions, as StopStreaming may return before the buffers have drained.
    ASSERT_TRUE(verdan_test::wait_until(
        [&] { return manager->State() == Y_IDLE && stream->CountBuffers() == 0; }, 20000000));
    // And it starts again.
    size_t seen = recorder->Seen().size();
    ASSERT_EQ(stream->StartStreaming(), Y_OK);
    ASSERT_TRUE(WaitSeen(seen + 8));
}

TEST_F(StreamFixture, StreamFunctionFalseLeaves)
{
    Marker a {'a'};
    a.stay = false;
    std::atomic<int> completed {0};
    struct Done {
        static status_t Hook(void* data, status_t)
        {
            // Adds 1000 to tell the hook from buffers: one buffer and one call give 1001, a second
            // buffer 1002, a second call 2001.
            static_cast<Marker*>(data)->seen += 1000;
            return Y_OK;
        }
    };
    YSubscriber sa("a");
    ASSERT_EQ(sa.Subscribe(stream), Y_OK);
    ASSERT_EQ(sa.EnterStream(nullptr, true, &a, mark_buffer, Done::Hook, true), Y_OK);
    ASSERT_EQ(stream->StartStreaming(), Y_OK);
    ASSERT_TRUE(verdan_test::wait_until([&] { return a.seen.load() == 1001; }, 20000000));
    EXPECT_TRUE(verdan_test::wait_until([&] { return !sa.IsInStream(); }, 20000000));
    EXPECT_FALSE(stream->IsEntered(sa.ID()));
    (void)completed;
}

TEST(AudioFormats, RatesAndCodes)
{
    // The close pairs straddle the geometric mean of neighbouring rates: the root of 5510 * 6620
    // is about 6039.6, so 6039 goes down and 6040 up. Values beyond either end take the end's
    // rate.
    struct Case {
        int32 hertz;
        int32 rate;
    } cases[] = {{6039, 5510}, {6040, 6620}, {45000, 44100}, {46008, 44100}, {46009, 48000}, {100000, 48000},
        {8000, 8000}, {22050, 22050}, {0, 5510}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hertz);
        EXPECT_EQ(audio_rate_for_code(audio_code_for_rate(c.hertz)), c.rate);
    }
    // These codes fall back to 44100, not to the nearest end of the range.
    for (int32 code : {8, 10, 16, -1})
        EXPECT_EQ(audio_rate_for_code(code), 44100);
}

}   // namespace
