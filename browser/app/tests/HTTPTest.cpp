// HTTP fetches over libsockit and the net server: against nginx on loopback
// (pages, images, redirect chains, Basic authentication, errors) and a
// Python recorder for the exact request bytes.

#include <gtest/gtest.h>

#include <testing/SmallVolume.h>
#include <testing/TestRoot.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>
#include <netinet/in.h>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include <Node.h>
#include <StorageDefs.h>

#include "Cookies.h"
#include "Credentials.h"
#include "base/Debug.h"
#include "FetchWait.h"
#include <testing/Nginx.h>
#include "Protocol.h"
#include "YebPlatform.h"
#include "resource/UResource.h"
#include "resource/UResourceCache.h"

using namespace verdan_test;

namespace {

class HTTPTest : public NetServerSuite {
protected:
    static void SetUpTestSuite()
    {
        // LUMBRA_TRACE=1 shows the fetches' traces.
        if (getenv("LUMBRA_TRACE"))
            SetDebugHook([](const char* text) { fprintf(stderr, "%s\n", text); });
        NetServerSuite::SetUpTestSuite();
    }

    void SetUp() override
    {
        ASSERT_EQ(0, access("/usr/sbin/nginx", X_OK)) << "/usr/sbin/nginx is missing: install the Debian package nginx";
        ASSERT_EQ(0, access("/usr/bin/htpasswd", X_OK))
            << "/usr/bin/htpasswd is missing: install the Debian package apache2-utils";
        fDir = root_path() + "/nginx-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        run_command("mkdir -p " + fDir + "/www/secret");
        std::ofstream(fDir + "/www/index.html") << "<HTML><BODY><P>Hello from nginx</BODY></HTML>";
        std::ofstream(fDir + "/www/secret/page.html") << "<P>secret page";
        std::ofstream(fDir + "/www/cookie.html") << "<P>cookie";
        run_command("cp " + std::string(TEST_DATA_DIR) + "/logo.gif " + fDir + "/www/logo.gif");
        int status = -1;
        std::string o = run_command("htpasswd -bc " + fDir + "/htpasswd lumbra 's3cret word' 2>&1", &status);
        ASSERT_EQ(0, status) << o;
        std::string error;
        ASSERT_TRUE(fNginx.Start(fDir,
            "  location = /one { return 302 /two; }\n"
            "  location = /two { return 302 $scheme://$server_addr:$server_port/index.html; }\n"
            "  location = /loop { return 302 /loop; }\n"
            "  location = /broken { return 500 'broken'; }\n"
            "  location = /cookie.html { add_header Set-Cookie 'visit=1; path=/; expires=Thu, 01 Jan 2099 00:00:00 GMT'; }\n"
            "  location /plain/ { if_modified_since off; }\n"
            "  location /utf8/ { charset utf-8; }\n"
            "  location /zipped/ { gzip on; gzip_min_length 1; gzip_http_version 1.0; gzip_types *;"
            " chunked_transfer_encoding on; }\n"
            "  location /flaky/ { if (-f $document_root/flaky/down) { return 503 'down'; } }\n"
            "  location /secret/ { auth_basic \"Lumbra test\"; auth_basic_user_file " + fDir + "/htpasswd; }",
            &error)) << error;
        fPort = fNginx.Port();
        fPlatform = std::make_unique<YebPlatform>();
    }

    void TearDown() override
    {
        fPlatform.reset();
        ForgetAllCredentials();
        fNginx.Stop();
    }

    std::string URL(const std::string& path) { return "http://127.0.0.1:" + std::to_string(fPort) + path; }
    UResource* Get(const std::string& path)
    {
        return GetUResource(CString(URL(path).c_str()), nullptr, false, nullptr);
    }
    // nginx logs a request once its answer has gone out, which can be after
    // the answer was read here: the access log once it has `lines` lines.
    std::string AccessLog(size_t lines)
    {
        std::string log;
        wait_until([&] {
            log = read_file(fDir + "/access.log");
            return size_t(std::count(log.begin(), log.end(), '\n')) >= lines;
        }, 10000000);
        return log;
    }

    std::string fDir;
    Nginx fNginx;
    int fPort = 0;
    std::unique_ptr<YebPlatform> fPlatform;
};

} // namespace

TEST_F(HTTPTest, PagesAndImages)
{
    std::unique_ptr<UResource> page(Get("/index.html"));
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(kStoreComplete, Wait(page.get()));
    EXPECT_EQ("<HTML><BODY><P>Hello from nginx</BODY></HTML>", Body(page.get()));
    EXPECT_STREQ("text/html", page->GetContentType());
    std::unique_ptr<UResource> image(Get("/logo.gif"));
    EXPECT_EQ(kStoreComplete, Wait(image.get()));
    EXPECT_TRUE(read_file(std::string(TEST_DATA_DIR) + "/logo.gif") == Body(image.get()));
    EXPECT_STREQ("image/gif", image->GetContentType());
    // Fresh from the cache: nginx sees the page once.
    std::unique_ptr<UResource> again(Get("/index.html"));
    EXPECT_EQ(page->GetImp(), again->GetImp());
    std::string log = AccessLog(2);
    EXPECT_EQ(1u, std::count(log.begin(), log.end(), '\n') - (log.find("logo.gif") != std::string::npos ? 1 : 0));
}

