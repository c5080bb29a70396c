// porterly-host against real clients in a network namespace of the test's
// own: curl (requests, traversal forms, headers), socat (raw requests),
// nginx serving the same folder (bodies byte-equal) and slowhttptest.

#include "MimeType.h"
#include "WebPeers.h"
#include "Node.h"
#include "NodeInfo.h"
#include "ground/Kernel.h"

#include "PTLog.h"
#include "PTServer.h"

#include <testing/NetNamespace.h>
#include <testing/SmallVolume.h>
#include <testing/TestRoot.h>
#include <testing/VolumeLinks.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace verdan_test;

namespace {

const char kCanary[] = "CANARY-beside-the-web-folder";

class PorterlyPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start_web_net(fNs, fServices));
        fDir = root_path() + "/srv";
        fSite = fDir + "/site";
        fLog = fDir + "/porterly.log";
        mkdir(fDir.c_str(), 0755);
        mkdir(fSite.c_str(), 0755);
        Put(fDir + "/canary.txt", kCanary);
        Put(fDir + "/canary.html", kCanary);
        Put(fSite + "/index.html", "<html>home</html>\n");
        Put(fSite + "/a b.html", "blank\n");
        Put(fSite + "/notes.txt", "notes\n");
        mkdir((fSite + "/docs").c_str(), 0755);
        Put(fSite + "/docs/x y.txt", "x\n");
        Put(fSite + "/docs/<b>&.txt", "b\n");
        mkdir((fSite + "/a").c_str(), 0755);
        mkdir((fSite + "/trap").c_str(), 0755);
        mkdir((fSite + "/trap/index.html").c_str(), 0755);
    }

    void StartHost(const std::vector<std::string>& env = {})
    {
        fHost = start_team(bin_path("porterly-host"), {"-d", fSite, "-l", fLog}, env);
        ASSERT_GE(fHost, 0);
        ASSERT_TRUE(wait_until([&] { return fNs.Run("ss -ltn | grep -q '0.0.0.0:80 '") == 0; }, 30000000))
            << "porterly-host does not listen";
    }

    // The server's log goes to the log file only.
    void LogToFile(PTLog* log)
    {
        log->SetToConsole(false);
        log->SetLogFile(fLog.c_str());
        log->SetToFile(true);
        gPTLog = log;
    }

    // slowhttptest against the server with the options given; and whether
    // more than `count` connections to the server are open within the time.
    pid_t StartSlowClients(const std::string& options)
    {
        return fNs.Spawn("exec slowhttptest " + options + " -o " + fDir + "/slow > /dev/null 2>&1");
    }
    bool MoreConnectionsThan(int count, bigtime_t timeout)
    {
        return wait_until([&] {
            return fNs.Run("test $(ss -tn state established '( dport = :80 )' | wc -l) -gt " + std::to_string(count))
                == 0;
        }, timeout);
    }

    void TearDown() override
    {
        if (fHost >= 0)
            stop_team(fHost);
    }

    static void Put(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    // Runs a command in the namespace with its output in a file: the output.
    std::string Out(const std::string& command)
    {
        std::string out = fDir + "/out." + std::to_string(fCount++);
        fNs.Run(command + " > '" + out + "' 2>/dev/null");
        return read_file(out);
    }

    std::string Curl(const std::string& arguments) { return Out("curl -s --max-time 30 " + arguments); }

    // A raw request through socat: the whole reply.
    std::string Raw(const std::string& request)
    {
        std::string in = fDir + "/in." + std::to_string(fCount++);
        Put(in, request);
        return Out("socat -t 30 -T 90 - TCP:127.0.0.1:80 < '" + in + "'");
    }

    NetNamespace fNs;
    Services fServices;
    std::string fDir, fSite, fLog;
    team_id fHost = -1;
    int fCount = 0;
};

const char k404[] = "HTTP/1.0 404 Not found\r\n\r\n";
const char k501[] = "HTTP/1.0 501 Not implemented\r\n\r\n";

}   // namespace

