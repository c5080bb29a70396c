// A test map add-on: it knows every block, names its format with more
// characters than a map name holds, and lists no entries.

#include <ground/Types.h>

extern "C" bool ds_partition_id(const uint8*, int32)
{
    return true;
}

extern "C" const char* ds_partition_name()
{
    return "a partition map format named at length";
}
