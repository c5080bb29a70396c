// screen_keep_app SPACE: switches the screen to the screen space SPACE (a
// bit, e.g. 0x1000) and keeps it in the screen settings, as the Screen
// preferences do.

#include "Screen.h"

#include <ground/Status.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    char* end = nullptr;
    unsigned long space = argc == 2 ? strtoul(argv[1], &end, 0) : 0;
    if (argc != 2 || end == argv[1] || *end != '\0') {
        fprintf(stderr, "usage: screen_keep_app SPACE\n");
        return 2;
    }
    status_t status = set_screen_space(0, uint32(space), true);
    if (status != Y_OK) {
        fprintf(stderr, "screen_keep_app: %s\n", status_string(status));
        return 1;
    }
    return 0;
}
