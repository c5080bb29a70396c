// Request-head parsing and target mapping.

#include "HttpText.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

using namespace porterly;

TEST(HttpText, HeadEndsAtTheFirstEmptyLine)
{
    // The result is the offset just past the empty line, where a body would begin: 14 characters
    // of request line and two CR LF pairs give 18.
    EXPECT_EQ(find_head_end("GET / HTTP/1.0\r\n\r\nrest"), 18u);
    EXPECT_EQ(find_head_end("GET /\n\n"), 7u);
    // Extra CRs before the LF still make an empty line: 5 + 2 + 3 = 10.
    EXPECT_EQ(find_head_end("GET /\r\n\r\r\nX"), 10u);
    EXPECT_EQ(find_head_end("GET / HTTP/1.0\r\nHost: x\r\n"), std::string_view::npos);
}

TEST(HttpText, RequestLineParts)
{
    RequestLine r;
    ASSERT_EQ(parse_head("GET /a%20b.html HTTP/1.0\r\nHost: x\r\n\r\n", &r), HeadResult::kOk);
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/a%20b.html");
    EXPECT_TRUE(r.hasVersion);
    // The same r is filled again, so the parser has to reset hasVersion, which is still true from
    // the parse before.
    ASSERT_EQ(parse_head("GET /x\r\n\r\n", &r), HeadResult::kOk);
    EXPECT_EQ(r.target, "/x");
    EXPECT_FALSE(r.hasVersion);
    EXPECT_EQ(parse_head("GET\r\n\r\n", &r), HeadResult::kNoBlank);
    EXPECT_EQ(parse_head("GET /" + std::string(4095, 'a') + " HTTP/1.0\r\n\r\n", &r), HeadResult::kTooLong);
    // "X: " and 4092 letters make 4095 characters, the longest header line accepted, not counting
    // its CR LF; one more is kTooLong.
    EXPECT_EQ(parse_head("GET / HTTP/1.0\r\nX: " + std::string(4092, 'a') + "\r\n\r\n", &r), HeadResult::kOk);
    EXPECT_EQ(parse_head("GET / HTTP/1.0\r\nX: " + std::string(4093, 'a') + "\r\n\r\n", &r), HeadResult::kTooLong);
}

// Decoding is a single pass: "%2541" becomes "%41", not "A". A plus sign stays a plus sign.
TEST(HttpText, PercentWithoutTwoHexDigitsStaysLiteral)
{
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"a%20b", "a b"}, {"%41%6a", "Aj"}, {"100%", "100%"}, {"%4", "%4"}, {"%zz", "%zz"},
        {"%2541", "%41"}, {"a+b", "a+b"}, {"%00", std::string(1, '\0')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

// Escapes are decoded before ".." is resolved, so "..%2f" acts as "../", and a ".." with nothing
// left to remove is dropped. Empty parts do not count: in "/a//../c" the ".." takes away "a".
TEST(HttpText, TargetsNeverClimbAboveTheFolder)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/", ""},
        {"/index.html", "index.html"},
        {"/../../etc/passwd", "etc/passwd"},
        {"/%2e%2e/%2E%2E/etc", "etc"},
        {"/..%2fcanary", "canary"},
        {"/a/../../canary", "canary"},
        {"/a/b/../c", "a/c"},
        {"/a//../c", "c"},
        {"/docs/", "docs/"},
        {"/a/b/..", "a/"},
        {"/./x", "./x"},
        {"/...", "..."},
        {"/..a/b", "..a/b"},
        {"/x?y=1", "x?y=1"},
    };
    for (const Case& c : cases) {
        bool nul = false;
        EXPECT_EQ(map_target(c.in, &nul), c.out) << c.in;
        EXPECT_FALSE(nul);
    }
    bool nul = false;
    // The NUL is reported through the flag, since a C string path would end there and name
    // index.html instead.
    map_target("/index.html%00.txt", &nul);
    EXPECT_TRUE(nul);
}

TEST(HttpText, ListingEscapes)
{
    EXPECT_EQ(encode_link("a b"), "a%20b");
    EXPECT_EQ(encode_link("x*+-.@_9Z"), "x*+-.@_9Z");
    // The slash is escaped too, as the input is one entry's name and not a path; UTF-8 goes byte
    // by byte.
    EXPECT_EQ(encode_link("\"<\xC3\xA9/"), "%22%3C%C3%A9%2F");
    EXPECT_EQ(escape_html("<b>&\"'"), "&lt;b&gt;&amp;&quot;&#39;");
}

TEST(HttpText, TypeLines)
{
    EXPECT_STREQ(type_line_for_name("a/INDEX.HTML"), "Content-type: text/html\r\n");
    EXPECT_STREQ(type_line_for_name("p.gif"), "Content-type: image/gif\r\n");
    EXPECT_STREQ(type_line_for_name("p.Jpg"), "Content-type: image/jpeg\r\n");
    EXPECT_STREQ(type_line_for_name("html"), "Content-type: text/plain\r\n");
    EXPECT_STREQ(type_line_for_name("a.htm"), "Content-type: text/plain\r\n");
    EXPECT_TRUE(usable_mime_type("image/png"));
    // A line break inside a type would start another header line in the reply.
    EXPECT_FALSE(usable_mime_type("text/html\r\nX-Evil: 1"));
    EXPECT_FALSE(usable_mime_type("text"));
    EXPECT_FALSE(usable_mime_type(""));
    EXPECT_FALSE(usable_mime_type("text/ plain"));
}
