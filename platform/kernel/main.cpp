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

namespace ground {
int run_kernel_service(const std::string& root);
}

int main(int argc, char** argv)
{
    std::string root;
    if (argc > 1) {
        // A root is served, never made: a team starts the service only for a
        // root it has found, and one removed meanwhile stays removed.
        struct stat info;
        if (stat(argv[1], &info) != 0 || !S_ISDIR(info.st_mode)) {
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
    return ground::run_kernel_service(root);
}
