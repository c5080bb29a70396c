// install_copy_probe: the install engine's copy of one volume's folder into
// another, run as a team of the machine (where the machine's mounted volumes
// are), then sync. Exits 0 when the copy succeeded.
//
//   install_copy_probe SOURCE DESTINATION

#include "TEngine.h"

#include <Directory.h>

#include <ground/Status.h>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: install_copy_probe SOURCE DESTINATION\n");
        return 2;
    }
    TEngine engine;
    YDirectory source(argv[1]), destination(argv[2]);
    status_t status = engine.CopyVolume(&source, &destination);
    sync();
    if (status != Y_OK) {
        fprintf(stderr, "install_copy_probe: %s\n", status_string(status));
        return 1;
    }
    return 0;
}
