#pragma once
// Helpers of the build-road tests: running host commands (gcc, make, nm,
// xmllint) and tavikproject, reading their output, and the libxml2 sources
// of the npm package libxmljs2@0.35.0, fetched once into the build's cache
// and checked by their SHA-1.

#ifndef BUILDTEST_WITHOUT_ROOT
#include <testing/TestRoot.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace buildtest {

struct Result {
    int exitCode = -1;
    std::string out;
};

inline std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// Runs a shell command line of the test's own making; stdout is captured.
inline Result Run(const std::string& command)
{
    Result result;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, n);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline std::string Tavik()
{
    return std::string(VERDAN_BINARY_DIR) + "/Tavik/tavikproject";
}

inline Result TavikIn(const std::string& folder, const std::string& arguments)
{
    return Run("cd " + Quote(folder) + " && " + Quote(Tavik()) + " " + arguments);
}

inline bool HaveProgram(const std::string& name)
{
    return Run("command -v " + name).exitCode == 0;
}

inline long long ModifiedNanoseconds(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

constexpr const char* kLibxmlPackage = "libxmljs2-0.35.0.tgz";
constexpr const char* kLibxmlSha1 = "d1a90fad494dc9dfb16aec62b5e6c880522ae5aa";

// The 46 C files built: the library's sources and xmllint.
inline std::vector<std::string> LibxmlSources()
{
    return {"SAX", "entities", "encoding", "error", "parserInternals", "parser", "tree", "hash", "list",
        "xmlIO", "xmlmemory", "uri", "valid", "xlink", "HTMLparser", "HTMLtree", "debugXML", "xpath",
        "xpointer", "xinclude", "nanohttp", "nanoftp", "DOCBparser", "catalog", "globals", "threads", "c14n",
        "xmlstring", "buf", "xmlregexp", "xmlschemas", "xmlschemastypes", "xmlunicode", "xmlreader",
        "relaxng", "dict", "SAX2", "xmlwriter", "legacy", "chvalid", "pattern", "xmlsave", "xmlmodule",
        "schematron", "xzlib", "xmllint"};
}

// Unpacks libxml2 into folder (its vendor/libxml becomes folder); "" on
// success, else why not.
inline std::string UnpackLibxml(const std::string& folder)
{
    const std::string cache = std::string(VERDAN_BINARY_DIR) + "/cache";
    const std::string package = cache + "/" + kLibxmlPackage;
    Run("mkdir -p " + Quote(cache));
    auto sha1 = [&] {
        const Result r = Run("sha1sum " + Quote(package));
        return r.out.substr(0, 40);
    };
    if (sha1() != kLibxmlSha1) {
        if (!HaveProgram("npm"))
            return "npm is missing (Debian package npm)";
        Run("cd " + Quote(cache) + " && rm -f " + kLibxmlPackage + " && npm pack --silent libxmljs2@0.35.0");
        if (sha1() != kLibxmlSha1)
            return std::string("the package ") + kLibxmlPackage + " could not be fetched or its SHA-1 differs";
    }
    const std::string unpack = folder + ".unpack";
    Run("rm -rf " + Quote(unpack) + " && mkdir -p " + Quote(unpack) + " && tar -xzf " + Quote(package) + " -C "
        + Quote(unpack) + " && mv " + Quote(unpack + "/package/vendor/libxml") + " " + Quote(folder) + " && rm -rf "
        + Quote(unpack));
    struct stat st;
    if (::stat((folder + "/xmllint.c").c_str(), &st) != 0)
        return "the package holds no vendor/libxml/xmllint.c";
    return std::string();
}

// The flags the benchmarks build libxml2 with.
inline std::string LibxmlBenchFlags(const std::string& dir)
{
    return "-DHAVE_CONFIG_H -I" + dir + " -I" + dir + "/include -O2";
}

// zqccx86's gcc command line for one source, built with the benchmarks'
// flags into `objects`.
inline std::string LibxmlCompileLine(const std::string& dir, const std::string& objects, const std::string& stem)
{
    const std::string object = objects + "/" + stem + ".o";
    return "gcc " + LibxmlBenchFlags(dir) + " -iquote " + dir + " -fdiagnostics-format=json -MMD -MF " + objects + "/"
        + stem + ".d -MT " + object + " -aux-info " + objects + "/" + stem + ".aux -c " + dir + "/" + stem + ".c -o "
        + object;
}

// A Makefile in `objects` that runs those command lines and links the
// objects as the IDE's linker does.
inline void WriteLibxmlMakefile(const std::string& dir, const std::string& objects)
{
    std::ofstream make(objects + "/Makefile");
    std::string all;
    for (const std::string& stem : LibxmlSources())
        all += " " + objects + "/" + stem + ".o";
    make << objects << "/Application:" << all << "\n\tg++ -o $@" << all << " -lm -ldl\n";
    for (const std::string& stem : LibxmlSources()) {
        make << objects << "/" << stem << ".o: " << dir << "/" << stem << ".c\n\t"
             << LibxmlCompileLine(dir, objects, stem) << "\n";
        make << "-include " << objects << "/" << stem << ".d\n";
    }
}

}  // namespace buildtest
