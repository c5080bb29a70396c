/*
 * Exercises the port calls, which pass messages made of an integer code and a run of bytes through
 * a queue of fixed capacity, from one thread and then from many. Each test creates its own ports,
 * drives them and deletes them, so tests share no port. The early tests check order, sizes,
 * blocking and timeouts; later ones check what deletion, closing, bad arguments and a full port
 * table return. The last two put threads under load, where the message code carries the sequence
 * number that proves nothing was lost or swapped.
 */
#include "KernelTestSupport.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

TEST(Port, WritesAndReadsInOrder)
{
    port_id p = create_port(10, "ordered");
    ASSERT_GT(p, 0);
    EXPECT_EQ(find_port("ordered"), p);
    for (int32 i = 0; i < 5; i++) {
        std::string text = "message " + std::to_string(i);
        ASSERT_EQ(write_port(p, 100 + i, text.c_str(), text.size() + 1), Y_OK);
    }
    EXPECT_EQ(port_count(p), 5);
    for (int32 i = 0; i < 5; i++) {
        // The size is known before the read takes the message: "message 0" is 9 characters, and
        // the terminating zero makes 10.
        EXPECT_EQ(port_buffer_size(p), 10);
        char buf[32];
        int32 code;
        ssize_t n = read_port(p, &code, buf, sizeof buf);
        EXPECT_EQ(code, 100 + i);
        EXPECT_EQ(n, 10);
        EXPECT_EQ(std::string(buf), "message " + std::to_string(i));
    }
    port_info info;
    ASSERT_EQ(get_port_info(p, &info), Y_OK);
    EXPECT_EQ(info.capacity, 10);
    // Reading brings queue_count back to 0, while total_count still holds the 5 messages that went
    // through.
    EXPECT_EQ(info.queue_count, 0);
    EXPECT_EQ(info.total_count, 5);
    EXPECT_STREQ(info.name, "ordered");
    EXPECT_EQ(delete_port(p), Y_OK);
    EXPECT_EQ(find_port("ordered"), Y_NAME_NOT_FOUND);
}

TEST(Port, EmptyAndLargeMessagesAndTruncation)
{
    port_id p = create_port(3, "sizes");
    ASSERT_EQ(write_port(p, 1, nullptr, 0), Y_OK);
    std::vector<char> big(Y_MAX_PORT_MESSAGE_SIZE);
    // The changing pattern makes shifted or misplaced bytes show up in the comparison, which a
    // constant fill would hide.
    for (size_t i = 0; i < big.size(); i++)
        big[i] = (char)(i * 7);
    ASSERT_EQ(write_port(p, 2, big.data(), big.size()), Y_OK);
    // One byte over the limit is refused outright and must not use a slot: the capacity is 3, so
    // codes 1, 2 and 4 just fit, and the write of code 4 would block if this one had been queued.
    EXPECT_EQ(write_port(p, 3, big.data(), big.size() + 1), Y_BAD_VALUE);
    ASSERT_EQ(write_port(p, 4, "abcdef", 6), Y_OK);
    int32 code;
    EXPECT_EQ(read_port(p, &code, nullptr, 0), 0);
    EXPECT_EQ(code, 1);
    std::vector<char> got(big.size());
    EXPECT_EQ(read_port(p, &code, got.data(), got.size()), (ssize_t)big.size());
    EXPECT_EQ(got, big);
    char small[3];
    EXPECT_EQ(read_port(p, &code, small, sizeof small), 3);   // the rest is dropped
    EXPECT_EQ(memcmp(small, "abc", 3), 0);
    EXPECT_EQ(port_count(p), 0);
    delete_port(p);
}

TEST(Port, RingWrapsAroundManyTimes)
{
    port_id p = create_port(4, "wrap");
    std::vector<char> msg(100000), got(100000);
    for (int32 round = 0; round < 60; round++) {
        memset(msg.data(), 'a' + round % 26, msg.size());
        // Each message is one byte shorter than the last, 100000 down to 99941, so the lengths do
        // not repeat and the wrap point can fall at differing places within a message. The letter
        // changes per round, so stale bytes from the previous round fail the memcmp.
        ASSERT_EQ(write_port(p, round, msg.data(), msg.size() - round), Y_OK);
        int32 code;
        ASSERT_EQ(read_port(p, &code, got.data(), got.size()), (ssize_t)(msg.size() - round));
        ASSERT_EQ(code, round);
        ASSERT_EQ(memcmp(got.data(), msg.data(), msg.size() - round), 0);
    }
    delete_port(p);
}

