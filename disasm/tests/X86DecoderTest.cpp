// The decoder's formatting rules, case by case.
#include "X86Decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace zqdis {
namespace {

struct Line {
    uint32_t offset;
    std::string bytes;   // the byte column, trailing blanks dropped
    std::string text;    // from column 24 (or after long byte runs), trailing blanks dropped
    std::string raw;
};

std::string TrimRight(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

class FakeNames : public NameLookup {
public:
    std::map<uint32_t, std::string> names;
    bool FindName(uint32_t fieldOffset, uint32_t, FieldName& name) const override
    {
        auto it = names.find(fieldOffset);
        if (it == names.end())
            return false;
        name.symbol = it->second;
        return true;
    }
};

std::vector<Line> Decode(const std::vector<uint8_t>& bytes, uint32_t start = 0, const NameLookup* names = nullptr)
{
    std::vector<uint8_t> section(start, 0x90);
    section.insert(section.end(), bytes.begin(), bytes.end());
    CodeSource source;
    source.bytes = section.data();
    source.first = 0;
    source.end = uint32_t(section.size());
    source.offset = start;
    source.section = 1;
    source.names = names;
    std::vector<Line> lines;
    char line[kLineCapacity];
    while (!source.AtEnd()) {
        const uint32_t at = source.offset;
        const size_t n = DecodeInstruction(source, line);
        EXPECT_GT(source.offset, at) << "no progress";
        EXPECT_LE(n, kLineCapacity);
        std::string raw(line, n);
        auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
        size_t count = 0;
        while (3 * count + 2 < raw.size() && hex(raw[3 * count]) && hex(raw[3 * count + 1]) && raw[3 * count + 2] == ' ')
            count++;
        const size_t textColumn = std::max<size_t>(24, 3 * count);
        Line l{at, TrimRight(raw.substr(0, std::min(raw.size(), textColumn))),
            TrimRight(raw.size() > textColumn ? raw.substr(textColumn) : ""), raw};
        lines.push_back(l);
    }
    return lines;
}

struct Case {
    std::vector<uint8_t> bytes;
    std::vector<std::string> texts;   // one per instruction
};

class DecoderCases : public testing::TestWithParam<Case> {};

TEST_P(DecoderCases, FormatsAsTheRulesSay)
{
    const Case& c = GetParam();
    const auto lines = Decode(c.bytes);
    std::vector<std::string> texts;
    for (const Line& l : lines)
        texts.push_back(l.text);
    EXPECT_EQ(texts, c.texts);
}

// Mnemonics are padded to ten characters, so operands start in column 34.
INSTANTIATE_TEST_SUITE_P(EdgeCases, DecoderCases, testing::Values(
    Case{{0x90}, {"nop"}},
    Case{{0xCC}, {"int       3"}},
    Case{{0xD1, 0xE0}, {"sal       eax,1h"}},
    Case{{0x6A, 0xFF}, {"push      -1"}},
    Case{{0x83, 0xC0, 0xFF}, {"add       eax,-1"}},
    Case{{0x66, 0x83, 0xC0, 0xFF}, {"add       ax,65535"}},
    Case{{0x04, 0xFF}, {"add       al,255"}},
    Case{{0xCD, 0x80}, {"int       128"}},
    Case{{0xEB, 0xFE}, {"jmp       $ ; --> 0x0000"}},
    Case{{0x74, 0x05}, {"je        $+7 ; --> 0x0007"}},
    Case{{0x90, 0xEB, 0xFD}, {"nop", "jmp       $-1 ; --> 0x0000"}},
    Case{{0xE8, 0x10, 0x00, 0x00, 0x00}, {"call      $+21 ; --> 0x0015"}},
    Case{{0x66, 0x98}, {"cbw"}},
    Case{{0x98}, {"cwde"}},
    Case{{0x66, 0x99, 0x99}, {"cwd", "cdq"}},
    Case{{0x66, 0x0F, 0xA5, 0xC8}, {"shld      ax,cx,cl"}},
    Case{{0x8B, 0x44, 0x24, 0x08}, {"mov       eax,dword ptr [esp+8]"}},
    Case{{0x8B, 0x04, 0x85, 0, 0, 0, 0}, {"mov       eax,dword ptr [+eax*4+0]"}},
    Case{{0x8B, 0x45, 0xF8}, {"mov       eax,dword ptr [ebp-8]"}},
    Case{{0x8B, 0x84, 0x8B, 0x00, 0x01, 0x00, 0x00}, {"mov       eax,dword ptr [ebx+ecx*4+256]"}},
    Case{{0x8B, 0x05, 0x00, 0x10, 0x00, 0x00}, {"mov       eax,dword ptr 4096"}},
    Case{{0x64, 0x8B, 0x00}, {"mov       eax,dword ptr fs:[eax]"}},
    Case{{0x67, 0x8B, 0x00}, {"mov       eax,dword ptr [bx][si]"}},
    Case{{0x67, 0x8B, 0x46, 0xFE}, {"mov       eax,dword ptr [bp]-2"}},
    Case{{0x67, 0x8B, 0x06, 0x34, 0x12}, {"mov       eax,dword ptr 4660"}},
    Case{{0x66, 0x8B, 0x40, 0x10}, {"mov       ax,word ptr [eax+16]"}},
    Case{{0xF3, 0xA5}, {"rep movsd"}},
    Case{{0xF3, 0xA7}, {"repe cmpsd"}},
    Case{{0xF2, 0xAE}, {"repne scasb"}},
    Case{{0x66, 0xF3, 0xAB}, {"rep stosw"}},
    Case{{0xF0, 0xF0, 0x01, 0xC0}, {"??", "add       eax,eax"}},
    Case{{0xF0, 0xA5}, {"??"}},
    Case{{0xF3, 0x01, 0xC0}, {"rep add       eax,eax"}},
    Case{{0xF0, 0x01, 0x08}, {"lock add       dword ptr [eax],ecx"}},
    Case{{0xF0, 0xF3, 0x01, 0x08}, {"??"}},            // lock with rep
    Case{{0xF3, 0xF0, 0x01, 0x08}, {"??", "add       dword ptr [eax],ecx"}},   // a prefix after rep
    Case{{0xF0, 0x89, 0x08}, {"??"}},                  // mov takes no lock
    Case{{0x26, 0x26, 0x90}, {"??", "nop"}},           // the same prefix twice
    Case{{0x26, 0x2E, 0x90}, {"??", "nop"}},           // a second segment prefix
    Case{{0x26, 0xA5}, {"movs      es:[edi],dword ptr es:[esi]"}},
    Case{{0x2E, 0xA6}, {"cmps      byte ptr cs:[esi],es:[edi]"}},
    Case{{0x3E, 0x66, 0xAD}, {"lods      word ptr ds:[esi]"}},
    Case{{0x64, 0x6E}, {"outs      dx,byte ptr fs:[esi]"}},
    Case{{0x26, 0x67, 0xA5}, {"movs      es:[di],dword ptr es:[si]"}},
    Case{{0xD6}, {"??"}},
    Case{{0x0F, 0x0B}, {"??"}},
    Case{{0x82, 0xC8, 0x01}, {"??", "??"}},
    Case{{0x82, 0xC0, 0x01}, {"add       al,1"}},
    Case{{0x9B, 0xD9, 0x7D, 0xFC}, {"fstcw     [ebp-4]"}},
    Case{{0x9B, 0x90}, {"wait", "nop"}},
    Case{{0x9B, 0xDF, 0xE0}, {"fstsw     ax"}},
    Case{{0x9B, 0xDB, 0xE3}, {"finit"}},
    Case{{0x9B, 0xD9, 0xF0}, {"wait", "f2xm1"}},
    Case{{0xD8, 0xE9}, {"fsubr     st(0),st(1)"}},
    Case{{0xDC, 0xE9}, {"fsub      st(1),st(0)"}},
    Case{{0xDC, 0xE1}, {"fsubr     st(1),st(0)"}},
    Case{{0xDE, 0xE9}, {"fsubp     st(1),st(0)"}},
    Case{{0xDE, 0xD9}, {"fcompp"}},
    Case{{0xDA, 0xE9}, {"fucompp"}},
    Case{{0xDF, 0xE0}, {"fnstsw    ax"}},
    Case{{0xD9, 0xD1}, {"fnop"}},
    Case{{0xD9, 0xE2}, {"??"}},
    Case{{0xDD, 0xF0}, {"??"}},
    Case{{0xDD, 0x5D, 0xF8}, {"fstp      qword ptr [ebp-8]"}},
    Case{{0xDB, 0x6D, 0x00}, {"fld       tbyte ptr [ebp+0]"}},
    Case{{0xDB, 0x20}, {"fldep     [eax]"}},
    Case{{0xDD, 0x28}, {"fstep     qword ptr [eax]"}},
    Case{{0xDE, 0x00}, {"fiadd     word ptr [eax]"}},
    Case{{0xDF, 0x28}, {"fild      qword ptr [eax]"}},
    Case{{0xD9, 0x28}, {"fldcw     [eax]"}},
    Case{{0xC2, 0x08, 0x00}, {"ret       8 near"}},
    Case{{0xC3}, {"ret       near"}},
    Case{{0xCA, 0x04, 0x00}, {"ret       4 far"}},
    Case{{0xCB}, {"ret       far"}},
    Case{{0x9A, 0x78, 0x56, 0x34, 0x12, 0x08, 0x00}, {"call      8:12345678 far"}},
    Case{{0x66, 0x9A, 0x78, 0x56, 0x08, 0x00}, {"call      8:5678 far"}},
    Case{{0xFF, 0x18}, {"call      [eax] far"}},
    Case{{0xFF, 0x10}, {"call      dword ptr [eax]"}},
    Case{{0xFF, 0xF0}, {"push      eax"}},
    Case{{0x8F, 0xC0}, {"pop       eax"}},
    Case{{0x8F, 0xC8}, {"??"}},
    Case{{0xC6, 0x00, 0x05}, {"mov       byte ptr [eax],5"}},
    Case{{0xC7, 0x08, 0, 0, 0, 0}, {"??", "add       byte ptr [eax],al", "add       byte ptr [eax],al"}},
    Case{{0x8D, 0x45, 0xF8}, {"lea       eax,dword ptr [ebp-8]"}},
    Case{{0x8D, 0xC0}, {"??"}},                        // lea of a register
    Case{{0x0F, 0x01, 0x10}, {"lgdt      dword ptr [eax]"}},
    Case{{0xEC, 0xED, 0xEE, 0xEF}, {"in        al,dx", "in        eax,dx", "out       dx,al", "out       dx,eax"}},
    Case{{0xE4, 0x60, 0xE7, 0x61}, {"in        al,96", "out       97,eax"}},
    Case{{0xF7, 0xE3}, {"mul       eax,ebx"}},
    Case{{0xF6, 0x38}, {"idiv      al,byte ptr [eax]"}},
    Case{{0xF7, 0x00, 0x01, 0, 0, 0, 0xF6, 0xC1, 0x80}, {"test      dword ptr [eax],1", "test      cl,128"}},
    Case{{0xF7, 0xC8, 0x01, 0, 0, 0}, {"??", "add       dword ptr [eax],eax", "add       byte ptr [eax],al"}},
    Case{{0xD4, 0x0A, 0xD5, 0x0A}, {"aam", "aad"}},
    Case{{0xD4, 0x10}, {"??"}},
    Case{{0xD7, 0xE3, 0xFE}, {"xlatb", "jcxz      $ ; --> 0x0001"}},
    Case{{0x67, 0xE3, 0xFD}, {"jcxz      $ ; --> 0x000000"}},
    Case{{0xCF, 0x66, 0xCF}, {"iretd", "iret"}},
    Case{{0x60, 0x66, 0x61, 0x9C, 0x66, 0x9D}, {"pushad", "popa", "pushfd", "popf"}},
    Case{{0x0F, 0xB7, 0xC1}, {"movzx     eax,cx"}},
    Case{{0x66, 0x0F, 0xBF, 0xC1}, {"movsx     eax,cx"}},
    Case{{0x0F, 0xBE, 0x00}, {"movsx     eax,byte ptr [eax]"}},
    Case{{0x0F, 0x20, 0xC0, 0x0F, 0x23, 0xF9}, {"mov       eax,cr0", "mov       dr7,ecx"}},
    Case{{0x0F, 0x21, 0xE0}, {"??"}},                  // dr4
    Case{{0x0F, 0x24, 0xF0, 0x0F, 0x26, 0xF8}, {"mov       eax,tr6", "mov       tr7,eax"}},
    Case{{0x0F, 0xC8, 0x0F, 0xCF}, {"bswap     eax", "bswap     edi"}},
    Case{{0x0F, 0xC7, 0x08}, {"cmpxchg8b [eax]"}},
    Case{{0x0F, 0xC7, 0x00}, {"??"}},
    Case{{0x0F, 0xBA, 0xE0, 0x03}, {"bt        eax,3"}},
    Case{{0x0F, 0xBA, 0xC0, 0x03}, {"??", "??"}},
    Case{{0x0F, 0x94, 0xC0}, {"sete      al"}},
    Case{{0x0F, 0x94, 0xC8}, {"??"}},
    Case{{0x0F, 0x8A, 0x00, 0x00, 0x00, 0x00}, {"jpe       $+6 ; --> 0x0006"}},
    Case{{0x0F, 0x31, 0x0F, 0xA2, 0x0F, 0x07}, {"rdtsc", "cpuid", "reserve"}},
    Case{{0x0F, 0x11, 0xC8}, {"reserve   eax,ecx"}},
    Case{{0xF1}, {"reserve"}},
    Case{{0x0F, 0x40, 0xC0}, {"??", "??"}},   // no cmov before the P6
    Case{{0x8C, 0xD8, 0x8E, 0x00}, {"mov       ax,ds", "mov       es,word ptr [eax]"}},
    Case{{0x8C, 0xF0}, {"??"}}, Case{{0x8E, 0x38}, {"??"}},
    Case{{0xC8, 0x10, 0x00, 0x01}, {"enter     16,1"}},
    Case{{0x6B, 0xC0, 0x80}, {"imul      eax,eax,-128"}},
    Case{{0x66, 0x6A, 0x80}, {"push      65408"}},
    Case{{0x69, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF}, {"imul      eax,eax,-1"}},
    Case{{0x66, 0xB8, 0xFF, 0xFF}, {"mov       ax,65535"}},
    Case{{0xB0, 0x80, 0xB4, 0x01}, {"mov       al,128", "mov       ah,1"}},
    Case{{0xA1, 0x00, 0x10, 0x00, 0x00}, {"mov       eax,dword ptr 4096"}},
    Case{{0x64, 0xA2, 0x10, 0x00, 0x00, 0x00}, {"mov       byte ptr fs:16,al"}},
    Case{{0x06, 0x1F, 0x0F, 0xA0, 0x0F, 0xA9}, {"push      es", "pop       ds", "push      fs", "pop       gs"}},
    Case{{0xD3, 0xF8, 0xC1, 0xE8, 0x04}, {"sar       eax,cl", "shr       eax,4"}},
    Case{{0xD0, 0x30}, {"??"}},   // shift reg 6
    Case{{0x0F, 0x00, 0xC0, 0x0F, 0x01, 0xE0}, {"sldt      ax", "smsw      ax"}},
    Case{{0x0F, 0x01, 0x38}, {"invlpg    [eax]"}}));

TEST(Decoder, CutInstructionShowsItsBytesAndFails)
{
    // mov eax, imm32 with only two of the four immediate bytes.
    const auto lines = Decode({0xB8, 0x01, 0x02});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].bytes, "B8 01 02");
    EXPECT_EQ(lines[0].text, "mov       eax,??");

