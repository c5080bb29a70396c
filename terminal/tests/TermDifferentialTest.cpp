// The screen interpreter against an independent emulator (Debian's
// python3-pyte) on real program output: `ls --color` and `top -b` run here,
// and captures of vim and dialog drawing a screen (tests/data, captured on a
// pseudo-terminal of 80x24 with TERM=yebterm from yebterm.terminfo, by
// tests/pyte_screen.py capture).
//
// Both must give the same text on every row, the same cursor, and the same
// colours and styles on every printed (non-space) character. Where the two
// emulators differ by design, the comparison is normalised here, and only
// here:
//  1. Default colours: pyte keeps "default" apart from the eight colours;
//     this terminal's default text colours are the colour indices of black
//     on white, so pyte's default foreground counts as black and its
//     default background as white.
//  2. Erased and padded cells: pyte gives erased cells the current
//     attributes, this terminal the text colours (the terminal type has no
//     background-colour erase); so attributes are compared on printed
//     characters only.
//  3. Blink: pyte does not keep SGR 5; it is not compared.
//  4. Characters: this terminal shows one byte per cell (no UTF-8); pyte is
//     fed the bytes as Latin-1 so that each byte is one character, and bytes
//     0x80 to 0x9F, which this terminal drops, do not occur in the corpus.
//  5. Terminal probes that vim sends whatever the terminal type (a DCS
//     request "ESC P zz ESC \", "ESC [ 0 % m"): this terminal drops an ESC
//     with the byte after it and ends a CSI at an intermediate byte, so the
//     probes leave characters behind that pyte swallows; vim overwrites
//     those cells with spaces at once, so the screens still agree.

#include <testing/TestRoot.h>
#include "TermTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace termtest;

namespace {

const char* kPython = "/usr/bin/python3";

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::string RunCapture(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, got);
    pclose(pipe);
    return out;
}

bool HavePyte()
{
    return system((std::string(kPython) + " -c 'import pyte' 2>/dev/null").c_str()) == 0;
}

struct Reference {
    std::vector<std::string> text;
    std::vector<std::vector<std::string>> attributes;
    int32 cursorRow = -1;
    int32 cursorColumn = -1;
};

Reference RunPyte(const std::string& bytes, int32 columns, int32 rows)
{
    char path[] = "/tmp/terminal-corpus-XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0) {
        if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            ADD_FAILURE() << "cannot write " << path;
        close(fd);
    }
    std::string command = std::string(kPython) + " " + VERDAN_SOURCE_DIR
        + "/terminal/tests/pyte_screen.py screen " + std::to_string(columns) + " "
        + std::to_string(rows) + " " + path;
    std::string out = RunCapture(command);
    unlink(path);
    Reference reference;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        if (line[0] == 'T') {
            reference.text.push_back(line.substr(1));
        } else if (line[0] == 'A') {
            std::vector<std::string> cells;
            std::istringstream words(line.substr(1));
            std::string word;
            while (words >> word)
                cells.push_back(word);
            reference.attributes.push_back(cells);
        } else if (line[0] == 'C') {
            sscanf(line.c_str() + 1, "%d %d", &reference.cursorRow, &reference.cursorColumn);
        }
    }
    return reference;
}

