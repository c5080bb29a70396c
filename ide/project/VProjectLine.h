#pragma once
// Project lines: a project is an ordered list of group lines (VSectionLine)
// heading file lines (VSourceFileLine and its four subclasses). A file line
// stands for one file of the project and carries its build state: whether it
// needs its stage, its sizes, its dependencies and its browse data. The
// project view owns the lines; the build commander asks them whether they
// need a tool and starts the tool actions through them; compile jobs report
// back with ActionDone. Drawing and clicks come with the windows.

#include "VSourceFile.h"
#include "VString.h"

#include "ground/Types.h"

#include <memory>
#include <vector>

class VBlockFile;
class VCompile;
class VProjectView;
class VSectionLine;
struct InfoStruct;
struct ProjectFileSpec;
struct ProjectTargetRec;
struct TargetRec;
class YList;

class VProjectLine {
public:
    VProjectLine(VProjectView* owner, VSectionLine* group);
    virtual ~VProjectLine();

    virtual void Invoke() {}
    virtual VCompile* StartAction(int32 action);
    virtual bool HasBuilder();
    virtual status_t Write(VBlockFile* file) = 0;
    virtual const char* Name() = 0;

    VSectionLine* Group() const { return fGroup; }
    void SetGroup(VSectionLine* group) { fGroup = group; }
    VProjectView* Owner() const { return fOwner; }
    int32 CodeSize() const { return fCodeSize; }
    int32 DataSize() const { return fDataSize; }
    void SetSizes(int32 codeSize, int32 dataSize)
    {
        fCodeSize = codeSize;
        fDataSize = dataSize;
    }
    virtual bool IsFileLine() const { return false; }

protected:
    VProjectView* fOwner;
    VSectionLine* fGroup;
    int32 fCodeSize;
    int32 fDataSize;
};

class VSourceFileLine;

class VSectionLine : public VProjectLine {
public:
    VSectionLine(VProjectView* owner, std::vector<VSourceFileLine*>* fileLines);
    // From a project file ('Sect' content).
    VSectionLine(VProjectView* owner, std::vector<VSourceFileLine*>* fileLines, VBlockFile* file);

    status_t Write(VBlockFile* file) override;
    const char* Name() override { return fName.String(); }

    void AddFileLine(VSourceFileLine* line);
    void RemoveFileLine(VSourceFileLine* line);
    void SetName(const char* name);
    int32 FileCount() const { return fFileCount; }
    bool IsExpanded() const { return fExpanded; }
    void SetExpanded(bool expanded) { fExpanded = expanded; }
    VSourceFileLine* FirstFileLine() const { return fFirst; }
    // The group's files after a rearrangement of the project's lines.
    void SetFiles(VSourceFileLine* first, int32 count)
    {
        fFirst = count > 0 ? first : nullptr;
        fFileCount = count > 0 ? count : 0;
    }

private:
    std::vector<VSourceFileLine*>* fFileLines;
    int32 fFileCount;
    bool fExpanded;
    VSourceFileLine* fFirst;
    VString fName;
};

class VSourceFileLine : public VProjectLine {
public:
    // A file being added.
    VSourceFileLine(const YEntry& entry, bool systemTree, VSectionLine* group, VProjectView* owner,
        ProjectTargetRec* target, const char* displayName = nullptr);
    // From a project file: the line block the reader has entered.
    VSourceFileLine(VSectionLine* group, VProjectView* owner, VBlockFile* file, uint32 tag, int32 fileVersion);
    ~VSourceFileLine() override;

    bool IsFileLine() const override { return true; }
    VCompile* StartAction(int32 action) override;
    bool HasBuilder() override;
    status_t Write(VBlockFile* file) override;
    const char* Name() override { return fSourceFile != nullptr ? fSourceFile->Name() : ""; }
    void Invoke() override {}

    virtual bool NeedsCompile();
    virtual bool NeedsPrecompile();
    virtual bool NeedsOtherAction() { return false; }
    virtual void ActionDone(status_t status, int32 codeSize, int32 dataSize, VSourceFileList* dependencies);
    virtual void MarkNeedsCompile();
    virtual void ClearNeedsCompile();
    virtual void RemoveObjectFiles();
    virtual void ClearBuildData(bool alsoDependencies);
    virtual void UpdateFileKind();

