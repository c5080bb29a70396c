#pragma once
// The archive: a tree of folder, file, patch and script records read one at
// a time into reusable template items by the walker.

#include <memory>
#include <string>

#include "installer/PackageFile.h"

namespace installer {

class SPackData;

struct ArchiveItem {
    virtual ~ArchiveItem() = default;
    virtual bool IsFolder() const { return false; }
    // A name that stays inside its folder: not empty, no "/", not "." or "..".
    bool HasSafeName() const;

    std::string name;
    int32 groups = 1;
    int32 destination = -2;
    bool secondList = false;
    int32 replace = 0;
    int64 size = 0;
    int32 creationTime = 0;
    int32 modificationTime = 0;
    int32 platform = -1;
    int32 version[5] = {0, 0, 0, 0, 0};
    int32 mode = 0;
};

struct ArchiveFolderItem : ArchiveItem {
    bool IsFolder() const override { return true; }
    bool topLevel = false;
};

struct ArchiveFileItem : ArchiveItem {
    std::string mime;
    int64 dataOffset = 0;
};

struct ArchivePatchItem : ArchiveFileItem {
    int64 oldSize = 0;
    std::string target;   // host path of the file to patch; empty: none found
};

struct ArchiveScriptItem : ArchiveFileItem {};

enum ItemKind : int32 {
    kItemEnd = 0,
    kItemFile = 1,
    kItemFolder = 2,
    kItemPatch = 3,
    kItemScript = 4,
};

class ArchiveWalker {
public:
    ArchiveWalker();
    ~ArchiveWalker();

    status_t SetPackage(PackageFile* package);
    status_t Rewind();
    ArchiveFolderItem* ReadFolder();
    // The kind of the next child; kItemEnd at the end of the folder or on a
    // failing read (see Failed()).
    int32 NextItemKind();
    ArchiveFileItem* ReadFile();
    ArchivePatchItem* ReadPatch();
    ArchiveScriptItem* ReadScript();
    bool Failed() const { return fFailed; }
    // After the root folder's walk: false when the tree was damaged so that
    // the walk ended before the archive's end (Failed() is then set).
    bool EndedCleanly();

private:
    status_t ReadFields(ArchiveItem* item, ArchiveFileItem* file, ArchivePatchItem* patch);

    ArchiveFileItem fFile;
    ArchiveFolderItem fFolder;
    ArchivePatchItem fPatch;
    ArchiveScriptItem fScript;
    std::unique_ptr<YFile> fFileStream;
    std::unique_ptr<YPositionIO> fStream;
    SPackData* fReader = nullptr;
    int64 fArchiveOffset = 0;
    bool fFailed = false;
};

// Permission bits an installed entry may carry: setuid, setgid and sticky
// bits from a package are dropped.
constexpr int32 kInstallModeMask = 0777;

}   // namespace installer
