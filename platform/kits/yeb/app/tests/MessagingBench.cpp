// Messaging speed, each against a baseline measured in the same run:
//   PostMessage to dispatch in one team vs. a plain mutex + condition
//   variable queue between two threads (goal: within 3x);
//   a synchronous SendMessage answered by a looper of the same team and
//   Flatten + Unflatten of a 20-field message (no baseline: rates);
//   a synchronous SendMessage answered by another process vs. a Unix-socket
//   echo between two processes that flattens and unflattens the request and
//   the answer as messaging does (goal: within 2x).
// The ratios are printed after the table.
//
// Measured on 27 Dec 2026 on the shared 15-core machine at load 23-43, 11
// runs back to back against the build before (whose application had a port
// reader thread, and whose ports spun 10 us before sleeping): SendMessage
// across processes 2.1-5.9x the echo before (median 5.1x), 0.5-2.2x after
// (median 0.9x; 12-14 us a message when the machine lets it). Without the
// spin alone, on the new application: median 1.1x against 1.75x with it
// at load 21, 0.8x against 1.5x at load 35.

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "AppDefs.h"
#include "YHandler.h"
#include "YLooper.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "ground/Kernel.h"

namespace {

constexpr int kBatch = 1000;

// #pragma mark - in-team posting

class Counter : public YHandler {
public:
    Counter() : YHandler("counter") {}
    void MessageReceived(YMessage*) override
    {
        if (++fCount >= fTarget) {
            std::lock_guard lock(fLock);
            fDone.notify_all();
        }
    }
    void Expect(int64 target)
    {
        fTarget = target;
    }
    void Wait()
    {
        std::unique_lock lock(fLock);
        fDone.wait(lock, [&] { return fCount.load() >= fTarget.load(); });
    }
    std::atomic<int64> fCount{0};
    std::atomic<int64> fTarget{0};
    std::mutex fLock;
    std::condition_variable fDone;
};

void BM_PostMessageToDispatch(benchmark::State& state)
{
    YLooper* looper = new YLooper("bench");
    Counter* counter = new Counter;
    looper->AddHandler(counter);
    looper->Run();
    YMessage message('tick');
    message.AddInt32("value", 1);
    int64 sent = 0;
    for (auto _ : state) {
        counter->Expect(sent + kBatch);
        for (int i = 0; i < kBatch; i++)
            looper->PostMessage(&message, counter);
        sent += kBatch;
        counter->Wait();
    }
    state.SetItemsProcessed(sent);
    looper->Lock();
    looper->Quit();
}
BENCHMARK(BM_PostMessageToDispatch)->UseRealTime();

// The baseline: one producer, one consumer thread, a deque of heap items
// (like messages) behind a mutex and a condition variable.
void BM_MutexCondvarQueue(benchmark::State& state)
{
    struct Item {
        uint32 what;
        int32 value;
    };
    std::mutex lock;
    std::condition_variable cv, doneCv;
    std::deque<Item*> queue;
    std::atomic<int64> handled{0};
    bool quit = false;
    std::thread consumer([&] {
        for (;;) {
            Item* item;
            {
                std::unique_lock guard(lock);
                cv.wait(guard, [&] { return !queue.empty() || quit; });
                if (queue.empty())
                    return;
                item = queue.front();
                queue.pop_front();
            }
            benchmark::DoNotOptimize(item->value);
            delete item;
            std::lock_guard guard(lock);
            handled++;
            doneCv.notify_all();
        }
    });
    int64 sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++) {
            Item* item = new Item{'tick', 1};
            std::lock_guard guard(lock);
            queue.push_back(item);
            cv.notify_one();
        }
        sent += kBatch;
        std::unique_lock guard(lock);
        doneCv.wait(guard, [&] { return handled.load() >= sent; });
    }
    {
        std::lock_guard guard(lock);
        quit = true;
        cv.notify_all();
    }
    consumer.join();
    state.SetItemsProcessed(sent);
}
BENCHMARK(BM_MutexCondvarQueue)->UseRealTime();

// Answers 'PING' with 'PONG' ("value" + 1).
class Answerer : public YHandler {
public:
    Answerer() : YHandler("answerer") {}
    void MessageReceived(YMessage* message) override
    {
        YMessage pong('PONG');
        pong.AddInt32("value", message->GetInt32("value", 0) + 1);
        message->SendReply(&pong);
    }
};

