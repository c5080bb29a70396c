#pragma once
// Installing archive items: folders, files, patches and scripts, each into
// the folder its destination resolves to, with the replacement options for
// entries that exist already.

#include <string>

#include "installer/Archive.h"
#include "installer/InstallContext.h"
#include "installer/PackageFile.h"

namespace installer {

// "Continue" (0) or "Cancel" (Y_CANCELED) for a problem with one item.
status_t AskContinue(const char* format, const char* name);
// AskContinue for an item that was not installed: counts it in the context.
status_t ItemFailed(InstallContext* context, const char* format, const char* name);

// 1, 0 or -1 comparing (major, middle, minor, variety, internal).
int32 CompareVersions(const int32 a[5], const int32 b[5]);

// Renames folder/name to a free name made with the suffix (".old", then
// ".old1", ...); newName gets the name taken. No entry gives 0.
status_t RenameAside(const std::string& folder, const std::string& name, const char* suffix,
    std::string* newName = nullptr);

// Applies the item's replacement option to an existing entry of its name in
// folder: whether a new entry is to be created; skip tells that the item is
// not installed; status becomes Y_CANCELED when the user cancelled.
bool ResolveConflict(const ArchiveItem& item, const std::string& folder, bool* skip,
    InstallContext* context, status_t* status);

// Permissions, type and times of an installed file.
void ApplyFileInfo(const std::string& path, const ArchiveFileItem& item, bool executable);

// Installs one item below parent. A folder gives in output the folder its
// children go to (empty when it was skipped).
status_t InstallFolderItem(const ArchiveFolderItem& item, PackageFile* package,
    const std::string& parent, InstallContext* context, uint32 groups, bool skip,
    std::string* output);
status_t InstallFileItem(const ArchiveFileItem& item, PackageFile* package,
    const std::string& parent, InstallContext* context, uint32 groups, bool skip);
status_t InstallPatchItem(ArchivePatchItem& item, PackageFile* package,
    const std::string& parent, InstallContext* context, uint32 groups, bool skip);
status_t InstallScriptItem(const ArchiveScriptItem& item, PackageFile* package,
    const std::string& parent, InstallContext* context, uint32 groups, bool skip);

// Whether an item of this group mask belongs to the selected groups.
inline bool MeetsGroups(int32 mask, uint32 groups)
{
    return ((uint32)mask & groups) != 0;
}

}   // namespace installer