    const auto prefixOnly = Decode({0x66});
    ASSERT_EQ(prefixOnly.size(), 1u);
    EXPECT_EQ(prefixOnly[0].raw, "66                      ??");

    const auto cutModrm = Decode({0x8B, 0x84});
    ASSERT_EQ(cutModrm.size(), 1u);
    EXPECT_EQ(cutModrm[0].text, "??");
}

TEST(Decoder, LineLayout)
{
    const auto lines = Decode({0x8B, 0x44, 0x24, 0x08});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].raw, "8B 44 24 08             mov       eax,dword ptr [esp+8]");
    // More than eight bytes: the text follows the bytes.
    const auto longLine = Decode({0xC7, 0x05, 0, 0, 0, 0, 5, 0, 0, 0});
    ASSERT_EQ(longLine.size(), 1u);
    EXPECT_EQ(longLine[0].raw, "C7 05 00 00 00 00 05 00 00 00 mov       dword ptr 0,5");
}

TEST(Decoder, LongTextIsCutAtColumn79)
{
    FakeNames names;
    names.names[1] = std::string(300, 'x');
    const auto lines = Decode({0xE8, 0, 0, 0, 0}, 0, &names);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].raw.size(), 79u);
    EXPECT_EQ(lines[0].raw.substr(24), "call      " + std::string(45, 'x'));
}

