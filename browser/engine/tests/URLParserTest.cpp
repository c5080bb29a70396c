// URL parsing, resolution and writing: the browser's own examples and the
// resolution examples of RFC 1808.

#include <gtest/gtest.h>

#include "url/URLParser.h"

namespace {

std::string Resolve(const char* relative, const char* base)
{
    URLParser baseURL;
    baseURL.SetURL(base);
    URLParser url;
    url.SetURL(relative);
    CString out;
    url.Resolve(out, baseURL);
    return out.mStr ? out.mStr : "";
}

std::string Text(const char* s)
{
    return s ? s : "";
}

TEST(URLParser, SplitsEveryPart)
{
    URLParser url;
    url.SetURL("  http://joe:secret@www.host.com:8080/dir/page.html;type=a?x=1;y=2#frag  ");
    EXPECT_EQ(url.Scheme(), kHTTPScheme);
    EXPECT_EQ(Text(url.SchemeText()), "http:");
    EXPECT_EQ(Text(url.User()), "joe");
    EXPECT_EQ(Text(url.Password()), "secret");
    EXPECT_EQ(Text(url.HostName()), "www.host.com");
    EXPECT_EQ(url.Port(), 8080);
    EXPECT_EQ(Text(url.Path()), "/dir/page.html");
    EXPECT_EQ(Text(url.Params()), "type=a");
    EXPECT_EQ(Text(url.Query()), "x=1;y=2");
    EXPECT_EQ(Text(url.Fragment()), "frag");
    EXPECT_EQ(Text(url.BaseDirectory()), "/dir/");
}

TEST(URLParser, DefaultPortsAndWriting)
{
    URLParser url;
    url.SetURL("http://host");
    EXPECT_EQ(url.Port(), 80);
    EXPECT_EQ(url.Path(), nullptr);
    CString out;
    url.WriteURL(out, true);
    EXPECT_STREQ(out.mStr, "http://host");
    url.SetURL("ftp://ftp.x.org/pub");
    EXPECT_EQ(url.Port(), 21);
    url.SetURL("file:/boot/home");
    url.WriteURL(out, true);
    EXPECT_STREQ(out.mStr, "file:///boot/home");
    url.SetURL("mailto:joe@host.com");
    EXPECT_EQ(url.Scheme(), kMailtoScheme);
    url.WriteURL(out, true);
    EXPECT_STREQ(out.mStr, "mailto:joe@host.com");
    url.SetURL("   ");
    EXPECT_EQ(url.Scheme(), kMailtoScheme); // a blank text changes nothing
}

TEST(URLParser, Schemes)
{
    CString text;
    EXPECT_EQ(ParseScheme("HTTP://x", text), kHTTPScheme);
    EXPECT_STREQ(text.mStr, "http:");
    EXPECT_EQ(ParseScheme("lumbra:home", text), kLumbraScheme);
    EXPECT_EQ(ParseScheme("gopher://x", text), kGopherScheme);
    EXPECT_EQ(ParseScheme("x-my.app+1:stuff", text), kOtherScheme);
    EXPECT_EQ(ParseScheme("no scheme:here", text), kNoScheme);
    EXPECT_EQ(text.mStr, nullptr);
    EXPECT_EQ(ParseScheme("averyveryverylongscheme:x", text), kNoScheme);
    EXPECT_EQ(ParseScheme("page.html", text), kNoScheme);
    URLParser url;
    url.SetURL("//ftp.host/x");
    EXPECT_EQ(url.Scheme(), kFTPScheme);
    url.SetURL("//www.host/x");
    EXPECT_EQ(url.Scheme(), kHTTPScheme);
}

TEST(URLParser, ValidateURL)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {{"ftp.host", "ftp://ftp.host"}, {"host", "http://host"}, {"Ftp.host", "http://Ftp.host"},
        {"http://x", "http://x"}, {"lumbra:home", "lumbra:home"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.in);
        CString url(c.in);
        EXPECT_TRUE(ValidateURL(url));
        EXPECT_STREQ(url.mStr, c.out);
    }
    CString empty;
    EXPECT_FALSE(ValidateURL(empty));
}

struct ResolveCase {
    const char* relative;
    const char* base;
    const char* result;
};

