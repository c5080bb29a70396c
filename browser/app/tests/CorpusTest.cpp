// Real pages through lbrender: the corpus of Debian's documentation packages
// against lynx and w3m, and the links against lynx's list.

#include <gtest/gtest.h>

#include <testing/TestRoot.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using verdan_test::bin_path;
using verdan_test::root_path;
using verdan_test::run_command;

const char* const kPages[] = {
    "/usr/share/doc/sqlite3/lang_select.html",
    "/usr/share/doc/sqlite3/datatype3.html",
    "/usr/share/doc/bash/bash.html",
    "/usr/share/debian-reference/ch07.en.html",
    "/usr/share/debian-reference/index.en.html",
};

std::string Quote(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void RequirePeers()
{
    for (auto [tool, package] : {std::pair{"/usr/bin/lynx", "lynx"}, std::pair{"/usr/bin/w3m", "w3m"},
             std::pair{"/usr/share/doc/sqlite3/lang_select.html", "sqlite3-doc"},
             std::pair{"/usr/share/doc/bash/bashref.html", "bash-doc"},
             std::pair{"/usr/share/debian-reference/ch07.en.html", "debian-reference-en"}}) {
        ASSERT_EQ(0, access(tool, R_OK)) << tool << " is missing: install the Debian package " << package;
    }
}

std::string Write(const std::string& name, const std::string& text)
{
    std::string path = root_path() + "/" + name;
    std::ofstream(path) << text;
    return path;
}

bool Ascii(const std::string& text)
{
    for (unsigned char c : text) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

} // namespace

TEST(CorpusTest, WordsComeInThePeersOrder)
{
    RequirePeers();
    const std::string rules = std::string(TEST_DATA_DIR) + "/corpus-differences.txt";
    const std::string script = std::string(TEST_DATA_DIR) + "/../compare_words.py";
    for (const char* page : kPages) {
        SCOPED_TRACE(page);
        int status = -1;
        std::string ours = run_command(bin_path("lbrender") + " --text 80 " + Quote(page), &status);
        ASSERT_EQ(0, status);
        std::string oursFile = Write("ours.txt", ours);
        for (auto [peer, command] : {std::pair{"lynx", "lynx -dump -nolist -width=80 "}, std::pair{"w3m", "w3m -dump -cols 80 "}}) {
            std::string dump = run_command(std::string(command) + Quote(page), &status);
            ASSERT_EQ(0, status) << peer;
            std::string peerFile = Write(std::string(peer) + ".txt", dump);
            std::string report = run_command(
                "python3 " + Quote(script) + " " + Quote(rules) + " " + peer + " " + oursFile + " " + peerFile, &status);
            EXPECT_EQ(0, status) << report;
        }
    }
}

// lynx lists the document's LINK elements first and resolves every HREF;
// links with bytes beyond ASCII are written differently (the engine reads
// pages as ISO 8859-1, lynx escapes them) and are left out on both sides.
TEST(CorpusTest, LinksEqualLynxsList)
{
    RequirePeers();
    for (const char* page : kPages) {
        SCOPED_TRACE(page);
        int status = -1;
        std::vector<std::string> ours = verdan_test::lines_of(run_command(bin_path("lbrender") + " --links " + Quote(page), &status));
        ASSERT_EQ(0, status);
        std::string listing = run_command("lynx -dump -listonly " + Quote(page), &status);
        std::vector<std::string> theirs;
        std::regex numbered(R"(^ *[0-9]+\. (.*)$)");
        for (const std::string& line : verdan_test::lines_of(listing)) {
            std::smatch m;
            if (std::regex_match(line, m, numbered))
                theirs.push_back(m[1]);
        }
        // The LINK elements: as many of lynx's first entries as the page has.
        std::string html = run_command("cat " + Quote(page));
        std::regex link(R"(<link[^>]*>)", std::regex::icase);
        std::regex stylesheet(R"(rel=.?stylesheet)", std::regex::icase);
        size_t links = 0;
        for (auto it = std::sregex_iterator(html.begin(), html.end(), link); it != std::sregex_iterator(); ++it) {
            std::string tag = it->str();
            if (tag.find("href") != std::string::npos && !std::regex_search(tag, stylesheet))
                links++;
        }
        ASSERT_LE(links, theirs.size());
        theirs.erase(theirs.begin(), theirs.begin() + long(links));
        ASSERT_EQ(theirs.size(), ours.size());
        int compared = 0;
        for (size_t i = 0; i < ours.size(); i++) {
            // Bytes beyond ASCII: the engine reads pages as ISO 8859-1, lynx
            // escapes them. "file:" with a relative path: lynx resolves it
            // against the page, the engine's URLs with a scheme are absolute.
            if (!Ascii(ours[i]) || theirs[i].find('%') != std::string::npos
                || (ours[i].compare(0, 7, "file://") == 0 && ours[i].compare(0, 8, "file:///") != 0))
                continue;
            compared++;
            // lynx writes a server URL without a path with "/".
            std::string mine = ours[i];
            size_t scheme = mine.find("://");
            if (scheme != std::string::npos && mine.find('/', scheme + 3) == std::string::npos)
                mine += "/";
            ASSERT_EQ(theirs[i], mine) << "link " << i;
        }
        EXPECT_GT(compared, int(ours.size() * 3 / 4));
    }
}