TEST_F(PorterlyPeer, RootServesIndexWithFullHeader)
{
    StartHost();
    EXPECT_EQ(Curl("-i http://127.0.0.1/"),
        "HTTP/1.0 200 OK\r\nContent-type: text/html\r\nContent-length: 18\r\n"
        "Server: Verdan/Porterly\r\n\r\n<html>home</html>\n");
    EXPECT_EQ(Curl("http://127.0.0.1/a%20b.html"), "blank\n");
    EXPECT_EQ(Curl("-I http://127.0.0.1/notes.txt"),
        "HTTP/1.0 200 OK\r\nContent-type: text/plain\r\nContent-length: 6\r\n"
        "Server: Verdan/Porterly\r\n\r\n");
}

TEST_F(PorterlyPeer, RawRequests)
{
    StartHost();
    struct Case {
        std::string request;
        std::string reply;
    } cases[] = {
        {"GET /notes.txt\r\n\r\n", "HTTP/1.0 200 OK\r\n\r\nnotes\n"},
        {"GET /notes.txt\n\n", "HTTP/1.0 200 OK\r\n\r\nnotes\n"},
        {"POST /notes.txt HTTP/1.0\r\nContent-length: 2\r\n\r\nab", k501},
        {"get /notes.txt HTTP/1.0\r\n\r\n", k501},
        {"GARBAGE\r\n\r\n", ""},
        {"GET /missing.html HTTP/1.0\r\n\r\n", k404},
        {"GET /trap/ HTTP/1.0\r\n\r\n", k404},
        {"GET /index.html%00.txt HTTP/1.0\r\n\r\n", k404},
        {"GET /" + std::string(5000, 'a') + " HTTP/1.0\r\n\r\n", k501},
        {"GET / HTTP/1.0\r\nX-Long: " + std::string(10240, 'h') + "\r\n\r\n", k501},
        {"GET /100% HTTP/1.0\r\n\r\n", k404},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Raw(c.request), c.reply) << c.request.substr(0, 60);
}

TEST_F(PorterlyPeer, TraversalFormsNeverReachTheCanary)
{
    StartHost();
    const char* forms[] = {
        "/../canary.txt",
        "/../../canary.txt",
        "/%2e%2e/canary.txt",
        "/%2E%2E/canary.html",
        "/..%2fcanary.txt",
        "/%2e%2e%2fcanary.txt",
        "/a/../../canary.txt",
        "/a/%2e%2e/%2e%2e/canary.txt",
        "/a/..%2f..%2fcanary.txt",
        "/..%00/canary.txt",
        "/%00/../canary.txt",
        "//../canary.txt",
        "/.%2e/canary.txt",
        "/..\\canary.txt",
    };
    for (const char* form : forms) {
        std::string reply = Curl(std::string("--path-as-is -i 'http://127.0.0.1") + form + "'");
        EXPECT_EQ(reply.find(kCanary), std::string::npos) << form;
        EXPECT_EQ(reply.rfind("HTTP/1.0 404", 0), 0u) << form << ": " << reply;
    }
    // A ".." inside the folder still works.
    EXPECT_EQ(Curl("--path-as-is http://127.0.0.1/a/../notes.txt"), "notes\n");
}

TEST_F(PorterlyPeer, FolderListingLinksAndEscapes)
{
    StartHost();
    std::string listing = Curl("http://127.0.0.1/docs");
    std::string folder = fSite + "/docs";
    EXPECT_EQ(listing.rfind("<HEAD><TITLE>" + folder + " directory</TITLE></HEAD><H1>" + folder
                  + "</H1><H2>Entries:</HW><DIR>", 0),
        0u)
        << listing;
    EXPECT_NE(listing.find("<LI><A HREF=\"docs/x%20y.txt\">x y.txt</A>"), std::string::npos) << listing;
    EXPECT_NE(listing.find("<LI><A HREF=\"docs/%3Cb%3E%26.txt\">&lt;b&gt;&amp;.txt</A>"), std::string::npos);
    EXPECT_NE(listing.find("<LI><A HREF=\"docs/..\">..</A>"), std::string::npos);
    EXPECT_EQ(listing.substr(listing.size() - 6), "</DIR>");
    EXPECT_EQ(Curl("http://127.0.0.1/docs/x%20y.txt"), "x\n");

    std::remove((fSite + "/index.html").c_str());
    std::string root = Curl("-i http://127.0.0.1/");
    EXPECT_NE(root.find("Content-type: text/html\r\n"), std::string::npos);
    EXPECT_NE(root.find("<LI><A HREF=\"/notes.txt\">notes.txt</A>"), std::string::npos) << root;
    EXPECT_NE(root.find("<LI><A HREF=\"/a%20b.html\">a b.html</A>"), std::string::npos);
}

