// Downloads: pellamctl against nginx (sizes equal to curl's), a throttled
// store-server download killed at about 40% and resumed, numbered names;
// the manager in this process for defer, cancel, activate, descriptor
// files, a server that ignores the offset, replies without a length and
// error pages.

#include "manager/DownloadManager.h"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/stat.h>

#include "File.h"
#include "NodeInfo.h"
#include "Peers.h"
#include "YMessenger.h"
#include "ground/Kernel.h"
#include "ground/Status.h"
#include "installer/Alerts.h"
#include "installer/LogFile.h"
#include "installer/Settings.h"
#include <testing/Loopback.h>
#include <testing/Nginx.h>
#include <testing/TestRoot.h>

using namespace verdan_test;
namespace fs = std::filesystem;

namespace {

// Fills the file from a small generator, so the same size and seed give the same bytes in every
// run. The arithmetic wraps at 32 bits and each byte is bits 16 to 23 of x: with seed 0, x goes
// from 1 to 1103527590 and the first byte is 0xC6. Size 0 makes an empty file.
std::string write_random_file(const std::string& path, size_t size, unsigned seed)
{
    std::string data(size, '\0');
    uint32 x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; i++) {
        x = x * 1103515245u + 12345u;
        data[i] = (char)(x >> 16);
    }
    std::ofstream(path, std::ios::binary).write(data.data(), (std::streamsize)data.size());
    return path;
}

std::string file_type(const std::string& path)
{
    YNode node(path.c_str());
    YNodeInfo info(&node);
    char type[256] = "";
    info.GetType(type);
    return type;
}

// True when the file carries a flattened 'Url ' message without a "resume" field. The url is
// handed out before that last test, so it is set even if a "resume" field makes the result false;
// it is "" when the message has none.
bool has_download_info(const std::string& path, std::string* url)
{
    YNode node(path.c_str());
    attr_info info;
    if (node.GetAttrInfo(kDownloadInfoAttr, &info) != Y_OK || info.type != 'MSGG')
        return false;
    std::string data((size_t)info.size, '\0');
    node.ReadAttr(kDownloadInfoAttr, 'MSGG', 0, data.data(), data.size());
    YMessage request;
    if (request.Unflatten(data.data(), (ssize_t)data.size()) != Y_OK || request.what != 'Url ')
        return false;
    const char* u = "";
    request.FindString("url", &u);
    if (url)
        *url = u;
    return !request.HasData("resume");
}

// Gives each test a folder of files to serve, a download folder named in the settings, and a list
// of the alerts raised.
class DownloadTest : public NetServerSuite {
protected:
    void SetUp() override
    {
        fDownloads = root_path() + "/downloads";
        fFiles = root_path() + "/files";
        fs::create_directories(fFiles);
        if (!installer::gSettings)
            installer::gSettings = new installer::SettingsFile(false);
        // Removed first because AddString adds a further value to a name that has one. Save writes
        // the path out for pellamctl, which runs as a separate program.
        installer::gSettings->settings.RemoveName("download/path");
        installer::gSettings->settings.AddString("download/path", fDownloads.c_str());
        installer::gSettings->Save();
        installer::SetAlertHandler([this](const std::string& text, const std::vector<std::string>&) {
            std::lock_guard<std::mutex> g(fAlertLock);
            fAlerts.push_back(text);
            return 0;
        });
    }
    // The handler captures this fixture, so it has to go before the fixture does.
    void TearDown() override { installer::SetAlertHandler(nullptr); }

    std::string Pellamctl(const std::string& arguments, int* status)
    {
        // Error output joins the returned text. The arguments pass through the shell as they are,
        // so a caller quotes paths itself.
        return run_command(bin_path("pellamctl") + " " + arguments + " 2>&1", status);
    }

    std::string fDownloads;
    std::string fFiles;
    std::mutex fAlertLock;
    std::vector<std::string> fAlerts;
};

