// The negotiation automaton: every transition of the link control
// protocol's table, its option checking and packets, the restart counter,
// PAP and the Protocol-Reject of unknown protocols.

#include "LCP.h"
#include "PppTestLink.h"

#include <testing/TestRoot.h>

#include <atomic>
#include <condition_variable>
#include <string>
#include <thread>

using namespace verdan_test;

namespace {

struct Counter : UpDown {
    std::atomic<int> ups {0}, downs {0};
    void Up() override { ups++; }
    void Down() override { downs++; }
};

// The automaton with its state set directly and its events fired.
struct TestLCP : LCP {
    void Force(int32 state)
    {
        std::lock_guard<std::mutex> g(fLock);
        fState = state;
        // An acceptable request seen, so that a Configure-Ack can be sent.
        fLastRequest = {1, 9, 0, 4};
        fHaveLastRequest = true;
    }
    void Fire(int event)
    {
        {
            std::lock_guard<std::mutex> g(fLock);
            Signal((Event)event);
        }
        RunQueued();
    }
    void SetUpperLayer(LCP* upper) { SetUpper(upper); }
    int32 Restarts()
    {
        std::lock_guard<std::mutex> g(fLock);
        return fRestartCount;
    }
};

struct TestLogin : PapLogin {
    std::vector<int32> attempts;
    bool answer = true;
    bool Login(int32 attempt, char* user, char* password) override
    {
        attempts.push_back(attempt);
        strcpy(user, "alice");
        strcpy(password, "pw");
        return answer;
    }
};

class LcpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fLcp.Init(&fLink, nullptr);
        fLcp.SetOwner(&fOwner);
        fLink.Take();
    }
    // Brings the automaton to Opened through real packets.
    void Open(std::vector<uint8> peerOptions = {})
    {
        fLcp.Up();
        fLink.Control(kProtocolLCP, 1, 1, peerOptions);
        auto sent = fLink.Take();
        ASSERT_EQ(codes_of(sent), (std::vector<int> {1, 2}));
        fLink.Control(kProtocolLCP, 2, sent[0][5], {});
        ASSERT_EQ(fLcp.State(), LCP::kOpened);
    }
    TestLink fLink;
    Counter fOwner;
    TestLCP fLcp;
};

enum { Up, Down, Close, ToPlus, ToMinus, RcrPlus, RcrMinus, Rca, Rcn, Rtr, Rta, Rxj, Ruc };

struct Transition {
    int event;
    int32 from;
    int32 to;
    std::vector<int> sent;   // codes of the packets sent, in order
    int ups, downs;          // this layer up / down
};

}   // namespace

