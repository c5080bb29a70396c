// FTP fetches against python3-pyftpdlib on loopback: anonymous and user
// logins, SIZE answered 213 and 550, PASV, RETR and LIST as a listing page.

#include <gtest/gtest.h>

#include <testing/TestRoot.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "FetchWait.h"
#include "Protocol.h"
#include "YebPlatform.h"
#include "base/Debug.h"
#include "resource/UResource.h"
#include "resource/UResourceCache.h"

using namespace verdan_test;

namespace {

// Each test gets a server process, a folder and a port of its own, so nothing a test fetches
// depends on the one before.
class FTPTest : public NetServerSuite {
protected:
    static void SetUpTestSuite()
    {
        if (getenv("LUMBRA_TRACE"))
            SetDebugHook([](const char* text) { fprintf(stderr, "%s\n", text); });
        NetServerSuite::SetUpTestSuite();
    }
    void SetUp() override
    {
        int status = -1;
        run_command("/usr/bin/python3 -c 'import pyftpdlib'", &status);
        ASSERT_EQ(0, status) << "pyftpdlib is missing: install the Debian package python3-pyftpdlib";
        // The test's name keeps the folders apart; a port file left by an earlier test would
        // otherwise end the wait below too soon.
        fDir = root_path() + "/ftp-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        run_command("mkdir -p " + fDir + "/files/sub");
        // The name has a blank to show escaping in links, and 1024 bytes make the listing's size
        // exactly 1K.
        std::ofstream(fDir + "/files/My File") << std::string(1024, 'm');
        std::ofstream(fDir + "/files/page.html") << "<P>over ftp";
        std::ofstream(fDir + "/files/sub/inner.txt") << "inner";
        fPid = fork();
        if (fPid == 0) {
            std::string script = std::string(TEST_DATA_DIR) + "/../ftpserver.py";
            execl("/usr/bin/python3", "python3", script.c_str(), (fDir + "/port").c_str(), (fDir + "/files").c_str(),
                static_cast<char*>(nullptr));
            // Reached only when execl fails. The child must not return into the test code; the
            // parent then finds no port file and fails at its wait.
            _exit(127);
        }
        // The server gets this path as its first argument, and its port is known only once the
        // file has text in it.
        ASSERT_TRUE(wait_until([&] { return !read_file(fDir + "/port").empty(); }, 20000000));
        fPort = atoi(read_file(fDir + "/port").c_str());
        fPlatform = std::make_unique<YebPlatform>();
    }
    void TearDown() override
    {
        fPlatform.reset();
        // fPid is still -1 when SetUp stopped before the fork or the fork failed, and kill(-1)
        // would signal every process this user may reach.
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
    }
    // login goes in front of the host as it is, so it must bring its own "@", as in
    // "user:password@"; empty means an anonymous login. The callers own the resource returned.
    UResource* Get(const std::string& path, const std::string& login = "")
    {
        std::string url = "ftp://" + login + "127.0.0.1:" + std::to_string(fPort) + path;
        return GetUResource(CString(url.c_str()), nullptr, false, nullptr);
    }

    std::string fDir;
    pid_t fPid = -1;
    int fPort = 0;
    std::unique_ptr<YebPlatform> fPlatform;
};

} // namespace

TEST_F(FTPTest, AnonymousFileBySize213)
{
    std::unique_ptr<UResource> page(Get("/page.html"));
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(kStoreComplete, Wait(page.get()));
    EXPECT_EQ("<P>over ftp", Body(page.get()));
    EXPECT_STREQ("text/html", page->GetContentType());
    // "<P>over ftp" is 11 bytes long.
    EXPECT_EQ(11, page->GetContentLength());
}

TEST_F(FTPTest, FolderListsAsTheListingPage)
{
    std::unique_ptr<UResource> folder(Get("/"));
    EXPECT_EQ(kStoreComplete, Wait(folder.get()));
    std::string html = Body(folder.get());
    EXPECT_EQ("ftp://127.0.0.1:" + std::to_string(fPort) + "/", std::string(folder->GetURL()));
    // The blank is escaped in the link, My%20File, but stays a blank in the text shown.
    EXPECT_NE(std::string::npos,
        html.find("<TR><TD WIDTH=80% BGCOLOR=#F0F0F0><A HREF=\"My%20File\"><IMG SRC=\"lumbra:File.gif\" "
                  "ALIGN=ABSMIDDLE BORDER=0 HSPACE=6>My File</A></TD><TD ALIGN=RIGHT WIDTH=20%>1K</TD></TR>\r\n"))
        << html;
    // A folder's link ends in a slash, so that relative links in its own listing resolve inside
    // it.
    EXPECT_NE(std::string::npos, html.find("<A HREF=\"sub/\"><IMG SRC=\"lumbra:Folder.gif\""));
}

TEST_F(FTPTest, AFolderWithoutSlashIsListedAfterSize550)
{
    // The path names a folder but has no slash at its end, so the URL alone does not tell that a
    // listing is wanted.
    std::unique_ptr<UResource> folder(Get("/sub"));
    EXPECT_EQ(kStoreComplete, Wait(folder.get()));
    EXPECT_NE(std::string::npos, Body(folder.get()).find(">inner.txt</A>"));
}

TEST_F(FTPTest, UserLoginNeverShowsThePassword)
{
    std::unique_ptr<UResource> page(Get("/page.html", "lumbra:s3cret@"));
    EXPECT_EQ(kStoreComplete, Wait(page.get()));
    EXPECT_EQ("<P>over ftp", Body(page.get()));
    // A folder is fetched as well because its listing is a page made from the URL, where the login
    // could show up in the text or in the links.
    std::unique_ptr<UResource> folder(Get("/sub/", "lumbra:s3cret@"));
    EXPECT_EQ(kStoreComplete, Wait(folder.get()));
    std::string html = Body(folder.get());
    EXPECT_EQ(std::string::npos, html.find("s3cret"));
    // The resource's own URL must have lost the password too, not just the page's text.
    EXPECT_EQ(std::string::npos, std::string(folder->GetURL()).find("s3cret"));
    EXPECT_NE(std::string::npos, html.find(">inner.txt</A>"));
}

TEST_F(FTPTest, WrongPasswordFails)
{
    std::unique_ptr<UResource> page(Get("/page.html", "lumbra:wrong@"));
    EXPECT_EQ(kStoreFailed, Wait(page.get()));
}
