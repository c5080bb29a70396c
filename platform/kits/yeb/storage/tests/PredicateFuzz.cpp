// Fuzzes the query language parser.

#include "Query.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text((const char*)data, size);
    YQuery query;
    query.SetPredicate(text.c_str());
    return 0;
}
