// The feeder and the stream manager against a device of this test: time
// stamps, the buffer delay, a busy or failing driver, and the beep's start.

#include "YAudioFeeder.h"
#include "YAudioStreamManager.h"
#include "YEuler.h"
#include "ground/DeviceDriver.h"
#include "ground/FileCalls.h"
#include "stream/AudioProtocol.h"
#include "stream/YBufferStream.h"

#include <testing/TestRoot.h>

#include <cstring>
#include <mutex>
#include <sys/eventfd.h>
#include <vector>

using namespace verdan_test;

namespace {

// What the device saw; shared by the driver and the test.
struct DeviceLog {
    // Guards the fields below: Control takes it on the threads that drive the device, the tests
    // take it on theirs. It is not recursive, so a test that holds it must not call Queued() or
    // Attempts(), which lock it themselves.
    std::mutex lock;
    std::vector<AudioBufferHeader> queued;
    std::vector<bigtime_t> attempts;
    int prepared = 0;
    int busyLeft = 0;        // -1: always busy
    bool fail = false;
    bool complete = true;    // each buffer completes when queued
    // The semaphore handed over with SOUND_SET_PLAYBACK_COMPLETION_SEM; -1 until the first feeder
    // has done so. SetUp leaves it as it is.
    sem_id sem = -1;

    size_t Queued()
    {
        std::lock_guard<std::mutex> locked(lock);
        return queued.size();
    }
    size_t Attempts()
    {
        std::lock_guard<std::mutex> locked(lock);
        return attempts.size();
    }
};

DeviceLog gLog;

class FakeHandle : public DeviceHandle {
public:
    explicit FakeHandle(int fd) : DeviceHandle(fd) {}
    status_t Control(uint32 op, void* buffer, size_t) override
    {
        std::lock_guard<std::mutex> locked(gLog.lock);
        switch (op) {
        case SOUND_SET_PLAYBACK_COMPLETION_SEM:
            memcpy(&gLog.sem, buffer, sizeof(sem_id));
            return Y_OK;
        case SOUND_SET_CAPTURE_COMPLETION_SEM:
            return Y_OK;
        case SOUND_PREPARE_BUFFER:
            gLog.prepared++;
            return Y_OK;
        case SOUND_WRITE_BUFFER: {
            // Noted before the busy and failure checks, so refused writes count as attempts too.
            // The retry tests measure the gaps between these times.
            gLog.attempts.push_back(system_time());
            if (gLog.busyLeft != 0) {
                // A positive count runs down to 0 and then lets writes through. A negative one is
                // left alone, so -1 never reaches 0 and the device stays busy.
                if (gLog.busyLeft > 0)
                    gLog.busyLeft--;
                return AUDIO_BUSY;
            }
            if (gLog.fail)
                return Y_IO_ERROR;
            AudioBufferHeader header;
            memcpy(&header, buffer, sizeof(header));
            gLog.queued.push_back(header);
            // Completion is reported at once, as if the buffer had been played in no time. With
            // complete off the release is withheld, which makes the device look stalled.
            if (gLog.complete)
                release_sem(gLog.sem);
            return Y_OK;
        }
        default:
            return Y_BAD_VALUE;
        }
    }
};

class FakeDriver : public DeviceDriver {
public:
    const char* Name() const override { return "fake sound"; }
    std::vector<std::string> Paths() const override { return {"/dev/test/sound"}; }
    void Publish() override { publish_device_node("/dev/test/sound"); }
    status_t Open(const std::string&, int, std::unique_ptr<DeviceHandle>* handle) override
    {
        handle->reset(new FakeHandle(eventfd(0, EFD_CLOEXEC)));
        return Y_OK;
    }
};

class FeedingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One driver object for the whole run: its address is registered in each SetUp, so it must
        // outlive the single test.
        static FakeDriver driver;
        register_device_driver(&driver);
        {
            // Clears what the last test recorded. The switches busyLeft, fail and complete are put
            // back in TearDown instead, so a new switch belongs there.
            std::lock_guard<std::mutex> locked(gLog.lock);
            gLog.queued.clear();
            gLog.attempts.clear();
            gLog.prepared = 0;
        }
        fDevice = sys_open("/dev/test/sound", O_RDWR);
        ASSERT_GE(fDevice, 0);
        fFeeder = new YAudioFeeder(fDevice, AUDIO_DAC_RESOURCE);
        fManager = new YAudioStreamManager("DAC stream manager");
        fManager->SetBufferCount(8);
        // 2080 bytes are 512 frames of 4 bytes (2048) and 32 bytes that are not sound; the
        // expected time step below counts the 512 frames.
        fManager->SetBufferSize(2080);
        fManager->SetSamplingRate(22050);
        fStream = new YBufferStream(32, fManager, nullptr, fFeeder);
        ASSERT_EQ(fStream->InitCheck(), Y_OK);
    }
    void TearDown() override
    {
        // A beep's thread uses the stream, so none may be left when the stream is deleted.
        ASSERT_TRUE(wait_until([] { return YEuler::CountRunning() == 0; }, 30000000));
        {
            std::lock_guard<std::mutex> locked(gLog.lock);
            gLog.busyLeft = 0;
            gLog.fail = false;
            gLog.complete = true;
            // A stalled device may have left completions owing. Eight releases match the eight
            // buffers set in SetUp, so a feeder waiting for them can go on and end.
            if (gLog.sem >= 0)
                release_sem_etc(gLog.sem, 8, 0);
        }
        delete fFeeder;
        delete fManager;
        delete fStream;
        sys_close(fDevice);
    }
    bool WaitIdle()
    {
        // Both conditions matter: the manager must have gone idle and the stream must have given
        // up its buffers.
        return wait_until([&] { return fManager->State() == Y_IDLE && fStream->CountBuffers() == 0; }, 30000000);
    }

    int fDevice = -1;
    YAudioFeeder* fFeeder = nullptr;
    YAudioStreamManager* fManager = nullptr;
    YBufferStream* fStream = nullptr;
};

