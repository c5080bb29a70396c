// Cookies: what a Set-Cookie stores, which requests carry it, and the
// "Cookies" file between runs.

#include <gtest/gtest.h>

#include <testing/TestRoot.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Cookies.h"
#include "Protocol.h"
#include "YebPlatform.h"
#include "url/URLParser.h"

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Gives just the lines added for this URL, since the request starts empty; "" means that no cookie
// was sent.
std::string Headers(const char* url)
{
    URLParser parser;
    parser.SetURL(url);
    std::string request;
    AddCookieHeaders(parser, request);
    return request;
}

void Set(const char* url, const char* value)
{
    URLParser parser;
    parser.SetURL(url);
    SetCookie(parser, value);
}

// Cookies are kept per process, not per platform object: the platform's end writes them to the
// file and a new platform reads them back. The tests below restart the browser in this way by
// resetting and remaking fPlatform.
class CookieTest : public ::testing::Test {
protected:
    void SetUp() override { fPlatform = std::make_unique<YebPlatform>(); }
    void TearDown() override
    {
        // Comes before the reset, because destroying the platform writes out the cookies still
        // held, and those left in memory would show up in the next test.
        ForgetAllCookies();
        fPlatform.reset();
        unlink((CookieFile()).c_str());
    }
    std::string CookieFile() { return fPlatform ? fPlatform->CacheFolder() + "/Cookies" : fFolder + "/Cookies"; }

    std::unique_ptr<YebPlatform> fPlatform;
    // Filled by tests that destroy the platform and still need to find its file afterwards.
    std::string fFolder;
};

} // namespace

TEST_F(CookieTest, PathsAndDomains)
{
    Set("http://www.example.org/docs/a.html", "a=1; path=/docs; expires=Thu, 01 Jan 2099 00:00:00 GMT");
    EXPECT_EQ("Cookie: a=1\r\n", Headers("http://www.example.org/docs/b/c.html"));
    EXPECT_EQ("", Headers("http://www.example.org/other.html"));
    // Without a domain attribute the cookie belongs to the host that set it, so the parent domain
    // does not get it.
    EXPECT_EQ("", Headers("http://example.org/docs/x"));

    Set("http://www.example.org/", "b=2; domain=example.org");
    // The domain was given without a leading dot and still covers a sibling host such as
    // shop.example.org.
    EXPECT_EQ("Cookie: b=2\r\n", Headers("http://shop.example.org/"));
    // Label boundaries: another registrable name that ends alike is not it.
    EXPECT_EQ("", Headers("http://badexample.org/"));
    // Two matching cookies: two lines.
    EXPECT_EQ("Cookie: a=1\r\nCookie: b=2\r\n", Headers("http://www.example.org/docs/"));
}

TEST_F(CookieTest, RefusedDomains)
{
    Set("http://www.example.org/", "c=3; domain=other.org");
    Set("http://www.example.org/", "d=4; domain=org"); // no inner dot
    Set("http://www.example.org/", "e=5; domain=.org");
    // An address's last numbers are no domain: 20.0.0.1 is another server.
    Set("http://10.0.0.1/", "f=6; domain=0.0.1");
    Set("http://10.0.0.1/", "g=7; domain=.0.1");
    EXPECT_EQ(0, CountCookies());
    EXPECT_EQ("", Headers("http://20.0.0.1/"));
}

TEST_F(CookieTest, AnAddressMayNameItselfAsTheDomain)
{
    // The full address equals the host, so it is accepted, unlike the address tails 0.0.1 and .0.1
    // refused above.
    Set("http://10.0.0.1/", "h=8; domain=10.0.0.1");
    EXPECT_EQ("Cookie: h=8\r\n", Headers("http://10.0.0.1/"));
    EXPECT_EQ("", Headers("http://110.0.0.1/"));
}

