// A program of the storage tests: installs the MIME type it is given in the
// database of its system root (VERDAN_ROOT), as any program would.

#include "MimeType.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    YMimeType type(argv[1]);
    return type.Install() == Y_OK ? 0 : 1;
}