// A web folder that is a yfs volume's top: the volume's own attribute store
// and the folder of its large values there are no entries of it. Its
// listing leaves them out (and is otherwise the listing of any folder), and
// a request for them, for what lies in them or for a link to them, is
// answered as for a file that is not there. The same names below the top
// are any file's.
TEST_F(PorterlyPeer, AVolumesAttributeStoreIsNeitherListedNorServed)
{
    SmallVolume volume;
    std::string value;
    ASSERT_NO_FATAL_FAILURE(volume.MountWithStoredAttributes("/web", "/dev/disk/scsi/075", "page.html", &value));
    const std::string top = volume.Folder();
    ASSERT_EQ(mkdir((top + "/docs").c_str(), 0755), 0);
    Put(top + "/docs/.yfs_attributes", "mine\n");
    ASSERT_EQ(symlink("../.yfs_attributes", (top + "/docs/store").c_str()), 0);
    ASSERT_EQ(symlink(".yfs_attributes.values", (top + "/values").c_str()), 0);
    ASSERT_EQ(symlink("page.html", (top + "/page-link.html").c_str()), 0);

    fHost = start_team(bin_path("porterly-host"), {"-d", "/web", "-l", fLog});
    ASSERT_GE(fHost, 0);
    ASSERT_TRUE(wait_until([&] { return fNs.Run("ss -ltn | grep -q '0.0.0.0:80 '") == 0; }, 30000000))
        << "porterly-host does not listen";

    // A listing: every entry of the folder as it reads it, in its order,
    // but the store's.
    auto expected_listing = [](const std::string& hostFolder, const std::string& title, const std::string& prefix) {
        std::string page = "<HEAD><TITLE>" + title + " directory</TITLE></HEAD><H1>" + title
            + "</H1><H2>Entries:</HW><DIR>";
        std::vector<std::string> names = {".", ".."};
        for (const auto& entry : std::filesystem::directory_iterator(hostFolder))
            names.push_back(entry.path().filename().string());
        for (const std::string& name : names) {
            if (title != "/web" || name.rfind(".yfs_attributes", 0) != 0)
                page += "<LI><A HREF=\"" + prefix + "/" + name + "\">" + name + "</A>";
        }
        return page + "</DIR>";
    };
    std::string listing = Curl("http://127.0.0.1/");
    EXPECT_EQ(listing, expected_listing(top, "/web", ""));
    for (const char* name : {"page.html", "docs", "lost+found", "values", "page-link.html"})
        EXPECT_NE(listing.find(std::string(">") + name + "</A>"), std::string::npos) << name;
    EXPECT_EQ(listing.find(".yfs_attributes"), std::string::npos) << listing;
    std::string docs = Curl("http://127.0.0.1/docs/");
    EXPECT_EQ(docs, expected_listing(top + "/docs", "/web/docs", "."));
    EXPECT_NE(docs.find("<LI><A HREF=\"./.yfs_attributes\">.yfs_attributes</A>"), std::string::npos) << docs;

    struct Case {
        std::string path;
        const char* body;   // null: 404
    } cases[] = {
        {"/.yfs_attributes", nullptr},
        {"/.yfs_attributes.values", nullptr},
        {"/.yfs_attributes.values/", nullptr},
        {"/.yfs_attributes.values/" + value, nullptr},
        {"/.yfs_attributes.tmp", nullptr},
        {"/docs/../.yfs_attributes", nullptr},
        {"/docs/store", nullptr},
        {"/values/", nullptr},
        {"/values/" + value, nullptr},
        {"/docs/.yfs_attributes", "mine\n"},
        {"/page.html", "<p>page\n"},
        {"/page-link.html", "<p>page\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        for (const char* method : {"", "-I "}) {
            std::string reply = Curl(std::string("--path-as-is -i ") + method + "'http://127.0.0.1" + c.path + "'");
            if (c.body == nullptr) {
                EXPECT_EQ(reply, k404) << method;
            } else {
                EXPECT_EQ(reply.rfind("HTTP/1.0 200", 0), 0u) << method << reply;
                if (*method == '\0') {
                    EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), c.body);
                }
            }
        }
    }
    // The store was only looked at: its attributes still read.
    {
        YNode node("/web/page.html");
        std::string note;
        ASSERT_EQ(node.ReadAttrString("test:note", &note), Y_OK);
        EXPECT_EQ(note, "kept in the store");
    }
    stop_team(fHost);
    fHost = -1;
    volume.Unmount();
}