    int32 StageOfTag() const;
    void FindTarget();
    void ReportNoTarget();
    void FillFileSpec(ProjectFileSpec* fileSpec);
    void PostLineChanged();
    void SetBrowseData(void* data, int32 size);
    bool NeedsStage(int32 stageFlag, int32 second);
    bool UsesFileCache();
    bool IsResourceFile();
    bool IsNewerThanBuild();
    // The merge stage shows the line busy while its resources go into the
    // built file, then records the merge time.
    void SetMerging(bool merging);
    void ResourcesMerged(int32 time);
    void GetBuiltFiles(std::vector<std::string>* paths);
    void RescanDependencies();
    bool RefreshMimeType(const TargetRec* rows, int32 rowCount);
    bool FindDefinition(const char* name, bool ownFile, std::vector<InfoStruct>* results,
        std::vector<entry_ref>* refs);
    status_t ParseToolOutput(const char* output, YList* errors);
    void GetObjectSizes(int32* code, int32* data);
    bool DependenciesNewerThan(int32 time);

    VSourceFile* SourceFile() const { return fSourceFile.get(); }
    ProjectTargetRec* Target() const { return fTarget; }
    void SetTarget(ProjectTargetRec* target) { fTarget = target; }
    uint32 Tag() const { return fTag; }
    VSourceFileList& Dependencies() { return fDependencies; }
    const void* BrowseData() const { return fBrowseData; }
    int32 BrowseDataSize() const { return fBrowseSize; }
    int32 LastCompileTime() const { return fLastCompileTime; }
    bool NeedsCompileFlag() const { return fNeedsCompile; }
    bool IsActionRunning() const { return fActionRunning; }
    const char* MimeType() const { return fMimeType.String(); }

protected:
    void PostToWindow(uint32 what);
    // An action has ended: the window redraws the line (its sizes, the
    // running mark) and counts it done.
    void PostActionEnded();
    void AddDefinitionsFromText(const char* name, bool definition, int32 offset, std::vector<InfoStruct>* results,
        std::vector<entry_ref>* refs);

    std::unique_ptr<VSourceFile> fSourceFile;
    ProjectTargetRec* fTarget;
    uint32 fTag;
    int32 fFileKind;
    VString fMimeType;
    int32 fLastCompileTime;
    int32 fActionStartTime;
    int32 fCurrentAction;
    void* fBrowseData;
    int32 fBrowseSize;
    VSourceFileList fDependencies;
    bool fNeedsCompile;
    bool fActionRunning;
};

class VLibraryFileLine : public VSourceFileLine {
public:
    VLibraryFileLine(const YEntry& entry, bool systemTree, VSectionLine* group, VProjectView* owner,
        ProjectTargetRec* target, const char* displayName = nullptr);
    VLibraryFileLine(VSectionLine* group, VProjectView* owner, VBlockFile* file, uint32 tag, int32 fileVersion);
    VCompile* StartAction(int32 action) override;
    bool NeedsCompile() override;
    void RemoveObjectFiles() override;
    void ReadObjectHeader();
};

class VPCHFileLine : public VSourceFileLine {
public:
    VPCHFileLine(const YEntry& entry, bool systemTree, VSectionLine* group, VProjectView* owner,
        ProjectTargetRec* target, const char* displayName = nullptr);
    VPCHFileLine(VSectionLine* group, VProjectView* owner, VBlockFile* file, uint32 tag, int32 fileVersion);
    VCompile* StartAction(int32 action) override;
    bool NeedsCompile() override { return false; }
    bool NeedsPrecompile() override;
    void ActionDone(status_t status, int32 codeSize, int32 dataSize, VSourceFileList* dependencies) override;
    void RemoveObjectFiles() override {}
};

class VIgnoreFileLine : public VSourceFileLine {
public:
    VIgnoreFileLine(const YEntry& entry, bool systemTree, VSectionLine* group, VProjectView* owner,
        ProjectTargetRec* target, const char* displayName = nullptr);
    VIgnoreFileLine(VSectionLine* group, VProjectView* owner, VBlockFile* file, uint32 tag, int32 fileVersion);
    VCompile* StartAction(int32) override { return nullptr; }
    bool NeedsCompile() override { return false; }
    void RemoveObjectFiles() override {}
};

class VPostLinkFileLine : public VSourceFileLine {
public:
    VPostLinkFileLine(const YEntry& entry, bool systemTree, VSectionLine* group, VProjectView* owner,
        ProjectTargetRec* target, const char* displayName = nullptr);
    VPostLinkFileLine(VSectionLine* group, VProjectView* owner, VBlockFile* file, uint32 tag, int32 fileVersion);
    VCompile* StartAction(int32 action) override;
    bool NeedsCompile() override { return false; }
    void RemoveObjectFiles() override;
};
