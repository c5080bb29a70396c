// verdan_kernel: the kernel service of one system root. Started on demand by
// the first program of the root (libground does it); leaves by itself when
// no team is left.
//
// Usage: verdan_kernel [root]   (default: the root of VERDAN_ROOT, made if
// missing; a root given must exist)

#include "ground/SystemRoot.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ground {
int run_kernel_service(const std::string& root);
}

int main(int argc, char** argv)
{
    std::string root;
    struct stat found {};
    if (argc > 1) {
        // A root is served, never made: a team starts the service only for a
        // root it has found, and one removed meanwhile stays removed.
        if (stat(argv[1], &found) != 0 || !S_ISDIR(found.st_mode)) {
            fprintf(stderr, "verdan_kernel: no system root at %s\n", argv[1]);
            return 1;
        }
        setenv("VERDAN_ROOT", argv[1], 1);
    }
    root = system_root();
    if (root.empty()) {
        fprintf(stderr, "verdan_kernel: cannot create the system root\n");
        return 1;
    }
    // A root removed between the look above and system_root() was made
    // again there: its empty folders go, and the service does not start.
    struct stat now {};
    if (argc > 1 && (stat(root.c_str(), &now) != 0 || now.st_ino != found.st_ino || now.st_dev != found.st_dev)) {
        for (const char* sub : {"/boot/home", "/boot/var/tmp", "/boot/var", "/boot", "/dev", ""})
            rmdir((root + sub).c_str());
        fprintf(stderr, "verdan_kernel: no system root at %s\n", argv[1]);
        return 1;
    }
    return ground::run_kernel_service(root);
}
