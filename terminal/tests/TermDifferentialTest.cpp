// The screen interpreter against an independent emulator (Debian's
// python3-pyte) on real program output: `ls --color` and `top -b` run here;
// less, bash, top and vttest run here on a pseudo-terminal as yebterm with
// keys typed; captures of vim and dialog drawing a screen (tests/data,
// captured on a pseudo-terminal of 80x24 with TERM=yebterm from
// yebterm.terminfo, by tests/pyte_screen.py capture); and a table of
// streams of the terminal type's own sequences.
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
//  6. A backspace right after a full line: this terminal's column is then
//     the width and the backspace takes it to the last column; pyte (as
//     xterm) never leaves the last column and goes one further back. The
//     sequence streams below do not send it.

#include <testing/TestRoot.h>
#include "PyteScreen.h"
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

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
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
    // Without LS_COLORS, ls colours only for a TERM its own list names.
    const std::string ls = "env -u LS_COLORS TERM=xterm LANG=C LC_ALL=C ls --color=always ";
    std::string out = RunCapture("cd " + base + " && " + ls + "-C -w 80 && " + ls + "-l --time-style=+X");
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

namespace {

std::string Repeat(char c, int count)
{
    return std::string(size_t(count), c);
}

// A full screen of distinct rows ("A0123...", "B0123...", ...), so that a
// moved or erased row shows.
std::string FilledScreen()
{
    std::string bytes = "\033[H";
    for (int row = 0; row < 24; row++) {
        bytes += char('A' + row);
        for (int column = 1; column < 79; column++)
            bytes += char('0' + column % 10);
        bytes += row < 23 ? "\r\n" : "";
    }
    return bytes;
}

struct Stream {
    const char* name;
    std::string bytes;
};

// Streams made of the terminal type's own sequences (yebterm.terminfo), the
// ones programs send through it, each exercising one group with its edges.
// Cursor moves stay inside a scroll region (pyte stops them at its margins,
// this terminal at the screen's edge).
std::vector<Stream> SequenceStreams()
{
    const std::string row = "0123456789abcdefghijklmnopqrstuvwxyz";
    return {
        {"text, line ends and the wrap", "ab\r\nc\r\n" + Repeat('x', 85) + "\r\n" + Repeat('y', 80) + "\rZ\r\n"
            + Repeat('v', 80) + "u"},
        {"tabs and backspaces", "a\tb\tc\b\bd\r\n1234567\t|" + Repeat('\t', 12) + "end\r\n\b\b\bstart\r\n"
            + Repeat('w', 79) + "\b\bW"},
        {"cursor moves and their clamps", "\033[5;10Hx\033[3Ay\033[99Bz\033[200Cw\033[300Dv\033[0;0Hu\033[30Gt"
            "\033[99;99Hs\033[12;40H\033[A\033[Bb\033[C\033[Dd\033[Hh"},
        {"erasing in the display and in lines", FilledScreen() + "\033[12;40H\033[K\033[5;20H\033[1K\033[7;1H\033[2K"
            "\033[20;30H\033[J\033[3;5H\033[1J\033[9;9H"},
        {"the whole screen erased", FilledScreen() + "\033[10;10H\033[2Jkept\033[Hhome"},
        {"erasing, inserting and deleting cells", row + "\033[1;5H\033[3X\r\n" + row + "\033[2;3H\033[4@\r\n" + row
            + "\033[3;3H\033[5P\r\n" + row + "\033[4;30H\033[99P\r\n" + Repeat('i', 80) + "\033[5;78H\033[9@\r\n" + row
            + "\033[6;3H\033[P\033[@\033[X"},
        {"inserting and deleting lines", FilledScreen() + "\033[5;1H\033[3L\033[10;7H\033[2Mhere\033[20;1H\033[99M"
            "\033[1;1H\033[L\033[24;5H\033[L"},
        {"a scroll region", FilledScreen() + "\033[5;10r\033[10;1H\n\n\nnew\033[5;1H\033M\033Mrev\033[7;3H\033[2L"
            "\033[8;1H\033[M\033[2;1H\033[Lout\033[15;1H\033[M\033[12;1H\033[3Lbelow\033[7;1H\033D\033Dindex"},
        {"a region removed, then the whole screen scrolls", FilledScreen() + "\033[3;20r\033[1;24r\033[24;1H\nlast\n"
            "\033Dafter"},
        {"a region that is too small or too tall is ignored", FilledScreen() + "\033[4;4r\033[10;1H\033[2;30r"
            "\033[24;1H\nend"},
        {"scrolling past the bottom", [] {
            std::string bytes;
            for (int line = 1; line <= 40; line++)
                bytes += "line " + std::to_string(line) + "\r\n";
            return bytes + "prompt$ ";
        }()},
        {"reverse index at the top", "first\r\nsecond\033[H\033M\033Mtop\033[24;1Hbottom\033Mup"},
        {"styles and colours", "\033[1mbold\033[0m \033[4munder\033[24mline\033[0m \033[7mrev\033[0m\r\n"
            "\033[31mred\033[32mgreen\033[33myellow\033[34mblue\033[35mmagenta\033[36mcyan\033[37;40mwhite\033[0m\r\n"
            "\033[41mR\033[42mG\033[43mY\033[44mB\033[45mM\033[46mC\033[47mW\033[m\r\n"
            "\033[1;4;31;42mall\033[0;7;34mrev blue\033[0m plain\r\n\033[7mx\033[0my"},
        {"insert mode", "abcdef\r\033[4hXY\033[4lZ\r\n" + Repeat('q', 80) + "\033[2;79H\033[4hIN\033[4l"},
        {"cursor saved and restored", "\033[1;31m\033[5;5H\0337\033[0m\033[20;20Hfar\0338near\033[0m\033[2;2H\0337"
            "\033[9;9Hx\0338y"},
    };
}

// Programs run here on a pseudo-terminal of 80x24 as the terminal type
// yebterm, with keys typed ("|" waits half a second): what they print is
// what both emulators are fed.
struct Program {
    const char* name;
    const char* keys;
    std::string command;
};

std::string CaptureProgram(const Program& program, const std::string& folder)
{
    const std::string out = folder + "/capture.bin";
    const std::string command = "cd " + folder + " && env TERM=yebterm TERMINFO=" TERMINFO_BUILD_DIR
        " LANG=C LC_ALL=C HOME=" + folder + " " + kPython + " " + VERDAN_SOURCE_DIR
        + "/terminal/tests/pyte_screen.py capture 80 24 " + out + " '" + program.keys + "' -- " + program.command;
    if (system(command.c_str()) != 0)
        ADD_FAILURE() << "capture failed: " << command;
    return ReadFile(out);
}

}   // namespace