std::string ColourName(uint8 index)
{
    static const char* names[] = {"black", "red", "green", "brown", "blue", "magenta", "cyan", "white"};
    static const uint8 rgb[8][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
        {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (int i = 0; i < 8; i++) {
        if (YTermView::IndexForColor(rgb[i][0], rgb[i][1], rgb[i][2]) == index)
            return names[i];
    }
    return "index" + std::to_string(index);
}

std::string OurAttributes(uint32 cell)
{
    uint8 flags = uint8(cell >> 8);
    std::string styles = std::string(flags & kTermBold ? "b" : "") + (flags & kTermUnderline ? "u" : "")
        + (flags & kTermInverse ? "r" : "");
    return ColourName(uint8(cell >> 16)) + "/" + ColourName(uint8(cell >> 24)) + "/" + styles;
}

void Compare(const std::string& name, const std::string& bytes)
{
    SCOPED_TRACE(name);
    const int32 columns = 80, rows = 24;
    for (unsigned char c : bytes)
        ASSERT_FALSE(c >= 0x80 && c <= 0x9F) << "corpus holds a C1 byte";
    Reference reference = RunPyte(bytes, columns, rows);
    ASSERT_EQ(reference.text.size(), size_t(rows)) << "pyte gave no screen";
    auto view = MakeView(columns, rows);
    Feed(*view, bytes);
    int32 differences = 0;
    for (int32 row = 0; row < rows; row++) {
        int32 line = view->TopLine() + row;
        std::string ours = LineText(*view, line, columns);
        EXPECT_EQ(ours, reference.text[row]) << "row " << row;
        for (int32 column = 0; column < columns && differences < 10; column++) {
            uint32 cell = view->ReadCell(line, column);
            if ((cell & 0xFF) == ' ')
                continue;
            std::string expected = reference.attributes[row][column];
            if (OurAttributes(cell) != expected) {
                differences++;
                ADD_FAILURE() << "row " << row << " column " << column << " '" << char(cell & 0xFF)
                              << "': " << OurAttributes(cell) << " vs pyte " << expected;
            }
        }
    }
    EXPECT_EQ(view->CursorRow() - view->TopLine(), reference.cursorRow);
    EXPECT_EQ(view->CursorColumn(), reference.cursorColumn);
}

class TermDifferentialTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!HavePyte())
            FAIL() << "needs pyte in " << kPython << " (Debian package python3-pyte)";
    }
};

}   // namespace

TEST_F(TermDifferentialTest, VimDrawingAFile)
{
    Compare("vim", ReadFile(std::string(TEST_DATA_DIR) + "/vim.bin"));
}

TEST_F(TermDifferentialTest, DialogMenu)
{
    Compare("dialog menu", ReadFile(std::string(TEST_DATA_DIR) + "/dialog-menu.bin"));
}

TEST_F(TermDifferentialTest, DialogMessageBox)
{
    Compare("dialog msgbox", ReadFile(std::string(TEST_DATA_DIR) + "/dialog-msgbox.bin"));
}

TEST_F(TermDifferentialTest, LsColor)
{
    char folder[] = "/tmp/terminal-ls-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string base = folder;
    std::string setup = "cd " + base + " && mkdir docs src && touch a.txt b.c 'with space' && "
        "printf '#!/bin/sh\\n' > run.sh && chmod +x run.sh && ln -s a.txt link && ln -s gone broken";
    ASSERT_EQ(system(setup.c_str()), 0);
    std::string out = RunCapture("cd " + base + " && env -u LS_COLORS LANG=C LC_ALL=C ls --color=always -C -w 80 "
        "&& env -u LS_COLORS LANG=C LC_ALL=C ls --color=always -l --time-style=+X");
    ASSERT_EQ(system(("rm -rf " + base).c_str()), 0);
    ASSERT_NE(out.find("\x1b["), std::string::npos) << "ls printed no colours: " << out;
    std::string crlf;
    for (char c : out)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Compare("ls --color", crlf);
}

TEST_F(TermDifferentialTest, TopBatch)
{
    if (access("/usr/bin/top", X_OK) != 0)
        FAIL() << "needs top (Debian package procps)";
    std::string out = RunCapture("env LANG=C LC_ALL=C COLUMNS=80 top -b -n 1 -w 80 | head -60");
    ASSERT_FALSE(out.empty());
    std::string crlf;
    for (char c : out)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Compare("top -b", crlf);
}

// Every corpus fed one byte at a time gives the same state as fed whole.
TEST(TermCorpusTest, ByteAtATimeEqualsWhole)
{
    for (const char* name : {"vim.bin", "dialog-menu.bin", "dialog-msgbox.bin"}) {
        SCOPED_TRACE(name);
        std::string bytes = ReadFile(std::string(TEST_DATA_DIR) + "/" + name);
        ASSERT_FALSE(bytes.empty());
        auto whole = MakeView(80, 24);
        auto bytewise = MakeView(80, 24);
        Feed(*whole, bytes);
        FeedBytewise(*bytewise, bytes);
        EXPECT_EQ(FullState(*whole), FullState(*bytewise));
    }
}
