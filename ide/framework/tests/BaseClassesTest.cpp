/*
 * Pins down the string, pointer list, thread and message target classes through their public
 * calls. The string and list cases are plain value checks on one thread. The thread and targeter
 * cases start real threads, so results come back through atomics and are polled with wait_until.
 * Tasks and loopers are made with new because a finished task, or a looper told to quit, deletes
 * itself.
 */
#include "VPtrList.h"
#include "VString.h"
#include "VTargeter.h"
#include "VThread.h"

#include "YLooper.h"
#include "YMessage.h"
#include "ground/Kernel.h"

#include <testing/TestRoot.h>

#include <atomic>
#include <gtest/gtest.h>

TEST(VString, ReplaceClampsTheRunAndAppendsBeyondTheEnd)
{
    VString text("0123456789");
    // Only two bytes follow offset 8, so the run of 5 is cut to 2 and the length stays 10. Offset
    // 40 lies past the end, so "xy" is appended. The count of -4 acts as zero, which makes the
    // last call a pure insertion at offset 2.
    text.Replace("AB", 8, 5);
    EXPECT_STREQ(text.String(), "01234567AB");
    EXPECT_EQ(text.Length(), 10);
    text.Replace("xy", 40, 3);
    EXPECT_STREQ(text.String(), "01234567ABxy");
    text.Replace("-", 2, -4);
    EXPECT_STREQ(text.String(), "01-234567ABxy");
}

TEST(VString, InsertAtANegativeOffsetInsertsAtTheStart)
{
    VString text("world");
    text.Insert("hello ", -3);
    EXPECT_STREQ(text.String(), "hello world");
}

TEST(VString, NumbersFormatAndAppend)
{
    EXPECT_STREQ(VString(int32(-5)).String(), "-5");
    VString text("n=");
    // The last Append passes the string to itself: it holds "n=42!" by then, and must be doubled
    // correctly even if its buffer has to grow. '!' must go in as a character, not as the number
    // 33.
    text.Append(int32(42)).Append('!').Append(text);
    EXPECT_STREQ(text.String(), "n=42!n=42!");
    EXPECT_TRUE(VString("abc") == "abc");
    EXPECT_TRUE(VString("abc") != VString("abd"));
    EXPECT_STREQ(VString("abcdef", 3).String(), "abc");
}

TEST(VString, ReplaceAllFindLastAndToUpper)
{
    VString text("a/b/c");
    EXPECT_EQ(text.FindLast('/'), 3);
    EXPECT_EQ(text.FindLast('x'), -1);
    text.ReplaceAll('/', ':');
    EXPECT_STREQ(text.String(), "a:b:c");
    // The literal is split because "\xFFc" would be read as one long hex escape. Byte 0xFF is no
    // ASCII letter and must come through ToUpper unchanged.
    VString upper("ab\xFF" "c");
    upper.ToUpper();
    EXPECT_STREQ(upper.String(), "AB\xFF" "C");
}

TEST(VString, CharLengthAtJudgesContinuationBytesByTheByteBefore)
{
    VString text("a\xC3\xA9\xE2\x82\xAC");   // a, e-acute, euro sign
    // Offsets are bytes: the two-byte character covers 1 and 2, the three-byte one 3 to 5. An
    // offset in the middle of a character still gives the length of the whole character.
    EXPECT_EQ(text.CharLengthAt(0), 1);
    EXPECT_EQ(text.CharLengthAt(1), 2);
    EXPECT_EQ(text.CharLengthAt(2), 2);
    EXPECT_EQ(text.CharLengthAt(3), 3);
    EXPECT_EQ(text.CharLengthAt(4), 3);
    EXPECT_EQ(text.CharLengthAt(5), 3);
    // Never more than the bytes present.
    VString stray("\xA9");
    EXPECT_EQ(stray.CharLengthAt(0), 1);
    VString cut("\xE2\x82");
    // The lead byte 0xE2 announces three bytes but two are present, so an answer of 3 would send a
    // caller past the end.
    EXPECT_LE(cut.CharLengthAt(0), 2);
}

TEST(VString, CopyLengthPrefixedStringCutsToTheBuffer)
{
    const uint8 source[] = {5, 'h', 'e', 'l', 'l', 'o'};
    char small[4];
    // The first source byte is the count, 5. A buffer of 4 keeps one byte for the terminator,
    // which leaves 3 characters; the result doesn't count the terminator.
    EXPECT_EQ(CopyLengthPrefixedString(small, source, sizeof small), 3);
    EXPECT_STREQ(small, "hel");
    char big[16];
    EXPECT_EQ(CopyLengthPrefixedString(big, source, sizeof big), 5);
    EXPECT_STREQ(big, "hello");
}

