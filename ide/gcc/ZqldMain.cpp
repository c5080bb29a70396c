// zqldx86: the IDE's link tool around g++. Started with "-tavik FROM,TO" it
// links the objects and sends each of the linker's complaints as a message
// record (with the file and line the linker names, when it names one), then
// the end of the run.
//
// zqldx86 [-tavik FROM,TO] --output PATH -- G++-LINK-ARGUMENT...

#include "ToolLink.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace gcctool;

namespace {

// "FILE:LINE: TEXT" when FILE is a source name and LINE a number.
bool SplitPlace(const std::string& line, std::string* file, int32* number, std::string* text)
{
    size_t start = 0;
    for (;;) {
        const size_t colon = line.find(':', start);
        if (colon == std::string::npos)
            return false;
        size_t end = colon + 1;
        while (end < line.size() && isdigit(uint8(line[end])))
            end++;
        if (end > colon + 1 && end < line.size() && line[end] == ':') {
            // The file name starts at the line's start or after a ": " (the
            // end of the program's name: "/usr/bin/ld: /my src/a.c:3:"); a
            // name may hold blanks, and even ": ". The first such start that
            // names a file there is taken, else the last.
            size_t from = 0;
            for (size_t mark = 0;; mark += 2) {
                const std::string name = line.substr(from, colon - from);
                struct stat info;
                if (stat(name.c_str(), &info) == 0)
                    break;
                mark = line.find(": ", mark);
                if (mark == std::string::npos || mark + 2 > colon) {
                    const size_t last = colon >= 2 ? line.rfind(": ", colon - 2) : std::string::npos;
                    from = last == std::string::npos ? 0 : last + 2;
                    break;
                }
                from = mark + 2;
            }
            *file = line.substr(from, colon - from);
            *number = int32(std::atoi(line.c_str() + colon + 1));
            size_t rest = end + 1;
            while (rest < line.size() && line[rest] == ' ')
                rest++;
            *text = line.substr(rest);
            if (!file->empty() && (*file)[0] != '(')
                return true;
        }
        start = colon + 1;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    InstallCancelHandler();
    ToolLink link;
    std::string output;
    std::vector<std::string> args;
    bool ok = true;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "-tavik" && i + 1 < argc) {
            ok = ok && link.SetTo(argv[++i]);
        } else if (arg == "--output" && i + 1 < argc) {
            output = argv[++i];
        } else if (arg == "--") {
            for (i++; i < argc; i++)
                args.push_back(argv[i]);
        } else {
            ok = false;
        }
    }
    if (!ok || output.empty()) {
        std::fprintf(stderr, "usage: zqldx86 [-tavik FROM,TO] --output PATH -- G++-LINK-ARGUMENT...\n");
        if (link.Active()) {
            link.SendMessage("zqldx86: bad arguments", false);
            link.SendEnd(-1, false);
        }
        return 2;
    }
    std::vector<std::string> gxx = {"g++", "-o", output};
    gxx.insert(gxx.end(), args.begin(), args.end());
    const std::string outFile = output + ".ld-out";
    const std::string errFile = output + ".ld-err";
    RemoveOnCancel({outFile, errFile, output + ".sym-out"});
    const int exitCode = RunChild(gxx, nullptr, outFile, errFile);
    const std::string errors = ReadWholeFile(errFile) + ReadWholeFile(outFile);
    ::unlink(outFile.c_str());
    ::unlink(errFile.c_str());
    bool hadError = exitCode != 0;
    size_t at = 0;
    while (at < errors.size()) {
        const size_t nl = errors.find('\n', at);
        const std::string line = errors.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? errors.size() : nl + 1;
        if (line.empty())
            continue;
        // "a.o: in function `f':" only introduces the next line.
        if (line.size() > 2 && line.compare(line.size() - 2, 2, "':") == 0)
            continue;
        const bool warning = line.find("warning:") != std::string::npos;
        std::string file, text;
        int32 number = 0;
        if (SplitPlace(line, &file, &number, &text)) {
            char resolved[4096];
            if (::realpath(file.c_str(), resolved) != nullptr)
                file = resolved;
            link.SendMessage(text, warning, file, number);
        } else {
            link.SendMessage(line, warning);
        }
    }
    if (exitCode < 0)
        link.SendMessage("Couldn't run g++.", false);
    // A program with debugging information gets its symbol file beside it
    // (OUTPUT.xSYM), which Debug hands to the debugger; one without loses a
    // stale one.
    const std::string symbols = output + ".xSYM";
    if (!hadError && ElfHasSection(output, ".debug_info")) {
        const std::string log = output + ".sym-out";
        if (RunChild({"objcopy", "--only-keep-debug", output, symbols}, nullptr, log, log) != 0) {
            link.SendMessage("Couldn't write the symbol file: " + ReadWholeFile(log), true);
            ::unlink(symbols.c_str());
        }
        ::unlink(log.c_str());
    } else if (!hadError) {
        ::unlink(symbols.c_str());
    }
    link.SendResults(hadError ? -1 : 0, false, 0, 0);
    link.SendEnd(hadError ? -1 : 0, !hadError);
    return hadError ? 1 : 0;
}