TEST_F(PorterlyPeer, TypeAttributeUsedOnlyWhenValid)
{
    StartHost();
    Put(fSite + "/pic.gif", "GIF89a");
    Put(fSite + "/evil.html", "<p>");
    {
        YNode node((fSite + "/notes.txt").c_str());
        YNodeInfo info(&node);
        ASSERT_EQ(info.SetType("image/png"), Y_OK);
        YNode evil((fSite + "/evil.html").c_str());
        // Written straight as the attribute: the kit itself refuses such a type.
        const char bad[] = "text/html\r\nSet-Cookie: stolen=1";
        ASSERT_GE(evil.WriteAttr(Y_MIME_TYPE_ATTR, Y_MIME_STRING_TYPE, 0, bad, sizeof bad), 0);
    }
    EXPECT_NE(Curl("-I http://127.0.0.1/notes.txt").find("Content-type: image/png\r\n"), std::string::npos);
    EXPECT_NE(Curl("-I http://127.0.0.1/pic.gif").find("Content-type: image/gif\r\n"), std::string::npos);
    std::string evil = Curl("-I http://127.0.0.1/evil.html");
    EXPECT_NE(evil.find("Content-type: text/html\r\nContent-length: 3\r\n"), std::string::npos) << evil;
    EXPECT_EQ(evil.find("Set-Cookie"), std::string::npos);
}

