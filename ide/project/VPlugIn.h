#pragma once
// The interface between the IDE and its builder, linker and preference
// plug-ins: one add-on image ("ZQPrefsPluginx86" in plugins/Prefs_add_ons
// beside the application) that exports
//   status_t MakePlugInBuilder(int32 index, VPlugInBuilder** out);
//   status_t MakePlugInLinker(VPlugInLinker** out);
// and talks back to the IDE through VProject. The virtual operations keep the
// slot order the IDE calls them by. Lists hold malloc'd items the caller
// frees. Plug-ins are called from any thread of the IDE.

#include "ground/Types.h"

#include <ctime>
#include <string>
#include <vector>

class YList;
class YMessage;
struct entry_ref;

// Stages: 1 precompile, 2 compile, 4 link, 8 post link. Actions (ToolAction):
enum ToolAction : int32 {
    kPrecompileAction = 1,
    kCompileAction = 2,
    kLinkAction = 4,
    kPostLinkAction = 8,
    kPreprocessAction = 16,
    kCheckSyntaxAction = 32,
    kDisassembleAction = 64,
};

enum : uint32 {
    kPlugInSpeaksProtocol = 1,   // the tool is started with -tavik
    kPlugInUsesFileCache = 2,    // the tool reads its sources from the IDE
};

// The debugger that Debug hands a linker's symbol file to, by signature,
// and the type of those symbol files (their preferred application is it).
constexpr const char* kDebuggerSignature = "application/x-zq-debugger";
constexpr const char* kSymbolFileType = "application/x-zq-xsym";

// One file described to a plug-in. In memory it holds a real pointer where
// the stored layout had 4 bytes; it never leaves the process.
struct ProjectFileSpec {
    char path[256];      // full path; empty when the file cannot be found
    const char* name;    // the last component of path (path itself when empty)
    uint32 type;         // 'TEXT' outside the project, 0 for a project line
    int32 kind;          // 0 ignored, 1 precompiled header source, 2 source, 3 library, 4 post link
    uint8 resourceFile;
    uint8 zero;
    uint16 zero16;
};

class VProject {
public:
    virtual ~VProject() = default;
    virtual status_t GetProjectRef(entry_ref* ref) = 0;                       // 0
    virtual status_t GetExecutableRef(entry_ref* ref) = 0;                    // 1
    virtual void CallLinker(int32 a, int32 b) = 0;                             // 2
    virtual int32 CountFiles() = 0;                                            // 3
    virtual bool GetFileSpec(ProjectFileSpec* fileSpec, int32 index) = 0;          // 4
    virtual bool GetFileSpecAndObjects(ProjectFileSpec* fileSpec, YList* objects, int32 index) = 0;   // 5
    virtual const char* GetLinkerName() = 0;                                   // 6
    virtual void GetPrefs(uint32 type, YMessage* message) = 0;                 // 7
    virtual void SetPrefs(YMessage* message, uint32 flags) = 0;                // 8
    virtual bool IsDebuggerEnabled() = 0;                                      // 9
    virtual status_t Launch(entry_ref* ref) = 0;                               // 10
    // The project's folder (absolute path), where builders put the objects.
    virtual const char* ProjectFolder() = 0;
    // The folders of the access paths (absolute), and whether includes in
    // angle brackets are looked up in the project's folders too.
    virtual void GetAccessPaths(std::vector<std::string>* project, std::vector<std::string>* system,
        bool* searchProjectForSystem) = 0;
};

class VPlugInBuilder {
public:
    virtual ~VPlugInBuilder() = default;                                                          // 0
    virtual status_t GetToolName(char* buffer, int32 size, int32 stage, int32 action) = 0;      // 1
    virtual const char* LinkerName() = 0;                                                         // 2
    virtual uint32 MakeStages() = 0;                                                              // 3
    virtual void Reserved4() {}                                                                   // 4
    virtual uint32 Flags() = 0;                                                                   // 5
    virtual uint32 MessageDataType() = 0;                                                         // 6
    virtual bool ValidateSettings(YMessage* records) = 0;                                         // 7
    virtual status_t BuildPrecompileArgv(YList* args, const ProjectFileSpec& fileSpec) = 0;          // 8
    virtual status_t BuildCompileArgv(YList* args, int32 action, const ProjectFileSpec& fileSpec) = 0;   // 9
    virtual status_t BuildPostLinkArgv(YList* args, const ProjectFileSpec& fileSpec) = 0;            // 10
    virtual bool FileIsDirty(const ProjectFileSpec& fileSpec, int32 stage, int32 second, time_t modified) = 0;   // 11
    virtual status_t ParseMessageText(const char* output, YList* records) = 0;                   // 12
    virtual void CodeDataSize(const char* path, int32* code, int32* data) = 0;                   // 13
    virtual status_t GenerateDependencies(const char* path, YList* refs) = 0;                    // 14
    virtual void GetTargetFilePaths(const ProjectFileSpec& fileSpec, YList* paths) = 0;              // 15
    virtual void ProjectChanged(int32 code, VProject* project) = 0;                               // 16
};

class VPlugInLinker {
public:
    virtual ~VPlugInLinker() = default;                                                          // 0
    virtual status_t GetToolName(char* buffer, int32 size, int32 stage, int32 action) = 0;     // 1
    virtual const char* LinkerName() = 0;                                                        // 2
    virtual uint32 MakeStages() = 0;                                                             // 3
    virtual void Reserved4() {}                                                                  // 4
    virtual uint32 Flags() = 0;                                                                  // 5
    virtual uint32 MessageDataType() = 0;                                                        // 6
    virtual bool ValidateSettings(YMessage* records) = 0;                                        // 7
    virtual void ProjectChanged(int32 code, VProject* project) = 0;                              // 16
    virtual const char* TargetName() = 0;                                                        // 17
    virtual void BuildLinkArgv(YList* args, bool speaksProtocol) = 0;                           // 18
    virtual void GetBuiltAppPath(entry_ref* ref) = 0;                                            // 19
    virtual void Call(int32 a, int32 b) = 0;                                                     // 20
    virtual int32 CanDebug() = 0;                                                                // 21
    virtual void Launch(bool debug) = 0;                                                         // 22
};

extern "C" {
typedef status_t (*MakePlugInBuilderFunc)(int32 index, VPlugInBuilder** out);
typedef status_t (*MakePlugInLinkerFunc)(VPlugInLinker** out);
}
