// The browser windows' logic that needs no display: the history chain,
// frame rectangles, status texts, the settings file, window placement, the
// texts and names the windows derive from URLs.

#include <gtest/gtest.h>

#include <testing/TestRoot.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <memory>
#include <string>
#include <vector>

#include "DownloadWindow.h"
#include "HTMLView.h"
#include "LinkHistory.h"
#include "LumbraGlobals.h"
#include "LumbraSettings.h"
#include "ProgressView.h"
#include "Protocol.h"
#include "YebDrawPort.h"
#include "frame/FrameList.h"
#include "url/URLParser.h"

using namespace verdan_test;

namespace {

std::vector<std::string> Chain(const LinkHistory& history)
{
    std::vector<std::string> urls;
    for (PageHistory* entry = history.First(); entry; entry = entry->NextEntry())
        urls.push_back(entry->URL());
    return urls;
}

struct HistoryStep {
    char op; // 'v' visit, 'b' back, 'f' forward
    const char* url;
};

struct HistoryCase {
    const char* name;
    std::vector<HistoryStep> steps;
    std::vector<std::string> chain;
    const char* current;
};

} // namespace

TEST(LinkHistoryTest, Chains)
{
    const HistoryCase cases[] = {
        {"back then a new page drops the forward entries",
            {{'v', "P1"}, {'v', "P2"}, {'v', "P3"}, {'b', nullptr}, {'v', "P4"}}, {"P1", "P2", "P4"}, "P4"},
        {"the search runs only backwards",
            {{'v', "P1"}, {'v', "P2"}, {'v', "P3"}, {'b', nullptr}, {'b', nullptr}, {'v', "P3"}}, {"P1", "P3"}, "P3"},
        {"a page found backwards becomes current, forward entries stay",
            {{'v', "P1"}, {'v', "P2"}, {'v', "P3"}, {'v', "P1"}}, {"P1", "P2", "P3"}, "P1"},
        {"forward after back", {{'v', "P1"}, {'v', "P2"}, {'b', nullptr}, {'f', nullptr}}, {"P1", "P2"}, "P2"},
        {"the same page twice is one entry", {{'v', "P1"}, {'v', "P1"}}, {"P1"}, "P1"},
    };
    for (const HistoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        LinkHistory history;
        for (const HistoryStep& step : c.steps) {
            if (step.op == 'v')
                history.Add(CString(step.url), nullptr, nullptr);
            else if (step.op == 'b')
                history.GoBack();
            else
                history.GoForward();
        }
        EXPECT_EQ(c.chain, Chain(history));
        ASSERT_NE(nullptr, history.Current());
        EXPECT_STREQ(c.current, history.Current()->URL());
    }
}

TEST(LinkHistoryTest, KeepsFifteenEntries)
{
    LinkHistory history;
    for (int i = 1; i <= 16; i++)
        history.Add(CString(("P" + std::to_string(i)).c_str()), nullptr, nullptr);
    std::vector<std::string> chain = Chain(history);
    ASSERT_EQ(15u, chain.size());
    EXPECT_EQ("P2", chain.front());
    EXPECT_EQ("P16", chain.back());
    EXPECT_TRUE(history.CanGoBack());
    EXPECT_FALSE(history.CanGoForward());
}

TEST(LinkHistoryTest, EntriesHoldTheirFrameList)
{
    auto* frames = new FrameList("http://host/set.html");
    {
        LinkHistory history;
        history.Add(CString("http://host/a.html"), "left", frames);
        EXPECT_EQ(2, frames->References());
    }
    EXPECT_EQ(1, frames->References());
    frames->Dereference();
}

namespace {

FrameItem* Item(FrameList* list, int32 size, bool percent, bool column = true)
{
    auto* item = new FrameItem;
    item->SetIsColumn(column);
    item->SetSize(size, percent);
    list->Add(item);
    return item;
}

} // namespace