// The name is what follows the last slash, even one inside a query, and percent escapes stay as
// written. "." and ".." get a leading underscore and each control byte is replaced by one, so the
// result cannot stand for the folder itself or its parent. A URL ending in a slash gives an empty
// name.
TEST(DownloadNameTest, NamesStayPlainInsideTheFolder)
{
    // The literal with \x7f is split before the b because a hex escape takes in every hex digit
    // that follows.
    struct Case {
        const char* url;
        const char* name;
    } cases[] = {
        {"http://h/dir/a.pkg", "a.pkg"},
        {"http://h/dir/", ""},
        {"no-slash.pkg", "no-slash.pkg"},
        {"http://h/get?x=1/y.pkg", "y.pkg"},
        {"http://h/..", "_.."},
        {"http://h/.", "_."},
        {"http://h/a\x01\x1f\x7f" "b", "a___b"},
        {"http://h/%2e%2e", "%2e%2e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(DownloadFileName(c.url), c.name);
    }
    EXPECT_EQ(DownloadFileName(("http://h/" + std::string(400, 'n')).c_str()).size(), 251u);
    // A name of letters is cut between them: byte 251 is inside the 126th.
    std::string letters;
    // Each letter takes two bytes, so 125 whole ones fill 250 and the 251st byte would be half a
    // letter.
    for (int i = 0; i < 200; i++)
        letters += "\xC3\xBC";
    EXPECT_EQ(DownloadFileName(("http://h/" + letters).c_str()), letters.substr(0, 250));
}

TEST_F(DownloadTest, SizesFromNginxEqualCurls)
{
    ASSERT_TRUE(peers::have_program("/usr/bin/curl")) << "curl is missing: install the Debian package curl";
    // An empty file, a single byte, the sizes on either side of 8192, and one large file.
    const size_t sizes[] = {0, 1, 8191, 8192, 8193, 10 * 1024 * 1024};
    std::string urls;
    Nginx nginx;
    std::string error;
    ASSERT_TRUE(nginx.Start(root_path() + "/nginx", "", &error, "", fFiles)) << error;
    for (size_t size : sizes) {
        write_random_file(fFiles + "/f" + std::to_string(size) + ".pkg", size, (unsigned)size);
        urls += " http://127.0.0.1:" + std::to_string(nginx.Port()) + "/f" + std::to_string(size) + ".pkg";
    }
    int status = -1;
    std::string out = Pellamctl("download" + urls, &status);
    EXPECT_EQ(status, 0) << out;
    fs::create_directories(root_path() + "/curl");
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        std::string name = "f" + std::to_string(size) + ".pkg";
        std::string ours = fDownloads + "/" + name;
        EXPECT_NE(out.find("Completed " + ours + "\n"), std::string::npos) << out;
        std::string theirs = root_path() + "/curl/" + name;
        run_command("curl -s -o '" + theirs + "' http://127.0.0.1:" + std::to_string(nginx.Port()) + "/" + name);
        EXPECT_EQ(fs::file_size(ours), size);
        EXPECT_EQ(peers::sha256_of(ours), peers::sha256_of(theirs));
        EXPECT_EQ(file_type(ours), kPackageType);
        EXPECT_TRUE(has_download_info(ours, nullptr));
    }
    // The mode is 0755. SetUp does not create this folder, so the mode comes from the download.
    EXPECT_EQ(fs::status(fDownloads).permissions() & fs::perms::all,
        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
            | fs::perms::others_exec);
    // The log has a kind 9 entry per download.
    installer::LogFile log;
    int downloaded = 0;
    while (auto entry = log.NextEntry()) {
        if (entry->what == installer::kLogDownloaded)
            downloaded++;
    }
    // One for each of the six sizes, the empty file included. Counted before the repeats below,
    // which are downloads too.
    EXPECT_EQ(downloaded, 6);
    // The same name again is numbered.
    std::string again = " http://127.0.0.1:" + std::to_string(nginx.Port()) + "/f1.pkg";
    // f1.pkg exists from the first run, so the two repeats in one command take .1 and .2.
    out = Pellamctl("download" + again + again, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Completed " + fDownloads + "/f1.pkg.1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Completed " + fDownloads + "/f1.pkg.2\n"), std::string::npos) << out;
}

// Kills pellamctl part way and lets a second process finish the file. At 150000 bytes a second the
// 614400 bytes take about four seconds, which leaves time to stop the download after the mark of
// 245760 bytes.
TEST_F(DownloadTest, KilledAtFortyPercentAndResumed)
{
    const size_t size = 600 * 1024;
    write_random_file(fFiles + "/slow.pkg", size, 7);
    peers::StoreServer store;
    ASSERT_TRUE(store.Start(fFiles, {"--rate", "150000"}));
    std::string url = "http://" + store.Url() + "/slow.pkg";
    std::string partial = fDownloads + "/slow.pkg";
    team_id team = start_team(bin_path("pellamctl"), {"download", url});
    ASSERT_GE(team, 0);
    ASSERT_TRUE(wait_until(
        [&] {
            std::error_code e;
            return fs::exists(partial, e) && fs::file_size(partial, e) >= size * 4 / 10;
        },
        60000000));
    stop_team(team);
    uintmax_t kept = fs::file_size(partial);
    ASSERT_LT(kept, size);
    EXPECT_EQ(file_type(partial), kPartialType);
    std::string stored;
    // The resume command below gets only a path, so the URL has to come from this attribute.
    EXPECT_TRUE(has_download_info(partial, &stored));
    EXPECT_EQ(stored, url);

    int status = -1;
    std::string out = Pellamctl("resume '" + partial + "'", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "Completed " + partial + "\n");
    // Taken before curl runs, whose own request would be counted too.
    auto requests = store.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // 27 characters reach just past the request line, which shows that the first request has no
    // offset.
    EXPECT_EQ(requests[0].substr(0, 27), "GET /slow.pkg HTTP/1.0\r\nUse");
    // 18 characters before the offset and 9 after it make the 27 added to its digits. The offset
    // must equal the size left by the kill.
    EXPECT_EQ(requests[1].substr(0, 27 + std::to_string(kept).size()),
        "GET /slow.pkg?off=" + std::to_string(kept) + " HTTP/1.0");
    // The whole reply as curl gets it (the store appends its trailer).
    std::string theirs = root_path() + "/slow.curl";
    run_command("curl -s -o '" + theirs + "' " + url);
    EXPECT_EQ(peers::sha256_of(partial), peers::sha256_of(theirs));
    EXPECT_EQ(file_type(partial), kPackageType);
    EXPECT_TRUE(has_download_info(partial, nullptr));
}

// The download window's place in this process: the last report per item.
class Watcher : public YLooper {
public:
    Watcher() : YLooper("download watcher") {}
    // Runs in the looper's thread while the tests read from theirs, so everything recorded is
    // written under fLock.
    void MessageReceived(YMessage* message) override
    {
        if (message->what != kMsgStatus) {
            YLooper::MessageReceived(message);
            return;
        }
        std::lock_guard<std::mutex> g(fLock);
        int32 id, state;
        int64 done = 0;
        message->FindInt32("id", &id);
        message->FindInt32("status", &state);
        message->FindInt64("bytesdone", &done);
        states[id] = state;
        // Progress reports may repeat a state; only a change is stored, so a test can compare the
        // whole history exactly.
        if (history[id].empty() || history[id].back() != state)
            history[id].push_back(state);
        bytes[id] = done;
        reports++;
        type_code type;
        int32 count = 0;
        if (message->HasData("refs")) {
            message->GetInfo("id", &type, &count);
            entries.push_back(count);
        }
    }
    // -1 means the item was never reported. The count check keeps the lookup from adding an entry
    // for it.
    int32 State(int32 id)
    {
        std::lock_guard<std::mutex> g(fLock);
        return states.count(id) ? states[id] : -1;
    }
    int64 Bytes(int32 id)
    {
        std::lock_guard<std::mutex> g(fLock);
        return bytes.count(id) ? bytes[id] : -1;
    }
    // Guards the maps and lists below. It is not recursive, so a test that holds it must not call
    // State or Bytes.
    std::mutex fLock;
    std::map<int32, int32> states;
    std::map<int32, std::vector<int32>> history;   // the states reported, each change once
    std::map<int32, int64> bytes;
    std::vector<int32> entries;   // "id" values per report
    int32 reports = 0;
};

// Runs a DownloadManager and a Watcher as loopers for the length of a test.
struct Manager {
    // Without a window the watcher runs but gets no reports until it is
    // set as the window.
    explicit Manager(bool withWindow = true)
    {
        watcher = new Watcher;
        watcher->Run();
        manager = new DownloadManager;
        if (withWindow)
            manager->SetWindow(YMessenger(watcher));
        manager->Run();
    }
    ~Manager()
    {
        // Quit needs the looper locked and deletes the object, so there is no delete here. The
        // manager goes first because it sends to the watcher.
        if (manager->Lock())
            manager->Quit();
        if (watcher->Lock())
            watcher->Quit();
    }
    void Post(uint32 what, int32 id)
    {
        YMessage m(what);
        m.AddInt32("id", id);
        manager->PostMessage(&m);
    }
    Watcher* watcher;
    DownloadManager* manager;
};

// Takes three items through the queue: the first is deferred and later resumed, the second is
// cancelled while it runs, and the third completes. At 100000 bytes a second a file of 409600
// bytes takes about four seconds, long enough for the commands to arrive while it is active.
TEST_F(DownloadTest, DeferCancelAndActivate)
{
    const size_t size = 400 * 1024;
    write_random_file(fFiles + "/one.pkg", size, 1);
    write_random_file(fFiles + "/two.pkg", size, 2);
    write_random_file(fFiles + "/three.pkg", 1000, 3);
    peers::StoreServer store;
    ASSERT_TRUE(store.Start(fFiles, {"--rate", "100000"}));
    Manager m;
    YMessage urls(kMsgUrl);
    for (const char* name : {"one.pkg", "two.pkg", "three.pkg"})
        urls.AddString("url", ("http://" + store.Url() + "/" + name).c_str());
    m.manager->PostMessage(&urls);
    // Ids count up from 0 in the order of the URLs. Bytes above 0 mean that data has arrived, so
    // there is a partial file to keep.
    ASSERT_TRUE(wait_until([&] { return m.watcher->State(0) == kDownloadActive && m.watcher->Bytes(0) > 0; },
        30000000));
    EXPECT_EQ(m.watcher->State(1), kDownloadQueued);
    EXPECT_EQ(m.watcher->State(2), kDownloadQueued);
    // Deferring keeps the partial file and starts the next one.
    m.Post(kMsgDefer, 0);
    ASSERT_TRUE(wait_until([&] { return m.watcher->State(1) == kDownloadActive; }, 30000000));
    EXPECT_EQ(m.watcher->State(0), kDownloadDeferred);
    std::string one = fDownloads + "/one.pkg";
    EXPECT_EQ(file_type(one), kPartialType);
    // The worker stopped at once (the server sends for four seconds).
    EXPECT_LT(fs::file_size(one), size / 2);
    // 'GetA' reports the queue: the k-th message carries the first k items.
    {
        std::lock_guard<std::mutex> g(m.watcher->fLock);
        m.watcher->entries.clear();
    }
    m.manager->PostMessage(kMsgGetAll);
    ASSERT_TRUE(wait_until(
        [&] {
            std::lock_guard<std::mutex> g(m.watcher->fLock);
            return m.watcher->entries.size() >= 3;
        },
        10000000));
    {
        std::lock_guard<std::mutex> g(m.watcher->fLock);
        EXPECT_EQ(std::vector<int32>(m.watcher->entries.begin(), m.watcher->entries.begin() + 3),
            (std::vector<int32> {1, 2, 3}));
    }
    // Cancelling deletes the partial file once the worker has ended.
    ASSERT_TRUE(wait_until([&] { return m.watcher->Bytes(1) > 0; }, 30000000));
    // The status code Y_CANCELED serves as the message code here, with the item's id inside.
    m.Post((uint32)Y_CANCELED, 1);
    ASSERT_TRUE(wait_until([&] { return !fs::exists(fDownloads + "/two.pkg"); }, 30000000));
    ASSERT_TRUE(wait_until([&] { return m.watcher->State(2) == kDownloadCompleted; }, 30000000));
    // Activating the deferred item resumes it from its partial file.
    m.Post(kMsgActivate, 0);
    ASSERT_TRUE(wait_until([&] { return m.watcher->State(0) == kDownloadCompleted; }, 60000000));
    std::string theirs = root_path() + "/one.curl";
    run_command("curl -s -o '" + theirs + "' http://" + store.Url() + "/one.pkg");
    EXPECT_EQ(peers::sha256_of(one), peers::sha256_of(theirs));
    bool resumed = false;
    // curl's request has no offset, so it cannot satisfy this check. rfind with position 0 tests
    // for a prefix.
    for (const std::string& r : store.Requests())
        resumed |= r.rfind("GET /one.pkg?off=", 0) == 0;
    EXPECT_TRUE(resumed);
    // An unknown id does nothing.
    m.Post(kMsgActivate, 99);
    EXPECT_EQ(m.watcher->State(1), kDownloadCanceled);
}

// "Activate" on a download that runs changes nothing: it goes on and ends
// completed, and the one queued behind it follows.
TEST_F(DownloadTest, ActivatingARunningDownloadChangesNothing)
{
    // About two seconds of sending at this rate, so the item is still active when it is activated
    // again.
    const size_t size = 200 * 1024;
    write_random_file(fFiles + "/slow.pkg", size, 4);
    write_random_file(fFiles + "/next.pkg", 1000, 5);
    peers::StoreServer store;
    ASSERT_TRUE(store.Start(fFiles, {"--rate", "100000"}));
    Manager m;
    YMessage urls(kMsgUrl);
    for (const char* name : {"slow.pkg", "next.pkg"})
        urls.AddString("url", ("http://" + store.Url() + "/" + name).c_str());
    m.manager->PostMessage(&urls);
    ASSERT_TRUE(wait_until([&] { return m.watcher->State(0) == kDownloadActive && m.watcher->Bytes(0) > 0; },
        30000000));
    m.Post(kMsgActivate, 0);
    m.Post(kMsgActivate, 1);
    ASSERT_TRUE(wait_until([&] { return m.watcher->State(1) == kDownloadCompleted; }, 60000000))
        << m.watcher->State(0) << " " << m.watcher->State(1);
    EXPECT_EQ(m.watcher->State(0), kDownloadCompleted);
    std::string theirs = root_path() + "/slow.curl";
    run_command("curl -s -o '" + theirs + "' http://" + store.Url() + "/slow.pkg");
    EXPECT_EQ(peers::sha256_of(fDownloads + "/slow.pkg"), peers::sha256_of(theirs));
    // Locked after the State calls above, which take the same mutex. A restart would show as a
    // further entry in the exact lists below.
    std::lock_guard<std::mutex> g(m.watcher->fLock);
    EXPECT_EQ(m.watcher->history[0], (std::vector<int32> {kDownloadQueued, kDownloadActive, kDownloadCompleted}));
    EXPECT_EQ(m.watcher->history[1], (std::vector<int32> {kDownloadQueued, kDownloadActive, kDownloadCompleted}));
}

TEST_F(DownloadTest, DescriptorFilesQueueTheirUrls)
{
    write_random_file(fFiles + "/d1.pkg", 3000, 4);
    write_random_file(fFiles + "/d2.pkg", 5000, 5);
    peers::StoreServer store;
    ASSERT_TRUE(store.Start(fFiles));
    std::string descriptor = root_path() + "/get.vdwn";
    // The lines end in CR LF, CR and LF in turn, and the key appears as "URL: " with a space and
    // "url:" without. The temporary stream closes at the end of the statement, so the file is
    // complete before the manager is told of it.
    std::ofstream(descriptor) << "URL: http://" << store.Url() << "/d1.pkg\r\nname: ignored\r"
                              << "url:http://" << store.Url() << "/d2.pkg\n";
    Manager m;
    YMessage open(kMsgNewDownload);
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(descriptor.c_str(), &ref), Y_OK);
    open.AddRef("refs", &ref);
    m.manager->PostMessage(&open);
    ASSERT_TRUE(wait_until(
        [&] { return m.watcher->State(0) == kDownloadCompleted && m.watcher->State(1) == kDownloadCompleted; },
        30000000));
    EXPECT_FALSE(fs::exists(descriptor));
    EXPECT_EQ(fs::file_size(fDownloads + "/d2.pkg"), 5000u + 17u);   // the file and the trailer "sid: d2"
    // No third item exists, so the "name" line was skipped.
    EXPECT_EQ(m.watcher->State(2), -1);
}

