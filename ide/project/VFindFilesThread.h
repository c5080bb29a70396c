#pragma once
// VFindFilesThread: after a project is read, locates every file record of
// the project in the folders of its access paths (project paths first, then
// system paths, depth first), then brings every line's MIME type up to date.
//
// Locks: each step holds the thread's own lock and then the view's
// "filelist" lock, and never a window's lock, so a window (which takes its
// lock before "filelist") can always stop the finder: Kill is cooperative
// and the search polls the cancel flag between folders.

#include "VSourceFile.h"
#include "VThread.h"

#include "Node.h"

#include <set>

class VProjectView;
class YDirectory;

class VFindFilesThread : public VThread {
public:
    explicit VFindFilesThread(VProjectView* view);
    ~VFindFilesThread() override;

    void SearchFolder(VSourceFileList* wanted, VSourceFileList* relative, YDirectory* folder,
        std::set<node_ref>* visited, bool recursive, bool systemTree);

protected:
    int32 Execute() override;
    void LastCall() override {}

private:
    VProjectView* fView;
    bool fDescended;
};
