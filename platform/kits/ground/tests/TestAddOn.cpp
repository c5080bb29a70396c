// A tiny add-on for the image tests.
#include "ground/Types.h"

extern "C" {
int32 test_addon_value = 1234;
int32 test_addon_twice(int32 v)
{
    return v * 2;
}
}