TEST_F(LcpTest, EveryTransitionOfTheTable)
{
    using S = LCP::AutomatonState;
    const Transition table[] = {
        {Up, S::kInitial, S::kClosed, {}, 0, 0},
        {Up, S::kStarting, S::kReqSent, {1}, 0, 0},
        {Up, S::kOpened, S::kOpened, {}, 0, 0},
        {Down, S::kClosed, S::kInitial, {}, 0, 0},
        {Down, S::kClosing, S::kInitial, {}, 0, 0},
        {Down, S::kStopped, S::kStarting, {}, 0, 0},
        {Down, S::kStopping, S::kStarting, {}, 0, 0},
        {Down, S::kReqSent, S::kStarting, {}, 0, 1},
        {Down, S::kAckRcvd, S::kStarting, {}, 0, 1},
        {Down, S::kAckSent, S::kStarting, {}, 0, 1},
        {Down, S::kOpened, S::kStarting, {}, 0, 1},
        {Close, S::kStarting, S::kInitial, {}, 0, 0},
        {Close, S::kStopped, S::kClosed, {}, 0, 0},
        {Close, S::kStopping, S::kClosing, {}, 0, 0},
        {Close, S::kReqSent, S::kClosing, {5}, 0, 0},
        {Close, S::kAckRcvd, S::kClosing, {5}, 0, 0},
        {Close, S::kAckSent, S::kClosing, {5}, 0, 0},
        {Close, S::kOpened, S::kClosing, {5}, 0, 1},
        {ToPlus, S::kClosing, S::kClosing, {5}, 0, 0},
        {ToPlus, S::kStopping, S::kStopping, {5}, 0, 0},
        {ToPlus, S::kReqSent, S::kReqSent, {1}, 0, 0},
        {ToPlus, S::kAckSent, S::kAckSent, {1}, 0, 0},
        {ToPlus, S::kAckRcvd, S::kReqSent, {1}, 0, 0},
        {ToMinus, S::kClosing, S::kClosed, {}, 0, 1},
        {ToMinus, S::kStopping, S::kStopped, {}, 0, 1},
        {ToMinus, S::kReqSent, S::kStopped, {}, 0, 1},
        {ToMinus, S::kAckRcvd, S::kStopped, {}, 0, 1},
        {ToMinus, S::kAckSent, S::kStopped, {}, 0, 1},
        {RcrPlus, S::kClosed, S::kClosed, {6}, 0, 0},
        {RcrPlus, S::kStopped, S::kAckSent, {1, 2}, 0, 0},
        {RcrPlus, S::kReqSent, S::kAckSent, {2}, 0, 0},
        {RcrPlus, S::kAckRcvd, S::kOpened, {2}, 1, 0},
        {RcrPlus, S::kAckSent, S::kAckSent, {2}, 0, 0},
        {RcrPlus, S::kOpened, S::kAckSent, {1, 2}, 0, 1},
        {RcrMinus, S::kClosed, S::kClosed, {6}, 0, 0},
        {RcrMinus, S::kStopped, S::kReqSent, {1, 3}, 0, 0},
        {RcrMinus, S::kReqSent, S::kReqSent, {3}, 0, 0},
        {RcrMinus, S::kAckRcvd, S::kAckRcvd, {3}, 0, 0},
        {RcrMinus, S::kAckSent, S::kReqSent, {3}, 0, 0},
        {RcrMinus, S::kOpened, S::kReqSent, {1, 3}, 0, 1},
        {Rca, S::kClosed, S::kClosed, {6}, 0, 0},
        {Rca, S::kStopped, S::kStopped, {6}, 0, 0},
        {Rca, S::kReqSent, S::kAckRcvd, {}, 0, 0},
        {Rca, S::kAckRcvd, S::kReqSent, {1}, 0, 0},
        {Rca, S::kAckSent, S::kOpened, {}, 1, 0},
        {Rca, S::kOpened, S::kOpened, {}, 0, 0},
        {Rcn, S::kClosed, S::kClosed, {6}, 0, 0},
        {Rcn, S::kStopped, S::kStopped, {6}, 0, 0},
        {Rcn, S::kReqSent, S::kReqSent, {1}, 0, 0},
        {Rcn, S::kAckSent, S::kAckSent, {1}, 0, 0},
        {Rcn, S::kAckRcvd, S::kReqSent, {1}, 0, 0},
        {Rcn, S::kOpened, S::kReqSent, {1}, 0, 1},
        {Rtr, S::kClosed, S::kClosed, {6}, 0, 0},
        {Rtr, S::kStopped, S::kStopped, {6}, 0, 0},
        {Rtr, S::kClosing, S::kClosing, {6}, 0, 0},
        {Rtr, S::kStopping, S::kStopping, {6}, 0, 0},
        {Rtr, S::kReqSent, S::kReqSent, {6}, 0, 0},
        {Rtr, S::kAckRcvd, S::kReqSent, {6}, 0, 0},
        {Rtr, S::kAckSent, S::kReqSent, {6}, 0, 0},
        {Rtr, S::kOpened, S::kStopping, {6}, 0, 1},
        {Rta, S::kClosing, S::kClosed, {}, 0, 1},
        {Rta, S::kStopping, S::kStopped, {}, 0, 1},
        {Rta, S::kAckRcvd, S::kReqSent, {}, 0, 0},
        {Rta, S::kOpened, S::kReqSent, {1}, 0, 1},
        {Rta, S::kReqSent, S::kReqSent, {}, 0, 0},
        {Rxj, S::kAckRcvd, S::kReqSent, {}, 0, 0},
        {Rxj, S::kOpened, S::kOpened, {}, 0, 0},
        {Ruc, S::kClosed, S::kClosed, {7}, 0, 0},
        {Ruc, S::kStopped, S::kStopped, {7}, 0, 0},
        {Ruc, S::kClosing, S::kClosing, {7}, 0, 0},
        {Ruc, S::kStopping, S::kStopping, {7}, 0, 0},
        {Ruc, S::kReqSent, S::kReqSent, {7}, 0, 0},
        {Ruc, S::kAckRcvd, S::kAckRcvd, {7}, 0, 0},
        {Ruc, S::kAckSent, S::kAckSent, {7}, 0, 0},
        {Ruc, S::kOpened, S::kReqSent, {7, 1}, 0, 1},
        {Ruc, S::kInitial, S::kInitial, {}, 0, 0},
    };
    for (const Transition& t : table) {
        SCOPED_TRACE("event " + std::to_string(t.event) + " in state " + std::to_string(t.from));
        fLcp.Force(t.from);
        fLink.Take();
        int ups = fOwner.ups, downs = fOwner.downs;
        fLcp.Fire(t.event);
        EXPECT_EQ(fLcp.State(), t.to);
        EXPECT_EQ(codes_of(fLink.Take()), t.sent);
        EXPECT_EQ(fOwner.ups - ups, t.ups);
        EXPECT_EQ(fOwner.downs - downs, t.downs);
        fLcp.Fire(Down);   // leave no restart timer running into the next row
        fLcp.Force(LCP::kInitial);
    }
}