// nginx serves the whole file whatever the query says, so a resumed request gets all bytes from
// the start. At the limit of 60k a second the 300 KiB take about five seconds, which leaves time
// to defer.
TEST_F(DownloadTest, NginxIgnoringTheOffsetRestartsCleanly)
{
    const size_t size = 300 * 1024;
    write_random_file(fFiles + "/big.pkg", size, 9);
    Nginx nginx;
    std::string error;
    ASSERT_TRUE(nginx.Start(root_path() + "/nginx", "    limit_rate 60k;", &error, "", fFiles)) << error;
    Manager m;
    YMessage urls(kMsgUrl);
    urls.AddString("url", ("http://127.0.0.1:" + std::to_string(nginx.Port()) + "/big.pkg").c_str());
    m.manager->PostMessage(&urls);
    ASSERT_TRUE(wait_until([&] { return m.watcher->Bytes(0) > 20000; }, 30000000));
    m.Post(kMsgDefer, 0);
    ASSERT_TRUE(wait_until([&] { return m.watcher->State(0) == kDownloadDeferred; }, 30000000));
    std::string file = fDownloads + "/big.pkg";
    uintmax_t partial = fs::file_size(file);
    EXPECT_GT(partial, 0u);
    m.Post(kMsgActivate, 0);
    ASSERT_TRUE(wait_until([&] { return m.watcher->State(0) == kDownloadCompleted; }, 60000000));
    // Appending the full reply to the kept part would give too much: with 60000 bytes kept, 367200
    // instead of 307200.
    EXPECT_EQ(fs::file_size(file), size);
    EXPECT_EQ(peers::sha256_of(file), peers::sha256_of(fFiles + "/big.pkg"));
    // The log shows that the offset was asked for, so the right size does not come from a plain
    // new request.
    EXPECT_NE(read_file(nginx.AccessLog()).find("GET /big.pkg?off=" + std::to_string(partial)), std::string::npos);
}

