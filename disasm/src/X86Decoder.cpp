#include "X86Decoder.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace zqdis {
namespace {

// ---- Tables -----------------------------------------------------------------
//
// Every opcode byte indexes a table entry. An entry either ends the opcode
// (an instruction with its operand list) or says how to go on: a prefix, the
// 0x0F escape, a ModRM-reg group, an x87 escape or the wait combinations.

enum class Kind : uint8_t {
    Invalid,
    Instr,
    LockRep,   // 0xF0, 0xF2, 0xF3: arg is the lock/rep bit
    SizeSeg,   // 0x66, 0x67 and the segment prefixes: arg is the size/segment bit
    TwoByte,   // 0x0F
    Group,     // ModRM-reg group: group points at 8 entries
    Fpu,       // 0xD8-0xDF: arg is the escape number 0-7
    Wait,      // 0x9B
};

enum class Op : uint8_t {
    None,
    // fixed texts
    AL, AL_DX, AX, CL, CS, CX, DS, DX, DX_AL, EAX, ES, FS, GS, One, SS, Three, St0,
    // registers from the reg field
    Gb, Gv, Gw, Gd, Sw, Cd, Dd, Td,
    // general register by the r/m field, 32-bit names (mov with cr/dr/tr)
    Rd,
    // registers from the opcode's low three bits
    Zb, Zv,
    STi,
    // r/m operands
    Eb, Ev, Ew,
    // memory only: operand-size keyword, none, dword, qword, tbyte, word
    Mv, Mn, Md, Mq, Mt, Mw,
    // immediates, branches, offsets, far pointers
    Ib, IbS, Iv, Iw, Jb, Jv, Ob, Ov, Ap,
};

enum class Tail : uint8_t { None, Far, Near };

enum Flag : uint16_t {
    kModrm = 1 << 0,
    kLock = 1 << 1,     // lock permitted
    kRep = 1 << 2,      // rep and repne permitted
    kReg0 = 1 << 3,     // the ModRM reg field must be 0
    kNeed0A = 1 << 4,   // aam, aad: the next byte must be 0x0A
    kString = 1 << 5,   // movs, cmps, lods, outs: operand form under a segment prefix
    kRegOnly = 1 << 6,  // mov with cr/dr/tr: the processor reads every ModRM as mod 3
};

// lock/rep bits
constexpr uint8_t kRepne = 1, kRepe = 2, kLockBit = 4;
// size and segment bits
constexpr uint8_t kOpSize = 1, kAddrSize = 2, kSegMask = 0xFC;

struct Entry {
    Kind kind = Kind::Invalid;
    uint8_t arg = 0;
    uint16_t flags = 0;
    const char* name = nullptr;
    const char* name16 = nullptr;   // the name at operand size 16, if it differs
    std::array<Op, 3> ops{};
    Tail tail = Tail::None;
    const Entry* group = nullptr;
};

bool IsMemoryOnly(Op op)
{
    return op >= Op::Mv && op <= Op::Mw;
}

bool NeedsModrm(Op op)
{
    switch (op) {
    case Op::Gb: case Op::Gv: case Op::Gw: case Op::Gd: case Op::Sw: case Op::Cd:
    case Op::Dd: case Op::Td: case Op::Rd: case Op::Eb: case Op::Ev: case Op::Ew:
    case Op::Mv: case Op::Mn: case Op::Md: case Op::Mq: case Op::Mt: case Op::Mw:
        return true;
    default:
        return false;
    }
}

Entry I(const char* name, uint16_t flags = 0, Op a = Op::None, Op b = Op::None, Op c = Op::None,
    Tail tail = Tail::None)
{
    Entry e;
    e.kind = Kind::Instr;
    e.name = name;
    e.flags = flags;
    e.ops = {a, b, c};
    e.tail = tail;
    for (Op op : e.ops)
        if (NeedsModrm(op))
            e.flags |= kModrm;
    return e;
}

Entry I16(const char* name, const char* name16, uint16_t flags = 0)
{
    Entry e = I(name, flags);
    e.name16 = name16;
    return e;
}

struct Tables {
    std::array<Entry, 256> one{};
    std::array<Entry, 256> two{};   // indexed by the second byte; the unmapped ones stay invalid
    std::array<std::array<Entry, 8>, 20> groups{};
    std::array<std::array<Entry, 44>, 8> fpu{};
    std::array<Entry, 9> wait{};
    int groupCount = 0;