TEST_F(PorterlyPeer, LogLines)
{
    StartHost();
    Curl("http://127.0.0.1/notes.txt");
    Curl("http://127.0.0.1/missing%25s.html");
    Curl("http://127.0.0.1/docs");
    const std::string stamp = R"(\[(Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4}\]: )";
    std::string site = std::regex_replace(fSite, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    std::regex expected(stamp + R"(Starting up\.\.\. done\.
)" + stamp + R"(\(127\.0\.0\.1\) Sending file: )" + site + R"(/notes\.txt
)" + stamp + R"(\(127\.0\.0\.1\) Error 404 File not found: missing%s\.html
)" + stamp + R"(\(127\.0\.0\.1\) Directory )" + site + R"(/docs has no index\.html\.  Sending directory listing\.
)");
    ASSERT_TRUE(wait_until([&] { return std::regex_match(read_file(fLog), expected); }, 20000000))
        << read_file(fLog);
}

TEST_F(PorterlyPeer, HeadTimeOutBoundsTheWholeHead)
{
    StartHost({"PORTERLY_HEAD_SECONDS=3"});
    // One byte a second never completes the head: the whole head, not each
    // receive, is bounded, so the reply comes after about 3 seconds.
    bigtime_t start = system_time();
    std::string reply = Out("(for i in $(seq 30); do printf G; sleep 1; done) | socat -t 1 - TCP:127.0.0.1:80");
    bigtime_t took = system_time() - start;
    EXPECT_EQ(reply, k501);
    EXPECT_LT(took, 25000000);
    // Silence: 501 as well.
    EXPECT_EQ(Out("sleep 10 | socat -t 1 - TCP:127.0.0.1:80"), k501);
}

TEST_F(PorterlyPeer, AHeadInPiecesEndsAtItsEmptyLine)
{
    StartHost();
    const char* const kServed = "HTTP/1.0 200 OK\r\n\r\nnotes\n";
    // The pieces of each request go a second apart: each is a receive of
    // its own.
    struct Case {
        std::vector<std::string> pieces;
        const char* reply;
    } cases[] = {
        {{"GET /notes.txt\r\n", "\r\n"}, kServed},
        {{"GET /notes.txt\r\n\r", "\n"}, kServed},
        {{"GET /notes.txt\n\r", "\r\n"}, kServed},
        {{"GET /notes.txt\n\r\r", "\n"}, kServed},
        {{"GET /notes.txt\n", "\r\r", "\r", "\n"}, kServed},
        {{"GET /notes.txt\r", "\n", "\r", "\n"}, kServed},
        {{"G", "ET /notes.tx", "t\r\nHost: a\r", "\n\r", "\n"}, kServed},
        {{"HEAD /notes.txt HTTP/1.0\n", "\r\r", "\n"},
            "HTTP/1.0 200 OK\r\nContent-type: text/plain\r\nContent-length: 6\r\nServer: Verdan/Porterly\r\n\r\n"},
    };
    for (const Case& c : cases) {
        std::string script;
        std::string shown;
        for (const std::string& piece : c.pieces) {
            std::string octal;
            for (unsigned char b : piece) {
                char code[8];
                snprintf(code, sizeof code, "\\%03o", b);
                octal += code;
            }
            script += (script.empty() ? "" : "; sleep 1; ") + std::string("printf '") + octal + "'";
            shown += "[" + std::regex_replace(std::regex_replace(piece, std::regex("\r"), "\\r"), std::regex("\n"), "\\n")
                + "]";
        }
        EXPECT_EQ(Out("(" + script + ") | socat -t 30 - TCP:127.0.0.1:80"), c.reply) << shown;
    }
}

TEST_F(PorterlyPeer, ReadersThatTakeNothingAreGivenUp)
{
    ASSERT_TRUE(NetNamespace::HaveProgram("slowhttptest")) << "slowhttptest is missing: install the package slowhttptest";
    // Larger than the most the kernel holds for one connection.
    std::string big(8 << 20, 'b');
    Put(fSite + "/big.bin", big);
    StartHost({"PORTERLY_HEAD_SECONDS=3"});
    // More readers than places in service, each with a window of a byte
    // and taking a byte now and then: their answers never get through.
    const int kReaders = PTServer::kMaxInService + 44;
    pid_t slow = StartSlowClients("-X -c " + std::to_string(kReaders) + " -r " + std::to_string(kReaders)
        + " -w 1 -y 1 -n 200 -z 1 -l 240 -u http://127.0.0.1/big.bin");
    ASSERT_TRUE(MoreConnectionsThan(PTServer::kMaxInService + 1, 60000000));
    // A reader that has taken nothing for the time-out is given up, and
    // its place goes to the next request (before, they were held for good
    // and nothing more was served).
    EXPECT_EQ(Curl("http://127.0.0.1/notes.txt"), "notes\n");
    // Every answer that stalled is closed: no connection stays with the
    // server.
    EXPECT_TRUE(wait_until([&] { return fNs.Run("test $(ss -tn state established '( sport = :80 )' | wc -l) -le 1") == 0; },
        60000000));
    // And a whole big file still goes to a reader that takes it.
    EXPECT_TRUE(Curl("http://127.0.0.1/big.bin") == big);
    fNs.Stop(slow);
}

TEST_F(PorterlyPeer, BodiesEqualNginx)
{
    ASSERT_TRUE(NetNamespace::HaveProgram("nginx")) << "nginx is missing: install the package nginx-light";
    StartHost();
    std::string conf = fDir + "/nginx.conf";
    Put(conf, "daemon off; master_process off; user root; pid " + fDir + "/nginx.pid; error_log " + fDir
            + "/nginx.err;\nevents {}\nhttp { access_log off; server { listen 127.0.0.1:8080; root " + fSite
            + "; } }\n");
    pid_t nginx = fNs.Spawn("exec nginx -c " + conf + " -p " + fDir);
    ASSERT_TRUE(wait_until([&] { return fNs.Run("ss -ltn | grep -q ':8080 '") == 0; }, 20000000))
        << read_file(fDir + "/nginx.err");
    for (int size : {0, 1023, 1024, 1025, 1 << 20}) {
        std::string name = "f" + std::to_string(size) + ".bin";
        std::string data;
        data.reserve(size);
        unsigned seed = (unsigned)size * 2654435761u + 1;
        for (int i = 0; i < size; i++) {
            seed = seed * 1103515245u + 12345u;
            data += (char)(seed >> 16);
        }
        Put(fSite + "/" + name, data);
        std::string ours = Curl("http://127.0.0.1/" + name);
        std::string theirs = Curl("http://127.0.0.1:8080/" + name);
        EXPECT_EQ(theirs.size(), (size_t)size);
        EXPECT_TRUE(ours == theirs) << name << ": " << ours.size() << " bytes against " << theirs.size();
        std::string head = Curl("-I http://127.0.0.1/" + name);
        EXPECT_NE(head.find("Content-length: " + std::to_string(size) + "\r\n"), std::string::npos);
    }
    fNs.Stop(nginx);
}

TEST_F(PorterlyPeer, SlowHeadersLeaveRoomForOthers)
{
    ASSERT_TRUE(NetNamespace::HaveProgram("slowhttptest")) << "slowhttptest is missing: install the package slowhttptest";
    StartHost();
    pid_t slow = StartSlowClients("-H -c 100 -r 100 -i 5 -l 30 -s 8192 -u http://127.0.0.1/");
    // Wait until the slow connections are open, then fetch a file.
    ASSERT_TRUE(MoreConnectionsThan(50, 20000000));
    bigtime_t start = system_time();
    EXPECT_EQ(Curl("http://127.0.0.1/notes.txt"), "notes\n");
    EXPECT_LT(system_time() - start, 10000000);
    fNs.Stop(slow);
}

TEST_F(PorterlyPeer, PartialHeadsHoldNoPlaceInService)
{
    ASSERT_TRUE(NetNamespace::HaveProgram("slowhttptest")) << "slowhttptest is missing: install the package slowhttptest";
    StartHost();
    // More idle connections with partial heads than there are places in
    // service, each sending a header line now and then.
    const int kIdle = PTServer::kMaxInService + 44;
    pid_t slow = StartSlowClients("-H -c " + std::to_string(kIdle) + " -r " + std::to_string(kIdle)
        + " -i 10 -l 120 -s 8192 -u http://127.0.0.1/");
    ASSERT_TRUE(MoreConnectionsThan(PTServer::kMaxInService + 1, 60000000));
    // A whole request is served beside them (before, it waited in the
    // backlog until the head time-out, 60 s, freed a place).
    EXPECT_EQ(Curl("http://127.0.0.1/notes.txt"), "notes\n");
    fNs.Stop(slow);
}

TEST_F(PorterlyPeer, OnlyRegularFilesAndLinksInsideTheFolderAreServed)
{
    mkfifo((fSite + "/pipe").c_str(), 0644);
    mkdir((fDir + "/outside").c_str(), 0755);
    Put(fDir + "/outside/secret.txt", kCanary);
    mkdir((fSite + "/piped").c_str(), 0755);
    mkfifo((fSite + "/piped/index.html").c_str(), 0644);
    ASSERT_EQ(symlink((fDir + "/canary.txt").c_str(), (fSite + "/out-file").c_str()), 0);
    ASSERT_EQ(symlink("../outside", (fSite + "/out-folder").c_str()), 0);
    ASSERT_EQ(symlink((fDir + "/canary.html").c_str(), (fSite + "/docs/index.html").c_str()), 0);
    ASSERT_EQ(symlink("notes.txt", (fSite + "/in-file").c_str()), 0);
    ASSERT_EQ(symlink((fSite + "/docs").c_str(), (fSite + "/in-folder").c_str()), 0);
    ASSERT_EQ(symlink("/nowhere", (fSite + "/dangling").c_str()), 0);
    StartHost();
    struct Case {
        const char* path;
        const char* body;   // null: 404
    } cases[] = {
        {"/pipe", nullptr},
        {"/piped/", nullptr},
        {"/out-file", nullptr},
        {"/out-folder/", nullptr},
        {"/out-folder/secret.txt", nullptr},
        {"/docs/", nullptr},   // its index.html points out of the folder
        {"/dangling", nullptr},
        {"/in-file", "notes\n"},
        {"/in-folder/x%20y.txt", "x\n"},
    };
    // Twice each, and more requests than workers would be stuck: a FIFO
    // holds none.
    for (int round = 0; round < 2; round++) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            for (const char* method : {"", "-I "}) {
                std::string reply = Curl(std::string("-i ") + method + "'http://127.0.0.1" + c.path + "'");
                EXPECT_EQ(reply.find(kCanary), std::string::npos) << reply;
                if (c.body == nullptr) {
                    EXPECT_EQ(reply.rfind("HTTP/1.0 404", 0), 0u) << method << reply;
                } else {
                    EXPECT_EQ(reply.rfind("HTTP/1.0 200", 0), 0u) << method << reply;
                    if (*method == '\0')
                        EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), c.body);
                }
            }
        }
    }
    EXPECT_EQ(Curl("http://127.0.0.1/notes.txt"), "notes\n");
}