TEST_F(HTTPTest, SetCookieIsTaken)
{
    std::unique_ptr<UResource> page(Get("/cookie.html"));
    EXPECT_EQ(kStoreComplete, Wait(page.get()));
    URLParser url;
    url.SetURL(URL("/other").c_str());
    std::string headers;
    AddCookieHeaders(url, headers);
    EXPECT_EQ("Cookie: visit=1\r\n", headers);
    ForgetAllCookies();
}

TEST_F(HTTPTest, ASecondRunUsesTheDiskCacheAndKeepsCookies)
{
    int status = -1;
    std::string command = bin_path("lbrender") + " --text 60 " + URL("/cookie.html");
    EXPECT_EQ("cookie\n", run_command(command, &status));
    EXPECT_EQ(0, status);
    EXPECT_EQ("cookie\n", run_command(command, &status));
    EXPECT_EQ(0, status);
    std::string log = AccessLog(1);
    EXPECT_EQ(1, std::count(log.begin(), log.end(), '\n')) << log; // fresh from disk the second time
    std::string cookies = read_file(fPlatform->CacheFolder() + "/Cookies");
    EXPECT_NE(std::string::npos, cookies.find("127.0.0.1 / 1 visit=1 FALSE\n")) << cookies;
    EXPECT_NE(std::string::npos, read_file(fPlatform->CacheFolder() + "/CacheLog").find(URL("/cookie.html")));
}

// A reply's charset stays with its type, as one word: the page reads as
// UTF-8, and the disk cache keeps it for the next run (its index skipped a
// type with a blank in it, so such a page was fetched again every run).
TEST_F(HTTPTest, ACharsetStaysWithTheTypeIntoTheDiskCache)
{
    run_command("mkdir -p " + fDir + "/www/utf8");
    std::ofstream(fDir + "/www/utf8/page.html") << "<TITLE>x</TITLE><P>caf\xC3\xA9 \xE2\x80\x93 \xE6\x97\xA5";
    {
        std::unique_ptr<UResource> page(Get("/utf8/page.html"));
        EXPECT_EQ(kStoreComplete, Wait(page.get()));
        EXPECT_STREQ("text/html;charset=utf-8", page->GetContentType());
        ASSERT_NE(nullptr, page->GetImp()->GetCacheName());
        // The cache file's type is the MIME type alone.
        YFileStore file((fPlatform->CacheFolder() + "/" + page->GetImp()->GetCacheName()).c_str());
        EXPECT_EQ("text/html", file.GetType());
    }
    fPlatform.reset(); // writes the index
    EXPECT_NE(std::string::npos,
        read_file(root_path() + "/boot/home/config/settings/Lumbra/NetCache/CacheLog")
            .find(" " + URL("/utf8/page.html") + " text/html;charset=utf-8 "));
    int status = -1;
    std::string command = bin_path("lbrender") + " --text 60 " + URL("/utf8/page.html");
    EXPECT_EQ("caf\xC3\xA9 \xE2\x80\x93 \xE6\x97\xA5\n", run_command(command, &status));
    EXPECT_EQ(0, status);
    std::string log = AccessLog(1);
    EXPECT_EQ(1, std::count(log.begin(), log.end(), '\n')) << log; // from the disk cache
}

// A server that compresses and chunks what it may answers the browser's
// HTTP/1.0 request, which asks for no content coding, with the page itself.
TEST_F(HTTPTest, ACompressingServerSendsThePagePlain)
{
    run_command("mkdir -p " + fDir + "/www/zipped");
    std::string text;
    for (int i = 0; i < 200; i++)
        text += "<P>line " + std::to_string(i) + " of a page that compresses well\n";
    std::ofstream(fDir + "/www/zipped/page.html") << text;
    std::unique_ptr<UResource> page(Get("/zipped/page.html"));
    EXPECT_EQ(kStoreComplete, Wait(page.get()));
    EXPECT_TRUE(text == Body(page.get()));
    EXPECT_EQ(int32_t(text.size()), page->GetContentLength());
}

TEST_F(HTTPTest, RedirectChainsEndAtTheirTarget)
{
    std::unique_ptr<UResource> page(Get("/one"));
    EXPECT_EQ(kStoreComplete, Wait(page.get()));
    EXPECT_EQ("<HTML><BODY><P>Hello from nginx</BODY></HTML>", Body(page.get()));
    EXPECT_EQ(URL("/index.html"), page->GetURL());
}

