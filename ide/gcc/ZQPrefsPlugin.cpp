// ZQPrefsPluginx86: the IDE's builder and linker plug-ins for gcc: a C and
// a C++ builder (both of the tool zqccx86; each builds only its own kind of
// file) and one linker (zqldx86). Their flags are their own preference
// records (type 'ZQgc': "CFlags", "CXXFlags", "LDFlags", blank-separated);
// access paths become -iquote, -I and -isystem; objects are STEM.o in the
// project's "(Objects)" folder. Builder slot 12 reads plain gcc output.

#include "FlagWords.h"
#include "MessageRecords.h"
#include "ToolLink.h"
#include "VPlugIn.h"

#include "Entry.h"
#include "Node.h"
#include "NodeInfo.h"
#include "YList.h"
#include "YMessage.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr uint32 kRecordType = 'ZQgc';
std::atomic<VProject*> sProject{nullptr};

std::string Extension(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    return dot == nullptr ? std::string() : std::string(dot + 1);
}

bool IsCName(const char* name)
{
    return Extension(name) == "c";
}

bool IsCXXName(const char* name)
{
    const std::string e = Extension(name);
    return e == "cpp" || e == "cp" || e == "cc" || e == "c++" || e == "cxx" || e == "C";
}

// Precompiled-header sources: NAME.pch (C) and NAME.pch++ (C++). gcc's
// precompiled header NAME.gch lies beside its source, where gcc looks for it
// when a source includes "NAME".
bool IsPrecompileName(const char* name, bool cxx)
{
    return name != nullptr && Extension(name) == (cxx ? "pch++" : "pch");
}

std::string PrecompiledFor(const char* path)
{
    std::string output = path;
    const size_t slash = output.find_last_of('/');
    const size_t dot = output.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        output.resize(dot);
    return output + ".gch";
}

std::string ObjectFolder()
{
    VProject* project = sProject.load();
    return project == nullptr ? std::string() : std::string(project->ProjectFolder()) + "/(Objects)";
}

std::string ObjectFor(const char* path)
{
    std::string name = path;
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return ObjectFolder() + "/" + name + ".o";
}

std::string Record(const char* name)
{
    VProject* project = sProject.load();
    if (project == nullptr)
        return std::string();
    YMessage records;
    project->GetPrefs(kRecordType, &records);
    const void* data;
    ssize_t size;
    if (records.FindData(name, kRecordType, &data, &size) != Y_OK || size <= 0)
        return std::string();
    return std::string(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), size_t(size)));
}

void AddWords(YList* args, const std::string& text)
{
    for (const std::string& word : FlagWords(text))
        args->AddItem(strdup(word.c_str()));
}

bool AddDefault(YMessage* records, const char* name)
{
    if (records->HasData(name, kRecordType))
        return false;
    records->AddData(name, kRecordType, "", 1, false);
    return true;
}

class GccBuilder : public VPlugInBuilder {
public:
    explicit GccBuilder(bool cxx) : fCXX(cxx) {}