// A web folder given through a volume's links is where the system means
// them to lead: one leading out of the root to a host folder serves
// nothing of it; one to the system's own folder serves that.
TEST_F(PorterlyPeer, AWebFolderThroughAVolumesLinksIsServedOnlyInsideTheRoot)
{
    ASSERT_TRUE(install_system_add_ons("kernel/file_systems", "file_systems/", {"ext2"}));
    OutsideFolder outside;
    ASSERT_FALSE(outside.path.empty());
    Put(outside.path + "/index.html", kCanary);
    Put(outside.path + "/secret.txt", kCanary);
    const std::string point = mount_image_with_links("LinkedSite", volume_links(outside.path), "/dev/disk/scsi/077");
    ASSERT_FALSE(HasFailure());
    Put(system_path("/boot/home/docs/index.html"), "home\n");
    struct Case {
        std::string folder, path;
        const char* body;   // null: 404
    } cases[] = {
        {point + "/out", "/", nullptr},
        {point + "/out", "/secret.txt", nullptr},
        {point + "/climb", "/secret.txt", nullptr},
        {point, "/out/secret.txt", nullptr},
        {point + "/home", "/", "home\n"},
        {point + "/home-up", "/index.html", "home\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " " + c.path);
        fHost = start_team(bin_path("porterly-host"), {"-d", c.folder, "-l", fLog});
        ASSERT_GE(fHost, 0);
        ASSERT_TRUE(wait_until([&] { return fNs.Run("ss -ltn | grep -q '0.0.0.0:80 '") == 0; }, 30000000))
            << "porterly-host does not listen";
        std::string reply = Curl("-i 'http://127.0.0.1" + c.path + "'");
        EXPECT_EQ(reply.find(kCanary), std::string::npos) << reply;
        if (c.body == nullptr)
            EXPECT_EQ(reply, k404);
        else
            EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), c.body) << reply;
        stop_team(fHost);
        fHost = -1;
        ASSERT_TRUE(wait_until([&] { return fNs.Run("ss -ltn | grep -q '0.0.0.0:80 '") != 0; }, 30000000));
    }
    EXPECT_EQ(unmount(point.c_str()), Y_OK);
}

