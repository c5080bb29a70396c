// installapp: the stand-alone package installer. Opens an install window
// for the package file and quits with its last install window.
//
//   installapp PACKAGE
//
// Exit status: 0 when the window closed, 1 when the package could not be
// opened or the argument is missing.

#include <cstdio>
#include <cstring>

#include "installer/InstallApp.h"

int main(int argc, char** argv)
{
    // The usage on standard output when asked for, else on standard error.
    const bool help = argc == 2 && strcmp(argv[1], "--help") == 0;
    if (argc != 2 || argv[1][0] == '-') {
        fprintf(help ? stdout : stderr, "usage: installapp PACKAGE\n");
        return help ? 0 : 1;
    }
    auto* app = new installer::InstallApp("Installer");
    app->Run();
    bool failed = app->Failed();
    delete app;
    if (failed) {
        fprintf(stderr, "installapp: %s: the package could not be opened\n", argv[1]);
        return 1;
    }
    return 0;
}