TEST_F(LcpTest, ConfigureRequestCarriesTheOptionsInOrder)
{
    fLcp.Up();
    auto sent = fLink.Take();
    ASSERT_EQ(sent.size(), 1u);
    uint32 m = fLcp.Magic();
    std::vector<uint8> expected = {0xFF, 0x03, 0xC0, 0x21, 1, 0, 0, 24, 2, 6, 0, 0, 0, 0, 5, 6, (uint8)(m >> 24),
        (uint8)(m >> 16), (uint8)(m >> 8), (uint8)m, 1, 4, 0x05, 0xDC, 7, 2, 8, 2};
    EXPECT_EQ(sent[0], expected);
    // A Reject of MRU and of the character map: MRU goes, the map stays.
    fLink.Control(kProtocolLCP, 4, 0, {1, 4, 0x05, 0xDC, 2, 6, 0, 0, 0, 0});
    sent = fLink.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][5], 1) << "identifiers count up";
    std::vector<uint8> options(sent[0].begin() + 8, sent[0].end());
    EXPECT_EQ(options, (std::vector<uint8> {2, 6, 0, 0, 0, 0, 5, 6, (uint8)(m >> 24), (uint8)(m >> 16),
                           (uint8)(m >> 8), (uint8)m, 7, 2, 8, 2}));
    // A Nak changes nothing: the same options again.
    fLink.Control(kProtocolLCP, 3, 1, {2, 6, 0, 0, 0, 0});
    sent = fLink.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::vector<uint8>(sent[0].begin() + 8, sent[0].end()), options);
}

// On a slow line the peer repeats its answers to requests that were sent
// again meanwhile; only the answer to the last request counts.
TEST_F(LcpTest, AnswersToEarlierRequestsAreDropped)
{
    fLcp.Up();
    auto first = fLink.Take();
    ASSERT_EQ(first.size(), 1u);
    fLcp.Fire(3);   // the restart timer: the request again, with the next identifier
    auto second = fLink.Take();
    ASSERT_EQ(second.size(), 1u);
    ASSERT_NE(second[0][5], first[0][5]);
    struct Case {
        int code;
        const char* what;
        std::vector<uint8> options;
    };
    for (const Case& c : {Case {2, "Configure-Ack", {}}, Case {3, "Configure-Nak", {2, 6, 0, 0, 0, 0}},
             Case {4, "Configure-Reject", {1, 4, 0x05, 0xDC}}}) {
        fLink.Control(kProtocolLCP, uint8(c.code), first[0][5], c.options);
        EXPECT_TRUE(fLink.Take().empty()) << c.what;
        EXPECT_EQ(fLcp.State(), LCP::kReqSent) << c.what;
    }
    // The Reject of the earlier request took nothing off the next one (its
    // MRU stays).
    fLink.Control(kProtocolLCP, 3, second[0][5], {});
    auto third = fLink.Take();
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(std::vector<uint8>(third[0].begin() + 8, third[0].end()),
        std::vector<uint8>(second[0].begin() + 8, second[0].end()));
    // The answer to the last request opens the way: Ack-Rcvd, then Opened
    // on the peer's acceptable request, the owner told Up once.
    fLink.Control(kProtocolLCP, 2, third[0][5], {});
    EXPECT_EQ(fLcp.State(), LCP::kAckRcvd);
    fLink.Control(kProtocolLCP, 2, second[0][5], {});
    EXPECT_EQ(fLcp.State(), LCP::kAckRcvd) << "a late Ack in Ack-Rcvd must not restart the negotiation";
    EXPECT_TRUE(fLink.Take().empty());
    fLink.Control(kProtocolLCP, 1, 7, {});
    EXPECT_EQ(fLcp.State(), LCP::kOpened);
    EXPECT_EQ(fOwner.ups.load(), 1);
}