TEST_F(HTTPTest, EndlessRedirectsFail)
{
    std::unique_ptr<UResource> page(Get("/loop"));
    EXPECT_EQ(kStoreFailed, Wait(page.get()));
    std::string log = AccessLog(HTTP::kMaxRedirects + 1);
    size_t requests = size_t(std::count(log.begin(), log.end(), '\n'));
    EXPECT_EQ(size_t(HTTP::kMaxRedirects + 1), requests);
}

TEST_F(HTTPTest, ErrorsAndMissingPages)
{
    std::unique_ptr<UResource> missing(Get("/nothing.html"));
    EXPECT_EQ(kStoreComplete, Wait(missing.get())); // the server's page is shown
    EXPECT_NE(std::string::npos, Body(missing.get()).find("404"));
    // A server error's page is read and shown, but not kept: before, the
    // load read as failed and the window said "Can't open" instead.
    std::unique_ptr<UResource> broken(Get("/broken"));
    EXPECT_EQ(kStoreComplete, Wait(broken.get()));
    EXPECT_EQ("broken", Body(broken.get()));
    std::unique_ptr<UResource> cached(UResourceCache::Find(URL("/broken").c_str(), true));
    EXPECT_EQ(nullptr, cached);
    EXPECT_EQ(nullptr, broken->GetImp()->GetCacheName());
    // Asked again, it is fetched again.
    std::unique_ptr<UResource> again(Get("/broken"));
    EXPECT_NE(broken->GetImp(), again->GetImp());
    EXPECT_EQ(kStoreComplete, Wait(again.get()));
    std::string log = AccessLog(3);
    size_t first = log.find("GET /broken ");
    ASSERT_NE(std::string::npos, first) << log;
    EXPECT_NE(std::string::npos, log.find("GET /broken ", first + 1)) << log;
}

// A cached page that the server now answers with an error stays cached:
// the error's page is shown, and the copy is there for later.
TEST_F(HTTPTest, AnErrorLeavesTheCachedCopy)
{
    run_command("mkdir -p " + fDir + "/www/flaky");
    std::ofstream(fDir + "/www/flaky/page.html") << "<P>good";
    run_command("touch -d '2020-01-02 03:04:05 UTC' " + fDir + "/www/flaky/page.html");
    const std::string url = URL("/flaky/page.html");
    {
        std::unique_ptr<UResource> page(Get("/flaky/page.html"));
        EXPECT_EQ(kStoreComplete, Wait(page.get()));
    }
    ASSERT_NE(nullptr, UResourceCache::Lookup(url.c_str()));
    std::string cacheName = UResourceCache::Lookup(url.c_str())->GetCacheName();
    UResourceCache::Lookup(url.c_str())->SetFresh(false); // as after midnight
    std::ofstream(fDir + "/www/flaky/down") << "";
    {
        std::unique_ptr<UResource> page(Get("/flaky/page.html"));
        EXPECT_EQ(kStoreComplete, Wait(page.get()));
        EXPECT_EQ("down", Body(page.get()));
    }
    UResourceImp* kept = UResourceCache::Lookup(url.c_str());
    ASSERT_NE(nullptr, kept);
    ASSERT_NE(nullptr, kept->GetCacheName());
    EXPECT_EQ(cacheName, kept->GetCacheName());
    EXPECT_EQ("<P>good", read_file(fPlatform->CacheFolder() + "/" + cacheName));
    unlink((fDir + "/www/flaky/down").c_str());
    std::unique_ptr<UResource> page(Get("/flaky/page.html"));
    EXPECT_EQ(kStoreComplete, Wait(page.get()));
    EXPECT_EQ("<P>good", Body(page.get()));
}

// A download that the server answers with an error fails: the chosen file
// held the server's page about it (a 404's "Not Found"), and the download
// ended as complete.
TEST_F(HTTPTest, ADownloadOfAnErrorFails)
{
    for (const char* path : {"/nothing.zip", "/broken"}) {
        SCOPED_TRACE(path);
        std::string file = root_path() + "/saved" + std::string(path).substr(1);
        std::unique_ptr<UResource> saved(GetUResource(CString(URL(path).c_str()), nullptr, false, file.c_str()));
        ASSERT_NE(nullptr, saved);
        EXPECT_EQ(kStoreFailed, Wait(saved.get()));
        // The server's page about the error is not written into the file.
        EXPECT_EQ("", read_file(file));
    }
}

TEST_F(HTTPTest, BasicAuthentication)
{
    {
        // No credentials and no password window: the fetch fails.
        std::unique_ptr<UResource> refused(Get("/secret/page.html"));
        EXPECT_EQ(kStoreFailed, Wait(refused.get()));
    }
    std::string host = "127.0.0.1:" + std::to_string(fPort);
    RememberAuthorization(host.c_str(), "Lumbra test", "lumbra", "s3cret word");
    std::unique_ptr<UResource> page(Get("/secret/page.html"));
    EXPECT_EQ(kStoreComplete, Wait(page.get()));
    EXPECT_EQ("<P>secret page", Body(page.get()));
    CString secret;
    ASSERT_TRUE(GetAuthorization(host.c_str(), "Lumbra test", secret));
    EXPECT_STREQ("bHVtYnJhOnMzY3JldCB3b3Jk", secret.mStr);
}