// A synchronous SendMessage to a looper of this team, answered there.
void BM_SendMessageInTeam(benchmark::State& state)
{
    YLooper* looper = new YLooper("bench answerer");
    auto* answerer = new Answerer;
    looper->AddHandler(answerer);
    looper->Run();
    YMessenger target(answerer);
    YMessage ping('PING');
    ping.AddInt32("value", 1);
    YMessage reply;
    for (auto _ : state) {
        if (target.SendMessage(&ping, &reply) != Y_OK) {
            state.SkipWithError("SendMessage failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    looper->Lock();
    looper->Quit();
}
BENCHMARK(BM_SendMessageInTeam)->UseRealTime();

// #pragma mark - flattening

YMessage twenty_fields()
{
    YMessage message('twen');
    for (int i = 0; i < 20; i++) {
        std::string name = "field" + std::to_string(i);
        switch (i % 5) {
            case 0: message.AddInt32(name.c_str(), i); break;
            case 1: message.AddString(name.c_str(), "a value of some length"); break;
            case 2: message.AddDouble(name.c_str(), i * 1.5); break;
            case 3: message.AddBool(name.c_str(), true); break;
            case 4: message.AddInt64(name.c_str(), (int64)i << 40); break;
        }
    }
    return message;
}

void BM_FlattenUnflatten20Fields(benchmark::State& state)
{
    YMessage message = twenty_fields();
    std::vector<char> buffer(message.FlattenedSize());
    YMessage copy;
    for (auto _ : state) {
        message.Flatten(buffer.data(), buffer.size());
        copy.Unflatten(buffer.data(), buffer.size());
        benchmark::DoNotOptimize(copy.what);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * (int64)buffer.size());
}
BENCHMARK(BM_FlattenUnflatten20Fields);

// #pragma mark - across processes

// The peer of the tests answers 'PING' with 'PONG'.
struct Peer {
    team_id team = -1;
    YMessenger messenger;
    YLooper* hello = nullptr;

    struct Hello : YHandler {
        Hello() : YHandler("hello") {}
        void MessageReceived(YMessage* message) override
        {
            std::lock_guard guard(lock);
            message->FindMessenger("messenger", &peer);
            done.notify_all();
        }
        std::mutex lock;
        std::condition_variable done;
        YMessenger peer;
    };

    bool Start()
    {
        hello = new YLooper("bench hello");
        auto* handler = new Hello;
        hello->AddHandler(handler);
        hello->SetPreferredHandler(handler);
        hello->Run();
        std::string path = VERDAN_BINARY_DIR "/tests/yeb_test_peer";
        std::string teamArg = std::to_string(current_team());
        std::string portArg = std::to_string(hello->Port());
        const char* argv[] = {path.c_str(), "serve", teamArg.c_str(), portArg.c_str(), nullptr};
        team = load_image(4, argv, nullptr);
        if (team < 0)
            return false;
        resume_thread(team);
        std::unique_lock guard(handler->lock);
        if (!handler->done.wait_for(guard, std::chrono::seconds(10),
                [&] { return handler->peer.IsValid(); }))
            return false;
        messenger = handler->peer;
        return true;
    }

    void Stop()
    {
        if (team >= 0) {
            messenger.SendMessage(Y_QUIT_REQUESTED);
            status_t exitValue;
            wait_for_thread(team, &exitValue);
        }
        if (hello != nullptr) {
            hello->Lock();
            hello->Quit();
        }
    }
};

Peer* sPeer = nullptr;

void BM_SendMessageAcrossProcesses(benchmark::State& state)
{
    if (sPeer == nullptr) {
        state.SkipWithError("the peer program did not start");
        return;
    }
    YMessage ping('PING');
    ping.AddInt32("value", 1);
    YMessage reply;
    for (auto _ : state) {
        if (sPeer->messenger.SendMessage(&ping, &reply) != Y_OK) {
            state.SkipWithError("SendMessage failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendMessageAcrossProcesses)->UseRealTime();

// The baseline: the same request and answer over a Unix socket pair between
// this process and a forked child, each side flattening what it sends and
// unflattening what it gets, as the peer answers 'PING' ("value" + 1, "team").
void BM_UnixSocketPingPong(benchmark::State& state)
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) != 0) {
        state.SkipWithError("socketpair failed");
        return;
    }
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        char buffer[512];
        std::vector<char> out;
        for (;;) {
            ssize_t got = read(fds[1], buffer, sizeof(buffer));
            if (got <= 0)
                _exit(0);
            YMessage request;
            if (request.Unflatten(buffer, got) != Y_OK)
                _exit(1);
            int32 value = 0;
            request.FindInt32("value", &value);
            YMessage pong('PONG');
            pong.AddInt32("value", value + 1);
            pong.AddInt32("team", int32(getpid()));
            out.resize(pong.FlattenedSize());
            pong.Flatten(out.data(), ssize_t(out.size()));
            if (write(fds[1], out.data(), out.size()) != (ssize_t)out.size())
                _exit(1);
        }
    }
    close(fds[1]);
    YMessage ping('PING');
    ping.AddInt32("value", 1);
    std::vector<char> request;
    char answer[512];
    YMessage reply;
    for (auto _ : state) {
        request.resize(ping.FlattenedSize());
        ping.Flatten(request.data(), ssize_t(request.size()));
        ssize_t got = -1;
        if (write(fds[0], request.data(), request.size()) != (ssize_t)request.size()
            || (got = read(fds[0], answer, sizeof(answer))) <= 0 || reply.Unflatten(answer, got) != Y_OK) {
            state.SkipWithError("socket ping-pong failed");
            break;
        }
    }
    close(fds[0]);
    int status;
    waitpid(child, &status, 0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnixSocketPingPong)->UseRealTime();

// Prints the table and, at the end, each measurement against its baseline.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0)
                continue;
            fTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        Ratio("PostMessage to dispatch", "BM_PostMessageToDispatch/real_time",
            "BM_MutexCondvarQueue/real_time", kBatch, 3.0);
        Ratio("SendMessage across processes", "BM_SendMessageAcrossProcesses/real_time",
            "BM_UnixSocketPingPong/real_time", 1, 2.0);
        // What bounds the ratio: the threads that sleep and are woken in
        // one exchange. A SendMessage wakes the application's thread, which
        // reads its own port, then the sender; the echo wakes two too.
        auto send = fTimes.find("BM_SendMessageAcrossProcesses/real_time");
        auto echo = fTimes.find("BM_UnixSocketPingPong/real_time");
        if (send != fTimes.end() && echo != fTimes.end())
            std::printf("per wake-up: SendMessage %.2f us (2: application, sender), socket echo %.2f us (2)\n",
                send->second / 2 / 1000, echo->second / 2 / 1000);
        auto local = fTimes.find("BM_SendMessageInTeam/real_time");
        if (local != fTimes.end())
            std::printf("SendMessage answered in one team: %.2f us\n", local->second / 1000);
        auto flat = fTimes.find("BM_FlattenUnflatten20Fields");
        if (flat != fTimes.end())
            std::printf("Flatten+Unflatten of a 20-field message: %.2f us\n", flat->second / 1000);
    }

private:
    void Ratio(const char* what, const std::string& measured, const std::string& baseline,
        int perIteration, double goal)
    {
        auto m = fTimes.find(measured);
        auto b = fTimes.find(baseline);
        if (m == fTimes.end() || b == fTimes.end()) {
            std::printf("%s: not measured\n", what);
            return;
        }
        double ratio = m->second / b->second;
        std::printf("%s: %.3f us per message, baseline %.3f us: %.2fx", what,
            m->second / perIteration / 1000, b->second / perIteration / 1000, ratio);
        if (goal > 0)
            std::printf(" (goal: within %.0fx, %s)", goal, ratio <= goal ? "met" : "NOT met");
        std::printf("\n");
    }
    std::map<std::string, double> fTimes;   // nanoseconds per iteration
};

}   // namespace

int main(int argc, char** argv)
{
    // A root of its own, as the tests have.
    char tmpl[] = "/tmp/verdan-yeb-bench-XXXXXX";
    char* root = mkdtemp(tmpl);
    if (root != nullptr)
        setenv("VERDAN_ROOT", root, 1);
    setenv("VERDAN_KERNEL_SERVICE", VERDAN_BINARY_DIR "/bin/verdan_kernel", 1);

    benchmark::Initialize(&argc, argv);
    Peer peer;
    if (peer.Start())
        sPeer = &peer;
    else
        std::fprintf(stderr, "bench: the peer program did not start\n");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    peer.Stop();
    benchmark::Shutdown();
    if (root != nullptr) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    return 0;
}
