/*
 * Exercises the list, locker, in-memory streams, byte order helpers, archiving, stop watch and
 * date parser through their public calls. Many tests drive one object through a chain of calls, so
 * an expectation often depends on the state left by the lines above it, and moving or adding a
 * call shifts the values that follow. The locker tests run extra threads, which signal through
 * atomics and are joined before the locker they use goes out of scope. The date tests are tables
 * of text and expected seconds, measured against one fixed current time, so the real clock plays
 * no part. Two tests change state beyond their own objects: the table of instantiation functions
 * and the TZ environment variable.
 */
#include <testing/TestRoot.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "YArchivable.h"
#include "YAutolock.h"
#include "YByteOrder.h"
#include "YList.h"
#include "YLocker.h"
#include "YMallocIO.h"
#include "YMemoryIO.h"
#include "YMessage.h"
#include "YStopWatch.h"
#include "parsedate.h"

namespace {


// #pragma mark - YList

TEST(YListTest, AddRemoveAndOrder)
{
    int a = 1, b = 2, c = 3, d = 4;
    YList list(2);
    EXPECT_TRUE(list.IsEmpty());
    ASSERT_TRUE(list.AddItem(&a));
    ASSERT_TRUE(list.AddItem(&c));
    // Inserting at 1 pushes c along, giving a, b, c. An index beyond the end, as in the next call,
    // is refused and leaves the list as it was.
    ASSERT_TRUE(list.AddItem(&b, 1));
    EXPECT_FALSE(list.AddItem(&d, 9));
    ASSERT_EQ(list.CountItems(), 3);
    EXPECT_EQ(list.ItemAt(0), &a);
    EXPECT_EQ(list.ItemAt(1), &b);
    EXPECT_EQ(list.ItemAt(2), &c);
    EXPECT_EQ(list.ItemAt(3), nullptr);
    EXPECT_EQ(list.ItemAt(-1), nullptr);
    EXPECT_EQ(list.IndexOf(&c), 2);
    EXPECT_EQ(list.IndexOf(&d), -1);
    EXPECT_EQ(list.LastItem(), &c);
    // The item is taken out before it goes in at its new index, so a, b, c becomes b, c, a. The
    // swap below then exchanges the ends and gives a, c, b.
    ASSERT_TRUE(list.MoveItem(0, 2));
    EXPECT_EQ(list.ItemAt(2), &a);
    ASSERT_TRUE(list.SwapItems(0, 2));
    EXPECT_EQ(list.ItemAt(0), &a);
    EXPECT_EQ(list.RemoveItem(1), &c);
    EXPECT_TRUE(list.RemoveItem(&a));
    EXPECT_FALSE(list.RemoveItem(&a));
    EXPECT_EQ(list.CountItems(), 1);

    // Only b is left in the first list here. Putting d in front gives d, b, and appending the list
    // to itself gives d, b, d, b, so index 2 holds d again.
    YList other;
    other.AddItem(&d);
    ASSERT_TRUE(list.AddList(&other, 0));
    ASSERT_TRUE(list.AddList(&list));   // a list appended to itself
    EXPECT_EQ(list.CountItems(), 4);
    EXPECT_EQ(list.ItemAt(2), &d);
    // A count that runs past the end is cut to what is there: three items go, not ten.
    ASSERT_TRUE(list.RemoveItems(1, 10));
    EXPECT_EQ(list.CountItems(), 1);
    list.MakeEmpty();
    EXPECT_EQ(list.FirstItem(), nullptr);
}

TEST(YListTest, SortAndForEach)
{
    int values[] = {5, 1, 4, 2, 3};
    YList list;
    for (int& v : values)
        list.AddItem(&v);
    // The comparator gets pointers to the list's slots, not the items themselves, hence the double
    // dereference. Subtracting is fine for values this small, but would overflow for ints far
    // apart.
    list.SortItems([](const void* x, const void* y) {
        return **(int* const*)x - **(int* const*)y;
    });
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(*(int*)list.ItemAt(i), i + 1);
    int sum = 0;
    // A true result ends the walk, but only after the current item has been added: 1 + 2 + 3 = 6,
    // with 4 and 5 never visited.
    list.DoForEach([](void* item, void* arg) {
        *(int*)arg += *(int*)item;
        return *(int*)item == 3;   // stop after 3
    }, &sum);
    EXPECT_EQ(sum, 6);
}

// #pragma mark - YLocker

TEST(YLockerTest, RecursiveAndNamed)
{
    YLocker locker("widthslock");
    EXPECT_STREQ(locker.Name(), "widthslock");
    EXPECT_FALSE(locker.IsLocked());
    ASSERT_TRUE(locker.Lock());
    ASSERT_TRUE(locker.Lock());
    // The count is the nesting depth of the owner. Each Lock needs its own Unlock, so the first
    // Unlock below leaves the locker held and the second frees it.
    EXPECT_EQ(locker.CountLocks(), 2);
    EXPECT_TRUE(locker.IsLocked());
    locker.Unlock();
    EXPECT_TRUE(locker.IsLocked());
    locker.Unlock();
    EXPECT_FALSE(locker.IsLocked());
    EXPECT_EQ(locker.LockingThread(), -1);
}

TEST(YLockerTest, TimeOutWhileAnotherThreadHoldsIt)
{
    YLocker locker("held");
    std::atomic<bool> locked{false}, release{false};
    std::thread holder([&] {
        locker.Lock();
        locked = true;
        while (!release)
            std::this_thread::yield();
        locker.Unlock();
    });
    // Without this wait the main thread could reach the locker first, and the timeouts below would
    // not be tested.
    while (!locked)
        std::this_thread::yield();
    // IsLocked answers for the calling thread, so it is false here although the holder has the
    // lock.
    EXPECT_FALSE(locker.IsLocked());
    EXPECT_EQ(locker.LockWithTimeout(20000), Y_TIMED_OUT);
    // A zero timeout tries once without waiting and has a status of its own, distinct from a wait
    // that ran out.
    EXPECT_EQ(locker.LockWithTimeout(0), Y_WOULD_BLOCK);
    // The release must come before the next attempt, since the holder spins until it sees the flag
    // and would otherwise keep the lock for the whole timeout.
    release = true;
    EXPECT_EQ(locker.LockWithTimeout(5000000), Y_OK);
    locker.Unlock();
    holder.join();
}

// A holder that locks again as soon as it unlocks (a drawing loop) must not
// keep a waiting thread (its window's looper) out: the lock goes to the
// waiters in the order they came.
TEST(YLockerTest, AWaiterGetsTheLockBeforeAHolderThatLocksAgain)
{
    YLocker locker("busy");
    std::atomic<bool> stop{false};
    std::atomic<int64> rounds{0}, roundsWithAWaiter{0};
    std::thread busy([&] {
        while (!stop) {
            locker.Lock();
            rounds++;
            // The count includes the holder itself, so anything above 1 means somebody is waiting.
            // It is read while the lock is held.
            if (locker.CountLockRequests() > 1)
                roundsWithAWaiter++;
            locker.Unlock();
        }
    });
    // Makes sure the busy thread is really cycling through the lock before the first waiter
    // arrives.
    while (rounds.load() < 100)
        std::this_thread::yield();
    // Once a waiter waits, the busy thread's next unlock hands it the lock:
    // it sees each waiter in one round at most.
    const int kWaiters = 20;
    for (int i = 0; i < kWaiters; i++) {
        std::thread waiter([&] {
            locker.Lock();
            locker.Unlock();
        });
        // Joining inside the loop keeps it to one waiter at a time, so 20 waiters can account for
        // 20 counted rounds at most.
        waiter.join();
    }
    stop = true;
    busy.join();
    EXPECT_LE(roundsWithAWaiter.load(), kWaiters);
}

// Waiters that time out leave the queue; the lock is free for the next.
TEST(YLockerTest, WaitersThatGiveUpLeaveTheQueue)
{
    YLocker locker;
    ASSERT_TRUE(locker.Lock());
    std::vector<std::thread> waiters;
    std::atomic<int> timedOut{0};
    for (int i = 0; i < 3; i++)
        waiters.emplace_back([&] { timedOut += locker.LockWithTimeout(20000) == Y_TIMED_OUT; });
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(timedOut.load(), 3);
    // The one request left is this thread's own. A waiter that timed out without withdrawing its
    // request would push the count above 1.
    EXPECT_EQ(locker.CountLockRequests(), 1);
    locker.Unlock();
    EXPECT_EQ(locker.LockingThread(), -1);
    std::thread other([&] {
        EXPECT_EQ(locker.LockWithTimeout(1000000), Y_OK);
        locker.Unlock();
    });
    other.join();
}

TEST(YLockerTest, GuardsAgainstRaces)
{
    YLocker locker;
    // Deliberately not atomic: if two threads were ever inside the lock together, increments could
    // be lost and the total would fall short of 4 * 20000.
    int64 counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; i++) {
                YAutolock lock(locker);
                counter++;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 80000);
}

