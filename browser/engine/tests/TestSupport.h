#pragma once
// Helpers shared by the engine's tests: running Debian's peers, temporary
// folders, files, and a builder that records the tokenizer's output.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "builder/DocumentBuilder.h"
#include "parser/HTMLNames.h"
#include "parser/Tag.h"

namespace enginetest {

inline std::string ShellQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Runs a shell command; its standard output, and its exit status in `status`.
inline std::string Run(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status)
            *status = -1;
        return out;
    }
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, n);
    int result = pclose(pipe);
    if (status)
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return out;
}

inline bool HaveTool(const std::string& path)
{
    return access(path.c_str(), X_OK) == 0;
}

// Fails the test with the Debian package to install when a peer is missing.
#define REQUIRE_TOOL(path, package)                                                              \
    do {                                                                                         \
        if (!enginetest::HaveTool(path))                                                         \
            FAIL() << (path) << " is missing: install the Debian package " << (package);         \
    } while (0)

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteFile(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary);
    out << data;
}

class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/engine-test-XXXXXX";
        char* dir = mkdtemp(pattern);
        fPath = dir ? dir : "/tmp";
    }
    ~TempDir() { Run("rm -rf " + ShellQuote(fPath)); }
    std::string Path(const std::string& name) const { return fPath + "/" + name; }
    const std::string& Root() const { return fPath; }

private:
    std::string fPath;
};

// Records the tokenizer's calls as text: <TAG ATTR=#n ATTR="s">, </TAG>, [text].
class RecordingBuilder : public DocumentBuilder {
public:
    explicit RecordingBuilder(std::string* out) : fOut(out) {}

    void AddTag(int32_t tag, Tag* attributes) override
    {
        if (tag < 0) {
            *fOut += "</" + std::string(TagName(tag)) + ">";
            return;
        }
        *fOut += "<" + std::string(TagName(tag));
        for (Tag* a = attributes; a; a = a->NextTag()) {
            *fOut += " " + std::string(AttributeName(a->Attribute())) + "=";
            if (a->IsNumeric())
                *fOut += "#" + std::to_string(a->Number()) + (a->IsRelative() ? "%" : "");
            else
                *fOut += "\"" + std::string(a->String()) + "\"";
        }
        *fOut += ">";
    }
    void AddText(const char* text, int32_t count) override { *fOut += "[" + std::string(text, size_t(count)) + "]"; }
    void SetEncoding(int32_t encoding) override
    {
        DocumentBuilder::SetEncoding(encoding);
        *fOut += "{enc " + std::to_string(encoding) + "}";
    }
    void ChangeStyle(uint32_t bits, uint32_t, bool start) override
    {
        char buffer[32];
        snprintf(buffer, sizeof(buffer), "{style 0x%X %s}", bits, start ? "on" : "off");
        *fOut += buffer;
    }

private:
    std::string* fOut;
};

} // namespace enginetest
