// The object dump's layout, on objects built byte by byte and made by nasm.
#include "CoffDump.h"
#include "OutputBlock.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace zqdis::test {
namespace {

const std::string kSeparator = std::string(80, '=') + "\n";

CoffBuilder::Symbol Sym(const std::string& name, uint32_t value, int16_t section, uint8_t storageClass = 2,
    int auxCount = 0)
{
    CoffBuilder::Symbol s;
    s.name = name;
    s.value = value;
    s.section = section;
    s.storageClass = storageClass;
    s.aux.assign(size_t(auxCount), std::vector<uint8_t>(18, 0));
    return s;
}

TEST(CoffDump, CodeAndUninitialisedDataOnly)
{
    CoffBuilder b;
    b.sections.push_back({".text", {0x55, 0x89, 0xE5, 0x5D, 0xC3}, {}});
    CoffBuilder::Section bss;
    bss.name = ".bss";
    bss.virtualSize = 64;
    bss.flags = 0xC0300080;
    b.sections.push_back(bss);
    b.symbols.push_back(Sym(".text", 0, 1, 3, 1));
    b.symbols.push_back(Sym("_main", 0, 1));
    b.symbols.push_back(Sym("_buffer", 0, 2, 3));
    const std::string expected =
        "SYMBOL NAMES:\n\n"
        "\t   1: _main\n"
        "\t   2: _buffer\n"
        + kSeparator +
        "SECTION SIZE = 00000005; NAME = .text\n"
        "\n00000000: 55                      push      ebp"
        "\n00000001: 89 E5                   mov       ebp,esp"
        "\n00000003: 5D                      pop       ebp"
        "\n00000004: C3                      ret       near"
        "\n\n"
        "DEFINED SYMBOLS:\n\n"
        "offset = 00000000; type = 0000; class = 0002; name = _main\n"
        + kSeparator;
    EXPECT_EQ(DumpText(b.Build()), expected);
}

TEST(CoffDump, ExceptionTableAfterAnOddMarkerByte)
{
    CoffBuilder b;
    // Code 90 90 C3, then the table: 0x01 (odd) at offset 3 and data.
    b.sections.push_back({".text", {0x90, 0x90, 0xC3, 0x01, 0xAA, 0xBB}, {}});
    b.sections.push_back({".exc$BBB", {0, 0, 0, 0, 3, 0, 0, 0}, {}});
    const std::string dump = DumpText(b.Build());
    const std::string expected =
        "SECTION SIZE = 00000006; NAME = .text\n"
        "\n00000000: 90                      nop       "
        "\n00000001: 90                      nop       "
        "\n00000002: C3                      ret       near"
        "\n\n"
        "\nEXCEPTION TABLE:\n\n"
        "00000003: 01 AA BB " + std::string(13 * 3 + 4, ' ') + "...\n"
        "\n\n"
        + kSeparator;
    EXPECT_NE(dump.find(expected), std::string::npos) << dump;
    // The .exc$BBB section itself is not shown.
    EXPECT_EQ(dump.find("NAME = .exc"), std::string::npos);
}

TEST(CoffDump, ExceptionTableEndStoredAfterAnEvenMarker)
{
    struct Case {
        std::vector<uint8_t> text;
        uint32_t pointer;
        uint32_t codeEnd;
    };
    const Case cases[] = {
        // Even byte at 4: the code end is the 32-bit value after it (2).
        {{0x90, 0x90, 0x90, 0x90, 0x00, 0x02, 0, 0, 0, 0xEE}, 4, 2},
        // A stored end beyond the section becomes size - 1.
        {{0x90, 0x90, 0x90, 0x90, 0x00, 0xFF, 0, 0, 0, 0xEE}, 4, 9},
        // Marker at the last byte: the code ends there.
        {{0x90, 0x90, 0x90, 0x02}, 3, 3},
        // No room for the stored end: the code ends at the marker.
        {{0x90, 0x90, 0x90, 0x02, 0x01}, 3, 3},
        // A pointer beyond the section: size - 1.
        {{0x90, 0x90, 0x90}, 1000, 2},
        // Odd byte at 0: no code at all.
        {{0x03, 0x90}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pointer);
        CoffBuilder b;
        b.sections.push_back({".text", c.text, {}});
        b.sections.push_back({".exc$BBB", {0, 0, 0, 0, uint8_t(c.pointer), uint8_t(c.pointer >> 8), 0, 0}, {}});
        const std::string dump = DumpText(b.Build());
        char marker[32];
        std::snprintf(marker, sizeof marker, "\nEXCEPTION TABLE:\n\n%08X: ", c.codeEnd);
        EXPECT_NE(dump.find(marker), std::string::npos) << dump;
    }
}

TEST(CoffDump, ExceptionSectionOnlyBeforeTheNextCodeSection)
{
    CoffBuilder b;
    b.sections.push_back({".text", {0x90, 0x01}, {}});
    b.sections.push_back({".text", {0x90, 0x01}, {}});
    b.sections.push_back({".exc$BBB", {0, 0, 0, 0, 1, 0, 0, 0}, {}});
    const std::string dump = DumpText(b.Build());
    const size_t first = dump.find("NAME = .text");
    const size_t second = dump.find("NAME = .text", first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(dump.substr(first, second - first).find("EXCEPTION TABLE"), std::string::npos);
    EXPECT_NE(dump.substr(second).find("EXCEPTION TABLE"), std::string::npos);
}

TEST(CoffDump, DataHexLines)
{
    std::vector<uint8_t> twenty;
    for (int i = 0; i < 20; i++)
        twenty.push_back(uint8_t("ABCDEFGHIJKLMNOP\x01\x7Fz "[i]));
    CoffBuilder b;
    b.sections.push_back({".data", twenty, {}, 0xC0300040});
    b.symbols.push_back(Sym("_table", 16, 1));
    const std::string expected =
        "SECTION SIZE = 00000014; NAME = .data\n\n"
        "00000000: 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50     ABCDEFGHIJKLMNOP\n"
        "00000010: 01 7F 7A 20 " + std::string(12 * 3 + 4, ' ') + "..z \n"
        "\n"
        "DEFINED SYMBOLS:\n\n"
        "offset = 00000010; type = 0000; class = 0002; name = _table\n"
        + kSeparator;
    const std::string dump = DumpText(b.Build());
    EXPECT_NE(dump.find(expected), std::string::npos) << dump;

    CoffBuilder full;
    full.sections.push_back({".rsrc", std::vector<uint8_t>(32, 'x'), {}, 0x40000040});
    const std::string line = " 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78     xxxxxxxxxxxxxxxx";
    EXPECT_NE(DumpText(full.Build()).find("SECTION SIZE = 00000020; NAME = .rsrc\n\n00000000:" + line + "\n00000010:" + line
                  + "\n\n" + kSeparator),
        std::string::npos);
}

TEST(CoffDump, EmptyDataSectionIsOneNewline)
{
    CoffBuilder b;
    CoffBuilder::Section empty;
    empty.name = ".data";
    b.sections.push_back(empty);
    EXPECT_NE(DumpText(b.Build()).find("SECTION SIZE = 00000000; NAME = .data\n\n\n\n" + kSeparator), std::string::npos);
}

TEST(CoffDump, SectionSymbolsAndDollarNamesAreNotListed)
{
    CoffBuilder b;
    b.sections.push_back({".text", {0xC3}, {}});
    b.symbols.push_back(Sym(".text", 0, 1, 3, 1));
    b.symbols.push_back(Sym("_f$inner", 0, 1));
    b.symbols.push_back(Sym(".debug", 0, 1));
    b.symbols.push_back(Sym("_f", 0, 1));
    const std::string dump = DumpText(b.Build());
    EXPECT_EQ(dump.find("$"), std::string::npos);
    EXPECT_EQ(dump.find(".debug"), std::string::npos);
    EXPECT_NE(dump.find("\t   1: _f\n" + kSeparator), std::string::npos);
}

TEST(CoffDump, LongNamesAreShownWhole)
{
    const std::string name = "_" + std::string(400, 'n');
    CoffBuilder b;
    b.sections.push_back({".text", {0xC3}, {}});
    b.symbols.push_back(Sym(name, 0, 1));
    const std::string dump = DumpText(b.Build());
    EXPECT_NE(dump.find("\t   1: " + name + "\n"), std::string::npos);
    EXPECT_NE(dump.find("name = " + name + "\n"), std::string::npos);
}

TEST(CoffDump, RelocatedFieldsFromNasm)
{
    TempDir dir;
    const std::string object = AssembleNasm(dir, "reloc",
        "section .text\n"
        "extern _puts\n"
        "global _main\n"
        "_main:\n"
        "    push dword message\n"      // immediate against .data: value 4 is message
        "    call _puts\n"               // displacement against a function symbol
        "    push dword counter+2\n"     // no data symbol at 2: the section and the offset
        "    mov eax, [counter]\n"
        "    call _helper\n"
        "    ret\n"
        "_helper:\n"
        "    ret\n"
        "section .data\n"
        "global counter\n"
        "counter: dd 7\n"
        "message: db 'hi', 0\n");
    ASSERT_FALSE(object.empty());
    const std::string dump = DumpText(ReadFile(object));
    EXPECT_NE(dump.find("push      message\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("call      _puts\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("push      .data+0x2\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("mov       eax,dword ptr counter\n"), std::string::npos) << dump;
    // A call inside the section needs no relocation: it is a branch target.
    EXPECT_NE(dump.find("call      $+6 ; --> 0x001A\n"), std::string::npos) << dump;
}

// A relocated field's value is added to its symbol, as objdump -dr shows it.
TEST(CoffDump, RelocatedFieldsShowTheirAddend)
{
    TempDir dir;
    const std::string object = AssembleNasm(dir, "addend",
        "section .text\n"
        "extern _g\n"
        "global _main\n"
        "_main:\n"
        "    mov eax, [_g+0x20]\n"
        "    mov eax, [_g-4]\n"
        "    mov ecx, [ebx+_g+0x10]\n"
        "    push dword _g+300\n"
        "    call _g+4\n"
        "    mov eax, [table+12]\n"
        "    mov eax, [table+4]\n"
        "    ret\n"
        "section .data\n"
        "table: dd 1, 2, 3, 4\n"
        "global second\n"
        "second equ table+4\n");
    ASSERT_FALSE(object.empty());
    const std::string dump = DumpText(ReadFile(object));
    for (const char* line : {"mov       eax,dword ptr _g+0x20\n", "mov       eax,dword ptr _g-0x4\n",
             "mov       ecx,dword ptr [ebx+_g+0x10]\n", "push      _g+0x12c\n", "call      _g+0x4\n",
             "mov       eax,dword ptr .data+0xc\n"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
}

TEST(CoffDump, DataSymbolSearchStartsAfterTheSectionSymbol)
{
    // Two symbols of .data with value 0: one before the section symbol, one
    // after; the one after names the field.
    CoffBuilder b;
    b.sections.push_back({".text", {0x68, 0, 0, 0, 0}, {}});
    b.sections.push_back({".data", {1, 2, 3, 4}, {}, 0xC0300040});
    b.symbols.push_back(Sym("_early", 0, 2));
    const uint32_t sectionSymbol = b.NextSymbolIndex();
    b.symbols.push_back(Sym(".data", 0, 2, 3, 1));
    b.symbols.push_back(Sym("_late", 0, 2));
    b.sections[0].relocations.push_back({1, sectionSymbol});
    EXPECT_NE(DumpText(b.Build()).find("push      _late\n"), std::string::npos);
}

// Relocation tables need not be sorted; at an offset relocated twice the
// first entry names the field.
TEST(CoffDump, RelocationsInAnyOrderFirstAtAnOffsetWins)
{
    CoffBuilder b;
    // push imm32 three times: fields at 1, 6 and 11.
    b.sections.push_back({".text", {0x68, 0, 0, 0, 0, 0x68, 0, 0, 0, 0, 0x68, 0, 0, 0, 0}, {}});
    b.symbols.push_back(Sym("_a", 0, 0));
    b.symbols.push_back(Sym("_b", 0, 0));
    b.symbols.push_back(Sym("_c", 0, 0));
    b.sections[0].relocations = {{11, 2}, {1, 0}, {6, 1}, {1, 2}, {11, 0}};
    const std::string dump = DumpText(b.Build());
    const size_t a = dump.find("push      _a\n");
    const size_t bb = dump.find("push      _b\n");
    const size_t c = dump.find("push      _c\n");
    ASSERT_NE(a, std::string::npos) << dump;
    ASSERT_NE(bb, std::string::npos) << dump;
    ASSERT_NE(c, std::string::npos) << dump;
    EXPECT_LT(a, bb);
    EXPECT_LT(bb, c);
}

TEST(CoffDump, OutputThatCannotGrowLosesTextNotTheRun)
{
    CoffBuilder b;
    b.sections.push_back({".data", std::vector<uint8_t>(4096, 0x41), {}});
    const std::vector<uint8_t> object = b.Build();
    OutputBlock out;
    ASSERT_TRUE(out.Create());
    out.SetLimit(100);
    std::string problem;
    EXPECT_TRUE(DumpObject(object.data(), object.size(), out, problem));
    EXPECT_TRUE(out.LostText());
    EXPECT_LE(out.Size(), 100u);
    EXPECT_EQ(out.View().substr(0, 15), "SYMBOL NAMES:\n\n");
}

}  // namespace
}  // namespace zqdis::test

namespace zqdis::test {
namespace {

struct Collected {
    std::string text;
    std::vector<size_t> pieces;
    int failAt = -1;   // the call that fails, counted from 0
};

bool Collect(void* context, const char* data, size_t size)
{
    auto* c = static_cast<Collected*>(context);
    if (int(c->pieces.size()) == c->failAt)
        return false;
    c->pieces.push_back(size);
    c->text.append(data, size);
    return true;
}

}  // namespace

// A streamed dump reaches the sink in whole pieces, in order, and with what
// is left held it is the dump the block would have held whole.
TEST(OutputBlock, StreamedTextIsTheWholeDumpInWholePieces)
{
    CoffBuilder b;
    b.sections.push_back({".data", std::vector<uint8_t>(64 * 1024, 0x41), {}});
    const std::vector<uint8_t> object = b.Build();
    const std::string whole = DumpText(object);

    OutputBlock out;
    ASSERT_TRUE(out.Create());
    Collected c;
    out.StreamTo(Collect, &c);
    std::string problem;
    ASSERT_TRUE(DumpObject(object.data(), object.size(), out, problem));
    ASSERT_FALSE(c.pieces.empty());
    for (size_t piece : c.pieces)
        EXPECT_EQ(piece % OutputBlock::kStreamPiece, 0u);
    EXPECT_LT(out.Size(), OutputBlock::kStreamAt);
    EXPECT_FALSE(out.StreamFailed());
    EXPECT_EQ(c.text + std::string(out.View()), whole);
}

TEST(OutputBlock, AFailedSinkIsNotCalledAgain)
{
    OutputBlock out;
    ASSERT_TRUE(out.Create());
    Collected c;
    c.failAt = 1;
    out.StreamTo(Collect, &c);
    const std::string line(1000, 'x');
    for (int i = 0; i < 400; i++)
        out.Append(line);
    EXPECT_TRUE(out.StreamFailed());
    EXPECT_EQ(c.pieces.size(), 1u);
    EXPECT_LT(out.Size(), OutputBlock::kStreamAt);
}

}  // namespace zqdis::test