// The user is told that the realm's credentials were refused (before, the
// load only failed, with no word of why).
TEST_F(HTTPTest, WrongPasswordIsForgotten)
{
    std::mutex lock;
    std::vector<std::string> told;
    SetRefusalNotice([&](const std::string& realm) {
        std::lock_guard<std::mutex> guard(lock);
        told.push_back(realm);
    });
    std::string host = "127.0.0.1:" + std::to_string(fPort);
    RememberAuthorization(host.c_str(), "Lumbra test", "lumbra", "wrong");
    std::unique_ptr<UResource> page(Get("/secret/page.html"));
    EXPECT_EQ(kStoreFailed, Wait(page.get()));
    CString secret;
    EXPECT_FALSE(GetAuthorization(host.c_str(), "Lumbra test", secret));
    page.reset();
    fPlatform.reset(); // the fetch has ended
    SetRefusalNotice(nullptr);
    EXPECT_EQ(std::vector<std::string>{"Lumbra test"}, told);
}

// Cache files and downloads carry their type, and the browser opens them.
TEST_F(HTTPTest, CacheFilesGetTypeAndPreferredApplication)
{
    auto attribute = [](const std::string& path, const char* name) {
        YNode node(path.c_str());
        std::string value;
        if (node.InitCheck() != Y_OK || node.ReadAttrString(name, &value) != Y_OK)
            return std::string("(none)");
        return value.substr(0, value.find('\0'));
    };
    std::string download = root_path() + "/saved-logo";
    {
        // One fetch at a time (libsockit's signal handling is not safe
        // with transactions on several threads while a child ends).
        std::unique_ptr<UResource> page(Get("/index.html"));
        EXPECT_EQ(kStoreComplete, Wait(page.get()));
        std::unique_ptr<UResource> logo(Get("/logo.gif"));
        EXPECT_EQ(kStoreComplete, Wait(logo.get()));
        std::unique_ptr<UResource> saved(
            GetUResource(CString(URL("/logo.gif?copy").c_str()), nullptr, false, download.c_str()));
        EXPECT_EQ(kStoreComplete, Wait(saved.get()));
        const std::string folder = fPlatform->CacheFolder() + "/";
        struct Case {
            UResource* resource;
            const char* type;
        };
        for (Case c : {Case{page.get(), "text/html"}, Case{logo.get(), "image/gif"}}) {
            ASSERT_NE(nullptr, c.resource->GetImp()->GetCacheName());
            std::string file = folder + c.resource->GetImp()->GetCacheName();
            EXPECT_EQ(c.type, attribute(file, Y_MIME_TYPE_ATTR)) << file;
            EXPECT_EQ("application/x-vnd.Yeb-LMBR", attribute(file, Y_PREFERRED_APP_ATTR)) << file;
            YFileStore store(file.c_str());
            EXPECT_EQ(c.type, store.GetType());
        }
        EXPECT_EQ("image/gif", attribute(download, Y_MIME_TYPE_ATTR));
        // A copy of a cached file keeps the type.
        std::string copy = root_path() + "/copied-page";
        fPlatform->CopyCacheData(page->GetImp()->GetCacheName(), copy.c_str());
        EXPECT_EQ("text/html", attribute(copy, Y_MIME_TYPE_ATTR));
    }
    fPlatform.reset(); // writes the index
    std::string log = root_path() + "/boot/home/config/settings/Lumbra/NetCache/CacheLog";
    EXPECT_FALSE(read_file(log).empty());
    EXPECT_EQ("text/plain", attribute(log, Y_MIME_TYPE_ATTR));
}

// A page saved from the cache onto a disk that cannot take it is no
// resource, and the file it was to replace stays as it was: it was emptied,
// and the save taken for made. With room the same save is made.
TEST_F(HTTPTest, ASaveFromTheCacheThatTheDiskCannotTakeFails)
{
    SmallVolume volume;
    ASSERT_NO_FATAL_FAILURE(volume.Mount("/fullcache", "/dev/disk/scsi/071", {{"logo.gif", "old logo\n"}}));
    ASSERT_NO_FATAL_FAILURE(volume.Fill(0));
    const std::string target = volume.Folder() + "/logo.gif";
    {
        std::unique_ptr<UResource> logo(Get("/logo.gif"));
        ASSERT_EQ(kStoreComplete, Wait(logo.get()));
        ASSERT_NE(nullptr, logo->GetImp()->GetCacheName());
        std::unique_ptr<UResource> saved(GetUResource(CString(URL("/logo.gif").c_str()), nullptr, true, target.c_str()));
        EXPECT_EQ(nullptr, saved);
        EXPECT_EQ("old logo\n", read_file(target));
        volume.Empty();
        saved.reset(GetUResource(CString(URL("/logo.gif").c_str()), nullptr, true, target.c_str()));
        EXPECT_NE(nullptr, saved);
        EXPECT_EQ(read_file(std::string(TEST_DATA_DIR) + "/logo.gif"), read_file(target));
    }
    fPlatform.reset();   // nothing uses the volume any more
    volume.Unmount();
}

