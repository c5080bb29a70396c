/*
 * Exercises the byte queue first with small fixed scenarios, then with long random runs checked
 * against a std::deque. Bytes go in through Put at one end and come out through Get or ReadBlock
 * at the other, while TakeLast removes from the end they went in and Unget steps back over bytes
 * already read. The expected capacities follow from one rule: a power of two with at least one
 * byte left free. Each scenario builds its own queue, so no state passes between tests.
 */
#include "YByteQueue.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

TEST(YByteQueueTest, NewQueueIsEmpty)
{
    // The reads on the empty queue come before the first Put, so they must leave it usable. One
    // byte plus the free one makes 2, the smallest capacity that holds it.
    YByteQueue queue;
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_EQ(queue.Get(), -1);
    EXPECT_EQ(queue.TakeLast(), -1);
    ASSERT_TRUE(queue.Put(uint8('x')));
    EXPECT_EQ(queue.Capacity(), 2u);
}

TEST(YByteQueueTest, ThousandBytesComeBackInOrder)
{
    YByteQueue queue;
    for (int i = 0; i < 1000; i++)
        ASSERT_TRUE(queue.Put(uint8(i)));
    EXPECT_EQ(queue.Capacity(), 1024u);
    EXPECT_EQ(queue.Count(), 1000u);
    // Put stored only the low 8 bits of i, so the expected value is masked: i = 300 comes back as
    // 44. The free byte is why 1000 bytes fit in 1024.
    for (int i = 0; i < 1000; i++)
        ASSERT_EQ(queue.Get(), i & 0xFF);
    EXPECT_EQ(queue.Get(), -1);
}

TEST(YByteQueueTest, UngetRereadsTheLastBytes)
{
    YByteQueue queue;
    queue.Put(reinterpret_cast<const uint8*>("abcdef"), 6);
    EXPECT_EQ(queue.Get(), 'a');
    EXPECT_EQ(queue.Get(), 'b');
    EXPECT_EQ(queue.Get(), 'c');
    // Unget takes a number of bytes, not their values, so it relies on the three bytes just read
    // still being in storage. The fourth Get then shows that reading carries on into 'd'.
    queue.Unget(3);
    EXPECT_EQ(queue.Get(), 'a');
    EXPECT_EQ(queue.Get(), 'b');
    EXPECT_EQ(queue.Get(), 'c');
    EXPECT_EQ(queue.Get(), 'd');
}

TEST(YByteQueueTest, TakeLastRemovesTheByteLastPut)
{
    YByteQueue queue;
    queue.Put(reinterpret_cast<const uint8*>("ab"), 2);
    EXPECT_EQ(queue.TakeLast(), 'b');
    EXPECT_EQ(queue.Count(), 1u);
    EXPECT_EQ(queue.Get(), 'a');
    EXPECT_EQ(queue.Get(), -1);
}

TEST(YByteQueueTest, ReadBlockOnWrappedQueueIsOneStretch)
{
    YByteQueue queue;
    // Capacity 8 (7 bytes); read 5, then put 5 more so the content wraps.
    queue.Put(reinterpret_cast<const uint8*>("0123456"), 7);
    ASSERT_EQ(queue.Capacity(), 8u);
    for (int i = 0; i < 5; i++)
        queue.Get();
    // Counting slots from the first byte put, these go to slot 7 and then slots 0 to 3, while
    // reading stands at slot 5. The ring thus holds "567" at its end and "89ab" at its start,
    // which ReadBlock has to join behind one pointer.
    queue.Put(reinterpret_cast<const uint8*>("789ab"), 5);
    ASSERT_EQ(queue.Capacity(), 8u);
    ASSERT_EQ(queue.Count(), 7u);
    uint8* block = queue.ReadBlock(7);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 7), "56789ab");
    EXPECT_EQ(queue.Count(), 0u);
}

TEST(YByteQueueTest, GrowingAWrappedQueueKeepsOrder)
{
    YByteQueue queue;
    queue.Put(reinterpret_cast<const uint8*>("0123456"), 7);
    for (int i = 0; i < 6; i++)
        queue.Get();
    // One byte, '6', is left, so 9 more make 10 and no longer fit the 7 usable bytes of capacity
    // 8. Growing must carry over the unread byte and put the new ones after it.
    queue.Put(reinterpret_cast<const uint8*>("789abcdef"), 9);
    std::string out;
    // Get returns an int32, so a stored 0xFF reads as 255 and cannot be mistaken for the -1 that
    // ends the loop.
    for (int32 byte; (byte = queue.Get()) >= 0;)
        out += char(byte);
    EXPECT_EQ(out, "6789abcdef");
}