TEST(YLockerTest, AutolockReleasesEarly)
{
    YLocker locker;
    {
        YAutolock lock(&locker);
        EXPECT_TRUE(lock.IsLocked());
        EXPECT_TRUE(locker.IsLocked());
        // After an early Unlock the destructor has nothing left to release, and the locker must
        // still be free once the scope ends.
        lock.Unlock();
        EXPECT_FALSE(locker.IsLocked());
    }
    EXPECT_FALSE(locker.IsLocked());
}

// #pragma mark - IO

TEST(YMallocIOTest, GrowsSeeksAndReads)
{
    YMallocIO io;
    io.SetBlockSize(3);
    EXPECT_EQ(io.Write("hello", 5), 5);
    EXPECT_EQ(io.Position(), 5);
    EXPECT_EQ(io.WriteAt(8, "!", 1), 1);   // leaves a zero-filled gap
    EXPECT_EQ(io.BufferLength(), 9u);
    EXPECT_EQ(std::memcmp(io.Buffer(), "hello\0\0\0!", 9), 0);
    char buffer[16] = {};
    // The length is 9, so four back from the end is position 5. The read then asks for 16 bytes
    // and gets the 4 that remain, while a read wholly past the end gives 0 rather than an error.
    EXPECT_EQ(io.Seek(-4, Y_SEEK_END), 5);
    EXPECT_EQ(io.Read(buffer, sizeof(buffer)), 4);
    EXPECT_EQ(io.ReadAt(1, buffer, 3), 3);
    EXPECT_EQ(std::memcmp(buffer, "ell", 3), 0);
    EXPECT_EQ(io.ReadAt(100, buffer, 3), 0);
    EXPECT_EQ(io.Seek(-100, Y_SEEK_CUR), Y_BAD_VALUE);
    ASSERT_EQ(io.SetSize(2), Y_OK);
    off_t size;
    ASSERT_EQ(io.GetSize(&size), Y_OK);
    EXPECT_EQ(size, 2);
}