TEST_F(LcpTest, PeerOptionsAreCheckedAndAnswered)
{
    struct Case {
        const char* what;
        std::vector<uint8> options;
        std::vector<uint8> answer;   // code then options; empty: ignored
    };
    uint32 m = fLcp.Magic();
    const Case cases[] = {
        {"chap is answered with pap", {3, 5, 0xC2, 0x23, 5}, {3, 3, 4, 0xC0, 0x23}},
        {"pap is acknowledged", {3, 4, 0xC0, 0x23, 1, 4, 0x05, 0xD0}, {2, 3, 4, 0xC0, 0x23, 1, 4, 0x05, 0xD0}},
        {"unknown type rejected alone", {9, 3, 1, 3, 5, 0xC2, 0x23, 5}, {4, 9, 3, 1}},
        {"quality protocol rejected", {4, 4, 0xC0, 0x25}, {4, 4, 4, 0xC0, 0x25}},
        {"short magic ignored", {5, 5, 1, 2, 3}, {}},
        {"own magic ignored", {5, 6, (uint8)(m >> 24), (uint8)(m >> 16), (uint8)(m >> 8), (uint8)m}, {}},
        {"option past the end ignored", {1, 8, 0, 0}, {}},
        {"length below two ignored", {7, 1}, {}},
        {"missing length ignored", {7, 2, 8}, {}},
        {"short map ignored", {2, 4, 0, 0}, {}},
        {"compression accepted", {7, 2, 8, 2, 2, 6, 0, 0, 0, 0}, {2, 7, 2, 8, 2, 2, 6, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fLcp.Force(LCP::kReqSent);
        fLink.Take();
        fLink.Control(kProtocolLCP, 1, 42, c.options);
        auto sent = fLink.Take();
        if (c.answer.empty()) {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(fLcp.State(), LCP::kReqSent);
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0][5], 42);
        std::vector<uint8> got = {sent[0][4]};
        got.insert(got.end(), sent[0].begin() + 8, sent[0].end());
        EXPECT_EQ(got, c.answer);
        fLcp.Fire(Down);
    }
}

TEST_F(LcpTest, PeerMruAndMapAreKept)
{
    fLcp.Up();
    fLink.Control(kProtocolLCP, 1, 1, {1, 4, 0x02, 0x40, 2, 6, 0, 0x0A, 0, 0});
    EXPECT_EQ(fLcp.PeerMru(), 576u);
    EXPECT_EQ(fLcp.PeerAccm(), 0x000A0000u);
    fLink.Control(kProtocolLCP, 1, 2, {1, 4, 0x10, 0x00});
    EXPECT_EQ(fLcp.PeerMru(), 1500u) << "never above 1500";
    EXPECT_EQ(fLcp.PeerAccm(), 0xFFFFFFFFu);
}

TEST_F(LcpTest, MalformedPacketsAreDropped)
{
    fLcp.Up();
    fLink.Take();
    // The length field says more than arrived: nothing happens.
    fLink.Raw({0xFF, 0x03, 0xC0, 0x21, 1, 5, 0, 20, 7, 2});
    EXPECT_TRUE(fLink.Take().empty());
    // Too short for a control header.
    fLink.Raw({0xFF, 0x03, 0xC0, 0x21, 1, 5});
    EXPECT_TRUE(fLink.Take().empty());
    // Longer than its length field: cut to it (the padding is not an option).
    fLink.Raw({0xFF, 0x03, 0xC0, 0x21, 1, 6, 0, 6, 7, 2, 0xEE, 0xEE, 0xEE});
    auto sent = fLink.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint8> {0xFF, 0x03, 0xC0, 0x21, 2, 6, 0, 6, 7, 2}));
    EXPECT_EQ(fLcp.State(), LCP::kAckSent);
}