TEST(Port, FullPortBlocksWriterUntilRead)
{
    port_id p = create_port(1, "full");
    ASSERT_EQ(write_port(p, 1, "a", 1), Y_OK);
    // A timeout of 0 reports that the call would block, while a positive one waits and then
    // reports a timeout. Neither may leave code 2 behind; the reads below see 1 and then 3.
    EXPECT_EQ(write_port_etc(p, 2, "b", 1, Y_RELATIVE_TIMEOUT, 0), Y_WOULD_BLOCK);
    EXPECT_EQ(write_port_etc(p, 2, "b", 1, Y_RELATIVE_TIMEOUT, 20000), Y_TIMED_OUT);
    std::atomic<bool> written {false};
    std::thread writer([&] {
        EXPECT_EQ(write_port(p, 3, "c", 1), Y_OK);
        written = true;
    });
    // Gives the writer time to reach the full port. The flag must still be false, since the only
    // slot is held until the read below frees it.
    snooze(30000);
    EXPECT_FALSE(written.load());
    int32 code;
    char c;
    EXPECT_EQ(read_port(p, &code, &c, 1), 1);
    EXPECT_EQ(code, 1);
    writer.join();
    EXPECT_TRUE(written.load());
    EXPECT_EQ(read_port(p, &code, &c, 1), 1);
    EXPECT_EQ(code, 3);
    delete_port(p);
}

TEST(Port, EmptyPortTimesOut)
{
    port_id p = create_port(1, "empty");
    int32 code;
    EXPECT_EQ(read_port_etc(p, &code, nullptr, 0, Y_RELATIVE_TIMEOUT, 0), Y_WOULD_BLOCK);
    EXPECT_EQ(read_port_etc(p, &code, nullptr, 0, Y_RELATIVE_TIMEOUT, 10000), Y_TIMED_OUT);
    EXPECT_EQ(port_buffer_size_etc(p, Y_RELATIVE_TIMEOUT, 10000), Y_TIMED_OUT);
    // An absolute timeout is a point on the system_time() clock, so the wait is added to the
    // current time.
    EXPECT_EQ(read_port_etc(p, &code, nullptr, 0, Y_ABSOLUTE_TIMEOUT, system_time() + 10000), Y_TIMED_OUT);
    delete_port(p);
}

TEST(Port, DeletionWakesReadersAndWritersWithBadId)
{
    port_id readable = create_port(1, "readers");
    port_id writable = create_port(1, "writers");
    // Fills the only slot, so that the writers below block just as the readers do on the empty
    // port.
    write_port(writable, 0, nullptr, 0);
    std::atomic<int> bad {0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; i++) {
        threads.emplace_back([&] {
            int32 code;
            if (read_port(readable, &code, nullptr, 0) == Y_BAD_PORT_ID)
                bad++;
        });
        threads.emplace_back([&] {
            if (write_port(writable, 1, nullptr, 0) == Y_BAD_PORT_ID)
                bad++;
        });
    }
    // Lets the threads block before the ports go away. A thread that arrives late still gets
    // Y_BAD_PORT_ID from the dead id, so the count is 6 either way.
    snooze(30000);
    EXPECT_EQ(delete_port(readable), Y_OK);
    EXPECT_EQ(delete_port(writable), Y_OK);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 6);
    EXPECT_EQ(port_count(readable), Y_BAD_PORT_ID);
    EXPECT_EQ(delete_port(readable), Y_BAD_PORT_ID);
}

TEST(Port, ClosedPortRefusesWritesButDrains)
{
    port_id p = create_port(5, "closing");
    write_port(p, 7, "x", 1);
    EXPECT_EQ(close_port(p), Y_OK);
    EXPECT_EQ(write_port(p, 8, "y", 1), Y_BAD_PORT_ID);
    int32 code;
    char c;
    EXPECT_EQ(read_port(p, &code, &c, 1), 1);
    EXPECT_EQ(code, 7);
    // Once drained, the closed port returns an error; an open empty port would make this untimed
    // read wait.
    EXPECT_EQ(read_port(p, &code, &c, 1), Y_BAD_PORT_ID);
    delete_port(p);
}

TEST(Port, BadArguments)
{
    EXPECT_EQ(create_port(0, "zero"), Y_BAD_VALUE);
    EXPECT_EQ(create_port(Y_MAX_PORT_CAPACITY + 1, "huge"), Y_BAD_VALUE);
    EXPECT_EQ(write_port(12345, 0, nullptr, 0), Y_BAD_PORT_ID);
    EXPECT_EQ(find_port(nullptr), Y_BAD_VALUE);
    port_id p = create_port(1, "args");
    // A null buffer is an error only with a nonzero size; null with size 0 is a valid empty
    // message.
    EXPECT_EQ(write_port(p, 0, nullptr, 5), Y_BAD_VALUE);
    EXPECT_EQ(read_port(p, nullptr, nullptr, 0), Y_BAD_VALUE);
    delete_port(p);
}

