// Any bytes read as a spool file: the reader fails cleanly or reads pages.

#include "SpoolReader.h"

#include "YMemoryIO.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    YMemoryIO file(data, size);
    SpoolReader reader(&file);
    YMessage settings;
    if (reader.ReadHeader(&settings) != Y_OK)
        return 0;
    for (int32 page = 0; page < reader.PageCount(); page++) {
        std::vector<SpoolRecord> records;
        if (reader.ReadPage(&records, 4) != Y_OK)
            break;
    }
    return 0;
}