TEST(VPtrList, TypedOperations)
{
    int a = 1, b = 2, c = 3;
    VPtrList<int*> list;
    list.AddItem(&a);
    list.AddItem(&c);
    list.AddItem(&b, 1);
    EXPECT_EQ(list.CountItems(), 3);
    EXPECT_EQ(list.ItemAt(1), &b);
    EXPECT_EQ(list.ItemAt(3), nullptr);
    EXPECT_EQ(list.IndexOf(&c), 2);
    int32 index = 0;
    int* item;
    int sum = 0;
    // Next takes the index by reference and moves it on itself, so the loop must not increment it;
    // it returns false after the last item. 1 + 3 + 2 in any order gives 6.
    while (list.Next(index, item))
        sum += *item;
    EXPECT_EQ(sum, 6);
    EXPECT_EQ(list.RemoveIndex(0), &a);
    EXPECT_EQ(list.Array()[0], &b);
    VPtrList<long> numbers;
    numbers.AddItem(-7L);
    EXPECT_EQ(numbers.ItemAt(0), -7L);
}

namespace {

// Counts destructor runs. It is atomic because a finished task may be destroyed on a thread other
// than the test's, and tests that use it set it to 0 first because they share it.
std::atomic<int> sDeleted{0};

class QuickTask : public VThread {
public:
    QuickTask() : VThread("quick task") {}
    ~QuickTask() override { sDeleted++; }

protected:
    int32 Execute() override { return 7; }
};

// Runs until cancelled. The destructor calls Kill here, in the derived class, so that the thread
// has ended before fStarted and the Execute override go away. The flag belongs to the caller and
// must outlive the task.
class PollingTask : public VThread {
public:
    PollingTask(std::atomic<bool>* started) : VThread("polling task"), fStarted(started) {}
    ~PollingTask() override { Kill(); }

protected:
    int32 Execute() override
    {
        *fStarted = true;
        while (!IsCancelled())
            snooze(1000);
        return 1;
    }

private:
    std::atomic<bool>* fStarted;
};

}  // namespace

TEST(VThread, AFinishedTaskDeletesItself)
{
    sDeleted = 0;
    QuickTask* task = new QuickTask;
    // After Resume the task may be gone at any moment, so the pointer must not be used again; the
    // counter tells of the deletion instead.
    ASSERT_EQ(task->Resume(), Y_OK);
    EXPECT_TRUE(verdan_test::wait_until([] { return sDeleted.load() == 1; }, 10'000'000));
}

TEST(VThread, KillCancelsCooperativelyAndWaits)
{
    std::atomic<bool> started{false};
    PollingTask* task = new PollingTask(&started);
    ASSERT_EQ(task->Resume(), Y_OK);
    // Waiting for the flag makes sure that the delete below meets a loop already running, not a
    // thread still about to start.
    ASSERT_TRUE(verdan_test::wait_until([&] { return started.load(); }, 10'000'000));
    const thread_id thread = task->Thread();
    EXPECT_GE(thread, 0);
    delete task;   // Kill: the loop sees the cancel flag and ends
    SUCCEED();
}

TEST(VThread, ATaskNeverResumedIsDeletedWithoutRunning)
{
    sDeleted = 0;
    QuickTask* task = new QuickTask;
    delete task;
    // No wait is needed: without Resume the delete runs the destructor right here, and the count
    // of 1 shows that it ran just once.
    EXPECT_EQ(sDeleted.load(), 1);
}

namespace {

// Counts 'ping' messages on the looper's own thread while the test reads the count from another,
// hence the atomic. Other messages must go on to YLooper, which handles the standard ones.
class Recorder : public YLooper {
public:
    Recorder() : YLooper("recorder") {}
    void MessageReceived(YMessage* message) override
    {
        if (message->what == 'ping')
            fPings++;
        else
            YLooper::MessageReceived(message);
    }
    std::atomic<int> fPings{0};
};

}  // namespace

TEST(VTargeter, InvokePostsToTheTargetsLooper)
{
    VTargeter targeter('ping');
    EXPECT_EQ(targeter.Invoke(), -1);   // no target yet
    Recorder* looper = new Recorder;
    looper->Run();
    EXPECT_EQ(targeter.SetTarget(looper), Y_OK);
    EXPECT_EQ(targeter.Invoke(), Y_OK);
    EXPECT_TRUE(verdan_test::wait_until([&] { return looper->fPings.load() == 1; }, 10'000'000));
    VTargeter empty(0);
    EXPECT_NE(empty.Invoke(), Y_OK);
    // Quit must be called with the looper locked. It also disposes of the looper, so neither an
    // Unlock nor a delete may follow.
    looper->Lock();
    looper->Quit();
}