TEST_F(LcpTest, EchoTerminateAndUnknownCodes)
{
    Open();
    fLink.Control(kProtocolLCP, 9, 7, {0, 0, 0, 0, 'h', 'i'});
    auto sent = fLink.Take();
    ASSERT_EQ(sent.size(), 1u);
    uint32 m = fLcp.Magic();
    EXPECT_EQ(sent[0], (std::vector<uint8> {0xFF, 0x03, 0xC0, 0x21, 10, 7, 0, 10, (uint8)(m >> 24), (uint8)(m >> 16),
                           (uint8)(m >> 8), (uint8)m, 'h', 'i'}));
    // Discard and echo replies: nothing.
    fLink.Control(kProtocolLCP, 11, 3, {0, 0, 0, 0});
    fLink.Control(kProtocolLCP, 10, 3, {0, 0, 0, 0});
    EXPECT_TRUE(fLink.Take().empty());
    int downs = fOwner.downs;
    fLink.Control(kProtocolLCP, 5, 33, {});
    sent = fLink.Take();
    ASSERT_EQ(codes_of(sent), (std::vector<int> {6}));
    EXPECT_EQ(sent[0][5], 33);
    EXPECT_EQ(fLcp.State(), LCP::kStopping);
    EXPECT_EQ(fOwner.downs - downs, 1);
    // An unknown code in Opened: Code-Reject, a new request, Req-Sent.
    fLcp.Fire(Down);
    Open();
    fLink.Control(kProtocolLCP, 99, 1, {});
    EXPECT_EQ(codes_of(fLink.Take()), (std::vector<int> {7, 1}));
    EXPECT_EQ(fLcp.State(), LCP::kReqSent);
}

TEST_F(LcpTest, UnknownProtocolsAreRejectedOnlyWhenOpened)
{
    fLcp.Up();
    fLink.Take();
    fLink.Raw({0xFF, 0x03, 0x80, 0x57, 1, 1, 0, 4});
    EXPECT_TRUE(fLink.Take().empty());
    fLcp.Fire(Down);
    Open();
    fLink.Raw({0xFF, 0x03, 0x80, 0x57, 1, 1, 0, 4});
    auto sent = fLink.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::vector<uint8>(sent[0].begin(), sent[0].begin() + 5), (std::vector<uint8> {0xFF, 0x03, 0xC0, 0x21, 8}));
    EXPECT_EQ(std::vector<uint8>(sent[0].begin() + 8, sent[0].end()), (std::vector<uint8> {0x80, 0x57}));
}

TEST_F(LcpTest, UnansweredRequestsAreSentElevenTimes)
{
    fLcp.SetRestartTime(30);
    fLcp.Up();
    // The owner is told after the state changes, outside the automaton's lock.
    ASSERT_TRUE(wait_until([&] { return fLcp.State() == LCP::kStopped && fOwner.downs > 0; }, 30000000));
    EXPECT_EQ(codes_of(fLink.Take()), std::vector<int>(11, 1));
    EXPECT_EQ(fOwner.downs, 1);
    EXPECT_EQ(fLcp.Restarts(), 0);
}