    status_t GetToolName(char* buffer, int32 size, int32, int32) override
    {
        std::strncpy(buffer, "zqccx86", size_t(size));
        return Y_OK;
    }
    const char* LinkerName() override { return ""; }
    uint32 MakeStages() override { return 1 | 2; }
    uint32 Flags() override { return kPlugInSpeaksProtocol | kPlugInUsesFileCache; }
    uint32 MessageDataType() override { return kRecordType; }
    bool ValidateSettings(YMessage* records) override
    {
        bool changed = AddDefault(records, fCXX ? "CXXFlags" : "CFlags");
        changed = AddDefault(records, "LDFlags") || changed;
        return changed;
    }
    status_t BuildPrecompileArgv(YList* args, const ProjectFileSpec& fileSpec) override
    {
        // A source of this builder's language that is no precompiled
        // header's source goes to the tool too, which says so.
        if (!IsPrecompileName(fileSpec.name, fCXX) && !Mine(fileSpec.name))
            return Y_OK;
        for (const char* arg : {"--driver", fCXX ? "g++" : "gcc", "--source", fileSpec.path, "--precompile", "--object"})
            args->AddItem(strdup(arg));
        args->AddItem(strdup(PrecompiledFor(fileSpec.path).c_str()));
        AddFlags(args, true);
        return Y_OK;
    }
    // Compile, and the one-file commands: check syntax and preprocess (the
    // object's name only names the tool's own files), disassemble (of the
    // object the compile made), precompile.
    status_t BuildCompileArgv(YList* args, int32 action, const ProjectFileSpec& fileSpec) override
    {
        if (action == kPrecompileAction)
            return BuildPrecompileArgv(args, fileSpec);
        if (!Mine(fileSpec.name))
            return Y_OK;
        for (const char* arg : {"--driver", fCXX ? "g++" : "gcc", "--source", fileSpec.path, "--object"})
            args->AddItem(strdup(arg));
        args->AddItem(strdup(ObjectFor(fileSpec.path).c_str()));
        switch (action) {
        case kCheckSyntaxAction:
            args->AddItem(strdup("--check-syntax"));
            AddFlags(args);
            return Y_OK;
        case kPreprocessAction:
            args->AddItem(strdup("--preprocess"));
            AddFlags(args);
            return Y_OK;
        case kDisassembleAction:
            args->AddItem(strdup("--disassemble"));
            return Y_OK;
        default:
            break;
        }
        args->AddItem(strdup("--browse"));
        AddFlags(args);
        // A precompiled header a source uses stands for its own headers in
        // the source's dependencies. Only then: gcc records its switches in
        // objects with debug information.
        if (ProjectHasPrecompiledHeader())
            args->AddItem(strdup("-fpch-deps"));
        return Y_OK;
    }
    static bool ProjectHasPrecompiledHeader()
    {
        VProject* project = sProject.load();
        if (project == nullptr)
            return false;
        const int32 count = project->CountFiles();
        for (int32 i = 0; i < count; i++) {
            ProjectFileSpec fileSpec;
            if (project->GetFileSpec(&fileSpec, i) && fileSpec.kind == 1)
                return true;
        }
        return false;
    }
    // Whether the project's sources are compiled with debugging information:
    // as the builder's flags say, else as the project's debugger setting.
    bool DebugInfo()
    {
        const int flags = DebugInfoSwitch(FlagWords(Record(fCXX ? "CXXFlags" : "CFlags")));
        if (flags >= 0)
            return flags == 1;
        VProject* project = sProject.load();
        return project != nullptr && project->IsDebuggerEnabled();
    }
    // The options after "--": debugging information, the builder's flags,
    // then the access paths. A precompiled header always has debugging
    // information unless the flags refuse it: gcc uses it in compiles with
    // and without, so enabling the debugger leaves it valid.
    void AddFlags(YList* args, bool precompile = false)
    {
        args->AddItem(strdup("--"));
        const std::string flags = Record(fCXX ? "CXXFlags" : "CFlags");
        if (DebugInfoSwitch(FlagWords(flags)) < 0 && (precompile || DebugInfo()))
            args->AddItem(strdup("-g"));
        AddWords(args, flags);
        if (VProject* project = sProject.load()) {
            std::vector<std::string> projectPaths, systemPaths;
            bool both = false;
            project->GetAccessPaths(&projectPaths, &systemPaths, &both);
            for (const std::string& path : projectPaths) {
                args->AddItem(strdup(both ? "-I" : "-iquote"));
                args->AddItem(strdup(path.c_str()));
            }
            for (const std::string& path : systemPaths) {
                args->AddItem(strdup("-isystem"));
                args->AddItem(strdup(path.c_str()));
            }
        }
    }
    status_t BuildPostLinkArgv(YList*, const ProjectFileSpec&) override { return Y_OK; }
    bool FileIsDirty(const ProjectFileSpec& fileSpec, int32, int32, time_t) override
    {
        struct stat st;
        if (IsPrecompileName(fileSpec.name, false) || IsPrecompileName(fileSpec.name, true))
            return ::stat(PrecompiledFor(fileSpec.path).c_str(), &st) != 0;
        if (!IsSourceName(fileSpec.name))
            return false;
        const std::string object = ObjectFor(fileSpec.path);
        if (::stat(object.c_str(), &st) != 0)
            return true;
        // Built with debugging information where it is now off, or
        // without where it is now on (the debugger was enabled or
        // disabled): compiled again.
        const bool cxx = IsCXXName(fileSpec.name);
        return gcctool::ElfHasSection(object, ".debug_info") != GccBuilder(cxx).DebugInfo();
    }
    status_t ParseMessageText(const char* output, YList* records) override
    {
        // "FILE:LINE[:COLUMN]: error|warning: TEXT"
        const std::string text = output;
        size_t at = 0;
        while (at < text.size()) {
            const size_t nl = text.find('\n', at);
            const std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
            at = nl == std::string::npos ? text.size() : nl + 1;
            const size_t kindAt = line.find(": error: ") != std::string::npos ? line.find(": error: ")
                                                                               : line.find(": warning: ");
            if (kindAt == std::string::npos)
                continue;
            const bool warning = line.compare(kindAt, 10, ": warning:") == 0;
            PlugInErrorRec* record = static_cast<PlugInErrorRec*>(std::calloc(1, sizeof(PlugInErrorRec)));
            record->warning = warning ? 1 : 0;
            const std::string place = line.substr(0, kindAt);
            const std::string message = line.substr(kindAt + (warning ? 11 : 9));
            std::strncpy(record->text, message.c_str(), sizeof record->text - 1);
            const size_t c1 = place.find(':');
            if (c1 != std::string::npos) {
                std::strncpy(record->path, place.substr(0, c1).c_str(), sizeof record->path - 1);
                record->line = std::atoi(place.c_str() + c1 + 1);
            } else {
                record->textOnly = 1;
            }
            records->AddItem(record);
        }
        return Y_OK;
    }
    void CodeDataSize(const char* path, int32* code, int32* data) override
    {
        gcctool::ElfSizes(ObjectFor(path), code, data);
    }
    status_t GenerateDependencies(const char* path, YList* refs) override
    {
        std::string depFile = ObjectFor(path);
        depFile.replace(depFile.size() - 2, 2, ".d");
        bool ok = false;
        std::string text = gcctool::ReadWholeFile(depFile, &ok);
        if (!ok)
            return Y_ERROR;
        const size_t colon = text.find(": ");
        if (colon == std::string::npos)
            return Y_ERROR;
        std::string word;
        for (size_t i = colon + 2; i <= text.size(); i++) {
            const char c = i < text.size() ? text[i] : ' ';
            if (c == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
                i++;
                continue;
            }
            if (c == ' ' || c == '\n') {
                if (!word.empty() && word != path) {
                    entry_ref* ref = new entry_ref;
                    if (get_ref_for_path(word.c_str(), ref) == Y_OK)
                        refs->AddItem(ref);
                    else
                        delete ref;
                }
                word.clear();
                if (c == '\n')
                    break;
                continue;
            }
            word += c;
        }
        return Y_OK;
    }
    void GetTargetFilePaths(const ProjectFileSpec& fileSpec, YList* paths) override
    {
        if (fileSpec.path[0] == '\0')
            return;
        if (IsSourceName(fileSpec.name))
            paths->AddItem(strdup(ObjectFor(fileSpec.path).c_str()));
        else if (IsPrecompileName(fileSpec.name, false) || IsPrecompileName(fileSpec.name, true))
            paths->AddItem(strdup(PrecompiledFor(fileSpec.path).c_str()));
    }
    void ProjectChanged(int32 code, VProject* project) override
    {
        if (code == 1)
            sProject.compare_exchange_strong(project, nullptr);
        else if (project != nullptr)
            sProject.store(project);
    }

private:
    bool Mine(const char* name) const { return name != nullptr && (fCXX ? IsCXXName(name) : IsCName(name)); }
    // The IDE asks the first builder of a tool's chain about the files of
    // every builder in it (their objects, whether they are out of date):
    // those answers cover C and C++ alike.
    static bool IsSourceName(const char* name) { return name != nullptr && (IsCName(name) || IsCXXName(name)); }