namespace {

class CountHits : public GetHits {
public:
    void SetHits(int32 count) override { fLast = count; }
    std::atomic<int32> fLast {-1};
};

}   // namespace

TEST_F(PorterlyPeer, StartStopAndHits)
{
    PTLog log;
    LogToFile(&log);
    CountHits hits;
    {
        PTServer server;
        server.SetHitListener(&hits);
        server.SetWebFolder(fSite.c_str());
        ASSERT_TRUE(server.Start(32));
        EXPECT_TRUE(server.IsRunning());
        EXPECT_EQ(Curl("http://127.0.0.1/notes.txt"), "notes\n");
        EXPECT_EQ(Raw("POST / HTTP/1.0\r\n\r\n"), k501);
        EXPECT_EQ(Curl("http://127.0.0.1/missing"), "");
        EXPECT_TRUE(wait_until([&] { return hits.fLast == 3; }, 10000000));
        server.ClearHits();
        EXPECT_EQ(hits.fLast, 0);
        server.Stop();
        EXPECT_FALSE(server.IsRunning());
        EXPECT_NE(fNs.Run("curl -s --max-time 5 http://127.0.0.1/notes.txt > /dev/null"), 0);
        ASSERT_TRUE(server.Start(32));
        EXPECT_EQ(Curl("http://127.0.0.1/notes.txt"), "notes\n");
        EXPECT_EQ(server.Hits(), 1);
        // A changed folder applies to later connections.
        server.SetWebFolder((fSite + "/docs").c_str());
        EXPECT_EQ(Curl("http://127.0.0.1/x%20y.txt"), "x\n");
        // No folder: nothing is served.
        server.SetWebFolder(nullptr);
        EXPECT_EQ(Raw("GET /notes.txt HTTP/1.0\r\n\r\n"), k404);
    }
    gPTLog = nullptr;
    std::string text = read_file(fLog);
    EXPECT_NE(text.find("]: Shutting down.\n"), std::string::npos);
    EXPECT_NE(text.find("]: Starting up... done.\n"), std::string::npos);
}