TEST_F(TermDifferentialTest, SequenceStreams)
{
    for (const Stream& stream : SequenceStreams()) {
        Compare(stream.name, stream.bytes);
        // Cut anywhere, the same screen.
        auto whole = MakeView(80, 24);
        auto bytewise = MakeView(80, 24);
        Feed(*whole, stream.bytes);
        FeedBytewise(*bytewise, stream.bytes);
        EXPECT_EQ(FullState(*whole), FullState(*bytewise)) << stream.name;
    }
}

TEST_F(TermDifferentialTest, ProgramsOnAPseudoTerminal)
{
    char folder[] = "/tmp/terminal-programs-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string base = folder;
    {
        std::ofstream text(base + "/text.txt");
        for (int line = 1; line <= 200; line++)
            text << "line " << line << " of the text" << (line % 7 == 0 ? "\twith a tab" : "") << "\n";
    }
    const Program programs[] = {
        // A page on, a search (its matches in standout), a page back, quit.
        {"less", "| |/of the|b|q", "less text.txt"},
        // A command line edited by readline: a typo rubbed out, the history
        // recalled, then the shell left.
        {"bash", "|echo helo\x08\x08lo there\r|ls\r|\x1b[A\x1b[A\r|exit\r", "/bin/bash --norc --noprofile -i"},
        {"top", "||q", "top -d 1"},
        // The menu, drawn with vttest's own cursor addressing.
        {"vttest menu", "|0\r", "timeout 5 vttest"},
    };
    for (const Program& program : programs) {
        if (program.command.rfind("timeout 5 vttest", 0) == 0 && access("/usr/bin/vttest", X_OK) != 0) {
            ADD_FAILURE() << "needs vttest (Debian package vttest)";
            continue;
        }
        const std::string bytes = CaptureProgram(program, base);
        ASSERT_GT(bytes.size(), 100u) << program.name << " printed nearly nothing";
        Compare(program.name, bytes);
    }
    ASSERT_EQ(system(("rm -rf " + base).c_str()), 0);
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
