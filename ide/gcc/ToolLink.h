#pragma once
// The tool side of the IDE's tool protocol for the gcc tools: asks the IDE
// for files, sends message records, results and the end of the run. Every
// wait on the IDE is bounded, so a gone IDE ends the tool instead of
// hanging it.

#include "ToolProtocol.h"
#include "ground/Types.h"

#include <string>
#include <vector>

namespace gcctool {

class ToolLink {
public:
    // "FROM,TO"; false when the text is not two port numbers.
    bool SetTo(const char* ports);
    bool Active() const { return fFromPort >= 0; }

    // Code 1: the reply, or status kFileNotFound when the IDE does not answer.
    tool_protocol::ToolReply RequestFile(const std::string& name, bool systemInclude);
    void SendMessage(const std::string& text, bool warning, const std::string& path = std::string(),
        int32 line = 0, int32 tokenOffset = 0, const std::string& token = std::string());
    void SendResults(status_t status, bool browseInArea, int32 code, int32 data);
    void SendEnd(status_t status, bool ok);
    // Code 8: the compile area's id, or -1.
    area_id CompileArea();
    // Code 5: a text the IDE shows in a window of its own (preprocessed
    // source, a disassembly), handed over in an area "zqcc area" that lives
    // until the IDE has taken its copy. Without the IDE the text goes to
    // standard output. False when it could not be handed over.
    bool SendOutput(const std::string& text);

private:
    bool Write(int32 code, const void* data, size_t size);
    bool Read(int32 expected, void* data, size_t size);

    port_id fFromPort = -1;   // tool -> IDE
    port_id fToPort = -1;     // IDE -> tool
};

// The text and byte sizes of an ELF object: code (allocated, executable
// sections) and data (allocated, writable or read-only data sections).
bool ElfSizes(const std::string& path, int32* code, int32* data);
// Whether an ELF file has a section of that name.
bool ElfHasSection(const std::string& path, const char* name);

// Runs a program (argv[0] found in PATH) with its standard input from
// `input` (when given), standard output to `out` and standard error to `err`
// (files). The child runs in a process group of its own that a SIGINT or
// SIGTERM to this tool kills. Returns the exit status (-1 when it could not
// run).
int RunChild(const std::vector<std::string>& argv, const std::string* input, const std::string& out,
    const std::string& err);
void InstallCancelHandler();
// The files (at most eight) a cancel removes before the tool ends; each
// call replaces the list.
void RemoveOnCancel(const std::vector<std::string>& paths);

std::string ReadWholeFile(const std::string& path, bool* ok = nullptr);

}  // namespace gcctool
