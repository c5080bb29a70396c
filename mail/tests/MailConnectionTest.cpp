// Postwick's line I/O: scripted receive pieces, and the connection set-up
// and a real exchange against socat in a network namespace.

#include "MailConnection.h"
#include "MailPeers.h"
#include "MailTestFiles.h"
#include "MailLog.h"

#include "sockit/socket.h"

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <string>
#include <vector>

using namespace verdan_test;

namespace {

// A connection whose receives hand out scripted pieces; an empty script
// answers `fEnd` (0 or -1).
class ScriptedConnection : public MailConnection {
public:
    // The base gets -1 for its socket because the overridden Receive never touches one. The
    // default `end` of 0 stands for a peer that closed, and -1 for a failed receive.
    explicit ScriptedConnection(std::vector<std::string> pieces, ssize_t end = 0)
        : MailConnection(-1), fPieces(pieces.begin(), pieces.end()), fEnd(end)
    {
    }
    int fReceives = 0;

protected:
    // One call hands out one whole piece, so the script decides where the stream is cut. A piece
    // must fit the room the connection offers.
    ssize_t Receive(void* buffer, size_t size) override
    {
        // Counted before the script is looked at, so a call answered with `fEnd` counts too.
        fReceives++;
        if (fPieces.empty())
            return fEnd;
        std::string piece = fPieces.front();
        fPieces.pop_front();
        EXPECT_LE(piece.size(), size);
        memcpy(buffer, piece.data(), piece.size());
        return (ssize_t)piece.size();
    }

private:
    std::deque<std::string> fPieces;
    ssize_t fEnd;
};

// The length comes from the result, not from a terminator. An end or an error gives an empty
// string, and only `result` tells which it was.
std::string next_line(MailConnection& c, int32 limit, int32* result)
{
    std::vector<char> line(limit + 1);
    *result = c.ReceiveLine(line.data(), limit);
    return *result > 0 ? std::string(line.data(), *result) : std::string();
}

}   // namespace

TEST(MailConnection, LineSplitBetweenCRAndLF)
{
    // The first receive ends inside the CR LF pair, so the line is not complete until the second,
    // which also brings the whole next line: two receives for two lines.
    ScriptedConnection c({"+OK ready\r", "\n-ERR x\r\n"});
    int32 r;
    EXPECT_EQ(next_line(c, 1024, &r), "+OK ready\r\n");
    EXPECT_EQ(next_line(c, 1024, &r), "-ERR x\r\n");
    EXPECT_EQ(c.fReceives, 2);
}

TEST(MailConnection, TwoLinesInOneReceive)
{
    ScriptedConnection c({"one\r\ntwo\r\n"});
    int32 r;
    EXPECT_EQ(next_line(c, 1024, &r), "one\r\n");
    EXPECT_EQ(next_line(c, 1024, &r), "two\r\n");
    // Checked before the third call, which finds nothing buffered and has to receive again.
    EXPECT_EQ(c.fReceives, 1);
    EXPECT_EQ(next_line(c, 1024, &r), "");
    EXPECT_EQ(r, 0);
}

TEST(MailConnection, LongLinesComeInPiecesAndACRAtTheLimitWaits)
{
    ScriptedConnection c({"abcdefgh\r\nxyz\r", "\n"});
    int32 r;
    EXPECT_EQ(next_line(c, 4, &r), "abcd");
    EXPECT_EQ(next_line(c, 4, &r), "efgh");
    EXPECT_EQ(next_line(c, 4, &r), "\r\n");
    // "xyz\r" reaches the limit with a CR: the CR stays for the next call.
    EXPECT_EQ(next_line(c, 4, &r), "xyz");
    // The CR held back is joined by the LF of the second piece, so the pair comes out whole.
    EXPECT_EQ(next_line(c, 4, &r), "\r\n");
    // A line longer than the input buffer.
    std::string big(3000, 'q');
    // Pieces of 1000, 1000 and 1002 bytes make 3002, under the limit of 4000, so a single call
    // must return them joined.
    ScriptedConnection d({big.substr(0, 1000), big.substr(1000, 1000), big.substr(2000) + "\r\n"});
    EXPECT_EQ(next_line(d, 4000, &r), big + "\r\n");
}