TEST(Port, IteratesTheTeamsPortsAndChangesOwner)
{
    port_id a = create_port(1, "iter a");
    port_id b = create_port(1, "iter b");
    int32 cookie = 0;
    port_info info;
    std::vector<port_id> seen;
    // The cookie starts at 0 and carries the position between calls. The checks look for
    // membership only, as the team may own other ports.
    while (get_next_port_info(0, &cookie, &info) == Y_OK)
        seen.push_back(info.port);
    EXPECT_NE(std::find(seen.begin(), seen.end(), a), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), b), seen.end());
    EXPECT_EQ(set_port_owner(a, Y_SYSTEM_TEAM), Y_OK);
    get_port_info(a, &info);
    EXPECT_EQ(info.team, Y_SYSTEM_TEAM);
    EXPECT_EQ(set_port_owner(a, 888888), Y_BAD_TEAM_ID);
    delete_port(a);
    delete_port(b);
}

TEST(Port, TableRunsOutAndRecoversAndIdsAreNotReusedAtOnce)
{
    port_id first = create_port(1, "first");
    delete_port(first);
    port_id second = create_port(1, "second");
    EXPECT_NE(second, first);
    EXPECT_EQ(write_port(first, 1, nullptr, 0), Y_BAD_PORT_ID);   // the old id stays dead
    std::vector<port_id> ports;
    for (;;) {
        port_id p = create_port(1, "filler");
        if (p < 0) {
            EXPECT_EQ(p, Y_NO_MORE_PORTS);
            break;
        }
        ports.push_back(p);
        // Bounds the loop, so a table that never reports being full fails the test instead of
        // looping forever.
        ASSERT_LE(ports.size(), (size_t)Y_MAX_PORT_CAPACITY + 1);
    }
    EXPECT_GT(ports.size(), 4000u);
    system_info info;
    get_system_info(&info);
    // The count includes the port held in second, which stays alive while the fillers take the
    // remaining entries.
    EXPECT_EQ(info.used_ports, info.max_ports);
    for (port_id p : ports)
        EXPECT_EQ(delete_port(p), Y_OK);
    port_id again = create_port(1, "again");
    EXPECT_GT(again, 0);
    delete_port(again);
    delete_port(second);
}

TEST(Port, ManyQuickRoundsBetweenThreadsLoseNoWakeUp)
{
    port_id to = create_port(1, "stress to");
    port_id from = create_port(1, "stress from");
    // Sends each message back with its code. The loop has no stop flag: it ends when a port call
    // fails, which deleting the ports brings about.
    std::thread echo([&] {
        int32 code;
        char c;
        while (read_port(to, &code, &c, 1) >= 0 && write_port(from, code, &c, 1) == Y_OK) {
        }
    });
    for (int32 i = 0; i < 20000; i++) {
        char c = (char)i;
        // With one slot each way, every round needs a handover between the threads. The long
        // timeout turns a missed wake-up into a failure naming the round, not an endless wait.
        ASSERT_EQ(write_port_etc(to, i, &c, 1, Y_RELATIVE_TIMEOUT, 10000000), Y_OK) << "round " << i;
        int32 code;
        ASSERT_EQ(read_port_etc(from, &code, &c, 1, Y_RELATIVE_TIMEOUT, 10000000), 1) << "round " << i;
        ASSERT_EQ(code, i);
    }
    // Deletion must come before the join, because it is what releases the echo thread from its
    // blocking read.
    delete_port(to);
    delete_port(from);
    echo.join();
}

TEST(Port, ManyWritersOfAFullPortLoseDuplicateAndReorderNothing)
{
    // Writers of slots and writers of ring bytes: small messages fill the
    // slots, large ones the ring.
    for (size_t size : {size_t(8), size_t(60000)}) {
        SCOPED_TRACE(size);
        constexpr int kWriters = 100, kEach = 200;
        port_id port = create_port(10, "crowded");
        ASSERT_GT(port, 0);
        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; w++)
            writers.emplace_back([port, w, size] {
                std::vector<char> data(size, char(w));
                for (int i = 0; i < kEach; i++)
                    ASSERT_EQ(write_port(port, w * kEach + i, data.data(), data.size()), Y_OK);
            });
        // Holds the index expected next from each writer. Messages of different writers may
        // interleave freely, but within one writer a gap, repeat or swap breaks the equality
        // below.
        std::vector<int> next(kWriters, 0);
        std::vector<char> data(size);
        for (int n = 0; n < kWriters * kEach; n++) {
            int32 code = -1;
            ASSERT_EQ(read_port_etc(port, &code, data.data(), data.size(), Y_RELATIVE_TIMEOUT, 60000000),
                ssize_t(size));
            const int w = code / kEach;
            // Must precede the use of w as an index into next.
            ASSERT_TRUE(w >= 0 && w < kWriters) << code;
            // Each writer's messages come in its order, none twice.
            ASSERT_EQ(code % kEach, next[w]) << "writer " << w;
            ASSERT_EQ(data[0], char(w));
            next[w]++;
        }
        for (std::thread& t : writers)
            t.join();
        // All 20000 messages were read and the writers have finished, so anything still queued
        // would be a surplus message.
        EXPECT_EQ(port_count(port), 0);
        delete_port(port);
    }
}