TEST(FrameRectsTest, SizesAndPlaces)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int32, bool>> sizes; // -1: "*"
        bool columns;
        YRect rect;
        std::vector<std::pair<float, float>> spans; // left/top and right/bottom
    };
    const Case cases[] = {
        {"100, * and * in 400", {{100, false}, {-1, false}, {-1, false}}, true, YRect(0, 0, 400, 300),
            {{0, 99}, {100, 249}, {250, 399}}},
        {"25% and * in 401", {{25, true}, {-1, false}}, true, YRect(0, 0, 401, 300), {{0, 100}, {101, 400}}},
        {"rows 50 and * in 200", {{50, false}, {-1, false}}, false, YRect(0, 0, 300, 200), {{0, 49}, {50, 199}}},
        {"an offset rectangle", {{-1, false}, {-1, false}}, true, YRect(10, 20, 110, 80), {{10, 59}, {60, 109}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* list = new FrameList("u");
        for (auto [size, percent] : c.sizes)
            Item(list, size, percent, c.columns);
        std::vector<YRect> rects;
        HTMLView::SetupFrameRects(list, c.rect, rects);
        ASSERT_EQ(c.spans.size(), rects.size());
        for (size_t i = 0; i < rects.size(); i++) {
            SCOPED_TRACE(i);
            if (c.columns) {
                EXPECT_EQ(c.spans[i].first, rects[i].left);
                EXPECT_EQ(c.spans[i].second, rects[i].right);
                EXPECT_EQ(c.rect.top, rects[i].top);
                EXPECT_EQ(c.rect.bottom, rects[i].bottom);
            } else {
                EXPECT_EQ(c.spans[i].first, rects[i].top);
                EXPECT_EQ(c.spans[i].second, rects[i].bottom);
            }
        }
        list->Dereference();
    }
}

TEST(ProgressTextTest, Texts)
{
    struct Case {
        StoreStatus status;
        int32 done, expected;
        const char* text;
    };
    const Case cases[] = {
        {kStoreLoadingText, 20480, 40960, "Loading Text 20K (50%)"},
        {kStoreLoadingImages, 5000, 0, "Loading Images 5K"},
        {kStoreLoadingText, 1023, 0, "Loading Text 1023 bytes"},
        {kStoreLoadingText, 1024, 0, "Loading Text 1K"},
        {kStoreLoadingText, 1535, 0, "Loading Text 1K"},
        {kStoreLoadingText, 1536, 0, "Loading Text 2K"},
        {kStoreLoadingText, 1048576, 0, "Loading Text 1.0 MB"},
        {kStoreLoadingText, 1, 0, "Loading Text 1 byte"},
        {kStoreIdle, 10, 20, "Saving 10 bytes (50%)"},
        {kStoreLookingUp, 0, 0, "Looking up Host..."},
        {kStoreConnecting, 0, 0, "Connecting to Host..."},
        {kStoreWaiting, 0, 0, "Waiting for reply..."},
        {StoreStatus(5), 0, 0, " "},
        {kStoreComplete, 0, 0, " "},
        {kStoreUnusable, 0, 0, " "},
        {kStoreFailed, 0, 0, " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.text, ProgressView::StatusText(c.status, c.done, c.expected));
    }
}

class SettingsTest : public testing::Test {
protected:
    std::string fPath = root_path() + "/lumbra-settings";
};

TEST_F(SettingsTest, RoundTrip)
{
    SetHomePage("http://example.test/start.html");
    HTTP::UseProxy(true);
    FTP::UseProxy(true);
    HTTP::SetProxy("proxy.test", 3128);
    FTP::SetProxy("ftpproxy.test", 2121);
    SetFontsForEncoding(0, "DejaVu Serif", 14, "DejaVu Sans Mono", 11);
    SetFontsForEncoding(1, "IPAPGothic", 13, "IPAGothic", 12);
    SetDefaultWindowFrame(YRect(10, 20, 630, 470));
    WriteSettings(fPath);

    SetHomePage("");
    HTTP::UseProxy(false);
    FTP::UseProxy(false);
    HTTP::SetProxy("", 0);
    SetFontsForEncoding(0, "x", 9, "y", 9);
    SetDefaultWindowFrame(YRect(0, 0, 1, 1));
    ReadSettings(fPath);

    CString home, host;
    GetHomePage(home);
    EXPECT_STREQ("http://example.test/start.html", home.mStr);
    EXPECT_TRUE(HTTP::UsesProxy());
    EXPECT_TRUE(FTP::UsesProxy());
    int32_t port = 0;
    HTTP::GetProxySettings(host, &port);
    EXPECT_STREQ("proxy.test", host.mStr);
    EXPECT_EQ(3128, port);
    FTP::GetProxySettings(host, &port);
    EXPECT_STREQ("ftpproxy.test", host.mStr);
    EXPECT_EQ(2121, port);
    char proportional[64], fixed[64];
    int32_t proportionalSize, fixedSize;
    GetFontsForEncoding(1, proportional, &proportionalSize, fixed, &fixedSize);
    EXPECT_STREQ("IPAPGothic", proportional);
    EXPECT_EQ(13, proportionalSize);
    EXPECT_STREQ("IPAGothic", fixed);
    GetFontsForEncoding(0, proportional, &proportionalSize, fixed, &fixedSize);
    EXPECT_STREQ("DejaVu Serif", proportional);
    EXPECT_EQ(14, proportionalSize);
    EXPECT_EQ(11, fixedSize);
    EXPECT_EQ(YRect(10, 20, 630, 470), GetDefaultWindowFrame());
}

// Settings are never written into the old file: the new ones take its name
// whole, so a write cut short leaves the old settings. A reader holding the
// old file still reads them; the file keeps its permissions and nothing of
// the write is left beside it.
TEST_F(SettingsTest, AWriteReplacesTheFileWholeAndLeavesTheOldOneAlone)
{
    namespace fs = std::filesystem;
    const std::string folder = root_path() + "/lumbra-folder";
    fs::create_directories(folder);
    const std::string path = folder + "/Lumbra_settings";
    SetHomePage("http://example.test/old.html");
    WriteSettings(path);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    const std::string before = read_file(path);
    std::ifstream reader(path, std::ios::binary);
    ASSERT_TRUE(reader.good());
    SetHomePage("http://example.test/new.html");
    WriteSettings(path);
    std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, before) << "the old file was written into";
    EXPECT_NE(read_file(path).find("new.html"), std::string::npos) << read_file(path);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> {"Lumbra_settings"});
}