    Tables();
    const Entry* NewGroup(std::array<Entry, 8> entries)
    {
        groups[groupCount] = entries;
        return groups[groupCount++].data();
    }
};

Entry G(const Entry* group)
{
    Entry e;
    e.kind = Kind::Group;
    e.group = group;
    return e;
}

Tables::Tables()
{
    const Entry inv{};

    // The eight arithmetic families at 0x00-0x3F, each in all six forms.
    const char* arith[8] = {"add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"};
    for (int f = 0; f < 8; f++) {
        const uint16_t lock = f == 7 ? 0 : kLock;
        one[f * 8 + 0] = I(arith[f], lock, Op::Eb, Op::Gb);
        one[f * 8 + 1] = I(arith[f], lock, Op::Ev, Op::Gv);
        one[f * 8 + 2] = I(arith[f], lock, Op::Gb, Op::Eb);
        one[f * 8 + 3] = I(arith[f], lock, Op::Gv, Op::Ev);
        one[f * 8 + 4] = I(arith[f], lock, Op::AL, Op::Ib);
        one[f * 8 + 5] = I(arith[f], lock, Op::EAX, Op::Iv);
    }
    auto prefix = [](Kind kind, uint8_t bit) {
        Entry e;
        e.kind = kind;
        e.arg = bit;
        return e;
    };
    one[0x06] = I("push", 0, Op::ES);
    one[0x07] = I("pop", 0, Op::ES);
    one[0x0E] = I("push", 0, Op::CS);
    one[0x0F].kind = Kind::TwoByte;
    one[0x16] = I("push", 0, Op::SS);
    one[0x17] = I("pop", 0, Op::SS);
    one[0x1E] = I("push", 0, Op::DS);
    one[0x1F] = I("pop", 0, Op::DS);
    one[0x26] = prefix(Kind::SizeSeg, 4);
    one[0x27] = I("daa");
    one[0x2E] = prefix(Kind::SizeSeg, 8);
    one[0x2F] = I("das");
    one[0x36] = prefix(Kind::SizeSeg, 16);
    one[0x37] = I("aaa");
    one[0x3E] = prefix(Kind::SizeSeg, 32);
    one[0x3F] = I("aas");
    for (int r = 0; r < 8; r++) {
        one[0x40 + r] = I("inc", 0, Op::Zv);
        one[0x48 + r] = I("dec", 0, Op::Zv);
        one[0x50 + r] = I("push", 0, Op::Zv);
        one[0x58 + r] = I("pop", 0, Op::Zv);
        one[0xB0 + r] = I("mov", 0, Op::Zb, Op::Ib);
        one[0xB8 + r] = I("mov", 0, Op::Zv, Op::Iv);
    }
    for (int r = 1; r < 8; r++)
        one[0x90 + r] = I("xchg", kLock, Op::EAX, Op::Zv);
    one[0x60] = I16("pushad", "pusha");
    one[0x61] = I16("popad", "popa");
    one[0x62] = I("bound", 0, Op::Gv, Op::Mv);
    one[0x63] = I("arpl", 0, Op::Ew, Op::Gw);
    one[0x64] = prefix(Kind::SizeSeg, 64);
    one[0x65] = prefix(Kind::SizeSeg, 128);
    one[0x66] = prefix(Kind::SizeSeg, kOpSize);
    one[0x67] = prefix(Kind::SizeSeg, kAddrSize);
    one[0x68] = I("push", 0, Op::Iv);
    one[0x69] = I("imul", 0, Op::Gv, Op::Ev, Op::Iv);
    one[0x6A] = I("push", 0, Op::IbS);
    one[0x6B] = I("imul", 0, Op::Gv, Op::Ev, Op::IbS);
    one[0x6C] = I("insb", kRep);
    one[0x6D] = I16("insd", "insw", kRep);
    one[0x6E] = I("outsb", kRep | kString);
    one[0x6F] = I16("outsd", "outsw", kRep | kString);
    const char* jcc[16] = {"jo", "jno", "jb", "jae", "je", "jne", "jbe", "ja",
        "js", "jns", "jpe", "jpo", "jl", "jge", "jle", "jg"};
    const char* setcc[16] = {"seto", "setno", "setb", "setae", "sete", "setne", "setbe", "seta",
        "sets", "setns", "setpe", "setpo", "setl", "setge", "setle", "setg"};
    for (int c = 0; c < 16; c++) {
        one[0x70 + c] = I(jcc[c], 0, Op::Jb);
        two[0x80 + c] = I(jcc[c], 0, Op::Jv);
        two[0x90 + c] = I(setcc[c], kReg0, Op::Eb);
    }
    std::array<Entry, 8> g80, g81, g82, g83;
    for (int r = 0; r < 8; r++) {
        const uint16_t lock = r == 7 ? 0 : kLock;
        g80[r] = I(arith[r], lock, Op::Eb, Op::Ib);
        g81[r] = I(arith[r], lock, Op::Ev, Op::Iv);
        g82[r] = (r == 1 || r == 4 || r == 6) ? inv : I(arith[r], lock, Op::Eb, Op::Ib);
        g83[r] = I(arith[r], lock, Op::Ev, Op::IbS);
    }
    one[0x80] = G(NewGroup(g80));
    one[0x81] = G(NewGroup(g81));
    one[0x82] = G(NewGroup(g82));
    one[0x83] = G(NewGroup(g83));
    one[0x84] = I("test", 0, Op::Eb, Op::Gb);
    one[0x85] = I("test", 0, Op::Ev, Op::Gv);
    one[0x86] = I("xchg", kLock, Op::Eb, Op::Gb);
    one[0x87] = I("xchg", kLock, Op::Ev, Op::Gv);
    one[0x88] = I("mov", 0, Op::Eb, Op::Gb);
    one[0x89] = I("mov", 0, Op::Ev, Op::Gv);
    one[0x8A] = I("mov", 0, Op::Gb, Op::Eb);
    one[0x8B] = I("mov", 0, Op::Gv, Op::Ev);
    one[0x8C] = I("mov", 0, Op::Ew, Op::Sw);
    one[0x8D] = I("lea", 0, Op::Gv, Op::Mv);
    one[0x8E] = I("mov", 0, Op::Sw, Op::Ew);
    one[0x8F] = I("pop", kReg0, Op::Ev);
    one[0x90] = I("nop");
    one[0x98] = I16("cwde", "cbw");
    one[0x99] = I16("cdq", "cwd");
    one[0x9A] = I("call", 0, Op::Ap);
    one[0x9B].kind = Kind::Wait;
    one[0x9C] = I16("pushfd", "pushf");
    one[0x9D] = I16("popfd", "popf");
    one[0x9E] = I("sahf");
    one[0x9F] = I("lahf");
    one[0xA0] = I("mov", 0, Op::AL, Op::Ob);
    one[0xA1] = I("mov", 0, Op::EAX, Op::Ov);
    one[0xA2] = I("mov", 0, Op::Ob, Op::AL);
    one[0xA3] = I("mov", 0, Op::Ov, Op::EAX);
    one[0xA4] = I("movsb", kRep | kString);
    one[0xA5] = I16("movsd", "movsw", kRep | kString);
    one[0xA6] = I("cmpsb", kRep | kString);
    one[0xA7] = I16("cmpsd", "cmpsw", kRep | kString);
    one[0xA8] = I("test", 0, Op::AL, Op::Ib);
    one[0xA9] = I("test", 0, Op::EAX, Op::Iv);
    one[0xAA] = I("stosb", kRep);
    one[0xAB] = I16("stosd", "stosw", kRep);
    one[0xAC] = I("lodsb", kRep | kString);
    one[0xAD] = I16("lodsd", "lodsw", kRep | kString);
    one[0xAE] = I("scasb", kRep);
    one[0xAF] = I16("scasd", "scasw", kRep);

    const char* shifts[8] = {"rol", "ror", "rcl", "rcr", "sal", "shr", nullptr, "sar"};
    auto shiftGroup = [&](Op target, Op count) {
        std::array<Entry, 8> g;
        for (int r = 0; r < 8; r++)
            g[r] = shifts[r] ? I(shifts[r], 0, target, count) : inv;
        return G(NewGroup(g));
    };
    one[0xC0] = shiftGroup(Op::Eb, Op::Ib);
    one[0xC1] = shiftGroup(Op::Ev, Op::Ib);
    one[0xD0] = shiftGroup(Op::Eb, Op::One);
    one[0xD1] = shiftGroup(Op::Ev, Op::One);
    one[0xD2] = shiftGroup(Op::Eb, Op::CL);
    one[0xD3] = shiftGroup(Op::Ev, Op::CL);

    one[0xC2] = I("ret", 0, Op::Iw, Op::None, Op::None, Tail::Near);
    one[0xC3] = I("ret", 0, Op::None, Op::None, Op::None, Tail::Near);
    one[0xC4] = I("les", 0, Op::Gv, Op::Mn);
    one[0xC5] = I("lds", 0, Op::Gv, Op::Mn);
    one[0xC6] = I("mov", kReg0, Op::Eb, Op::Ib);
    one[0xC7] = I("mov", kReg0, Op::Ev, Op::Iv);
    one[0xC8] = I("enter", 0, Op::Iw, Op::Ib);
    one[0xC9] = I("leave");
    one[0xCA] = I("ret", 0, Op::Iw, Op::None, Op::None, Tail::Far);
    one[0xCB] = I("ret", 0, Op::None, Op::None, Op::None, Tail::Far);
    one[0xCC] = I("int", 0, Op::Three);
    one[0xCD] = I("int", 0, Op::Ib);
    one[0xCE] = I("into");
    one[0xCF] = I16("iretd", "iret");
    one[0xD4] = I("aam", kNeed0A);
    one[0xD5] = I("aad", kNeed0A);
    one[0xD7] = I("xlatb");
    for (int e = 0; e < 8; e++) {
        one[0xD8 + e].kind = Kind::Fpu;
        one[0xD8 + e].arg = uint8_t(e);
    }
    one[0xE0] = I("loopne", 0, Op::Jb);
    one[0xE1] = I("loope", 0, Op::Jb);
    one[0xE2] = I("loop", 0, Op::Jb);
    one[0xE3] = I("jcxz", 0, Op::Jb);
    one[0xE4] = I("in", 0, Op::AL, Op::Ib);
    one[0xE5] = I("in", 0, Op::EAX, Op::Ib);
    one[0xE6] = I("out", 0, Op::Ib, Op::AL);
    one[0xE7] = I("out", 0, Op::Ib, Op::EAX);
    one[0xE8] = I("call", 0, Op::Jv);
    one[0xE9] = I("jmp", 0, Op::Jv);
    one[0xEA] = I("jmp", 0, Op::Ap);
    one[0xEB] = I("jmp", 0, Op::Jb);
    one[0xEC] = I("in", 0, Op::AL_DX);
    one[0xED] = I("in", 0, Op::EAX, Op::DX);
    one[0xEE] = I("out", 0, Op::DX_AL);
    one[0xEF] = I("out", 0, Op::DX, Op::EAX);
    one[0xF0] = prefix(Kind::LockRep, kLockBit);
    one[0xF1] = I("reserve");
    one[0xF2] = prefix(Kind::LockRep, kRepne);
    one[0xF3] = prefix(Kind::LockRep, kRepe);
    one[0xF4] = I("hlt");
    one[0xF5] = I("cmc");
    auto unary = [&](Op target, Op acc, Op imm) {
        std::array<Entry, 8> g = {I("test", 0, target, imm), inv, I("not", kLock, target),
            I("neg", kLock, target), I("mul", 0, acc, target), I("imul", 0, acc, target),
            I("div", 0, acc, target), I("idiv", 0, acc, target)};
        return G(NewGroup(g));
    };
    one[0xF6] = unary(Op::Eb, Op::AL, Op::Ib);
    one[0xF7] = unary(Op::Ev, Op::EAX, Op::Iv);
    one[0xF8] = I("clc");
    one[0xF9] = I("stc");
    one[0xFA] = I("cli");
    one[0xFB] = I("sti");
    one[0xFC] = I("cld");
    one[0xFD] = I("std");
    one[0xFE] = G(NewGroup({I("inc", kLock, Op::Eb), I("dec", kLock, Op::Eb), inv, inv, inv, inv, inv, inv}));
    one[0xFF] = G(NewGroup({I("inc", kLock, Op::Ev), I("dec", kLock, Op::Ev), I("call", 0, Op::Ev),
        I("call", 0, Op::Mn, Op::None, Op::None, Tail::Far), I("jmp", 0, Op::Ev),
        I("jmp", 0, Op::Mn, Op::None, Op::None, Tail::Far), I("push", 0, Op::Ev), inv}));

    // Two-byte map.
    two[0x00] = G(NewGroup({I("sldt", 0, Op::Ew), I("str", 0, Op::Ew), I("lldt", 0, Op::Ew),
        I("ltr", 0, Op::Ew), I("verr", 0, Op::Ew), I("verw", 0, Op::Ew), inv, inv}));
    two[0x01] = G(NewGroup({I("sgdt", 0, Op::Mv), I("sidt", 0, Op::Mv), I("lgdt", 0, Op::Mv),
        I("lidt", 0, Op::Mv), I("smsw", 0, Op::Ew), inv, I("lmsw", 0, Op::Ew), I("invlpg", 0, Op::Mn)}));
    two[0x02] = I("lar", 0, Op::Gv, Op::Ew);
    two[0x03] = I("lsl", 0, Op::Gv, Op::Ew);
    two[0x06] = I("clts");
    two[0x07] = I("reserve");
    two[0x08] = I("invd");
    two[0x09] = I("wbinvd");
    two[0x10] = I("reserve", 0, Op::Eb, Op::Gb);
    two[0x11] = I("reserve", 0, Op::Ev, Op::Gv);
    two[0x12] = I("reserve", 0, Op::Gb, Op::Eb);
    two[0x13] = I("reserve", 0, Op::Gv, Op::Ev);
    two[0x20] = I("mov", kRegOnly, Op::Rd, Op::Cd);
    two[0x21] = I("mov", kRegOnly, Op::Rd, Op::Dd);
    two[0x22] = I("mov", kRegOnly, Op::Cd, Op::Rd);
    two[0x23] = I("mov", kRegOnly, Op::Dd, Op::Rd);
    two[0x24] = I("mov", kRegOnly, Op::Rd, Op::Td);
    two[0x26] = I("mov", kRegOnly, Op::Td, Op::Rd);
    two[0x30] = I("wrmsr");
    two[0x31] = I("rdtsc");
    two[0x32] = I("rdmsr");
    two[0xA0] = I("push", 0, Op::FS);
    two[0xA1] = I("pop", 0, Op::FS);
    two[0xA2] = I("cpuid");
    two[0xA3] = I("bt", kLock, Op::Ev, Op::Gv);
    two[0xA4] = I("shld", 0, Op::Ev, Op::Gv, Op::Ib);
    two[0xA5] = I("shld", 0, Op::Ev, Op::Gv, Op::CL);
    two[0xA8] = I("push", 0, Op::GS);
    two[0xA9] = I("pop", 0, Op::GS);
    two[0xAA] = I("rsm");
    two[0xAB] = I("bts", kLock, Op::Ev, Op::Gv);
    two[0xAC] = I("shrd", 0, Op::Ev, Op::Gv, Op::Ib);
    two[0xAD] = I("shrd", 0, Op::Ev, Op::Gv, Op::CL);
    two[0xAF] = I("imul", 0, Op::Gv, Op::Ev);
    two[0xB0] = I("cmpxchg", kLock, Op::Eb, Op::Gb);
    two[0xB1] = I("cmpxchg", kLock, Op::Ev, Op::Gv);
    two[0xB2] = I("lss", 0, Op::Gv, Op::Mn);
    two[0xB3] = I("btr", kLock, Op::Ev, Op::Gv);
    two[0xB4] = I("lfs", 0, Op::Gv, Op::Mn);
    two[0xB5] = I("lgs", 0, Op::Gv, Op::Mn);
    two[0xB6] = I("movzx", 0, Op::Gv, Op::Eb);
    two[0xB7] = I("movzx", 0, Op::Gd, Op::Ew);
    two[0xBA] = G(NewGroup({inv, inv, inv, inv, I("bt", kLock, Op::Ev, Op::Ib),
        I("bts", kLock, Op::Ev, Op::Ib), I("btr", kLock, Op::Ev, Op::Ib), I("btc", kLock, Op::Ev, Op::Ib)}));
    two[0xBB] = I("btc", kLock, Op::Ev, Op::Gv);
    two[0xBC] = I("bsf", 0, Op::Gv, Op::Ev);
    two[0xBD] = I("bsr", 0, Op::Gv, Op::Ev);
    two[0xBE] = I("movsx", 0, Op::Gv, Op::Eb);
    two[0xBF] = I("movsx", 0, Op::Gd, Op::Ew);
    two[0xC0] = I("xadd", kLock, Op::Eb, Op::Gb);
    two[0xC1] = I("xadd", kLock, Op::Ev, Op::Gv);
    two[0xC7] = G(NewGroup({inv, I("cmpxchg8b", kLock, Op::Mn), inv, inv, inv, inv, inv, inv}));
    for (int r = 0; r < 8; r++)
        two[0xC8 + r] = I("bswap", 0, Op::Zv);

    // x87 escapes: entries 0-7 are the memory forms by reg, from 8 the
    // register forms as each escape's selector numbers them.
    auto mem8 = [&](std::array<Entry, 44>& t, const char* const names[8], const Op ops[8]) {
        for (int r = 0; r < 8; r++)
            t[r] = names[r] ? I(names[r], 0, ops[r]) : inv;
    };
    auto same = [](Op op) {
        return std::array<Op, 8>{op, op, op, op, op, op, op, op};
    };
    const char* arithF[8] = {"fadd", "fmul", "fcom", "fcomp", "fsub", "fsubr", "fdiv", "fdivr"};
    const char* arithI[8] = {"fiadd", "fimul", "ficom", "ficomp", "fisub", "fisubr", "fidiv", "fidivr"};
    {   // D8
        auto& t = fpu[0];
        mem8(t, arithF, same(Op::Md).data());
        for (int r = 0; r < 8; r++)
            t[8 + r] = (r == 2 || r == 3) ? I(arithF[r], 0, Op::STi) : I(arithF[r], 0, Op::St0, Op::STi);
    }
    {   // D9
        auto& t = fpu[1];
        const char* names[8] = {"fld", nullptr, "fst", "fstp", "fldenv", "fldcw", "fnstenv", "fnstcw"};
        const Op ops[8] = {Op::Md, Op::None, Op::Md, Op::Md, Op::Mn, Op::Mn, Op::Mn, Op::Mn};
        mem8(t, names, ops);
        t[8] = I("fld", 0, Op::STi);
        t[9] = I("fxch", 0, Op::STi);
        t[10] = I("fnop");
        const char* e0[32] = {"fchs", "fabs", nullptr, nullptr, "ftst", "fxam", nullptr, nullptr,
            "fld1", "fldl2t", "fldl2e", "fldpi", "fldlg2", "fldln2", "fldz", nullptr,
            "f2xm1", "fyl2x", "fptan", "fpatan", "fxtract", "fprem1", "fdecstp", "fincstp",
            "fprem", "fyl2xp1", "fsqrt", "fsincos", "frndint", "fscale", "fsin", "fcos"};
        for (int i = 0; i < 32; i++)
            t[11 + i] = e0[i] ? I(e0[i]) : inv;
    }
    {   // DA
        auto& t = fpu[2];
        mem8(t, arithI, same(Op::Md).data());
        t[8] = I("fucompp");
    }
    {   // DB
        auto& t = fpu[3];
        const char* names[8] = {"fild", nullptr, "fist", "fistp", "fldep", "fld", nullptr, "fstp"};
        const Op ops[8] = {Op::Md, Op::None, Op::Md, Op::Md, Op::Mn, Op::Mt, Op::None, Op::Mt};
        mem8(t, names, ops);
        t[8] = I("fnclex");
        t[9] = I("fninit");
    }
    {   // DC
        auto& t = fpu[4];
        mem8(t, arithF, same(Op::Mq).data());
        const char* regs[8] = {"fadd", "fmul", nullptr, nullptr, "fsubr", "fsub", "fdivr", "fdiv"};
        for (int r = 0; r < 8; r++)
            t[8 + r] = regs[r] ? I(regs[r], 0, Op::STi, Op::St0) : inv;
    }
    {   // DD
        auto& t = fpu[5];
        const char* names[8] = {"fld", nullptr, "fst", "fstp", "frstor", "fstep", "fnsave", "fnstsw"};
        const Op ops[8] = {Op::Mq, Op::None, Op::Mq, Op::Mq, Op::Mn, Op::Mq, Op::Mn, Op::Mn};
        mem8(t, names, ops);
        const char* regs[6] = {"ffree", nullptr, "fst", "fstp", "fucom", "fucomp"};
        for (int r = 0; r < 6; r++)
            t[8 + r] = regs[r] ? I(regs[r], 0, Op::STi) : inv;
    }
    {   // DE
        auto& t = fpu[6];
        mem8(t, arithI, same(Op::Mw).data());
        const char* regs[8] = {"faddp", "fmulp", nullptr, nullptr, "fsubrp", "fsubp", "fdivrp", "fdivp"};
        for (int r = 0; r < 8; r++)
            t[8 + r] = regs[r] ? I(regs[r], 0, Op::STi, Op::St0) : inv;
        t[16] = I("fcompp");
    }
    {   // DF
        auto& t = fpu[7];
        const char* names[8] = {"fild", nullptr, "fist", "fistp", "fbld", "fild", "fbstp", "fistp"};
        const Op ops[8] = {Op::Mw, Op::None, Op::Mw, Op::Mw, Op::Mt, Op::Mq, Op::Mt, Op::Mq};
        mem8(t, names, ops);
        t[8] = I("fnstsw", 0, Op::AX);
    }
    // Wait combinations: 0 is wait alone.
    wait[0] = I("wait");
    wait[1] = I("fstenv", 0, Op::Mn);
    wait[2] = I("fstcw", 0, Op::Mn);
    wait[3] = I("fclex");
    wait[4] = I("finit");
    wait[5] = I("fsetpm");
    wait[6] = I("fsave", 0, Op::Mn);
    wait[7] = I("fstsw", 0, Op::Mn);
    wait[8] = I("fstsw", 0, Op::AX);
}

const Tables& GetTables()
{
    static const Tables tables;
    return tables;
}

// ---- Text ---------------------------------------------------------------

const char* const kReg8[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
const char* const kReg16[8] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
const char* const kReg32[8] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
const char* const kSeg[8] = {"es", "cs", "ss", "ds", "fs", "gs", nullptr, nullptr};
const char* const kRm16[8][2] = {{"bx", "si"}, {"bx", "di"}, {"bp", "si"}, {"bp", "di"},
    {"si", nullptr}, {"di", nullptr}, {"bp", nullptr}, {"bx", nullptr}};

const char* SegmentText(uint8_t sizeSeg)
{
    switch (sizeSeg & kSegMask) {
    case 4: return "es:";
    case 8: return "cs:";
    case 16: return "ss:";
    case 32: return "ds:";
    case 64: return "fs:";
    case 128: return "gs:";
    default: return "";
    }
}

// A bounded text buffer: appends past the capacity are dropped.
class Text {
public:
    void Add(std::string_view s)
    {
        size_t n = s.size() < kCap - fLength ? s.size() : kCap - fLength;
        std::memcpy(fData + fLength, s.data(), n);
        fLength += n;
    }
    void Add(char c)
    {
        if (fLength < kCap)
            fData[fLength++] = c;
    }
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char buffer[32];
        va_list args;
        va_start(args, format);
        int n = vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        if (n > 0)
            Add(std::string_view(buffer, size_t(n) < sizeof buffer ? size_t(n) : sizeof buffer - 1));
    }
    // Numbers are written by hand: they are on every line, and printf's
    // set-up costs more than the digits.
    void AddDecimal(uint64_t v)
    {
        char b[20];
        size_t n = 0;
        do {
            b[n++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        while (n > 0)
            Add(b[--n]);
    }
    // "%d", or "%+d" when plus is set.
    void AddSigned(int64_t v, bool plus)
    {
        if (v < 0) {
            Add('-');
            AddDecimal(uint64_t(-(v + 1)) + 1);
            return;
        }
        if (plus)
            Add('+');
        AddDecimal(uint64_t(v));
    }
    // "%0*llX" (or lower case "%llx" with width 0).
    void AddHex(uint64_t v, int width, bool upper)
    {
        const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        char b[16];
        int n = 0;
        do {
            b[n++] = digits[v & 15];
            v >>= 4;
        } while (v);
        for (int i = n; i < width; i++)
            Add('0');
        while (n > 0)
            Add(b[--n]);
    }
    void PadTo(size_t column)
    {
        while (fLength < column && fLength < kCap)
            fData[fLength++] = ' ';
    }
    size_t Length() const { return fLength; }
    const char* Data() const { return fData; }

private:
    static constexpr size_t kCap = 128;
    char fData[kCap];
    size_t fLength = 0;
};

// ---- Decoding ----------------------------------------------------------------

class Decoder {
public:
    explicit Decoder(CodeSource& source) : fSource(source), fStart(source.offset) {}
    size_t Run(char* line);

private:
    bool Take(uint8_t& byte);
    bool TakeField(int size, uint32_t& value, uint32_t& fieldOffset);
    bool ReadModrm(bool registerOnly = false);
    bool Resolve(const Entry*& entry);
    bool SelectFpu(int escape, const Entry*& entry);
    bool SelectWait(const Entry*& entry);
    bool PrintOperand(Op op);
    bool PrintMemory(const char* keyword);
    void PrintNumber(uint32_t value, bool sign);
    void PrintStringForm(const char* name);
    const char* Keyword(Op op) const;
    bool Named(uint32_t fieldOffset, uint32_t value, bool inside = false);

    int OperandSize() const { return (fSizeSeg & kOpSize) ? 16 : 32; }
    int AddressSize() const { return (fSizeSeg & kAddrSize) ? 16 : 32; }

    CodeSource& fSource;
    uint32_t fStart;
    uint8_t fBytes[32];
    int fTaken = 0;
    uint8_t fLockRep = 0;
    uint8_t fSizeSeg = 0;
    uint8_t fOpcode = 0;      // the byte whose low bits name a register
    bool fHaveModrm = false;
    uint8_t fMod = 0, fReg = 0, fRm = 0;
    int fBase = -1, fIndex = -1, fScale = 1;
    int fDispSize = 0;
    Text fText;
};

bool Decoder::Take(uint8_t& byte)
{
    if (fSource.offset >= fSource.end || fSource.offset < fSource.first)
        return false;
    byte = fSource.bytes[fSource.offset++];
    if (fTaken < int(sizeof fBytes))
        fBytes[fTaken] = byte;
    fTaken++;
    return true;
}

bool Decoder::TakeField(int size, uint32_t& value, uint32_t& fieldOffset)
{
    fieldOffset = fSource.offset;
    value = 0;
    for (int i = 0; i < size; i++) {
        uint8_t b;
        if (!Take(b))
            return false;
        value |= uint32_t(b) << (8 * i);
    }
    return true;
}

bool Decoder::ReadModrm(bool registerOnly)
{
    if (fHaveModrm)
        return true;
    uint8_t m;
    if (!Take(m))
        return false;
    fHaveModrm = true;
    fMod = registerOnly ? 3 : m >> 6;
    fReg = (m >> 3) & 7;
    fRm = m & 7;
    if (fMod == 3)
        return true;
    if (AddressSize() == 16) {
        fDispSize = fMod == 1 ? 1 : fMod == 2 ? 2 : (fRm == 6 ? 2 : 0);
        return true;
    }
    fBase = fRm;
    if (fRm == 4) {
        uint8_t sib;
        if (!Take(sib))
            return false;
        fBase = sib & 7;
        fIndex = (sib >> 3) & 7;
        if (fIndex == 4)
            fIndex = -1;
        fScale = 1 << (sib >> 6);
    }
    if (fMod == 0 && fBase == 5) {
        fBase = -1;
        fDispSize = 4;
    } else {
        fDispSize = fMod == 1 ? 1 : fMod == 2 ? 4 : 0;
    }
    return true;
}

bool Decoder::SelectFpu(int escape, const Entry*& entry)
{
    const auto& table = GetTables().fpu[escape];
    if (!ReadModrm())
        return false;
    const uint8_t byte = uint8_t(fMod << 6 | fReg << 3 | fRm);
    int index = -1;
    if (fMod != 3) {
        index = fReg;
    } else {
        switch (escape) {
        case 0: case 4:
            index = 8 + (byte - 0xC0) / 8;
            break;
        case 1:
            if (byte <= 0xD1)
                index = 8 + (byte - 0xC0) / 8;
            else if (byte >= 0xE0)
                index = byte - 213;
            break;
        case 2:
            if (byte == 0xE9)
                index = 8;
            break;
        case 3:
            if (byte == 0xE2)
                index = 8;
            else if (byte == 0xE3)
                index = 9;
            break;
        case 5:
            if (byte < 0xF0)
                index = 8 + (byte - 0xC0) / 8;
            break;
        case 6:
            index = byte == 0xD9 ? 16 : 8 + (byte - 0xC0) / 8;
            break;
        case 7:
            if (byte == 0xE0)
                index = 8;
            break;
        }
    }
    if (index < 0)
        return false;
    entry = &table[index];
    return entry->kind == Kind::Instr;
}

bool Decoder::SelectWait(const Entry*& entry)
{
    const auto& wait = GetTables().wait;
    entry = &wait[0];
    const uint32_t at = fSource.offset;
    if (at + 1 >= fSource.end || at + 1 < at)
        return true;
    const uint8_t esc = fSource.bytes[at];
    const uint8_t m = fSource.bytes[at + 1];
    const int mod = m >> 6, reg = (m >> 3) & 7;
    int index = 0;
    bool memory = false;
    if (esc == 0xD9 && mod != 3 && (reg == 6 || reg == 7)) {
        index = reg == 6 ? 1 : 2;
        memory = true;
    } else if (esc == 0xDD && mod != 3 && (reg == 6 || reg == 7)) {
        index = reg == 6 ? 6 : 7;
        memory = true;
    } else if (esc == 0xDB && (m == 0xE2 || m == 0xE3 || m == 0xE4)) {
        index = m - 0xE2 + 3;
    } else if (esc == 0xDF && m == 0xE0) {
        index = 8;
    }
    if (index == 0)
        return true;
    uint8_t b;
    if (!Take(b))
        return false;
    if (memory) {
        if (!ReadModrm())
            return false;
    } else if (!Take(b)) {
        return false;
    }
    entry = &wait[index];
    return true;
}

// Follows prefixes and escapes from the first byte to the instruction's entry.
bool Decoder::Resolve(const Entry*& entry)
{
    const Tables& tables = GetTables();
    uint8_t b;
    if (!Take(b))
        return false;
    entry = &tables.one[b];
    fOpcode = b;
    for (;;) {
        switch (entry->kind) {
        case Kind::Invalid:
            return false;
        case Kind::LockRep:
            if (fLockRep & (kRepne | kRepe))
                return false;   // a prefix after rep or repne
            if (fLockRep & entry->arg)
                return false;   // the same prefix twice
            fLockRep |= entry->arg;
            if (!Take(b))
                return false;
            entry = &tables.one[b];
            fOpcode = b;
            continue;
        case Kind::SizeSeg:
            if (fSizeSeg & entry->arg)
                return false;   // the same prefix twice
            if ((entry->arg & kSegMask) && (fSizeSeg & kSegMask))
                return false;   // a second segment prefix
            fSizeSeg |= entry->arg;
            if (!Take(b))
                return false;
            entry = &tables.one[b];
            fOpcode = b;
            continue;
        case Kind::TwoByte:
            if (!Take(b))
                return false;
            fOpcode = b;
            if (!((b <= 0x32) || (b >= 0x80 && b <= 0xCF)))
                return false;
            entry = &tables.two[b];
            if (entry->kind == Kind::Group) {
                if (!ReadModrm())
                    return false;
                entry = &entry->group[fReg];
            }
            return entry->kind == Kind::Instr;
        case Kind::Group:
            if (!ReadModrm())
                return false;
            entry = &entry->group[fReg];
            return entry->kind == Kind::Instr;
        case Kind::Fpu:
            return SelectFpu(entry->arg, entry);
        case Kind::Wait:
            return SelectWait(entry);
        case Kind::Instr:
            return true;
        }
    }
}

const char* Decoder::Keyword(Op op) const
{
    switch (op) {
    case Op::Eb: return "byte ptr ";
    case Op::Ev: case Op::Mv: return OperandSize() == 16 ? "word ptr " : "dword ptr ";
    case Op::Ew: case Op::Mw: return "word ptr ";
    case Op::Md: return "dword ptr ";
    case Op::Mq: return "qword ptr ";
    case Op::Mt: return "tbyte ptr ";
    default: return "";
    }
}

bool Decoder::Named(uint32_t fieldOffset, uint32_t value, bool inside)
{
    FieldName name;
    if (!fSource.names || !fSource.names->FindName(fieldOffset, value, name))
        return false;
    if (inside)
        fText.Add('+');
    fText.Add(name.symbol);
    if (name.addend > 0) {
        fText.Add("+0x");
        fText.AddHex(uint64_t(name.addend), 0, false);
    } else if (name.addend < 0) {
        fText.Add("-0x");
        fText.AddHex(uint64_t(-name.addend), 0, false);
    }
    return true;
}

// Decimal as the operand size says: signed at 32, unsigned at 16.
void Decoder::PrintNumber(uint32_t value, bool sign)
{
    if (OperandSize() == 16) {
        if (sign)
            fText.Add('+');
        fText.AddDecimal(value);
    } else {
        fText.AddSigned(int32_t(value), sign);
    }
}

bool Decoder::PrintMemory(const char* keyword)
{
    fText.Add(keyword);
    fText.Add(SegmentText(fSizeSeg));
    uint32_t disp = 0, dispOffset = 0;
    const bool hasDisp = fDispSize > 0;
    auto takeDisp = [&]() {
        if (!TakeField(fDispSize, disp, dispOffset))
            return false;
        if (fDispSize == 1 && disp >= 128)
            disp |= 0xFFFFFF00u;
        return true;
    };
    auto printDisp = [&](bool inside) {
        if (!hasDisp || Named(dispOffset, disp, inside))
            return;
        if (fDispSize == 1)
            fText.AddSigned(int32_t(disp), inside);
        else
            PrintNumber(disp, inside);
    };

    if (AddressSize() == 16) {
        const char* const* regs = kRm16[fRm];
        const bool absolute = fMod == 0 && fRm == 6;
        if (!takeDisp())
            return false;
        if (absolute) {
            printDisp(false);
            return true;
        }
        for (int i = 0; i < 2 && regs[i]; i++) {
            fText.Add('[');
            fText.Add(regs[i]);
            fText.Add(']');
        }
        printDisp(true);
        return true;
    }

    if (!takeDisp())
        return false;
    if (fBase < 0 && fIndex < 0) {
        printDisp(false);
        return true;
    }
    fText.Add('[');
    if (fBase >= 0)
        fText.Add(kReg32[fBase]);
    if (fIndex >= 0) {
        fText.Add('+');
        fText.Add(kReg32[fIndex]);
        if (fScale > 1) {
            fText.Add('*');
            fText.AddDecimal(uint64_t(fScale));
        }
    }
    printDisp(true);
    fText.Add(']');
    return true;
}

bool Decoder::PrintOperand(Op op)
{
    const bool o16 = OperandSize() == 16;
    const char* const* regv = o16 ? kReg16 : kReg32;
    uint32_t value = 0, at = 0;
    switch (op) {
    case Op::None: return true;
    case Op::AL: fText.Add("al"); return true;
    case Op::AL_DX: fText.Add("al,dx"); return true;
    case Op::AX: fText.Add("ax"); return true;
    case Op::CL: fText.Add("cl"); return true;
    case Op::CS: fText.Add("cs"); return true;
    case Op::CX: fText.Add("cx"); return true;
    case Op::DS: fText.Add("ds"); return true;
    case Op::DX: fText.Add("dx"); return true;
    case Op::DX_AL: fText.Add("dx,al"); return true;
    case Op::EAX: fText.Add(o16 ? "ax" : "eax"); return true;
    case Op::ES: fText.Add("es"); return true;
    case Op::FS: fText.Add("fs"); return true;
    case Op::GS: fText.Add("gs"); return true;
    case Op::One: fText.Add("1h"); return true;
    case Op::SS: fText.Add("ss"); return true;
    case Op::Three: fText.Add("3"); return true;
    case Op::St0: fText.Add("st(0)"); return true;
    case Op::Gb: fText.Add(kReg8[fReg]); return true;
    case Op::Gv: fText.Add(regv[fReg]); return true;
    case Op::Gw: fText.Add(kReg16[fReg]); return true;
    case Op::Gd: fText.Add(kReg32[fReg]); return true;
    case Op::Rd: fText.Add(kReg32[fRm]); return true;
    case Op::Sw:
        if (!kSeg[fReg])
            return false;
        fText.Add(kSeg[fReg]);
        return true;
    case Op::Cd: fText.Format("cr%d", fReg); return true;
    case Op::Dd:
        if (fReg == 4 || fReg == 5)
            return false;
        fText.Format("dr%d", fReg);
        return true;
    case Op::Td: fText.Format("tr%d", fReg); return true;
    case Op::Zb: fText.Add(kReg8[fOpcode & 7]); return true;
    case Op::Zv: fText.Add(regv[fOpcode & 7]); return true;
    case Op::STi: fText.Format("st(%d)", fRm); return true;
    case Op::Eb:
        if (fMod == 3) {
            fText.Add(kReg8[fRm]);
            return true;
        }
        return PrintMemory(Keyword(op));
    case Op::Ev:
        if (fMod == 3) {
            fText.Add(regv[fRm]);
            return true;
        }
        return PrintMemory(Keyword(op));
    case Op::Ew:
        if (fMod == 3) {
            fText.Add(kReg16[fRm]);
            return true;
        }
        return PrintMemory(Keyword(op));
    case Op::Mv: case Op::Mn: case Op::Md: case Op::Mq: case Op::Mt: case Op::Mw:
        return PrintMemory(Keyword(op));
    case Op::Ib:
        if (!TakeField(1, value, at))
            return false;
        if (!Named(at, value))
            fText.AddDecimal(value);
        return true;
    case Op::IbS:
        if (!TakeField(1, value, at))
            return false;
        if (value >= 128)
            value |= o16 ? 0xFF00u : 0xFFFFFF00u;
        if (!Named(at, value))
            PrintNumber(value, false);
        return true;
    case Op::Iv:
        if (!TakeField(o16 ? 2 : 4, value, at))
            return false;
        if (!Named(at, value))
            PrintNumber(value, false);
        return true;
    case Op::Iw:
        if (!TakeField(2, value, at))
            return false;
        if (!Named(at, value))
            PrintNumber(value, false);
        return true;
    case Op::Jb: case Op::Jv: {
        const int size = op == Op::Jb ? 1 : (o16 ? 2 : 4);
        if (!TakeField(size, value, at))
            return false;
        if (Named(at, value))
            return true;
        int32_t disp = size == 1 ? int8_t(value) : size == 2 ? int16_t(value) : int32_t(value);
        const int64_t distance = int64_t(fTaken) + disp;
        fText.Add('$');
        if (distance > 0)
            fText.AddSigned(distance, true);
        else if (distance < 0)
            fText.AddSigned(distance, false);
        uint32_t target = uint32_t(fStart + uint32_t(int32_t(distance)));
        if (o16)
            target &= 0xFFFF;   // at operand size 16 the processor cuts the new EIP to 16 bits
        fText.Add(" ; --> 0x");
        fText.AddHex(target, AddressSize() == 16 ? 6 : 4, true);
        return true;
    }
    case Op::Ob: case Op::Ov:
        fText.Add(op == Op::Ob ? "byte ptr " : Keyword(Op::Ev));
        fText.Add(SegmentText(fSizeSeg));
        if (!TakeField(AddressSize() == 16 ? 2 : 4, value, at))
            return false;
        if (!Named(at, value))
            PrintNumber(value, false);
        return true;
    case Op::Ap: {
        // The processor sizes the offset of a far pointer by the operand size.
        uint32_t offset = 0, selector = 0, selAt = 0;
        if (!TakeField(o16 ? 2 : 4, offset, at) || !TakeField(2, selector, selAt))
            return false;
        if (!Named(selAt, selector))
            PrintNumber(selector, false);
        fText.Format(o16 ? ":%04X" : ":%08X", offset);
        fText.Add(" far");
        return true;
    }
    }
    return false;
}

void Decoder::PrintStringForm(const char* name)
{
    // movsb/movsd/movsw and the like: base name and size from the last letter.
    const size_t len = std::strlen(name);
    const char size = name[len - 1];
    const char* keyword = size == 'b' ? "byte ptr " : size == 'w' ? "word ptr " : "dword ptr ";
    const char* seg = SegmentText(fSizeSeg);
    const bool a16 = AddressSize() == 16;
    const char* src = a16 ? "[si]" : "[esi]";
    const char* dst = a16 ? "es:[di]" : "es:[edi]";
    char base[8] = {};
    std::memcpy(base, name, len - 1 < sizeof base - 1 ? len - 1 : sizeof base - 1);
    const size_t column = fText.Length();
    fText.Add(base);
    fText.PadTo(column + 10);
    auto source = [&]() {
        fText.Add(keyword);
        fText.Add(seg);
        fText.Add(src);
    };
    if (std::strcmp(base, "movs") == 0) {
        fText.Add(dst);
        fText.Add(',');
        source();
    } else if (std::strcmp(base, "cmps") == 0) {
        source();
        fText.Add(',');
        fText.Add(dst);
    } else if (std::strcmp(base, "lods") == 0) {
        source();
    } else {   // outs
        fText.Add("dx,");
        source();
    }
}

size_t Decoder::Run(char* line)
{
    const Entry* entry = nullptr;
    bool ok = Resolve(entry);
    if (ok && (entry->flags & kModrm))
        ok = ReadModrm(entry->flags & kRegOnly);
    if (ok && (entry->flags & kReg0) && fReg != 0)
        ok = false;
    if (ok && (entry->flags & kNeed0A)) {
        uint8_t b;
        ok = Take(b) && b == 0x0A;
    }
    // Register fields that name no register, and register forms of
    // memory-only operands, are invalid encodings.
    if (ok && fHaveModrm)
        for (Op op : entry->ops) {
            if (fMod == 3 && IsMemoryOnly(op))
                ok = false;
            if (op == Op::Sw && fReg > 5)
                ok = false;
            if (op == Op::Dd && (fReg == 4 || fReg == 5))
                ok = false;
        }
    if (ok) {
        const uint8_t permitted = ((entry->flags & kLock) ? kLockBit : 0) | ((entry->flags & kRep) ? 3 : 0);
        if (fLockRep > permitted)
            ok = false;
    }
    if (ok) {
        const char* name = (OperandSize() == 16 && entry->name16) ? entry->name16 : entry->name;
        if (fLockRep & kRepne) {
            fText.Add("repne ");
        } else if (fLockRep & kRepe) {
            const bool compare = std::strncmp(name, "cmps", 4) == 0 || std::strncmp(name, "scas", 4) == 0;
            fText.Add(compare ? "repe " : "rep ");
        }
        if (fLockRep & kLockBit)
            fText.Add("lock ");
        if ((entry->flags & kString) && (fSizeSeg & kSegMask)) {
            PrintStringForm(name);
        } else {
            const size_t column = fText.Length();
            fText.Add(name);
            fText.PadTo(column + 10);
            bool first = true;
            for (Op op : entry->ops) {
                if (op == Op::None)
                    break;
                if (!first)
                    fText.Add(',');
                first = false;
                if (!PrintOperand(op)) {
                    ok = false;
                    break;
                }
            }
            if (ok && entry->tail != Tail::None) {
                if (!first)
                    fText.Add(' ');
                fText.Add(entry->tail == Tail::Near ? "near" : "far");
            }
        }
    }

    // Bytes from column 0, text from column 24 (or after the bytes of a
    // longer instruction), cut at column 79.
    size_t n = 0;
    const int shown = fTaken < int(sizeof fBytes) ? fTaken : int(sizeof fBytes);
    static const char hex[] = "0123456789ABCDEF";
    for (int i = 0; i < shown; i++) {
        line[n++] = hex[fBytes[i] >> 4];
        line[n++] = hex[fBytes[i] & 15];
        line[n++] = ' ';
    }
    const size_t textColumn = n > 24 ? n : 24;
    while (n < textColumn)
        line[n++] = ' ';
    size_t room = textColumn + 55 - n;
    if (!ok)
        room -= 2;
    size_t textLength = fText.Length() < room ? fText.Length() : room;
    std::memcpy(line + n, fText.Data(), textLength);
    n += textLength;
    if (!ok) {
        line[n++] = '?';
        line[n++] = '?';
    }
    return n;
}

}  // namespace

size_t DecodeInstruction(CodeSource& source, char* line)
{
    Decoder decoder(source);
    return decoder.Run(line);
}

}  // namespace zqdis
