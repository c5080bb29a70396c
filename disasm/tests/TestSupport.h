#pragma once
// Helpers the disassembler's tests share: temporary folders, running the
// real peers (nasm, objdump, llvm-mc) and the tool itself.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zqdis::test {

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs argv[0] (found on PATH when it has no slash) with the arguments,
// standard input from /dev/null, and collects its output.
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& directory = "");

// A fresh folder removed at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return fPath; }
    std::string File(const std::string& name) const { return fPath + "/" + name; }

private:
    std::string fPath;
};

std::string ToolPath(const std::string& program);   // "" when missing
// Fails the current test with a message naming the Debian package.
bool RequireTool(const std::string& program, const std::string& package);

void WriteFile(const std::string& path, const std::string& text);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);

// nasm -f win32; returns the object's path or "" (with a test failure).
std::string AssembleNasm(const TempDir& dir, const std::string& name, const std::string& source);
// llvm-mc for i386-pc-win32; "" when llvm-mc is not installed.
std::string AssembleLlvm(const TempDir& dir, const std::string& name, const std::string& source);

// The dump of an object through the library, as zqdisx86 builds it.
std::string DumpText(const std::vector<uint8_t>& object);

// The zqdisx86 program of this build.
std::string ToolBinary();

}  // namespace zqdis::test

namespace zqdis::test {

// Builds i386 COFF objects byte by byte, for layouts no assembler writes.
class CoffBuilder {
public:
    struct Relocation {
        uint32_t offset;
        uint32_t symbol;
        uint16_t type = 6;   // IMAGE_REL_I386_DIR32
    };
    struct Section {
        std::string name;   // at most 8 characters
        std::vector<uint8_t> data;
        std::vector<Relocation> relocations;
        uint32_t flags = 0x60000020;
        uint32_t virtualSize = 0;   // for uninitialised data: size without bytes
    };
    struct Symbol {
        std::string name;   // longer than 8 characters goes to the string table
        uint32_t value = 0;
        int16_t section = 0;
        uint16_t type = 0;
        uint8_t storageClass = 2;
        std::vector<std::vector<uint8_t>> aux;   // 18 bytes each
    };

    std::vector<Section> sections;
    std::vector<Symbol> symbols;

    // Index of the next symbol record (counting auxiliary records).
    uint32_t NextSymbolIndex() const;
    std::vector<uint8_t> Build() const;
};

}  // namespace zqdis::test
