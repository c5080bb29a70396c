#pragma once
// Tool jobs and the compile generator. A job (VCompile and its subclasses)
// launches one tool as a child team: a tool that speaks the tool protocol
// (started with -tavik and two ports; it asks the IDE for its files and
// returns messages, results and output through ports and areas) or a plain
// tool run by the shell with its output captured in a temporary file. The
// compile generator runs a list of project lines through at most four
// compile slots, each with its own "compilearea".
//
// A plain tool's arguments are never pasted into a shell command line: the
// shell runs a fixed script and gets the tool and its arguments as
// positional parameters. A job whose tool dies without saying it has ended
// ends all the same; sizes given by a tool are checked before use.

#include "ToolProtocol.h"
#include "VSourceFile.h"
#include "VThread.h"

#include "YLocker.h"
#include "ground/Types.h"

#include <string>
#include <vector>

class VBuildCommander;
class VFileCache;
class VProjectView;
class VSourceFileLine;
class YLooper;

class VCompile {
public:
    // args: the tool's arguments; speaksProtocol: started with -tavik.
    VCompile(const std::string& toolPath, std::vector<std::string> args, bool speaksProtocol);
    virtual ~VCompile();

    virtual status_t Start();
    virtual status_t GetStatus() { return fStatus; }
    virtual status_t Kill();
    virtual status_t HandleFileRequest(const tool_protocol::FileRequest& request, tool_protocol::ToolReply* reply);
    virtual status_t HandleMessage(const tool_protocol::ErrorRec& record, size_t size);
    virtual void Done(bool ok, status_t status);
    virtual void HandleResults(const tool_protocol::ToolResults& results);
    virtual void HandleOutputArea(area_id area, int32 size);
    virtual status_t ParseOutput(const char* output);
    virtual void GetSizes(int32* code, int32* data);
    virtual void PlainToolSucceeded();
    virtual area_id GetCompileArea() { return -1; }

    void SetCompileArea(area_id area) { fCompileArea = area; }
    void SetFileCache(VFileCache* cache) { fFileCache = cache; }
    bool IsDone() const { return fDone; }
    // The argv the tool was started with (tests and logs).
    const std::vector<std::string>& Argv() const { return fArgv; }

protected:
    void Prepare();
    void ReleaseCachedFile();

    area_id fCompileArea;
    VFileCache* fFileCache;
    area_id fCachedArea;
    int32 fCachedOffset;
    status_t fStatus;
    thread_id fTool;
    thread_id fServeThread;
    thread_id fWaitThread;
    port_id fFromPort;
    port_id fToPort;
    int32 fTempNumber;
    std::string fOutputPath;
    bool fDone;
    bool fSpeaksProtocol;
    std::string fToolPath;
    std::vector<std::string> fArgs;
    std::vector<std::string> fArgv;
    YLocker fLock;

private:
    static int32 ServeEntry(void* data);
    static int32 WaitEntry(void* data);
    void Serve();
    void WaitForTool();
};

class VCompilerObj : public VCompile {
public:
    VCompilerObj(VSourceFileLine* line, const std::string& toolPath, const std::string& sourcePath,
        std::vector<std::string> args, bool speaksProtocol, VProjectView* view, int32 action);
    ~VCompilerObj() override;

    status_t HandleFileRequest(const tool_protocol::FileRequest& request, tool_protocol::ToolReply* reply) override;
    status_t HandleMessage(const tool_protocol::ErrorRec& record, size_t size) override;
    void Done(bool ok, status_t status) override;
    void HandleResults(const tool_protocol::ToolResults& results) override;
    void HandleOutputArea(area_id area, int32 size) override;
    status_t ParseOutput(const char* output) override;
    void GetSizes(int32* code, int32* data) override;
    void PlainToolSucceeded() override;
    area_id GetCompileArea() override { return fCompileArea; }

protected:
    VSourceFileList fDependencies;
    VSourceFileLine* fLine;
    VProjectView* fView;
    int32 fAction;
    VString fName;
    bool fResultsReceived;
};

class VPreCompileObj : public VCompilerObj {
public:
    VPreCompileObj(const std::string& toolPath, const std::string& sourcePath, std::vector<std::string> args,
        bool speaksProtocol, VProjectView* view, VSourceFileLine* line);
    void HandleResults(const tool_protocol::ToolResults& results) override;
};

class VLinkObj : public VCompile {
public:
    VLinkObj(const std::string& toolPath, std::vector<std::string> args, bool speaksProtocol, VProjectView* view);
    status_t HandleMessage(const tool_protocol::ErrorRec& record, size_t size) override;
    status_t ParseOutput(const char* output) override;
    void Done(bool ok, status_t status) override;
    void HandleResults(const tool_protocol::ToolResults&) override {}

private:
    VProjectView* fView;
};

class VStartBuildThread : public VThread {
public:
    VStartBuildThread(VBuildCommander* commander, int32 stage);

protected:
    int32 Execute() override;

private:
    VBuildCommander* fCommander;
    int32 fStage;
};

// One run at a time in the application.
class VCompileGenerator {
public:
    static constexpr int32 kMaxSlots = 4;
    static status_t Start(int32 slots, const std::vector<VSourceFileLine*>& lines, YLooper* looper, int32 action,
        VProjectView* fileSource);
    static status_t Resume();
    static void Stop();
    static void ReleaseSlot(VCompile* job);
    static bool IsRunning();
};
