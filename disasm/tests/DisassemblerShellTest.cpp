// zqdisx86 as a user runs it: options, diagnostics, exit codes and output.
#include "DisassemblerShell.h"
#include "TestSupport.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sys/stat.h>

namespace zqdis::test {
namespace {

// Stdout is compared with this text byte for byte, so the empty first line and both rules of 76
// equals signs count. The adjacent literals join before the first plus, which then has a
// std::string on its right.
const std::string kHelp =
    "\nzqdis           # Quenwick disassembler for Verdan on x86\n"
    "zqdis [options...] objectFile [> dump] [> &progressfile]\n"
    + std::string(76, '=') + "\n"
    "             *** Disassembler Options ***\n"
    "All options are uncased.\n"
    + std::string(76, '=') + "\n"
    "\n"
    "    -help                   # display help file\n"
    "    -p                      # progress information\n"
    "    -version                # display tool's version information\n";

// Ends standard error on each failing run checked here. The tests append it directly to the
// expected diagnostic, so that diagnostic must end in a newline of its own.
const std::string kAbort = "# errors caused tool to abort\n";

// The object, its directory and its dump are made once and shared by the tests as static members.
// A test may add files to the directory but must leave a.o as it is, since others compare against
// sDump.
class Shell : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sDir = new TempDir;
        sObject = AssembleNasm(*sDir, "a",
            "section .text\nglobal _f\n_f:\n push ebp\n mov ebp, esp\n pop ebp\n ret\n"
            "section .data\nglobal _d\n_d: dd 1, 2, 3\n");
        // The expected dump comes from calling DumpText in this process on the same bytes. The
        // tests therefore check that the program's stdout equals what the library gives, not that
        // the dump itself is right.
        sDump = DumpText(ReadFile(sObject));
    }
    static void TearDownTestSuite()
    {
        delete sDir;
        sDir = nullptr;
    }
    static RunResult Tool(std::vector<std::string> args, const std::string& directory = "")
    {
        args.insert(args.begin(), ToolBinary());
        return RunProgram(args, directory);
    }
    static std::string Usage(const std::string& lines)
    {
        return "### " + ToolBinary() + " Usage Error:\n" + lines;
    }

    static TempDir* sDir;
    static std::string sObject;
    static std::string sDump;
};

TempDir* Shell::sDir = nullptr;
std::string Shell::sObject;
std::string Shell::sDump;

TEST_F(Shell, HelpAndVersion)
{
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        bool banner;
        bool reading;
    };
    const std::string a = sObject;
    // The order of -p and -version matters: "-p -version a.o" prints the banner but no "Reading"
    // line, while "-version -p a.o" prints both. Empty arguments are skipped, and a lone -help or
    // -version exits with 0 without an object.
    const Case cases[] = {
        {{}, 0, kHelp, false, false},
        {{"-HELP"}, 0, kHelp, false, false},
        {{"-help"}, 0, kHelp, false, false},
        {{"-help", a}, 0, kHelp + sDump, false, false},
        {{"-version"}, 0, "", true, false},
        {{"-p", "-version", a}, 0, sDump, true, false},
        {{"-version", "-p", a}, 0, sDump, true, true},
        {{"-P", a}, 0, sDump, true, true},
        {{"", a, ""}, 0, sDump, false, false},
        {{a}, 0, sDump, false, false},
    };
    const std::regex built(R"(Runtime built: [A-Z][a-z]{2} [ 0-9]\d \d{4} \d{2}:\d{2}:\d{2}\n)");
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& s : c.args)
            joined += "'" + s + "' ";
        SCOPED_TRACE(joined);
        const RunResult r = Tool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out);
        std::smatch m;
        const bool hasBanner = std::regex_search(r.err, m, built);
        EXPECT_EQ(hasBanner, c.banner) << r.err;
        if (hasBanner) {
            // The first and the last occurrence are at the same position only when there is
            // exactly one.
            EXPECT_EQ(r.err.find("Runtime built"), r.err.rfind("Runtime built")) << "banner printed twice";
            EXPECT_EQ(r.err.rfind("zqdisx86: Quenwick disassembler for Verdan on x86\n", 0), 0u) << r.err;
        }
        EXPECT_EQ(r.err.find("Reading '" + a + "'\n") != std::string::npos, c.reading) << r.err;
    }
}

