// The sniffer against the peers that users know: a corpus made here (headers
// written by python, real gzip, zip and tar files, a real ELF executable) is
// typed by "rosterctl type" and compared with file(1) and shared-mime-info
// (through gio). Where the rules overlap the answers agree, up to spellings
// listed here; where the rules say otherwise they differ.

#include "RegistrarTestSupport.h"

#include "MimeType.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

using namespace registrar_test;

namespace {

std::string run(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, got);
    pclose(pipe);
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return output;
}

bool have(const char* tool)
{
    return run(std::string("command -v ") + tool + " 2>/dev/null").size() > 0;
}

// Our spelling and the peers' spellings of the same type.
const std::map<std::string, std::set<std::string>> kAliases = {
    {"application/x-gzip", {"application/gzip"}},
    {"audio/x-midi", {"audio/midi"}},
    {Y_APP_MIME_TYPE, {"application/x-pie-executable", "application/x-executable", "application/x-sharedlib"}},
};

bool same_type(const std::string& ours, const std::string& theirs)
{
    if (ours == theirs)
        return true;
    auto alias = kAliases.find(ours);
    return alias != kAliases.end() && alias->second.count(theirs) > 0;
}

class SniffCorpusTest : public RegistrarTest {};

}   // namespace

TEST_F(SniffCorpusTest, AgreesWithFileAndSharedMimeInfoWhereTheRulesOverlap)
{
    for (const char* tool : {"file", "gio", "python3", "gzip", "zip", "tar"})
        ASSERT_TRUE(have(tool)) << tool << " is missing: install the Debian packages file, libglib2.0-bin, "
                                           "shared-mime-info, python3, gzip, zip and tar";
    std::string dir = verdan_test::root_path() + "/corpus";
    std::filesystem::create_directories(dir);
    std::string script =
        "import sys, os\n"
        "d = sys.argv[1]\n"
        "def w(n, b): open(os.path.join(d, n), 'wb').write(b)\n"
        "w('a.gif', b'GIF89a\\x01\\x00\\x01\\x00\\x00\\x00\\x00;')\n"
        "w('p.png', b'\\x89PNG\\r\\n\\x1a\\n\\x00\\x00\\x00\\rIHDR')\n"
        "w('d.pdf', b'%PDF-1.4\\n%%EOF\\n')\n"
        "w('p.ps', b'%!PS-Adobe-3.0\\n%%EOF\\n')\n"
        "w('s.mid', b'MThd\\x00\\x00\\x00\\x06\\x00\\x00\\x00\\x01\\x00\\x60')\n"
        "w('w.wav', b'RIFF\\x24\\x00\\x00\\x00WAVEfmt \\x10\\x00\\x00\\x00\\x01\\x00\\x01\\x00\\x44\\xac\\x00\\x00"
        "\\x88\\x58\\x01\\x00\\x02\\x00\\x10\\x00data\\x00\\x00\\x00\\x00')\n"
        "w('page.html', b'<html><head><title>t</title></head><body>x</body></html>\\n')\n"
        "w('notes.txt', b'just some words\\n')\n"
        "w('x.bin', b'\\xff\\xd8\\xff\\xe1\\x00\\x10Exif\\x00\\x00' + b'\\x00' * 32)\n"
        "w('joy', b'Joy!abcdefgh')\n";
    std::string scriptPath = dir + "/make.py";
    FILE* file = fopen(scriptPath.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs(script.c_str(), file);
    fclose(file);
    ASSERT_EQ(system(("python3 '" + scriptPath + "' '" + dir + "'").c_str()), 0);
    std::filesystem::remove(scriptPath);
    ASSERT_EQ(system(("cd '" + dir + "' && echo hello | gzip > h.gz && zip -q z.zip notes.txt && tar cf archive notes.txt"
                         " && cp /bin/true prog").c_str()), 0);

    struct Case {
        const char* name;
        const char* ours;
        bool agrees;   // with both peers; else it differs from file(1) as the rules say
    };
    const Case cases[] = {
        {"a.gif", "image/gif", true},
        {"p.png", "image/png", true},
        {"d.pdf", "application/pdf", true},
        {"p.ps", "application/postscript", true},
        {"s.mid", "audio/x-midi", true},
        {"w.wav", "audio/x-wav", true},
        {"page.html", "text/html", true},
        {"notes.txt", "text/plain", true},
        {"h.gz", "application/x-gzip", true},
        {"z.zip", "application/zip", true},
        {"prog", Y_APP_MIME_TYPE, true},
        // The tar magic lies beyond the 64 bytes sniffed; the name has no dot.
        {"archive", "application/octet-stream", false},
        // Only a JFIF JPEG (FF D8 FF E0) is known by its bytes; ".bin" is MacBinary.
        {"x.bin", "application/x-macbinary", false},
        // "Joy!" data is never text.
        {"joy", "application/octet-stream", false},
    };
    std::vector<std::string> args = {"type"};
    for (const Case& c : cases)
        args.push_back(dir + "/" + c.name);
    int status = -1;
    std::string output = Tool(args, &status);
    EXPECT_EQ(status, 0) << output;
    std::map<std::string, std::string> ours;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        ours[line.substr(0, tab)] = line.substr(tab + 1);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/" + c.name;
        std::string byFile = run("file --mime-type -b '" + path + "'");
        std::string byGio = run("gio info -a standard::content-type '" + path
            + "' | sed -n 's/.*standard::content-type: //p'");
        EXPECT_EQ(ours[path], c.ours);
        if (c.agrees) {
            EXPECT_TRUE(same_type(ours[path], byFile)) << "file(1): " << byFile;
            EXPECT_TRUE(same_type(ours[path], byGio)) << "gio: " << byGio;
        } else {
            EXPECT_FALSE(same_type(ours[path], byFile)) << "file(1): " << byFile;
        }
    }
}