TEST(Decoder, WaitCombinationAtAnyOffset)
{
    for (uint32_t start : {0u, 1u, 7u, 1000u}) {
        SCOPED_TRACE(start);
        const auto lines = Decode({0x9B, 0xD9, 0x7D, 0xFC}, start);
        EXPECT_EQ(lines.back().offset, start);
        EXPECT_EQ(lines.back().text, "fstcw     [ebp-4]");
    }
    // The look-ahead stays inside the code range.
    const auto cut = Decode({0x9B, 0xD9});
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].text, "wait");
    EXPECT_EQ(cut[1].text, "??");
}

TEST(Decoder, BranchTargetsAtLargeOffsets)
{
    // Offsets past 64 KiB show every significant digit.
    const auto lines = Decode({0xEB, 0x02}, 0x12340);
    EXPECT_EQ(lines.back().text, "jmp       $+4 ; --> 0x12344");
    const auto back = Decode({0xE9, 0xFB, 0xFF, 0xFF, 0xFF}, 0);
    EXPECT_EQ(back.back().text, "jmp       $ ; --> 0x0000");
    const auto before = Decode({0xEB, 0x80}, 0);
    EXPECT_EQ(before.back().text, "jmp       $-126 ; --> 0xFFFFFF82");
}

TEST(Decoder, RelocatedFieldsShowNames)
{
    FakeNames names;
    names.names[1] = "_puts";        // call rel32
    names.names[7] = "_counter";     // disp32 of mov eax,[ebx+disp]
    names.names[13] = "_table";      // disp32 of the absolute form
    names.names[18] = "_value";      // imm32 of push
    const auto lines = Decode({0xE8, 0, 0, 0, 0, 0x8B, 0x83, 0, 0, 0, 0, 0x8B, 0x05, 0, 0, 0, 0, 0x68, 0, 0, 0, 0},
        0, &names);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "call      _puts");
    EXPECT_EQ(lines[1].text, "mov       eax,dword ptr [ebx+_counter]");
    EXPECT_EQ(lines[2].text, "mov       eax,dword ptr _table");
    EXPECT_EQ(lines[3].text, "push      _value");
}

}  // namespace
}  // namespace zqdis