TEST_F(Shell, UsageErrors)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string a = sObject;
    // A zero, a lone number, a letter, a missing first number and a value too large for 32 bits
    // all give the same two lines about the ports. The last case is a dash and 300 letters, 301
    // characters, of which the message keeps the first 125 and the last 125 around " ... ".
    const Case cases[] = {
        {{"-h", a}, Usage("# unexpected parameter: -h\n")},
        {{"-tavik", "0,5", a}, Usage("# unexpected parameter: -tavik expected 'port1, port2'\n# but found '0,5'\n")},
        {{"-TAVIK", "5", a}, Usage("# unexpected parameter: -TAVIK expected 'port1, port2'\n# but found '5'\n")},
        {{"-tavik", "3,x", a}, Usage("# unexpected parameter: -tavik expected 'port1, port2'\n# but found '3,x'\n")},
        {{"-tavik", "99999999999,1", a},
            Usage("# unexpected parameter: -tavik expected 'port1, port2'\n# but found '99999999999,1'\n")},
        {{"-tavik", ",1", a}, Usage("# unexpected parameter: -tavik expected 'port1, port2'\n# but found ',1'\n")},
        {{a, "-tavik"}, Usage("# option '-tavik' requires an additional parameter\n")},
        {{a, "b.o"}, Usage("# only one object file allowed ('b.o' unexpected)\n")},
        {{"-p"}, Usage("# an object file is required\n")},
        {{"-help", "-help"}, Usage("# an object file is required\n")},
        {{"-" + std::string(300, 'o')},
            Usage("# unexpected parameter: -" + std::string(124, 'o') + " ... " + std::string(125, 'o') + "\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const RunResult r = Tool(c.args);
        EXPECT_EQ(r.exitCode, 1);
        std::string err = r.err;
        // -p prints the banner before the diagnostic.
        const size_t diagnostic = err.find("### ");
        // The assertion must stop the test here, because substr with npos as its start would
        // throw.
        ASSERT_NE(diagnostic, std::string::npos) << err;
        EXPECT_EQ(err.substr(diagnostic), c.err + kAbort);
    }
}

TEST_F(Shell, PathChecks)
{
    const std::string tool = ToolBinary();
    auto notAccepted = [&](const std::string& path) {
        return "# directory found instead of file;\n# '" + path + "' not accepted\n";
    };
    auto tooLong = [&](const std::string& path) {
        return "# some component of pathname is too long;\n# files/directories <= 63 and full pathname <= 255;\n# '"
            + path + "' not accepted\n";
    };
    auto osError = [&](const std::string& path, const std::string& text) {
        return "### " + tool + " OS Error:\n# can't resolve file path for '" + path + "'\n# " + text + "\n";
    };
    const std::string component64(64, 'c');
    // Components of ten letters stay under the limit of 63, so only the full length of 300 breaks
    // the limit of 255. Twenty-eight rounds give 308 characters, which are then cut.
    std::string long300;
    while (long300.size() < 300)
        long300 += "/abcdefghij";
    long300 = long300.substr(0, 300);
    struct Case {
        std::string path;
        std::string err;
    };
    // The status depends on where the lookup fails: a missing name directly under the root gives
    // an unknown error, while a missing file in an existing directory, or below a missing volume,
    // gives not found. The path of 300 characters appears shortened to its first and last 125.
    std::vector<Case> cases = {
        {sDir->Path(), Usage(notAccepted(sDir->Path()))},
        {"/tmp", Usage(notAccepted("/tmp"))},
        {"/", Usage(notAccepted("/"))},
        {".", Usage(notAccepted("."))},
        {sDir->Path() + "/" + component64, Usage(tooLong(sDir->Path() + "/" + component64))},
        {long300, Usage(tooLong(long300.substr(0, 125) + " ... " + long300.substr(175)))},
        {sDir->File("missing.o"), osError(sDir->File("missing.o"), "File or directory not found (OS error -2147459069)")},
        {"/no-such-volume-zq", osError("/no-such-volume-zq", "Unknown error (OS error -2147459067)")},
        {"../../no-such-volume-zq/a.o", osError("../../no-such-volume-zq/a.o",
                                             "File or directory not found (OS error -2147459069)")},
    };
    struct stat st;
    if (stat("/boot", &st) == 0 && S_ISDIR(st.st_mode))
        cases.push_back({"/boot", Usage(notAccepted("/boot"))});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const RunResult r = Tool({c.path}, sDir->Path());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err + kAbort);
    }
    // Relative paths, also ones that climb to the root and back down.
    const std::string name = sDir->Path().substr(sDir->Path().rfind('/') + 1);
    // The last entry needs the temporary directory to lie directly under /tmp: from /tmp/NAME,
    // "../.." reaches the root and "tmp/NAME/./a.o" leads back down.
    const std::vector<std::string> relatives = {"a.o", "./a.o", ".//a.o", "../" + name + "/a.o",
        "../../tmp/" + name + "/./a.o"};
    for (const std::string& relative : relatives) {
        SCOPED_TRACE(relative);
        const RunResult r = Tool({relative}, sDir->Path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, sDump);
    }
}