// The browser's own examples.
const ResolveCase kBrowserCases[] = {
    {"c.html", "http://h/a/b.html", "http://h/a/c.html"},
    {"../c.html", "http://h/a/b.html", "http://h/c.html"},
    {"../../c.html", "http://h/a/b.html", "http://h/../c.html"},
    {"../../c.html", "http://h/b.html", "http://h/c.html"},
    {"./x/./y/../z", "http://h/d/", "http://h/d/x/z"},
    {"", "http://h/p?q", "http://h/p?q"},
    {"#f", "http://h/p", "http://h/p#f"},
    {"?q2", "http://h/p?q1", "http://h/p?q2"},
    {"mailto:joe@h", "http://h/p", "mailto:joe@h"},
    {"http:page.html", "http://h/a/b", "http:page.html"},
};

// RFC 1808, section 5, with the base <URL:http://a/b/c/d;p?q#f>. The empty
// reference keeps the base's query but not its fragment here.
const ResolveCase kRFC1808Cases[] = {
    {"g:h", "http://a/b/c/d;p?q#f", "g:h"},
    {"g", "http://a/b/c/d;p?q#f", "http://a/b/c/g"},
    {"./g", "http://a/b/c/d;p?q#f", "http://a/b/c/g"},
    {"g/", "http://a/b/c/d;p?q#f", "http://a/b/c/g/"},
    {"/g", "http://a/b/c/d;p?q#f", "http://a/g"},
    {"//g", "http://a/b/c/d;p?q#f", "http://g"},
    {"?y", "http://a/b/c/d;p?q#f", "http://a/b/c/d;p?y"},
    {"g?y", "http://a/b/c/d;p?q#f", "http://a/b/c/g?y"},
    {"g?y/./x", "http://a/b/c/d;p?q#f", "http://a/b/c/g?y/./x"},
    {"#s", "http://a/b/c/d;p?q#f", "http://a/b/c/d;p?q#s"},
    {"g#s", "http://a/b/c/d;p?q#f", "http://a/b/c/g#s"},
    {"g#s/./x", "http://a/b/c/d;p?q#f", "http://a/b/c/g#s/./x"},
    {"g?y#s", "http://a/b/c/d;p?q#f", "http://a/b/c/g?y#s"},
    {";x", "http://a/b/c/d;p?q#f", "http://a/b/c/d;x"},
    {"g;x", "http://a/b/c/d;p?q#f", "http://a/b/c/g;x"},
    {"g;x?y#s", "http://a/b/c/d;p?q#f", "http://a/b/c/g;x?y#s"},
    {".", "http://a/b/c/d;p?q#f", "http://a/b/c/"},
    {"./", "http://a/b/c/d;p?q#f", "http://a/b/c/"},
    {"..", "http://a/b/c/d;p?q#f", "http://a/b/"},
    {"../", "http://a/b/c/d;p?q#f", "http://a/b/"},
    {"../g", "http://a/b/c/d;p?q#f", "http://a/b/g"},
    {"../..", "http://a/b/c/d;p?q#f", "http://a/"},
    {"../../", "http://a/b/c/d;p?q#f", "http://a/"},
    {"../../g", "http://a/b/c/d;p?q#f", "http://a/g"},
    {"", "http://a/b/c/d;p?q#f", "http://a/b/c/d;p?q"},
    {"../../../g", "http://a/b/c/d;p?q#f", "http://a/../g"},
    {"../../../../g", "http://a/b/c/d;p?q#f", "http://a/../../g"},
    {"/./g", "http://a/b/c/d;p?q#f", "http://a/./g"},
    {"/../g", "http://a/b/c/d;p?q#f", "http://a/../g"},
    {"g.", "http://a/b/c/d;p?q#f", "http://a/b/c/g."},
    {".g", "http://a/b/c/d;p?q#f", "http://a/b/c/.g"},
    {"g..", "http://a/b/c/d;p?q#f", "http://a/b/c/g.."},
    {"..g", "http://a/b/c/d;p?q#f", "http://a/b/c/..g"},
    {"./../g", "http://a/b/c/d;p?q#f", "http://a/b/g"},
    {"./g/.", "http://a/b/c/d;p?q#f", "http://a/b/c/g/"},
    {"g/./h", "http://a/b/c/d;p?q#f", "http://a/b/c/g/h"},
    {"g/../h", "http://a/b/c/d;p?q#f", "http://a/b/c/h"},
    {"http:g", "http://a/b/c/d;p?q#f", "http:g"},
    {"http:", "http://a/b/c/d;p?q#f", "http:"},
};

class URLResolveTest : public testing::TestWithParam<ResolveCase> {};

TEST_P(URLResolveTest, Resolves)
{
    EXPECT_EQ(Resolve(GetParam().relative, GetParam().base), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Browser, URLResolveTest, testing::ValuesIn(kBrowserCases));
INSTANTIATE_TEST_SUITE_P(RFC1808, URLResolveTest, testing::ValuesIn(kRFC1808Cases));

} // namespace