TEST_F(PorterlyPeer, StopsAndStartsAgainAfterTheNetServerWasReplaced)
{
    PTLog log;
    LogToFile(&log);
    {
        PTServer server;
        server.SetWebFolder(fSite.c_str());
        ASSERT_TRUE(server.Start(32));
        EXPECT_EQ(Curl("http://127.0.0.1/notes.txt"), "notes\n");
        // Networking restarted: the listener outlives the server before.
        stop_team(fServices.NetServerTeam());
        ASSERT_EQ(fServices.StartNetServer(fNs.Name()), Y_OK);
        // Served on, each request (before, the second one was refused: the
        // listener had gone with the old server's channel).
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(Curl("http://127.0.0.1/notes.txt"), "notes\n") << i;
        server.Stop();
        EXPECT_FALSE(server.IsRunning());
        // Started again from the window's menu: it binds and serves (before,
        // the new socket was refused and "Can't start server." shown).
        ASSERT_TRUE(server.Start(32));
        EXPECT_EQ(Curl("http://127.0.0.1/notes.txt"), "notes\n");
        server.Stop();
    }
    gPTLog = nullptr;
    EXPECT_EQ(read_file(fLog).find("can't bind"), std::string::npos) << read_file(fLog);
}

TEST_F(PorterlyPeer, SecondServerCannotBind)
{
    StartHost();
    PTLog log;
    LogToFile(&log);
    {
        PTServer server;
        EXPECT_FALSE(server.Start(32));
        EXPECT_FALSE(server.IsRunning());
    }
    gPTLog = nullptr;
    EXPECT_NE(read_file(fLog).find("]: Starting up... can't bind to socket.\n"), std::string::npos);
}

TEST_F(PorterlyPeer, EndsOnATermSignalAfterTheNetServerWasRestartedUnderIt)
{
    StartHost();
    EXPECT_EQ(Curl("http://127.0.0.1/notes.txt"), "notes\n");
    // The net server is replaced: the listening socket went with it.
    stop_team(fServices.NetServerTeam());
    ASSERT_EQ(fServices.StartNetServer(fNs.Name()), Y_OK);
    ASSERT_EQ(send_signal(fHost, Y_SIGTERM), Y_OK);
    status_t exitValue = -1;
    EXPECT_EQ(wait_team(fHost, 60000000, &exitValue), Y_OK) << "porterly-host did not end";
    EXPECT_EQ(exitValue, 0);
    fHost = -1;
    EXPECT_NE(read_file(fLog).find("Shutting down."), std::string::npos);
}