TEST_F(CookieTest, ReplacingKeepsTheFlagsAndPastExpiryDeletes)
{
    Set("http://h.example.org/", "s=1; expires=Thu, 01 Jan 2099 00:00:00 GMT");
    // Same name, host and path, so this replaces s=1 instead of adding a second cookie, and the
    // count below stays 1.
    Set("http://h.example.org/", "s=2");
    EXPECT_EQ("Cookie: s=2\r\n", Headers("http://h.example.org/"));
    EXPECT_EQ(1, CountCookies());
    // Ten seconds after the epoch is long past: the stored cookie goes and the value "gone" is not
    // kept in its place.
    Set("http://h.example.org/", "s=gone; expires=Thu, 01 Jan 1970 00:00:10 GMT");
    EXPECT_EQ(0, CountCookies());
}

// Deleting by an expiry in the past, whatever its date: the epoch itself
// (the usual way), before it, and not a date past 2038 or 2106.
TEST_F(CookieTest, ExpiryDatesReadInFull)
{
    // kept is the count expected after either use of the date, on an existing cookie and on a new
    // one. The unreadable date expects 1: it does not count as past, so it neither deletes nor
    // refuses.
    const struct {
        const char* expires;
        int kept;
    } cases[] = {
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Wed, 31 Dec 1969 23:59:58 GMT", 0},
        {"Sat, 01 Jan 1955 00:00:00 GMT", 0},
        {"Fri, 01 Jan 2100 00:00:00 GMT", 1},
        {"Mon, 01 Jan 2150 00:00:00 GMT", 1},
        {"Fri, 31 Dec 9999 23:59:59 GMT", 1},
        {"not a date", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expires);
        // Stores a cookie with a far expiry first, so that the next Set has something to replace
        // or delete.
        Set("http://h.example.org/", "s=1; expires=Thu, 01 Jan 2099 00:00:00 GMT");
        ASSERT_EQ(1, CountCookies());
        Set("http://h.example.org/", (std::string("s=2; expires=") + c.expires).c_str());
        EXPECT_EQ(c.kept, CountCookies());
        ForgetAllCookies();
        // A new cookie that is already past is not stored at all.
        Set("http://h.example.org/", (std::string("n=1; expires=") + c.expires).c_str());
        EXPECT_EQ(c.kept, CountCookies());
        ForgetAllCookies();
    }
}

// Cache dates past what 32 bits hold stay far ahead.
TEST(HTTPDates, FarDatesAreCutNotWrapped)
{
    // The epoch is a real date with the value 0 and must stay distinct from -1, the answer for
    // text that is no date.
    EXPECT_EQ(ParseHTTPDate("Thu, 01 Jan 1970 00:00:00 GMT"), 0);
    // The older form with a weekday in full and a two-digit year; 94 is read as 1994.
    EXPECT_EQ(ParseHTTPDate("Sunday, 06-Nov-94 08:49:37 GMT"), 784111777);
    // The 32-bit range ends in January 2038. A wrapped value would turn a far expiry into some
    // unrelated date, perhaps a past one.
    EXPECT_EQ(ParseHTTPDate("Fri, 01 Jan 2100 00:00:00 GMT"), INT32_MAX);
    EXPECT_EQ(ParseHTTPDate("Mon, 01 Jan 2150 00:00:00 GMT"), INT32_MAX);
    // Exactly -2147483648 seconds, the earliest date that fits without cutting; the one in 1800
    // below is cut to the same value.
    EXPECT_EQ(ParseHTTPDate("Fri, 13 Dec 1901 20:45:52 GMT"), INT32_MIN);
    EXPECT_EQ(ParseHTTPDate("Sat, 01 Jan 1800 00:00:00 GMT"), INT32_MIN);
    EXPECT_EQ(ParseHTTPDate("0"), -1);
}

TEST_F(CookieTest, SecureCookiesAreKeptButNotSent)
{
    Set("http://h.example.org/", "t=1; secure; expires=Thu, 01 Jan 2099 00:00:00 GMT");
    EXPECT_EQ(1, CountCookies());
    EXPECT_EQ("", Headers("http://h.example.org/"));
}