    bool fCXX;
};

class GccLinker : public VPlugInLinker {
public:
    status_t GetToolName(char* buffer, int32 size, int32, int32) override
    {
        std::strncpy(buffer, "zqldx86", size_t(size));
        return Y_OK;
    }
    const char* LinkerName() override { return ""; }
    uint32 MakeStages() override { return 4; }
    uint32 Flags() override { return kPlugInSpeaksProtocol; }
    uint32 MessageDataType() override { return kRecordType; }
    bool ValidateSettings(YMessage* records) override { return AddDefault(records, "LDFlags"); }
    void ProjectChanged(int32 code, VProject* project) override
    {
        if (code == 1)
            sProject.compare_exchange_strong(project, nullptr);
        else if (project != nullptr)
            sProject.store(project);
        if (code == 8 && project != nullptr) {
            // The linked program is typed as an application, so the roster
            // runs it.
            YNode node(Output().c_str());
            YNodeInfo info(&node);
            if (info.InitCheck() == Y_OK)
                info.SetType(Y_APP_MIME_TYPE);
            // Its symbol file opens in the debugger.
            YNode symbols((Output() + ".xSYM").c_str());
            YNodeInfo symbolInfo(&symbols);
            if (symbolInfo.InitCheck() == Y_OK) {
                symbolInfo.SetType(kSymbolFileType);
                symbolInfo.SetPreferredApp(kDebuggerSignature);
            }
        }
    }
    const char* TargetName() override { return "gcc x86 Linker"; }
    void BuildLinkArgv(YList* args, bool) override
    {
        VProject* project = sProject.load();
        if (project == nullptr)
            return;
        args->AddItem(strdup("--output"));
        args->AddItem(strdup(Output().c_str()));
        args->AddItem(strdup("--"));
        const int32 count = project->CountFiles();
        for (int32 i = 0; i < count; i++) {
            ProjectFileSpec fileSpec;
            YList objects;
            if (!project->GetFileSpecAndObjects(&fileSpec, &objects, i))
                continue;
            if (fileSpec.kind == 2) {
                for (int32 j = 0; j < objects.CountItems(); j++)
                    args->AddItem(objects.ItemAt(j));
                objects.MakeEmpty();
            } else if (fileSpec.kind == 3 && fileSpec.path[0] != '\0') {
                args->AddItem(strdup(fileSpec.path));
            }
            for (int32 j = 0; j < objects.CountItems(); j++)
                std::free(objects.ItemAt(j));
        }
        AddWords(args, Record("LDFlags"));
    }
    void GetBuiltAppPath(entry_ref* ref) override { get_ref_for_path(Output().c_str(), ref); }
    void Call(int32, int32) override {}
    // gcc's programs can be debugged (best when built with -g).
    int32 CanDebug() override { return 1; }
    void Launch(bool debug) override
    {
        VProject* project = sProject.load();
        if (project == nullptr)
            return;
        entry_ref ref;
        if (!debug) {
            GetBuiltAppPath(&ref);
        } else {
            // The debugger gets the symbol file; without one (no -g), a ref
            // on no device says so.
            const std::string symbols = Output() + ".xSYM";
            struct stat st;
            if (::stat(YEntry(symbols.c_str()).HostPath().c_str(), &st) != 0
                || get_ref_for_path(symbols.c_str(), &ref) != Y_OK)
                ref.device = dev_t(-1);
        }
        project->Launch(&ref);
    }

private:
    std::string Output()
    {
        VProject* project = sProject.load();
        return project == nullptr ? std::string() : std::string(project->ProjectFolder()) + "/Application";
    }
};

}  // namespace

extern "C" status_t MakePlugInBuilder(int32 index, VPlugInBuilder** out)
{
    if (index > 1)
        return Y_ERROR;
    *out = new GccBuilder(index == 1);
    return Y_OK;
}

extern "C" status_t MakePlugInLinker(VPlugInLinker** out)
{
    *out = new GccLinker;
    return Y_OK;
}
