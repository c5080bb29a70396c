#pragma once
// Scripts of a package: extracted into a private temporary file, run by the
// system's shell in the item's destination folder with standard input from
// /dev/null, their output (standard output and error) collected for the log.

#include <functional>
#include <string>

#include "installer/Archive.h"
#include "installer/PackageFile.h"

namespace installer {

using ScriptOutput = std::function<void(const char* bytes, size_t length)>;

// Runs the script file in folder; waitStatus gets the child's wait status.
// A pipe, process or shell that cannot be started is an error, never a
// success.
status_t RunScript(const char* scriptPath, const char* folder, const ScriptOutput& output,
    int* waitStatus);

// Installs a script item: extracts it into a new file of tempFolder (mode
// 0700, a unique name), runs it in destFolder and removes it. With log set
// its output and the "Executing shell script" line go there. Answers 0, or
// -1 when the script failed and failuresCount (the catalog's script-failure
// flag) is set, or the cancelled status.
status_t InstallScript(PackageFile* package, const ArchiveScriptItem& item,
    const char* tempFolder, const char* destFolder, bool failuresCount, std::string* log);

}   // namespace installer
