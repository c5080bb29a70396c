// A plug-in add-on for the keeper's tests: it offers a builder for 150
// indexes (the keeper takes 100) and one linker.

#include "VPlugIn.h"

#include "YMessage.h"

#include <cstring>

namespace {

// Does as little as a builder can: the methods that would fill a list report success and leave it
// as it was, and no file ever counts as dirty.
class ManyBuilder : public VPlugInBuilder {
public:
    status_t GetToolName(char* buffer, int32 size, int32, int32) override
    {
        // Copies 14 characters, so the buffer needs 15 bytes to hold the terminating zero as well.
        std::strncpy(buffer, "/opt/test/many", size_t(size));
        return Y_OK;
    }
    const char* LinkerName() override { return ""; }
    uint32 MakeStages() override { return 2; }
    uint32 Flags() override { return 0; }
    uint32 MessageDataType() override { return 'TEST'; }
    // Returns true when it has changed the records. The first call adds the defaults and returns
    // true; a second call with the same records finds them and returns false.
    bool ValidateSettings(YMessage* records) override
    {
        if (records->HasData("TestDefaults", 'TEST'))
            return false;
        records->AddData("TestDefaults", 'TEST', "d", 2, true);
        return true;
    }
    status_t BuildPrecompileArgv(YList*, const ProjectFileSpec&) override { return Y_OK; }
    status_t BuildCompileArgv(YList*, int32, const ProjectFileSpec&) override { return Y_OK; }
    status_t BuildPostLinkArgv(YList*, const ProjectFileSpec&) override { return Y_OK; }
    bool FileIsDirty(const ProjectFileSpec&, int32, int32, time_t) override { return false; }
    status_t ParseMessageText(const char*, YList*) override { return Y_OK; }
    void CodeDataSize(const char*, int32*, int32*) override {}
    status_t GenerateDependencies(const char*, YList*) override { return Y_OK; }
    void GetTargetFilePaths(const ProjectFileSpec&, YList*) override {}
    void ProjectChanged(int32, VProject*) override {}
};

// Unlike the builder, it adds no default records, so ValidateSettings() reports no change.
class TestLinker : public VPlugInLinker {
public:
    status_t GetToolName(char* buffer, int32 size, int32, int32) override
    {
        std::strncpy(buffer, "/opt/test/linktool", size_t(size));
        return Y_OK;
    }
    const char* LinkerName() override { return ""; }
    uint32 MakeStages() override { return 4; }
    uint32 Flags() override { return 0; }
    uint32 MessageDataType() override { return 'TEST'; }
    bool ValidateSettings(YMessage*) override { return false; }
    void ProjectChanged(int32, VProject*) override {}
    const char* TargetName() override { return "Test"; }
    void BuildLinkArgv(YList*, bool) override {}
    void GetBuiltAppPath(entry_ref*) override {}
    void Call(int32, int32) override {}
    int32 CanDebug() override { return 0; }
    void Launch(bool) override {}
};

}  // namespace

// C linkage keeps the name unmangled, so it can be looked up as written. Indexes up to 149 give a
// new builder, which passes to the caller; from 150 on the result is -1 and *out isn't written.
extern "C" status_t MakePlugInBuilder(int32 index, VPlugInBuilder** out)
{
    if (index >= 150)
        return -1;
    *out = new ManyBuilder;
    return 0;
}

// Takes no index, as there is one linker to offer; a call hands over a new object.
extern "C" status_t MakePlugInLinker(VPlugInLinker** out)
{
    *out = new TestLinker;
    return 0;
}