TEST_F(DownloadTest, RepliesWithoutLengthAndErrorPages)
{
    // The raw string keeps the backslashes, so the JSON holds \r\n escapes that become line ends
    // when it is parsed. The store sends these replies as they stand.
    std::ofstream(fFiles + "/catalog.json") << R"({"raw": {
        "/nolength.pkg": "HTTP/1.0 200 OK\r\nContent-Type: x\r\n\r\nbody without a length",
        "/short.pkg": "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly a part"}})";
    peers::StoreServer store;
    ASSERT_TRUE(store.Start(fFiles));
    Manager m;
    YMessage urls(kMsgUrl);
    for (const char* name : {"nolength.pkg", "missing.pkg", "short.pkg"})
        urls.AddString("url", ("http://" + store.Url() + "/" + name).c_str());
    m.manager->PostMessage(&urls);
    // With no length given, the closing of the connection ends the body, and that counts as
    // complete.
    ASSERT_TRUE(wait_until([&] { return m.watcher->State(0) == kDownloadCompleted; }, 30000000));
    EXPECT_EQ(read_file(fDownloads + "/nolength.pkg"), "body without a length");
    ASSERT_TRUE(wait_until([&] { return m.watcher->State(1) == kDownloadError; }, 30000000));
    EXPECT_TRUE(fs::exists(fDownloads + "/missing.pkg"));
    {
        std::lock_guard<std::mutex> g(fAlertLock);
        ASSERT_FALSE(fAlerts.empty());
        EXPECT_EQ(fAlerts.back(), "404 Not Found\n\nNot Found\n\nThe file missing.pkg is not here.");
    }
    // A failed worker's end starts the next one: cut short, it fails too.
    ASSERT_TRUE(wait_until([&] { return m.watcher->State(2) == kDownloadError; }, 30000000));
    // 11 of the promised 100 bytes arrived; they are kept and the file stays typed as partial.
    EXPECT_EQ(read_file(fDownloads + "/short.pkg"), "only a part");
    EXPECT_EQ(file_type(fDownloads + "/short.pkg"), kPartialType);
}

}   // namespace

