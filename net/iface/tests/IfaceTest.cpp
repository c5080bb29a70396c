// The device kit: packets and their pools, the queue, copying, timeouts on
// the event thread and the packet handler registry.

#include "iface/NetDevice.h"

#include <testing/TestRoot.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

using namespace verdan_test;

TEST(PacketTest, PooledAndHeapBuffers)
{
    YStandardPacket pooled(1536);
    EXPECT_EQ(pooled.Capacity(), 1536u);
    YStandardPacket heap(1537);
    EXPECT_EQ(heap.Capacity(), 1537u);
    YStandardPacket grows(100);
    memset(grows.Data(), 'a', 100);
    grows.SetSize(2000);
    EXPECT_EQ(grows.Capacity(), 2000u);
    EXPECT_EQ(grows.Data()[99], 'a');
}

TEST(PacketTest, BaseDataBlockReadWrite)
{
    YStandardPacket p(20);
    p.SetBase(14);
    EXPECT_EQ(p.Base(), 14u);
    EXPECT_EQ(p.Size(), 6u);
    p.SetBase(-14);
    EXPECT_EQ(p.Base(), 0u);
    EXPECT_EQ(p.Size(), 20u);
    YStandardPacket q(50);
    uint32 length = 100;
    EXPECT_NE(q.DataBlock(40, &length), nullptr);
    EXPECT_EQ(length, 10u);
    q.Write(5, "hello", 5);
    char back[6] = {};
    q.Read(5, back, 5);
    EXPECT_STREQ(back, "hello");
    // Uncovering room in front of data at base 0 keeps the data.
    YStandardPacket h(4);
    h.Write(0, "data", 4);
    h.SetBase(-14);
    EXPECT_EQ(h.Size(), 18u);
    char tail[5] = {};
    h.Read(14, tail, 4);
    EXPECT_STREQ(tail, "data");
}

TEST(PacketTest, MisuseStops)
{
    EXPECT_DEATH(
        {
            YStandardPacket p(10);
            uint32 length = 1;
            p.DataBlock(10, &length);
        },
        "Don't do that!");
    EXPECT_DEATH(
        {
            YStandardPacket p(10);
            copy_packet(&p, 0, &p, 0, 1);
        },
        "can't copy to self");
}

TEST(PacketTest, QueueAndCopy)
{
    _NetBufList list;
    EXPECT_EQ(list.RemoveHead(), nullptr);
    YStandardPacket* a = new YStandardPacket(3);
    YStandardPacket* b = new YStandardPacket(4);
    list.ChainToEnd(a);
    list.ChainToEnd(b);
    EXPECT_EQ(list.RemoveHead(), a);
    EXPECT_EQ(list.RemoveHead(), b);
    a->Write(0, "abc", 3);
    copy_packet(a, 1, b, 0, 2);
    char out[3] = {};
    b->Read(0, out, 2);
    EXPECT_STREQ(out, "bc");
    list.ChainToEnd(a);   // the list deletes what it holds
    delete b;
    FILE* f = tmpfile();
    _YStandardPacket_stats(f);
    rewind(f);
    char line[64];
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "Buffer stats:\n");
    fclose(f);
}

namespace {

struct Recorder : YTimeoutHandler {
    std::mutex lock;
    std::vector<uint32> order;
    std::atomic<thread_id> thread {-1};
    void Timeout(uint32 id) override
    {
        std::lock_guard<std::mutex> g(lock);
        order.push_back(id);
        thread = find_thread(nullptr);
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> g(lock);
        return order.size();
    }
};

}   // namespace

TEST(TimeoutTest, OrderCancelAndEventThread)
{
    Recorder r;
    uint32 zero = set_timeout(&r, 0);
    ASSERT_NE(zero, 0xFFFFFFFFu);
    ASSERT_TRUE(wait_until([&] { return r.Count() == 1; }, 10000000));
    EXPECT_NE(r.thread.load(), find_thread(nullptr));
    EXPECT_EQ(r.thread.load(), find_thread("event thread"));
    EXPECT_FALSE(cancel_timeout(zero));   // already run
    // Equal due times run newest first. Both are scheduled well ahead so
    // they fall in the same millisecond.
    uint32 cancelled = set_timeout(&r, 400);
    uint32 first = set_timeout(&r, 300);
    uint32 second = set_timeout(&r, 300);
    EXPECT_TRUE(cancel_timeout(cancelled));
    EXPECT_FALSE(cancel_timeout(cancelled));
    ASSERT_TRUE(wait_until([&] { return r.Count() == 3; }, 10000000));
    snooze(300000);
    std::lock_guard<std::mutex> g(r.lock);
    ASSERT_EQ(r.order.size(), 3u);
    // Newest first when both fell in one millisecond, else in due order.
    std::vector<uint32> newestFirst {zero, second, first}, dueOrder {zero, first, second};
    EXPECT_TRUE(r.order == newestFirst || r.order == dueOrder);
}

namespace {

struct Keeper : YPacketHandler {
    bool keep;
    std::vector<int>* log;
    int tag;
    Keeper(bool k, std::vector<int>* l, int t) : keep(k), log(l), tag(t) {}
    bool HandlePacket(YNetPacket* packet, YNetDevice*) override
    {
        log->push_back(tag);
        if (keep)
            delete packet;
        return keep;
    }
};

}   // namespace

TEST(RegistryTest, PriorityAndRegistrationOrder)
{
    std::vector<int> log;
    YNetDevice* device = reinterpret_cast<YNetDevice*>(0x1000);
    Keeper a(false, &log, 1), b(false, &log, 2), c(true, &log, 3);
    register_packet_handler(&a, device, 5);
    register_packet_handler(&b, device, 5);
    register_packet_handler(&c, device, 9);
    deliver_packet(new YStandardPacket(10), device);
    EXPECT_EQ(log, (std::vector<int> {3}));
    unregister_packet_handler(&c, device);
    log.clear();
    deliver_packet(new YStandardPacket(10), device);   // none keeps it: deleted
    EXPECT_EQ(log, (std::vector<int> {1, 2}));
    unregister_packet_handler(&a, device);
    unregister_packet_handler(&b, device);
    log.clear();
    deliver_packet(new YStandardPacket(10), device);
    EXPECT_TRUE(log.empty());
}
