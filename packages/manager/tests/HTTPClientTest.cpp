// The HTTP/1.0 client: URL splitting and resolution, the exact bytes of GET
// and form POST, replies from scripted servers (status and header rules,
// folded and repeated headers, redirects), nginx on loopback, absolute URIs
// through tinyproxy, the three date forms against Python's parser, and the
// file line reader.

#include "manager/HTConnection.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Peers.h"
#include "YMessage.h"
#include "ground/Status.h"
#include <testing/Nginx.h>
#include <testing/TestRoot.h>

using namespace verdan_test;

namespace {

// Tests that need a server or a folder use this fixture; the URL, date and file line tests are
// plain TESTs because they open no connection.
class HTTPClientTest : public NetServerSuite {
protected:

    // Makes the folder under root_path() and returns its full path. create_directories accepts a
    // folder that already exists, so asking twice for one name is harmless.
    std::string Folder(const std::string& name)
    {
        std::string path = root_path() + "/" + name;
        std::filesystem::create_directories(path);
        return path;
    }
};

std::string local_url(int port, const std::string& path)
{
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

// Collects the body until Read gives zero, an error or less than a full buffer. A short read
// counts as the end, so "ok" comes back after one call with n = 2. That fits the few-byte bodies
// used here; a longer body that arrives in pieces would stop at the first short piece.
std::string body_of(HTConnection& c)
{
    std::string body;
    char buffer[4096];
    for (;;) {
        int32 n = c.Read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        body.append(buffer, (size_t)n);
        if (n < (int32)sizeof buffer)
            break;
    }
    return body;
}

TEST(HTTPClientURLTest, SetURLSplitsHostPortAndPath)
{
    // The scheme may be missing, a missing path becomes "/", and a query stays part of the path.
    // Ports of zero or below fall back to 80, as ":0" and ":-4" show.
    struct Case {
        const char* url;
        const char* host;
        int32 port;
        const char* path;
    } cases[] = {
        {"http://store.test:8080/a/b", "store.test", 8080, "/a/b"},
        {"store.test", "store.test", 80, "/"},
        {"http://store.test:0/x", "store.test", 80, "/x"},
        {"store.test:-4/x", "store.test", 80, "/x"},
        {"localhost:8000", "localhost", 8000, "/"},
        {"http://h:81", "h", 81, "/"},
        {"//h/q?off=3", "h", 80, "/q?off=3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        HTConnection h;
        ASSERT_EQ(h.SetURL(c.url), Y_OK);
        EXPECT_STREQ(h.Host(), c.host);
        EXPECT_EQ(h.Port(), c.port);
        EXPECT_STREQ(h.Path(), c.path);
    }
    HTConnection h;
    EXPECT_EQ(h.SetURL(nullptr), -1);
    // Through a proxy the whole URL is the request target.
    h.SetProxy("proxy.test", 3128);
    ASSERT_EQ(h.SetURL("store.test/x"), Y_OK);
    EXPECT_STREQ(h.Host(), "proxy.test");
    EXPECT_EQ(h.Port(), 3128);
    EXPECT_STREQ(h.Path(), "http://store.test/x");
    int32 port = 0;
    EXPECT_STREQ(h.GetProxy(&port), "proxy.test");
    EXPECT_EQ(port, 3128);
}

TEST(HTTPClientURLTest, StoreConnectionsFollowTheSettings)
{
    YMessage settings;
    settings.AddString("comm/servername", "store.test:8000/shop");
    settings.AddString("comm/proxy", "");
    // The port stays set while the proxy name is empty, which shows that a port alone does not
    // switch the proxy on.
    settings.AddInt32("comm/proxyport", 3128);
    PwHTConnection direct(settings);
    // This differs from the agent string a plain HTConnection sends, which the GET and POST test
    // below spells out.
    EXPECT_STREQ(direct.UserAgent(), "Mozilla/2.0 (compatible; Pellam 1.5; Verdan Intel)");
    EXPECT_EQ(direct.GetProxy(nullptr), nullptr);   // an empty proxy is none
    EXPECT_STREQ(direct.Host(), "store.test");
    EXPECT_EQ(direct.Port(), 8000);
    // A location that starts with "/" replaces the whole configured path, so nothing of "/shop"
    // remains.
    direct.ResolveURL("/services/update_response.asp");
    EXPECT_STREQ(direct.Path(), "/services/update_response.asp");

    settings.ReplaceString("comm/proxy", "proxy.test");
    PwHTConnection proxied(settings);
    EXPECT_STREQ(proxied.Host(), "proxy.test");
    EXPECT_EQ(proxied.Port(), 3128);
    proxied.ResolveURL("/services/update_response.asp");
    // The target must carry store.test and its port 8000, because Host() and Port() give the
    // proxy's address here.
    EXPECT_STREQ(proxied.Path(), "http://store.test:8000/services/update_response.asp");
}

TEST(HTTPClientURLTest, ResolveURLCompletesThePath)
{
    // A relative name replaces the last segment only: "new.asp" against "/dir/old.asp" gives
    // "/dir/new.asp". An empty location keeps the path. For a full URL without a proxy just its
    // path shows, while with a proxy the scheme, host and port 81 are kept in front.
    struct Case {
        const char* proxy;
        const char* url;
        const char* location;
        const char* path;
    } cases[] = {
        {nullptr, "http://s/a/b", "/services/update_response.asp", "/services/update_response.asp"},
        {"p", "http://s:81/a/b", "/services/update_response.asp", "http://s:81/services/update_response.asp"},
        {nullptr, "http://s/dir/old.asp", "new.asp", "/dir/new.asp"},
        {nullptr, "http://s/", "new.asp", "/new.asp"},
        {nullptr, "http://s/dir/old.asp", "", "/dir/old.asp"},
        {nullptr, "http://s/a", "http://t:9/b", "/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        HTConnection h;
        if (c.proxy)
            h.SetProxy(c.proxy, 8080);
        h.SetURL(c.url);
        h.ResolveURL(c.location);
        EXPECT_STREQ(h.Path(), c.path);
    }
    // Resolving works without an earlier SetURL, but it supplies a path and no host, so Connect
    // has nowhere to go.
    HTConnection fresh;
    fresh.ResolveURL("/only");
    EXPECT_STREQ(fresh.Path(), "/only");
    EXPECT_EQ(fresh.Connect(), -1);   // no host
}

TEST_F(HTTPClientTest, GetAndPostSendExactlyTheirBytes)
{
    const std::string reply = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
    // One reply for the GET and one for the POST; the client connects again between them.
    peers::ScriptedServer server({reply, reply});
    HTConnection c;
    EXPECT_EQ(c.Get(), -1);   // not connected: nothing sent
    ASSERT_EQ(c.Connect(local_url(server.Port(), "/pkg/a.pkg").c_str()), Y_OK);
    // The argument is joined to the path with "?" for this request only: the POST that follows
    // goes to "/pkg/a.pkg" without it.
    EXPECT_EQ(c.Get("off=1000"), 200);
    EXPECT_EQ(c.ContentLength(), 2);
    EXPECT_EQ(body_of(c), "ok");

    YMessage form('form');
    form.AddString("a", "1 2");
    // Only string fields are sent. This number must be missing from the body expected below.
    form.AddInt32("skipped", 7);
    form.AddString("b", "x/y~");
    // Connect without a URL goes back to the host and path set by the first call.
    ASSERT_EQ(c.Connect(), Y_OK);
    EXPECT_EQ(c.Post(&form), 200);
    auto requests = server.Requests();
    // Exactly two requests also proves that the Get before Connect sent nothing.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0],
        "GET /pkg/a.pkg?off=1000 HTTP/1.0\r\nUser-Agent: Mozilla/2.0 (compatible; Lumbra; Verdan)\r\n\r\n");
    // Content-Length counts the encoded form, "a=1%202" (7) + "&" (1) + "b=x%2Fy%7E" (10) = 18,
    // and leaves out the CR LF sent after it.
    EXPECT_EQ(requests[1],
        "POST /pkg/a.pkg HTTP/1.0\r\nUser-Agent: Mozilla/2.0 (compatible; Lumbra; Verdan)\r\n"
        "Content-Length: 18\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n"
        "a=1%202&b=x%2Fy%7E\r\n");
    // Each escaped byte takes three characters: "1 2" is 1 + 3 + 1 = 5. In the next line "/", "~"
    // and the control byte are escaped, so 1 + 3 + 1 + 3 + 3 = 11.
    EXPECT_EQ(EncodedLength("1 2"), 5);
    EXPECT_EQ(EncodedLength("x/y~\x01"), 11);
}

TEST_F(HTTPClientTest, StatusAndHeaderRules)
{
    // Longer than the 1023 bytes a header line may have. The same text is tolerated in a status
    // line, where the code 200 still comes through, but makes a header fail with Y_BAD_DATA.
    std::string longLine(3000, 'h');
    // The status is what Get must return: the server's code, or an error when the reply can't be
    // used. An empty status line gives -1, a connection closed without a byte gives
    // Y_ECONNABORTED, and a code with too many digits stops at 999999999 instead of overflowing.
    struct Case {
        const char* name;
        std::string reply;
        int32 status;
        std::function<void(const HTHeaders&)> check;
    } cases[] = {
        {"folded and repeated headers",
            "HTTP/1.0 200 OK\r\nAccept: text/a\r\nACCEPT: text/b\r\n  text/c\r\nContent-Type: x\r\n"
            "content-type: y\r\nIf-None-Match: \"1\"\r\nIf-None-Match: \"2\"\r\nConnection: Close\r\n"
            "Content-Length: 12\r\nX-Unknown: q\r\nnocolon\r\n\r\n",
            200,
            [](const HTHeaders& h) {
                // Header names match in any case. Repeats of this header are joined with commas,
                // and the folded line is added as one more item.
                EXPECT_STREQ(h.Value("accept"), "text/a,text/b,text/c");
                // Here the last value wins instead of being joined, unlike Accept and
                // If-None-Match.
                EXPECT_STREQ(h.Value("content-type"), "y");
                EXPECT_STREQ(h.Value("if-none-match"), "\"1\",\"2\"");
                EXPECT_FALSE(h.KeepAlive());
                EXPECT_EQ(h.ContentLength(), 12);
                // Headers the class doesn't know are dropped, and the line without a colon is
                // skipped without failing the reply.
                EXPECT_EQ(h.Value("x-unknown"), nullptr);
                EXPECT_STREQ(h.StatusText(), "");
            }},
        {"bare LF lines and no length", "HTTP/1.0 404 Not Found\nDate: x\n\nbody", 404,
            [](const HTHeaders& h) {
                EXPECT_STREQ(h.Value("date"), "x");
                // A missing length reads as 0, so 0 alone doesn't mean that the body is empty:
                // this reply has one.
                EXPECT_EQ(h.ContentLength(), 0);
                // Without a Connection header the answer is true, even for HTTP/1.0.
                EXPECT_TRUE(h.KeepAlive());
            }},
        {"empty status line", "\r\nX: y\r\n\r\n", -1, nullptr},
        {"closed before anything", "", Y_ECONNABORTED, nullptr},
        {"status line longer than its buffer", "HTTP/1.0 200 " + longLine + "\r\n\r\n", 200, nullptr},
        {"a header longer than its buffer is an error",
            "HTTP/1.0 200 OK\r\nLocation: " + longLine + "\r\nContent-Length: 5\r\n\r\n", Y_BAD_DATA,
            [](const HTHeaders& h) { EXPECT_STREQ(h.Error(), "a header line is longer than 1023 bytes"); }},
        {"a length past 32 bits", "HTTP/1.0 200 OK\r\nContent-Length: 2791728742 \r\n\r\n", 200,
            [](const HTHeaders& h) {
                EXPECT_TRUE(h.HasContentLength());
                // The value is above 2147483647, so it would not survive in an int32. The space
                // after the digits in the reply is accepted.
                EXPECT_EQ(h.ContentLength(), 2791728742LL);
                EXPECT_STREQ(h.Error(), "");
            }},
        {"the largest length 64 bits hold", "HTTP/1.0 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\n",
            200, [](const HTHeaders& h) { EXPECT_EQ(h.ContentLength(), INT64_MAX); }},
        {"a length no 64 bits hold", "HTTP/1.0 200 OK\r\nContent-Length: 9223372036854775808\r\n\r\n",
            Y_BAD_DATA,
            [](const HTHeaders& h) {
                // One more than INT64_MAX, the length accepted in the case before. It must be
                // refused, not wrapped or clamped, and the message quotes the text received.
                EXPECT_STREQ(h.Error(), "Content-Length too large \"9223372036854775808\"");
            }},
        {"a negative length", "HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n", Y_BAD_DATA,
            [](const HTHeaders& h) { EXPECT_STREQ(h.Error(), "bad Content-Length \"-5\""); }},
        {"a length with junk", "HTTP/1.0 200 OK\r\nContent-Length: 12abc\r\n\r\n", Y_BAD_DATA,
            [](const HTHeaders& h) { EXPECT_STREQ(h.Error(), "bad Content-Length \"12abc\""); }},
        {"an empty length", "HTTP/1.0 200 OK\r\nContent-Length:\r\n\r\n", Y_BAD_DATA, nullptr},
        {"two lengths that disagree", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n",
            Y_BAD_DATA, [](const HTHeaders& h) { EXPECT_STREQ(h.Error(), "two different Content-Length headers"); }},
        {"chunks", "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", 200,
            [](const HTHeaders& h) { EXPECT_TRUE(h.Chunked()); }},
        {"status code of many digits", "HTTP/1.0 99999999999999999999999 x\r\n\r\n", 999999999, nullptr},
        {"dates", "HTTP/1.0 200 OK\r\nIf-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n", 200,
            [](const HTHeaders& h) { EXPECT_EQ(h.IfModifiedSince(), 784111777); }},
    };
    // Fixes the zone so that the expected seconds of the date case don't depend on the machine.
    // tzset makes the C library take up the new TZ, which stays set for the rest of the process.
    setenv("TZ", "UTC", 1);
    tzset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peers::ScriptedServer server({c.reply});
        HTConnection h;
        ASSERT_EQ(h.Connect(local_url(server.Port(), "/").c_str()), Y_OK);
        EXPECT_EQ(h.Get(), c.status);
        // The headers are checked after failed replies too, so Error() must still hold its text
        // once Get has returned an error.
        if (c.check)
            c.check(h.Headers());
    }
}

TEST_F(HTTPClientTest, FiveRedirectsAreFollowedTheSixthReturned)
{
    for (int redirects : {5, 6}) {
        SCOPED_TRACE(redirects);
        // Requests are counted from 0, and request n is sent on to /hop(n+1). With 5 redirects,
        // /start and /hop1 to /hop4 redirect and /hop5 answers 200.
        peers::ScriptedServer server([redirects](int index, const std::string&) {
            if (index < redirects)
                return "HTTP/1.0 302 Found\r\nLocation: /hop" + std::to_string(index + 1) + "\r\n\r\n";
            // Written as std::string because a lambda without a declared return type needs the
            // same type from both returns.
            return std::string("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\ndone");
        });
        HTConnection h;
        ASSERT_EQ(h.Connect(local_url(server.Port(), "/start").c_str()), Y_OK);
        int32 status = h.Get("q=1");
        auto requests = server.Requests();
        if (redirects == 5) {
            EXPECT_EQ(status, 200);
            EXPECT_TRUE(h.WasRedirected());
            ASSERT_EQ(requests.size(), 6u);
            // The query given to Get is added again at each hop, not just to the first path.
            EXPECT_EQ(requests[5].substr(0, 25), "GET /hop5?q=1 HTTP/1.0\r\nU");
            EXPECT_EQ(body_of(h), "done");
        } else {
            EXPECT_EQ(status, 302);
            // The count is again six: the request for /hop5 brings the sixth redirect, which is
            // handed to the caller with its Location and not followed.
            EXPECT_EQ(requests.size(), 6u);
            EXPECT_STREQ(h.Headers().Value("location"), "/hop6");
        }
    }
}

TEST_F(HTTPClientTest, APostIsRedirectedOnlyOnTheSameServer)
{
    peers::ScriptedServer other({"HTTP/1.0 200 OK\r\n\r\nstolen"});
    peers::ScriptedServer server([&](int index, const std::string&) {
        if (index == 0)
            return std::string("HTTP/1.0 303 See Other\r\nLocation: /moved.asp\r\n\r\n");
        if (index == 1)
            return "HTTP/1.0 302 Found\r\nLocation: " + local_url(other.Port(), "/grab") + "\r\n\r\n";
        // Would answer a third request; the count of two below shows that none is made.
        return std::string("HTTP/1.0 200 OK\r\n\r\n");
    });
    YMessage form('form');
    form.AddString("name", "Ann Example");
    HTConnection h;
    ASSERT_EQ(h.Connect(local_url(server.Port(), "/services/registration.asp").c_str()), Y_OK);
    // The first redirect is followed and the second is returned as it stands, leaving the caller
    // to decide.
    EXPECT_EQ(h.Post(&form), 302);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The form is posted again with its body, even after a 303, rather than turned into a GET.
    EXPECT_EQ(requests[1].substr(0, 20), "POST /moved.asp HTTP");
    EXPECT_NE(requests[1].find("name=Ann%20Example"), std::string::npos);
    EXPECT_TRUE(other.Requests().empty());
    // The redirect that was not followed must leave the connection's own address unchanged.
    EXPECT_EQ(h.Port(), server.Port());
}

TEST_F(HTTPClientTest, NginxServesFilesAndErrorPages)
{
    std::string files = Folder("www");
    // The temporary stream closes at the end of the statement, so the file is complete before
    // nginx starts.
    std::ofstream(files + "/hello.txt") << "hello\r\nworld\n";
    Nginx nginx;
    std::string error;
    ASSERT_TRUE(nginx.Start(Folder("nginx"), "", &error, "", files)) << error;
    HTConnection h;
    ASSERT_EQ(h.Connect(local_url(nginx.Port(), "/hello.txt").c_str()), Y_OK);
    EXPECT_EQ(h.Get(), 200);
    // "hello" + CR LF + "world" + LF is 5 + 2 + 5 + 1 = 13 bytes. ReadLine strips either line end
    // and returns 5 for both lines.
    EXPECT_EQ(h.ContentLength(), 13);
    EXPECT_NE(h.Headers().Value("date"), nullptr);
    char line[64];
    EXPECT_EQ(h.ReadLine(line, sizeof line), 5);
    EXPECT_STREQ(line, "hello");
    EXPECT_EQ(h.ReadLine(line, sizeof line), 5);
    EXPECT_STREQ(line, "world");
    // After the last line the server has closed the connection, and ReadLine reports that as an
    // error, not as an empty line of length 0.
    EXPECT_EQ(h.ReadLine(line, sizeof line), Y_ECONNABORTED);
    ASSERT_EQ(h.Connect(local_url(nginx.Port(), "/missing").c_str()), Y_OK);
    EXPECT_EQ(h.Get(), 404);
    // nginx takes the request without a Host header.
    std::string log = read_file(nginx.AccessLog());
    EXPECT_NE(log.find("\"GET /hello.txt HTTP/1.0\" 200"), std::string::npos);
}

TEST_F(HTTPClientTest, AbsoluteURIsThroughTinyproxy)
{
    std::string files = Folder("www");
    std::ofstream(files + "/p.txt") << "through the proxy\n";
    Nginx nginx;
    std::string error;
    ASSERT_TRUE(nginx.Start(Folder("nginx"), "", &error, "", files)) << error;
    peers::Tinyproxy proxy;
    ASSERT_TRUE(proxy.Start(Folder("tinyproxy")));
    HTConnection h;
    h.SetProxy("127.0.0.1", proxy.Port());
    // The URL names nginx, but the connection goes to the proxy set just before.
    ASSERT_EQ(h.Connect(("127.0.0.1:" + std::to_string(nginx.Port()) + "/p.txt").c_str()), Y_OK);
    EXPECT_STREQ(h.Path(), local_url(nginx.Port(), "/p.txt").c_str());
    EXPECT_EQ(h.Get(), 200);
    char line[64];
    EXPECT_EQ(h.ReadLine(line, sizeof line), 17);
    EXPECT_STREQ(line, "through the proxy");
    // The client can have its reply before nginx has written the log entry, so the log is polled.
    // The entry shows that the request reached nginx and was not answered by the proxy itself.
    EXPECT_TRUE(wait_until(
        [&] { return read_file(nginx.AccessLog()).find("GET /p.txt") != std::string::npos; }, 10000000));
}

TEST(HTTPDateTest, TheThreeFormsAgreeWithPython)
{
    // The list mixes the three layouts with edge cases: the epoch itself, a leap day, a month in
    // capitals, a day padded with a space, and two-digit years on both sides of 2000.
    const char* dates[] = {
        "Sun, 06 Nov 1994 08:49:37 GMT",
        "Sunday, 06-Nov-94 08:49:37 GMT",
        "Sun Nov  6 08:49:37 1994",
        "Thu, 01 Jan 1970 00:00:00 GMT",
        "Mon, 29 Feb 2016 23:59:59 GMT",
        "Wed, 31 DEC 2025 12:00:01 GMT",
        "Tuesday, 15-Mar-05 01:02:03 GMT",
        "Fri Jul  4 10:11:12 2003",
    };
    // A missing Python fails the test instead of skipping it, so the comparison can't silently go
    // undone.
    if (!peers::have_program("/usr/bin/python3"))
        FAIL() << "python3 is missing: install the Debian package python3";
    setenv("TZ", "UTC", 1);
    tzset();
    for (const char* date : dates) {
        SCOPED_TRACE(date);
        // The date goes in single quotes so that the shell passes it as one argument; none of the
        // dates contains a quote.
        std::string command = std::string("TZ=UTC /usr/bin/python3 -c 'import email.utils,sys; "
                                          "print(email.utils.mktime_tz(email.utils.parsedate_tz(sys.argv[1])))' '")
            + date + "'";
        int status = -1;
        std::string out = run_command(command, &status);
        ASSERT_EQ(status, 0) << out;
        EXPECT_EQ((long long)ParseHTTPDate(date), atoll(out.c_str()));
    }
    // Text that can't be parsed gives 0, the same value as the valid 1970 date above, so a caller
    // can't tell the two apart. Here a good date is refused because of the text after it.
    EXPECT_EQ(ParseHTTPDate("Sun, 06 Nov 1994 08:49:37 GMT and far too long"), 0);
    // The byte \xe9 is negative where char is signed, so the parser has to cope with such values.
    EXPECT_EQ(ParseHTTPDate("Sun\xe9 06 Nov 1994"), 0);
    EXPECT_EQ(ParseHTTPDate("Sun, 06 Foo 1994 08:49:37 GMT"), 0);
    EXPECT_EQ(ParseHTTPDate(""), 0);
}

TEST(ReadStreamLineTest, LineRulesOnAFile)
{
    // Each pair is the expected result and text of one call. An empty line gives 0 and the end of
    // the file -1; a last line without a line end still counts. With size 4 there is room for
    // three characters and the terminator, so "abcdefg" comes out as "abc", "def" and "g", with
    // nothing lost.
    struct Case {
        const char* name;
        std::string text;
        int32 size;
        std::vector<std::pair<int32, std::string>> lines;
    } cases[] = {
        {"LF, CR LF and lone CR", "a\nbb\r\nccc\rd", 64, {{1, "a"}, {2, "bb"}, {3, "ccc"}, {1, "d"}, {-1, ""}}},
        {"empty file", "", 64, {{-1, ""}}},
        {"empty lines", "\n\r\n", 64, {{0, ""}, {0, ""}, {-1, ""}}},
        {"long line kept in the buffer", "abcdefg\n", 4, {{3, "abc"}, {3, "def"}, {1, "g"}, {-1, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FILE* f = tmpfile();
        fwrite(c.text.data(), 1, c.text.size(), f);
        // Going from writing to reading on one stream needs a reposition in between, and the
        // reading must start at the first byte.
        rewind(f);
        for (const auto& [result, text] : c.lines) {
            char line[64];
            // The size of the case is passed, not that of the array, to force the split of long
            // lines; it must not exceed 64.
            EXPECT_EQ(ReadStreamLine(f, line, c.size), result);
            // At the end of the file only the result is checked, not what the buffer holds.
            if (result >= 0) {
                EXPECT_EQ(std::string(line), text);
            }
        }
        fclose(f);
    }
}

}   // namespace
