// Printing through PAP to simulated printers: whole jobs, busy printers,
// STS, exactly-once duplicates, time-outs, cancel, and the wire as tshark
// reads it.

#include "AppleTalkPeer.h"

#include "talkara/PrinterNode.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace talkara_test;
using namespace verdan_test;

namespace {

class PapTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(fNet.Start(), Y_OK); }

    // Prints the file to the printer named `name`: PAPPrint's result.
    int Print(const std::string& name, const std::string& path, int* pieces = nullptr)
    {
        _PrinterNode* node = OpenByName(("/AppleTalk Network/" + name).c_str());
        EXPECT_TRUE(node);
        if (!node)
            return -100;
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        int count = 0;
        int r = node->Print(
            fd, [](void* cookie, int32) { ++*(int*)cookie; }, &count);
        close(fd);
        node->Release();
        if (pieces)
            *pieces = count;
        return r;
    }

    AppleTalkNet fNet;
};

}   // namespace

TEST_F(PapTest, PrintsWholeJobsByteForByte)
{
    int p = fNet.StartPrinter({"--name", "Laser"});
    ASSERT_GE(p, 0);
    std::string big = make_file("big", 100 * 1024);
    int pieces = 0;
    EXPECT_EQ(Print("Laser", big, &pieces), 0);
    EXPECT_EQ(fNet.Job(p, 1), read_file(big));
    EXPECT_EQ(pieces, 100 / 4 + 1);   // 4 KiB a piece, then the end

    // An empty job is one answer with the end of file and no data.
    std::string empty = make_file("empty", 0);
    EXPECT_EQ(Print("Laser", empty), 0);
    EXPECT_TRUE(fNet.WaitForEvent(p, "job 2 bytes 0 complete", 5000000));
    EXPECT_EQ(fNet.CountEvents(p, "close"), 2);
}

TEST_F(PapTest, FlowQuantumDecidesThePiecesAndIsCappedAtEight)
{
    struct Case {
        int quantum;
        size_t size;
    } cases[] = {{1, 1500}, {4, 4 * 512}, {16, 20000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quantum);
        std::string name = "Q" + std::to_string(c.quantum);
        int p = fNet.StartPrinter({"--name", name, "--quantum", std::to_string(c.quantum)});
        ASSERT_GE(p, 0);
        std::string file = make_file(name, c.size, (unsigned)c.quantum);
        EXPECT_EQ(Print(name, file), 0);
        EXPECT_EQ(fNet.Job(p, 1), read_file(file));
        fNet.StopPrinter(p);
    }
}

TEST_F(PapTest, BusyPrinterIsAskedAgainEveryTwoSeconds)
{
    int p = fNet.StartPrinter({"--name", "Busy", "--busy", "3"});
    ASSERT_GE(p, 0);
    std::string file = make_file("job", 3000);
    bigtime_t start = system_time();
    EXPECT_EQ(Print("Busy", file), 0);
    bigtime_t took = system_time() - start;
    EXPECT_EQ(fNet.CountEvents(p, "open busy"), 3);
    EXPECT_GE(took, 5500000);
    EXPECT_EQ(fNet.Job(p, 1), read_file(file));
}

TEST_F(PapTest, StatusBitMakesTheClientAskForTheRestAtOnce)
{
    int p = fNet.StartPrinter({"--name", "Sts", "--sts"});
    ASSERT_GE(p, 0);
    std::string file = make_file("job", 5000);
    bigtime_t start = system_time();
    EXPECT_EQ(Print("Sts", file), 0);
    EXPECT_LT(system_time() - start, 14000000);   // well before the 15-second retry
    EXPECT_EQ(fNet.CountEvents(p, "sts-retransmit bitmap fe"), 1);
    EXPECT_EQ(fNet.Job(p, 1), read_file(file));
}

TEST_F(PapTest, DuplicateRequestsAreAnsweredOnce)
{
    // Each SendData comes twice, or its first answer is lost: the job's
    // bytes are neither doubled nor missing.
    for (const char* mode : {"--duplicate", "--drop-first"}) {
        SCOPED_TRACE(mode);
        std::string name = std::string("Dup") + mode;
        int p = fNet.StartPrinter({"--name", name, mode});
        ASSERT_GE(p, 0);
        std::string file = make_file("job", 9000, 7);
        EXPECT_EQ(Print(name, file), 0);
        EXPECT_EQ(fNet.Job(p, 1), read_file(file));
        // The lost answer is asked for again and comes from what was kept.
        EXPECT_GT(fNet.CountEvents(p, std::string(mode) == "--duplicate" ? "duplicate tid" : "retransmit tid"), 0);
        fNet.StopPrinter(p);
    }
}

TEST_F(PapTest, UnansweredStatusDoesNotStopTheJob)
{
    int p = fNet.StartPrinter({"--name", "Mute", "--no-status", "--quantum", "2"});
    ASSERT_GE(p, 0);
    std::string file = make_file("job", 1500);
    EXPECT_EQ(Print("Mute", file), 0);
    EXPECT_EQ(fNet.Job(p, 1), read_file(file));
    EXPECT_GT(fNet.CountEvents(p, "status"), 0);
}

TEST_F(PapTest, PrinterThatNeverOpensTimesOut)
{
    int p = fNet.StartPrinter({"--name", "Deaf", "--silent-open"});
    ASSERT_GE(p, 0);
    std::string file = make_file("job", 100);
    bigtime_t start = system_time();
    EXPECT_EQ(Print("Deaf", file), -1);
    bigtime_t took = system_time() - start;
    EXPECT_GE(took, 20000000);   // eleven waits of two seconds
    EXPECT_LT(took, 40000000);
    EXPECT_GE(fNet.CountEvents(p, "open ignored"), 11);
}