TEST(YByteQueueTest, ClearKeepsCapacity)
{
    YByteQueue queue;
    queue.Put(reinterpret_cast<const uint8*>("hello"), 5);
    uint32 capacity = queue.Capacity();
    queue.Clear();
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_EQ(queue.Capacity(), capacity);
    EXPECT_EQ(queue.Get(), -1);
}

// Random operations against a model: content, count and the power-of-two
// capacity with one free byte hold after every step.
TEST(YByteQueueTest, InvariantsUnderRandomOperations)
{
    // The fixed seed repeats the same operations in every run, so the round and step in a failure
    // message lead back to the same state.
    std::mt19937 random(12345);
    for (int round = 0; round < 20; round++) {
        YByteQueue queue;
        std::deque<uint8> model;
        std::deque<uint8> readSincePut;   // what may be ungot
        for (int step = 0; step < 4000; step++) {
            SCOPED_TRACE(testing::Message() << "round " << round << " step " << step);
            switch (random() % 7) {
            case 0: {
                uint8 byte = uint8(random());
                ASSERT_TRUE(queue.Put(byte));
                model.push_back(byte);
                readSincePut.clear();
                break;
            }
            case 1: {
                uint8 bytes[64];
                // The count may be 0, and Put must report success for an empty block too.
                uint32 count = random() % 64;
                for (uint32 i = 0; i < count; i++)
                    bytes[i] = uint8(random());
                ASSERT_TRUE(queue.Put(bytes, count));
                model.insert(model.end(), bytes, bytes + count);
                readSincePut.clear();
                break;
            }
            case 2: {
                int32 byte = queue.Get();
                if (model.empty()) {
                    ASSERT_EQ(byte, -1);
                } else {
                    ASSERT_EQ(byte, model.front());
                    readSincePut.push_back(model.front());
                    model.pop_front();
                }
                break;
            }
            case 3: {
                // The count runs from 0 up to all the bytes recorded, as Unget may not go back
                // further than the reads since the last operation that cleared the record.
                uint32 count = readSincePut.empty() ? 0 : random() % (readSincePut.size() + 1);
                queue.Unget(count);
                for (uint32 i = 0; i < count; i++) {
                    // The byte read last goes back first. After reading a then b, pushing b and
                    // then a to the front restores the order a, b.
                    model.push_front(readSincePut.back());
                    readSincePut.pop_back();
                }
                break;
            }
            case 4: {
                int32 byte = queue.TakeLast();
                if (model.empty()) {
                    ASSERT_EQ(byte, -1);
                } else {
                    ASSERT_EQ(byte, model.back());
                    model.pop_back();
                }
                readSincePut.clear();
                break;
            }
            case 5: {
                uint32 count = model.empty() ? 0 : random() % (model.size() + 1);
                uint8* block = queue.ReadBlock(count);
                // The count is 0 when the model is empty, and ReadBlock must return a usable
                // pointer even then.
                ASSERT_NE(block, nullptr);
                for (uint32 i = 0; i < count; i++) {
                    ASSERT_EQ(block[i], model.front());
                    model.pop_front();
                }
                // Reading a block reorders storage: nothing may be ungot past it.
                readSincePut.clear();
                break;
            }
            case 6:
                // Clearing in only about 1 of 350 steps leaves the content time to grow and wrap
                // in between.
                if (random() % 50 == 0) {
                    queue.Clear();
                    model.clear();
                    readSincePut.clear();
                }
                break;
            }
            uint32 capacity = queue.Capacity();
            // A power of two shares no bit with the number below it: 8 & 7 is 0, but 6 & 5 is 4. A
            // capacity of 0 passes here and in the bound below, where 0 - 1 wraps to the largest
            // uint32.
            ASSERT_EQ(capacity & (capacity - 1), 0u);
            ASSERT_EQ(queue.Count(), model.size());
            ASSERT_LE(queue.Count(), capacity - 1);
            ASSERT_EQ(queue.IsEmpty(), model.empty());
        }
        std::string rest;
        for (int32 byte; (byte = queue.Get()) >= 0;)
            rest += char(byte);
        ASSERT_EQ(rest, std::string(model.begin(), model.end()));
    }
}
