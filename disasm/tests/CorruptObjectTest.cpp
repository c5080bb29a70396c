// Truncated and byte-flipped objects: every one ends with a dump or a
// diagnostic, never a crash, an over-read or a hang. Run under the address
// and undefined-behaviour sanitizers in the sanitizer tree.
#include "CoffDump.h"
#include "OutputBlock.h"
#include "TestSupport.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

namespace zqdis::test {
namespace {

std::vector<std::vector<uint8_t>> Seeds(const TempDir& dir)
{
    std::vector<std::vector<uint8_t>> seeds;
    const std::string nasm = AssembleNasm(dir, "seed",
        "section .text\nextern _puts\nglobal _main\n_main:\n push dword msg\n call _puts\n mov eax, [count]\n"
        " fld qword [eax+8]\n rep movsd\n jmp _main\n ret\n"
        "section .data\nglobal count\ncount: dd 7\nmsg: db 'some text here', 0\n"
        "section .rsrc data\n db 1,2,3\n"
        "section .bss bss\n resb 16\n");
    if (!nasm.empty())
        seeds.push_back(ReadFile(nasm));
    const std::string llvm = AssembleLlvm(dir, "seed",
        ".text\n.globl _start\n_start:\ncalll _ext\nmovl _datum, %eax\nret\n.data\n.globl _datum\n_datum:\n.long 42\n");
    if (!llvm.empty())
        seeds.push_back(ReadFile(llvm));
    CoffBuilder b;
    b.sections.push_back({".text", {0x68, 0, 0, 0, 0, 0x90, 0x01, 4, 0, 0, 0}, {{1, 1}}});
    b.sections.push_back({".exc$BBB", {0, 0, 0, 0, 6, 0, 0, 0}, {}});
    b.sections.push_back({".data", {1, 2, 3, 4, 5}, {}});
    CoffBuilder::Symbol data;
    data.name = ".data";
    data.section = 3;
    data.storageClass = 3;
    data.aux.push_back(std::vector<uint8_t>(18, 0));
    b.symbols.push_back(data);
    CoffBuilder::Symbol longName;
    longName.name = std::string(300, 'L');
    longName.section = 1;
    b.symbols.push_back(longName);
    seeds.push_back(b.Build());
    return seeds;
}

// The shell's path for one object's bytes: identify, then dump or refuse.
void Check(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 2 || bytes[0] != 0x4C || bytes[1] != 0x01)
        return;   // refused as an unknown file type before the dump
    OutputBlock out;
    ASSERT_TRUE(out.Create());
    std::string problem;
    if (DumpObject(bytes.data(), bytes.size(), out, problem)) {
        EXPECT_EQ(out.View().substr(0, 15), "SYMBOL NAMES:\n\n");
        EXPECT_TRUE(problem.empty());
    } else {
        EXPECT_FALSE(problem.empty());
        EXPECT_EQ(out.Size(), 0u) << "a refused object left a partial dump";
    }
}

TEST(CorruptObjects, EveryTruncation)
{
    TempDir dir;
    const auto seeds = Seeds(dir);
    ASSERT_GE(seeds.size(), 2u);
    for (const auto& seed : seeds)
        for (size_t length = 0; length <= seed.size(); length++) {
            SCOPED_TRACE(length);
            // An exact-size copy, so that any read past the end is caught.
            Check(std::vector<uint8_t>(seed.begin(), seed.begin() + long(length)));
        }
}

TEST(CorruptObjects, EveryByteFlipped)
{
    TempDir dir;
    const auto seeds = Seeds(dir);
    ASSERT_GE(seeds.size(), 2u);
    for (const auto& seed : seeds)
        for (size_t at = 0; at < seed.size(); at++)
            for (uint8_t change : {uint8_t(0xFF), uint8_t(0x80), uint8_t(0x01), uint8_t(0x7F)}) {
                std::vector<uint8_t> bytes = seed;
                bytes[at] ^= change;
                SCOPED_TRACE(at);
                Check(bytes);
            }
}

TEST(CorruptObjects, HostileCountsAndOffsets)
{
    // Header fields set to their extremes one at a time.
    TempDir dir;
    const auto seeds = Seeds(dir);
    ASSERT_FALSE(seeds.empty());
    const std::vector<uint8_t>& seed = seeds.front();
    const size_t fields[][2] = {{2, 2}, {8, 4}, {12, 4}, {16, 2},
        // first section header: size, data offset, relocation offset, count
        {20 + 16, 4}, {20 + 20, 4}, {20 + 24, 4}, {20 + 32, 2}};
    for (const auto& f : fields)
        for (uint32_t value : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu, uint32_t(seed.size()), uint32_t(seed.size() - 1)}) {
            std::vector<uint8_t> bytes = seed;
            for (size_t i = 0; i < f[1]; i++)
                bytes[f[0] + i] = uint8_t(value >> (8 * i));
            SCOPED_TRACE(std::to_string(f[0]) + "=" + std::to_string(value));
            Check(bytes);
        }
}

TEST(CorruptObjects, TheToolEndsWithZeroOrOne)
{
    // A sample through the program itself: a diagnostic or a dump.
    TempDir dir;
    const auto seeds = Seeds(dir);
    ASSERT_FALSE(seeds.empty());
    const std::vector<uint8_t>& seed = seeds.front();
    for (size_t at = 0; at < seed.size(); at += 1 + seed.size() / 24) {
        std::vector<uint8_t> bytes = seed;
        bytes[at] ^= 0xFF;
        if (at % 2)
            bytes.resize(at + 2);
        const std::string path = dir.File("bad.o");
        WriteFile(path, bytes);
        const RunResult r = RunProgram({ToolBinary(), path});
        SCOPED_TRACE(at);
        ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode << "\n" << r.err;
        if (r.exitCode == 0) {
            EXPECT_EQ(r.out.substr(0, 15), "SYMBOL NAMES:\n\n");
        } else {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.substr(0, 4), "### ");
            EXPECT_NE(r.err.find("# errors caused tool to abort\n"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace zqdis::test
