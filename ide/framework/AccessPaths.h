#pragma once
// Access paths: folders searched for files, flat or with their sub-folders,
// given as absolute paths or relative to the project or the IDE folder; the
// resolution into folders, the recursive search with its loop guard,
// relative paths, the IDE's well-known folders, temporary files, copying of
// files, folders and attributes, folder iteration and the lock test.

#include "VPtrList.h"
#include "ground/Types.h"

#include <string>

class ErrorReporter;
class YDirectory;
class YEntry;
class YFile;
class YMessage;
class YNode;
struct AccessPathsPrefs;
struct entry_ref;

enum AccessPathKind : int32 {
    kAbsolutePath = 0,
    kProjectRelativePath = 1,
    kIDERelativePath = 2,
    kProjectFolderPath = 3,
    kIDEFolderPath = 4,
};

// 264 bytes, in host order inside "AccessPathsData" fields; only the kind is
// swapped when written to a project file.
struct AccessPathData {
    int32 kind;
    bool recursive;
    char path[259];
    void SwapHostToBig();
    void SwapBigToHost();
};
static_assert(sizeof(AccessPathData) == 264);

struct DirectoryInfo {
    YDirectory* folder;   // owned, except the project and the application folder
    bool recursive;
};

typedef VPtrList<AccessPathData*> AccessPathList;
typedef VPtrList<DirectoryInfo*> DirectoryList;

// The IDE's folders, set once at start-up.
struct IDEFolders {
    std::string application;   // the folder holding the application
    std::string tools;         // its "tools" sub-folder, empty when missing
    std::string systemCommands;
    dev_t systemCommandsDevice = -1;
    std::string commonTemp;
    YDirectory* applicationFolder = nullptr;   // shared by resolved lists
};
IDEFolders& TheIDEFolders();
// Fills the folders from the application's folder.
status_t LocateIDEFolders(const char* applicationFolder);

// The built-in system paths (a table ending with kind 255).
const AccessPathData* BuiltInSystemPaths();

void EmptyAccessPathList(AccessPathList* list);
void ResolveAccessPaths(const AccessPathList& records, DirectoryList* resolved,
    YDirectory* projectFolder, ErrorReporter* reporter = nullptr);
void EmptyAccessPathDirectories(DirectoryList* resolved, YDirectory* projectFolder);
void AddAccessPathsData(YMessage* message, const AccessPathList& first, const AccessPathList& second);
// Counts are bounded by the data the field really holds.
void GetAccessPathsData(const YMessage& message, AccessPathList* first, AccessPathList* second,
    int32 firstCount, int32 secondCount);
void AddDefaultSystemPaths(AccessPathsPrefs* prefs, AccessPathList* systemList);

bool FindInAccessPaths(const char* name, const DirectoryList& resolved, entry_ref* ref);
bool FindInFolderTree(const char* name, YDirectory* folder, YEntry* entry);
status_t FindFileInFolder(YDirectory* folder, const char* name, YEntry* entry);
status_t FindSubfolder(YDirectory* folder, const char* name, YDirectory* subfolder);
bool FindEnclosingAccessPath(const DirectoryList& resolved, const YEntry& entry, DirectoryInfo** info);
bool IsExcludedFolderName(const char* name);

bool GetRelativePath(YDirectory* from, YDirectory* to, std::string* text);
bool GetRelativePath(const std::string& from, const std::string& to, std::string* text);
YDirectory* DirectoryForPath(const char* path);
YDirectory* DirectoryForRelativePath(const char* relativePath, YDirectory* base);

int32 MakeTempFileEntry(YEntry* entry, const entry_ref* nearFile, bool create);
// The hidden file a save writes first, beside the file it then replaces, is
// named this, the process id, a separator and a number.
inline constexpr const char kSavingPrefix[] = ".zqtmp";
status_t CopyAttributes(YNode* from, YNode* to);
status_t CopyFileData(YFile* from, YFile* to);
status_t CopyFolderContents(YDirectory* from, YDirectory* to);

class VDirIteratorFunc {
public:
    virtual ~VDirIteratorFunc() = default;
    // kind 1 file, 4 folder; false stops the walk.
    virtual bool Iterate(const YEntry& entry, int32 kind, YDirectory* folder) = 0;
};
enum { kIterateFiles = 1, kIterateFolders = 4 };
status_t IterateFolder(YDirectory* folder, VDirIteratorFunc* func, uint32 kinds, bool followLinks);

// 2 read-only volume, 1 no write permission bits, 0 writable.
int32 GetFileLockState(YNode* node);