TEST_F(Shell, SystemPathsAreLookedUpInTheSystemRoot)
{
    // The IDE and the system's shell name objects by the system's paths;
    // the checks on the path look inside the root, as opening the file does.
    std::filesystem::create_directories(verdan_test::system_path("/boot/home/zqdis"));
    // The file is written through system_path, yet the tool receives the plain /boot path. A run
    // succeeds only if the tool finds the file in the system root by itself.
    WriteFile(verdan_test::system_path("/boot/home/zqdis/a.o"), ReadFile(sObject));
    for (const std::string& path : {std::string("/boot/home/zqdis/a.o"), std::string("/boot/home/zqdis//./a.o")}) {
        SCOPED_TRACE(path);
        const RunResult r = Tool({path});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, sDump);
    }
    // A relative path that climbs to the root and down into the boot volume.
    std::string climb;
    // One "../" is added for each slash in the directory's path, which is one for each level:
    // /tmp/NAME has two slashes and gives "../../". The increment moves past the slash just found,
    // or the search would find it forever.
    for (size_t at = 0; (at = sDir->Path().find('/', at)) != std::string::npos; at++)
        climb += "../";
    {
        const RunResult r = Tool({climb + "boot/home/zqdis/a.o"}, sDir->Path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, sDump);
    }
    const std::string tool = ToolBinary();
    struct Case {
        std::string path;
        std::string err;
    };
    const Case cases[] = {
        {"/boot/home/zqdis", Usage("# directory found instead of file;\n# '/boot/home/zqdis' not accepted\n")},
        {"/boot", Usage("# directory found instead of file;\n# '/boot' not accepted\n")},
        {"/boot/home/zqdis/missing.o", "### " + tool + " OS Error:\n# can't resolve file path for "
                                           "'/boot/home/zqdis/missing.o'\n# File or directory not found (OS error "
                                           "-2147459069)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const RunResult r = Tool({c.path});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err + kAbort);
    }
}

TEST_F(Shell, UnknownFileTypes)
{
    struct Case {
        std::string name;
        std::string bytes;
    };
    // The program and amd64 entries pass a length, because a plain literal would end at its first
    // zero byte. The split after "\x7F" keeps the E of ELF out of the hexadecimal escape. The
    // amd64 bytes 64 86 read as the little-endian machine number 0x8664.
    const Case cases[] = {
        {"archive.a", "!<arch>\n/               0           0     0     0       4         `\n\0\0\0\0"},
        {"program.exe", std::string("MZ\x90\0\x03\0\0\0", 8) + std::string(120, '\0')},
        {"elf.o", "\x7F" "ELF\x01\x01\x01"},
        {"empty.o", ""},
        {"one.o", "L"},
        {"amd64.o", std::string("\x64\x86\0\0", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = sDir->File(c.name);
        WriteFile(path, c.bytes);
        const RunResult r = Tool({path});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "### " + ToolBinary() + " Disassembler Error:\n# Unknown file type\n" + kAbort);
    }
}

// A COFF header takes 20 bytes, so the cut leaves 10 bytes of a section table whose entries take
// 40 each. The empty stdout shows that no part of a dump goes out before the damage is found.
TEST_F(Shell, DamagedObjectGetsADiagnosticAndNoDump)
{
    std::vector<uint8_t> object = ReadFile(sObject);
    object.resize(30);   // the machine number passes, the section table is cut
    const std::string path = sDir->File("cut.o");
    WriteFile(path, object);
    const RunResult r = Tool({path});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "### " + ToolBinary() + " Disassembler Error:\n# Unknown file type\n"
                     "# the section table lies beyond the end of the file\n" + kAbort);
}