TEST_F(FeedingTest, TimeStampsGrowPerBuffer)
{
    ASSERT_EQ(fStream->StartStreaming(), Y_OK);
    ASSERT_TRUE(wait_until([] { return gLog.Queued() >= 40; }, 30000000));
    ASSERT_EQ(fStream->StopStreaming(), Y_OK);
    ASSERT_TRUE(WaitIdle());
    std::lock_guard<std::mutex> locked(gLog.lock);
    // 512 frames at 22050 Hz last about 23219.95 microseconds. The stamps are whole microseconds,
    // hence the tolerance of 1 when neighbours are compared.
    const double step = 512 * 1000000.0 / 22050;
    for (size_t i = 0; i < gLog.queued.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gLog.queued[i].number, int32(i + 1));
        EXPECT_EQ(gLog.queued[i].size, 2080);
        EXPECT_EQ(gLog.queued[i].clientCount, 0);
        if (i > 0) {
            EXPECT_NEAR(double(gLog.queued[i].time - gLog.queued[i - 1].time), step, 1.0);
        }
    }
    // Every buffer is new to the driver: made and destroyed by the manager.
    EXPECT_EQ(size_t(gLog.prepared), gLog.queued.size());
}

TEST_F(FeedingTest, BufferDelayIsCut)
{
    fManager->SetBufferDelay(10000);
    ASSERT_EQ(fStream->StartStreaming(), Y_OK);
    ASSERT_TRUE(wait_until([&] { return fManager->BufferDelay() == 5120; }, 30000000));
    ASSERT_EQ(fStream->StopStreaming(), Y_OK);
    ASSERT_TRUE(WaitIdle());
}

TEST_F(FeedingTest, BusyDriverIsAskedAgainEvery200ms)
{
    {
        std::lock_guard<std::mutex> locked(gLog.lock);
        // Attempts one and two are refused and the third is queued. The bounds of 190000 leave 10
        // ms of slack below the 200 ms pause.
        gLog.busyLeft = 2;
    }
    ASSERT_EQ(fStream->StartStreaming(), Y_OK);
    ASSERT_TRUE(wait_until([] { return gLog.Queued() >= 1; }, 30000000));
    std::lock_guard<std::mutex> locked(gLog.lock);
    ASSERT_GE(gLog.attempts.size(), 3u);
    EXPECT_GE(gLog.attempts[1] - gLog.attempts[0], 190000);
    EXPECT_GE(gLog.attempts[2] - gLog.attempts[1], 190000);
    // The buffer that was refused is the one offered again, so its number is still 1.
    EXPECT_EQ(gLog.queued[0].number, 1);
}

TEST_F(FeedingTest, BusyRetryEndsWhenTheStreamStops)
{
    {
        std::lock_guard<std::mutex> locked(gLog.lock);
        gLog.busyLeft = -1;
    }
    ASSERT_EQ(fStream->StartStreaming(), Y_OK);
    ASSERT_TRUE(wait_until([] { return gLog.Attempts() >= 2; }, 30000000));
    ASSERT_EQ(fStream->StopStreaming(), Y_OK);
    // The stream drains only once the feeder gives its buffers back.
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(gLog.Queued(), 0u);
}

TEST_F(FeedingTest, DriverFailureStopsTheStream)
{
    {
        std::lock_guard<std::mutex> locked(gLog.lock);
        gLog.fail = true;
    }
    ASSERT_EQ(fStream->StartStreaming(), Y_OK);
    // Nobody calls StopStreaming here: the stream can only become idle because the write error
    // stopped it.
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(gLog.Queued(), 0u);
    EXPECT_GE(gLog.Attempts(), 1u);
}

TEST_F(FeedingTest, BeepStarts)
{
    // May live on the stack, as a refused start creates no thread that would delete it.
    YEuler lonely;
    EXPECT_EQ(lonely.StartBeep(nullptr, 44100), Y_BAD_VALUE);

    // A stalled device: the beep waits for buffers and is still active.
    {
        std::lock_guard<std::mutex> locked(gLog.lock);
        gLog.complete = false;
    }
    // On the heap, because its thread deletes it. The second StartBeep may still touch the object
    // since the stalled device keeps the thread running; after the wait for CountRunning() the
    // pointer is dead.
    YEuler* beep = new YEuler;
    ASSERT_EQ(beep->StartBeep(fStream, 22050), Y_OK);
    EXPECT_EQ(beep->StartBeep(fStream, 22050), -1);
    EXPECT_EQ(YEuler::CountRunning(), 1);
    ASSERT_TRUE(wait_until([] { return YEuler::CountRunning() == 0; }, 30000000));

    // A full stream: the subscription's status, and no thread.
    std::vector<subscriber_id> fillers;
    sem_id sem = create_sem(0, "filler");
    subscriber_id id;
    // Takes places until the stream refuses one, so the test need not know how many are free.
    while (fStream->Subscribe("filler", &id, sem) == Y_OK)
        fillers.push_back(id);
    YEuler refused;
    EXPECT_EQ(refused.StartBeep(fStream, 22050), AUDIO_BUSY);
    EXPECT_EQ(YEuler::CountRunning(), 0);
    for (subscriber_id filler : fillers)
        fStream->Unsubscribe(filler);
    delete_sem(sem);
}

}   // namespace
