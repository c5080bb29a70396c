// mount_probe: mounts a partition from inside a machine, writes one file on
// it (none when FILE is "-") and leaves it mounted, for the test of a
// machine's stop.
//
//   mount_probe FS WHERE DEVICE FILE TEXT

#include "FsInfo.h"

#include <ground/SystemRoot.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 6) {
        fprintf(stderr, "usage: mount_probe FS WHERE DEVICE FILE TEXT\n");
        return 2;
    }
    status_t status = mount(argv[1], argv[2], argv[3], 0, nullptr, 0);
    if (status != Y_OK) {
        fprintf(stderr, "mount_probe: mount: %s\n", strerror(status));
        return 1;
    }
    if (strcmp(argv[4], "-") == 0) {
        printf("mounted\n");
        return 0;
    }
    FILE* file = fopen(map_system_path(argv[4]).c_str(), "w");
    if (file == nullptr || fputs(argv[5], file) < 0 || fclose(file) != 0) {
        fprintf(stderr, "mount_probe: cannot write %s\n", argv[4]);
        return 1;
    }
    printf("mounted\n");
    return 0;
}
