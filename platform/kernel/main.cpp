// verdan_kernel: the kernel service of one system root. Started on demand by
// the first program of the root (libground does it); leaves by itself when
// no team is left.
//
// Usage: verdan_kernel [root]   (default: the root of VERDAN_ROOT)

#include "ground/SystemRoot.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ground {
int run_kernel_service(const std::string& root);
}

int main(int argc, char** argv)
{
    std::string root;
    if (argc > 1) {
        setenv("VERDAN_ROOT", argv[1], 1);
    }
    root = system_root();
    if (root.empty()) {
        fprintf(stderr, "verdan_kernel: cannot create the system root\n");
        return 1;
    }
    return ground::run_kernel_service(root);
}