TEST(MailConnection, EndOrErrorReturnsAtOnce)
{
    for (ssize_t end : {0, -1}) {
        ScriptedConnection c({"partial line"}, end);
        int32 r;
        next_line(c, 1024, &r);
        // The 12 bytes received before the end are not reported as a line: the result is the 0 or
        // -1 itself.
        EXPECT_EQ(r, end);
    }
}

class MailPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(require_peers({"socat"}));
        ASSERT_NO_FATAL_FAILURE(start_net_server(fNs, fServices));
    }
    // Declared before the services, so destroyed after them: the net server runs in this
    // namespace.
    NetNamespace fNs;
    Services fServices;
};

TEST_F(MailPeer, ExchangeAgainstSocat)
{
    std::string got = root_path() + "/got";
    std::string script = root_path() + "/peer.sh";
    // The peer reads exactly 17 bytes before its second reply: the 14 of "USER someone\r\n" and
    // the first 3 of "STAT". It needs no end of stream to go on.
    std::ofstream(script) << "printf '+OK POP3 ready\\r\\n'; head -c 17 > " << got
                          << "; printf '+OK 2 messages\\r\\n'\n";
    pid_t peer = fNs.Spawn("exec socat TCP-LISTEN:110,reuseaddr EXEC:'sh " + script + "'");
    // Connecting before socat listens would be refused. The space after 110 keeps a port such as
    // 1100 from matching.
    ASSERT_TRUE(wait_until([&] { return fNs.Run("ss -ltn | grep -q ':110 '") == 0; }, 20000000));
    TextLog log;
    int fd = -1;
    MailConnection* c = nullptr;
    ASSERT_EQ(open_mail_connection("127.0.0.1", 110, log, 1, &fd, &c), Y_OK);
    EXPECT_EQ(log.fText, "Verdan: Connecting to \"127.0.0.1\"\n");
    EXPECT_EQ(log.fColours, "111");
    int32 r;
    EXPECT_EQ(next_line(*c, 1024, &r), "+OK POP3 ready\r\n");
    c->Append("USER ", 5);
    // 14 is the whole line sent: 5 bytes appended earlier, 7 given here, and the CR LF that
    // SendLine adds. SendRaw adds nothing.
    EXPECT_EQ(c->SendLine("someone", 7), 14);
    EXPECT_EQ(c->SendRaw("STAT\r\n", 6), 6);
    EXPECT_EQ(next_line(*c, 1024, &r), "+OK 2 messages\r\n");
    // The file is complete by now, as the script sends its second reply only after `head` has
    // exited.
    EXPECT_EQ(read_file(got), "USER someone\r\nSTA");
    delete c;
    // The descriptor is the caller's to close, apart from deleting the connection.
    closesocket(fd);
    fNs.Wait(peer, 10);
}

TEST_F(MailPeer, UnknownHostAndRefusedConnection)
{
    TextLog log;
    int fd = -1;
    MailConnection* c = nullptr;
    // Names under .invalid are reserved and never resolve, so this fails before there is a
    // descriptor to close.
    EXPECT_EQ(open_mail_connection("no-such-host.invalid", 110, log, 2, &fd, &c), kMailUnknownHost);
    EXPECT_EQ(log.fText, "Verdan: Connecting to \"no-such-host.invalid\"\nVerdan: <<unknown host>>\n");
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(c, nullptr);
    log.fText.clear();
    EXPECT_EQ(open_mail_connection("127.0.0.1", 25, log, 2, &fd, &c), kMailCannotConnect);
    EXPECT_EQ(log.fText, "Verdan: Connecting to \"127.0.0.1\"\nVerdan: Failed to connect to \"127.0.0.1\"\n");
    // Here the socket was already made when the connection failed, so it is handed back without a
    // connection and must still be closed.
    EXPECT_GE(fd, 0);
    EXPECT_EQ(c, nullptr);
    closesocket(fd);
}