TEST_F(LcpTest, PapRunsWhenThePeerDemandsIt)
{
    TestLogin login;
    fLcp.SetLogin(&login);
    TestLCP upper;
    fLcp.SetUpperLayer(&upper);
    upper.Force(LCP::kStarting);
    Open({3, 4, 0xC0, 0x23});
    EXPECT_EQ(fLcp.AuthProtocol(), kProtocolPAP);
    auto sent = fLink.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint8> {0xFF, 0x03, 0xC0, 0x23, 1, 1, 0, 13, 5, 'a', 'l', 'i', 'c', 'e', 2,
                           'p', 'w'}));
    EXPECT_EQ(login.attempts, (std::vector<int32> {1}));
    EXPECT_EQ(upper.State(), LCP::kStarting) << "the layer above waits for the peer's answer";
    // A Nak: the login again, as attempt 2 (its window says to try again).
    fLink.Control(kProtocolPAP, 3, 1, {0});
    sent = fLink.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][5], 2);
    EXPECT_EQ(login.attempts, (std::vector<int32> {1, 2}));
    // The peer authenticating itself to us is welcomed.
    fLink.Control(kProtocolPAP, 1, 9, {1, 'x', 1, 'y'});
    sent = fLink.Take();
    ASSERT_EQ(sent.size(), 1u);
    std::string welcome(sent[0].begin() + 9, sent[0].end());
    EXPECT_EQ(sent[0][4], 2);
    EXPECT_EQ(sent[0][5], 9);
    EXPECT_EQ(welcome, "Welcome to Verdan");
    // The Ack: the layer above goes up (its own request goes out).
    fLink.Control(kProtocolPAP, 2, 2, {0});
    EXPECT_EQ(upper.State(), LCP::kReqSent);
    fLcp.SetUpperLayer(nullptr);
}

TEST_F(LcpTest, PapRepeatsAfterItsTimeOutAndStopsWhenCancelled)
{
    TestLCP upper;
    fLcp.SetUpperLayer(&upper);
    // No stored user name: the login counts as cancelled, nothing is sent.
    Open({3, 4, 0xC0, 0x23});
    EXPECT_TRUE(fLink.Take().empty());
    fLcp.Fire(Down);
    fLcp.Fire(Down);
    fLcp.SetCredentials("bob", "secret");
    Open({3, 4, 0xC0, 0x23});
    auto sent = fLink.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][5], 1);
    // Unanswered, it is sent again after five seconds with identifier 0.
    ASSERT_TRUE(wait_until([&] { return fLink.Count() > 0; }, 20000000));
    sent = fLink.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][4], 1);
    EXPECT_EQ(sent[0][5], 0);
    // A PAP packet while not Opened cancels the time-out and is dropped.
    fLcp.Fire(Down);
    fLink.Control(kProtocolPAP, 2, 0, {0});
    fLink.Take();
    snooze(6000000);
    EXPECT_TRUE(fLink.Take().empty());
    fLcp.SetUpperLayer(nullptr);
}

// The PAP login may wait for the user as long as it likes: the layer's
// lock is not held meanwhile, so other packets are answered.
TEST_F(LcpTest, LayerAnswersWhileTheLoginWaits)
{
    struct SlowLogin : PapLogin {
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false, answer = false;
        bool Login(int32, char* user, char* password) override
        {
            std::unique_lock<std::mutex> l(lock);
            entered = true;
            changed.notify_all();
            changed.wait(l, [&] { return answer; });
            strcpy(user, "u");
            strcpy(password, "p");
            return true;
        }
    } login;
    fLcp.SetLogin(&login);
    TestLCP upper;
    fLcp.SetUpperLayer(&upper);
    fLcp.Up();
    fLink.Control(kProtocolLCP, 1, 1, {3, 4, 0xC0, 0x23});
    uint8 request = fLink.Take()[0][5];
    // The Ack that opens the link starts PAP on this thread, which waits.
    std::thread opener([&] { fLink.Control(kProtocolLCP, 2, request, {}); });
    {
        std::unique_lock<std::mutex> l(login.lock);
        ASSERT_TRUE(login.changed.wait_for(l, std::chrono::seconds(20), [&] { return login.entered; }));
    }
    fLink.Control(kProtocolLCP, 9, 5, {0, 0, 0, 0});
    EXPECT_EQ(codes_of(fLink.Take()), (std::vector<int> {10})) << "the echo is answered while the login waits";
    {
        std::lock_guard<std::mutex> l(login.lock);
        login.answer = true;
        login.changed.notify_all();
    }
    opener.join();
    auto sent = fLink.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][3], 0x23) << "then the Authenticate-Request goes out";
    fLcp.SetUpperLayer(nullptr);
}
