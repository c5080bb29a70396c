// Byteview: the raw bytes of a disk device or a file, a block at a time.
#include "TDiskApp.h"

int main()
{
    TDiskApp app;
    app.Run();
    return 0;
}