namespace {

// The application's place: what the manager sends it.
class AppStandIn : public YLooper {
public:
    AppStandIn() : YLooper("application stand-in") {}
    // Records every message code and the leaf name of a "refs" entry, if there is one. Nothing is
    // passed on to YLooper.
    void MessageReceived(YMessage* message) override
    {
        std::lock_guard<std::mutex> g(fLock);
        whats.push_back(message->what);
        entry_ref ref;
        if (message->FindRef("refs", &ref) == Y_OK)
            refs.push_back(ref.name ? ref.name : "");
    }
    bool Has(uint32 what)
    {
        std::lock_guard<std::mutex> g(fLock);
        return std::find(whats.begin(), whats.end(), what) != whats.end();
    }
    std::mutex fLock;
    std::vector<uint32> whats;
    std::vector<std::string> refs;
};

TEST_F(DownloadTest, CompletedPackagesOpenWithFlagTwo)
{
    write_random_file(fFiles + "/open.pkg", 2000, 11);
    peers::StoreServer store;
    ASSERT_TRUE(store.Start(fFiles));
    installer::gSettings->settings.RemoveName("download/flags");
    // Changed in memory without Save, since the manager runs in this process. gSettings outlives
    // the test, so the value is set to 1 at the end for those that follow.
    installer::gSettings->settings.AddInt32("download/flags", 3);
    AppStandIn* app = new AppStandIn;
    app->Run();
    {
        Manager m;
        m.manager->SetApplication(YMessenger(app));
        YMessage urls(kMsgUrl);
        urls.AddString("url", ("http://" + store.Url() + "/open.pkg").c_str());
        m.manager->PostMessage(&urls);
        ASSERT_TRUE(wait_until([&] { return app->Has(Y_REFS_RECEIVED); }, 30000000));
        // Has takes fLock itself, so it is called before the guard below.
        EXPECT_TRUE(app->Has(kMsgShowDownloads));
        std::lock_guard<std::mutex> g(app->fLock);
        EXPECT_EQ(app->refs, std::vector<std::string> {"open.pkg"});
    }
    installer::gSettings->settings.RemoveName("download/flags");
    installer::gSettings->settings.AddInt32("download/flags", 1);
    if (app->Lock())
        app->Quit();
}

// The window opens after its download has started (through the
// application): a download that ends first still gets its row from the
// window's 'GetA', and is forgotten then. With a window open a finished
// download is forgotten at once.
TEST_F(DownloadTest, ADownloadEndedBeforeItsWindowOpenedIsShownThere)
{
    write_random_file(fFiles + "/early.pkg", 2000, 12);
    write_random_file(fFiles + "/later.pkg", 2000, 13);
    peers::StoreServer store;
    ASSERT_TRUE(store.Start(fFiles));
    Manager m(false);
    YMessage urls(kMsgUrl);
    urls.AddString("url", ("http://" + store.Url() + "/early.pkg").c_str());
    m.manager->PostMessage(&urls);
    // True once the finished file has its package type and no item is active. The type alone could
    // be set while the worker is still ending, and before the start there is no active item
    // either, so both are needed. Lock keeps the manager's thread out while its state is read.
    auto ended = [&](const std::string& name) {
        if (file_type(fDownloads + "/" + name) != kPackageType || !m.manager->Lock())
            return false;
        bool running = m.manager->HasActiveItem();
        m.manager->Unlock();
        return !running;
    };
    ASSERT_TRUE(wait_until([&] { return ended("early.pkg"); }, 30000000));
    EXPECT_EQ(m.watcher->State(0), -1);

    // The manager is running by now, so its window is changed under its lock.
    ASSERT_TRUE(m.manager->Lock());
    m.manager->SetWindow(YMessenger(m.watcher));
    m.manager->Unlock();
    m.manager->PostMessage(kMsgGetAll);
    ASSERT_TRUE(wait_until([&] { return m.watcher->State(0) == kDownloadCompleted; }, 30000000));
    {
        std::lock_guard<std::mutex> g(m.watcher->fLock);
        EXPECT_EQ(m.watcher->entries, std::vector<int32> {1});
        EXPECT_EQ(m.watcher->bytes[0], (int64)fs::file_size(fDownloads + "/early.pkg"));
    }
    // A looper holds its lock while it handles a message, so this waits until the request for all
    // items is done; the watcher may have its report earlier.
    ASSERT_TRUE(m.manager->Lock());
    EXPECT_EQ(m.manager->CountItems(), 0);
    m.manager->Unlock();

    YMessage more(kMsgUrl);
    more.AddString("url", ("http://" + store.Url() + "/later.pkg").c_str());
    m.manager->PostMessage(&more);
    ASSERT_TRUE(wait_until([&] { return ended("later.pkg"); }, 30000000));
    // The second download gets id 1 although the list was empty: the id of a forgotten item is not
    // used again.
    ASSERT_TRUE(wait_until([&] { return m.watcher->State(1) == kDownloadCompleted; }, 30000000));
    ASSERT_TRUE(m.manager->Lock());
    EXPECT_EQ(m.manager->CountItems(), 0);
    m.manager->Unlock();
}

}   // namespace