TEST(YMemoryIOTest, StaysWithinItsBuffer)
{
    char storage[8] = {};
    YMemoryIO io(storage, sizeof(storage));
    EXPECT_EQ(io.WriteAt(6, "abcd", 4), 2);   // cut at the capacity
    EXPECT_EQ(io.WriteAt(8, "x", 1), 0);
    EXPECT_EQ(std::memcmp(storage + 6, "ab", 2), 0);
    const char text[] = "read only";
    // The cast to const void* selects the read-only constructor. sizeof counts the terminating
    // null, so the 10 bytes read back already form a C string for the comparison.
    YMemoryIO readOnly((const void*)text, sizeof(text));
    EXPECT_EQ(readOnly.Write("x", 1), Y_NOT_ALLOWED);
    char buffer[32];
    EXPECT_EQ(readOnly.Read(buffer, sizeof(buffer)), (ssize_t)sizeof(text));
    EXPECT_STREQ(buffer, "read only");
    size_t got;
    // Only 5 of the 10 bytes asked for lie beyond offset 5. The call fails, yet still reports how
    // many it got.
    EXPECT_EQ(readOnly.ReadAtExactly(5, buffer, 10, &got), Y_BAD_DATA);
    EXPECT_EQ(got, 5u);
}

// #pragma mark - byte order

