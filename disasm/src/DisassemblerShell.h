#pragma once
// The command shell of zqdisx86: the command line, the checks on the object
// path, reading the file, writing the dump and every diagnostic, in a shell
// (dump on standard output, diagnostics on standard error) or, started by the
// IDE with -tavik, through the IDE's tool protocol.

#include "ground/Types.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

namespace zqdis {

class IdeLink;
class OutputBlock;

// The text shown for a status code in OS error diagnostics.
std::string OSErrorText(status_t status);
// Names longer than 255 characters become their first 125, " ... " and their
// last 125 characters.
std::string ShortenForMessage(const std::string& text);

// Result of resolving the object path.
struct ResolvedPath {
    status_t status = 0;
    bool directory = false;
    bool tooLong = false;
    std::string path;   // the normalised absolute path
};

// Collapses "//", drops ".", applies ".." and trailing "/", "/.", "/..";
// climbed is set when a ".." took away the last remaining component.
std::string NormalizePath(const std::string& path, bool& climbed);

class DisassemblerShell {
public:
    DisassemblerShell();
    ~DisassemblerShell();

    // Runs the whole tool and returns the process exit code.
    int Run(int argc, char** argv);

    ResolvedPath ResolveObjectPath(const std::string& path) const;

private:
    int ParseCommandLine(int argc, char** argv);
    int DisassembleFile(const std::string& path);
    int ExitTool(int status);
    bool PrintHelp();
    void PrintBanner();
    bool WriteOutputToStdout(const char* data, size_t size);
    void ReportError(FILE* stream, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void ReportWarning(FILE* stream, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Report(FILE* stream, bool warning, const char* format, va_list args);

    std::string fToolName;
    bool fProgress = false;
    bool fBannerPrinted = false;
    std::unique_ptr<IdeLink> fIde;
    std::string fCurrentDirectory;
    std::unique_ptr<OutputBlock> fOutput;
};

}  // namespace zqdis