TEST_F(CookieTest, TheFileKeepsPersistentCookies)
{
    // The value holds a blank, which also separates the fields of a file line, so reading it back
    // shows that the pair is not split there.
    Set("http://h.example.org/p/", "keep=yes please; path=/p; expires=Thu, 01 Jan 2099 00:00:00 GMT");
    // Has no expires, so it lasts for the session only and is missing from the file text expected
    // below.
    Set("http://h.example.org/", "session=1");
    Set("http://h.example.org/", "safe=1; secure; expires=Thu, 01 Jan 2099 00:00:00 GMT");
    fFolder = fPlatform->CacheFolder();
    fPlatform.reset(); // writes the file
    std::ifstream in(fFolder + "/Cookies");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("#Cookies\n"
              "h.example.org /p 1 keep=yes please FALSE\n"
              "h.example.org / 1 safe=1 TRUE\n"
              "#Cookies\n",
        text);
    fPlatform = std::make_unique<YebPlatform>(); // reads it back
    // The secure cookie counts among the two read back, though it is not sent to an http URL.
    EXPECT_EQ(2, CountCookies());
    EXPECT_EQ("Cookie: keep=yes please\r\n", Headers("http://h.example.org/p/x"));
}

// The browser killed while it writes the file (here by the file size
// limit, in a child): the file holds the cookies of the last whole write,
// never a cut or empty one.
TEST_F(CookieTest, AWriteCutShortLeavesTheLastWholeFile)
{
    Set("http://h.example.org/", "kept=1; expires=Thu, 01 Jan 2099 00:00:00 GMT");
    Set("http://h.example.org/", "also=2; expires=Thu, 01 Jan 2099 00:00:00 GMT");
    fFolder = fPlatform->CacheFolder();
    fPlatform.reset();   // writes the file
    const std::string whole = ReadAll(fFolder + "/Cookies");
    ASSERT_NE(whole.find("kept=1"), std::string::npos);
    // Reads the file back so that both cookies are in memory before the fork; the child inherits
    // them and adds a third.
    fPlatform = std::make_unique<YebPlatform>();
    pid_t child = fork();
    if (child == 0) {
        Set("http://h.example.org/", "more=3; expires=Thu, 01 Jan 2099 00:00:00 GMT");
        // The default action ends the process. Were the signal ignored, the write would just fail
        // and the child would go on to a normal exit.
        signal(SIGXFSZ, SIG_DFL);
        // The "#Cookies" line takes 9 bytes, so a limit of 20 falls inside the first cookie's
        // line.
        struct rlimit small = {20, 20};
        setrlimit(RLIMIT_FSIZE, &small);
        fPlatform.reset();
        // Reached only if the limit did not strike. It leaves without the test framework's
        // cleanup, which belongs to the parent, and the normal exit makes the WIFSIGNALED check
        // fail.
        _exit(0);
    }
    ASSERT_GT(child, 0);
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    ASSERT_TRUE(WIFSIGNALED(wstatus)) << "the write was not cut short";
    EXPECT_EQ(ReadAll(fFolder + "/Cookies"), whole);
}

TEST_F(CookieTest, OverlongFileLinesAreSkipped)
{
    std::string folder = fPlatform->CacheFolder();
    // The old platform has to go before the file is made by hand, since its end writes the file
    // and would replace this text.
    fPlatform.reset();
    // Three lines between the markers: one of over 10000 characters, one good, one with too few
    // fields. Only ok=1 may come through, which also shows that the rest of the long line is not
    // taken for a line of its own.
    std::ofstream(folder + "/Cookies") << "#Cookies\nh.org / 1 " << std::string(10000, 'x')
                                       << "=1 FALSE\nh.org / 1 ok=1 FALSE\nshort line\n#Cookies\n";
    fPlatform = std::make_unique<YebPlatform>();
    EXPECT_EQ(1, CountCookies());
    EXPECT_EQ("Cookie: ok=1\r\n", Headers("http://h.org/"));
}
