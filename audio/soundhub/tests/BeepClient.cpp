// beep_client: sounds the system beep and exits with 0 when the audio
// server took it (a test program; run it under the launcher).

#include "Beep.h"

#include <cstdio>

int main()
{
    status_t status = beep();
    if (status != Y_OK)
        fprintf(stderr, "beep_client: %s\n", status_string(status));
    return status == Y_OK ? 0 : 1;
}
