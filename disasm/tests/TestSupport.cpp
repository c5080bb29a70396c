#include "TestSupport.h"

#include "CoffDump.h"
#include "OutputBlock.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace zqdis::test {

RunResult RunProgram(const std::vector<std::string>& argv, const std::string& directory)
{
    RunResult result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        return result;
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        if (!directory.empty() && chdir(directory.c_str()) != 0)
            _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                open--;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

TempDir::TempDir()
{
    char pattern[] = "/tmp/zqdis-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    fPath = made ? made : "/tmp";
}

TempDir::~TempDir()
{
    // ZQDIS_KEEP_TEMP=1 keeps the generated sources and objects for a look.
    if (std::getenv("ZQDIS_KEEP_TEMP"))
        return;
    if (fPath.rfind("/tmp/zqdis-test-", 0) == 0)
        RunProgram({"rm", "-rf", fPath});
}

std::string ToolPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

bool RequireTool(const std::string& program, const std::string& package)
{
    if (!ToolPath(program).empty())
        return true;
    ADD_FAILURE() << program << " is missing: install the Debian package '" << package << "'";
    return false;
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string AssembleNasm(const TempDir& dir, const std::string& name, const std::string& source)
{
    if (!RequireTool("nasm", "nasm"))
        return "";
    const std::string asmPath = dir.File(name + ".asm");
    const std::string objPath = dir.File(name + ".o");
    WriteFile(asmPath, source);
    const RunResult r = RunProgram({"nasm", "-f", "win32", "-o", objPath, asmPath});
    if (r.exitCode != 0) {
        ADD_FAILURE() << "nasm failed: " << r.err;
        return "";
    }
    return objPath;
}

std::string AssembleLlvm(const TempDir& dir, const std::string& name, const std::string& source)
{
    std::string mc = ToolPath("llvm-mc");
    if (mc.empty())
        mc = ToolPath("llvm-mc-14");
    if (mc.empty())
        return "";
    const std::string asmPath = dir.File(name + ".s");
    const std::string objPath = dir.File(name + ".o");
    WriteFile(asmPath, source);
    const RunResult r = RunProgram({mc, "-triple=i386-pc-win32", "-filetype=obj", "-o", objPath, asmPath});
    if (r.exitCode != 0) {
        ADD_FAILURE() << "llvm-mc failed: " << r.err;
        return "";
    }
    return objPath;
}

std::string DumpText(const std::vector<uint8_t>& object)
{
    OutputBlock out;
    EXPECT_TRUE(out.Create());
    std::string problem;
    EXPECT_TRUE(DumpObject(object.data(), object.size(), out, problem)) << problem;
    return std::string(out.View());
}

std::string ToolBinary()
{
    return std::string(VERDAN_BINARY_DIR) + "/bin/zqdisx86";
}

}  // namespace zqdis::test

namespace zqdis::test {

namespace {
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
}  // namespace

uint32_t CoffBuilder::NextSymbolIndex() const
{
    uint32_t n = 0;
    for (const Symbol& s : symbols)
        n += 1 + uint32_t(s.aux.size());
    return n;
}

std::vector<uint8_t> CoffBuilder::Build() const
{
    std::vector<uint8_t> out(20 + 40 * sections.size(), 0);
    Put16(out, 0, 0x014C);
    Put16(out, 2, uint16_t(sections.size()));
    for (size_t i = 0; i < sections.size(); i++) {
        const Section& s = sections[i];
        const size_t h = 20 + 40 * i;
        for (size_t c = 0; c < s.name.size() && c < 8; c++)
            out[h + c] = uint8_t(s.name[c]);
        Put32(out, h + 16, s.data.empty() ? s.virtualSize : uint32_t(s.data.size()));
        if (!s.data.empty()) {
            Put32(out, h + 20, uint32_t(out.size()));
            out.insert(out.end(), s.data.begin(), s.data.end());
        }
        if (!s.relocations.empty()) {
            Put32(out, h + 24, uint32_t(out.size()));
            Put16(out, h + 32, uint16_t(s.relocations.size()));
            for (const Relocation& r : s.relocations) {
                const size_t at = out.size();
                out.resize(at + 10, 0);
                Put32(out, at, r.offset);
                Put32(out, at + 4, r.symbol);
                Put16(out, at + 8, r.type);
            }
        }
        Put32(out, h + 36, s.flags);
    }
    const uint32_t symbolOffset = uint32_t(out.size());
    std::vector<uint8_t> strings(4, 0);
    for (const Symbol& s : symbols) {
        const size_t at = out.size();
        out.resize(at + 18, 0);
        if (s.name.size() <= 8) {
            for (size_t c = 0; c < s.name.size(); c++)
                out[at + c] = uint8_t(s.name[c]);
        } else {
            Put32(out, at + 4, uint32_t(strings.size()));
            strings.insert(strings.end(), s.name.begin(), s.name.end());
            strings.push_back(0);
        }
        Put32(out, at + 8, s.value);
        Put16(out, at + 12, uint16_t(s.section));
        Put16(out, at + 14, s.type);
        out[at + 16] = s.storageClass;
        out[at + 17] = uint8_t(s.aux.size());
        for (const auto& aux : s.aux) {
            std::vector<uint8_t> record = aux;
            record.resize(18, 0);
            out.insert(out.end(), record.begin(), record.end());
        }
    }
    Put32(strings, 0, uint32_t(strings.size()));
    out.insert(out.end(), strings.begin(), strings.end());
    Put32(out, 8, symbolOffset);
    Put32(out, 12, NextSymbolIndex());
    return out;
}

}  // namespace zqdis::test
