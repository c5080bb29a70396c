/*
 * Copies the installed-package records that the roster yields into a named folder inside the
 * chosen one. An error is returned just for a bad name or an unusable folder; once copying starts,
 * a record that fails is counted in failed and the loop goes on, so Y_OK can come with a nonzero
 * count.
 */
#include "manager/BackupRecords.h"

#include <cstring>
#include <set>
#include <string>

#include "Directory.h"
#include "File.h"
#include "NodeInfo.h"
#include "installer/PackageRoster.h"
#include "installer/WindowUtils.h"

namespace pellam {

status_t BackupRecords(const entry_ref& folderRef, const char* name, int32* failed)
{
    *failed = 0;
    YDirectory folder(&folderRef);
    if (folder.InitCheck() != Y_OK)
        return folder.InitCheck();
    // A slash would turn the name into a path and put the backup somewhere other than directly in
    // the chosen folder.
    if (name == nullptr || name[0] == '\0' || strchr(name, '/') != nullptr)
        return Y_BAD_VALUE;
    YEntry existing(&folder, name);
    if (existing.Exists() && !existing.IsDirectory())
        existing.Remove();
    YDirectory backup;
    if (folder.CreateDirectory(name, &backup) != Y_OK) {
        status_t r = backup.SetTo(&folder, name);
        if (r != Y_OK)
            return r;
    }
    installer::PackageRoster roster;
    roster.Rewind();
    // Holds the names given out in this run, not those left by an earlier backup.
    std::set<std::string> used;
    while (true) {
        installer::PackageItem item;
        if (roster.GetNextPackage(&item, installer::kRecordInfo) != Y_OK)
            break;
        YEntry source(&item.recordRef);
        std::string base = item.recordRef.name != nullptr ? item.recordRef.name : "record";
        // A record of the same name from another volume keeps its own copy.
        std::string target = base;
        // Numbering starts at 2: three records named Foo become Foo, Foo 2 and Foo 3.
        for (int32 n = 2; used.count(target) != 0; n++)
            target = base + " " + std::to_string(n);
        used.insert(target);
        YFile file;
        if (backup.CreateFile(target.c_str(), &file, false) != Y_OK) {
            (*failed)++;
            continue;
        }
        YEntry copy(&backup, target.c_str());
        if (installer::CopyFileData(&copy, &source) != Y_OK) {
            (*failed)++;
            continue;
        }
        YNodeInfo info(&file);
        info.SetType(installer::kRecordMimeType);
    }
    return Y_OK;
}

}   // namespace pellam
