/*
 * Lets tests compare the editor's results with those of installed command-line programs and with
 * real files. A test first checks its program with REQUIRE_PEER, whose FAIL() returns from the
 * enclosing function, so it belongs in a function returning void. It can then write input to a
 * TempPath file, run a shell command and take its output as a string. File contents pass through
 * as raw bytes, so offsets in them match those a tool reports.
 */
#pragma once
// Helpers for tests that check the editor against real Debian tools.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace editortest {

inline bool HasProgram(const char* path)
{
    return access(path, X_OK) == 0;
}

// Fails the test with the package to install when a peer program is missing.
#define REQUIRE_PEER(path, package)                                                        \
    do {                                                                                   \
        if (!editortest::HasProgram(path))                                                 \
            FAIL() << path << " is missing: install the Debian package " << package;       \
    } while (0)

// Captures standard output only. The status is the raw value from pclose, so an exit code of 1
// arrives as 256; it is left untouched when popen fails.
inline std::string RunCommand(const std::string& command, int* status = nullptr)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    std::array<char, 65536> buffer;
    size_t n;
    // Appending by count keeps NUL bytes in the output.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    int rc = pclose(pipe);
    if (status != nullptr)
        *status = rc;
    return output;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

inline void WriteFile(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// The process id keeps parallel test runs apart, but the same name gives the same path within one
// process.
inline std::string TempPath(const std::string& name)
{
    const char* dir = std::getenv("TMPDIR");
    std::string base = dir != nullptr ? dir : "/tmp";
    return base + "/editortest-" + std::to_string(getpid()) + "-" + name;
}

inline std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    if (bytes.empty())
        return "-";
    std::string out;
    // The unsigned type keeps the shift below from giving a negative index: byte C3 gives "c3".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Real C sources on this machine: a few well-known headers and sources.
inline std::vector<std::string> RealCFiles()
{
    std::vector<std::string> found;
    const char* candidates[] = {
        "/usr/include/zlib.h", "/usr/include/sqlite3.h", "/usr/include/stdio.h",
        "/usr/include/pcre2.h", "/usr/include/string.h", "/usr/include/stdlib.h",
        "/usr/include/x86_64-linux-gnu/sys/stat.h", "/usr/include/unistd.h",
        "/usr/include/gtest/gtest.h", "/usr/include/benchmark/benchmark.h",
    };
    struct stat st;
    // Missing files are skipped, so the result can be empty; callers check for that before using
    // it.
    for (const char* path : candidates) {
        if (stat(path, &st) == 0)
            found.push_back(path);
    }
    return found;
}

} // namespace editortest
