// The decoder against GNU objdump: objects made by nasm (and llvm-mc where
// installed) covering the one-byte map, the 0x0F map, the ModRM groups, the
// x87 escapes, the prefixes and every ModRM and SIB form; for every
// instruction objdump -d -M intel finds, the dump must show the same offset,
// length and mnemonic.
#include "TestSupport.h"

#include "X86Decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>

namespace zqdis::test {
namespace {

// One instruction as either tool shows it. ExpectAgreement pairs the two by offset and compares
// length and mnemonic; the text serves the messages and the search for symbols.
struct Insn {
    uint32_t offset = 0;
    size_t length = 0;
    std::string mnemonic;   // prefix words and the mnemonic, normalised
    std::string text;       // as printed, for messages
};

std::string Lower(std::string s)
{
    // The result of tolower is undefined for a negative char, so each byte passes through unsigned
    // char first.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Every difference between objdump's Intel syntax and our mnemonics, in one
// place. Our names are the 80386 manual's; objdump's are GNU's.
std::string Normalise(std::string word, const std::string& operands, bool objdump)
{
    // The table is looked up once per word and only for objdump's words, so a result is never
    // mapped again: "popaw" becomes "popa" and stays so, although "popa" on its own becomes
    // "popad". That keeps the 16-bit and 32-bit forms apart; a second pass would merge them.
    static const std::map<std::string, std::string> kNames = {
        {"shl", "sal"},            // reg 4 of the shift groups
        {"jecxz", "jcxz"},         // 0xE3 is always jcxz here
        {"fwait", "wait"},
        {"jp", "jpe"}, {"jnp", "jpo"}, {"setp", "setpe"}, {"setnp", "setpo"},
        {"retf", "ret"},           // ours: "ret ... far"
        {"int3", "int"},           // ours: "int 3"
        {"xlat", "xlatb"},
        {"repz", "repe"}, {"repnz", "repne"},
        {"fsetpm(287", "fsetpm"},
        // 32-bit names carry the d; the 16-bit forms drop it.
        {"pusha", "pushad"}, {"popa", "popad"}, {"pushf", "pushfd"}, {"popf", "popfd"}, {"iret", "iretd"},
        {"pushaw", "pusha"}, {"popaw", "popa"}, {"pushfw", "pushf"}, {"popfw", "popf"}, {"iretw", "iret"},
        // objdump marks the 32-bit descriptor-table forms.
        // ... and the 16-bit forms of push, pop and the branches.
        {"pushw", "push"}, {"popw", "pop"}, {"callw", "call"}, {"jmpw", "jmp"}, {"retw", "ret"},
        {"sgdtd", "sgdt"}, {"sidtd", "sidt"}, {"lgdtd", "lgdt"}, {"lidtd", "lidt"},
    };
    word = Lower(word);
    // MnemonicOf puts a blank after each operand word, which is why the text compared here ends in
    // one.
    if (objdump && word == "xchg" && Lower(operands) == "ax,ax ")
        return "nop";   // 0x66 0x90, the two-byte nop compilers pad with
    const auto found = kNames.find(word);
    if (objdump && found != kNames.end())
        word = found->second;
    // String instructions with explicit operands: the size keyword gives the
    // letter (both tools print such forms).
    static const std::set<std::string> kStrings = {"movs", "cmps", "lods", "stos", "scas", "ins", "outs"};
    // The test for "dword ptr" comes before "word ptr", which it contains; the other way round
    // each dword form would get a w. "movs DWORD PTR es:[edi],..." becomes "movsd", while a word
    // that already has its letter, such as "movsb", is not in the set and stays.
    if (kStrings.count(word)) {
        const std::string ops = Lower(operands);
        if (ops.find("dword ptr") != std::string::npos)
            word += "d";
        else if (ops.find("word ptr") != std::string::npos)
            word += "w";
        else if (ops.find("byte ptr") != std::string::npos)
            word += "b";
    }
    return word;
}

// "rep movs DWORD PTR ..." -> "rep movsd". objdump shows a size prefix
// that changes nothing as a word of its own ("addr16 mov eax,ecx"); we show
// it only in the byte column, so those words are dropped.
std::string MnemonicOf(const std::string& text, bool objdump)
{
    static const std::set<std::string> kPrefixes = {"rep", "repe", "repz", "repne", "repnz", "lock"};
    static const std::set<std::string> kSilent = {"addr16", "data16"};
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string w;
    while (in >> w)
        words.push_back(w);
    std::string result;
    size_t i = 0;
    // Prefix words collect in front of the mnemonic in the order printed, so "lock add DWORD PTR
    // [eax],ecx" gives "lock add". The words addr16 and data16 count as prefixes only in objdump's
    // text and add nothing to the result.
    while (i < words.size() && (kPrefixes.count(Lower(words[i])) || (objdump && kSilent.count(words[i])))) {
        if (!kSilent.count(words[i]))
            result += Normalise(words[i], "", objdump) + " ";
        i++;
    }
    if (i < words.size()) {
        std::string operands;
        for (size_t j = i + 1; j < words.size(); j++)
            operands += words[j] + " ";
        result += Normalise(words[i], operands, objdump);
    }
    return result;
}

std::vector<Insn> ObjdumpInstructions(const std::string& object)
{
    std::vector<Insn> list;
    // No x86 instruction is longer than 15 bytes, so with a width of 16 objdump puts each on one
    // line. With a narrower column the bytes of a long one would continue on lines of their own,
    // and the length taken below would be too short.
    const RunResult r = RunProgram({"objdump", "-d", "-M", "intel", "--insn-width=16", "-j", ".text", object});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    static const std::regex line(R"(^\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t(.*)$)");
    std::istringstream in(r.out);
    std::string l;
    std::smatch m;
    while (std::getline(in, l)) {
        if (!std::regex_match(l, m, line))
            continue;
        Insn insn;
        insn.offset = uint32_t(std::stoul(m[1], nullptr, 16));
        // Each byte is printed as two digits and a blank, so the matched run divides by three: "8b
        // 44 24 04 " has 12 characters and gives 4 bytes.
        insn.length = m[2].str().size() / 3;
        insn.text = m[3];
        insn.mnemonic = MnemonicOf(insn.text, true);
        list.push_back(insn);
    }
    return list;
}

// The instructions of the first code section of our dump.
std::vector<Insn> OurInstructions(const std::string& dump)
{
    std::vector<Insn> list;
    const size_t start = dump.find("NAME = .text");
    EXPECT_NE(start, std::string::npos);
    std::istringstream in(dump.substr(start));
    std::string l;
    // Only capital digits count as byte digits, because the dump prints its bytes in capitals and
    // its mnemonics in lower case. The letters of a mnemonic therefore end the count and cannot be
    // taken for another byte.
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    std::getline(in, l);   // the header
    std::getline(in, l);   // the empty line before the code
    while (std::getline(in, l)) {
        if (l.empty())
            break;   // the code ends with an empty line
        EXPECT_TRUE(l.size() >= 10 && l[8] == ':' && l[9] == ' ') << l;
        Insn insn;
        insn.offset = uint32_t(std::stoul(l.substr(0, 8), nullptr, 16));
        const std::string body = l.substr(10);
        size_t n = 0;
        while (3 * n + 2 < body.size() && hex(body[3 * n]) && hex(body[3 * n + 1]) && body[3 * n + 2] == ' ')
            n++;
        insn.length = n;
        // The text starts at column 24 of the body, which is room for eight bytes of three
        // characters each. A longer instruction pushes it to the right: ten bytes put it at column
        // 30.
        const size_t column = std::max<size_t>(24, 3 * n);
        insn.text = body.size() > column ? body.substr(column) : "";
        insn.mnemonic = MnemonicOf(insn.text, false);
        list.push_back(insn);
    }
    return list;
}

void ExpectAgreement(const std::string& object)
{
    const std::vector<Insn> reference = ObjdumpInstructions(object);
    // A run that finds almost nothing must not pass as agreement, and the assertion ends the
    // helper at once.
    ASSERT_GT(reference.size(), 10u);
    const std::vector<Insn> ours = OurInstructions(DumpText(ReadFile(object)));
    // The map holds pointers into ours, which must not change while the map is used. Lookup by
    // offset instead of position keeps a single wrong length from turning all the lines after it
    // into differences.
    std::map<uint32_t, const Insn*> byOffset;
    for (const Insn& i : ours)
        byOffset[i.offset] = &i;
    int failures = 0;
    for (const Insn& ref : reference) {
        const auto it = byOffset.find(ref.offset);
        const bool same = it != byOffset.end() && it->second->length == ref.length && it->second->mnemonic == ref.mnemonic;
        if (same)
            continue;
        ADD_FAILURE() << std::hex << "offset 0x" << ref.offset << ": objdump '" << ref.text << "' (" << std::dec
                      << ref.length << " bytes, '" << ref.mnemonic << "'), ours "
                      << (it == byOffset.end() ? std::string("nothing at this offset")
                                               : "'" + it->second->text + "' (" + std::to_string(it->second->length)
                              + " bytes, '" + it->second->mnemonic + "')");
        // The loop ends at the 21st difference; the number of instructions is still compared after
        // it.
        if (++failures > 20)
            break;
    }
    // The loop visits objdump's instructions, so extra lines that only our dump has show up here,
    // in the count.
    EXPECT_EQ(ours.size(), reference.size());
}

// nasm source covering the maps by mnemonic.
std::string MnemonicSource()
{
    std::ostringstream s;
    s << "bits 32\nsection .text\n";
    const char* regs[8] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
    for (const char* op : {"add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"}) {
        // The last line writes opcode 0x82 as bytes, with the operation in bits 3 to 5 of the
        // ModRM byte: adc is 2, so 0xC0 | 0x10 gives 0xD0. For or, and and xor it falls back to
        // 0xC0, an add, because DeclaredDifferences lists those three as refused under 0x82.
        // std::dec undoes the hexadecimal mode, which would otherwise last for the rest of the
        // source.
        s << op << " byte [ebx], cl\n" << op << " dword [ebx+4], ecx\n" << op << " cl, [ebx]\n"
          << op << " ecx, [ebx+esi*2+8]\n" << op << " al, 12\n" << op << " eax, 123456\n"
          << op << " byte [eax], 5\n" << op << " dword [eax], 100000\n" << op << " dword [eax], byte 5\n"
          << op << " word [eax], byte 5\n" << op << " ax, 1000\n" << op << " ebx, byte -3\n"
          << "db 0x82, 0x" << std::hex << (0xC0 | (std::string(op) == "add" ? 0 : std::string(op) == "adc" ? 0x10 : std::string(op) == "sbb" ? 0x18 : std::string(op) == "sub" ? 0x28 : std::string(op) == "cmp" ? 0x38 : 0)) << std::dec << ", 7\n";
        // The lock prefix is valid only on instructions that write to memory, and cmp writes
        // nothing.
        if (std::string(op) != "cmp")
            s << "lock " << op << " dword [eax], ecx\n" << "lock " << op << " byte [eax], 9\n";
    }
    for (const char* r : regs)
        s << "inc " << r << "\ndec " << r << "\npush " << r << "\npop " << r << "\nbswap " << r
          << "\nmov " << r << ", 0x12345678\n";
    for (const char* r : {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"})
        s << "mov " << r << ", 200\n";
    // The register eax is missing from this list, as exchanging eax with itself is opcode 0x90,
    // the nop that is listed further down.
    for (const char* r : {"ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"})
        s << "xchg eax, " << r << "\n";
    s << "push es\npop es\npush cs\npush ss\npop ss\npush ds\npop ds\npush fs\npop fs\npush gs\npop gs\n"
         "daa\ndas\naaa\naas\naam\naad\npushad\npopad\npushaw\npopaw\nbound eax, [ebx]\narpl [eax], cx\n"
         "push 100000\npush byte -1\nimul eax, ebx, 1000\nimul eax, ebx, byte -3\nimul eax, [ebx]\n"
         "insb\ninsd\ninsw\noutsb\noutsd\noutsw\nrep insb\nrep outsd\n"
         "test byte [eax], cl\ntest eax, ecx\nxchg [eax], cl\nxchg [eax], ecx\nlock xchg [eax], ecx\n"
         "mov [eax], cl\nmov [eax], ecx\nmov cl, [eax]\nmov ecx, [eax]\nmov [ebx], es\nmov es, [ebx]\nmov ax, ds\n"
         "lea eax, [ebx+ecx*8+12]\npop dword [eax]\nnop\ncwde\ncdq\ncbw\ncwd\ncall 0x8:0x12345678\nwait\n"
         "pushfd\npopfd\npushfw\npopfw\nsahf\nlahf\n"
         "mov al, [0x1000]\nmov eax, [0x1000]\nmov [0x1000], al\nmov [0x1000], eax\nmov ax, [0x1000]\n"
         "movsb\nmovsd\nmovsw\ncmpsb\ncmpsd\ncmpsw\nstosb\nstosd\nstosw\nlodsb\nlodsd\nlodsw\nscasb\nscasd\nscasw\n"
         "rep movsd\nrep movsb\nrepe cmpsb\nrepne scasb\nrep stosd\nes movsd\ncs lodsb\n"
         "test al, 5\ntest eax, 100000\ntest ax, 1000\n";
    // The three ways to give the count have opcodes of their own: a byte (0xC0, 0xC1), the fixed 1
    // (0xD0, 0xD1) and cl (0xD2, 0xD3).
    for (const char* op : {"rol", "ror", "rcl", "rcr", "shl", "shr", "sar"})
        s << op << " byte [eax], 3\n" << op << " dword [eax], 3\n" << op << " eax, 1\n" << op << " byte [eax], 1\n"
          << op << " eax, cl\n" << op << " byte [eax], cl\n" << op << " ax, 5\n";
    s << "ret 8\nret\nles eax, [ebx]\nlds eax, [ebx]\nmov byte [eax], 5\nmov dword [eax], 5\nmov word [eax], 5\n"
         "enter 16, 1\nleave\nretf 4\nretf\nint3\nint 0x80\ninto\niretd\niretw\nxlatb\n"
         "in al, 0x60\nin eax, 0x60\nin ax, 0x60\nout 0x61, al\nout 0x61, eax\nin al, dx\nin eax, dx\nout dx, al\nout dx, eax\n"
         "jmp 0x8:0x1234\nhlt\ncmc\nclc\nstc\ncli\nsti\ncld\nstd\n"
         "test byte [eax], 5\ntest dword [eax], 5\n";
    for (const char* op : {"not", "neg", "mul", "imul", "div", "idiv"})
        s << op << " byte [eax]\n" << op << " dword [eax]\n" << op << " ecx\n" << op << " cx\n";
    s << "lock not dword [eax]\nlock neg byte [eax]\ninc byte [eax]\ndec dword [eax]\nlock inc dword [eax]\n"
         "call [eax]\ncall far [eax]\njmp [eax]\njmp far [eax]\npush dword [eax]\ncall ecx\njmp ecx\n"
         "sldt [eax]\nstr [eax]\nlldt [eax]\nltr [eax]\nverr [eax]\nverw [eax]\nsldt eax\n"
         "sgdt [eax]\nsidt [eax]\nlgdt [eax]\nlidt [eax]\nsmsw [eax]\nlmsw [eax]\ninvlpg [eax]\nsmsw eax\n"
         "lar eax, [ebx]\nlsl eax, ebx\nclts\ninvd\nwbinvd\nmov eax, cr0\nmov cr3, eax\nmov eax, cr4\n"
         "mov eax, dr7\nmov dr0, eax\nmov dr6, ecx\nwrmsr\nrdtsc\nrdmsr\ncpuid\nrsm\n"
         "bt [eax], ecx\nbts [eax], ecx\nbtr [eax], ecx\nbtc [eax], ecx\nlock bts [eax], ecx\n"
         "bt dword [eax], 3\nbts dword [eax], 3\nbtr dword [eax], 3\nbtc dword [eax], 3\n"
         "shld [eax], ecx, 3\nshld eax, ecx, cl\nshrd [eax], ecx, 3\nshrd eax, ecx, cl\nshld ax, cx, cl\n"
         "cmpxchg [eax], cl\ncmpxchg [eax], ecx\nlock cmpxchg [eax], ecx\nlss eax, [ebx]\nlfs eax, [ebx]\nlgs eax, [ebx]\n"
         "movzx eax, byte [ebx]\nmovzx eax, word [ebx]\nmovsx eax, byte [ebx]\nmovsx eax, word [ebx]\nmovzx ax, bl\n"
         "bsf eax, [ebx]\nbsr eax, ebx\nxadd [eax], cl\nxadd [eax], ecx\nlock xadd [eax], ecx\n"
         "cmpxchg8b [eax]\nlock cmpxchg8b [eax]\n";
    const char* cc[16] = {"o", "no", "b", "ae", "e", "ne", "be", "a", "s", "ns", "p", "np", "l", "ge", "le", "g"};
    // The number in each label makes it unique among the sixteen rounds. The short jump goes to
    // the next instruction, so its displacement is 0; the near one skips a nop, so its
    // displacement is 1.
    for (int i = 0; i < 16; i++)
        s << "j" << cc[i] << " short .s" << i << "\n.s" << i << ":\nj" << cc[i] << " near .n" << i << "\nnop\n.n" << i
          << ":\nset" << cc[i] << " al\nset" << cc[i] << " byte [eax]\n";
    // These are backward and forward branches. Only their offset, length and mnemonic are compared
    // through this source; CompareSlots is where targets are compared.
    s << ".back:\nloopne .back\nloope .back\nloop .back\njecxz .back\ncall .back\njmp near .back\njmp short .back\n"
         "call .fwd\njmp .fwd\n.fwd:\n";
    // x87
    for (const char* op : {"fadd", "fmul", "fcom", "fcomp", "fsub", "fsubr", "fdiv", "fdivr"})
        s << op << " dword [eax]\n" << op << " qword [eax+8]\n";
    for (const char* op : {"fiadd", "fimul", "ficom", "ficomp", "fisub", "fisubr", "fidiv", "fidivr"})
        s << op << " dword [eax]\n" << op << " word [eax+8]\n";
    s << "fld dword [eax]\nfst dword [eax]\nfstp dword [eax]\nfldenv [eax]\nfldcw [eax]\nfnstenv [eax]\nfnstcw [eax]\n"
         "fild dword [eax]\nfist dword [eax]\nfistp dword [eax]\nfld tword [eax]\nfstp tword [eax]\n"
         "fld qword [eax]\nfst qword [eax]\nfstp qword [eax]\nfrstor [eax]\nfnsave [eax]\nfnstsw [eax]\n"
         "fild word [eax]\nfist word [eax]\nfistp word [eax]\nfbld [eax]\nfild qword [eax]\nfbstp [eax]\nfistp qword [eax]\n"
         "fstcw [eax]\nfstenv [eax]\nfsave [eax]\nfstsw [eax]\nfstsw ax\nfnstsw ax\nfclex\nfinit\nfnclex\nfninit\n"
         "fucompp\nfcompp\nfnop\n";
    for (int i = 0; i < 8; i++) {
        // The two operand orders are separate opcodes: "fadd st0, st3" is D8 C3 and "fadd st3,
        // st0" is DC C3, so both are listed for each register.
        s << "fadd st0, st" << i << "\nfmul st0, st" << i << "\nfcom st" << i << "\nfcomp st" << i << "\nfsub st0, st" << i
          << "\nfsubr st0, st" << i << "\nfdiv st0, st" << i << "\nfdivr st0, st" << i << "\nfld st" << i << "\nfxch st" << i
          << "\nfadd st" << i << ", st0\nfmul st" << i << ", st0\nfsub st" << i << ", st0\nfsubr st" << i << ", st0\nfdiv st" << i
          << ", st0\nfdivr st" << i << ", st0\nffree st" << i << "\nfst st" << i << "\nfstp st" << i << "\nfucom st" << i
          << "\nfucomp st" << i << "\nfaddp st" << i << ", st0\nfmulp st" << i << ", st0\nfsubp st" << i << ", st0\nfsubrp st" << i
          << ", st0\nfdivp st" << i << ", st0\nfdivrp st" << i << ", st0\n";
    }
    for (const char* op : {"fchs", "fabs", "ftst", "fxam", "fld1", "fldl2t", "fldl2e", "fldpi", "fldlg2", "fldln2", "fldz",
             "f2xm1", "fyl2x", "fptan", "fpatan", "fxtract", "fprem1", "fdecstp", "fincstp", "fprem", "fyl2xp1", "fsqrt",
             "fsincos", "frndint", "fscale", "fsin", "fcos"})
        s << op << "\n";
    return s.str();
}

// Raw byte sweeps: each entry is one instruction's bytes.
std::vector<std::vector<uint8_t>> ByteSweeps()
{
    // Each entry must have exactly the bytes its instruction needs. The entries are joined without
    // gaps, so a missing byte would be taken from the next entry, and the sweep would no longer
    // test the forms it lists.
    std::vector<std::vector<uint8_t>> list;
    // Every ModRM byte with 32-bit addressing (SIB bytes varied with it).
    for (int m = 0; m < 256; m++) {
        const int mod = m >> 6, rm = m & 7;
        std::vector<uint8_t> b = {0x8B, uint8_t(m)};
        int base = rm;
        if (mod != 3 && rm == 4) {
            // The SIB byte is derived from the ModRM byte, so it varies without another loop: m =
            // 4 gives 4 * 37 + 11 = 159, or 0x9F. Its low three bits become the base.
            const uint8_t sib = uint8_t((m * 37 + 11) & 0xFF);
            b.push_back(sib);
            base = sib & 7;
        }
        // The displacement has 1 byte for mod 1, 4 for mod 2 and none otherwise, except that base
        // 5 under mod 0 stands for no base register and a 4-byte address. With a SIB byte the base
        // is the one named there, not rm, which is why base was replaced above.
        const int disp = mod == 1 ? 1 : mod == 2 ? 4 : (mod == 0 && base == 5) ? 4 : 0;
        for (int i = 0; i < disp; i++)
            b.push_back(uint8_t(0x10 + i));
        list.push_back(b);
    }
    // Every SIB byte under each of the three memory mods.
    for (int mod = 0; mod < 3; mod++)
        for (int sib = 0; sib < 256; sib++) {
            // The value 0x0C sets the reg field to 1, ecx, and rm to 4, which announces a SIB
            // byte. With mod 1 the entry starts with 8B 4C.
            std::vector<uint8_t> b = {0x8B, uint8_t(mod << 6 | 0x0C), uint8_t(sib)};
            const int disp = mod == 1 ? 1 : mod == 2 ? 4 : ((sib & 7) == 5 ? 4 : 0);
            for (int i = 0; i < disp; i++)
                b.push_back(uint8_t(0xF0 + i));
            list.push_back(b);
        }
    // Every ModRM byte with 16-bit addressing, and with 16-bit operands.
    for (int m = 0; m < 256; m++) {
        const int mod = m >> 6, rm = m & 7;
        std::vector<uint8_t> b = {0x67, 0x8B, uint8_t(m)};
        // Addressing with 16 bits has no SIB byte and its own rules: mod 2 takes 2 bytes, and the
        // form without a base is rm 6 under mod 0, not rm 5.
        const int disp = mod == 1 ? 1 : mod == 2 ? 2 : (mod == 0 && rm == 6) ? 2 : 0;
        for (int i = 0; i < disp; i++)
            b.push_back(uint8_t(0x80 + i));
        list.push_back(b);
        {
            // The prefix 0x66 makes the operands 16 bits wide but leaves the addresses at 32 bits,
            // so the lengths follow the 32-bit rules. The SIB byte 0x24 used below means esp
            // without an index, hence base 4.
            std::vector<uint8_t> w = {0x66, 0x01, uint8_t(m)};
            int base = rm;
            if (mod != 3 && rm == 4) {
                w.push_back(0x24);
                base = 4;
            }
            const int d = mod == 1 ? 1 : mod == 2 ? 4 : (mod == 0 && base == 5) ? 4 : 0;
            for (int i = 0; i < d; i++)
                w.push_back(uint8_t(0x20 + i));
            list.push_back(w);
        }
    }
    // Segment, operand-size and address-size prefixes on memory operands.
    for (uint8_t seg : {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65}) {
        list.push_back({seg, 0x8B, 0x00});
        list.push_back({seg, 0x66, 0x89, 0x44, 0x24, 0x04});
        // The segment byte stands between 0x66 and 0x67, as prefixes may come in any order. Under
        // 0x67 the ModRM byte 0x47 means [bx] with a displacement of one byte, here 0x10.
        list.push_back({0x66, seg, 0x67, 0x8B, 0x47, 0x10});
        list.push_back({seg, 0xA1, 0x00, 0x10, 0x00, 0x00});
        list.push_back({seg, 0xDD, 0x45, 0xF8});
        list.push_back({0xF0, seg, 0x01, 0x08});
    }
    // x87 register forms that the 80387 defines.
    auto fpu = [&](uint8_t esc, int from, int to) {
        // Both ends belong to the range, so fpu(0xD9, 0xF0, 0xFF) adds sixteen instructions.
        for (int b = from; b <= to; b++)
            list.push_back({esc, uint8_t(b)});
    };
    fpu(0xD8, 0xC0, 0xFF);
    // The range stops at 0xD0 because 0xD9 0xD1 is a declared difference: we print it as fnop.
    // ExpectAgreement has no table of exceptions, so bytes on which the tools differ must stay out
    // of this list.
    fpu(0xD9, 0xC0, 0xD0);
    for (int b : {0xE0, 0xE1, 0xE4, 0xE5})
        list.push_back({0xD9, uint8_t(b)});
    fpu(0xD9, 0xE8, 0xEE);
    fpu(0xD9, 0xF0, 0xFF);
    list.push_back({0xDA, 0xE9});
    list.push_back({0xDB, 0xE2});
    list.push_back({0xDB, 0xE3});
    fpu(0xDC, 0xC0, 0xCF);
    fpu(0xDC, 0xE0, 0xFF);
    fpu(0xDD, 0xC0, 0xC7);
    fpu(0xDD, 0xD0, 0xEF);
    fpu(0xDE, 0xC0, 0xCF);
    list.push_back({0xDE, 0xD9});
    fpu(0xDE, 0xE0, 0xFF);
    list.push_back({0xDF, 0xE0});
    // Test registers, prefixed string forms, far pointers.
    for (std::vector<uint8_t> b : std::vector<std::vector<uint8_t>>{{0x0F, 0x24, 0xF0}, {0x0F, 0x26, 0xF8},
             {0x0F, 0x24, 0xDB}, {0x26, 0xA5}, {0x2E, 0xA4}, {0x64, 0xA7}, {0x65, 0x66, 0xAD}, {0x36, 0x6E},
             {0xF3, 0x26, 0xA5}, {0x9A, 1, 2, 3, 4, 5, 6}, {0xEA, 1, 2, 3, 4, 5, 6}, {0x66, 0x9A, 1, 2, 3, 4},
             {0x67, 0x9A, 1, 2, 3, 4, 5, 6}, {0x66, 0xEA, 1, 2, 3, 4}, {0x66, 0xE8, 0x10, 0x00},
             {0xE0, 0xFE}, {0x67, 0xE3, 0x00}, {0x66, 0x0F, 0x84, 0x00, 0x00}, {0xF0, 0x0F, 0xC7, 0x0F},
             {0x64, 0xA1, 0, 0, 0, 0}, {0x67, 0xA1, 0, 0}, {0x66, 0x67, 0xA3, 0x10, 0x00}, {0xC8, 0x00, 0x01, 0x02},
             {0x0F, 0x01, 0x38}, {0x0F, 0xBA, 0x20, 0x01}, {0xF0, 0x0F, 0xBA, 0x28, 0x01}, {0xC0, 0x38, 0x02},
             {0xF6, 0x00, 0x07}, {0xF7, 0x00, 1, 2, 3, 4}, {0x66, 0xF7, 0x00, 1, 2}, {0x66, 0x6A, 0x80}})
        list.push_back(b);
    return list;
}

std::string NasmBytes(const std::vector<std::vector<uint8_t>>& list)
{
    std::ostringstream s;
    s << "bits 32\nsection .text\n" << std::hex;
    for (const auto& b : list) {
        s << "db ";
        // A uint8_t would be written as a character; the cast to int makes it a number, printed in
        // the hexadecimal mode set at the top.
        for (size_t i = 0; i < b.size(); i++)
            s << (i ? ", " : "") << "0x" << int(b[i]);
        s << "\n";
    }
    return s.str();
}

TEST(ObjdumpAgreement, MnemonicCoverageFromNasm)
{
    if (!RequireTool("objdump", "binutils"))
        return;
    TempDir dir;
    const std::string object = AssembleNasm(dir, "maps", MnemonicSource());
    ASSERT_FALSE(object.empty());
    ExpectAgreement(object);
}

TEST(ObjdumpAgreement, ModrmSibAndX87SweepsFromNasm)
{
    if (!RequireTool("objdump", "binutils"))
        return;
    TempDir dir;
    const std::string object = AssembleNasm(dir, "sweeps", NasmBytes(ByteSweeps()));
    ASSERT_FALSE(object.empty());
    ExpectAgreement(object);
}

TEST(ObjdumpAgreement, ObjectsFromLlvmMc)
{
    if (!RequireTool("objdump", "binutils"))
        return;
    TempDir dir;
    std::ostringstream s;
    // This part is in AT&T syntax, and its references to _external and _datum make relocations.
    // The second .text goes back to the first section, so the swept bytes follow the ret.
    s << ".text\n.globl _start\n_start:\n"
         "pushl %ebp\nmovl %esp, %ebp\ncalll _external\nmovl _datum, %eax\nmovl $_datum, %ecx\n"
         "leal 8(%ebx,%esi,4), %edx\nfldl 8(%esp)\nrep movsl\nlock xaddl %eax, (%ecx)\nret\n"
         ".data\n.globl _datum\n_datum:\n.long 42\n"
         ".text\n" << std::hex;
    for (const auto& b : ByteSweeps()) {
        s << ".byte ";
        for (size_t i = 0; i < b.size(); i++)
            s << (i ? ", " : "") << "0x" << int(b[i]);
        s << "\n";
    }
    const std::string object = AssembleLlvm(dir, "llvm", s.str());
    if (object.empty())
        GTEST_SKIP() << "llvm-mc is not installed (Debian package 'llvm')";
    ExpectAgreement(object);
    const std::string dump = DumpText(ReadFile(object));
    // ExpectAgreement does not look at operands, so the names that relocations put into them are
    // checked here. Mnemonics are padded to ten columns, which explains the blanks in these
    // strings.
    EXPECT_NE(dump.find("call      _external"), std::string::npos);
    EXPECT_NE(dump.find("mov       eax,dword ptr _datum"), std::string::npos);
}


// C compiled for i386 Windows by GNU C and by clang: the code compilers
// really write, at several optimisation levels and processor models (none
// beyond the Pentium), with its relocations. Every instruction must agree
// with objdump, and every relocated field must show its symbol.
const char kCompilerSource[] = R"(
typedef unsigned long long u64; typedef long long i64;
struct S { char c; short s; int i; i64 l; float f; double d; long double ld; unsigned char bytes[37]; };
extern int printf(const char*, ...);
extern int ext_counter;
void* memset(void*, int, unsigned);
volatile int sink;
int global_value = 7;
int global_arr[100];
static short local_arr[50];
char* ptrs[] = {(char*)global_arr, (char*)local_arr};
static const char* names[] = {"one", "two", "three"};
u64 mul64(u64 a, u64 b) { return a * b; }
i64 div64(i64 a, i64 b) { return a / b + a % b; }
u64 rot64(u64 a, int n) { return (a << n) | (a >> (64 - n)); }
int bits(unsigned x) { return __builtin_popcount(x) + __builtin_ctz(x | 1) + __builtin_clz(x | 1) + __builtin_bswap32(x); }
unsigned short rot16(unsigned short x, int n) { return (unsigned short)((x << n) | (x >> (16 - n))); }
signed char mulchar(signed char a, signed char b) { return a * b - (a >> 2); }
short divshort(short a, short b) { return a / b + (a ^ b); }
int compare(int a, int b, unsigned c, unsigned d)
{
    return (a < b) + (a <= b) * 2 + (a > b) * 4 + (c < d) * 8 + (c >= d) * 16 + (a == b) * 32 + (c != d) * 64;
}
long double extended(long double a, long double b) { return a * b - a / b + (a < b ? a : b); }
double mixed(double a, float b, int i, short s) { return a + b * i - s + (double)(i64)a + (a > b) + __builtin_fabs(b); }
int toint(double d, float f, long double l) { return (int)d + (int)f + (int)l + (short)d; }
i64 toi64(double d) { return (i64)d; }
void copy(struct S* a, const struct S* b) { *a = *b; memset(a->bytes, 0x5a, sizeof a->bytes); }
int strcompare(const char* a, const char* b) { while (*a && *a == *b) a++, b++; return (unsigned char)*a - (unsigned char)*b; }
int dispatch(int k)
{
    switch (k) {
    case 10: return 1; case 11: return 7; case 13: return 99; case 14: return -5;
    case 17: return 1234567; case 20: return sink; case 25: return k * k; default: return -1;
    }
}
static int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
int callfib(int n) { return fib(n) + fib(n + 1); }
int loop(int* p, int n)
{
    int s = 0;
    for (int i = 0; i < n; i++) {
        if (p[i] & 1) s += p[i] * 3; else s -= p[i] >> 1;
        if (s > 100000) break;
    }
    return s;
}
void fill(char* p, int n) { for (int i = 0; i < n; i++) p[i] = (char)(i * 7); }
int useglobals(int i) { local_arr[i] = (short)global_arr[i + 1]; return local_arr[i + 2] + *ptrs[i & 1]; }
int onstack(int n) { char* p = __builtin_alloca(n); fill(p, n); return p[n / 2]; }
int fcompare(double a, double b) { return (a < b) | ((a == b) << 1) | ((a > b) << 2) | (__builtin_isnan(a) << 3); }
int report(void) { return printf("%s %d\n", names[global_value & 1], dispatch(ext_counter)); }
)";

// One object: its instructions and the symbols of its relocated fields.
void ExpectCompiledObject(const std::string& object)
{
    ExpectAgreement(object);
    // objdump -r: "0000003d DISP32            _printf"; against a defined
    // symbol it may add the symbol's value negated ("_fill-0x00000830").
    const RunResult r = RunProgram({"objdump", "-r", "-j", ".text", object});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The group for the symbol stops at a plus, a minus or a blank, so "_fill-0x00000830" yields
    // "_fill" and the rest of the line is matched but not used.
    static const std::regex relocation(R"(^([0-9a-f]{8}) (\S+)\s+([^+\s-]+)\S*$)");
    const std::vector<Insn> ours = OurInstructions(DumpText(ReadFile(object)));
    std::istringstream in(r.out);
    std::string l;
    std::smatch m;
    size_t count = 0;
    while (std::getline(in, l)) {
        if (!std::regex_match(l, m, relocation))
            continue;
        count++;
        const uint32_t at = uint32_t(std::stoul(m[1], nullptr, 16));
        const std::string symbol = m[3];
        // A relocation names the place of the field, not the start of the instruction: a call at
        // 0x3C has its opcode there and its field at 0x3D, so the instruction is found by range.
        // The assertion after the search is needed, since holder->text cannot be read when nothing
        // was found.
        const auto holder = std::find_if(ours.begin(), ours.end(),
            [at](const Insn& i) { return i.offset <= at && at < i.offset + i.length; });
        ASSERT_NE(holder, ours.end()) << "no instruction holds the field at 0x" << std::hex << at;
        // A field against the .data section symbol may show the datum's own
        // name instead.
        // A line cut at column 79 shows the start of a long name.
        const std::string& text = holder->text;
        bool shown = text.find(symbol) != std::string::npos;
        // The text starts at column 24, so a line cut at column 79 has a text of 55 characters,
        // whose end may hold just the start of the symbol. The loop tries lengths from the longest
        // down to 4: a text ending in "_prin" matches "_printf" at n = 5.
        for (size_t n = std::min(symbol.size(), text.size()); !shown && text.size() >= 55 && n >= 4; n--)
            shown = text.compare(text.size() - n, n, symbol, 0, n) == 0;
        if (symbol != ".data") {
            EXPECT_TRUE(shown) << std::hex << "field at 0x" << at << " against " << symbol << ": " << text;
        }
    }
    // At least six relocations must have been read. If the pattern matched no line, the loop would
    // check nothing.
    EXPECT_GT(count, 5u);
}

TEST(ObjdumpAgreement, ObjectsFromGnuC)
{
    if (!RequireTool("objdump", "binutils") || !RequireTool("i686-w64-mingw32-gcc", "gcc-mingw-w64-i686"))
        return;
    TempDir dir;
    const std::string source = dir.File("compiled.c");
    WriteFile(source, std::string(kCompilerSource));
    // Three processor models times four optimisation levels give twelve objects. The file name
    // holds both options, so no object overwrites another, and the trace names the pair that
    // failed.
    for (const char* model : {"-march=i386", "-march=i486", "-march=pentium"})
        for (const char* level : {"-O0", "-O1", "-O2", "-Os"}) {
            SCOPED_TRACE(std::string(model) + " " + level);
            const std::string object = dir.File(std::string("compiled") + model + level + ".o");
            const RunResult cc = RunProgram({"i686-w64-mingw32-gcc", model, level, "-c", "-o", object, source});
            ASSERT_EQ(cc.exitCode, 0) << cc.err;
            ExpectCompiledObject(object);
        }
}

// clang's objects carry CodeView debug sections, several .rdata sections
// and the relocations of the Microsoft tools.
TEST(ObjdumpAgreement, ObjectsFromClang)
{
    if (!RequireTool("objdump", "binutils") || !RequireTool("clang", "clang"))
        return;
    TempDir dir;
    const std::string source = dir.File("compiled.c");
    WriteFile(source, std::string(kCompilerSource));
    for (const char* model : {"-march=i386", "-march=pentium"})
        for (const char* level : {"-O0", "-O2", "-Os"}) {
            SCOPED_TRACE(std::string(model) + " " + level);
            const std::string object = dir.File(std::string("compiled") + model + level + ".o");
            const RunResult cc = RunProgram({"clang", "--target=i386-pc-windows-msvc", model, level, "-g",
                "-gcodeview", "-c", "-o", object, source});
            ASSERT_EQ(cc.exitCode, 0) << cc.err;
            ExpectCompiledObject(object);
        }
}

// ---- Seeded random instructions ----------------------------------------------
//
// Each instruction starts a 16-byte slot of its own under a global label, so
// objdump starts afresh at every slot. The first byte after the prefixes is
// drawn from the one-byte map, the 0x0F map's claimed second bytes or the x87
// escapes; the rest is random. Only instructions whose objdump name is in the
// claimed set (the 80386-Pentium integer, system and 80387 instructions) or
// that objdump calls "(bad)" are compared.

constexpr size_t kSlot = 16;

const std::set<std::string>& ClaimedNames()
{
    // The names are in normalised form, since the lookup follows MnemonicOf: "sal" and "jcxz" are
    // listed, "shl" and "jecxz" are not. CompareSlots skips an instruction whose name is missing
    // here without a failure, so new support in the decoder needs its name added to be tested.
    static const std::set<std::string> names = [] {
        std::set<std::string> n;
        std::istringstream in(
            "aaa aad aam aas adc add and arpl bound bsf bsr bt btc btr bts call cbw cdq clc cld cli clts cmc cmp "
            "cmpsb cmpsd cmpsw cwd cwde daa das dec div enter hlt idiv imul in inc insb insd insw int into iretd "
            "iret ja jae jb jbe jcxz je jg jge jl jle jmp jne jno jns jo jpe jpo js lahf lar lds lea leave les lfs "
            "lgdt lgs lidt lldt lmsw lodsb lodsd lodsw loop loope loopne lsl lss ltr mov movsb movsd movsw movsx "
            "movzx mul neg nop not or out outsb outsd outsw pop popa popad popf popfd push pusha pushad pushf pushfd "
            "rcl rcr ret rol ror sahf sal sar sbb scasb scasd scasw seta setae setb setbe sete setg setge setl setle "
            "setne setno setns seto setpe setpo sets sgdt shld shr shrd sidt sldt smsw stc std sti stosb stosd stosw "
            "str sub test verr verw wait xchg xlatb xor invd wbinvd invlpg cmpxchg xadd bswap cmpxchg8b cpuid rdtsc "
            "rdmsr wrmsr rsm "
            "f2xm1 fabs fadd faddp fbld fbstp fchs fclex fcom fcomp fcompp fdecstp fdiv fdivp fdivr fdivrp ffree "
            "fiadd ficom ficomp fidiv fidivr fild fimul fincstp finit fist fistp fisub fisubr fld fld1 fldcw fldenv "
            "fldl2e fldl2t fldlg2 fldln2 fldpi fldz fmul fmulp fnclex fninit fnop fnsave fnstcw fnstenv fnstsw "
            "fpatan fprem fptan frndint frstor fsave fscale fsetpm fsqrt fst fstcw fstenv fstp fstsw fsub fsubp "
            "fsubr fsubrp ftst fxam fxch fxtract fyl2x fyl2xp1 fcos fprem1 fsin fsincos fucom fucomp fucompp");
        std::string w;
        while (in >> w)
            n.insert(w);
        return n;
    }();
    return names;
}

// What the bytes of one slot are, as far as the declared differences ask.
struct Shape {
    // Each prefix has its own bit, and LockRepRefused compares the sum as a number, so the values
    // matter. Several prefixes in one slot add up: 0xF0 with 0xF3 gives 6.
    uint8_t lockRep = 0;   // 1 repne, 2 rep, 4 lock
    bool opSize = false;
    bool addrSize = false;
    size_t opcodeAt = 0;   // index of the first opcode byte
    bool twoByte = false;
    uint8_t opcode = 0;    // the byte after 0x0F for the two-byte map
    // For an opcode without a ModRM byte this is simply the next byte, as in the declared row for
    // 0x9B, where it is the first byte of whatever follows.
    uint8_t modrm = 0;     // the byte after the opcode
    uint8_t afterModrm = 0;
};

Shape ShapeOf(const uint8_t* b)
{
    Shape s;
    size_t i = 0;
    // The loop has no bound, so the slot must contain a byte that is not a prefix. For F3 66 0F B7
    // C1 it stops at index 2 with lockRep 2 and opSize set; twoByte is then true, opcode 0xB7 and
    // modrm 0xC1.
    for (;; i++) {
        const uint8_t p = b[i];
        if (p == 0xF0) s.lockRep |= 4;
        else if (p == 0xF2) s.lockRep |= 1;
        else if (p == 0xF3) s.lockRep |= 2;
        else if (p == 0x66) s.opSize = true;
        else if (p == 0x67) s.addrSize = true;
        else if (p != 0x26 && p != 0x2E && p != 0x36 && p != 0x3E && p != 0x64 && p != 0x65) break;
    }
    s.opcodeAt = i;
    s.twoByte = b[i] == 0x0F;
    s.opcode = s.twoByte ? b[i + 1] : b[i];
    s.modrm = b[i + (s.twoByte ? 2 : 1)];
    s.afterModrm = b[i + (s.twoByte ? 3 : 2)];
    return s;
}

// Every place where we differ from objdump on purpose, with what we print.
struct Declared {
    const char* why;
    bool (*applies)(const Shape& s, const std::string& objdumpMnemonic);
    const char* ours;   // our mnemonic, "??" for a refusal
};

bool LockRepRefused(const Shape& s, const std::string& mnemonic)
{
    // The prefix check compares the prefixes with the permitted ones as
    // numbers (lock 4, rep 2, repne 1): rep or repne alone passes where lock
    // is permitted, lock never passes on a string instruction.
    static const std::set<std::string> kLockable = {"add", "or", "adc", "sbb", "and", "sub", "xor", "xchg", "not",
        "neg", "inc", "dec", "bt", "bts", "btr", "btc", "cmpxchg", "xadd", "cmpxchg8b"};
    // The last word is the mnemonic: "lock add" gives "add". Without a blank rfind returns npos,
    // and adding 1 wraps to 0, which takes the whole word.
    std::string base = mnemonic.substr(mnemonic.rfind(' ') + 1);
    const bool incDecByRegister = !s.twoByte && s.opcode >= 0x40 && s.opcode <= 0x4F;
    const bool xchgByRegister = !s.twoByte && s.opcode >= 0x91 && s.opcode <= 0x97;
    const bool nop = !s.twoByte && s.opcode == 0x90;
    // The name alone does not decide. The inc and dec forms at 0x40 to 0x4F and the nop at 0x90
    // touch no memory and do not permit lock, whereas the xchg forms at 0x91 to 0x97 count as
    // permitting it although they use registers only.
    const bool lockable = (kLockable.count(base) && !incDecByRegister && !nop) || xchgByRegister;
    const bool string = !s.twoByte && ((s.opcode >= 0x6C && s.opcode <= 0x6F) || (s.opcode >= 0xA4 && s.opcode <= 0xA7)
        || (s.opcode >= 0xAA && s.opcode <= 0xAF));
    const uint8_t permitted = (lockable ? 4 : 0) | (string ? 3 : 0);
    // Some worked cases: lock on movsb is 4 > 3 and refused; rep on add is 2 > 4, which is false,
    // and accepted; lock with rep on add is 6 > 4 and refused; rep on mov is 2 > 0 and refused.
    return s.lockRep > permitted;
}

const std::vector<Declared>& DeclaredDifferences()
{
    // CompareSlots takes the first row that applies, so the order counts. The prefix row stands
    // before the rows that expect a name: lock before 0xDB /4 is refused and must not be expected
    // as fldep. A new row should be as narrow as the difference, since a slot under a row has
    // neither its length nor its operands compared.
    static const std::vector<Declared> table = {
        {"setcc needs a ModRM reg field of 0 (the processor ignores the field)",
            [](const Shape& s, const std::string&) { return s.twoByte && (s.opcode & 0xF0) == 0x90 && ((s.modrm >> 3) & 7); },
            "??"},
        {"aam and aad only with the base 10",
            [](const Shape& s, const std::string&) { return !s.twoByte && (s.opcode == 0xD4 || s.opcode == 0xD5) && s.modrm != 0x0A; },
            "??"},
        {"0x82 (the alias of 0x80) has no or, and, xor",
            [](const Shape& s, const std::string&) {
                // Bits 3 to 5 of the ModRM byte select the operation in a group: 0xE0 >> 3 is 28,
                // and 28 & 7 is 4, the and that is refused here.
                const int reg = (s.modrm >> 3) & 7;
                return !s.twoByte && s.opcode == 0x82 && (reg == 1 || reg == 4 || reg == 6);
            },
            "??"},
        {"lock, rep and repne checked as numbers against the permitted prefixes", LockRepRefused, "??"},
        {"0xDB /4 with a memory operand prints fldep",
            [](const Shape& s, const std::string&) { return !s.twoByte && s.opcode == 0xDB && s.modrm < 0xC0 && ((s.modrm >> 3) & 7) == 4; },
            "fldep"},
        {"0xDD /5 with a memory operand prints fstep",
            [](const Shape& s, const std::string&) { return !s.twoByte && s.opcode == 0xDD && s.modrm < 0xC0 && ((s.modrm >> 3) & 7) == 5; },
            "fstep"},
        {"0xF6 and 0xF7 have no test at reg 1",
            [](const Shape& s, const std::string&) { return !s.twoByte && (s.opcode == 0xF6 || s.opcode == 0xF7) && ((s.modrm >> 3) & 7) == 1; },
            "??"},
        {"the shift groups have no sal at reg 6",
            [](const Shape& s, const std::string&) {
                return !s.twoByte && (s.opcode == 0xC0 || s.opcode == 0xC1 || (s.opcode >= 0xD0 && s.opcode <= 0xD3))
                    && ((s.modrm >> 3) & 7) == 6;
            },
            "??"},
        {"dr4 and dr5 are not named",
            [](const Shape& s, const std::string&) { return s.twoByte && (s.opcode == 0x21 || s.opcode == 0x23) && (((s.modrm >> 3) & 7) == 4 || ((s.modrm >> 3) & 7) == 5); },
            "??"},
        {"0x90 is nop also under 0x66 (objdump: xchg ax,ax)",
            [](const Shape& s, const std::string&) { return !s.twoByte && s.opcode == 0x90 && s.opSize && !s.lockRep; },
            "nop"},
        {"0xD9 0xD1 is fnop like 0xD9 0xD0",
            [](const Shape& s, const std::string&) { return !s.twoByte && s.opcode == 0xD9 && s.modrm == 0xD1; }, "fnop"},
        {"0x9B before an escape that forms no waiting instruction is wait alone",
            [](const Shape& s, const std::string& theirs) {
                // objdump takes such a 0x9B as a prefix of the x87 instruction after it.
                static const std::set<std::string> kWaiting = {"fstenv", "fstcw", "fclex", "finit", "fsetpm", "fsave",
                    "fstsw"};
                // For 0x9B the modrm field is the byte after it, and 0xD8 to 0xDF there begins an
                // x87 instruction. If objdump's name for the pair is one of the waiting forms,
                // both tools make a single instruction and the row does not apply: 9B D9 with reg
                // 7 and a memory operand is fstcw, compared as usual.
                return !s.twoByte && s.opcode == 0x9B
                    && (theirs == "??" || (s.modrm >= 0xD8 && s.modrm <= 0xDF && !kWaiting.count(theirs)));
            },
            "wait"},
        {"0x0F 0x07 and 0x0F 0x10-0x13 are reserved (objdump: sysret and SSE moves)",
            [](const Shape& s, const std::string&) {
                return s.twoByte && (s.opcode == 0x07 || (s.opcode >= 0x10 && s.opcode <= 0x13)) && !s.lockRep;
            },
            "reserve"},
        {"0x0F 0x18-0x1F, the hint nops of later processors, are no Pentium instruction",
            [](const Shape& s, const std::string&) { return s.twoByte && s.opcode >= 0x18 && s.opcode <= 0x1F; }, "??"},
        {"0x66 before wbinvd changes nothing (objdump refuses it)",
            [](const Shape& s, const std::string&) { return s.twoByte && s.opcode == 0x09 && s.opSize && !s.lockRep; },
            "wbinvd"},
    };
    return table;
}

std::vector<uint8_t> RandomSlots(uint32_t seed, size_t count)
{
    // Second bytes are drawn from this list with equal chance. The two loops add the conditional
    // jumps and setcc at 0x80 to 0x9F and bswap at 0xC8 to 0xCF.
    static const std::vector<uint8_t> kTwoByte = [] {
        std::vector<uint8_t> v = {0x00, 0x01, 0x02, 0x03, 0x06, 0x08, 0x09, 0x20, 0x21, 0x22, 0x23, 0x24, 0x26, 0x30,
            0x31, 0x32, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAF, 0xB0, 0xB1,
            0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xC1, 0xC7};
        for (int b = 0x80; b <= 0x9F; b++)
            v.push_back(uint8_t(b));
        for (int b = 0xC8; b <= 0xCF; b++)
            v.push_back(uint8_t(b));
        return v;
    }();
    static const std::set<uint8_t> kPrefixes = {0xF0, 0xF2, 0xF3, 0x66, 0x67, 0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0x0F};
    // The C++ standard fixes the numbers mt19937 gives for a seed, so a failing seed can be run
    // again. Plain remainders keep these draws equal between standard libraries, where a library
    // distribution could differ; the use std::shuffle makes of the generator may still vary.
    std::mt19937 rng(seed);
    auto chance = [&](int percent) { return int(rng() % 100) < percent; };
    std::vector<uint8_t> out;
    for (size_t n = 0; n < count; n++) {
        std::vector<uint8_t> b;
        // Each of the four groups gives one prefix at most, so no more than four precede the
        // opcode, and the shuffle puts them in any order. With one or two opcode bytes that leaves
        // at least ten random bytes in the slot of 16 for ModRM, displacement and immediate.
        if (chance(12))
            b.push_back(std::array<uint8_t, 3>{0xF0, 0xF2, 0xF3}[rng() % 3]);
        if (chance(15))
            b.push_back(0x66);
        if (chance(8))
            b.push_back(0x67);
        if (chance(8))
            b.push_back(std::array<uint8_t, 6>{0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65}[rng() % 6]);
        std::shuffle(b.begin(), b.end(), rng);
        // Out of 100 slots about 25 use the 0x0F map, 15 an x87 escape from 0xD8 to 0xDF and 60 a
        // drawn one-byte opcode.
        const int kind = int(rng() % 100);
        if (kind < 25) {
            b.push_back(0x0F);
            b.push_back(kTwoByte[rng() % kTwoByte.size()]);
        } else if (kind < 40) {
            b.push_back(uint8_t(0xD8 + rng() % 8));
        } else {
            uint8_t op;
            // Prefix bytes and 0x0F are drawn again. A prefix here would break the limit of one
            // per group, and 0x0F would open the whole two-byte map instead of the bytes in
            // kTwoByte.
            do
                op = uint8_t(rng());
            while (kPrefixes.count(op));
            b.push_back(op);
        }
        while (b.size() < kSlot)
            b.push_back(uint8_t(rng()));
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

struct SlotLine {
    size_t length = 0;
    std::string text;
};

// The first instruction objdump shows after each slot's label.
std::map<size_t, SlotLine> ObjdumpSlots(const std::string& object)
{
    std::map<size_t, SlotLine> slots;
    const RunResult r = RunProgram({"objdump", "-d", "-M", "intel", "--insn-width=16", "-j", ".text", object});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    static const std::regex label(R"(^[0-9a-f]+ <s([0-9]+)>:$)");
    static const std::regex line(R"(^\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t(.*)$)");
    std::istringstream in(r.out);
    std::string l;
    std::smatch m;
    // The value -1 means that no label is waiting for its instruction. A label sets the slot
    // number, and the first instruction after it is stored and sets the value back to -1, so
    // whatever objdump makes of the rest of the slot is ignored.
    long current = -1;
    while (std::getline(in, l)) {
        if (std::regex_match(l, m, label)) {
            current = std::stol(m[1]);
            continue;
        }
        if (current < 0 || !std::regex_match(l, m, line))
            continue;
        slots[size_t(current)] = {m[2].str().size() / 3, m[3]};
        current = -1;
    }
    return slots;
}

// The branch target objdump prints ("call   24 <s2+0x4>"), or -1.
int64_t ObjdumpTarget(const std::string& text)
{
    // Only a text that ends in an address followed by a symbol in angle brackets matches, so "call
    // 24 <s2+0x4>" gives 0x24, that is 36. ComparableOperands relies on the -1 for other texts to
    // tell branches from the rest.
    static const std::regex target(R"(^\S+(?: \S+)*?\s+([0-9a-f]+) <[^>]*>$)");
    std::smatch m;
    if (!std::regex_match(text, m, target))
        return -1;
    return int64_t(std::stoull(m[1], nullptr, 16));
}

int64_t OurTarget(const std::string& text)
{
    const size_t at = text.find("; --> 0x");
    // The marker is 8 characters long, so the digits start at at + 8; stoull reads them and stops
    // at the first character that is no digit.
    return at == std::string::npos ? -1 : int64_t(std::stoull(text.substr(at + 8), nullptr, 16));
}

// Prefix words as both sides may print them, reduced to one spelling.
std::string Comparable(std::string mnemonic)
{
    // The prefix byte F3 may appear as rep, repe or xrelease, and F2 as repne, xacquire or bnd,
    // depending on the instruction behind it. Each byte gets one name here, so "repe cmpsb" and
    // "rep cmpsb" compare equal.
    static const std::map<std::string, std::string> kWords = {{"repe", "rep"}, {"xrelease", "rep"},
        {"xacquire", "repne"}, {"bnd", "repne"}};
    static const std::set<std::string> kDropped = {"cs", "ds", "es", "fs", "gs", "ss", "notrack"};
    std::istringstream in(mnemonic);
    std::string w, out;
    while (in >> w) {
        if (const size_t comma = w.find(','); comma != std::string::npos)
            w = w.substr(0, comma);   // branch hints: "je,pt"
        if (kDropped.count(w))
            continue;
        if (const auto it = kWords.find(w); it != kWords.end())
            w = it->second;
        out += (out.empty() ? "" : " ") + w;
    }
    return out;
}

// ---- Operands -----------------------------------------------------------------
//
// What each operand means, whichever way the two tools spell it: objdump's
// hexadecimal "DWORD PTR [ebx+esi*2+0x8]" and "ds:0x1000" against our
// decimal "dword ptr [ebx+esi*2+8]" and "4096", 16-bit memory as
// "[bx+si+0x10]" against "[bx][si]+16".

struct Operand {
    enum Kind { Register, Number, Memory, Far, Unknown } kind = Unknown;
    std::string name;                  // Register; the text for Unknown
    std::string segment;               // Memory: "" stands for none and for ds
    // The order of base and index does not count, but duplicates do: [eax+eax*1] holds eax twice
    // and must differ from [eax]. A plain set would lose that.
    std::multiset<std::string> regs;   // Memory: "ebx", "esi*2"
    uint32_t value = 0;                // Number, displacement, far offset
    uint32_t selector = 0;
    std::string keyword;               // "byte", "dword", ... or ""

    // Keywords count only where both tools print one.
    bool operator==(const Operand& o) const
    {
        // An operand that could not be parsed keeps its text in name, so it equals only one with
        // the same text. A keyword may be missing on one side: "[eax]" equals "dword ptr [eax]",
        // but "byte ptr [eax]" does not.
        return kind == o.kind && name == o.name && segment == o.segment && regs == o.regs && value == o.value
            && selector == o.selector && (keyword.empty() || o.keyword.empty() || keyword == o.keyword);
    }
};

std::string Describe(const std::vector<Operand>& list)
{
    std::ostringstream s;
    for (const Operand& o : list) {
        s << "{";
        switch (o.kind) {
        case Operand::Register: s << "reg " << o.name; break;
        case Operand::Number: s << "number " << o.value; break;
        case Operand::Far: s << "far " << o.selector << ":" << o.value; break;
        case Operand::Unknown: s << "? " << o.name; break;
        case Operand::Memory:
            s << "mem " << o.keyword << " " << o.segment << "[";
            for (const std::string& r : o.regs)
                s << r << " ";
            s << "] " << o.value;
            break;
        }
        s << "}";
    }
    return s.str();
}

bool IsRegisterName(const std::string& name)
{
    static const std::set<std::string> kNames = [] {
        std::set<std::string> n;
        std::istringstream in("al cl dl bl ah ch dh bh ax cx dx bx sp bp si di eax ecx edx ebx esp ebp esi edi "
                              "es cs ss ds fs gs");
        std::string w;
        while (in >> w)
            n.insert(w);
        for (int i = 0; i < 8; i++)
            for (const char* family : {"cr", "dr", "tr"})
                n.insert(family + std::to_string(i));
        for (int i = 0; i < 8; i++)
            n.insert("st(" + std::to_string(i) + ")");
        return n;
    }();
    return kNames.count(name) > 0;
}

// "0x1f", "-0x8", "31", "+8", "-8", "1h" (our shift count).
bool ParseNumber(std::string text, uint32_t& value)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text = text.substr(1);
    }
    if (text == "1h")
        text = "1";
    if (text.empty())
        return false;
    const bool hex = text.size() > 2 && text[0] == '0' && text[1] == 'x';
    const std::string digits = hex ? text.substr(2) : text;
    // Without this check stoull would accept "12abc" as 12. A rejected text leaves value as it
    // was.
    if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
        return false;
    const uint64_t v = std::stoull(digits, nullptr, hex ? 16 : 10);
    // A negative number becomes its 32-bit two's complement: "-0x8" gives 0xFFFFFFF8, the same as
    // "4294967288", so the tools may print either sign and still agree.
    value = uint32_t(negative ? uint64_t(0) - v : v);
    return true;
}

// Registers and numbers inside brackets, each with its sign.
bool ParseAddress(const std::string& body, Operand& o)
{
    static const std::regex term(R"(([+-]?)([a-z]+(?:\*[0-9])?|0x[0-9a-f]+|[0-9]+))");
    size_t consumed = 0;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), term); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        // The iterator passes over text it cannot match, so each term must start where the last
        // one ended. A gap means that something unknown stands in the brackets, and the whole
        // address is rejected.
        if (size_t(m.position(0)) != consumed)
            return false;
        consumed += size_t(m.length(0));
        const std::string sign = m[1], t = m[2];
        const std::string reg = t.substr(0, t.find('*'));
        if (reg == "eiz")
            continue;   // objdump's name for a SIB byte without index
        if (IsRegisterName(reg)) {
            // A scale of 1 is dropped, so "esi*1" equals "esi", while "esi*2" stays whole.
            o.regs.insert(t.find('*') == std::string::npos || t.substr(t.find('*')) == "*1" ? reg : t);
            continue;
        }
        uint32_t v = 0;
        if (!ParseNumber(sign + t, v))
            return false;
        // Several numbers add up, and unsigned wrap-around makes a negative one subtract.
        // "ebx+esi*2+0x8" ends with the registers ebx and esi*2 and the value 8.
        o.value += v;
    }
    return consumed == body.size();
}

Operand ParseOperand(std::string text, bool objdump, bool address16)
{
    Operand o;
    // The operand starts as Unknown with its original text. The branches below set another kind
    // only once their form has parsed, so both early returns leave an operand that still shows
    // what was read.
    o.kind = Operand::Unknown;
    o.name = text;
    text = Lower(text);
    static const std::regex keyword(R"(^(byte|word|dword|fword|qword|tbyte|xmmword) ptr )");
    std::smatch m;
    if (std::regex_search(text, m, keyword)) {
        o.keyword = m[1];
        text = text.substr(size_t(m.length(0)));
    }
    bool segmented = false;
    static const std::regex segment(R"(^(es|cs|ss|ds|fs|gs):)");
    if (std::regex_search(text, m, segment)) {
        segmented = true;
        o.segment = m[1] == "ds" ? "" : std::string(m[1]);
        text = text.substr(3);
    }
    if (text == "st")
        text = "st(0)";
    static const std::regex farPointer(R"(^(0x[0-9a-f]+|[0-9]+):(?:0x)?([0-9a-f]+)(?: far)?$)");
    uint32_t v = 0;
    if (!segmented && o.keyword.empty() && IsRegisterName(text)) {
        o.kind = Operand::Register;
        o.name = text;
    } else if (!text.empty() && text[0] == '[') {
        // objdump: [bx+si+0x10]; ours for 16-bit addresses: [bx][si]+16.
        std::string body = text.substr(1);
        if (!objdump) {
            std::string joined;
            // Opening brackets turn into plus signs and closing ones into NULs, which the next
            // loop removes. "[bx][si]+16" has already lost its first bracket and becomes
            // "bx+si+16", the form that ParseAddress reads.
            for (char c : body)
                joined += c == '[' ? '+' : c == ']' ? '\0' : c;
            body.clear();
            for (char c : joined)
                if (c)
                    body += c;
        } else if (!body.empty() && body.back() == ']') {
            body.pop_back();
        }
        if (!body.empty() && body[0] == '+')
            body = body.substr(1);   // ours: an index without a base, "[+eax*4+0]"
        if (!ParseAddress(body, o))
            return o;
        // With 16-bit addresses the offset wraps at 64K, so a displacement of -8, parsed as
        // 0xFFFFFFF8, equals one printed as 0xfff8.
        if (address16)
            o.value &= 0xFFFF;
        o.kind = Operand::Memory;
        o.name.clear();
        if (o.regs.empty()) {
            // objdump's "[eiz*4+0x10]": a SIB byte with neither base nor
            // index, the absolute form.
            o.kind = Operand::Number;
            o.keyword.clear();
        }
    } else if (std::regex_match(text, m, farPointer)) {
        uint32_t selector = 0;
        if (!ParseNumber(m[1], selector))
            return o;
        o.kind = Operand::Far;
        o.name.clear();
        o.selector = selector;
        // The offset is read in base 16 with or without 0x, whereas the selector is decimal unless
        // it carries 0x.
        o.value = uint32_t(std::stoul(m[2], nullptr, 16));
    } else if (ParseNumber(text, v)) {
        // An immediate, or an absolute offset (memory without registers):
        // both tools show that as a number, ours without "ds:".
        o.kind = Operand::Number;
        o.name.clear();
        // The value is masked only when a segment or a keyword shows that the number is an
        // address. An immediate under 0x67 keeps its 32 bits, because that prefix changes
        // addresses, not operands.
        o.value = address16 && (segmented || !o.keyword.empty()) ? v & 0xFFFF : v;
        o.keyword.clear();
    }
    return o;
}

// The operands of a line after the prefix words and the mnemonic; branch
// targets, "near" and "far" left out.
std::vector<Operand> OperandsOf(const std::string& text, bool objdump, bool address16)
{
    static const std::set<std::string> kWords = {"rep", "repe", "repz", "repne", "repnz", "lock", "addr16", "data16",
        "cs", "ds", "es", "fs", "gs", "ss", "notrack", "bnd", "xacquire", "xrelease"};
    std::string rest = text;
    // Removes one word from the front of rest and returns it, or an empty string at the end. The
    // empty string is in no set, so the loop below also ends on a line that has prefixes only. The
    // last word taken is the mnemonic, which is dropped.
    auto nextWord = [&rest]() {
        const size_t start = rest.find_first_not_of(' ');
        if (start == std::string::npos) {
            rest.clear();
            return std::string();
        }
        const size_t end = rest.find(' ', start);
        std::string word = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        rest = end == std::string::npos ? "" : rest.substr(end);
        return word;
    };
    std::string word = nextWord();
    while (kWords.count(Lower(word)))
        word = nextWord();
    const size_t start = rest.find_first_not_of(' ');
    rest = start == std::string::npos ? "" : rest.substr(start);
    // The two words can stand behind the operand, so "8 near" is reduced to "8". A line whose
    // whole operand text is one of them has no operands, which the next check covers.
    for (const char* tail : {" near", " far"})
        if (rest.ends_with(tail))
            rest.resize(rest.size() - std::strlen(tail));
    if (rest == "near" || rest == "far")
        rest.clear();
    std::vector<Operand> list;
    std::string current;
    int depth = 0;
    // The loop runs one step past the end and supplies a comma there, so the last operand is
    // stored by the same branch as the others. Commas inside brackets do not separate operands.
    for (size_t i = 0; i <= rest.size(); i++) {
        const char c = i < rest.size() ? rest[i] : ',';
        if (c == '[')
            depth++;
        else if (c == ']')
            depth--;
        if (c == ',' && depth == 0) {
            if (!current.empty())
                list.push_back(ParseOperand(current, objdump, address16));
            current.clear();
        } else {
            current += c;
        }
    }
    return list;
}

// Where the operands are compared, and how our spelling is brought to
// objdump's where the two differ on purpose.
bool ComparableOperands(const Shape& s, const std::string& objdumpText, std::vector<Operand>& ours,
    std::vector<Operand>& theirs, bool& registerWidthFree)
{
    registerWidthFree = false;
    if (ObjdumpTarget(objdumpText) >= 0)
        return false;   // branches: the target is compared instead
    if (!s.twoByte) {
        const uint8_t op = s.opcode;
        // String instructions and xlatb: objdump always spells out their
        // implied operands, we only under a segment prefix.
        if ((op >= 0x6C && op <= 0x6F) || (op >= 0xA4 && op <= 0xA7) || (op >= 0xAA && op <= 0xAF) || op == 0xD7)
            return false;
        if (op == 0xCC || op == 0xD4 || op == 0xD5)
            return false;   // int3; aam and aad with their implied base
        // Here reg fields 4 to 7 select mul, imul, div and idiv. Our text has two operands, such
        // as "eax,dword ptr [ebx]", and objdump's just the second. The check for an empty list is
        // needed because erase must not be called on one.
        if ((op == 0xF6 || op == 0xF7) && ((s.modrm >> 3) & 7) >= 4 && !ours.empty())
            ours.erase(ours.begin());   // ours names the accumulator first
        if (op >= 0x91 && op <= 0x97) {
            // xchg with the accumulator: the order of the two is free.
            auto byName = [](const Operand& a, const Operand& b) { return a.name < b.name; };
            std::sort(ours.begin(), ours.end(), byName);
            std::sort(theirs.begin(), theirs.end(), byName);
        }
        if (op == 0x62)
            for (Operand& o : theirs)
                o.keyword.clear();   // bound: objdump gives the pair's size, we the operand size
        // mov to and from a segment register: ours a 16-bit register, as
        // the processor moves 16 bits.
        registerWidthFree = op == 0x8C || op == 0x8E;
    } else {
        // sldt, str, smsw with a register, lar and lsl from one, and movzx
        // and movsx with a 16-bit source under 0x66 (ours: a 32-bit
        // destination): 16 bits are moved, named as objdump or as we do.
        const uint8_t op = s.opcode;
        registerWidthFree = op == 0x00 || op == 0x01 || op == 0x02 || op == 0x03 || op == 0xB7 || op == 0xBF;
    }
    return true;
}

// A general register's number, so that ax and eax compare alike where the
// width is free.
std::string RegisterNumber(const std::string& name)
{
    static const std::map<std::string, std::string> kWide = {{"ax", "eax"}, {"cx", "ecx"}, {"dx", "edx"},
        {"bx", "ebx"}, {"sp", "esp"}, {"bp", "ebp"}, {"si", "esi"}, {"di", "edi"}};
    const auto it = kWide.find(name);
    // Names outside the table, among them al, cr0 and eax itself, return unchanged, so an 8-bit
    // register still differs from a wider one.
    return it == kWide.end() ? name : it->second;
}

// Both lists are copies, so the caller's failure message still shows the registers as the tools
// named them. Comparing the vectors also demands the same number of operands in the same order.
bool SameOperands(std::vector<Operand> ours, std::vector<Operand> theirs, bool registerWidthFree)
{
    if (registerWidthFree)
        for (auto* list : {&ours, &theirs})
            for (Operand& o : *list)
                if (o.kind == Operand::Register)
                    o.name = RegisterNumber(o.name);
    return ours == theirs;
}

// Each slot of kSlot bytes under a symbol of its own (objdump starts afresh
// at each); objdump's first instruction of each slot against our decoding of
// the slot. Counts the slots compared and those under a declared difference.
void CompareSlots(const std::vector<uint8_t>& bytes, size_t& compared, size_t& declared)
{
    const size_t count = bytes.size() / kSlot;
    CoffBuilder builder;
    builder.sections.push_back({".text", bytes, {}});
    for (size_t n = 0; n < count; n++) {
        CoffBuilder::Symbol label;
        // The number in the name lets ObjdumpSlots map a label back to its slot: slot 3 is "s3"
        // with the value 48. Section numbers in COFF count from 1.
        label.name = "s" + std::to_string(n);
        label.value = uint32_t(n * kSlot);
        label.section = 1;
        builder.symbols.push_back(label);
    }
    TempDir dir;
    const std::string object = dir.File("slots.o");
    WriteFile(object, builder.Build());
    const std::map<size_t, SlotLine> reference = ObjdumpSlots(object);
    // Each slot must have given an instruction. If one is missing, the function ends here with
    // both counters untouched, and the lower bound in the calling test fails too.
    ASSERT_EQ(reference.size(), count);

    int failures = 0;
    for (const auto& [n, ref] : reference) {
        const uint8_t* slot = bytes.data() + n * kSlot;
        std::string hexBytes;
        for (size_t i = 0; i < kSlot; i++)
            hexBytes += std::string(i ? " " : "") + "0123456789ABCDEF"[slot[i] >> 4] + "0123456789ABCDEF"[slot[i] & 15];
        // objdump prints "?" for a register field that names no register.
        const bool bad = ref.text.find("(bad)") != std::string::npos || ref.text.find(",?") != std::string::npos
            || ref.text.find("?,") != std::string::npos;
        const std::string theirs = bad ? "??" : Comparable(MnemonicOf(ref.text, true));
        const std::string base = theirs.substr(theirs.rfind(' ') + 1);
        if (!bad && !ClaimedNames().count(base))
            continue;   // not an instruction of the claimed set

        // The decoder gets the whole buffer with a range inside it: slot 3 runs from 48 to 64.
        // Offsets count from the start of the buffer, so our branch targets agree with objdump's
        // section addresses. Decoding moves code.offset forward, and its distance from first is
        // the length taken.
        CodeSource code;
        code.bytes = bytes.data();
        code.first = uint32_t(n * kSlot);
        code.offset = code.first;
        code.end = uint32_t(n * kSlot + kSlot);
        code.section = 1;
        char line[kLineCapacity];
        const size_t length = DecodeInstruction(code, line);
        const std::string raw(line, length);
        const size_t taken = code.offset - code.first;
        const bool refused = raw.ends_with("??");
        // The text starts where OurInstructions looks for it too: at column 24 for up to eight
        // bytes, further right for more. Without any text behind that column the result is empty.
        const size_t column = std::max<size_t>(24, 3 * std::min<size_t>(taken, 32));
        const std::string text = raw.size() > column ? raw.substr(column) : "";
        const std::string ours = refused ? "??" : Comparable(MnemonicOf(text, false));

        const Shape shape = ShapeOf(slot);
        const Declared* why = nullptr;
        for (const Declared& d : DeclaredDifferences())
            if (d.applies(shape, theirs)) {
                why = &d;
                break;
            }
        std::string problem;
        if (why) {
            declared++;
            const std::string expected = why->ours;
            // For a refusal only the two question marks count. For a name only the last word is
            // compared, so a prefix in front of it does not matter.
            if (expected == "??" ? !refused : ours.substr(ours.rfind(' ') + 1) != expected)
                problem = std::string("declared (") + why->why + ") wants '" + expected + "'";
        } else {
            compared++;
            // The checks go from mnemonic to length to target and operands and stop at the first
            // difference, since operands of different instructions say little. When both sides
            // refuse the bytes nothing more is compared, as the two need not agree on a length
            // there.
            if (ours != theirs)
                problem = "mnemonic";
            else if (!refused && taken != ref.length)
                problem = "length";
            else if (!refused) {
                const int64_t target = ObjdumpTarget(ref.text);
                // Under 0x66 our target may be cut to 16 bits, so 0x12345 from objdump also
                // matches 0x2345 from us. Without that prefix the targets must be equal.
                if (target >= 0 && OurTarget(text) != target && !(shape.opSize && OurTarget(text) == (target & 0xFFFF)))
                    problem = "branch target";
                // A text cut at column 79 may have lost part of an operand.
                const bool cut = raw.size() >= column + 55;
                std::vector<Operand> ourOperands = OperandsOf(text, false, shape.addrSize);
                std::vector<Operand> theirOperands = OperandsOf(ref.text, true, shape.addrSize);
                bool widthFree = false;
                // The order of these conditions matters: ComparableOperands adjusts both lists and
                // sets widthFree, which SameOperands then needs. The message therefore shows the
                // operands after that adjustment.
                if (problem.empty() && !cut
                    && ComparableOperands(shape, ref.text, ourOperands, theirOperands, widthFree)
                    && !SameOperands(ourOperands, theirOperands, widthFree))
                    problem = "operands " + Describe(ourOperands) + " against " + Describe(theirOperands);
            }
        }
        if (problem.empty())
            continue;
        ADD_FAILURE() << problem << " at slot " << n << " [" << hexBytes << "]: objdump '" << ref.text << "' ("
                      << ref.length << " bytes), ours '" << text << "' (" << taken << " bytes)";
        // The 26th problem ends the comparison, and slots after it are not counted.
        if (++failures > 25)
            return;
    }
}

TEST(ObjdumpAgreement, SeededRandomInstructions)
{
    if (!RequireTool("objdump", "binutils"))
        return;
    constexpr size_t kCount = 4000;
    // Fixed seeds let a failure be repeated. Each seed fills 4000 slots, 64000 bytes, and more
    // than 2000 of them must come to a full comparison.
    for (const uint32_t seed : {20261226u, 7u, 900001u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        size_t compared = 0, declared = 0;
        CompareSlots(RandomSlots(seed, kCount), compared, declared);
        // The filter must leave most of the instructions to compare.
        EXPECT_GT(compared, kCount / 2) << "declared " << declared;
    }
}

// Every opcode of the one-byte map and every second byte after 0x0F, each
// followed by every ModRM byte and then bytes that vary with both: every
// table entry, ModRM group row and x87 register form, valid or not.
TEST(ObjdumpAgreement, EveryOpcodeWithEveryModrm)
{
    if (!RequireTool("objdump", "binutils"))
        return;
    static const std::set<int> kPrefixes = {0xF0, 0xF2, 0xF3, 0x66, 0x67, 0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0x0F};
    for (const bool twoByte : {false, true}) {
        SCOPED_TRACE(twoByte ? "after 0x0F" : "one-byte map");
        std::vector<uint8_t> bytes;
        for (int op = 0; op < 256; op++) {
            // A prefix in the opcode's place would make the ModRM byte the opcode, and 0x0F has a
            // pass of its own. After 0x0F all 256 second bytes are used, since none of them acts
            // as a prefix there.
            if (!twoByte && kPrefixes.count(op))
                continue;
            for (int modrm = 0; modrm < 256; modrm++) {
                const size_t start = bytes.size();
                if (twoByte)
                    bytes.push_back(0x0F);
                bytes.push_back(uint8_t(op));
                bytes.push_back(uint8_t(modrm));
                // The filler depends on opcode, ModRM byte and position, so displacements and
                // immediates vary between slots; the cast keeps the low 8 bits. For op 1 and modrm
                // 2 the first filler byte is 74 + 11 + 0 + 1 = 86.
                for (int i = 0; bytes.size() < start + kSlot; i++)
                    bytes.push_back(uint8_t(modrm * 37 + op * 11 + i * 53 + 1));
            }
        }
        // The one-byte pass has 244 opcodes with 256 ModRM bytes each, 62464 slots, and more than
        // 31232 must be compared. The pass after 0x0F has 65536 slots and needs more than 16384.
        size_t compared = 0, declared = 0;
        CompareSlots(bytes, compared, declared);
        // Most of the two-byte map is beyond the Pentium (MMX, SSE, cmov).
        EXPECT_GT(compared, bytes.size() / kSlot / (twoByte ? 4 : 2)) << "declared " << declared;
    }
}

}  // namespace
}  // namespace zqdis::test