TEST_F(SettingsTest, DefaultsAndBadLines)
{
    struct Case {
        const char* name;
        const char* text; // null: no file
        const char* home;
        bool proxies;
        YRect frame;
    };
    const std::string longName(3000, 'a');
    const std::string longFamily = "1\nx\n0\nx 0\nx 0\n3000 12\n" + std::string(3000, 'f') + "\n5 12\nMono5\n";
    const Case cases[] = {
        {"no file", nullptr, "lumbra:Startup.html", false, YRect(90, 32, 702, 600)},
        {"empty home page", "1\n(null)\n0\nx 0\ny 0\n", "", false, YRect(90, 32, 702, 600)},
        {"a number that is not one", "1\nhome\nyes\n", "home", false, YRect(90, 32, 702, 600)},
        {"a frame line cut short", "1\nh\n0\n(null) 0\n(null) 0\n3 12\nabc\n3 12\nabc\n3 12\nabc\n3 12\nabc\n1 2",
            "h", false, YRect(90, 32, 702, 600)},
        {"a home page past 1024 bytes is cut", nullptr, nullptr, false, YRect(90, 32, 702, 600)},
        {"a frame line", "1\nh\n0\n(null) 0\n(null) 0\n3 12\nabc\n3 12\nabc\n3 12\nabc\n3 12\nabc\n10 20 630 470",
            "h", false, YRect(10, 20, 630, 470)},
        // Frames no window could have had: as if the line were unreadable.
        {"a frame of no numbers",
            "1\nh\n0\n(null) 0\n(null) 0\n3 12\nabc\n3 12\nabc\n3 12\nabc\n3 12\nabc\nnan nan nan nan", "h", false,
            YRect(90, 32, 702, 600)},
        {"a frame far larger than a screen",
            "1\nh\n0\n(null) 0\n(null) 0\n3 12\nabc\n3 12\nabc\n3 12\nabc\n3 12\nabc\n-50000 -50000 702 600", "h",
            false, YRect(90, 32, 702, 600)},
        {"a frame inside out",
            "1\nh\n0\n(null) 0\n(null) 0\n3 12\nabc\n3 12\nabc\n3 12\nabc\n3 12\nabc\n702 600 90 32", "h", false,
            YRect(90, 32, 702, 600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(fPath.c_str());
        SetDefaultWindowFrame(YRect(90, 32, 702, 600));
        if (c.text)
            std::ofstream(fPath) << c.text;
        if (!c.home) {
            std::ofstream(fPath) << "1\n" << longName << "\n0\n";
            ReadSettings(fPath);
            CString home;
            GetHomePage(home);
            EXPECT_EQ(1024, home.Length());
            continue;
        }
        ReadSettings(fPath);
        CString home;
        GetHomePage(home);
        EXPECT_STREQ(c.home, home.mStr ? home.mStr : "");
        EXPECT_EQ(c.proxies, HTTP::UsesProxy());
        EXPECT_EQ(c.frame, GetDefaultWindowFrame());
    }
    // A family name is consumed whole; only its first 63 bytes stay, and
    // the lines after it still read.
    std::ofstream(fPath) << longFamily;
    ReadSettings(fPath);
    char proportional[64], fixed[64];
    int32_t proportionalSize, fixedSize;
    GetFontsForEncoding(0, proportional, &proportionalSize, fixed, &fixedSize);
    EXPECT_EQ(std::string(63, 'f'), proportional);
    EXPECT_STREQ("Mono5", fixed);
}

TEST(WindowPlacementTest, CascadeAndMinimum)
{
    const YRect screen(0, 0, 1023, 767);
    struct Case {
        const char* name;
        YRect frame;
        std::vector<YRect> windows;
        YRect placed;
    };
    const Case cases[] = {
        {"a free place stays", YRect(90, 32, 702, 600), {}, YRect(90, 32, 702, 600)},
        {"a taken place moves 25 right and down", YRect(90, 32, 702, 500), {YRect(90, 32, 702, 500)},
            YRect(115, 57, 727, 525)},
        {"twice", YRect(90, 32, 500, 300), {YRect(90, 32, 500, 300), YRect(115, 57, 525, 325)},
            YRect(140, 82, 550, 350)},
        {"right and bottom stay 8 inside the screen", YRect(600, 500, 1200, 900), {}, YRect(600, 500, 1015, 759)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        YRect frame = c.frame;
        CascadeWindowFrame(frame, screen, c.windows);
        EXPECT_EQ(c.placed, frame);
    }
    // Every place taken: the walk stops.
    std::vector<YRect> all;
    for (int i = 0; i < 40; i++) {
        all.push_back(YRect(90 + 25 * i, 32 + 25 * i, 300, 300));
        all.push_back(YRect(140 + 25 * i, 32 + 25 * i, 300, 300));
    }
    YRect frame(90, 32, 300, 300);
    CascadeWindowFrame(frame, screen, all);

    YRect small(100, 100, 400, 200);
    EnforceMinimumFrame(small);
    EXPECT_EQ(YRect(16, 72, 400, 200), small);
}

TEST(URLTextTest, NamesAndShownURLs)
{
    const std::pair<const char*, const char*> names[] = {
        {"http://host/dir/", "untitled"}, {"http://host/file.zip", "file.zip"}, {"http://host/.", "untitled"},
        {"http://host/..", "untitled"}, {"http://host/a\x01z", "untitled"}, {"http://host/page.html", "page.html"},
    };
    for (auto [url, name] : names)
        EXPECT_EQ(name, HTMLView::SaveName(url)) << url;
    const std::pair<const char*, const char*> shown[] = {
        {"http://user:secret@host/x", "http://user:****@host/x"},
        {"ftp://anna:pw@ftp.host", "ftp://anna:****@ftp.host"},
        {"http://user@host/a:b@c", "http://user@host/a:b@c"},
        {"http://host:8080/x", "http://host:8080/x"},
    };
    for (auto [url, text] : shown)
        EXPECT_EQ(text, DisplayURL(url)) << url;
    EXPECT_EQ("Could not open 'http://u:****@h/'", FormatWithURL("Could not open '%s'", "http://u:pw@h/"));
    const std::pair<int64, const char*> sizes[] = {{1, "1 byte"}, {0, "0 bytes"}, {1023, "1023 bytes"},
        {1024, "1K"}, {1536, "2K"}, {1048576, "1.0 MB"}, {5 * 1048576 + 524288, "5.5 MB"}};
    for (auto [count, text] : sizes) {
        CString out;
        FormatByteSize(count, out);
        EXPECT_STREQ(text, out.mStr);
    }
}

TEST(URLTextTest, OpenLocationCompletion)
{
    const std::pair<const char*, const char*> cases[] = {
        {"ftp.host/pub", "ftp://ftp.host/pub"},
        {"host/page.html", "http://host/page.html"},
        {"http://already/x", "http://already/x"},
        {"lumbra:Startup.html", "lumbra:Startup.html"},
    };
    for (auto [typed, url] : cases) {
        CString text(typed);
        ASSERT_TRUE(ValidateURL(text));
        EXPECT_STREQ(url, text.mStr);
    }
    CString empty("");
    EXPECT_FALSE(ValidateURL(empty));
}

TEST(PrintBandsTest, Pages)
{
    // Bands of 720: a page of exactly n bands is n pages, not n + 1.
    const std::pair<int32, int32> cases[] = {{0, 0}, {100, 1}, {720, 1}, {1800, 3}, {2160, 3}, {2161, 4}};
    for (auto [height, pages] : cases)
        EXPECT_EQ(pages, HTMLView::PrintedPages(height, 720)) << height;
}

TEST(DownloadOpenTest, Actions)
{
    const std::string folder = root_path() + "/downloads";
    run_command("mkdir -p " + folder);
    auto file = [&](const char* name, const std::string& bytes, bool executable) {
        std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        chmod(path.c_str(), executable ? 0755 : 0644);
        return path;
    };
    using Action = DownloadWindow::OpenAction;
    const std::string text = file("page.txt", "plain text", false);
    const std::string elf = file("prog", std::string("\x7F" "ELF\x02\x01\x01", 7) + std::string(64, '\0'), false);
    const std::string script = file("run.sh", "#!/bin/sh\necho hi\n", true);
    const std::string peff = file("old", "Joy!peffpwpc and more", false);
    EXPECT_EQ(Action::ShowFolder, DownloadWindow::ChooseOpenAction(text.c_str(), false, false));
    EXPECT_EQ(Action::OpenInBrowser, DownloadWindow::ChooseOpenAction(text.c_str(), true, true));
    EXPECT_EQ(Action::Launch, DownloadWindow::ChooseOpenAction(text.c_str(), true, false));
    EXPECT_EQ(Action::ShowFolder, DownloadWindow::ChooseOpenAction(elf.c_str(), true, false));
    EXPECT_EQ(Action::ShowFolder, DownloadWindow::ChooseOpenAction(script.c_str(), true, false));
    EXPECT_EQ(Action::Nothing, DownloadWindow::ChooseOpenAction(peff.c_str(), true, false));
}