TEST(YByteOrderTest, SwapsAndTypedData)
{
    EXPECT_EQ(Y_SWAP_INT16(0x1234), 0x3412);
    EXPECT_EQ(Y_SWAP_INT32(0x12345678u), 0x78563412u);
    EXPECT_EQ(Y_SWAP_INT64(0x0102030405060708ull), 0x0807060504030201ull);
    EXPECT_EQ(Y_HOST_TO_BENDIAN_INT32(1), 0x01000000u);
    EXPECT_EQ(Y_HOST_TO_LENDIAN_INT32(1), 1u);
    EXPECT_EQ(Y_SWAP_FLOAT(Y_SWAP_FLOAT(1.5f)), 1.5f);
    uint8 be[4];
    write_be32(be, 0x0a0b0c0d);
    EXPECT_EQ(be[0], 0x0a);
    EXPECT_EQ(read_be32(be), 0x0a0b0c0du);

    int32 values[2] = {1, 2};
    ASSERT_EQ(swap_data(Y_INT32_TYPE, values, sizeof(values), Y_SWAP_HOST_TO_BENDIAN), Y_OK);
    EXPECT_EQ(values[0], 0x01000000);
    ASSERT_EQ(swap_data(Y_INT32_TYPE, values, sizeof(values), Y_SWAP_HOST_TO_LENDIAN), Y_OK);
    EXPECT_EQ(values[1], 0x02000000);   // little-endian host: nothing to do
    // Three bytes are not a whole number of int32 values, and strings have no byte order to swap;
    // both are refused.
    EXPECT_EQ(swap_data(Y_INT32_TYPE, values, 3, Y_SWAP_ALWAYS), Y_BAD_VALUE);
    EXPECT_EQ(swap_data(Y_STRING_TYPE, values, 4, Y_SWAP_ALWAYS), Y_BAD_VALUE);
    EXPECT_TRUE(is_type_swapped(Y_DOUBLE_TYPE));
    EXPECT_FALSE(is_type_swapped(Y_STRING_TYPE));
}

// #pragma mark - archiving

class Shape : public YArchivable {
public:
    explicit Shape(int32 sides) : fSides(sides) {}
    explicit Shape(YMessage* archive) : YArchivable(archive), fSides(archive->GetInt32("sides", 0)) {}
    status_t Archive(YMessage* into, bool deep) const override
    {
        // The base class writes the "class" field, so it runs first, and its failure is passed on
        // without adding the sides.
        status_t status = YArchivable::Archive(into, deep);
        return status == Y_OK ? into->AddInt32("sides", fSides) : status;
    }
    static YArchivable* Instantiate(YMessage* archive)
    {
        return validate_instantiation(archive, "Shape") ? new Shape(archive) : nullptr;
    }
    int32 fSides;
};

TEST(YArchivableTest, ArchiveAndInstantiate)
{
    Shape triangle(3);
    YMessage archive;
    ASSERT_EQ(triangle.Archive(&archive, true), Y_OK);
    EXPECT_STREQ(archive.GetString("class"), "(anonymous namespace)::Shape");

    // A class named in the table.
    YMessage named;
    // Built by hand because Archive stores the qualified name checked above, while the function is
    // registered under plain "Shape".
    named.AddString("class", "Shape");
    named.AddInt32("sides", 5);
    EXPECT_EQ(instantiate_object(&named), nullptr);
    EXPECT_EQ(errno, Y_NAME_NOT_FOUND);
    register_instantiation_func("Shape", Shape::Instantiate);
    YArchivable* object = instantiate_object(&named);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(dynamic_cast<Shape*>(object)->fSides, 5);
    // The caller owns what instantiate_object returns.
    delete object;
    EXPECT_TRUE(validate_instantiation(&named, "Shape"));
    EXPECT_FALSE(validate_instantiation(&named, "Circle"));
    YMessage empty;
    EXPECT_EQ(instantiate_object(&empty), nullptr);
    EXPECT_EQ(errno, Y_BAD_VALUE);
    register_instantiation_func("Shape", nullptr);
}

// #pragma mark - stop watch

TEST(YStopWatchTest, SuspendStopsTheClock)
{
    YStopWatch watch("test", true);
    watch.Suspend();
    bigtime_t at = watch.ElapsedTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(watch.ElapsedTime(), at);
    watch.Resume();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // ElapsedTime counts microseconds, so the 5 ms sleep adds at least 5000. The upper bound
    // leaves about a second for a slow scheduler.
    EXPECT_GE(watch.ElapsedTime(), at + 5000);
    EXPECT_LT(watch.ElapsedTime(), at + 20000 + 1000000);
    watch.Lap();
    EXPECT_EQ(watch.CountLaps(), 1);
    watch.Reset();
    EXPECT_EQ(watch.CountLaps(), 0);
}

