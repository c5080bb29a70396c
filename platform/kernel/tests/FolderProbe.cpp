// folder_probe: what the file manager's folder list shows of a folder, and a
// copy of the folder into another, from inside a machine (where its
// volumes are mounted), for the tests of mounted volumes.
//
//   folder_probe FOLDER LIST-FILE INTO
//
// Writes the names the list shows into LIST-FILE, one a line, then copies
// FOLDER into the folder INTO.

#include "Directory.h"
#include "Entry.h"
#include "FSUtils.h"
#include "FolderView.h"

#include <ground/SystemRoot.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: folder_probe FOLDER LIST-FILE INTO\n");
        return 2;
    }
    entry_ref folder;
    if (get_ref_for_path(argv[1], &folder) != Y_OK) {
        fprintf(stderr, "folder_probe: no folder %s\n", argv[1]);
        return 1;
    }
    FILE* list = fopen(map_system_path(argv[2]).c_str(), "w");
    if (list == nullptr)
        return 1;
    {
        FolderView view(YRect(0, 0, 300, 200), folder, 0);
        for (int32 i = 0; i < view.CountItems(); i++)
            fprintf(list, "%s\n", view.ItemAt(i).name.c_str());
    }
    if (fclose(list) != 0)
        return 1;
    YEntry source(argv[1]);
    YDirectory into(argv[3]);
    status_t status = FSCopyFolder(&source, &into, nullptr);
    if (status != Y_OK) {
        fprintf(stderr, "folder_probe: copy: %s\n", strerror(status));
        return 1;
    }
    return 0;
}
