// The store frame: reply bodies read by ReadReply (a table of bodies from a
// scripted server), error pages through ReadErrorText and StripHTML, and the
// store server's endpoints, refusals, error pages and request log.

#include "manager/StoreProtocol.h"

#include <filesystem>
#include <fstream>

#include "Peers.h"
#include "YMessage.h"
#include "ground/Status.h"
#include "manager/HTConnection.h"
#include <testing/TestRoot.h>

using namespace verdan_test;

namespace {

// Runs bytes through the store client's parsing, first from fixed inputs and then from a running
// store server. Each network case connects an HTConnection, sends its request and only then reads
// the body from that same connection, with ReadReply after a success and ReadErrorText after an
// HTTP error. The small helpers turn a reply's fields into plain values, so that a comparison
// checks the number and order of repeated fields as well as their text. StripHTML is also tested
// alone, without a socket.
class StoreProtocolTest : public NetServerSuite {};

// Walks the index up until FindString fails, so a name that is absent gives an empty vector and
// not an error.
std::vector<std::string> strings(const YMessage& m, const char* name)
{
    std::vector<std::string> values;
    const char* s;
    for (int32 i = 0; m.FindString(name, i, &s) == Y_OK; i++)
        values.push_back(s);
    return values;
}

int32 status_of(const YMessage& m)
{
    // None of the cases expects this start value, so a status that was not found cannot pass for
    // 0.
    int32 status = 12345;
    m.FindInt32("status", &status);
    return status;
}

TEST_F(StoreProtocolTest, ReadReplyCases)
{
    // An empty messages list means "not compared", not "no messages": the long line case leaves it
    // empty and looks at the message in its check. There 9 of the 255 characters kept are
    // "message: ", so 246 of the 1000 remain.
    struct Case {
        const char* name;
        std::string body;
        int32 status;
        std::vector<std::string> messages;
        std::function<void(const YMessage&)> check;
    } cases[] = {
        {"names lower-cased, values kept", "Status: 0\r\nUpservice: 1\r\nSID: AbC\r\n", 0, {},
            [](const YMessage& m) {
                EXPECT_EQ(strings(m, "upservice"), std::vector<std::string> {"1"});
                EXPECT_EQ(strings(m, "sid"), std::vector<std::string> {"AbC"});
                // The status is kept as an int32 only; a second copy as a string would make this
                // fail.
                EXPECT_FALSE(m.HasData("status", Y_STRING_TYPE));
            }},
        {"repeated names in order, late odd lines ignored",
            "status: 2\nversionid: 5\nversionid: 6\nname:\n: value\nplain\n\n", 2, {},
            [](const YMessage& m) {
                EXPECT_EQ(strings(m, "versionid"), (std::vector<std::string> {"5", "6"}));
                // A line with no value, no name or no colon adds nothing once the first field has
                // been read, and does not turn the reply into an error page.
                EXPECT_FALSE(m.HasData("name"));
            }},
        {"HTML page",
            "<html><head><title>Oops</title></head>\r\n<body><P>Store is\r\n down<br>today</body></html>", -1,
            {"\n\nStore is down\n\ntoday", "Protocol error, expected status field"}, nullptr},
        {"only empty lines", "\r\n\r\n\n", -1, {"Protocol error, expected status field"}, nullptr},
        {"no status", "pid: 7\n", -1, {"Protocol error, expected status field"}, nullptr},
        {"refusal", "status: -2\nmessage: Please check your e-mail address\n", -2,
            {"Please check your e-mail address"}, nullptr},
        {"long line kept in its buffer", "status: 0\npid: 1\nsid: 2\nmessage: " + std::string(1000, 'm') + "\n", 0, {},
            [](const YMessage& m) { EXPECT_EQ(strings(m, "message")[0].size(), 255u - 9u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reply has no Content-Length, so under HTTP/1.0 the body ends where the server closes
        // the connection.
        peers::ScriptedServer server({"HTTP/1.0 200 OK\r\n\r\n" + c.body});
        HTConnection h;
        ASSERT_EQ(h.Connect(("http://127.0.0.1:" + std::to_string(server.Port()) + "/services/x").c_str()), Y_OK);
        YMessage form('form');
        form.AddString("pid", "1");
        ASSERT_EQ(h.Post(&form), 200);
        YMessage reply;
        // ReadReply returns Y_OK for HTML pages and bodies without a status too; those show up as
        // status -1 with the reason added as the last "message".
        EXPECT_EQ(ReadReply(&h, &reply), Y_OK);
        EXPECT_EQ(status_of(reply), c.status);
        if (!c.messages.empty()) {
            EXPECT_EQ(strings(reply, "message"), c.messages);
        }
        if (c.check)
            c.check(reply);
    }
}

TEST(StripHTMLTest, TagsAndLineEnds)
{
    // inTag says whether the text starts inside a tag, and the result whether it ends inside one,
    // so a page can be stripped piece by piece. "open <tag" gives "open " and true; passing that
    // true on with "p>rest" drops everything up to the ">" and gives "rest" and false. Line ends
    // in the source vanish, while br, p and a closing title become two newlines in either case of
    // letters.
    struct Case {
        const char* in;
        bool inTag;
        const char* out;
        bool result;
    } cases[] = {
        {"a<b>c</b>d", false, "acd", false},
        {"x< p >y<BR/>z", false, "x\n\nyz", false},
        {"<br>line\r\nend</TITLE>", false, "\n\nlineend\n\n", false},
        {"a &amp; b", false, "a &amp; b", false},
        {"open <tag", false, "open ", true},
        {"p>rest", true, "rest", false},
        {"<", false, "", true},
        {"", true, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // Longer than every input above, and the output does not outgrow its input: the shortest
        // tag that turns into two newlines already takes three characters.
        char out[64];
        EXPECT_EQ(StripHTML(out, c.in, c.inTag), c.result);
        EXPECT_STREQ(out, c.out);
    }
}

TEST_F(StoreProtocolTest, StoreServerEndpointsAndErrorPages)
{
    std::string files = root_path() + "/store";
    std::filesystem::create_directories(files);
    std::string longPage;
    // The doubled backslashes leave JSON escapes in the catalog. 300 pairs make 600 bytes, well
    // past the 511 that are read.
    for (int i = 0; i < 300; i++)
        longPage += "\\u00c3\\u00a9";
    // The stream is a temporary, closed at the end of this statement, so the catalog is complete
    // on disk before the server starts.
    std::ofstream(files + "/catalog.json") << R"({
        "update": {
            "P1": {"status": 0, "upservice": 1, "regservice": 0, "sid": "S1",
                   "versions": [{"versionid": "5", "upgradeprice": "9.5", "language": "English"}]},
            "P2": {"status": -1, "message": "No such product"},
            "P3": {"html": "<html><body><h1>Internal</h1><p>Try later</body></html>", "http_status": 500},
            "P4": {"html": "<html>xy)" << longPage << R"(", "http_status": 500}
        },
        "get_update": {"5": {"url": "http://127.0.0.1/a.pkg", "free": "1"}},
        "registration": {"V2": {"status": -2, "message": "Refused"}}
    })";
    peers::StoreServer store;
    ASSERT_TRUE(store.Start(files)) << "the store server did not start (python3 packages/storeserver)";
    // Sends one form over a new connection and returns the HTTP status. A success fills reply with
    // the parsed fields, an HTTP error puts the page's text in "page", and a status of 0 or less
    // leaves reply untouched.
    auto post = [&](const char* path, std::initializer_list<std::pair<const char*, const char*>> fields,
                    YMessage* reply) {
        HTConnection h;
        EXPECT_EQ(h.Connect(("http://" + store.Url() + path).c_str()), Y_OK);
        YMessage form('form');
        for (const auto& [k, v] : fields)
            form.AddString(k, v);
        int32 status = h.Post(&form);
        if (IsHTTPSuccess(status))
            ReadReply(&h, reply);
        else if (status > 0) {
            char text[512];
            ReadErrorText(&h, text, sizeof text);
            reply->AddString("page", text);
        }
        return status;
    };
    YMessage a;
    EXPECT_EQ(post(kUpdatePath, {{"sid", "S0"}, {"pid", "P1"}, {"vid", ""}}, &a), 200);
    EXPECT_EQ(status_of(a), 0);
    EXPECT_EQ(strings(a, "sid"), std::vector<std::string> {"S1"});
    EXPECT_EQ(strings(a, "versionid"), std::vector<std::string> {"5"});
    YMessage b;
    EXPECT_EQ(post(kUpdatePath, {{"sid", "S"}, {"pid", "P2"}, {"vid", ""}}, &b), 200);
    EXPECT_EQ(status_of(b), -1);
    EXPECT_EQ(strings(b, "message"), std::vector<std::string> {"No such product"});
    YMessage c;
    EXPECT_EQ(post(kUpdatePath, {{"sid", "S"}, {"pid", "P3"}, {"vid", ""}}, &c), 500);
    EXPECT_EQ(strings(c, "page"), std::vector<std::string> {"Internal\n\nTry later"});
    // A page longer than the 511 bytes read is cut between characters (the
    // store sends each character of the catalog's text as one byte; P4's
    // are the UTF-8 bytes of e acute, and the 511th is a first byte).
    YMessage c4;
    EXPECT_EQ(post(kUpdatePath, {{"sid", "S"}, {"pid", "P4"}, {"vid", ""}}, &c4), 500);
    std::string acutes;
    // The limit counts the raw bytes, tags included: "<html>" and "xy" take 8, 251 pairs take 502,
    // which makes 510. Byte 511 is the first half of the next pair and is dropped.
    for (int i = 0; i < 251; i++)
        acutes += "\xC3\xA9";
    EXPECT_EQ(strings(c4, "page"), std::vector<std::string> {"xy" + acutes});
    YMessage d;
    EXPECT_EQ(post(kGetUpdatePath, {{"pid", "P1"}, {"sid", "S1"}, {"vid", "5"}}, &d), 200);
    EXPECT_EQ(strings(d, "url"), std::vector<std::string> {"http://127.0.0.1/a.pkg"});
    EXPECT_EQ(strings(d, "free"), std::vector<std::string> {"1"});
    YMessage e;
    // V1 has no entry under "registration", so this checks the server's default answer: status 0
    // and a pid made from the vid.
    EXPECT_EQ(post(kRegistrationPath, {{"name", "Ann"}, {"pid", ""}, {"vid", "V1"}}, &e), 200);
    EXPECT_EQ(status_of(e), 0);
    EXPECT_EQ(strings(e, "pid"), std::vector<std::string> {"REG-V1"});
    YMessage f;
    // A refusal is still an HTTP 200; only the status field in the body tells it from a success.
    EXPECT_EQ(post(kRegistrationPath, {{"name", "Ann"}, {"pid", ""}, {"vid", "V2"}}, &f), 200);
    EXPECT_EQ(status_of(f), -2);
    // A missing file: the server's 404 page as text.
    HTConnection g;
    ASSERT_EQ(g.Connect(("http://" + store.Url() + "/nothing.pkg").c_str()), Y_OK);
    EXPECT_EQ(g.Get(), 404);
    char text[512];
    EXPECT_EQ(ReadErrorText(&g, text, sizeof text), Y_OK);
    EXPECT_STREQ(text, "404 Not Found\n\nNot Found\n\nThe file nothing.pkg is not here.");
    // The log holds every raw request, bodies included.
    auto requests = store.Requests();
    // Four update posts, one get_update, two registrations and the GET, in the order they were
    // sent.
    ASSERT_EQ(requests.size(), 8u);
    EXPECT_EQ(requests[0].substr(0, 44), "POST /services/update_response.asp HTTP/1.0\r");
    // Fields go out in the order they were added, and an empty vid is still sent as "vid=".
    EXPECT_NE(requests[0].find("\r\n\r\nsid=S0&pid=P1&vid=\r\n"), std::string::npos);
    EXPECT_EQ(requests[7], "GET /nothing.pkg HTTP/1.0\r\nUser-Agent: Mozilla/2.0 (compatible; Lumbra; Verdan)\r\n\r\n");
}

}   // namespace