namespace {

// Runs good and broken replies through one pellamctl command, so a failure must not stop the
// downloads after it. For each catalog case it checks the printed line, the file's type and, where
// given, the bytes on disk.
TEST_F(DownloadTest, EveryFailedDownloadSaysWhyAndNoneIsCompletedShort)
{
    // 5010 characters in all, well over the 1023 that the error message gives as the limit.
    std::string longHeader = "X-Filler: " + std::string(5000, 'h');
    // A null line means the download completes, a null saved leaves the contents unchecked, and an
    // empty reply stays out of the catalog, so the store answers 404.
    struct Case {
        const char* name;
        // 4294967301 is 2 to the 32nd plus 5: kept in 32 bits it would become 5, and the five
        // bytes of "hello" would pass for the whole file. The row of nines does not fit in 64 bits
        // either.
        std::string reply;
        const char* line;   // pellamctl's line after the path
        // Chunk sizes are hexadecimal: 10 announces 16 bytes, of which the 6 of " world" arrive.
        // In the good chunked reply the extension ";x=y" and the trailer "T: z" are left out of
        // the file. Data received before a cut stays; a reply rejected by its headers leaves an
        // empty file.
        const char* saved;  // the file's bytes afterwards
    } cases[] = {
        {"big.pkg", "HTTP/1.0 200 OK\r\nContent-Length: 4294967301\r\n\r\nhello",
            ": cut off at 5 of 4294967301 bytes", "hello"},
        {"huge.pkg", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nhello",
            ": bad reply: Content-Length too large \"99999999999999999999\"", ""},
        {"negative.pkg", "HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\nhello",
            ": bad reply: bad Content-Length \"-5\"", ""},
        {"longheader.pkg", "HTTP/1.0 200 OK\r\n" + longHeader + "\r\nContent-Length: 5\r\n\r\nhello",
            ": bad reply: a header line is longer than 1023 bytes", ""},
        {"short.pkg", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly a part", ": cut off at 11 of 100 bytes",
            "only a part"},
        {"chunked.pkg",
            "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;x=y\r\n world\r\n0\r\nT: z\r\n\r\n",
            nullptr, "hello world"},
        {"chunkcut.pkg", "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n10\r\n world",
            ": cut off inside the chunked reply", "hello world"},
        {"chunkjunk.pkg", "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n",
            ": broken chunked reply", ""},
        {"missing.pkg", "", ": HTTP status 404", nullptr},
    };
    std::string catalog = R"({"raw": {)";
    std::string urls;
    bool first = true;
    // JSON strings cannot hold bare line ends, quotes or single backslashes, so these are escaped.
    // Other control characters do not occur in the replies.
    auto json = [](const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '"' || c == '\\')
                out += '\\';
            if (c == '\r')
                out += "\\r";
            else if (c == '\n')
                out += "\\n";
            else
                out += c;
        }
        return out;
    };
    for (const Case& c : cases) {
        if (!c.reply.empty()) {
            catalog += std::string(first ? "" : ",") + "\"/" + c.name + "\": \"" + json(c.reply) + "\"";
            first = false;
        }
    }
    std::ofstream(fFiles + "/catalog.json") << catalog + "}}";
    peers::StoreServer store;
    ASSERT_TRUE(store.Start(fFiles));
    for (const Case& c : cases)
        urls += " http://" + store.Url() + "/" + c.name;
    // And a server that is not there.
    std::string refused = "127.0.0.1:" + std::to_string(free_loopback_port());
    urls += " http://" + refused + "/refused.pkg";
    int status = -1;
    std::string out = Pellamctl("download" + urls, &status);
    // One failure is enough for status 1, although chunked.pkg completes.
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("Error " + fDownloads + "/refused.pkg: cannot connect to " + refused + ": Connection refused\n"),
        std::string::npos) << out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = fDownloads + "/" + c.name;
        // The newline added in the search pins the end of the line, so a longer message would not
        // match.
        std::string expected = c.line ? std::string("Error ") + path + c.line : "Completed " + path;
        EXPECT_NE(out.find(expected + "\n"), std::string::npos) << out;
        if (c.saved) {
            EXPECT_EQ(read_file(path), c.saved);
        }
        EXPECT_EQ(file_type(path), c.line ? kPartialType : kPackageType);
    }
}

}   // namespace