// #pragma mark - parsedate

struct DateCase {
    const char* text;
    time_t expected;   // UTC seconds; for relative cases, seconds after kNow
};

// 1994-11-15 08:12:31 UTC, a Tuesday.
constexpr time_t kNow = 784887151;

// Each entry names its zone or offset, so the results do not depend on the local time zone. An
// offset is subtracted to reach UTC: 09:12:31 +0100 is 08:12:31. A date without a time means
// midnight, which is 29551 seconds before kNow.
const DateCase kAbsoluteDates[] = {
    {"Tue, 15 Nov 1994 08:12:31 GMT", 784887151},
    {"Tuesday, 15-Nov-94 08:12:31 GMT", 784887151},
    {"Tue Nov 15 08:12:31 1994 GMT", 784887151},
    {"15 Nov 1994 09:12:31 +0100", 784887151},
    {"Tue, 15 Nov 1994 03:12:31 -0500", 784887151},
    {"Tue, 15 Nov 1994 03:12:31 EST", 784887151},
    {"1994-11-15 08:12:31 UTC", 784887151},
    {"1994-11-15T08:12:31Z", 784887151},
    {"1994-11-15 UTC", 784857600},
    {"Nov 15, 1994 8:12:31 am GMT", 784887151},
    {"11/15/94 8:12:31 pm UTC", 784930351},
    {"1 Jan 2000 00:00:00 GMT", 946684800},
    {"29 Feb 2000 12:00 GMT", 951825600},
    // Mail headers' comments are no part of the date; the offset wins.
    {"Tue, 15 Nov 1994 08:12:31 +0000 (Coordinated Universal Time)", 784887151},
    {"Tue, 15 Nov 1994 09:12:31 +0100 (W. Europe Standard Time)", 784887151},
    {"Tue, 15 Nov 1994 09:12:31 +0100 (GMT)", 784887151},
    {"Tue, 15 Nov 1994 03:12:31 (EST)", 784887151},
    {"Tue, 15 Nov 1994 (a (nested) note) 08:12:31 GMT", 784887151},
    {"Tue, 15 Nov 1994 08:12:31 GMT (cut off", 784887151},
};

TEST(ParseDateTest, AbsoluteDates)
{
    for (const DateCase& c : kAbsoluteDates) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parsedate(c.text, kNow), c.expected);
    }
}

TEST(ParseDateTest, RelativeDatesCountFromNow)
{
    // Relative forms are local time; compute the expectations the same way.
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the new TZ value before any date is parsed.
    tzset();
    // Day words go to midnight, while counted offsets keep the time of day. kNow is 29551 seconds
    // into a Tuesday, so "tomorrow" is 86400 - 29551 = 56849 seconds ahead, "next monday" is six
    // days on and "last monday" is the day before.
    const DateCase kRelative[] = {
        {"now", 0},
        {"+2 hours", 7200},
        {"3 days ago", -3 * 86400},
        {"in 10 minutes", 600},
        {"tomorrow", 86400 - (8 * 3600 + 12 * 60 + 31)},
        {"yesterday", -86400 - (8 * 3600 + 12 * 60 + 31)},
        {"next monday", 6 * 86400 - (8 * 3600 + 12 * 60 + 31)},
        {"last monday", -86400 - (8 * 3600 + 12 * 60 + 31)},
        {"10:00", (10 - 8) * 3600 - 12 * 60 - 31},
        {"today 6 pm", 18 * 3600 - (8 * 3600 + 12 * 60 + 31)},
    };
    for (const DateCase& c : kRelative) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parsedate(c.text, kNow), kNow + c.expected);
    }
}

TEST(ParseDateTest, UnreadableTextGivesMinusOne)
{
    // Covers empty text, impossible days and times, a word lacking its unit, numbers too large to
    // use, and text with nothing left once its comment is dropped.
    const char* const kBad[] = {"", "   ", "gibberish", "31 Feb 1994 GMT", "25:00", "13/45/1994",
        "Nov 1994 99:99", "next", "12345678901234567890 days", "(only a comment)", "(EST)",
        "Tue, 15 Nov 1994 08:12:31 +999999999:00"};
    for (const char* text : kBad) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parsedate(text, kNow), -1);
    }
    EXPECT_EQ(parsedate(nullptr, kNow), -1);
}

}   // namespace