// A copy that is no longer fresh is revalidated: a 304 (or a 200 with the
// same Last-Modified) keeps it and its cache file, newer data replaces it, a
// failed fetch leaves it in place.
TEST_F(HTTPTest, LastModifiedRevalidation)
{
    run_command("mkdir -p " + fDir + "/www/plain");
    auto publish = [&](const std::string& path, const std::string& text, const char* when) {
        std::ofstream(fDir + "/www" + path) << text;
        run_command("touch -d '" + std::string(when) + "' " + fDir + "/www" + path);
    };
    size_t requests = 0;   // each fetch below asks the server
    auto fetch = [&](const std::string& path) {
        requests++;
        std::unique_ptr<UResource> page(Get(path));
        EXPECT_EQ(kStoreComplete, Wait(page.get())) << path;
        return Body(page.get());
    };
    auto entry = [&](const std::string& path) { return UResourceCache::Lookup(URL(path).c_str()); };
    auto cacheName = [&](const std::string& path) {
        UResourceImp* imp = entry(path);
        return std::string(imp && imp->GetCacheName() ? imp->GetCacheName() : "");
    };
    auto lastStatus = [&]() {
        std::string log = AccessLog(requests);
        size_t line = log.rfind('\n', log.size() - 2);
        std::string last = log.substr(line == std::string::npos ? 0 : line + 1);
        size_t quote = last.find("\" ");
        return last.substr(quote + 2, 3);
    };
    auto stale = [&](const std::string& path) {
        ASSERT_NE(nullptr, entry(path));
        entry(path)->SetFresh(false); // as after midnight
    };
    const std::string folder = fPlatform->CacheFolder() + "/";

    publish("/page.html", "<P>first", "2020-01-02 03:04:05 UTC");
    EXPECT_EQ("<P>first\n", fetch("/page.html") + "\n");
    std::string first = cacheName("/page.html");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(1577934245, entry("/page.html")->GetLastModified());

    stale("/page.html");
    EXPECT_EQ("<P>first", fetch("/page.html"));
    EXPECT_EQ("304", lastStatus());
    EXPECT_EQ(first, cacheName("/page.html"));
    EXPECT_TRUE(entry("/page.html")->IsFresh());
    EXPECT_EQ("<P>first", read_file(folder + first));

    publish("/page.html", "<P>second", "2021-01-02 03:04:05 UTC");
    stale("/page.html");
    EXPECT_EQ("<P>second", fetch("/page.html"));
    EXPECT_EQ("200", lastStatus());
    std::string second = cacheName("/page.html");
    EXPECT_NE(first, second);
    EXPECT_NE(0, access((folder + first).c_str(), F_OK)); // the old file went
    EXPECT_EQ("<P>second", read_file(folder + second));

    // A server that ignores If-Modified-Since: the same date keeps the copy.
    publish("/plain/same.html", "<P>same", "2020-01-02 03:04:05 UTC");
    EXPECT_EQ("<P>same", fetch("/plain/same.html"));
    std::string same = cacheName("/plain/same.html");
    stale("/plain/same.html");
    EXPECT_EQ("<P>same", fetch("/plain/same.html"));
    EXPECT_EQ("200", lastStatus());
    EXPECT_EQ(same, cacheName("/plain/same.html"));

    // The server is gone: the fetch fails and the copy stays for later.
    kill(atoi(read_file(fDir + "/nginx.pid").c_str()), SIGTERM);
    ASSERT_TRUE(wait_until([&] { return !loopback_accepts(fPort); }, 10000000));
    stale("/page.html");
    {
        std::unique_ptr<UResource> page(Get("/page.html"));
        EXPECT_EQ(kStoreFailed, Wait(page.get()));
    }
    EXPECT_EQ(second, cacheName("/page.html"));
    EXPECT_EQ("<P>second", read_file(folder + second));
}

// ---- exact requests

class RecorderTest : public NetServerSuite {
protected:
    static void SetUpTestSuite()
    {
        // LUMBRA_TRACE=1 shows the fetches' traces.
        if (getenv("LUMBRA_TRACE"))
            SetDebugHook([](const char* text) { fprintf(stderr, "%s\n", text); });
        NetServerSuite::SetUpTestSuite();
    }