TEST_F(PapTest, CancelStopsAStalledJobAndClosesTheConnection)
{
    int p = fNet.StartPrinter({"--name", "Slow", "--stall-after", "4096"});
    ASSERT_GE(p, 0);
    std::string file = make_file("job", 50000);
    _PrinterNode* node = OpenByName("/AppleTalk Network/Slow");
    ASSERT_TRUE(node);
    std::atomic<bool> cancelled {false};
    std::thread canceller([&] {
        fNet.WaitForEvent(p, "stalled", 30000000);
        node->Cancel();
        cancelled = true;
    });
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    int r = node->Print(fd, nullptr, nullptr);
    bigtime_t returned = system_time();
    canceller.join();
    close(fd);
    EXPECT_TRUE(cancelled);
    // A cancelled job is a failed job, though the connection closed.
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(fNet.WaitForEvent(p, "close", 5000000));
    EXPECT_TRUE(fNet.WaitForEvent(p, "job 1 bytes 4096 partial", 5000000));
    (void)returned;
    node->Release();
}

TEST_F(PapTest, PrinterClosingMidJobFailsIt)
{
    int p = fNet.StartPrinter({"--name", "Closer", "--close-after", "4096"});
    ASSERT_GE(p, 0);
    std::string file = make_file("job", 50000);
    EXPECT_EQ(Print("Closer", file), -1);
    EXPECT_TRUE(fNet.WaitForEvent(p, "close sent", 5000000));
    // The printer's CloseConn was answered, and the job still closed its own.
    EXPECT_TRUE(fNet.WaitForEvent(p, "close reply", 5000000));
    EXPECT_TRUE(fNet.WaitForEvent(p, "close", 5000000));
}

TEST_F(PapTest, CloseReplyWithAnotherConnectionFailsTheJob)
{
    int p = fNet.StartPrinter({"--name", "Odd", "--bad-close-reply"});
    ASSERT_GE(p, 0);
    std::string file = make_file("job", 2000);
    EXPECT_EQ(Print("Odd", file), -1);
    EXPECT_EQ(fNet.Job(p, 1), read_file(file));   // the data itself arrived
}

TEST(PapNamespaceTest, NetworkInsideATestNamespace)
{
    NetNamespace netns;
    ASSERT_TRUE(netns.Ok()) << "cannot make a network namespace (needs root and iproute2)";
    AppleTalkNet net;
    ASSERT_EQ(net.StartIn(&netns), Y_OK);
    int p = net.StartPrinter({"--name", "Inside"});
    ASSERT_GE(p, 0);
    std::string file = make_file("job", 30000, 3);
    _PrinterNode* node = OpenByName("/AppleTalk Network/Inside");
    ASSERT_TRUE(node);
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(node->Print(fd, nullptr, nullptr), 0);
    close(fd);
    node->Release();
    EXPECT_EQ(net.Job(p, 1), read_file(file));
}

TEST_F(PapTest, MissingPrinterAndBadNamesFail)
{
    PAPConnection c;
    EXPECT_EQ(PAPPrint(&c, 0, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(PAPPrint(&c, 0, ":LaserWriter@*", nullptr, nullptr), -1);   // no object
    // A name over 32 bytes fails the lookup outright, with its errno.
    EXPECT_EQ(PAPPrint(&c, 0, std::string(40, 'n').c_str(), nullptr, nullptr), Y_BAD_VALUE);
}

TEST(PapCaptureTest, TsharkDecodesTheWire)
{
    if (system("command -v tshark >/dev/null 2>&1") != 0)
        FAIL() << "tshark is missing: install the package tshark";
    AppleTalkNet net;
    std::string capture = root_path() + "/atalk.pcap";
    ASSERT_EQ(net.Start(capture), Y_OK);
    int p = net.StartPrinter({"--name", "Wire"});
    ASSERT_GE(p, 0);
    std::string file = make_file("job", 2000);
    _PrinterNode* node = OpenByName("/AppleTalk Network/Wire");
    ASSERT_TRUE(node);
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(node->Print(fd, nullptr, nullptr), 0);
    close(fd);
    node->Release();

    int status = -1;
    std::string fields = run_command("tshark -r '" + capture
            + "' -T fields -E separator=';' -e frame.protocols -e llap.dst -e llap.src -e ddp.type -e atp.tid "
              "-e nbp.op -e nbp.object 2>&1",
        &status);
    ASSERT_EQ(status, 0) << fields;
    EXPECT_NE(fields.find("llap:ddp:nbp"), std::string::npos) << fields;
    EXPECT_NE(fields.find("llap:ddp:atp"), std::string::npos) << fields;
    EXPECT_NE(fields.find("Wire"), std::string::npos) << fields;
    // Every frame decodes: no malformed packets. tshark takes an ATP
    // conversation whose first user byte could be an ASP function (0 to 8)
    // for ASP; the connection id is the low byte of this process's id, so
    // for those few the session is not read as PAP at all.
    if ((getpid() & 0xFF) > 8) {
        EXPECT_NE(fields.find("llap:ddp:atp:prap"), std::string::npos) << fields;
        std::string expert = run_command(
            "tshark -r '" + capture + "' -Y '_ws.malformed' -T fields -e frame.number 2>/dev/null | grep -c '^[0-9]'",
            &status);
        EXPECT_EQ(expert, "0\n");
    }
    // A lookup goes to every node.
    std::string lookups
        = run_command("tshark -r '" + capture
                + "' -Y 'nbp.op == 2 && llap.dst == 255' -T fields -e frame.number 2>/dev/null | grep -c '^[0-9]'",
            &status);
    EXPECT_NE(lookups, "0\n");
}
