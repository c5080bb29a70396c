/*
 * Walks folder trees and points file records at the files found there. A record leaves its list
 * once it has been matched, so the first match in search order wins and what remains in wanted or
 * relative is still missing. The visited set is shared through the recursion and keeps linked
 * folders from leading into a loop, and cancelling ends the walk between entries.
 */
#include "VFindFilesThread.h"

#include "AccessPaths.h"
#include "VProjectView.h"

#include "Directory.h"
#include "Entry.h"
#include "Path.h"

#include <cstring>
#include <sys/stat.h>
#include <vector>

VFindFilesThread::VFindFilesThread(VProjectView* view) : VThread("finder", 10), fView(view), fDescended(false) {}

VFindFilesThread::~VFindFilesThread()
{
    // Stops the thread while the members that the search uses still exist.
    Kill();
}

void VFindFilesThread::SearchFolder(VSourceFileList* wanted, VSourceFileList* relative, YDirectory* folder,
    std::set<node_ref>* visited, bool recursive, bool systemTree)
{
    if (IsCancelled())
        return;
    node_ref self;
    if (folder->GetNodeRef(&self) == Y_OK)
        visited->insert(self);
    const bool otherTree = !systemTree;
    folder->Rewind();
    std::vector<YEntry> entries;
    YEntry entry;
    while (folder->GetNextEntry(&entry) == Y_OK)
        entries.push_back(entry);
    auto take = [&](const YEntry& found, const char* name) {
        int32 index;
        // The same name can be on the list for both trees; the record for the tree being searched
        // goes first.
        bool ok = wanted->FindFile(name, systemTree, &index);
        if (!ok) {
            ok = wanted->FindFile(name, otherTree, &index);
            // A record of the other tree is taken only when never read.
            if (ok && wanted->ItemAt(index)->HeaderKind() != 0)
                ok = false;
        }
        if (!ok)
            return;
        VSourceFile* record = wanted->ItemAt(index);
        record->SetTo(found, false);
        wanted->RemoveIndex(index);
    };
    for (const YEntry& child : entries) {
        const char* name = child.Name();
        if (name == nullptr || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st;
        if (child.GetStat(&st) != Y_OK)
            continue;
        if (S_ISREG(st.st_mode)) {
            take(child, name);
        } else if (S_ISDIR(st.st_mode)) {
            if (!recursive || IsExcludedFolderName(name))
                continue;
            YDirectory sub(&child);
            node_ref node;
            // visited is asked about plain folders only once fDescended says a linked folder was
            // met; before that they are entered in any case.
            if (sub.InitCheck() != Y_OK || (fDescended && sub.GetNodeRef(&node) == Y_OK && visited->count(node)))
                continue;
            SearchFolder(wanted, relative, &sub, visited, recursive, systemTree);
        } else if (S_ISLNK(st.st_mode)) {
            const std::string path = child.HostPath();
            YEntry target(path.c_str(), true);
            if (!target.Exists())
                continue;
            if (target.IsDirectory()) {
                // The target's name decides about exclusion here, not the name of the link.
                if (!recursive || IsExcludedFolderName(target.Name()))
                    continue;
                YDirectory sub(&target);
                node_ref node;
                if (sub.InitCheck() == Y_OK && sub.GetNodeRef(&node) == Y_OK && visited->count(node) == 0)
                    SearchFolder(wanted, relative, &sub, visited, recursive, systemTree);
                fDescended = true;
            } else if (target.IsFile()) {
                // The record gets the link's own entry and is matched by the link's name.
                take(child, name);
            }
        }
        if (IsCancelled())
            return;
    }
    // Names with a folder part, relative to this folder.
    const std::string base = YPath(folder, nullptr).Path() != nullptr ? YPath(folder, nullptr).Path() : "";
    // This runs after the subfolders were searched, so a match deeper down wins. With base /a, the
    // record sub/x.h is looked for at /a/sub/x.h. Going backwards keeps the indexes still to come
    // valid after a removal.
    for (int32 i = relative->CountItems() - 1; i >= 0 && !base.empty(); i--) {
        VSourceFile* record = relative->ItemAt(i);
        if (record->HeaderKind() != 0 && record->IsSystem() != systemTree)
            continue;
        YEntry candidate((base + "/" + record->Name()).c_str(), false);
        if (candidate.Exists() && candidate.IsFile()) {
            record->SetTo(candidate, false);
            relative->RemoveIndex(i);
        }
    }
}

int32 VFindFilesThread::Execute()
{
    fDescended = false;
    std::set<node_ref> visited;
    fView->FindFilesWith(this, &visited);
    // Every line's type, one line per step.
    for (int32 index = 0; !IsCancelled(); index++) {
        if (!fView->RetargetNext(index))
            break;
    }
    return 0;
}