TEST_F(Shell, WriteErrorOnStdout)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    // The shell receives the two paths as $0 and $1, so spaces or quotes in them are not parsed as
    // script text. Its exit code is that of the tool, its last command. Writes to /dev/full fail
    // for lack of space.
    const RunResult r = RunProgram({"sh", "-c", "\"$0\" \"$1\" > /dev/full", ToolBinary(), sObject});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "### " + ToolBinary() + " OS Error:\n# Write error on stdout\n" + kAbort);
}

TEST(ShellText, OSErrorTexts)
{
    // The lowest int is written as -2147483647 - 1, because 2147483648 does not fit an int before
    // the minus is applied. Statuses without a text of their own, such as -1, still show their
    // number.
    const std::pair<status_t, std::string> cases[] = {
        {-2147483647, "Input or output error (OS error -2147483647)"},
        {-2147459068, "Some component of filename is too long (OS error -2147459068)"},
        {-2147459062, "Too many files open (OS error -2147459062)"},
        {-2147459069, "File or directory not found (OS error -2147459069)"},
        {-2147483643, "Error in user parameter list (OS error -2147483643)"},
        {-2147483646, "Permissions error (on file open) (OS error -2147483646)"},
        {-2147483647 - 1, "No available memory (OS error -2147483648)"},
        {-2147459067, "Unknown error (OS error -2147459067)"},
        {-1, "Unknown error (OS error -1)"},
    };
    for (const auto& [status, text] : cases)
        EXPECT_EQ(OSErrorText(status), text);
}

TEST(ShellText, ShortenForMessage)
{
    EXPECT_EQ(ShortenForMessage(std::string(255, 'a')), std::string(255, 'a'));
    // These are 256 characters, one over the limit. The six in the middle give way to the five of
    // " ... ", which makes 255.
    const std::string s = std::string(125, 'a') + std::string(6, 'm') + std::string(125, 'z');
    EXPECT_EQ(ShortenForMessage(s), std::string(125, 'a') + " ... " + std::string(125, 'z'));
    // A name of two-byte letters is cut between them at both ends.
    std::string letters;
    for (int i = 0; i < 150; i++)
        letters += "\xC3\xA9";
    // The 150 letters take 300 bytes. A cut after byte 125 would split a letter, so 124 bytes
    // remain at each end. The first 124 bytes also stand for the last 124, as the letters are all
    // alike.
    EXPECT_EQ(ShortenForMessage(letters), letters.substr(0, 124) + " ... " + letters.substr(0, 124));
}

TEST(ShellText, NormalizePath)
{
    struct Case {
        const char* in;
        const char* out;
        bool climbed;
    };
    // The flag is set once a ".." brings the path back to the root, even if more components
    // follow: "/a/../b/c" sets it, "/a/b/.." does not. A ".." at the root stays there.
    const Case cases[] = {
        {"/a//b", "/a/b", false},
        {"/a/./b/", "/a/b", false},
        {"/a/b/..", "/a", false},
        {"/a/b/.", "/a/b", false},
        {"/a/../..", "/", true},
        {"/a/..", "/", true},
        {"/a/../b/c", "/b/c", true},
        {"/", "/", false},
        {"//", "/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        bool climbed = false;
        EXPECT_EQ(NormalizePath(c.in, climbed), c.out);
        EXPECT_EQ(climbed, c.climbed);
    }
}

}  // namespace
}  // namespace zqdis::test