    void Start(const std::string& mode)
    {
        fDir = root_path() + "/recorder-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        run_command("mkdir -p " + fDir);
        fPid = fork();
        if (fPid == 0) {
            std::string script = std::string(TEST_DATA_DIR) + "/../recorder.py";
            execlp("python3", "python3", script.c_str(), (fDir + "/port").c_str(), (fDir + "/request").c_str(),
                mode.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_TRUE(wait_until([&] { return !read_file(fDir + "/port").empty(); }, 20000000));
        fPort = atoi(read_file(fDir + "/port").c_str());
        fPlatform = std::make_unique<YebPlatform>();
    }
    void TearDown() override
    {
        fPlatform.reset();
        HTTP::UseProxy(false);
        Protocol::SetReceiveTimeout(30000);
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
    }
    std::string Request(int n = 0) { return read_file(fDir + "/request." + std::to_string(n)); }
    std::string Base() { return "http://127.0.0.1:" + std::to_string(fPort); }

    std::string fDir;
    pid_t fPid = -1;
    int fPort = 0;
    std::unique_ptr<YebPlatform> fPlatform;
};

TEST_F(RecorderTest, GetSendsPathAndQueryOnly)
{
    Start("reply");
    std::unique_ptr<UResource> page(
        GetUResource(CString((Base() + "/a/b.html;p?q=1#frag").c_str()), nullptr, false, nullptr));
    EXPECT_EQ(kStoreComplete, Wait(page.get()));
    EXPECT_EQ("GET /a/b.html;p?q=1 HTTP/1.0\r\n"
              "User-Agent: Mozilla/2.0 (compatible; Lumbra; Verdan)\r\n"
              "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
              "Host: 127.0.0.1:"
            + std::to_string(fPort)
            + "\r\n"
              "\r\n",
        Request());
    EXPECT_EQ("<p>recorded", Body(page.get()));
}

TEST_F(RecorderTest, CookiesGoInTheirOwnLines)
{
    Start("reply");
    URLParser site;
    site.SetURL((Base() + "/").c_str());
    SetCookie(site, "one=1");
    SetCookie(site, "two=2");
    std::unique_ptr<UResource> page(GetUResource(CString((Base() + "/c").c_str()), nullptr, false, nullptr));
    EXPECT_EQ(kStoreComplete, Wait(page.get()));
    std::string request = Request();
    EXPECT_EQ(request.size() - 32, request.find("Cookie: one=1\r\nCookie: two=2\r\n\r\n")) << request;
    ForgetAllCookies();
}

TEST_F(RecorderTest, PostSendsItsBodyAndAFinalLineEnd)
{
    Start("reply");
    std::unique_ptr<UResource> result(GetUResourceFromForm(CString((Base() + "/cgi").c_str()), CString("a=1"), nullptr));
    EXPECT_EQ(kStoreComplete, Wait(result.get()));
    std::string request = Request();
    EXPECT_EQ(0u, request.find("POST /cgi HTTP/1.0\r\n"));
    EXPECT_NE(std::string::npos,
        request.find("Content-type: application/x-www-form-urlencoded\r\nContent-length: 3\r\n\r\na=1\r\n"));
    EXPECT_EQ(request.size() - 7, request.find("\r\na=1\r\n")); // the body and one CR LF end it
}

// The answer to a form sent by POST that points elsewhere is fetched with a
// GET: the form is not sent a second time.
TEST_F(RecorderTest, RedirectAfterPostFetchesTheTargetWithoutTheForm)
{
    Start("seeother");
    std::unique_ptr<UResource> result(
        GetUResourceFromForm(CString((Base() + "/cgi").c_str()), CString("a=1&b=2"), nullptr));
    EXPECT_EQ(kStoreComplete, Wait(result.get()));
    EXPECT_EQ(0u, Request(0).find("POST /cgi HTTP/1.0\r\n"));
    std::string second = Request(1);
    EXPECT_EQ(0u, second.find("GET /done HTTP/1.0\r\n")) << second;
    EXPECT_EQ(std::string::npos, second.find("a=1")) << second;
    EXPECT_EQ(std::string::npos, second.find("Content-length")) << second;
    EXPECT_EQ("<p>done", Body(result.get()));
}

// A body that ends before the length its reply gave was cut off: the load
// fails and the part is not kept as the page. Before, it ended as complete,
// and a page shown from it never finished loading (its reader waited for
// the rest), nor did a reload or a later visit fetch it again.
TEST_F(RecorderTest, BodyShorterThanItsLengthFails)
{
    Start("short");
    std::string url = Base() + "/cut.html";
    {
        std::unique_ptr<UResource> page(GetUResource(CString(url.c_str()), nullptr, false, nullptr));
        EXPECT_EQ(kStoreFailed, Wait(page.get()));
    }
    std::unique_ptr<UResource> cached(UResourceCache::Find(url.c_str(), true));
    EXPECT_EQ(nullptr, cached);
}

// A reply framed in chunks, which no HTTP/1.0 request asks for, fails: its
// chunk sizes and final 0 were shown as the page's text.
TEST_F(RecorderTest, ChunkedRepliesFail)
{
    Start("chunked");
    std::string url = Base() + "/chunked.html";
    {
        std::unique_ptr<UResource> page(GetUResource(CString(url.c_str()), nullptr, false, nullptr));
        EXPECT_EQ(kStoreFailed, Wait(page.get()));
    }
    std::unique_ptr<UResource> cached(UResourceCache::Find(url.c_str(), true));
    EXPECT_EQ(nullptr, cached);
    std::string file = root_path() + "/chunked-download";
    std::unique_ptr<UResource> saved(GetUResource(CString((Base() + "/other").c_str()), nullptr, false, file.c_str()));
    ASSERT_NE(nullptr, saved);
    EXPECT_EQ(kStoreFailed, Wait(saved.get()));
}

// A page compressed unasked fails to show (its gzip bytes were the page's
// text); saved to a file, it is kept as the server sent it.
TEST_F(RecorderTest, CompressedRepliesFailToShowAndDownloadAsSent)
{
    Start("gzip");
    std::unique_ptr<UResource> page(GetUResource(CString((Base() + "/zipped.html").c_str()), nullptr, false, nullptr));
    EXPECT_EQ(kStoreFailed, Wait(page.get()));
    std::string file = root_path() + "/zipped-download.gz";
    std::unique_ptr<UResource> saved(
        GetUResource(CString((Base() + "/zipped.gz").c_str()), nullptr, false, file.c_str()));
    ASSERT_NE(nullptr, saved);
    EXPECT_EQ(kStoreComplete, Wait(saved.get()));
    int status = -1;
    EXPECT_EQ("<p>recorded", run_command("gzip -dc " + file, &status));
    EXPECT_EQ(0, status);
}

TEST_F(RecorderTest, ProxyRequestsCarryTheURLButNoPassword)
{
    Start("reply");
    HTTP::SetProxy("127.0.0.1", fPort);
    HTTP::UseProxy(true);
    std::unique_ptr<UResource> page(
        GetUResource(CString("http://user:hidden@example.org/x.html?y#z"), nullptr, false, nullptr));
    EXPECT_EQ(kStoreComplete, Wait(page.get()));
    std::string request = Request();
    EXPECT_EQ(0u, request.find("GET http://user@example.org/x.html?y#z HTTP/1.0\r\n")) << request;
    EXPECT_EQ(std::string::npos, request.find("hidden"));
    EXPECT_NE(std::string::npos, request.find("Host: example.org\r\n"));
}

// A page whose URL names a password is not kept in the disk cache: its
// index, written as the browser ends, held the URL, password and all.
TEST_F(RecorderTest, APasswordInTheURLStaysOutOfTheDiskCache)
{
    Start("reply");
    const std::string port = std::to_string(fPort);
    for (const std::string& url : {"http://user:hidden@127.0.0.1:" + port + "/x.html", Base() + "/plain.html"}) {
        std::unique_ptr<UResource> page(GetUResource(CString(url.c_str()), nullptr, false, nullptr));
        EXPECT_EQ(kStoreComplete, Wait(page.get())) << url;
    }
    fPlatform.reset(); // writes the index
    std::string log = read_file(root_path() + "/boot/home/config/settings/Lumbra/NetCache/CacheLog");
    EXPECT_EQ(std::string::npos, log.find("hidden")) << log;
    EXPECT_NE(std::string::npos, log.find(" " + Base() + "/plain.html ")) << log;
}

TEST_F(RecorderTest, VersionZeroNineRepliesAreHTML)
{
    Start("http09");
    std::unique_ptr<UResource> page(GetUResource(CString((Base() + "/old").c_str()), nullptr, false, nullptr));
    EXPECT_EQ(kStoreComplete, Wait(page.get()));
    EXPECT_STREQ("text/html", page->GetContentType());
    EXPECT_EQ("<p>second line", Body(page.get())); // the first line is dropped
}

TEST_F(RecorderTest, SelfRedirectStops)
{
    Start("self");
    std::unique_ptr<UResource> page(GetUResource(CString((Base() + "/loop").c_str()), nullptr, false, nullptr));
    EXPECT_EQ(kStoreFailed, Wait(page.get()));
    EXPECT_FALSE(Request(HTTP::kMaxRedirects).empty());
    EXPECT_TRUE(Request(HTTP::kMaxRedirects + 1).empty());
}

TEST_F(RecorderTest, SilentServerTimesOut)
{
    Start("silent");
    Protocol::SetReceiveTimeout(500);
    std::unique_ptr<UResource> page(GetUResource(CString((Base() + "/slow").c_str()), nullptr, false, nullptr));
    EXPECT_EQ(kStoreFailed, Wait(page.get()));
}

// lbrender against a silent server ends at its time-out with status 3 and
// says so; it ended with status 3 and nothing on standard error.
TEST_F(RecorderTest, LbrenderSaysAPageDidNotComeInTime)
{
    Start("silent");
    int status = -1;
    run_command("(" + bin_path("lbrender") + " --timeout 1 --text 60 " + Base() + "/slow 2>" + fDir + "/said)", &status);
    EXPECT_EQ(3, status);
    EXPECT_EQ("lbrender: " + Base() + "/slow: not complete after 1 seconds\n", read_file(fDir + "/said"));
}

// A fetch that every window let go of while its server is silent stops at
// once, not when the server answers or the receive time-out ends: Lumbra
// quit with such a fetch stayed running until then, and a Lumbra started
// meanwhile was handed to it and never opened its window.
TEST_F(RecorderTest, AFetchNobodyWantsStopsWhileTheServerIsSilent)
{
    Start("silent");
    Protocol::SetReceiveTimeout(3600000);
    std::unique_ptr<UResource> page(GetUResource(CString((Base() + "/slow").c_str()), nullptr, false, nullptr));
    ASSERT_NE(nullptr, page);
    ASSERT_TRUE(wait_until([&] { return !Request().empty(); }, 10000000)); // it waits for the reply
    page.reset();
    EXPECT_TRUE(wait_until([] { return Protocol::LiveCount() == 0; }, 10000000));
}

// A download whose file cannot take all the data (its disk fills up) fails;
// it ended as complete, and the download window opened the cut file.
TEST_F(RecorderTest, ADownloadToAFullDiskFails)
{
    Start("big");
    SmallVolume volume;
    ASSERT_NO_FATAL_FAILURE(volume.Mount("/fulldl", "/dev/disk/scsi/070", {}));
    ASSERT_NO_FATAL_FAILURE(volume.Fill(16 * 1024));
    std::string path = volume.Folder() + "/page.html";
    {
        std::unique_ptr<UResource> saved(
            GetUResource(CString((Base() + "/page.html").c_str()), nullptr, false, path.c_str()));
        ASSERT_NE(nullptr, saved);
        EXPECT_EQ(kStoreFailed, Wait(saved.get()));
    }
    fPlatform.reset(); // nothing uses the volume any more
    volume.Unmount();
}

// Header lines longer than the status line's 1 KB are taken whole: a long
// redirect was followed to its first 1023 bytes, and a long cookie was cut.
TEST_F(RecorderTest, LongHeaderLinesAreTakenWhole)
{
    Start("long");
    std::unique_ptr<UResource> page(GetUResource(CString((Base() + "/start").c_str()), nullptr, false, nullptr));
    EXPECT_EQ(kStoreComplete, Wait(page.get()));
    std::string query = "/target?q=" + std::string(2990, 'x') + "&end=1";
    EXPECT_EQ(0u, Request(1).find("GET " + query + " HTTP/1.0\r\n")) << Request(1).substr(0, 80);
    std::unique_ptr<UResource> again(GetUResource(CString((Base() + "/again").c_str()), nullptr, false, nullptr));
    EXPECT_EQ(kStoreComplete, Wait(again.get()));
    EXPECT_NE(std::string::npos, Request(2).find("Cookie: long=" + std::string(2000, 'y') + "\r\n"));
    ForgetAllCookies();
}

std::mutex sTraceLock;
std::string sTraces;
void KeepTrace(const char* text)
{
    std::lock_guard<std::mutex> guard(sTraceLock);
    sTraces += text;
    sTraces += "\n";
}

// A peer that never answers: a listener whose backlog is full drops the
// SYNs of further connections, so the fetch's connect hears nothing.
TEST_F(RecorderTest, UnansweredConnectTimesOut)
{
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)));
    ASSERT_EQ(0, ::listen(listener, 0));
    socklen_t n = sizeof(a);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    // Fill the backlog: connections that are never accepted.
    std::vector<int> fillers;
    for (int i = 0; i < 4; i++) {
        int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        fillers.push_back(c);
    }
    fPlatform = std::make_unique<YebPlatform>();
    DebugHook previous = SetDebugHook(KeepTrace);
    Protocol::SetConnectTimeout(500);
    std::string url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/never";
    std::unique_ptr<UResource> page(GetUResource(CString(url.c_str()), nullptr, false, nullptr));
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(kStoreFailed, Wait(page.get()));
    // A refusal is told apart from silence.
    std::string closed = "http://127.0.0.1:" + std::to_string(free_loopback_port()) + "/refused";
    std::unique_ptr<UResource> refused(GetUResource(CString(closed.c_str()), nullptr, false, nullptr));
    ASSERT_NE(nullptr, refused);
    EXPECT_EQ(kStoreFailed, Wait(refused.get()));
    page.reset();
    refused.reset();
    fPlatform.reset(); // the fetches have ended
    SetDebugHook(previous);
    Protocol::SetConnectTimeout(30000);
    std::lock_guard<std::mutex> guard(sTraceLock);
    EXPECT_NE(std::string::npos, sTraces.find("HTTP: Connect - NET_TIMEOUT")) << sTraces;
    EXPECT_NE(std::string::npos, sTraces.find("HTTP: Connect - NET_CANT_CONNECT")) << sTraces;
    for (int c : fillers)
        ::close(c);
    ::close(listener);
}
